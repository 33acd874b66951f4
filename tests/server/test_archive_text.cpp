// The words of stored files: extraction from each text-like format, the
// full-text index through the life of a document, and the upgrade of an
// archive made before the index existed.

#include "varchive.h"
#include "varchiveschema.h"
#include "vcp1251.h"
#include "vpasswordhash.h"
#include "vsamplearchive.h"
#include "vsearchquery.h"
#include "vtextextract.h"
#include "testenv.h"

#include "tasksearchcolumns.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>

namespace {

// Serves both as the admin's password when SetUp creates an archive and as the password handed to
// VSampleArchive::Fill.
const QString kPassword = QStringLiteral("пароль для текстов");

// Appends the low `size` bytes of the value, lowest byte first, as zip headers store their
// numbers: 0x04034b50 with size 4 becomes 50 4B 03 04, the "PK" mark of a member. The size must
// not exceed 4, since a 32-bit value cannot be shifted by 32 bits or more.
void PutLE(QByteArray &bytes, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Compresses in one call to bare deflate data. The negative window bits tell zlib to leave out its
// own header and checksum, which a zip member must not carry because the zip headers hold the CRC.
QByteArray RawDeflate(const QByteArray &data)
{
    // Zeroing the struct leaves the allocator pointers null, which makes zlib use its own
    // allocator.
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The bound is the worst case for these settings, so it is asked for after the init. A buffer
    // of that size lets a single Z_FINISH call take all the input.
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// A zip package of the given members, the first stored and the rest deflated.
QByteArray Zip(const QList<std::pair<QByteArray, QByteArray>> &members)
{
    // Members go straight into the package while their directory entries gather apart, because the
    // directory has to follow the last member.
    QByteArray zip;
    QByteArray directory;
    for (qsizetype i = 0; i < members.size(); ++i) {
        const auto &[name, data] = members[i];
        // OpenDocument wants its "mimetype" member first and uncompressed. The mix also makes one
        // package exercise both ways of reading a member.
        const bool deflated = i > 0;
        const QByteArray stored = deflated ? RawDeflate(data) : data;
        // Zip defines the checksum over the uncompressed bytes, so it is taken from `data` even
        // when the deflated form is what gets written.
        const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), data.size()));
        // Taken before the local header is appended, so it points at the header's first byte; the
        // first member gets 0.
        const uint32_t offset = static_cast<uint32_t>(zip.size());
        // The local header: version needed, flags, method (8 for deflate, 0 for stored), time and
        // date written as one zero, CRC, packed size, full size, name length, extra length. Zero
        // flags mean the sizes stand here and not in a descriptor after the data.
        PutLE(zip, 0x04034b50, 4);
        PutLE(zip, 20, 2);
        PutLE(zip, 0, 2);
        PutLE(zip, deflated ? 8 : 0, 2);
        PutLE(zip, 0, 4);
        PutLE(zip, crc, 4);
        PutLE(zip, static_cast<uint32_t>(stored.size()), 4);
        PutLE(zip, static_cast<uint32_t>(data.size()), 4);
        PutLE(zip, static_cast<uint32_t>(name.size()), 2);
        PutLE(zip, 0, 2);
        zip += name + stored;
        // The directory entry repeats the local header's values with one more version field in
        // front. After the name length come empty extra and comment lengths, disk number and
        // attributes, then the offset of the local header. A value changed in one header must
        // change in the other too.
        PutLE(directory, 0x02014b50, 4);
        PutLE(directory, 20, 2);
        PutLE(directory, 20, 2);
        PutLE(directory, 0, 2);
        PutLE(directory, deflated ? 8 : 0, 2);
        PutLE(directory, 0, 4);
        PutLE(directory, crc, 4);
        PutLE(directory, static_cast<uint32_t>(stored.size()), 4);
        PutLE(directory, static_cast<uint32_t>(data.size()), 4);
        PutLE(directory, static_cast<uint32_t>(name.size()), 2);
        PutLE(directory, 0, 2);
        PutLE(directory, 0, 2);
        PutLE(directory, 0, 2);
        PutLE(directory, 0, 2);
        PutLE(directory, 0, 4);
        PutLE(directory, offset, 4);
        directory += name;
    }
    // Must be read before the directory is appended, as the end record has to give the place where
    // the directory starts.
    const uint32_t directoryOffset = static_cast<uint32_t>(zip.size());
    zip += directory;
    PutLE(zip, 0x06054b50, 4);
    // One four-byte zero fills two two-byte fields, the number of this disk and of the disk where
    // the directory starts.
    PutLE(zip, 0, 4);
    // The count is written twice, once for the entries on this disk and once for the whole
    // package; with a single disk they are equal.
    PutLE(zip, static_cast<uint32_t>(members.size()), 2);
    PutLE(zip, static_cast<uint32_t>(members.size()), 2);
    PutLE(zip, static_cast<uint32_t>(directory.size()), 4);
    PutLE(zip, directoryOffset, 4);
    PutLE(zip, 0, 2);
    return zip;
}

