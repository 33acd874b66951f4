/*
 * Turns RTF bytes into the contents of a QTextDocument and records which kinds of content it had
 * to drop; any loss makes the result read-only, with a reason for the user. Parse walks the input
 * once over a stack of group states and hands words, symbols and bytes to their handlers. Text
 * gathers in m_pending, cut into runs of equal character format, and WriteParagraph moves it into
 * the document when the paragraph ends. The font and colour tables fill up during the same walk,
 * and a change counter tells the cached formats and code pages when to be made again.
 */
#include "vrtfreader.h"

#include "vcodepages.h"
#include "vrtfunits.h"

#include <QColor>
#include <QHash>
#include <QSet>
#include <QList>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <array>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// What a document held that the writer cannot write back, by kind; each
// kind is named once in the read-only reason.
enum Lost : unsigned {
    // Each kind is a bit of its own, so that m_lost can gather several by OR. Any bit at all makes
    // the document read-only.
    LostTables = 1,
    LostPictures = 2,
    LostObjects = 4,
    LostStyles = 8,
    LostFields = 16,
    LostHeaders = 32,
    LostNotes = 64,
    LostFormatting = 128,
    LostDamaged = 256,
};

// Read calls this only when at least one bit is set. LostTables with LostFields, 1 + 16 = 17,
// names both, joined by a comma in the order of the table.
QString ReasonText(unsigned lost)
{
    static const std::pair<unsigned, const char16_t *> names[] = {
        {LostTables, u"таблицы"},
        {LostPictures, u"рисунки"},
        {LostObjects, u"встроенные объекты"},
        {LostStyles, u"стили или списки"},
        {LostFields, u"поля и ссылки"},
        {LostHeaders, u"колонтитулы"},
        {LostNotes, u"сноски или примечания"},
        {LostFormatting, u"оформление, которое окно просмотра не сохраняет"},
    };
    QStringList parts;
    for (const auto &[bit, name] : names) {
        if (lost & bit)
            parts.append(QString::fromUtf16(name));
    }
    // Damage has no entry in the table above: it gets its own sentence, and the kinds found beside
    // it are not listed.
    if (lost & LostDamaged) {
        return QStringLiteral("Документ открыт только для чтения: он повреждён или слишком сложно устроен, "
                              "сохранение могло бы потерять его часть.");
    }
    return QStringLiteral("Документ открыт только для чтения: он содержит %1; сохранение здесь потеряло бы их.")
        .arg(parts.join(QStringLiteral(", ")));
}

enum class Destination {
    Text,
    // Text here is dropped, and groups opened inside inherit the value, so a whole subtree
    // disappears unless a destination word in it says otherwise.
    Skip,
    FontTable,
    ColorTable,
    ListText,   // \pn: the paragraph's bullet or number
    UnicodeAlt, // \upr: the ANSI copy of a text whose \ud copy follows
};

// Compared as a whole to decide whether text goes on in the same run, so a new character property
// must be a member here to start a run of its own. The initial values are what \plain restores.
struct CharState
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int vertical = 0; // 1 superscript, 2 subscript
    // 24 half-points are 12 points.
    int size = 24;    // half-points
    // An index into the colour table, as is background. 0 sets no colour at all in Format.
    int color = 0;
    int background = 0;
    int font = -1; // -1: the default font
    bool operator==(const CharState &) const = default;
};

// The lengths and tab stops are kept in twips as read and become pixels only in BlockFormat. The
// initial values are what \pard restores.
struct ParaState
{
    int align = 0; // 0 left, 1 centre, 2 right, 3 justify
    int left = 0;
    int first = 0;
    int right = 0;
    int before = 0;
    int after = 0;
    // Twips, or 240ths of a line when lineMultiple is set. The sign matters only for twips.
    int lineSpacing = 0;
    bool lineMultiple = false;
    int list = 0; // 1 bullet, 2 decimal
    std::vector<int> tabs;
    bool operator==(const ParaState &) const = default;
};

// All that an opening brace copies and a closing brace brings back. State that must outlive a
// group belongs in Reader instead.
struct GroupState
{
    CharState chars;
    ParaState para;
    Destination destination = Destination::Text;
    int unicodeSkip = 1;
};

struct FontEntry
{
    QString name;
    // -1 until \fcharset is read; PageOfCharset then gives the document's page.
    int charset = -1;
};

// Byte-to-character charts of the five pages, and Latin-1 for the rest.
const std::array<QChar, 256> &Chart(int page)
{
    // Built once, at the first call. All 256 byte values are decoded in one string and picked out
    // by position, which relies on each byte giving exactly one character.
    static const auto charts = [] {
        std::array<std::array<QChar, 256>, 6> all{};
        QByteArray bytes(256, 0);
        for (int b = 0; b < 256; ++b)
            bytes[b] = char(b);
        for (int p = 0; p < 6; ++p) {
            const QString text = CodePageToUnicode(p < 5 ? p : -1, bytes);
            for (int b = 0; b < 256; ++b)
                all[size_t(p)][size_t(b)] = text.at(b);
        }
        return all;
    }();
    // Pages 0 to 4 have charts of their own; -1 and every other value share the sixth.
    return charts[size_t(page >= 0 && page < 5 ? page : 5)];
}

int PageOfCharset(int charset, int documentPage)
{
    // Charsets 0, 1 and -1 leave the choice to the document. A charset not named here gives -1,
    // thus the Latin-1 chart, and not the document's page.
    switch (charset) {
    case 204: return VCodePage::Windows1251;
    case 255: return VCodePage::Dos866;
    case 0:
    case 1:
    case -1: return documentPage;
    default: return -1;
    }
}

// What a control word is to the reader; words outside these are the
// harmless ones or formatting it does not keep.
enum class Word : uint8_t {
    // Also the kind of most harmless words; WordInfo::harmless tells them from formatting that
    // gets lost.
    Other,
    // destinations
    Bin, FontTable, ColorTable, Pn, Upr, Ud, Field, FieldResult, SkippedDestination, LostDestination,
    // tables of fonts and colours, the text of a list
    Font, Charset, Red, Green, Blue, Bullet, Decimal, Body,
    // text
    Unicode, UnicodeSkip, AnsiCodePage, DefaultFont, Par, Line, Tab, Special, Mark, TablePart, Cell, Row,
    // Style is apart from OtherStyle because \s0 is accepted while any other style number counts
    // as a loss.
    Style, OtherStyle,
    // character formats
    Bold, Italic, Underline, UnderlineNone, Strike, Size, Color, Background, Super, Sub, NoSuperSub, Plain,
    // paragraph formats
    Pard, AlignLeft, AlignCentre, AlignRight, Justify, LeftIndent, FirstIndent, RightIndent, SpaceBefore,
    SpaceAfter, LineSpacing, LineMultiple, TabStop,
};

