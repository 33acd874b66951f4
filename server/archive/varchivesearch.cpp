// Document search: the criteria of a search query against the document
// cards, and full-text search over the words of text-like files.

#include "varchive.h"

#include "vsearchquery.h"
#include "vservererror.h"
#include "vtextextract.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <QVarLengthArray>

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

namespace {

// Words beyond these bounds make no better search, only a slower one.
constexpr int kMaxWords = 32;
constexpr int kMaxWordLength = 64;
constexpr int32_t kDefaultFragment = 255;
constexpr int32_t kMaxFragment = 4096;

// Russian writes ё as е as often as not; searches treat them as one letter.
QString WithoutYo(QString text)
{
    return text.replace(QChar(0x0451), QChar(0x0435)).replace(QChar(0x0401), QChar(0x0415));
}

// How a text criterion matches a card field: with * or ? in it, the whole
// field must fit the mask; otherwise the field must contain the text (or,
// for exact fields, equal it). Case is ignored in either form.
struct TextMatcher
{
    explicit TextMatcher(const QString &pattern, bool exact)
    {
        const QString folded = WithoutYo(pattern.toCaseFolded());
        if (folded.contains(QLatin1Char('*')) || folded.contains(QLatin1Char('?'))) {
            // Our own conversion: Qt's treats the separators of paths apart.
            QString pattern = QRegularExpression::escape(folded);
            pattern.replace(QLatin1String("\\*"), QLatin1String(".*")).replace(QLatin1String("\\?"), QLatin1String("."));
            mask = QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                      QRegularExpression::DotMatchesEverythingOption);
            isMask = true;
        }
        text = folded;
        this->exact = exact;
    }
    bool Matches(const QString &value) const
    {
        const QString folded = WithoutYo(value.toCaseFolded());
        if (isMask)
            return mask.match(folded).hasMatch();
        return exact ? folded == text : folded.contains(text);
    }

    QString text;
    QRegularExpression mask;
    bool isMask = false;
    bool exact = false;
};

QString FromSqlite(sqlite3_value *value)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    return text ? QString::fromUtf8(text, sqlite3_value_bytes(value)) : QString();
}

// vmatch(value, pattern, exact): 1 when the value meets the pattern. The
// matcher of a pattern is built once per statement.
void MatchFunction(sqlite3_context *context, int, sqlite3_value **arguments)
{
    auto *matcher = static_cast<TextMatcher *>(sqlite3_get_auxdata(context, 1));
    if (!matcher) {
        matcher = new TextMatcher(FromSqlite(arguments[1]), sqlite3_value_int(arguments[2]) != 0);
        sqlite3_set_auxdata(context, 1, matcher, [](void *p) { delete static_cast<TextMatcher *>(p); });
        // SQLite may drop the aux data at once; ask again for the pointer.
        matcher = static_cast<TextMatcher *>(sqlite3_get_auxdata(context, 1));
        if (!matcher) {
            const TextMatcher once(FromSqlite(arguments[1]), sqlite3_value_int(arguments[2]) != 0);
            sqlite3_result_int(context, once.Matches(FromSqlite(arguments[0])) ? 1 : 0);
            return;
        }
    }
    sqlite3_result_int(context, matcher->Matches(FromSqlite(arguments[0])) ? 1 : 0);
}

// A mask of the full-text query matches no more words of the archive than
// this: a broader mask makes no better search, only a slower one.
constexpr int kMaxMaskWords = 256;

// The fragments a full-text search reads beside its hits, kept for the
// request that fetches them, take at most this many characters; the hits
// past them have their fragments read when they are fetched. A connection
// keeps several searches open, and a search asked for thousands of hits
// with long fragments would otherwise hold megabytes for each.
constexpr qsizetype kKeptFragmentChars = 64 * 1024;

// The full-text index's tokenizer, as the texts' table names it: the words
// of a text go into the table of words in the form the index gives them.
const char *const kTokenizer = "unicode61";
const char *kTokenizerArguments[] = {"remove_diacritics", "2"};

fts5_api *Fts5Api(sqlite3 *db)
{
    fts5_api *api = nullptr;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) == SQLITE_OK) {
        sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
        sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    return api;
}