// The smallest package with words in it: two paragraphs, so that a test sees whether they are kept
// apart, and an escaped ampersand. The document part is the second member and therefore deflated,
// so reading it takes inflation as well as XML.
QByteArray Docx()
{
    return Zip({{"[Content_Types].xml", "<Types/>"},
                {"word/document.xml",
                 QStringLiteral("<?xml version=\"1.0\"?><w:document><w:body><w:p><w:r><w:t>Протокол совещания"
                                "</w:t></w:r></w:p><w:p><w:r><w:t>Решили: утвердить &amp; исполнить</w:t></w:r></w:p>"
                                "</w:body></w:document>")
                     .toUtf8()}});
}

// Runs each row's bytes through FromBytes under the row's extension. Formats that are not text,
// and packages that cannot be read, are expected to give an empty text rather than an error.
TEST(TextExtractTest, EachFormatGivesItsWords)
{
    struct Case
    {
        const char *extension;
        QByteArray bytes;
        QString expected; // after collapsing blanks
    };
    const Case cases[] = {
        {".txt", VCp1251::FromUnicode(QStringLiteral("Текст в кодировке Windows")), QStringLiteral("Текст в кодировке Windows")},
        {"TXT", QStringLiteral("Текст в UTF-8").toUtf8(), QStringLiteral("Текст в UTF-8")},
        {".csv", QByteArray("\xEF\xBB\xBF") + QStringLiteral("а;б").toUtf8(), QStringLiteral("а;б")},
        {".txt", QByteArray("\xFF\xFE\x1F\x04\x40\x04\x38\x04", 8), QStringLiteral("При")},
        {".html",
         QStringLiteral("<html><head><style>p{color:red}</style><script>var x = 'скрипт';</script></head>"
                        "<body><p>Акт &laquo;приёмки&raquo; &#8470;&nbsp;5 &amp; &#x41;</p><!-- скрыто --></body></html>")
             .toUtf8(),
         QStringLiteral("Акт «приёмки» №\u00A05 & A")},
        {".rtf",
         QByteArray("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}{\\*\\generator Writer;}\\f0 "
                    "\\'cf\\'f0\\'e8\\'ea\\'e0\\'e7\\par \\u1044?\\u1072?\\u-1?x \\{\\}\\\\ end}"),
         QStringLiteral("Приказ Даx {}\\ end")},
        {".docx", Docx(), QStringLiteral("Протокол совещания Решили: утвердить & исполнить")},
        {".odt",
         Zip({{"mimetype", "application/vnd.oasis.opendocument.text"},
              {"content.xml", QStringLiteral("<office:text><text:h>Заголовок</text:h><text:p>Абзац</text:p></office:text>").toUtf8()}}),
         QStringLiteral("Заголовок Абзац")},
        {".exe", QByteArray("MZ words"), QString()},
        {".docx", QByteArray("PK not a package"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(VTextExtract::FromBytes(c.bytes, QString::fromLatin1(c.extension)).simplified(), c.expected.simplified());
    }
    EXPECT_TRUE(VTextExtract::IsTextLike(QStringLiteral(".Rtf")));
    EXPECT_FALSE(VTextExtract::IsTextLike(QStringLiteral(".pdf")));
}

// The loops check no result: getting through them without a crash or a sanitizer report is the
// test.
TEST(TextExtractTest, DamagedFilesGiveWhatTheyCanAndNeverCrash)
{
    // Every cut of a package and of an RTF, and bytes flipped in the zip's
    // lengths and offsets.
    const QByteArray docx = Docx();
    // The bound is inclusive, so the cuts run from an empty file to the whole package.
    for (qsizetype n = 0; n <= docx.size(); ++n)
        VTextExtract::FromBytes(docx.left(n), QStringLiteral(".docx"));
    // One byte at a time becomes FF. In the top byte of a size field this turns the 8 bytes of
    // "<Types/>" into 0xFF000008, a claim of about four billion bytes in a tiny file.
    for (qsizetype at = 0; at < docx.size(); ++at) {
        QByteArray broken = docx;
        broken[at] = static_cast<char>(0xFF);
        VTextExtract::FromBytes(broken, QStringLiteral(".docx"));
    }
    const QByteArray rtf("{\\rtf1{\\*\\x{{{\\'e\\u-99999?\\uc9999 \\par}}}\\'zz\\u");
    for (qsizetype n = 0; n <= rtf.size(); ++n)
        VTextExtract::FromBytes(rtf.left(n), QStringLiteral(".rtf"));
    // Nesting beyond any document's.
    EXPECT_TRUE(VTextExtract::FromRtf(QByteArray(100000, '{') + "deep").isEmpty());
    // A tag that is not closed swallows the rest of the input, so just the text before it remains.
    EXPECT_EQ(VTextExtract::FromHtml(QStringLiteral("a <b unterminated")).simplified(), QStringLiteral("a"));
}

// Gives each test its own archive and an admin to act as. The helpers work on m_archive, so a test
// that closes it must open it again before calling them.
class ArchiveTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A test archive's passwords need not resist guessing: the full work
        // factor would take most of each case under the sanitizers.
        VPasswordHash::SetNewHashIterations(1000);
        m_data = TestEnv::MakeDir(QStringLiteral("data"));
        VArchive::Create(m_data, QStringLiteral("admin"), kPassword);
        m_archive = std::make_unique<VArchive>(m_data);
        m_admin = {m_archive->FindUser(QStringLiteral("admin"))->id, true};
    }

    // Commits the bytes as a finished upload: they are first written to a temporary file in the
    // archive's upload folder, then handed over. `first` marks a document's first file; without it
    // the upload adds a version, or with `replace` takes the place of the active version's file.
    void Store(int32_t document, const QByteArray &bytes, bool first, bool replace = false)
    {
        VArchiveUpload upload;
        upload.documentId = document;
        upload.tempPath = QDir(m_archive->UploadFolder()).filePath(QStringLiteral("t%1").arg(++m_uploads));
        // A failed assertion returns from this helper alone, so the calling test goes on and fails
        // at its next check.
        ASSERT_TRUE(TestEnv::WriteFile(upload.tempPath, bytes));
        upload.size = bytes.size();
        upload.firstFile = first;
        upload.replaceActive = replace;
        m_archive->CommitUpload(upload, m_admin);
    }

    // Makes a .txt document in the root folder with the text as its first version and returns its
    // id, for use in expected hits.
    int32_t AddText(const QString &text)
    {
        VArchiveDocument given;
        given.folderId = m_archive->RootFolder();
        given.name = QStringLiteral("Текст %1").arg(++m_texts);
        given.extension = QStringLiteral(".txt");
        const int32_t id = m_archive->CreateDocument(given, m_admin).id;
        Store(id, text.toUtf8(), true);
        return id;
    }

    // Returns at most 100 hits, in the order the search ranks them. Tests that expect more build
    // their own query.
    QList<int32_t> Find(const QString &words)
    {
        VSearchQuery query;
        query.SetText(VSearchQuery::FullText, words);
        return m_archive->SearchDocuments(query, 100, m_admin);
    }

    // Counts the indexed texts directly, which a search cannot show: texts of versions that are
    // not active stay in the index without being found.
    int IndexRows()
    {
        VSqlStatement query = m_archive->Database().Prepare("SELECT COUNT(*) FROM document_text");
        query.Step();
        return query.Int(0);
    }

    QString m_data;
    // Held by pointer so that a test can close the archive, change its files and open it anew.
    std::unique_ptr<VArchive> m_archive;
    VCaller m_admin;
    int m_uploads = 0;
    int m_texts = 0;
};