struct WordInfo
{
    Word word = Word::Other;
    // Changes nothing the program keeps or shows: document bookkeeping,
    // language tags, revision ids, page set-up that the printer owns.
    bool harmless = false;
    unsigned lost = 0;   // of a lost destination
    char16_t special = 0; // the character of a special word
};

// One look-up per control word, without copying it out of the input.
WordInfo LookUpWord(std::string_view word)
{
    // Built at the first look-up. The keys are views of string literals, which live as long as the
    // program, so the map copies no names.
    static const std::unordered_map<std::string_view, WordInfo> words = [] {
        std::unordered_map<std::string_view, WordInfo> map;
        const std::pair<const char *, Word> known[] = {
            {"bin", Word::Bin}, {"fonttbl", Word::FontTable}, {"colortbl", Word::ColorTable}, {"pn", Word::Pn},
            {"upr", Word::Upr}, {"ud", Word::Ud}, {"field", Word::Field}, {"fldrslt", Word::FieldResult},
            {"stylesheet", Word::SkippedDestination}, {"info", Word::SkippedDestination},
            {"pntext", Word::SkippedDestination}, {"listtext", Word::SkippedDestination},
            {"pntxta", Word::SkippedDestination}, {"pntxtb", Word::SkippedDestination},
            {"f", Word::Font}, {"fcharset", Word::Charset}, {"red", Word::Red}, {"green", Word::Green},
            {"blue", Word::Blue}, {"pnlvlblt", Word::Bullet}, {"pndec", Word::Decimal}, {"pnlvlbody", Word::Body},
            {"u", Word::Unicode}, {"uc", Word::UnicodeSkip}, {"ansicpg", Word::AnsiCodePage},
            {"deff", Word::DefaultFont}, {"par", Word::Par}, {"line", Word::Line}, {"tab", Word::Tab},
            {"ltrmark", Word::Mark}, {"rtlmark", Word::Mark}, {"trowd", Word::TablePart}, {"intbl", Word::TablePart},
            {"cellx", Word::TablePart}, {"cell", Word::Cell}, {"nestcell", Word::Cell}, {"row", Word::Row},
            {"nestrow", Word::Row}, {"s", Word::Style}, {"cs", Word::OtherStyle}, {"ds", Word::OtherStyle},
            {"ts", Word::OtherStyle}, {"ls", Word::OtherStyle}, {"ilvl", Word::OtherStyle},
            {"b", Word::Bold}, {"i", Word::Italic}, {"ul", Word::Underline}, {"ulnone", Word::UnderlineNone},
            {"strike", Word::Strike}, {"fs", Word::Size}, {"cf", Word::Color}, {"highlight", Word::Background},
            {"cb", Word::Background}, {"super", Word::Super}, {"sub", Word::Sub}, {"nosupersub", Word::NoSuperSub},
            {"plain", Word::Plain}, {"pard", Word::Pard}, {"ql", Word::AlignLeft}, {"qc", Word::AlignCentre},
            {"qr", Word::AlignRight}, {"qj", Word::Justify}, {"li", Word::LeftIndent}, {"fi", Word::FirstIndent},
            {"ri", Word::RightIndent}, {"sb", Word::SpaceBefore}, {"sa", Word::SpaceAfter},
            {"sl", Word::LineSpacing}, {"slmult", Word::LineMultiple}, {"tx", Word::TabStop},
        };
        for (const auto &[name, word] : known)
            map[name].word = word;
        const std::pair<const char *, unsigned> lostDestinations[] = {
            {"pict", LostPictures}, {"object", LostObjects}, {"shp", LostObjects}, {"shpgrp", LostObjects},
            {"header", LostHeaders}, {"footer", LostHeaders}, {"headerl", LostHeaders}, {"headerr", LostHeaders},
            {"headerf", LostHeaders}, {"footerl", LostHeaders}, {"footerr", LostHeaders}, {"footerf", LostHeaders},
            {"footnote", LostNotes}, {"annotation", LostNotes}, {"fldinst", LostFields},
        };
        for (const auto &[name, lost] : lostDestinations)
            map[name] = {Word::LostDestination, false, lost, 0};
        const std::pair<const char *, char16_t> specials[] = {
            {"emdash", 0x2014}, {"endash", 0x2013}, {"bullet", 0x2022}, {"lquote", 0x2018}, {"rquote", 0x2019},
            {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003}, {"enspace", 0x2002},
            {"qmspace", 0x2005}, {"zwj", 0x200D}, {"zwnj", 0x200C},
        };
        for (const auto &[name, special] : specials)
            map[name] = {Word::Special, false, 0, special};
        for (const char *w : {"rtf", "ansi", "mac", "pc", "pca", "deflang", "deflangfe", "adeflang", "lang", "langfe",
                              "langnp", "langfenp", "alang", "viewkind", "viewscale", "viewzk", "nowidctlpar",
                              "widctlpar", "ltrpar", "ltrch", "rtlch", "loch", "hich", "dbch", "af", "afs", "noproof",
                              "fet", "paperw", "paperh", "margl", "margr", "margt", "margb", "gutter", "sectd",
                              "sbknone", "linex", "headery", "footery", "cols", "colsx", "endnhere", "sftnbj",
                              "pgnstarts", "deftab", "widowctrl", "ftnbj", "aenddoc", "htmautsp", "nolnhtadjtbl",
                              "kerning", "cgrid", "aspalpha", "aspnum", "faauto", "adjustright", "adjustleft",
                              "wrapdefault", "snaptogrid", "nooverflow", "fcs", "ltrsect", "ltrdoc", "ltrrow",
                              "itap", "lin", "rin", "uc", "s", "horzdoc", "vertdoc", "jexpand", "dntblnsbdb",
                              "formshade", "dghspace", "dgvspace", "dghorigin", "dgvorigin", "dghshow", "dgvshow",
                              "jcompress", "viewbksp", "nospaceforul", "noxlattoyen", "expshrtn", "noultrlspc",
                              "dntblnsbdb", "nojkernpunct", "lytexcttp", "lytprtmet", "hyphpar", "pgbrdrhead",
                              "pgbrdrfoot", "splytwnine", "ftnlytwnine", "useltbaln", "alntblind", "lytcalctblwd",
                              "lyttblrtgr", "lnbrkrule", "nobrkwrptbl", "snaptogridincell", "allowfieldendsel",
                              "wrppunct", "asianbrkrule", "newtblstyruls", "nogrowautofit", "usenormstyforlist",
                              "noindnmbrts", "felnbrelev", "nocxsptable", "indrlsweleven", "noafcnsttbl",
                              "afelev", "utinl", "hwelev", "spltpgpar", "notcvasp", "notbrkcnstfrctbl", "notvatxbx",
                              "krnprsnet", "cachedcolbal", "nouicompat", "donotshowmarkup", "donotshowcomments",
                              "donotshowinsdel", "donotshowprops", "showplaceholdtext", "validatexml",
                              "saveinvalidxml", "ignoremixedcontent", "saveprevpict", "themelang", "themelangfe",
                              "themelangcs", "nofpages", "nofwords", "nofchars", "nofcharsws", "vern", "edmins",
                              "version", "ftnrstcont", "aftnrstcont", "ftnnar", "aftnnrlc", "ftnrestart",
                              "aftnstart", "ftnstart", "aftnrestart", "ulnone", "pnrnot", "fbidis", "hyphhotz",
                              "hyphconsec", "hyphcaps", "hyphauto", "chhres", "chftn", "sbkpage", "pgnrestart",
                              "pgndec", "facingp", "landscape", "titlepg", "psz", "linestarts", "outlinelevel",
                              "keep", "keepn"}) {
            // Sets the flag only and leaves the kind as it is: "s", "uc" and "ulnone" are already
            // known from the first table. \s0 needs this, since ControlWord lets it fall through
            // to the test of harmless.
            map[w].harmless = true;
        }
        return map;
    }();
    const auto found = words.find(word);
    if (found != words.end())
        return found->second;
    // An unknown word stays Other and not harmless, so in document text it marks a loss. Revision
    // ids arrive here without their number: \insrsid123 is looked up as "insrsid" and matches by
    // its ending.
    WordInfo other;
    // Revision-save ids of every kind.
    other.harmless = word.starts_with("rsid") || word.ends_with("rsid");
    return other;
}