// vrank(document_text): how well the row answers the query, higher better:
// BM25 of each phrase's count in the row against the row's length, the
// phrases weighted alike. It reads only the row (the weights of the phrases
// by their rarity would have every hit of each phrase in the archive
// counted), so ranking the hits a search returns costs nothing for those it
// does not; for a query of one word it orders rows as BM25 does.
void RankFunction(const Fts5ExtensionApi *api, Fts5Context *fts, sqlite3_context *context, int, sqlite3_value **)
{
    constexpr double k1 = 1.2;
    constexpr double b = 0.75;
    const int phrases = api->xPhraseCount(fts);
    int instances = 0;
    int tokens = 0;
    sqlite3_int64 rows = 0;
    sqlite3_int64 allTokens = 0;
    if (api->xInstCount(fts, &instances) != SQLITE_OK || api->xColumnSize(fts, 0, &tokens) != SQLITE_OK
        || api->xRowCount(fts, &rows) != SQLITE_OK || api->xColumnTotalSize(fts, 0, &allTokens) != SQLITE_OK) {
        sqlite3_result_error(context, "vrank: the row cannot be read", -1);
        return;
    }
    QVarLengthArray<int, 32> counts(phrases, 0);
    for (int i = 0; i < instances; ++i) {
        int phrase = 0, column = 0, offset = 0;
        if (api->xInst(fts, i, &phrase, &column, &offset) == SQLITE_OK && phrase >= 0 && phrase < phrases)
            ++counts[phrase];
    }
    const double average = rows > 0 && allTokens > 0 ? double(allTokens) / double(rows) : 1.0;
    const double norm = k1 * (1 - b + b * double(tokens) / average);
    double score = 0;
    for (const int count : counts)
        score += count * (k1 + 1) / (count + norm);
    sqlite3_result_double(context, score);
}

// The words of texts as the full-text index's tokenizer gives them.
class TextWords
{
public:
    explicit TextWords(sqlite3 *db)
    {
        fts5_api *api = Fts5Api(db);
        void *userData = nullptr;
        if (!api || api->xFindTokenizer(api, kTokenizer, &userData, &m_methods) != SQLITE_OK
            || m_methods.xCreate(userData, kTokenizerArguments, int(std::size(kTokenizerArguments)), &m_tokenizer)
                != SQLITE_OK)
            throw VSqlError(QStringLiteral("the full-text tokenizer is missing"));
    }
    ~TextWords() { m_methods.xDelete(m_tokenizer); }
    TextWords(const TextWords &) = delete;
    TextWords &operator=(const TextWords &) = delete;

    // Each word of the text once, in no particular order.
    std::vector<QByteArray> Of(const QByteArray &utf8)
    {
        std::unordered_set<std::string> seen;
        const auto token = [](void *context, int, const char *text, int size, int, int) {
            static_cast<std::unordered_set<std::string> *>(context)->emplace(text, size_t(size));
            return SQLITE_OK;
        };
        if (m_methods.xTokenize(m_tokenizer, &seen, FTS5_TOKENIZE_DOCUMENT, utf8.constData(), int(utf8.size()), token)
            != SQLITE_OK)
            throw VSqlError(QStringLiteral("the words of a text cannot be read"));
        std::vector<QByteArray> words;
        words.reserve(seen.size());
        for (const std::string &word : seen)
            words.emplace_back(word.data(), qsizetype(word.size()));
        return words;
    }

private:
    fts5_tokenizer m_methods{};
    Fts5Tokenizer *m_tokenizer = nullptr;
};

// One word of a full-text query as the search page explains the rules: a
// word (found as itself or as the start of a longer word), a mask with * and
// ?, each either required (+ or no sign) or excluded (-).
struct FullTextTerm
{
    QString text;
    bool mask = false;
    bool excluded = false;
};