// Walks one document through its life. Searches check that the active version's words are the ones
// found, and row counts check that no text outlives its version.
TEST_F(ArchiveTextTest, TheIndexFollowsVersionsReplacementsAndDeletion)
{
    VArchiveDocument given;
    given.folderId = m_archive->RootFolder();
    given.name = QStringLiteral("Записка");
    given.extension = QStringLiteral(".txt");
    const int32_t id = m_archive->CreateDocument(given, m_admin).id;
    const QList<int32_t> hit{id};

    Store(id, "alpha words", true);
    EXPECT_EQ(Find(QStringLiteral("alpha")), hit);
    // The new version becomes the active one, so "alpha" stops being found although its text is
    // still indexed.
    Store(id, "beta words", false); // version 2
    EXPECT_TRUE(Find(QStringLiteral("alpha")).isEmpty());
    EXPECT_EQ(Find(QStringLiteral("beta")), hit);
    m_archive->SetActiveVersion(id, 1, m_admin);
    EXPECT_EQ(Find(QStringLiteral("alpha")), hit);
    // Version 2 has to be active again first, because the replacement acts on the active version.
    m_archive->SetActiveVersion(id, 2, m_admin);
    Store(id, "gamma words", false, true); // replaces version 2's file
    EXPECT_TRUE(Find(QStringLiteral("beta")).isEmpty());
    EXPECT_EQ(Find(QStringLiteral("gamma")), hit);
    // Version 1's "alpha" and version 2's "gamma". A third row would mean that "beta" had stayed
    // behind after its file was replaced.
    EXPECT_EQ(IndexRows(), 2);
    m_archive->DeleteVersion(id, 1, m_admin);
    EXPECT_EQ(IndexRows(), 1);
    m_archive->DeleteDocument(given.folderId, id, m_admin);
    EXPECT_EQ(IndexRows(), 0);
    EXPECT_TRUE(Find(QStringLiteral("gamma")).isEmpty());
}

