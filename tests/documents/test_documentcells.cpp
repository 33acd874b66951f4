/*
 * Checks how one row of the document list becomes the text, icons and marks of its cells, and what
 * an export makes of those cells. The tests build a record, wrap it in a row item and pass it with
 * a column id and a set of sources to BuildDocumentCell, which fills in a cell. The sources carry
 * what a row lacks: session, known user names, file cache and open history, and each test sets
 * just those it needs. The export callback works differently: it takes a column's position instead
 * of its id and rewrites text already shown. The file-state tests run against a real local cache
 * opened anew for each test.
 */
#include "cachefixture.h"
#include "documentlistinfoitem.h"
#include "vclientmessages.h"
#include "vdatetimetext.h"
#include "vdocumentcells.h"
#include "vdocumentcolumns.h"
#include "memoryio.h"
#include "vserverrequest.h"
#include "vserversession.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// The fixed values are the ones the tests expect back: size 1234567 appears grouped in the size
// cell and plain in the export, and name and extension join to "Договор.odt". Changing one here
// means changing those expectations too.
VDocumentRecord Flagged(uint32_t flags)
{
    VDocumentRecord record;
    record.SetHDoc(77);
    record.SetName(QStringLiteral("Договор"));
    record.SetExtension(QStringLiteral(".odt"));
    record.SetVersion(2);
    record.SetSize(1234567);
    record.SetFlags(flags);
    return record;
}

TEST(DocumentCells, FlagColumnsShowTheirIconsAndTexts)
{
    using R = VDocumentRecord;
    // Icon 0 stands for no icon and an empty text for no text. The Signed column has a case with
    // the mark and no signature, which still gets an icon of its own, 578.
    const struct
    {
        const char *name;
        uint32_t flags;
        int32_t column;
        int icon;
        const char16_t *text;
    } cases[] = {
        {"important", R::FlagImportant, VDocColumn::Importance, 567, u"Важный документ"},
        {"not important", 0, VDocColumn::Importance, 0, u""},
        {"compound", R::FlagCompound, VDocColumn::Compound, 555, u"Составной документ"},
        {"in an assignment", R::FlagInAssignment, VDocColumn::InAssignment, 610, u""},
        {"marked, not signed", R::FlagSignatureMark, VDocColumn::Signed, 578, u""},
        {"neither signed nor marked", 0, VDocColumn::Signed, 0, u""},
        {"indexed", R::FlagIndexed, VDocColumn::Indexed, 0, u"да"},
        {"handle column stays empty", 0, VDocColumn::Handle, 0, u""},
        {"size grouped", 0, VDocColumn::Size, 0, u"1 234 567"},
    };
    // Nothing is set in the sources, so each of these cells has to come from the record alone.
    VDocumentCellSources sources;
    for (const auto &c : cases) {
        DocumentListInfoItem row(Flagged(c.flags));
        VDocumentCell cell;
        EXPECT_EQ(BuildDocumentCell(c.column, row, sources, cell), 1) << c.name;
        EXPECT_EQ(cell.icon, c.icon) << c.name;
        EXPECT_EQ(cell.text, QString::fromUtf16(c.text)) << c.name;
        // An empty cell still counts as built: the Handle column has neither icon nor text, yet
        // write is true. A false value is for cells whose content could not be had.
        EXPECT_TRUE(cell.write) << c.name;
    }
}