// Splits the user's words into terms. Characters other than letters, digits,
// * and ? separate words, so nothing typed reaches FTS5 as its own syntax. A
// query the rules do not allow is refused with a message that says why.
QList<FullTextTerm> ParseFullText(const QString &words)
{
    const auto refuse = [](const QString &why) { return VServerError(VReplyCode::BadRequest, why); };
    QList<FullTextTerm> terms;
    bool anyMask = false;
    bool anySign = false;
    const QStringList tokens = WithoutYo(words).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (QString token : tokens) {
        const QChar sign = token.front();
        const bool signed_ = sign == QLatin1Char('+') || sign == QLatin1Char('-');
        if (signed_)
            token.remove(0, 1);
        QStringList parts;
        QString current;
        for (const QChar c : std::as_const(token)) {
            if (c.isLetterOrNumber() || c == QLatin1Char('*') || c == QLatin1Char('?')) {
                current += c;
            } else if (!current.isEmpty()) {
                parts.append(current);
                current.clear();
            }
        }
        if (!current.isEmpty())
            parts.append(current);
        bool anyWord = false;
        for (const QString &part : std::as_const(parts)) {
            const bool mask = part.contains(QLatin1Char('*')) || part.contains(QLatin1Char('?'));
            if (mask && !std::any_of(part.begin(), part.end(), [](QChar c) { return c.isLetterOrNumber(); }))
                throw refuse(QStringLiteral("Маска \"%1\" не содержит ни одной буквы или цифры.").arg(part));
            anyMask = anyMask || mask;
            anyWord = true;
            if (terms.size() < kMaxWords)
                terms.append({part.left(kMaxWordLength), mask, signed_ && sign == QLatin1Char('-')});
        }
        if (signed_) {
            if (!anyWord)
                throw refuse(QStringLiteral("После знака \"%1\" должно стоять слово.").arg(sign));
            anySign = true;
        }
    }
    if (anyMask && anySign)
        throw refuse(QStringLiteral("Нельзя использовать одновременно поисковые символы ?* и +-."));
    if (std::none_of(terms.begin(), terms.end(), [](const FullTextTerm &t) { return !t.excluded; })) {
        throw refuse(terms.isEmpty() ? QStringLiteral("В строке для поиска нет ни одного слова.")
                                     : QStringLiteral("Запрос не может состоять только из исключаемых слов."));
    }
    return terms;
}

// A mask as the words of the index are kept: letters folded, diacritics
// gone (the tokenizer removes them), ё as е.
QString IndexForm(const QString &text)
{
    QString folded;
    for (const QChar c : WithoutYo(text.toCaseFolded()).normalized(QString::NormalizationForm_D)) {
        if (c.category() != QChar::Mark_NonSpacing)
            folded += c;
    }
    return folded;
}

QString Quoted(const QString &word)
{
    return QLatin1Char('"') + QString(word).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

QString CollapseBlanks(const QString &text, int32_t maxChars)
{
    QString out = text.simplified();
    if (out.size() > maxChars) {
        out.truncate(maxChars);
        // A mark of the found words cut in two would show as text.
        const qsizetype open = out.lastIndexOf(QLatin1Char('{'));
        if (open >= 0 && out.indexOf(QLatin1Char('}'), open) < 0)
            out.truncate(open);
    }
    return out;
}

// The found words are marked with characters a text never holds, so that
// the text's own braces, written as the markup's literal-brace codes "{(}"
// and "{)}", never read as the "{b}" and "{n}" marks the client looks for.
constexpr QChar kFoundBegins = u'\x01';
constexpr QChar kFoundEnds = u'\x02';

QString MarkedFragment(const QString &text)
{
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (c == u'{')
            out += QLatin1String("{(}");
        else if (c == u'}')
            out += QLatin1String("{)}");
        else if (c == kFoundBegins)
            out += QLatin1String("{b}");
        else if (c == kFoundEnds)
            out += QLatin1String("{n}");
        else
            out += c;
    }
    return out;
}

int32_t FragmentLength(int32_t maxChars)
{
    return maxChars <= 0 ? kDefaultFragment : qMin(maxChars, kMaxFragment);
}

// A criterion bound "to" given as a bare date means the whole day.
QString UpperBound(const QDateTime &to)
{
    const QDateTime utc = to.toUTC();
    if (utc.time() == QTime(0, 0))
        return VArchive::TimeText(utc.addDays(1).addSecs(-1));
    return VArchive::TimeText(utc);
}

// A WHERE clause under construction, its values bound by number after the
// first `offset` placeholders of the statement.
class Conditions
{
public:
    using Value = std::variant<int64_t, QString>;

    explicit Conditions(int offset) : m_offset(offset) {}

    // The clause names its one value %1.
    void Add(const char *sql, const Value &value)
    {
        m_values.push_back(value);
        m_clauses.append(QString::fromLatin1(sql).replace(
            QLatin1String("%1"), QStringLiteral("?%1").arg(m_offset + int(m_values.size()))));
    }
    QString Sql() const
    {
        return m_clauses.isEmpty() ? QString() : QStringLiteral(" AND ") + m_clauses.join(QLatin1String(" AND "));
    }
    void BindTo(VSqlStatement &statement) const
    {
        for (size_t i = 0; i < m_values.size(); ++i) {
            const int index = m_offset + int(i) + 1;
            if (const auto *number = std::get_if<int64_t>(&m_values[i]))
                statement.Bind(index, *number);
            else
                statement.Bind(index, std::get<QString>(m_values[i]));
        }
    }

private:
    int m_offset;
    QStringList m_clauses;
    std::vector<Value> m_values;
};