TEST_F(ArchiveTextTest, AnArchiveMadeBeforeTheTextIndexIsUpgradedAndIndexed)
{
    VSampleArchive::Fill(*m_archive, kPassword);
    ASSERT_FALSE(Find(QStringLiteral("отпусков")).isEmpty());
    // Back to the tables of the version before, as an older server left them.
    QList<QByteArray> later;
    {
        // The names are gathered and the statement closed before anything is dropped, since SQLite
        // refuses to drop a table while a read on the same connection is unfinished. The
        // underscore is escaped because LIKE would otherwise take it for any character.
        VSqlStatement query = m_archive->Database().Prepare(
            "SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'rights\\_%' ESCAPE '\\'");
        while (query.Step())
            later.append("DROP TRIGGER " + query.Text(0).toUtf8());
    }
    later.append("DROP TABLE rights_generation");
    // Nor the name index of the version after that.
    for (const char *drop : {"DROP TRIGGER document_names_insert", "DROP TRIGGER document_names_delete",
                             "DROP TRIGGER document_names_update", "DROP TABLE document_names"})
        later.append(drop);
    for (const QByteArray &drop : std::as_const(later))
        m_archive->Database().Exec(drop.constData());
    // Nor the searched assignment columns of the version after that.
    m_archive->Database().Exec(kDropTaskSearchColumns);
    // Order matters: SQLite does not drop a column that an index still uses, so the indexes on
    // tasks go before its columns. The version number is set last and is what makes the next
    // opening see an old archive.
    m_archive->Database().Exec(
        "DROP TRIGGER versions_text_delete; DROP TRIGGER versions_text_replace; DROP TABLE document_text_rows; "
        "DROP TABLE document_text; DROP INDEX tasks_author; DROP INDEX tasks_executor; DROP INDEX tasks_document; "
        "ALTER TABLE tasks DROP COLUMN controller_id; ALTER TABLE tasks DROP COLUMN document_id; "
        "PRAGMA user_version=2");
    // Closed before the next line, because make_unique would otherwise open the second archive
    // while the first was still alive.
    m_archive.reset();

    m_archive = std::make_unique<VArchive>(m_data);
    EXPECT_EQ(VArchiveSchema::Version(m_archive->Database()), VArchiveSchema::kVersion);
    // The index tables were dropped above, so these hits show that the texts were indexed again
    // during the opening.
    EXPECT_EQ(Find(QStringLiteral("отпусков")).size(), 1);
    EXPECT_EQ(Find(QStringLiteral("поставки")).size(), 2);
}