// A byte that is text by itself: no group, control word or line end.
bool IsPlainTextByte(char c)
{
    // The excluded bytes are those Parse handles itself. A stretch of text has to stop before
    // them, or a brace would go into the document as a letter.
    return c != '\\' && c != '{' && c != '}' && c != '\r' && c != '\n' && c != 0;
}

QTextBlockFormat BlockFormat(const ParaState &para)
{
    QTextBlockFormat format;
    static const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
    // The bound keeps the index inside the array whatever align holds.
    format.setAlignment(aligns[qBound(0, para.align, 3)]);
    format.setLeftMargin(VRtfUnits::TwipsToPixels(para.left));
    format.setTextIndent(VRtfUnits::TwipsToPixels(para.first));
    format.setRightMargin(VRtfUnits::TwipsToPixels(para.right));
    format.setTopMargin(VRtfUnits::TwipsToPixels(para.before));
    format.setBottomMargin(VRtfUnits::TwipsToPixels(para.after));
    if (para.lineSpacing != 0) {
        // A multiple is counted in 240ths of a line: \sl360 with \slmult1 gives 360 * 100 / 240 =
        // 150 percent. Otherwise a positive value is a minimum height and a negative one an exact
        // height, so \sl-240 fixes the line at 240 twips. Zero never gets here and leaves the
        // default height.
        if (para.lineMultiple)
            format.setLineHeight(qAbs(para.lineSpacing) * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
        else if (para.lineSpacing > 0)
            format.setLineHeight(VRtfUnits::TwipsToPixels(para.lineSpacing), QTextBlockFormat::MinimumHeight);
        else
            format.setLineHeight(VRtfUnits::TwipsToPixels(-para.lineSpacing), QTextBlockFormat::FixedHeight);
    }
    if (!para.tabs.empty()) {
        QList<QTextOption::Tab> tabs;
        for (const int tab : para.tabs)
            tabs.append(QTextOption::Tab(VRtfUnits::TwipsToPixels(tab), QTextOption::LeftTab));
        format.setTabPositions(tabs);
    }
    return format;
}

// Formats made from the reader's state, kept while a document repeats a few
// of them: the last one made is the likeliest to come back.
template <typename State, typename Format>
class FormatMemo
{
public:
    // The reference points into m_kept and holds only until the next Get or Clear, which may move
    // or drop the entries. Callers copy the format or finish with it before that.
    template <typename Make>
    const Format &Get(const State &state, Make make)
    {
        for (auto kept = m_kept.rbegin(); kept != m_kept.rend(); ++kept) {
            if (kept->first == state)
                return kept->second;
        }
        // Starting over at 256 entries bounds both the memory and the length of the search above.
        if (m_kept.size() >= 256)
            m_kept.clear();
        m_kept.emplace_back(state, make(state));
        return m_kept.back().second;
    }
    void Clear() { m_kept.clear(); }

private:
    std::vector<std::pair<State, Format>> m_kept;
};

// Serves a single Run: position, tables and list state are never reset. It keeps a reference to
// the input bytes, which must outlive it, and writes through one cursor that stays at the end of
// what has been written.
class Reader
{
public:
    Reader(const QByteArray &input, QTextDocument *document)
        : m_in(input)
        , m_cursor(document)
    {
    }

    unsigned Run();

private:
    unsigned Parse();
    void Open();
    void Close();
    void ControlWord(const WordInfo &word, bool hasParameter, int parameter);
    void ControlSymbol(char symbol);
    void Char(QChar c);
    void Byte(unsigned char byte);
    int TextPage();
    void PlainText(qsizetype from, qsizetype to);
    void Text(QChar c);
    void WriteParagraph();
    void WriteRuns();
    void EndParagraph();
    void ApplyList(const ParaState &para, int block);
    bool CharWord(Word word, bool hasParameter, int parameter);
    bool ParaWord(Word word, bool hasParameter, int parameter);
    bool DestinationWord(const WordInfo &word);
    QTextCharFormat Format(const CharState &chars) const;
    const QTextCharFormat &CachedFormat(const CharState &chars);
    GroupState &Top() { return m_stack.back(); }

    const QByteArray &m_in;
    // The next byte to read. ControlSymbol moves it past hex digits and ControlWord past raw \bin
    // data, so Parse must not keep an old copy across those calls.
    qsizetype m_pos = 0;
    QTextCursor m_cursor;
    // Never empty once Parse has begun: the bottom entry is the document's own group and is not
    // popped. Top relies on this.
    std::vector<GroupState> m_stack;
    int m_overflow = 0; // groups opened beyond the depth cap
    // Set by \* and used up by the next control word; the end of a group clears it too.
    bool m_nextIgnorable = false;
    int m_skipChars = 0; // fallback characters after \uN still to drop
    // -1 while no supported \ansicpg has been read.
    int m_documentPage = -1;
    int m_defaultFont = 0;
    QHash<int, FontEntry> m_fonts;
    // The number of the font entry being read, -1 before the first \f of the table.
    int m_fontEntry = -1;
    QString m_fontName;
    // The place in the list is the number that \cf and \highlight use. An invalid colour stands
    // for the automatic one and keeps its place, so the later numbers stay right.
    QList<QColor> m_colors;
    // -1 means that the part was not given, which is different from 0.
    int m_red = -1, m_green = -1, m_blue = -1;
    // The paragraph being read: its text, and where each run of one format
    // starts in it. It goes into the document at its end, when its own
    // format is known.
    struct TextRun
    {
        qsizetype start;
        CharState chars;
        // Made when the run ends, from the tables as they are then.
        QTextCharFormat format;
    };
    void StartRun(const CharState &chars);
    QString m_pending;
    std::vector<TextRun> m_runs;
    // -1 until the first paragraph is written. Adding 1 gives the number of the block to come.
    int m_blockNumber = -1; // of the paragraph written last
    // The list the last list paragraph went into: its kind, its last
    // paragraph and how many it holds.
    QTextList *m_lastList = nullptr;
    int m_lastListKind = 0;
    // Starts at -2 and not at -1, because the first paragraph, block 0, compares it with 0 - 1 and
    // must not seem to follow a list.
    int m_lastListBlock = -2;
    int m_lastListItems = 0;
    bool FollowsLastList(const ParaState &para, int block) const;
    bool ContinuesList(const ParaState &para, int block) const;
    bool NumbersAsText(const ParaState &para, int block) const;
    void WriteNumber(int number);
    unsigned m_lost = 0;
    // Counts changes of what formats and code pages are made from (the
    // tables, the document's page and default font): what was made from
    // them before is made again.
    unsigned m_fontsChanged = 0;
    // A value that the counter does not have at the start, so the first use always works the page
    // out. m_formatsMadeAt starts the same way.
    unsigned m_pageMadeAt = ~0u;
    int m_pageFont = -1;
    int m_page = -1;
    unsigned m_formatsMadeAt = ~0u;
    FormatMemo<CharState, QTextCharFormat> m_formats;
    // Needs no link to the change counter, as a paragraph format depends on ParaState alone.
    FormatMemo<ParaState, QTextBlockFormat> m_blockFormats;
};

unsigned Reader::Run()
{
    // One edit for the whole file: the document settles its layout and
    // tells its views once, at the end, not at every insertion.
    m_cursor.beginEditBlock();
    const unsigned lost = Parse();
    m_cursor.endEditBlock();
    return lost;
}

// Tests the kinds of input in a fixed order: braces first, then the drop of groups nested too
// deep, then control words, line ends and at last text. The loop leaves by break, so the checks
// and the last paragraph below are reached in each case.
unsigned Reader::Parse()
{
    m_stack.reserve(64);
    m_stack.push_back(GroupState());
    const qsizetype size = m_in.size();
    bool rootSeen = false;
    while (m_pos < size) {
        const char c = m_in[m_pos];
        if (c == '{') {
            ++m_pos;
            if (!rootSeen) {
                rootSeen = true;
                continue; // the document's own group is the bottom of the stack
            }
            Open();
            continue;
        }
        if (c == '}') {
            ++m_pos;
            // Braces beyond the depth cap were only counted and have no entry on the stack. Their
            // ends must be taken off the count first, or Close would pop the state of an outer
            // group.
            if (m_overflow > 0) {
                --m_overflow;
                continue;
            }
            if (m_stack.size() <= 1)
                break; // the end of the document; anything after it is not RTF
            Close();
            continue;
        }
        // Stands below the brace tests, which have to go on counting while the content of the
        // group is dropped.
        if (m_overflow > 0) {
            ++m_pos;
            continue;
        }
        if (c == '\\') {
            ++m_pos;
            if (m_pos >= size)
                break;
            const char next = m_in[m_pos];
            // A control symbol is one character that is not a letter. It has no number, and a
            // space after it is text.
            if (!((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z'))) {
                ++m_pos;
                ControlSymbol(next);
                continue;
            }
            const qsizetype start = m_pos;
            while (m_pos < size && ((m_in[m_pos] >= 'a' && m_in[m_pos] <= 'z') || (m_in[m_pos] >= 'A' && m_in[m_pos] <= 'Z')))
                ++m_pos;
            // Only the first 32 letters are looked up, more than any name in the tables has; m_pos
            // has passed the whole word already.
            const WordInfo word = LookUpWord(
                std::string_view(m_in.constData() + start, size_t(qMin<qsizetype>(m_pos - start, 32))));
            bool negative = false;
            bool hasParameter = false;
            long long value = 0;
            if (m_pos < size && m_in[m_pos] == '-') {
                negative = true;
                ++m_pos;
            }
            int digits = 0;
            while (m_pos < size && m_in[m_pos] >= '0' && m_in[m_pos] <= '9') {
                hasParameter = true;
                // Digits after the tenth are passed over but not added, so value stays within
                // 9999999999 and cannot overflow.
                if (digits++ < 10)
                    value = value * 10 + (m_in[m_pos] - '0');
                ++m_pos;
            }
            // One space belongs to the word as its end mark. A second one is text.
            if (m_pos < size && m_in[m_pos] == ' ')
                ++m_pos;
            value = negative ? -value : value;
            // The lower bound is one above the smallest int, so a parameter can be negated later,
            // as BlockFormat does with line spacing, without overflow.
            value = qBound<long long>(-2147483647LL, value, 2147483647LL);
            ControlWord(word, hasParameter, int(value));
            continue;
        }
        // Raw line ends and zero bytes in the input are not text; a paragraph ends only by a
        // control word or an escaped line end.
        if (c == '\r' || c == '\n' || c == 0) {
            ++m_pos;
            continue;
        }
        if (m_skipChars == 0 && Top().destination == Destination::Text) {
            qsizetype end = m_pos + 1;
            while (end < size && IsPlainTextByte(m_in[end]))
                ++end;
            PlainText(m_pos, end);
            m_pos = end;
            continue;
        }
        ++m_pos;
        Byte(static_cast<unsigned char>(c));
    }
    // Groups left open mean that the input broke off, so the document must not be saved over the
    // file.
    if (m_stack.size() > 1 || m_overflow > 0)
        m_lost |= LostDamaged;
    // The last paragraph need not have a \par of its own. It takes the format in force at the end,
    // and with nothing pending it becomes an empty paragraph.
    WriteParagraph();
    return m_lost;
}

void Reader::Open()
{
    // Limits the stack however deep the braces go. The group is only counted, and the damage bit
    // keeps the shortened document read-only.
    if (int(m_stack.size()) >= VRtfReader::kMaxDepth) {
        ++m_overflow;
        m_lost |= LostDamaged;
        return;
    }
    // Fallback characters are not looked for across a brace, in either direction.
    m_skipChars = 0;
    // The inner group starts with all of the outer one's state, its destination included. What it
    // changes ends with it.
    GroupState copy = Top();
    m_stack.push_back(std::move(copy));
}

void Reader::Close()
{
    m_skipChars = 0;
    // Taken off before the pop because the font name and the list kind below still need it.
    const GroupState closed = std::move(Top());
    m_stack.pop_back();
    m_nextIgnorable = false;
    // In {\f1 Arial;} the ";" has saved the name and emptied m_fontName, so nothing is left to do.
    // In {\f1 Arial} the brace is the only end the name gets.
    if (closed.destination == Destination::FontTable && m_fontEntry >= 0 && !m_fontName.trimmed().isEmpty()) {
        // An entry whose name lacks its ";".
        if (m_fonts.size() < VRtfReader::kMaxTableEntries)
            m_fonts[m_fontEntry].name = m_fontName.trimmed();
        ++m_fontsChanged;
        m_fontName.clear();
    }
    // The list of a paragraph is told inside a group of its own.
    if (closed.destination == Destination::ListText && Top().destination != Destination::ListText)
        Top().para.list = closed.para.list;
}

void Reader::ControlSymbol(char symbol)
{
    switch (symbol) {
    // Takes effect in ControlWord: if the next word names no known destination, the rest of the
    // group is skipped.
    case '*': m_nextIgnorable = true; return;
    case '\'': {
        auto hex = [](char h) -> int {
            if (h >= '0' && h <= '9') return h - '0';
            if (h >= 'a' && h <= 'f') return h - 'a' + 10;
            if (h >= 'A' && h <= 'F') return h - 'A' + 10;
            return -1;
        };
        // Takes at most two hex digits and stops at the first other character. \'cf gives 12 * 16
        // + 15 = 207, which is П on page 1251.
        int value = 0;
        for (int i = 0; i < 2 && m_pos < m_in.size(); ++i) {
            const int digit = hex(m_in[m_pos]);
            if (digit < 0)
                break;
            value = value * 16 + digit;
            ++m_pos;
        }
        Byte(static_cast<unsigned char>(value));
        return;
    }
    case '~': Char(QChar(0x00A0)); return;
    case '-': Char(QChar(0x00AD)); return;
    case '_': Char(QChar(0x2011)); return;
    case '\\':
    case '{':
    case '}': Char(QLatin1Char(symbol)); return;
    case '\r':
    case '\n':
        // A backslash before a line end means the same as \par. Outside the text it must do
        // nothing, or a line end in the font table would add a paragraph.
        if (Top().destination == Destination::Text) {
            if (m_skipChars > 0) {
                --m_skipChars;
                return;
            }
            EndParagraph();
        }
        return;
    default: return; // \: \| and the like carry nothing to show
    }
}

// The code page of the text's bytes: its font's, else the document's.
int Reader::TextPage()
{
    const CharState &chars = Top().chars;
    const int font = chars.font >= 0 ? chars.font : m_defaultFont;
    // The page is asked for at every stretch of text, so the last answer is kept. It holds while
    // the font is the same and no table or default has changed.
    if (m_pageMadeAt != m_fontsChanged || m_pageFont != font) {
        m_page = m_documentPage;
        const auto found = m_fonts.constFind(font);
        // A font missing from the table leaves the document's page in place.
        if (found != m_fonts.constEnd())
            m_page = PageOfCharset(found->charset, m_documentPage);
        m_pageMadeAt = m_fontsChanged;
        m_pageFont = font;
    }
    return m_page;
}

void Reader::Byte(unsigned char byte)
{
    const Destination destination = Top().destination;
    if (destination == Destination::Text) {
        Char(Chart(TextPage())[byte]);
        return;
    }
    // Font names are read in the document's page whatever their own \fcharset says. An \ansicpg
    // that comes after the table is too late for them.
    if (destination == Destination::FontTable) {
        Char(Chart(m_documentPage)[byte]);
        return;
    }
    // In the destinations left, the colour table looks only for ";" and the others drop the
    // character, so no chart is needed.
    Char(QChar(byte));
}

// Bytes of text between control words, in one go: the same as each of
// them through Byte, without a step per byte.
void Reader::PlainText(qsizetype from, qsizetype to)
{
    // Parse must have checked that the destination is Text and that no fallback characters are
    // due; neither is tested here.
    const std::array<QChar, 256> &chart = Chart(TextPage());
    const CharState &chars = Top().chars;
    // Has to come before the resize below, since StartRun takes the present length of m_pending as
    // the start of the run.
    if (m_runs.empty() || !(m_runs.back().chars == chars))
        StartRun(chars);
    const qsizetype used = m_pending.size();
    // One character for each byte, so the room needed is known beforehand. The pointer is taken
    // after the resize, which may move the buffer.
    m_pending.resize(used + (to - from));
    QChar *out = m_pending.data() + used;
    const char *in = m_in.constData();
    for (qsizetype i = from; i < to; ++i)
        *out++ = chart[static_cast<unsigned char>(in[i])];
}

void Reader::Char(QChar c)
{
    // Comes before the look at the destination, so a fallback character is dropped wherever it
    // stands.
    if (m_skipChars > 0) {
        --m_skipChars;
        return;
    }
    GroupState &top = Top();
    switch (top.destination) {
    case Destination::Text: Text(c); return;
    case Destination::FontTable:
        if (c == u';') {
            if (m_fontEntry >= 0 && m_fonts.size() < VRtfReader::kMaxTableEntries)
                m_fonts[m_fontEntry].name = m_fontName.trimmed();
            ++m_fontsChanged;
            m_fontName.clear();
        } else if (m_fontName.size() < VRtfReader::kMaxFontName) {
            // Letters beyond the limit are dropped and the shortened name is kept.
            m_fontName += c;
        }
        return;
    case Destination::ColorTable:
        // Each ";" closes one entry. For \colortbl;\red255\green0\blue0; the first has no parts
        // and becomes the automatic colour 0, the second becomes colour 1, so \cf1 is red. Parts
        // outside 0 to 255 are pulled to the nearest end.
        if (c == u';' && m_colors.size() < VRtfReader::kMaxTableEntries) {
            if (m_red < 0 && m_green < 0 && m_blue < 0)
                m_colors.append(QColor()); // the automatic colour
            else
                m_colors.append(QColor(qBound(0, m_red, 255), qBound(0, m_green, 255), qBound(0, m_blue, 255)));
            m_red = m_green = m_blue = -1;
            // Kept formats hold colours too, so a new entry makes them out of date.
            ++m_fontsChanged;
        }
        return;
    default: return;
    }
}

void Reader::Text(QChar c)
{
    const CharState &chars = Top().chars;
    // Compares with the last run and not with the group, so braces that change no format do not
    // split the text.
    if (m_runs.empty() || !(m_runs.back().chars == chars))
        StartRun(chars);
    m_pending += c;
}

QTextCharFormat Reader::Format(const CharState &chars) const
{
    QTextCharFormat format;
    format.setFontWeight(chars.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(chars.italic);
    format.setFontUnderline(chars.underline);
    format.setFontStrikeOut(chars.strike);
    format.setFontPointSize(chars.size / 2.0);
    if (chars.vertical == 1)
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (chars.vertical == 2)
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    // Colour 0, a number past the table and the automatic colour all set nothing, which leaves the
    // choice to the view.
    if (chars.color > 0 && chars.color < m_colors.size() && m_colors[chars.color].isValid())
        format.setForeground(m_colors[chars.color]);
    if (chars.background > 0 && chars.background < m_colors.size() && m_colors[chars.background].isValid())
        format.setBackground(m_colors[chars.background]);
    const auto found = m_fonts.constFind(chars.font >= 0 ? chars.font : m_defaultFont);
    // A font that is unknown or has no name yet sets no family.
    if (found != m_fonts.constEnd() && !found->name.isEmpty())
        format.setFontFamilies({found->name});
    return format;
}

const QTextCharFormat &Reader::CachedFormat(const CharState &chars)
{
    // The same CharState can mean another font or colour once a table has changed, so all kept
    // formats go.
    if (m_formatsMadeAt != m_fontsChanged) {
        m_formats.Clear();
        m_formatsMadeAt = m_fontsChanged;
    }
    return m_formats.Get(chars, [this](const CharState &state) { return Format(state); });
}

void Reader::StartRun(const CharState &chars)
{
    if (!m_runs.empty())
        m_runs.back().format = CachedFormat(m_runs.back().chars);
    // Must be called before the text of the run is added. The format stays empty here and is
    // filled in by the next StartRun or by WriteRuns.
    m_runs.push_back({m_pending.size(), chars, QTextCharFormat()});
}

void Reader::WriteRuns()
{
    // The last run has no successor to close it, so its format is made here.
    if (!m_runs.empty())
        m_runs.back().format = CachedFormat(m_runs.back().chars);
    for (size_t i = 0; i < m_runs.size(); ++i) {
        const qsizetype start = m_runs[i].start;
        // A run reaches to the start of the next one, the last to the end of the text: starts 0
        // and 5 in 9 letters give 0 to 5 and 5 to 9.
        const qsizetype end = i + 1 < m_runs.size() ? m_runs[i + 1].start : m_pending.size();
        // The document copies the letters: a view of them is enough.
        m_cursor.insertText(QString::fromRawData(m_pending.constData() + start, end - start), m_runs[i].format);
    }
    // Emptied, not freed: the next paragraph is written into the same room.
    m_pending.resize(0);
    m_runs.clear();
}

// Letters that the document takes for the start of a new paragraph.
bool BreaksParagraph(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == QChar::ParagraphSeparator || u == 0xFDD0 || u == 0xFDD1)
            return true;
    }
    return false;
}

void Reader::WriteParagraph()
{
    // Read only now, so a \qc or \li that stands behind the text still counts for the whole
    // paragraph.
    const ParaState &para = Top().para;
    const QTextBlockFormat &blockFormat = m_blockFormats.Get(para, BlockFormat);
    // A cleared document already has one empty block. The first paragraph takes it over, as a new
    // block would leave a blank line on top.
    const bool first = m_blockNumber < 0;
    if (BreaksParagraph(m_pending)) {
        // The letters make paragraphs of their own: the last of them takes
        // the paragraph's format, as when the text came before its format.
        if (!first)
            m_cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        WriteRuns();
        m_cursor.setBlockFormat(blockFormat);
        // The text may have added several blocks, so the number is asked of the cursor and not
        // counted on by one.
        const int block = m_cursor.blockNumber();
        ApplyList(para, block);
        m_blockNumber = block;
        return;
    }
    // The paragraph starts with its format (and its list) and then gets
    // its text: one step each.
    const int block = m_blockNumber + 1;
    // Both answers are needed before the block goes in, and while the list fields still describe
    // the paragraph before. NumbersAsText comes first, because ContinuesList sets no limit for
    // numbers.
    const bool asText = NumbersAsText(para, block);
    const bool continues = !asText && ContinuesList(para, block);
    QTextBlockFormat format = blockFormat;
    // A block format that carries the list's object index makes the new block an item from the
    // start. An item numbered as text gets one more indent step instead.
    if (continues)
        format.setObjectIndex(m_lastList->objectIndex());
    else if (asText)
        format.setIndent(format.indent() + 1);
    if (first)
        m_cursor.setBlockFormat(format);
    else
        m_cursor.insertBlock(format, QTextCharFormat());
    WriteRuns();
    m_blockNumber = block;
    // The count goes up before the number is written, so it is the number of this very item.
    // ApplyList is left for paragraphs that begin a new list or have none.
    if (continues || asText) {
        m_lastListBlock = block;
        ++m_lastListItems;
        if (asText)
            WriteNumber(m_lastListItems);
    } else {
        ApplyList(para, block);
    }
}

// A list paragraph of the last list's kind right after its last item.
bool Reader::FollowsLastList(const ParaState &para, int block) const
{
    // Any paragraph in between, even an empty one, ends the list: after an item in block 4 only
    // block 5 can go on with it.
    return para.list && m_lastList && m_lastListKind == para.list && m_lastListBlock == block - 1;
}

bool Reader::NumbersAsText(const ParaState &para, int block) const
{
    return para.list == 2 && FollowsLastList(para, block) && m_lastListItems >= VRtfReader::kMaxListNumbers;
}

// The number of an item past the list's last, before the paragraph's text
// and in the format of its first letters. Written back it would be text, not
// a list: the document is read-only.
void Reader::WriteNumber(int number)
{
    const QTextBlock current = m_cursor.block();
    QTextCharFormat format = CachedFormat(Top().chars);
    // WriteRuns must have run before, or there would be no first letters to take the format from.
    // An empty paragraph uses the state in force now.
    if (const QTextBlock::iterator first = current.begin(); !first.atEnd())
        format = first.fragment().charFormat();
    // A second cursor does the insertion at the start of the block, so m_cursor stays behind the
    // text, where the next paragraph is to begin.
    QTextCursor start(current);
    start.insertText(QString::number(number) + QStringLiteral(".\t"), format);
    m_lost |= LostFormatting;
}

// Qt's list touches every item it holds each time one joins it, so one list
// of thousands of paragraphs takes their square to build. A bullet shows
// nothing of its list but itself: a long run of bulleted paragraphs goes into
// a new list every so many items, which looks and writes back the same. A
// numbered run stays one list, or its numbers would start again, up to
// VRtfReader::kMaxListNumbers items.
bool Reader::ContinuesList(const ParaState &para, int block) const
{
    constexpr int kBulletsPerList = 16;
    // For bullets the count reaches 16 with the sixteenth item, and the seventeenth opens a new
    // list.
    return FollowsLastList(para, block) && (para.list != 1 || m_lastListItems < kBulletsPerList);
}

// Works on the block in which m_cursor stands, so the paragraph must already be in the document.
void Reader::ApplyList(const ParaState &para, int block)
{
    if (!para.list)
        return;
    // Reached from the branch of WriteParagraph for text with breaks of its own; the other branch
    // calls here only when the list does not go on.
    if (ContinuesList(para, block)) {
        m_lastList->add(m_cursor.block());
        ++m_lastListItems;
    } else {
        QTextListFormat list;
        list.setStyle(para.list == 1 ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal);
        m_lastList = m_cursor.createList(list);
        m_lastListKind = para.list;
        m_lastListItems = 1;
    }
    m_lastListBlock = block;
}

void Reader::EndParagraph()
{
    // The paragraph state is not reset: the next paragraph has the same format and list until
    // \pard or another word changes it.
    WriteParagraph();
}

bool Reader::CharWord(Word w, bool hasParameter, int parameter)
{
    CharState &chars = Top().chars;
    // A bare \b switches on, as does any number but 0; \b0 switches off.
    const bool on = !hasParameter || parameter != 0;
    switch (w) {
    case Word::Bold: chars.bold = on; break;
    case Word::Italic: chars.italic = on; break;
    case Word::Underline: chars.underline = on; break;
    case Word::UnderlineNone: chars.underline = false; break;
    case Word::Strike: chars.strike = on; break;
    // A missing, zero or negative size falls back to 12 points, and the largest is 3276
    // half-points, or 1638 points.
    case Word::Size: chars.size = hasParameter && parameter > 0 ? qMin(parameter, 3276) : 24; break;
    case Word::Color: chars.color = qMax(0, parameter); break;
    case Word::Background: chars.background = qMax(0, parameter); break;
    case Word::Font: chars.font = qMax(0, parameter); break;
    case Word::Super: chars.vertical = on ? 1 : 0; break;
    case Word::Sub: chars.vertical = on ? 2 : 0; break;
    case Word::NoSuperSub: chars.vertical = 0; break;
    // Also sets the font back to -1, so that the font of \deff applies again.
    case Word::Plain: chars = CharState(); break;
    // False tells ControlWord that the word is none of these, so it goes on to the paragraph
    // words.
    default: return false;
    }
    return true;
}

bool Reader::ParaWord(Word w, bool hasParameter, int parameter)
{
    ParaState &para = Top().para;
    switch (w) {
    // Clears the tab stops and the list kind as well, which is how a list ends.
    case Word::Pard: para = ParaState(); break;
    case Word::AlignLeft: para.align = 0; break;
    case Word::AlignCentre: para.align = 1; break;
    case Word::AlignRight: para.align = 2; break;
    case Word::Justify: para.align = 3; break;
    case Word::LeftIndent: para.left = parameter; break;
    case Word::FirstIndent: para.first = parameter; break;
    case Word::RightIndent: para.right = parameter; break;
    case Word::SpaceBefore: para.before = parameter; break;
    case Word::SpaceAfter: para.after = parameter; break;
    case Word::LineSpacing: para.lineSpacing = parameter; break;
    // Kept apart from the spacing itself, so \sl and \slmult may come in either order; BlockFormat
    // puts them together.
    case Word::LineMultiple: para.lineMultiple = !hasParameter || parameter != 0; break;
    case Word::TabStop:
        // Stops after the 256th are dropped, so a long row of \tx cannot make the state, which
        // every group copies, grow without end.
        if (para.tabs.size() < 256)
            para.tabs.push_back(qMax(0, parameter));
        break;
    default: return false;
    }
    return true;
}

bool Reader::DestinationWord(const WordInfo &info)
{
    // Changes the innermost group only, so the old destination returns at its closing brace.
    GroupState &top = Top();
    switch (info.word) {
    case Word::FontTable: top.destination = Destination::FontTable; break;
    case Word::ColorTable: top.destination = Destination::ColorTable; break;
    case Word::Pn: top.destination = Destination::ListText; break;
    case Word::Upr: top.destination = Destination::UnicodeAlt; break;
    case Word::Ud: top.destination = Destination::Text; break;
    // Leaves the destination alone. The field's instruction is skipped through \fldinst and its
    // result is shown through \fldrslt, so a link keeps its visible text and loses its target.
    case Word::Field: m_lost |= LostFields; break;
    case Word::FieldResult: top.destination = Destination::Text; break;
    case Word::SkippedDestination: top.destination = Destination::Skip; break;
    case Word::LostDestination:
        m_lost |= info.lost;
        top.destination = Destination::Skip;
        break;
    default: return false;
    }
    return true;
}

void Reader::ControlWord(const WordInfo &info, bool hasParameter, int parameter)
{
    const Word w = info.word;
    // Read and cleared at once, because \* speaks only for the word right behind it.
    const bool ignorable = m_nextIgnorable;
    m_nextIgnorable = false;
    GroupState &top = Top();
    // Tested before the destination, as raw bytes may hold braces and backslashes that would upset
    // the groups even where all else is skipped. The length is held between 0 and what is left of
    // the input.
    if (w == Word::Bin) {
        // Raw bytes follow; they are never read as RTF.
        const qsizetype length = qBound(qsizetype(0), qsizetype(parameter), m_in.size() - m_pos);
        m_pos += length;
        m_lost |= LostPictures;
        return;
    }
    // Comes before the \* test, so the destinations known here are entered even when marked as
    // ignorable.
    if (DestinationWord(info))
        return;
    // By the rules of RTF a reader may skip such a group when it does not know the word. It is not
    // counted as a loss.
    if (ignorable) {
        top.destination = Destination::Skip;
        return;
    }
    // Away from the text only the words that fill a table or tell the list kind may act; a \par or
    // \b in a skipped group must not touch the document.
    switch (top.destination) {
    case Destination::Skip:
    case Destination::UnicodeAlt: return;
    case Destination::FontTable:
        if (w == Word::Font) {
            m_fontEntry = parameter;
            m_fontName.clear();
        } else if (w == Word::Charset && m_fontEntry >= 0 && m_fonts.size() < VRtfReader::kMaxTableEntries) {
            // May create the entry before its name is known. The name is added to the same entry
            // at the ";" or at the end of the group.
            m_fonts[m_fontEntry].charset = parameter;
            ++m_fontsChanged;
        }
        return;
    case Destination::ColorTable:
        // The parts are only noted here; the ";" makes them into a colour.
        if (w == Word::Red) m_red = parameter;
        else if (w == Word::Green) m_green = parameter;
        else if (w == Word::Blue) m_blue = parameter;
        return;
    case Destination::ListText:
        // A bullet wins in either order. \pndec and \pnlvlbody choose numbers only when no kind is
        // set yet.
        if (w == Word::Bullet) top.para.list = 1;
        else if (w == Word::Decimal || w == Word::Body) top.para.list = top.para.list ? top.para.list : 2;
        return;
    case Destination::Text: break;
    }
    if (w == Word::Unicode && hasParameter) {
        int code = parameter;
        if (code < 0)
            code += 65536;
        if (code >= 0 && code <= 0xFFFF)
            Char(QChar(char16_t(code)));
        m_skipChars = top.unicodeSkip;
        return;
    }
    // A whole control word counts as one fallback character and has no other effect.
    if (m_skipChars > 0) {
        --m_skipChars;
        return;
    }
    switch (w) {
    case Word::UnicodeSkip: top.unicodeSkip = qBound(0, parameter, 16); return;
    case Word::AnsiCodePage:
        // A page without a chart gives -1. The counter has to go up, as the page kept by TextPage
        // may rest on the old value.
        m_documentPage = CodePageIndexOfWindowsCodePage(parameter);
        ++m_fontsChanged;
        return;
    case Word::DefaultFont:
        m_defaultFont = parameter;
        ++m_fontsChanged;
        return;
    case Word::Par: EndParagraph(); return;
    // Stays inside the paragraph, so it splits neither the paragraph format nor a list item.
    case Word::Line: return Char(QChar::LineSeparator);
    case Word::Tab: return Char(QLatin1Char('\t'));
    default: break;
    }
    if (CharWord(w, hasParameter, parameter) || ParaWord(w, hasParameter, parameter))
        return;
    switch (w) {
    case Word::Special: return Char(QChar(info.special));
    case Word::Mark: return;
    case Word::TablePart: m_lost |= LostTables; return;
    // Tables are not built, but their text stays readable: each cell ends with a tab and \row ends
    // the paragraph.
    case Word::Cell:
        m_lost |= LostTables;
        Char(QLatin1Char('\t'));
        return;
    case Word::Row:
        m_lost |= LostTables;
        EndParagraph();
        return;
    case Word::OtherStyle: m_lost |= LostStyles; return;
    case Word::Style:
        // \s0 breaks out to the harmless test below and passes it; any other number is a style
        // that could not be written back.
        if (parameter != 0) {
            m_lost |= LostStyles;
            return;
        }
        break;
    default: break;
    }
    if (info.harmless)
        return;
    // Errs on the side of read-only: a word nobody listed may carry formatting that saving would
    // lose.
    m_lost |= LostFormatting;
}

} // namespace

// \ansicpg1251 finds its page; 1252 is not listed and gives -1, for which Chart has the Latin-1
// column.
int CodePageIndexOfWindowsCodePage(int codePage)
{
    switch (codePage) {
    case 1251: return VCodePage::Windows1251;
    case 866: return VCodePage::Dos866;
    case 20866: return VCodePage::Koi8R;
    case 10007: return VCodePage::MacCyrillic;
    case 28595: return VCodePage::Iso88595;
    default: return -1;
    }
}

bool VRtfReader::LooksLikeRtf(const QByteArray &bytes)
{
    // Only the first five bytes count, so a blank before the brace makes the file plain text. The
    // version number is not looked at.
    return bytes.startsWith("{\\rtf");
}

VRtfReadResult VRtfReader::Read(const QByteArray &rtf, QTextDocument *document)
{
    VRtfReadResult result;
    // Happens before the test, so a file that is not RTF leaves the document empty. Reader also
    // needs the clean start, since it counts its blocks from 0.
    document->clear();
    if (!LooksLikeRtf(rtf))
        return result;
    result.rtf = true;
    // Undo of the loading itself would let the user undo the file away.
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    Reader reader(rtf, document);
    const unsigned lost = reader.Run();
    document->setUndoRedoEnabled(undo);
    // The insertions have marked the document as changed, though the user has done nothing yet.
    document->setModified(false);
    if (lost) {
        result.readOnly = true;
        result.reason = ReasonText(lost);
    }
    return result;
}