TEST(DocumentCells, SignedCellKeepsItsIconWhenTheSignerCannotBeNamed)
{
    // Both passes are signed and differ in the additional mark, which picks icon 583 instead of
    // 585.
    for (const bool marked : {false, true}) {
        DocumentListInfoItem row(
            Flagged(VDocumentRecord::FlagSigned | (marked ? VDocumentRecord::FlagSignatureMark : 0u)));
        // With the signature flagged as loaded, the row's own signature is used; there is no
        // session here to fetch one from.
        row.SetSignatureLoaded(true);
        row.SignatureToFill().SetSignerId(7);
        row.SignatureToFill().SetText(QStringLiteral("Согласовано\r\nс замечаниями"));
        VDocumentCellSources noSession;
        VDocumentCell cell;
        BuildDocumentCell(VDocColumn::Signed, row, noSession, cell);
        EXPECT_EQ(cell.icon, marked ? 583 : 585);
        // Signer 7 cannot be looked up without a session, so the placeholder takes the place of
        // the name while the icon, which depends on the flags, stays.
        EXPECT_EQ(cell.text, QStringLiteral("???"));

        // The resolution is shown on one line, and the row keeps it so.
        BuildDocumentCell(VDocColumn::Resolution, row, noSession, cell);
        // The carriage return and the line feed each turn into a space, hence two spaces between
        // the words.
        EXPECT_EQ(cell.text, QStringLiteral("Согласовано  с замечаниями"));
        EXPECT_EQ(row.GetSignature().GetText(), cell.text);

        // The signer's name cannot be had: the cell is not written.
        EXPECT_EQ(BuildDocumentCell(VDocColumn::SignatureAuthor, row, noSession, cell), 0);
        EXPECT_FALSE(cell.write);
    }
}

// While a request of the session runs (the list is painted between the
// blocks of a transfer), a cell that would ask the server is put off, not
// written and sends nothing; cells built from what the row and the sources
// hold are built as always. Once the session is free the cell is built.
TEST(DocumentCells, CellsThatWouldAskTheServerWaitWhileTheSessionIsBusy)
{
    // The session writes into memory, so comparing the bytes before and after shows whether
    // building a cell sent anything.
    MemoryIO io;
    VServerSession session(&io);
    VDocumentCellSources sources;
    sources.session = &session;
    // User 5 is the one name known beforehand; author 9 in the cases below would have to be asked
    // for.
    sources.userNames->insert(5, QStringLiteral("Иванов И. И."));
    const auto known = [](DocumentListInfoItem &row) { row.m_record.SetAuthorId(5); };
    const auto unknown = [](DocumentListInfoItem &row) { row.m_record.SetAuthorId(9); };
    const auto statistics = [](DocumentListInfoItem &row) { row.SetStatisticsLoaded(true); };
    const auto none = [](DocumentListInfoItem &) {};
    const struct
    {
        const char *name;
        int32_t column;
        std::function<void(DocumentListInfoItem &)> prepare;
        bool putOff;
    } cases[] = {
        {"description", VDocColumn::Description, none, true},
        {"version comment", VDocColumn::VersionComment, none, true},
        {"author not yet named", VDocColumn::Author, unknown, true},
        {"author named before", VDocColumn::Author, known, false},
        {"statistics to fetch", VDocColumn::Pages, none, true},
        {"statistics at hand", VDocColumn::Pages, statistics, false},
        {"name", VDocColumn::Name, none, false},
        {"size", VDocColumn::Size, none, false},
    };
    // The request keeps the session busy for as long as it exists. Holding it in an optional lets
    // the test end it at a chosen point.
    std::optional<VServerRequest> running;
    running.emplace(session, io, 1);
    // Taken after the request is constructed, so whatever the request itself wrote belongs to the
    // baseline.
    const QByteArray sent = io.Data();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DocumentListInfoItem row(Flagged(0));
        c.prepare(row);
        VDocumentCell cell;
        // A cell that is put off also returns 1, so the caller has to look at putOff and write to
        // tell it from a finished one.
        EXPECT_EQ(BuildDocumentCell(c.column, row, sources, cell), 1);
        EXPECT_EQ(cell.putOff, c.putOff);
        EXPECT_EQ(cell.write, !c.putOff);
    }
    EXPECT_EQ(io.Data(), sent) << "nothing sent while the request runs";

    // Destroying the request frees the session.
    running.reset();
    DocumentListInfoItem row(Flagged(0));
    known(row);
    VDocumentCell cell;
    BuildDocumentCell(VDocColumn::Author, row, sources, cell);
    EXPECT_FALSE(cell.putOff);
    EXPECT_EQ(cell.text, QStringLiteral("Иванов И. И."));
}