// The hits a search returns are the newest texts that hold its words, and
// those are ranked by how well each answers them, the best first: a word
// standing in much of the archive keeps its first page waiting for none of
// the hits it does not return.
TEST_F(ArchiveTextTest, TheNewestHitsComeRankedBestFirst)
{
    const int32_t folder = m_archive->RootFolder();
    VSqlDatabase &db = m_archive->Database();
    // Rows are written straight to the tables so that their ids are known, and in one transaction
    // so that 1203 documents do not cost a commit each.
    VSqlTransaction transaction(db);
    // Every document gets the same date, so which one is newer can follow only from its id or the
    // order of insertion.
    VSqlStatement document = db.Prepare(
        "INSERT INTO documents(id, folder_id, name, extension, author_id, created, category, active_version) "
        "VALUES(?1, ?2, ?3, '.txt', ?4, '2024-01-02T03:04:05', 1, 1)");
    VSqlStatement version = db.Prepare(
        "INSERT INTO versions(document_id, number, parent_number, author_id, created, file_time, size, crc, edition) "
        "VALUES(?1, 1, 0, ?2, '2024-01-02T03:04:05', '2024-01-02T03:04:05', 10, 0, 1)");
    // Adds a document with one version and gives its text directly to the index, with no stored
    // file. Both statements are reset after running so that the next call can bind them again.
    const auto add = [&](int32_t id, const QString &body) {
        document.Bind(1, id).Bind(2, folder).Bind(3, QStringLiteral("Письмо %1").arg(id)).Bind(4, m_admin.userId);
        document.Run();
        document.Reset();
        version.Bind(1, id).Bind(2, m_admin.userId);
        version.Run();
        version.Reset();
        m_archive->IndexText(id, 1, 1, body);
    };
    const QString plain = QStringLiteral("Просим принять накладная и счёт к оплате в срок до конца месяца.");
    // Three hits in three words against one in twelve for the plain letter, so this text ranks
    // above it wherever both are ranked.
    const QString strong = QStringLiteral("Накладная накладная накладная.");
    constexpr int32_t kOldStrong = 100;
    add(kOldStrong, strong); // the oldest text
    // Document 1250 is placed just outside a page of 50. The newest texts with the word are 2000
    // and then 1300 downwards, so 1250 comes 52nd, and seeing it on the page would mean that older
    // texts had been ranked as well.
    for (int32_t id = 101; id <= 1300; ++id)
        add(id, id == 1250 ? strong : plain);
    add(2000, QStringLiteral("Заявка, заявка и накладная: заявка."));
    add(2001, QStringLiteral("Редкое слово заявка стоит в этом письме один раз среди других слов."));
    transaction.Commit();

    // A rare word: every hit is returned, the text that says it most first.
    EXPECT_EQ(Find(QStringLiteral("заявка")), (QList<int32_t>{2000, 2001}));

    VSearchQuery query;
    query.SetText(VSearchQuery::FullText, QStringLiteral("накладная"));
    const QList<int32_t> page = m_archive->SearchDocuments(query, 50, m_admin);
    ASSERT_EQ(page.size(), 50);
    // The 50 newest: 2000 and 1300 down to 1252; the short text first, the
    // rest as equals in the order of their ids.
    QList<int32_t> newest{2000};
    // 49 ids, which with document 2000 make the 50 of the page.
    for (int32_t id = 1252; id <= 1300; ++id)
        newest.append(id);
    EXPECT_EQ(page, newest);
    // Asked for every hit, a search ranks every one.
    const QList<int32_t> all = m_archive->SearchDocuments(query, 5000, m_admin);
    // Document 100, the 1200 from 101 to 1300, and 2000. Document 2001 does not hold the word.
    EXPECT_EQ(all.size(), 1202);
    // The two strong texts are identical and so come in the order of their ids. Document 2000 has
    // the word once among five words, which still beats once among twelve.
    EXPECT_EQ(all.mid(0, 3), (QList<int32_t>{kOldStrong, 1250, 2000}));
}

// A word of the query is looked up among the words of the index as they
// were folded: whatever case or ё it is typed with, as itself or as the
// start of longer words, and masks as the rules of the search page say.
TEST_F(ArchiveTextTest, WordsAreFoundWhateverTheirCaseAndAsTheStartOfLongerWords)
{
    const int32_t waybill = AddText(QStringLiteral("Приложена накладная на товар."));
    const int32_t waybills = AddText(QStringLiteral("Накладной нет, НАКЛАДНЫЕ придут позже."));
    const int32_t tree = AddText(QStringLiteral("Ёлка стоит в холле."));
    const int32_t plainTree = AddText(QStringLiteral("Елка и ель."));
    const int32_t cafe = AddText(QStringLiteral("Встреча в Café de Paris."));
    const int32_t apple = AddText(QStringLiteral("Яблоко и яблоня."));
    const int32_t yat = AddText(QStringLiteral("Ѣсть хлѣбъ."));
    struct Case
    {
        const char *words;
        QSet<int32_t> found;
    };
    // "накладная -товар" finds nothing because the one text with that word also has "товар".
    // "*ладные" matches the end of "НАКЛАДНЫЕ", and "накладн?я" wants exactly one letter in the
    // gap, which leaves out the other forms. "я" finds words that start with it, not those that
    // end in it. "накладнаяя" is longer than the indexed word and must not fall back to it.
    const Case cases[] = {
        {"накладная", {waybill}},
        {"НАКЛАДНАЯ", {waybill}},
        {"Накладн", {waybill, waybills}},
        {"наклад*", {waybill, waybills}},
        {"НАКЛ?ДН*", {waybill, waybills}},
        {"накладн?я", {waybill}},
        {"*ладные", {waybills}},
        {"накладная -товар", {}},
        {"+накладн +товар", {waybill}},
        {"ёлка", {tree, plainTree}},
        {"ЕЛКА", {tree, plainTree}},
        {"ёл*", {tree, plainTree}},
        {"cafe", {cafe}},
        {"CAFÉ", {cafe}},
        {"я", {apple}},
        {"яблон?", {apple}},
        {"ѣ*", {yat}},
        {"накладнаяя", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words);
        const QList<int32_t> found = Find(QString::fromUtf8(c.words));
        // Compared as sets, since this test is about which documents are found and not about their
        // rank.
        EXPECT_EQ(QSet<int32_t>(found.begin(), found.end()), c.found);
    }
}