// Whether the name index folds the letter as the matcher does. Letters
// without case, Russian letters (е and ё are one letter to the matcher, so
// they are left to it) and the Latin letters whose folding has no special
// cases are safe; the index is only asked for runs of safe letters.
bool FoldsLikeTheMatcher(QChar c)
{
    if (c.isSurrogate())
        return false;
    if (c.toLower() == c && c.toUpper() == c && c.toCaseFolded() == c)
        return true;
    if (c >= QChar(0x0430) && c <= QChar(0x044F))
        return c != QChar(0x0435);
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        return c != QLatin1Char('i') && c != QLatin1Char('k') && c != QLatin1Char('s');
    return false;
}

// The name index holds every three letters of every name: a criterion on the
// name with a run of at least three plain letters asks the index for the
// names that hold those runs, and the matcher checks only those. Empty when
// the criterion has no such run (every name is then looked at).
QString NameIndexQuery(const QString &pattern)
{
    QStringList phrases;
    QString run;
    const auto flush = [&] {
        if (run.size() >= 3)
            phrases.append(Quoted(run));
        run.clear();
    };
    for (const QChar c : WithoutYo(pattern.toCaseFolded())) {
        if (c != QLatin1Char('*') && c != QLatin1Char('?') && FoldsLikeTheMatcher(c))
            run.append(c);
        else
            flush();
    }
    flush();
    return phrases.join(QLatin1String(" AND "));
}

void AddCardCriteria(const VSearchQuery &query, Conditions &where)
{
    const QString name = query.GetText(VSearchQuery::Name).trimmed();
    if (const QString indexed = NameIndexQuery(name); !indexed.isEmpty())
        where.Add("d.id IN (SELECT rowid FROM document_names WHERE document_names MATCH %1)", indexed);
    struct TextColumn
    {
        VSearchQuery::TextField field;
        const char *sql;
    };
    static const TextColumn texts[] = {
        {VSearchQuery::Name, "vmatch(d.name, %1, 0)"},
        {VSearchQuery::Content, "vmatch(d.short_comment, %1, 0)"},
        {VSearchQuery::DocKind, "vmatch(d.doc_kind, %1, 0)"},
        {VSearchQuery::StoragePlace, "vmatch(d.storage_place, %1, 0)"},
        {VSearchQuery::RegNo, "vmatch(d.reg_no, %1, 0)"},
        {VSearchQuery::Correspondent, "vmatch(d.correspondent, %1, 0)"},
        {VSearchQuery::CorrespondentRegNo, "vmatch(d.correspondent_reg_no, %1, 0)"},
        {VSearchQuery::PrimaryRegNo, "vmatch(d.reply_to_reg_no, %1, 0)"},
        {VSearchQuery::ReplyRegNo, "vmatch(d.reply_reg_no, %1, 0)"},
        {VSearchQuery::ForConsideration, "vmatch(d.sent_to, %1, 0)"},
        {VSearchQuery::WorkingDir, "vmatch(d.working_dir, %1, 0)"},
        {VSearchQuery::Intentions, "vmatch(d.intentions, %1, 0)"},
    };
    for (const TextColumn &column : texts) {
        const QString text = query.GetText(column.field).trimmed();
        if (!text.isEmpty())
            where.Add(column.sql, text);
    }
    QString extension = query.GetText(VSearchQuery::Extension).trimmed();
    while (extension.startsWith(QLatin1Char('.')))
        extension.remove(0, 1);
    if (!extension.isEmpty())
        where.Add("vmatch(ltrim(d.extension, '.'), %1, 1)", extension);
    // The list's first entry stands for "any encoding" and is one character.
    const QString encoding = query.GetText(VSearchQuery::Encoding).trimmed();
    if (encoding.size() > 1)
        where.Add("vmatch(d.encoding, %1, 1)", encoding);

    struct NumberColumn
    {
        VSearchQuery::NumberField field;
        const char *sql;
    };
    static const NumberColumn numbers[] = {
        {VSearchQuery::Category, "d.category = %1"},
        {VSearchQuery::AuthorId, "d.author_id = %1"},
        {VSearchQuery::HolderId, "d.holder_id = %1"},
        {VSearchQuery::SizeFrom, "v.size >= %1"},
        {VSearchQuery::SizeTo, "v.size <= %1"},
    };
    for (const NumberColumn &column : numbers) {
        const int32_t value = query.GetNumber(column.field);
        if (value != 0)
            where.Add(column.sql, int64_t(value));
    }

    struct DateColumns
    {
        VSearchQuery::DateField from;
        VSearchQuery::DateField to;
        const char *column;
    };
    static const DateColumns dates[] = {
        {VSearchQuery::CreatedFrom, VSearchQuery::CreatedTo, "d.created"},
        {VSearchQuery::CorrespondentDateFrom, VSearchQuery::CorrespondentDateTo, "d.correspondent_date"},
        {VSearchQuery::ReplyDateFrom, VSearchQuery::ReplyDateTo, "d.reply_date"},
        {VSearchQuery::ModifiedFrom, VSearchQuery::ModifiedTo,
         "(CASE WHEN v.file_time <> '' THEN v.file_time ELSE v.created END)"},
        {VSearchQuery::LoanedFrom, VSearchQuery::LoanedTo, "d.loan_date"},
        {VSearchQuery::ReturnedFrom, VSearchQuery::ReturnedTo, "d.return_date"},
    };
    for (const DateColumns &range : dates) {
        const QDateTime from = query.GetDate(range.from).GetUtcTime();
        const QDateTime to = query.GetDate(range.to).GetUtcTime();
        // Empty dates are stored as '' and must fall outside every range.
        if (from.isValid())
            where.Add(QByteArray(range.column).append(" >= %1").constData(), VArchive::TimeText(from));
        if (to.isValid())
            where.Add(QByteArray(range.column).append(" <> '' AND ").append(range.column).append(" <= %1").constData(),
                      UpperBound(to));
    }
}

} // namespace