// A count that was never set shows as empty, while a count set to zero shows "0": compare
// HiddenSlides with Slides below.
TEST(DocumentCells, UnknownStatisticsShowEmpty)
{
    DocumentListInfoItem row(Flagged(0));
    row.SetStatisticsLoaded(true);
    row.StatisticsToFill().SetCount(VDocumentStatistics::Pages, 5);
    row.StatisticsToFill().SetCount(VDocumentStatistics::HiddenSlides, 0);
    row.StatisticsToFill().SetPresentationFormat(QStringLiteral("Экран 4:3"));
    const struct
    {
        int32_t column;
        const char16_t *text;
    } cases[] = {{VDocColumn::Pages, u"5"}, {VDocColumn::Paragraphs, u""}, {VDocColumn::Lines, u""},
                 {VDocColumn::Bytes, u""},  {VDocColumn::HiddenSlides, u"0"}, {VDocColumn::Slides, u""},
                 {VDocColumn::PresentationFormat, u"Экран 4:3"}};
    VDocumentCellSources sources;
    for (const auto &c : cases) {
        VDocumentCell cell;
        BuildDocumentCell(c.column, row, sources, cell);
        EXPECT_EQ(cell.text, QString::fromUtf16(c.text)) << c.column;
    }
}

TEST(DocumentCells, CategoryAndNameCells)
{
    DocumentListInfoItem row(Flagged(0));
    VDocumentCellSources sources;
    VDocumentCell cell;
    // Categories 1 to 3 have names; 0 and the out-of-range 4 give an empty text, not an error.
    const struct
    {
        int32_t category;
        const char16_t *text;
    } categories[] = {{0, u""}, {1, u"Входящий"}, {2, u"Исходящий"}, {3, u"Внутренний"}, {4, u""}};
    for (const auto &c : categories) {
        row.m_record.SetCategory(c.category);
        BuildDocumentCell(VDocColumn::Category, row, sources, cell);
        EXPECT_EQ(cell.text, QString::fromUtf16(c.text)) << c.category;
    }
    BuildDocumentCell(VDocColumn::Name, row, sources, cell);
    EXPECT_EQ(cell.text, QStringLiteral("Договор"));
    EXPECT_TRUE(cell.documentImage);
    // No file cache is among the sources, so the name cell has no local copy to mark.
    EXPECT_EQ(cell.overlay, 0);
    sources.showExtension = true;
    BuildDocumentCell(VDocColumn::Name, row, sources, cell);
    EXPECT_EQ(cell.text, QStringLiteral("Договор.odt"));
}

TEST(DocumentCells, ColumnDefinitionsFollowTheTable)
{
    const QList<VDocumentColumnDefinition> definitions = DocumentColumnDefinitions();
    // An assertion, because the loop below indexes the list up to position 52 and must not run on
    // a list of another size.
    ASSERT_EQ(definitions.size(), kDocumentColumnCount);
    const struct
    {
        int index;
        int32_t id;
        uint32_t format;
        // The starting width may lie below the minimum of 20 checked further down, as 14 and 17
        // do.
        int width;
        int icon;
        const char16_t *caption;
    } cases[] = {
        {0, 29, 0x1044802, 14, 584, u"Важность"},       {1, 28, 0x1044802, 17, 554, u"Составной"},
        {2, 27, 0x1044802, 20, 566, u"Подписан"},       {3, 50, 0x1044802, 21, 608, u"Документ входит в поручение"},
        {5, 1, 0x4000, 200, 0, u"Название"},            {8, 2, 0x4001, 30, 0, u"Версия"},
        {52, 97, 0x4002, 70, 0, u"Индексирован"},
    };
    for (const auto &c : cases) {
        const VDocumentColumnDefinition &d = definitions[c.index];
        EXPECT_EQ(d.columnId, c.id) << c.index;
        EXPECT_EQ(d.format, c.format) << c.index;
        EXPECT_EQ(d.width, c.width) << c.index;
        EXPECT_EQ(d.headerIcon, c.icon) << c.index;
        EXPECT_EQ(d.caption, QString::fromUtf16(c.caption)) << c.index;
        EXPECT_EQ(d.minWidth, 20);
        EXPECT_EQ(d.maxWidth, 1024);
    }
}