// A word that starts more words of the archive than a query names one by
// one is left to the index's own prefix search: its hits are found all the
// same, the word's fragments marked.
TEST_F(ArchiveTextTest, AWordStartingHundredsOfWordsFindsThemAll)
{
    QString many;
    // Gives 300 different words, код1000 to код1299, and the query "код1" is the start of every
    // one.
    for (int i = 0; i < 300; ++i)
        many += QStringLiteral("код%1 ").arg(1000 + i);
    const int32_t codes = AddText(many);
    const int32_t one = AddText(QStringLiteral("Один код1299 в тексте."));
    AddText(QStringLiteral("Ни одного кода."));
    const QList<int32_t> found = Find(QStringLiteral("код1"));
    EXPECT_EQ(QSet<int32_t>(found.begin(), found.end()), (QSet<int32_t>{codes, one}));
    // The marks enclose the whole word found, код1299, and not just the part that was typed.
    EXPECT_TRUE(m_archive->TextFragment(one, QStringLiteral("код1"), 255).contains(QStringLiteral("{b}код1299{n}")));
}

// The fragments a search reads with its hits are those each hit's own
// fragment request gives; past what a search keeps, hits come without one
// and have theirs read when fetched.
TEST_F(ArchiveTextTest, FragmentsReadWithTheHitsAreTheirOwnAsFarAsTheSearchKeepsThem)
{
    QList<int32_t> ids;
    // Each text has 60 words on either side of the marker and is under a thousand characters long,
    // well within the 4096 asked for, so the fragments are long enough for 200 of them to exceed
    // what a search keeps.
    for (int i = 0; i < 200; ++i) {
        QString text;
        for (int w = 0; w < 60; ++w)
            text += QStringLiteral("слово%1 ").arg(w);
        text += QStringLiteral("маркер {%1} ").arg(i);
        for (int w = 0; w < 60; ++w)
            text += QStringLiteral("хвост%1 ").arg(w);
        ids.append(AddText(text));
    }
    VSearchQuery query;
    query.SetText(VSearchQuery::FullText, QStringLiteral("маркер"));
    query.SetNumber(VSearchQuery::MaxTextLength, 4096);
    // The search fills in its match expression, which is passed on to TextFragmentOf so that both
    // ways of reading a fragment look for the same thing.
    QString match;
    // Runs parallel to the list of hits; an empty optional marks a hit whose fragment the search
    // did not keep.
    QList<std::optional<QString>> fragments;
    const QList<int32_t> found = m_archive->SearchDocuments(query, 200, m_admin, &match, &fragments);
    ASSERT_EQ(found.size(), 200);
    ASSERT_EQ(fragments.size(), found.size());
    int kept = 0;
    for (qsizetype i = 0; i < found.size(); ++i) {
        const QString own = m_archive->TextFragmentOf(found[i], match, 4096);
        // The brace in the stored text comes out as {(}, so that it cannot be mistaken for the {b}
        // and {n} marks.
        EXPECT_TRUE(own.contains(QStringLiteral("{b}маркер{n} {(}"))) << own.toStdString();
        if (fragments[i]) {
            ++kept;
            EXPECT_EQ(*fragments[i], own);
        }
    }
    // The two bounds make sure that both cases occurred: fragments that came with the hits and
    // hits left without one. If the amount a search keeps changes, the number or length of the
    // texts may have to change with it.
    EXPECT_GT(kept, 50);
    EXPECT_LT(kept, 200);
}

// What an archive holds, as the tests of its upgrade compare it: every
// document, every text of a version and the hits of words.
struct ArchiveContents
{
    QStringList documents;
    QStringList texts;
    QMap<QString, QList<int32_t>> hits;
    // Compares the lists in order, so a change in the ranking of the hits counts as a difference
    // too.
    bool operator==(const ArchiveContents &) const = default;
};