void VArchive::PrepareSearchFunctions()
{
    if (m_searchFunctions)
        return;
    const int result = sqlite3_create_function_v2(m_db.Handle(), "vmatch", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                                  nullptr, MatchFunction, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        throw VSqlError(m_db.ErrorText());
    fts5_api *api = Fts5Api(m_db.Handle());
    if (!api || api->xCreateFunction(api, "vrank", nullptr, RankFunction, nullptr) != SQLITE_OK)
        throw VSqlError(QStringLiteral("the full-text ranking cannot be registered"));
    m_searchFunctions = true;
}

QStringList VArchive::WordsFittingMask(const QString &mask, int limit)
{
    PrepareSearchFunctions();
    const QString form = IndexForm(mask);
    // The words are kept in order: those a mask fits all begin with what it
    // holds before its first * or ?, and are read as that range. A word runs
    // up to a character below U+10FFFF, which no word holds.
    qsizetype wild = 0;
    while (wild < form.size() && form[wild] != QLatin1Char('*') && form[wild] != QLatin1Char('?'))
        ++wild;
    static const VSqlQuery fitting("SELECT term FROM document_text_words WHERE term >= ?1 "
                                   "AND term < ?1 || char(1114111) AND term GLOB ?2 ORDER BY term LIMIT ?3");
    VSqlStatement query = m_db.Prepare(fitting);
    query.Bind(1, form.left(wild)).Bind(2, form).Bind(3, int32_t(limit));
    QStringList words;
    while (query.Step())
        words.append(query.Text(0));
    return words;
}

QString VArchive::FullTextExpression(const QString &words)
{
    QStringList required;
    QStringList excluded;
    for (const FullTextTerm &term : ParseFullText(words)) {
        QString expression;
        const qsizetype star = term.text.indexOf(QLatin1Char('*'));
        const bool start = !term.mask || (star == term.text.size() - 1 && !term.text.contains(QLatin1Char('?')));
        // A word is found as itself or as the start of a longer one, as is a
        // mask open only at its end. The words of the archive it starts are
        // read from the table of words and named: FTS5 would merge the hits
        // of every one of them before the first row (and again for each row
        // a fragment is asked of). A start of more words than a mask may
        // match is left to FTS5.
        const QString prefix = start && term.mask ? term.text.left(star) : term.text;
        const QStringList fitting = start ? WordsFittingMask(prefix + QLatin1Char('*'), kMaxMaskWords + 1)
                                          : WordsFittingMask(term.text, kMaxMaskWords);
        if (fitting.isEmpty()) {
            // A required word no document has: nothing is found.
            if (!term.excluded)
                return QString();
            continue;
        }
        if (fitting.size() > kMaxMaskWords) {
            expression = Quoted(prefix) + QLatin1Char('*');
        } else {
            QStringList quoted;
            for (const QString &word : fitting)
                quoted.append(Quoted(word));
            expression = QLatin1Char('(') + quoted.join(QLatin1String(" OR ")) + QLatin1Char(')');
        }
        (term.excluded ? excluded : required).append(expression);
    }
    QString expression = QLatin1Char('(') + required.join(QLatin1String(" AND ")) + QLatin1Char(')');
    if (!excluded.isEmpty())
        expression += QLatin1String(" NOT (") + excluded.join(QLatin1String(" OR ")) + QLatin1Char(')');
    return expression;
}

void VArchive::IndexDocumentText(int32_t id, int32_t version)
{
    VSqlStatement source = m_db.Prepare(
        "SELECT v.edition, d.extension FROM versions v JOIN documents d ON d.id = v.document_id "
        "WHERE v.document_id = ?1 AND v.number = ?2");
    source.Bind(1, id).Bind(2, version);
    if (!source.Step())
        return;
    const int32_t edition = source.Int("edition");
    const QString extension = source.Text("extension");
    source.Reset();
    if (edition <= 0 || !VTextExtract::IsTextLike(extension))
        return;
    // Read outside the transaction: a large file must not hold the lock.
    const QString text = VTextExtract::FromFile(ContentPath(id, edition), extension);
    VSqlTransaction transaction(m_db);
    // Another upload may have replaced the file meanwhile; it indexes its own.
    VSqlStatement current = m_db.Prepare("SELECT edition FROM versions WHERE document_id = ?1 AND number = ?2");
    current.Bind(1, id).Bind(2, version);
    if (!current.Step() || current.Int("edition") != edition)
        return;
    current.Reset();
    IndexText(id, version, edition, text);
    transaction.Commit();
}

void VArchive::IndexText(int32_t id, int32_t version, int32_t edition, const QString &text)
{
    static const VSqlQuery removeRow("DELETE FROM document_text_rows WHERE document_id = ?1 AND version = ?2");
    m_db.Prepare(removeRow).Bind(1, id).Bind(2, version).Run();
    const QString body = WithoutYo(text);
    if (body.trimmed().isEmpty())
        return;
    static const VSqlQuery addText("INSERT INTO document_text(body) VALUES(?1)");
    m_db.Prepare(addText).Bind(1, body).Run();
    const int64_t textId = m_db.LastInsertId();
    static const VSqlQuery addRow(
        "INSERT INTO document_text_rows(document_id, version, edition, text_id) VALUES(?1, ?2, ?3, ?4)");
    m_db.Prepare(addRow).Bind(1, id).Bind(2, version).Bind(3, edition).Bind(4, textId).Run();
    if (!m_textWords)
        m_textWords = std::make_shared<TextWords>(m_db.Handle());
    static const VSqlQuery addWord("INSERT OR IGNORE INTO document_text_words(term) VALUES(?1)");
    VSqlStatement word = m_db.Prepare(addWord);
    for (const QByteArray &term : static_cast<TextWords *>(m_textWords.get())->Of(body.toUtf8())) {
        word.BindText(1, term);
        word.Run();
        word.Reset();
    }
}

void VArchive::IndexAllDocumentTexts()
{
    QList<std::pair<int32_t, int32_t>> versions;
    {
        VSqlStatement query = m_db.Prepare("SELECT document_id, number FROM versions WHERE edition > 0 ORDER BY 1, 2");
        while (query.Step())
            versions.append({query.Int("document_id"), query.Int("number")});
    }
    for (const auto &[id, version] : versions)
        IndexDocumentText(id, version);
}

QList<int32_t> VArchive::SearchDocuments(const VSearchQuery &query, int32_t limit, const VCaller &caller,
                                         QString *match, QList<std::optional<QString>> *fragments)
{
    PrepareSearchFunctions();
    const QString words = query.GetText(VSearchQuery::FullText).trimmed();
    const bool fullText = (query.GetNumber(VSearchQuery::Flags) & VSearchQuery::kFlagFullText) && !words.isEmpty();
    // With full text, ?1 is the match expression, ?2 the words a fragment
    // holds and ?3 the text below which the hits are read; the criteria
    // follow.
    Conditions where(fullText ? 3 : 0);
    AddCardCriteria(query, where);
    QList<int32_t> found;
    if (limit <= 0)
        return found;
    if (!fullText) {
        // Cards in the order they were made; the rows are read only as far
        // as the hits the caller may see fill the limit.
        const QString sql = QStringLiteral("SELECT d.id FROM documents d JOIN versions v ON v.document_id = d.id "
                                           "AND v.number = d.active_version WHERE 1%1 ORDER BY d.id")
                                .arg(where.Sql());
        VSqlStatement statement = m_db.Prepare(sql.toUtf8().constData());
        where.BindTo(statement);
        while (found.size() < limit && statement.Step()) {
            const int32_t id = statement.Int("id");
            if (CanReadDocument(id, caller))
                found.append(id);
        }
        return found;
    }
    const QString expression = FullTextExpression(words);
    if (match)
        *match = expression;
    if (expression.isEmpty())
        return found;
    // The newest texts that hold the words, as far as the hits the caller
    // may see fill the limit, in one pass over the index with their
    // fragments; those hits, and only they, are ranked by how well each
    // answers the words. A word standing in much of the archive has
    // hundreds of thousands of hits: scoring more than are returned would
    // keep the first page waiting for work nobody sees. The fragments stop
    // at kKeptFragmentChars: the rest of the hits are read without them.
    const int32_t length = FragmentLength(query.GetNumber(VSearchQuery::MaxTextLength));
    const auto statementOf = [&](bool withFragments) {
        const QString sql =
            QStringLiteral("SELECT t.rowid AS text_id, d.id, vrank(document_text) AS score%1 FROM document_text t "
                           "JOIN document_text_rows r ON r.text_id = t.rowid "
                           "JOIN documents d ON d.id = r.document_id AND d.active_version = r.version "
                           "JOIN versions v ON v.document_id = d.id AND v.number = d.active_version "
                           "AND v.edition = r.edition "
                           "WHERE document_text MATCH ?1 AND t.rowid < ?3%2 ORDER BY t.rowid DESC")
                .arg(withFragments ? QStringLiteral(", snippet(document_text, 0, char(1), char(2), '…', ?2) "
                                                    "AS fragment")
                                   : QString(),
                     where.Sql());
        VSqlStatement statement = m_db.Prepare(sql.toUtf8().constData());
        // About six characters a word: enough words to fill the fragment.
        statement.Bind(1, expression).Bind(2, int32_t(qBound(8, int(length / 6), 64)));
        where.BindTo(statement);
        return statement;
    };
    struct Hit
    {
        double score;
        int32_t id;
        std::optional<QString> fragment;
    };
    std::vector<Hit> hits;
    qsizetype keptChars = 0;
    int64_t below = std::numeric_limits<int64_t>::max();
    bool withFragments = fragments != nullptr;
    for (;;) {
        VSqlStatement statement = statementOf(withFragments);
        statement.Bind(3, below);
        bool enoughFragments = false;
        while (int32_t(hits.size()) < limit && statement.Step()) {
            below = statement.Int64(0);
            const int32_t id = statement.Int(1);
            if (!CanReadDocument(id, caller))
                continue;
            Hit hit{statement.Double(2), id, std::nullopt};
            if (withFragments) {
                hit.fragment = CollapseBlanks(MarkedFragment(statement.Text(3)), length);
                keptChars += hit.fragment->size();
                enoughFragments = keptChars >= kKeptFragmentChars;
            }
            hits.push_back(std::move(hit));
            if (enoughFragments)
                break;
        }
        if (!enoughFragments)
            break;
        withFragments = false;
    }
    // Equal scores keep the order of the ids.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const Hit &a, const Hit &b) { return a.score != b.score ? a.score > b.score : a.id < b.id; });
    if (fragments)
        fragments->clear();
    for (Hit &hit : hits) {
        found.append(hit.id);
        if (fragments)
            fragments->append(std::move(hit.fragment));
    }
    return found;
}

QString VArchive::FragmentExpression(const QString &words)
{
    if (words.trimmed().isEmpty())
        return QString();
    PrepareSearchFunctions();
    try {
        return FullTextExpression(words);
    } catch (const VServerError &) {
        // The search refused such words already; the fragments show the
        // texts' beginnings.
        return QString();
    }
}

QString VArchive::TextFragment(int32_t documentId, const QString &words, int32_t maxChars)
{
    return TextFragmentOf(documentId, FragmentExpression(words), maxChars);
}

QString VArchive::TextFragmentOf(int32_t documentId, const QString &match, int32_t maxChars)
{
    const int32_t length = FragmentLength(maxChars);
    const char *rowOfActiveVersion =
        "(SELECT r.text_id FROM document_text_rows r JOIN documents d ON d.id = r.document_id "
        "AND d.active_version = r.version JOIN versions v ON v.document_id = d.id AND v.number = r.version "
        "AND v.edition = r.edition WHERE r.document_id = ?1)";
    if (!match.isEmpty()) {
        // About six characters a word: enough words to fill the fragment.
        const int tokens = qBound(8, int(length / 6), 64);
        VSqlStatement query = m_db.Prepare(
            QByteArray("SELECT snippet(document_text, 0, char(1), char(2), '…', ?3) AS fragment FROM document_text "
                       "WHERE document_text MATCH ?2 AND rowid = ")
                .append(rowOfActiveVersion)
                .constData());
        query.Bind(1, documentId).Bind(2, match).Bind(3, int32_t(tokens));
        if (query.Step())
            return CollapseBlanks(MarkedFragment(query.Text("fragment")), length);
    }
    VSqlStatement query = m_db.Prepare(
        QByteArray("SELECT substr(body, 1, ?2) AS fragment FROM document_text WHERE rowid = ").append(rowOfActiveVersion).constData());
    query.Bind(1, documentId).Bind(2, int32_t(length * 2));
    return query.Step() ? CollapseBlanks(MarkedFragment(query.Text("fragment")), length) : QString();
}

QString VArchive::Digest(const QString &subject, int32_t count, const VCaller &caller)
{
    const QString topic = subject.trimmed();
    if (topic.isEmpty())
        throw VServerError(VReplyCode::BadRequest, QStringLiteral("Не указана тема дайджеста."));
    VSearchQuery query;
    query.SetText(VSearchQuery::FullText, topic);
    query.SetNumber(VSearchQuery::MaxTextLength, 400);
    QString match;
    QList<std::optional<QString>> fragments;
    const QList<int32_t> found = SearchDocuments(query, qBound(1, count, 1000), caller, &match, &fragments);
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"windows-1251\">"
                                  "<title>Дайджест: %1</title></head>\n<body>\n<h1>Дайджест: %1</h1>\n"
                                  "<p>Выдержек: %2</p>\n")
                       .arg(topic.toHtmlEscaped())
                       .arg(found.size());
    for (qsizetype i = 0; i < found.size(); ++i) {
        const int32_t id = found[i];
        const VArchiveDocument document = Document(id);
        // The found words are marked in bold, as the search list marks them.
        const std::optional<QString> &kept = fragments.value(i);
        QString fragment = (kept ? *kept : TextFragmentOf(id, match, 400)).toHtmlEscaped();
        fragment.replace(QLatin1String("{b}"), QLatin1String("<b>")).replace(QLatin1String("{n}"), QLatin1String("</b>"));
        fragment.replace(QLatin1String("{(}"), QLatin1String("{")).replace(QLatin1String("{)}"), QLatin1String("}"));
        if (fragment.count(QLatin1String("<b>")) > fragment.count(QLatin1String("</b>")))
            fragment += QLatin1String("</b>");
        html += QStringLiteral("<h2>%1</h2>\n<p>%2</p>\n").arg(document.name.toHtmlEscaped(), fragment);
    }
    html += QStringLiteral("</body></html>\n");
    return html;
}