TEST(DocumentCells, EmptyListTextOnlyWhenAFolderIsShown)
{
    EXPECT_EQ(DocumentListEmptyText(true), QStringLiteral("Папка не содержит документов"));
    EXPECT_TRUE(DocumentListEmptyText(false).isEmpty());
}

TEST(DocumentCells, ExportTakesPlainValuesAndMarksForIcons)
{
    DocumentListInfoItem row(Flagged(0));
    row.m_record.SetModified(VServerTime::FromFields(2001, 1, 5, 13, 7, 9));
    // The callback takes positions in the column table, not column ids, so the ids are translated
    // first.
    const int sizeIndex = DocumentColumnIndex(VDocColumn::Size);
    const int modifiedIndex = DocumentColumnIndex(VDocColumn::Modified);
    const int nameIndex = DocumentColumnIndex(VDocColumn::Name);

    QString font;
    uint32_t colour = 0;
    bool bold = false;
    QString text = QStringLiteral("1 234 567");
    EXPECT_EQ(DocumentCellExportCallback(sizeIndex, &row, -1, text, font, colour, bold), 1);
    EXPECT_EQ(text, QStringLiteral("1234567"));
    // This text does not contain the date, so the expected result can come from nowhere but the
    // row's record.
    text = QStringLiteral("сегодня");
    DocumentCellExportCallback(modifiedIndex, &row, -1, text, font, colour, bold);
    EXPECT_EQ(text, FormatSystemTime(VTimeFields{2001, 1, 5, 13, 7, 9}, false));
    text = QStringLiteral("Договор");
    DocumentCellExportCallback(nameIndex, &row, -1, text, font, colour, bold);
    EXPECT_EQ(text, QStringLiteral("Договор"));

    // Position 0 is the importance column. Its icon cannot go into an export as a picture, so a
    // character with colour and weight replaces the descriptive text.
    text = QStringLiteral("Важный документ");
    DocumentCellExportCallback(0, &row, 567, text, font, colour, bold);
    EXPECT_EQ(text, QStringLiteral("!"));
    EXPECT_EQ(colour, 0x0000FFu);
    EXPECT_TRUE(bold);

    // The previous call left bold set; it is cleared so the check below shows that the signature
    // mark does not turn it on.
    bold = false;
    text = QStringLiteral("Подписал: ivanov");
    DocumentCellExportCallback(2, &row, 585, text, font, colour, bold);
    // The character stands for the mark only together with the font set beside it, so the two are
    // checked as a pair.
    EXPECT_EQ(text, QString(QChar(0xD6)));
    EXPECT_EQ(font, QStringLiteral("Symbol"));
    EXPECT_EQ(colour, 0x000080u);
    EXPECT_FALSE(bold);

    // The compound column has no export mark: its icon gives an empty text, whatever was passed
    // in.
    text = QStringLiteral("x");
    DocumentCellExportCallback(1, &row, 555, text, font, colour, bold);
    EXPECT_TRUE(text.isEmpty());

    // One position before the first column, one past the last and a missing row are each refused
    // with 0.
    EXPECT_EQ(DocumentCellExportCallback(-1, &row, -1, text, font, colour, bold), 0);
    EXPECT_EQ(DocumentCellExportCallback(kDocumentColumnCount, &row, -1, text, font, colour, bold), 0);
    EXPECT_EQ(DocumentCellExportCallback(0, nullptr, -1, text, font, colour, bold), 0);
}

class FileStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterClientMessages();
        cache = folders.Open();
    }

    // Puts a file of the document's edition into the cache, stamped.
    void Cache(int32_t hDoc, int32_t edition, int32_t forEdit, int64_t modified)
    {
        // The name holds both document and edition, so files of different cases do not overwrite
        // each other.
        const QString path = folders.PutFile(QStringLiteral("doc%1-%2.txt").arg(hDoc).arg(edition), "abc");
        VRequestStatus status;
        ASSERT_TRUE(cache->AddFile({hDoc, edition}, QString(), path, forEdit, CacheFolders::Record(hDoc, edition), status))
            << status.GetText().toStdString();
        // Stamped after the file is added, so the case's time is the one that remains on disk.
        CacheFolders::Stamp(path, modified);
    }

    // Declared before the cache, so it is destroyed after it and the folders outlive the manager
    // working in them.
    CacheFolders folders;
    std::unique_ptr<LocalFileManager> cache;
};

// The record is edition 2 in each case. An older copy reads as updated on the server unless it is
// taken for editing. A copy of the same edition with a later file time reads as changed, and this
// wins over the open history. Otherwise the last opening is shown, or nothing if there was none.
TEST_F(FileStateTest, StateFollowsTheCachedEditionAndTheOpenHistory)
{
    constexpr int64_t kServer = CacheFolders::kServerTime;
    constexpr int64_t kOpened = kServer - 86400;
    // The expected texts go through the same formatter as the cells, so they do not depend on the
    // time zone of the machine.
    const QString opened = QStringLiteral("откр. ") + FormatDateTime(kOpened, true);
    const QString newer = FormatDateTime(kServer + 500, true);
    const struct
    {
        const char *name;
        int32_t cachedEdition; // 0: not cached
        int32_t forEdit;
        int64_t fileTime;
        bool wasOpened;
        QString expected;
    } cases[] = {
        {"never cached nor opened", 0, 0, 0, false, QString()},
        {"opened, no longer cached", 0, 0, 0, true, opened},
        {"older edition cached", 1, 0, kServer, false, QStringLiteral("обновлен на сервере")},
        {"older edition taken for editing", 1, 1, kServer, true, opened},
        {"same edition changed outside", 2, 0, kServer + 500, false, QStringLiteral("изменен извне ") + newer},
        {"same edition being edited", 2, 1, kServer + 500, true, QStringLiteral("изменен ") + newer},
        {"same edition unchanged", 2, 0, kServer, true, opened},
        {"same edition unchanged, never opened", 2, 0, kServer, false, QString()},
        {"newer edition cached", 3, 0, kServer, true, opened},
    };
    int32_t hDoc = 100;
    for (const auto &c : cases) {
        // Each case gets a document number of its own, so a copy cached by an earlier case cannot
        // affect it.
        ++hDoc;
        if (c.cachedEdition)
            Cache(hDoc, c.cachedEdition, c.forEdit, c.fileTime);
        VDocumentCellSources sources;
        sources.fileCache = cache.get();
        const bool wasOpened = c.wasOpened;
        // The time is filled in even when the answer is false. The never-opened cases expect no
        // opening text, so the builder has to go by the return value.
        sources.openedTime = [wasOpened](int32_t, int64_t *time) {
            *time = kOpened;
            return wasOpened;
        };
        DocumentListInfoItem row(CacheFolders::Record(hDoc, 2, kServer, 0, 3));
        VDocumentCell cell;
        BuildDocumentCell(VDocColumn::FileState, row, sources, cell);
        EXPECT_EQ(cell.text, c.expected) << c.name;

        // The name cell marks a cached copy of the record's own edition.
        BuildDocumentCell(VDocColumn::Name, row, sources, cell);
        // A newer cached edition gets no mark either, and the same condition decides below whether
        // a full path is shown: edition 3 against the record's 2 leaves both empty.
        EXPECT_EQ(cell.overlay, c.cachedEdition == 2 ? 1 : 0) << c.name;
        BuildDocumentCell(VDocColumn::FullPath, row, sources, cell);
        EXPECT_EQ(cell.text.isEmpty(), c.cachedEdition != 2) << c.name;
    }
}

} // namespace