// Both table reads are ordered, so archives with equal contents give equal lists whatever their
// physical layout.
ArchiveContents ContentsOf(VArchive &archive, const VCaller &admin)
{
    ArchiveContents contents;
    VSqlDatabase &db = archive.Database();
    VSqlStatement documents = db.Prepare("SELECT id, folder_id, name, active_version, list_bytes FROM documents "
                                         "ORDER BY id");
    while (documents.Step()) {
        contents.documents.append(QStringLiteral("%1 %2 %3 %4 %5")
                                      .arg(documents.Int(0))
                                      .arg(documents.Int(1))
                                      .arg(documents.Text(2))
                                      .arg(documents.Int(3))
                                      .arg(documents.Int(4)));
    }
    // The join leaves out a row whose text is gone, so a broken link between the two tables shows
    // up as a missing line.
    VSqlStatement texts = db.Prepare("SELECT r.document_id, r.version, t.body FROM document_text_rows r "
                                     "JOIN document_text t ON t.rowid = r.text_id ORDER BY 1, 2");
    while (texts.Step())
        contents.texts.append(QStringLiteral("%1 %2 %3").arg(texts.Int(0)).arg(texts.Int(1)).arg(texts.Text(2)));
    // Besides plain words there are the start of a word, a word in capitals and two masks, so the
    // comparison covers the different ways a query word is looked up.
    for (const char *words : {"отпусков", "поставки", "оборуд", "ПРИКАЗ", "черновик", "обор?дование", "договор*"}) {
        VSearchQuery query;
        query.SetText(VSearchQuery::FullText, QString::fromUtf8(words));
        contents.hits.insert(QString::fromUtf8(words), archive.SearchDocuments(query, 100, admin));
    }
    return contents;
}

// Copies a folder with its hidden files and empty folders, and returns false at the first failure.
// The target should be new, because QFile::copy does not overwrite.
bool CopyFolder(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    if (!QDir().mkpath(to))
        return false;
    while (it.hasNext()) {
        const QString path = it.next();
        // Keeps the path below `from` with its leading slash: "/a/data/x/y" copied from "/a/data"
        // gives "/x/y". `from` must therefore not end in a slash.
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(path, target))
            return false;
    }
    return true;
}

// Puts the texts back into the archive's file as the version before kept
// them, and removes the file of texts.
void BackToTextsInside(const QString &data)
{
    {
        // The inner block closes the database before the file of texts is removed below.
        VSqlDatabase db;
        db.Open(VArchive::DatabasePath(data), false);
        db.Attach(VArchive::TextsPath(data), "texts");
        // Both databases have tables of these names, so each statement says which one it means.
        // The rowids are copied along with the bodies because text_id refers to them. The version
        // number set at the end makes the next opening carry out the move.
        db.Exec(R"SQL(
CREATE VIRTUAL TABLE main.document_text USING fts5(body, tokenize = 'unicode61 remove_diacritics 2');
CREATE TABLE main.document_text_rows(
  document_id INTEGER NOT NULL REFERENCES documents(id) ON DELETE CASCADE,
  version INTEGER NOT NULL,
  text_id INTEGER NOT NULL UNIQUE,
  PRIMARY KEY(document_id, version)
);
CREATE TRIGGER main.document_text_rows_delete AFTER DELETE ON document_text_rows BEGIN
  DELETE FROM document_text WHERE rowid = old.text_id;
END;
CREATE TRIGGER main.versions_text_delete AFTER DELETE ON versions BEGIN
  DELETE FROM document_text_rows WHERE document_id = old.document_id AND version = old.number;
END;
CREATE TRIGGER main.versions_text_replace AFTER UPDATE OF edition ON versions BEGIN
  DELETE FROM document_text_rows WHERE document_id = old.document_id AND version = old.number;
END;
INSERT INTO main.document_text(rowid, body) SELECT rowid, body FROM texts.document_text;
INSERT INTO main.document_text_rows SELECT document_id, version, text_id FROM texts.document_text_rows;
PRAGMA main.user_version=8;
)SQL");
    }
    // SQLite's side files go too, as they belong to a database that no longer exists. Removing one
    // that is absent does no harm.
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(VArchive::TextsPath(data) + QLatin1String(suffix));
}

// -1 matches no step. It is set in the forked child alone, so the parent's own openings run
// through.
int g_killAt = -1;

// Called by the schema code at the points of the move. Exit code 86 tells a stop made here from a
// child that ran to its end and left with 0.
void KillAt(VArchiveSchema::TextsApartStep step)
{
    if (static_cast<int>(step) == g_killAt)
        ::_exit(86); // no destructor, no flush: as sudden as it gets in user space
}