int32_t VArchive::FindObject(const QString &name, int32_t parentId, char type, const VCaller &caller)
{
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return -1;
    if (type == 'F' || type == 'f') {
        VSqlStatement query = m_db.Prepare(
            parentId > 0 ? "SELECT id FROM folders WHERE parent_id = ?1 AND name_key = ?2 ORDER BY id"
                         : "SELECT id FROM folders WHERE parent_id IS NULL AND name_key = ?2 ORDER BY id");
        if (parentId > 0)
            query.Bind(1, parentId);
        query.Bind(2, wanted.toLower());
        QList<int32_t> ids;
        while (query.Step())
            ids.append(query.Int("id"));
        for (const int32_t id : std::as_const(ids)) {
            if (CanReadFolder(id, caller))
                return id;
        }
        return -1;
    }
    if (type == 'D' || type == 'd') {
        VSqlStatement query = m_db.Prepare(parentId > 0 ? "SELECT id FROM documents WHERE folder_id = ?1 AND name = ?2 "
                                                          "ORDER BY id"
                                                        : "SELECT id FROM documents WHERE name = ?2 ORDER BY id");
        if (parentId > 0)
            query.Bind(1, parentId);
        query.Bind(2, wanted);
        QList<int32_t> ids;
        while (query.Step())
            ids.append(query.Int("id"));
        for (const int32_t id : std::as_const(ids)) {
            if (CanReadDocument(id, caller))
                return id;
        }
    }
    return -1;
}