// An archive of the version before, its texts in the archive's file, keeps
// every document, text and hit once a server has moved its texts into their
// own file, whichever point of the move a kill stopped the first try at:
// the next opening completes it. The moved index takes new texts and passes
// its own check, and the archive's file is left without a free page.
TEST_F(ArchiveTextTest, TextsMovedOutOfAnArchiveOfTheVersionBeforeSurviveAKillAtEachPoint)
{
    VSampleArchive::Fill(*m_archive, kPassword);
    const ArchiveContents expected = ContentsOf(*m_archive, m_admin);
    // Guards the comparisons below: two archives that were both empty would be equal and prove
    // nothing.
    ASSERT_FALSE(expected.hits.value(QStringLiteral("отпусков")).isEmpty());
    ASSERT_FALSE(expected.texts.isEmpty());
    // The archive must be closed before its files are rewritten, and also before the forks below,
    // since an SQLite connection must not be carried into a child process.
    m_archive.reset();
    BackToTextsInside(m_data);

    // Opens the given copy, which starts or completes the move, and examines the result. The
    // admin's id from the fixture holds here as well, because every copy has the same users.
    const auto check = [&](const QString &data) {
        VArchive archive(data);
        EXPECT_EQ(VArchiveSchema::Version(archive.Database()), VArchiveSchema::kVersion);
        EXPECT_FALSE(VArchiveSchema::TextsApartPending(archive.Database()));
        EXPECT_TRUE(QFileInfo::exists(VArchive::TextsPath(data)));
        // The pattern covers both tables, the shadow tables FTS5 keeps under the same prefix, and
        // the trigger on the rows table.
        VSqlStatement inside = archive.Database().Prepare(
            "SELECT COUNT(*) FROM main.sqlite_master WHERE name LIKE 'document\\_text%' ESCAPE '\\'");
        ASSERT_TRUE(inside.Step());
        EXPECT_EQ(inside.Int(0), 0);
        // A statement left in mid-read would keep its read transaction open during the writes
        // further down.
        inside.Reset();
        VSqlStatement free = archive.Database().Prepare("PRAGMA main.freelist_count");
        ASSERT_TRUE(free.Step());
        EXPECT_EQ(free.Int(0), 0);
        free.Reset();
        // Has to come before the new document is added, which would make the contents differ.
        EXPECT_EQ(ContentsOf(archive, m_admin), expected);
        // An FTS5 command written as an insert into the column named like the table. SQLite
        // reports an error if the index does not agree with the stored texts.
        archive.Database().Exec("INSERT INTO document_text(document_text) VALUES('integrity-check')");
        VArchiveDocument given;
        given.folderId = archive.RootFolder();
        given.name = QStringLiteral("После переноса");
        given.extension = QStringLiteral(".txt");
        const int32_t id = archive.CreateDocument(given, m_admin).id;
        // Store cannot be used here, since it works on m_archive, which is closed by now.
        VArchiveUpload upload;
        upload.documentId = id;
        upload.tempPath = QDir(archive.UploadFolder()).filePath(QStringLiteral("moved"));
        ASSERT_TRUE(TestEnv::WriteFile(upload.tempPath, QStringLiteral("Перенесённый указатель слов").toUtf8()));
        upload.size = QFileInfo(upload.tempPath).size();
        upload.firstFile = true;
        archive.CommitUpload(upload, m_admin);
        VSearchQuery query;
        // The start of "указатель", so the hit shows that the moved index takes new words and
        // finds them by prefix.
        query.SetText(VSearchQuery::FullText, QStringLiteral("указат"));
        EXPECT_EQ(archive.SearchDocuments(query, 10, m_admin), QList<int32_t>{id});
        archive.Database().Exec("INSERT INTO document_text(document_text) VALUES('integrity-check')");
    };
    {
        SCOPED_TRACE("not stopped");
        const QString data = TestEnv::MakeDir(QStringLiteral("whole"));
        // Each try works on a fresh copy, and m_data itself stays in the old form.
        ASSERT_TRUE(CopyFolder(m_data, data));
        check(data);
    }
    // Relies on the steps being numbered without gaps from 0 and on Compacted being the last; a
    // step added after it would need a new bound.
    for (int step = 0; step <= static_cast<int>(VArchiveSchema::TextsApartStep::Compacted); ++step) {
        SCOPED_TRACE(step);
        const QString data = TestEnv::MakeDir(QStringLiteral("killed"));
        ASSERT_TRUE(CopyFolder(m_data, data));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The probe is set in the child only. Exceptions are caught and the child leaves by _exit,
        // so that it never returns into the test runner and repeats the remaining tests or their
        // output.
        if (child == 0) {
            g_killAt = step;
            VArchiveSchema::SetTextsApartProbe(&KillAt);
            try {
                VArchive archive(data);
            } catch (...) {
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // Proves that the move reached this step and was stopped there. A 0 would mean that the
        // opening ended without the probe being called for it.
        EXPECT_EQ(WEXITSTATUS(status), 86);
        // The child is gone by now and its file locks with it, so this opening finds what a
        // restarted server would and has to finish the move.
        check(data);
    }
}

} // namespace
