// The export of a list to a spreadsheet file, read back by an independent
// reader: captions, rows in display order, looks, banding, widths.

#include "cflatheaderctrl.h"
#include "creportctrl.h"
#include "scriptedanswerer.h"
#include "testenv.h"
#include "uitestsupport.h"
#include "vdlgexcelexport.h"
#include "vdlgprogress.h"
#include "vhooks.h"
#include "vlistexport.h"
#include "vmodules.h"
#include "vsheet.h"
#include "vsystemerrors.h"
#include "xlsxdump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>

#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QLabel>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include "vcontrolid.h"

namespace {

// Has to be a macro: GTEST_SKIP returns from the function it stands in, so it must expand in the
// test body itself. Inside a helper it would leave only the helper, and the test would run on
// without a reader.
#define REQUIRE_XLSX_READER()                                                                                          \
    if (!XlsxReaderAvailable())                                                                                        \
    GTEST_SKIP() << "openpyxl (python3-openpyxl) is not installed: the written file cannot be read back"

// Red sits in the low byte of a colour passed to the export callback, so this value comes back
// from the written file as FF0000.
constexpr uint32_t kRedColorRef = 0x0000FF;

// A list of five documents shown as "Размер", "Имя", "Важность" (not the
// order the columns were defined in), sorted by name so that display order
// and row order differ. Rows (display order): А bold, Б grey, В struck
// out, Г in palette red, Д with the importance icon.
struct ListFixture
{
    CReportCtrl list;
    // The index here is the row number, and the text of column 1 is (index + 1) * 10: "Д" is row 0
    // with 10, "А" row 1 with 20, "В" row 4 with 50. Tests use indexOf on this list to work out
    // which size belongs to a name.
    QStringList names{QStringLiteral("Д"), QStringLiteral("А"), QStringLiteral("Г"), QStringLiteral("Б"),
                      QStringLiteral("В")};

    ListFixture()
    {
        list.resize(400, 300);
        const struct {
            const char16_t *caption;
            int width;
        } columns[] = {{u"Имя", 75}, {u"Размер", 80}, {u"Важность", 24}};
        for (int id = 0; id < 3; ++id) {
            VReportColumnInfo info;
            info.caption = QString::fromUtf16(columns[id].caption);
            info.width = columns[id].width;
            list.InsertColumn(id, info);
        }
        // The first argument is the column's id and the second its place on screen, so column 1
        // ("Размер") comes first and lands in sheet column A, while column 0 ("Имя") lands in B.
        list.ActivateColumn(1, 0);
        list.ActivateColumn(0, 1);
        list.ActivateColumn(2, 2);
        // Rows name a text colour by its index in the list's palette, not by its value. The index
        // of the added entry is kept for row "Г".
        const int red = list.InsertColor(list.ColorCount(), QColor(255, 0, 0));
        // Names missing here, "Г" and "Д", get 0 from QHash::value, which means no row flags.
        const QHash<QString, int> flags{{QStringLiteral("А"), RCRF_BOLD},
                                        {QStringLiteral("Б"), RCRF_GRAYED},
                                        {QStringLiteral("В"), RCRF_STRIKEOUT}};
        for (int i = 0; i < names.size(); ++i) {
            VReportItemInfo row;
            row.row = i;
            row.column = 0;
            // The mask tells which fields of the struct count. The row's flags travel with the
            // item of column 0, so text and flags are set in one call.
            row.mask = RCIF_TEXT | RCIF_ROWFLAGS;
            row.text = names.at(i);
            row.rowFlags = flags.value(names.at(i));
            if (names.at(i) == QStringLiteral("Г")) {
                row.mask |= RCIF_TEXTCOLOR;
                row.textColor = red;
            }
            list.InsertItem(row);
            list.SetItemText(i, 1, QString::number((i + 1) * 10));
            // A single cell of column 2 gets an image. In the other rows that column has neither
            // text nor image, which is what the check for an empty C3 relies on.
            if (names.at(i) == QStringLiteral("Д")) {
                VReportItemInfo icon;
                icon.row = i;
                icon.column = 2;
                icon.mask = RCIF_IMAGE;
                icon.image = 0;
                list.SetItem(icon);
            }
        }
        // Sorted only after the filling, because the loop addresses rows by the numbers they were
        // inserted under. The result on screen is А, Б, В, Г, Д.
        list.SortItems(0, true);
        // The owner's view: sizes get a unit, the icon becomes a red bold "!".
        list.SetExportCellCallback([](int column, int, int image, QString &text, QString &font, uint32_t &colour,
                                      bool &bold) {
            if (image < 0 && column == 1)
                text += QStringLiteral(" б");
            if (image == 0) {
                text = QStringLiteral("!");
                colour = kRedColorRef;
                bold = true;
                font = QStringLiteral("Symbol");
            }
        });
    }
};

// Runs the real export command with its surroundings replaced: the target folder, the program that
// opens the file and the question about options are answered from the members below. The lambdas
// read those members when the export runs, so a test can change m_options or m_answer at any point
// before OnCommand.
class ListExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VListExport::Install();
        m_folder = TestEnv::MakeDir(QStringLiteral("export"));
        VListExport::SetTargetFolder([this] { return m_folder; });
        // Returning true reports the file as opened, so no program is started and no message
        // follows. The recorded path is how the tests find the file.
        VListExport::SetFileOpener([this](const QString &path) {
            m_opened << path;
            return true;
        });
        // The options are filled in even when the answer is a refusal. The counter lets a test
        // prove that the question was put exactly once.
        VListExport::SetOptionsAsker([this](QWidget *, VListExportOptions &options) {
            ++m_asked;
            options = m_options;
            return m_answer;
        });
    }

    // Good for one export per test, because it demands exactly one opened path in total. It
    // returns a value, so the ASSERT macros cannot be used here: failures are recorded, an empty
    // object is returned, and the caller has to stop on it with its own ASSERT.
    QJsonObject ExportAndRead(CReportCtrl &list)
    {
        list.OnCommand(ID_EXPORT_TO_EXCEL);
        if (m_opened.size() != 1) {
            ADD_FAILURE() << "one file should have been written and opened";
            return {};
        }
        QString error;
        const QJsonObject dump = DumpXlsx(m_opened.first(), &error);
        EXPECT_FALSE(dump.isEmpty()) << error.toStdString();
        return dump;
    }

    VHooks::Scope m_hooks;
    QString m_folder;
    QStringList m_opened;
    VListExportOptions m_options;
    bool m_answer = true;
    int m_asked = 0;
};

// A cell the dump does not hold gives an empty object, from which later lookups read an empty
// string, false or 0. Checks that something is absent therefore treat a missing cell and a plain
// one alike.
QJsonObject CellOf(const QJsonObject &dump, const QString &name)
{
    return dump.value(QStringLiteral("cells")).toObject().value(name).toObject();
}

// Goes through QVariant so that a value stored as a number also comes back as text;
// QJsonValue::toString would give an empty string for it.
QString ValueOf(const QJsonObject &dump, const QString &name)
{
    return CellOf(dump, name).value(QStringLiteral("value")).toVariant().toString();
}

} // namespace

TEST(CellNames, ColumnsUpToTwoLettersAndRowsFromOne)
{
    // Both numbers count from zero and the name shows row + 1. Column 51 is 1 * 26 + 25, hence
    // "AZ"; 701 is the last column two letters can name, as 26 + 26 * 26 gives 702 names.
    const struct {
        int column;
        int row;
        const char *name;
    } cases[] = {{0, 1, "A2"}, {25, 1, "Z2"}, {26, 2, "AA3"}, {51, 9, "AZ10"},
                 {52, 1, "BA2"}, {701, 99, "ZZ100"}, {2, 1, "C2"}};
    for (const auto &c : cases) {
        QString name;
        EXPECT_TRUE(MakeExcelCellName(c.column, c.row, name)) << c.name;
        EXPECT_EQ(name, QString::fromLatin1(c.name));
    }
    // Refused are a negative column, row 0, a negative row and the first column that would need
    // three letters. The output string must keep its old content in each case.
    const struct {
        int column;
        int row;
    } refused[] = {{-1, 1}, {0, 0}, {3, -5}, {702, 1}};
    for (const auto &c : refused) {
        QString name = QStringLiteral("untouched");
        EXPECT_FALSE(MakeExcelCellName(c.column, c.row, name)) << c.column << ',' << c.row;
        EXPECT_EQ(name, QStringLiteral("untouched"));
    }
}

TEST_F(ListExport, CaptionsRowsLooksBandingAndWidthsAsShown)
{
    REQUIRE_XLSX_READER();
    UiTest::App();
    ListFixture fixture;
    // A dump that is not empty also proves that m_opened holds one path, which is why first() is
    // used on it below without another check.
    const QJsonObject dump = ExportAndRead(fixture.list);
    ASSERT_FALSE(dump.isEmpty());
    EXPECT_EQ(m_asked, 1);
    EXPECT_TRUE(QFileInfo(m_opened.first()).fileName().startsWith(QStringLiteral("Экспорт-")));
    EXPECT_TRUE(m_opened.first().endsWith(QStringLiteral(".xlsx")));

    // Row 1 empty, captions in row 2 in display order, bold.
    for (const char *name : {"A1", "B1", "C1"})
        EXPECT_TRUE(ValueOf(dump, QString::fromLatin1(name)).isEmpty()) << name;
    EXPECT_EQ(ValueOf(dump, QStringLiteral("A2")), QStringLiteral("Размер"));
    EXPECT_EQ(ValueOf(dump, QStringLiteral("B2")), QStringLiteral("Имя"));
    EXPECT_EQ(ValueOf(dump, QStringLiteral("C2")), QStringLiteral("Важность"));
    EXPECT_TRUE(CellOf(dump, QStringLiteral("B2")).value(QStringLiteral("bold")).toBool());

    // Rows from 3 in display order; sizes through the owner's callback.
    const QStringList shown{QStringLiteral("А"), QStringLiteral("Б"), QStringLiteral("В"), QStringLiteral("Г"),
                            QStringLiteral("Д")};
    // Data row j stands in sheet row j + 3, after the empty row and the captions.
    for (int j = 0; j < shown.size(); ++j) {
        // Finds the insertion row from the name shown, because the size belongs to that row and
        // not to the display position. For j = 0 the name is "А", row 1, so "20 б" is expected;
        // for j = 4 it is "Д", row 0, so "10 б".
        const int row = int(fixture.names.indexOf(shown.at(j)));
        EXPECT_EQ(ValueOf(dump, QStringLiteral("B%1").arg(j + 3)), shown.at(j));
        EXPECT_EQ(ValueOf(dump, QStringLiteral("A%1").arg(j + 3)), QStringLiteral("%1 б").arg((row + 1) * 10));
    }
    const QString listFont = fixture.list.font().family();
    // One line per source of a look: bold, grey and strikeout from the row flags, red from the
    // palette, none for "Д", and C7 from the owner's callback. B7 and C7 share a row, so together
    // they show that the callback's changes stay within their own cell.
    const struct {
        const char *cell;
        bool bold;
        bool strike;
        const char *colour; // null: none
    } looks[] = {{"B3", true, false, nullptr},  {"B4", false, false, "808080"}, {"B5", false, true, nullptr},
                 {"B6", false, false, "FF0000"}, {"B7", false, false, nullptr},  {"C7", true, false, "FF0000"}};
    for (const auto &look : looks) {
        const QJsonObject cell = CellOf(dump, QString::fromLatin1(look.cell));
        EXPECT_EQ(cell.value(QStringLiteral("bold")).toBool(), look.bold) << look.cell;
        EXPECT_EQ(cell.value(QStringLiteral("strike")).toBool(), look.strike) << look.cell;
        // A null colour turns into a null QString, which compares equal to the empty string read
        // for a cell without a colour.
        EXPECT_EQ(cell.value(QStringLiteral("colour")).toString(), QString::fromLatin1(look.colour)) << look.cell;
        EXPECT_EQ(cell.value(QStringLiteral("size")).toDouble(), 9) << look.cell;
        EXPECT_EQ(cell.value(QStringLiteral("border")).toString(), QStringLiteral("C0C0C0")) << look.cell;
        EXPECT_TRUE(cell.value(QStringLiteral("wrap")).toBool()) << look.cell;
        EXPECT_EQ(cell.value(QStringLiteral("valign")).toString(), QStringLiteral("top")) << look.cell;
    }
    EXPECT_EQ(CellOf(dump, QStringLiteral("B3")).value(QStringLiteral("font")).toString(), listFont);
    EXPECT_EQ(CellOf(dump, QStringLiteral("C7")).value(QStringLiteral("font")).toString(), QStringLiteral("Symbol"));
    EXPECT_EQ(ValueOf(dump, QStringLiteral("C7")), QStringLiteral("!"));
    // A cell with neither text nor an image stays empty.
    EXPECT_TRUE(ValueOf(dump, QStringLiteral("C3")).isEmpty());
    // Default banding (step 2): the second and fourth data rows.
    for (int j = 0; j < 5; ++j) {
        // Counting from zero, the odd j are banded: j = 1 and 3, that is A4 and A6. The other rows
        // must have no fill at all.
        const QString fill = CellOf(dump, QStringLiteral("A%1").arg(j + 3)).value(QStringLiteral("fill")).toString();
        EXPECT_EQ(fill, j % 2 ? QStringLiteral("D7ECDA") : QString()) << j;
    }
    // Widths: header pixels / 8, truncated (the file keeps the padding a
    // spreadsheet adds to a width in characters).
    const QJsonObject widths = dump.value(QStringLiteral("widths")).toObject();
    // The fixture's widths of 80, 75 and 24 pixels give 10, 9 (from 9.375) and 3. The conversion
    // to int drops the fraction that the padding adds.
    EXPECT_EQ(int(widths.value(QStringLiteral("A")).toDouble()), 10);
    EXPECT_EQ(int(widths.value(QStringLiteral("B")).toDouble()), 9);
    EXPECT_EQ(int(widths.value(QStringLiteral("C")).toDouble()), 3);
    // The captions keep no wrapping.
    EXPECT_FALSE(CellOf(dump, QStringLiteral("A2")).value(QStringLiteral("wrap")).toBool());
}

TEST_F(ListExport, OptionsTurnLooksBandingAndWrappingOff)
{
    REQUIRE_XLSX_READER();
    UiTest::App();
    ListFixture fixture;
    // Everything is switched off at once, while the list stays the one whose rows are bold, grey,
    // struck out and red, so each look has a row in which it would show if it leaked through.
    m_options = VListExportOptions{0, 0, 0};
    const QJsonObject dump = ExportAndRead(fixture.list);
    ASSERT_FALSE(dump.isEmpty());
    for (int j = 3; j <= 7; ++j) {
        const QJsonObject cell = CellOf(dump, QStringLiteral("B%1").arg(j));
        EXPECT_FALSE(cell.value(QStringLiteral("bold")).toBool()) << j;
        EXPECT_FALSE(cell.value(QStringLiteral("strike")).toBool()) << j;
        EXPECT_TRUE(cell.value(QStringLiteral("colour")).toString().isEmpty()) << j;
        EXPECT_TRUE(cell.value(QStringLiteral("fill")).toString().isEmpty()) << j;
        EXPECT_FALSE(cell.value(QStringLiteral("wrap")).toBool()) << j;
        // Borders are there whatever the options.
        EXPECT_EQ(cell.value(QStringLiteral("border")).toString(), QStringLiteral("C0C0C0")) << j;
    }
    // The icon's own look comes from the owner, not from the row's looks.
    EXPECT_TRUE(CellOf(dump, QStringLiteral("C7")).value(QStringLiteral("bold")).toBool());
}

TEST(ListSheet, BandingStepsFromTheSettings)
{
    UiTest::App();
    ListFixture fixture;
    // With step 3 the rows 2, 3 and 5 are banded and 1 and 4 stay plain; with step 2 only the even
    // rows are banded. A step of 1, 0 or below bands nothing, just as switching it off does.
    // Spaces in the strings are only for reading and are removed before comparing.
    const struct {
        int enabled;
        int step;
        const char *banded; // data rows, 1-based
    } cases[] = {{1, 3, "23 5"}, {1, 2, " 2 4 "}, {0, 3, ""}, {1, 1, ""}, {1, 0, ""}, {1, -2, ""}};
    for (const auto &c : cases) {
        VListBanding banding;
        banding.enabled = c.enabled;
        banding.step = c.step;
        // The three bytes differ on purpose: the setting has red in the low byte and the sheet's
        // fill has it in the high one, so 0x112233 must arrive as 0x332211. A grey would hide a
        // missing swap.
        banding.colorRef = 0x112233;
        const VSheet sheet = BuildListSheet(fixture.list, VListExportOptions(), banding);
        QString banded;
        for (int j = 0; j < 5; ++j) {
            // The sheet counts rows from zero, so the first data row is 2, after the empty row 0
            // and the captions in row 1.
            const VSheetCell *cell = sheet.Cell(j + 2, 1);
            ASSERT_NE(cell, nullptr);
            if (sheet.Style(cell->style).fill == 0x332211)
                banded += QString::number(j + 1);
        }
        EXPECT_EQ(banded, QString::fromLatin1(c.banded).remove(QLatin1Char(' '))) << c.enabled << '/' << c.step;
    }
}

TEST(ListSheet, EmptyListGivesCaptionsInTheListFont)
{
    UiTest::App();
    CReportCtrl list;
    VReportColumnInfo info;
    info.caption = QStringLiteral("Имя");
    info.width = 160;
    list.InsertColumn(0, info);
    list.ActivateColumn(0, 0);
    const VSheet sheet = BuildListSheet(list, VListExportOptions(), VListBanding());
    // Without items the sheet still has the empty first row and the caption row.
    ASSERT_EQ(sheet.RowCount(), 2);
    const VSheetCell *caption = sheet.Cell(1, 0);
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text, QStringLiteral("Имя"));
    const VSheetStyle &style = sheet.Style(caption->style);
    EXPECT_TRUE(style.bold);
    EXPECT_EQ(style.fontName, list.font().family());
    EXPECT_EQ(style.fontSize, 9);
    // 160 pixels / 8.
    EXPECT_EQ(sheet.ColumnWidth(0), 20);
}

TEST_F(ListExport, CancelledOptionsWriteNothing)
{
    UiTest::App();
    ListFixture fixture;
    // The user closes the question about options with a refusal. The export must stop there: no
    // file, nothing opened and no progress window left on screen.
    m_answer = false;
    fixture.list.OnCommand(ID_EXPORT_TO_EXCEL);
    EXPECT_EQ(m_asked, 1);
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_TRUE(QDir(m_folder).entryList(QDir::Files).isEmpty());
    const QWidgetList windows = QApplication::topLevelWidgets();
    EXPECT_TRUE(std::none_of(windows.cbegin(), windows.cend(),
                             [](QWidget *w) { return w->isVisible() && qobject_cast<VDlgProgress *>(w); }));
}

TEST_F(ListExport, UnwritableFolderIsReportedAndSecondExportGetsItsOwnFile)
{
    UiTest::App();
    ListFixture fixture;
    ScriptedAnswerer answerer;
    // A file where the folder should be.
    const QString blocker = QDir(m_folder).filePath(QStringLiteral("blocked"));
    ASSERT_TRUE(TestEnv::WriteFile(blocker, "x"));
    VListExport::SetTargetFolder([&] { return blocker + QStringLiteral("/inner"); });
    fixture.list.OnCommand(ID_EXPORT_TO_EXCEL);
    ASSERT_EQ(answerer.Count(), 1);
    // Only the beginning is compared, because the system's own reason follows the colon.
    EXPECT_TRUE(answerer.LastText().startsWith(
        QStringLiteral("Экспорт в Excel невозможен.\nНе удалось создать файл в папке {b}%1/inner{n}: ").arg(blocker)))
        << answerer.LastText().toStdString();
    // The mask keeps the icon part of the message style, so the check does not depend on which
    // buttons the message has.
    EXPECT_EQ(answerer.Questions().first().style & 0xF0, VMB::IconHand);
    EXPECT_TRUE(m_opened.isEmpty());

    // Two exports within one second never overwrite each other.
    VListExport::SetTargetFolder([this] { return m_folder; });
    fixture.list.OnCommand(ID_EXPORT_TO_EXCEL);
    fixture.list.OnCommand(ID_EXPORT_TO_EXCEL);
    ASSERT_EQ(m_opened.size(), 2);
    EXPECT_NE(m_opened.at(0), m_opened.at(1));
    // Still the one message from the failed export: the two good ones said nothing.
    EXPECT_EQ(answerer.Count(), 1);
}

// Spreadsheet files are written by a module loaded on the first export:
// without it the export says why, and leaves no file and opens none.
TEST_F(ListExport, WithoutTheSpreadsheetModuleTheExportSaysWhyAndLeavesNoFile)
{
    UiTest::App();
    ListFixture fixture;
    ScriptedAnswerer answerer;
    // A fresh, empty folder as the only place to search, so the module cannot be found.
    VModules::SetSearchFolders({TestEnv::MakeDir(QStringLiteral("no-modules"))});
    fixture.list.OnCommand(ID_EXPORT_TO_EXCEL);
    ASSERT_EQ(answerer.Count(), 1);
    EXPECT_EQ(answerer.LastText(), QStringLiteral("Экспорт в Excel невозможен.\n") +
                                       VModules::UnavailableText(QStringLiteral("tessivo-xlsx")));
    EXPECT_TRUE(QDir(m_folder).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(m_opened.isEmpty());

    // Once the module can be had, the same export is written and opened.
    VModules::SetSearchFolders({});
    fixture.list.OnCommand(ID_EXPORT_TO_EXCEL);
    EXPECT_EQ(answerer.Count(), 1);
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_TRUE(QFileInfo(m_opened.first()).size() > 0);
}

// A written file that no program opened is told as such, with the file and
// where it lies.
TEST_F(ListExport, AWrittenFileNoProgramOpenedIsToldWhereItLies)
{
    UiTest::App();
    ListFixture fixture;
    ScriptedAnswerer answerer;
    // Written, but nothing opens spreadsheets.
    VListExport::SetFileOpener([](const QString &) { return false; });
    fixture.list.OnCommand(ID_EXPORT_TO_EXCEL);
    // The replaced opener records nothing, so the file's name is taken from the folder instead of
    // m_opened.
    const QStringList files = QDir(m_folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    ASSERT_EQ(answerer.Count(), 1);
    EXPECT_EQ(answerer.LastText(),
              QStringLiteral("Список записан в файл {b}%1{n}, но открыть его не удалось: не найдена программа для "
                             "работы с таблицами.\nФайл находится в папке {b}%2{n}.")
                  .arg(files.first(), m_folder));
    // An exclamation mark and not the stop icon of a failed export: the list itself was written
    // and can be opened by hand.
    EXPECT_EQ(answerer.Questions().last().style & 0xF0, VMB::IconExclamation);
}

// The program of the type is there but ends with an error: after the export
// the user still learns that the file was not opened and where it lies.
TEST_F(ListExport, AWrittenFileWhoseOpenerFailsIsToldWhereItLies)
{
    UiTest::App();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Registers a program for the spreadsheet type in the user's own data and configuration
    // folders. Its command is "false", which ends at once with exit code 1, the code quoted in the
    // expected message.
    TestEnv::WriteFile(data + QStringLiteral("/applications/tessivo-test-sheets.desktop"),
                       "[Desktop Entry]\nType=Application\nName=Sheets\nExec=false %f\n");
    TestEnv::WriteFile(config + QStringLiteral("/mimeapps.list"),
                       "[Default Applications]\napplication/vnd.openxmlformats-officedocument.spreadsheetml.sheet="
                       "tessivo-test-sheets.desktop\n");
    ListFixture fixture;
    ScriptedAnswerer answerer;
    VListExport::SetFileOpener(nullptr); // the program's own way of opening
    fixture.list.OnCommand(ID_EXPORT_TO_EXCEL);
    const QStringList files = QDir(m_folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    // The export returns before the program has ended, so the message arrives later through the
    // event loop. qWaitFor keeps that loop running, for 20 seconds at most.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.Count() > 0; }, 20000));
    EXPECT_EQ(answerer.LastText(),
              QStringLiteral("Список записан в файл {b}%1{n}, но открыть его не удалось: программа открытия файлов "
                             "завершилась с ошибкой (код 1).\nФайл находится в папке {b}%2{n}.")
                  .arg(files.first(), m_folder));
    EXPECT_EQ(answerer.Questions().last().style & 0xF0, VMB::IconExclamation);
}

// The program opened for the file takes a while: the pointer shows the
// wait, and once the program has ended its temporary folders and its lock
// beside the file are gone.
TEST_F(ListExport, TheOpeningProgramShowsItsWaitAndLeavesNothingBehind)
{
    UiTest::App();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Lies apart from the temporary folder given to the program, so the note about that folder's
    // path survives when the folder itself is removed.
    const QString marks = TestEnv::MakeDir(QStringLiteral("marks"));
    // A stand-in for the suite: it makes a temporary folder as the suite
    // does and a lock beside the file, and ends a moment later.
    const QString program = TestEnv::MakeDir(QStringLiteral("bin")) + QStringLiteral("/sheets");
    // The order of the commands matters: the path of the temporary folder is noted before the lock
    // appears, so a test that sees the lock can read the note. The second of sleep leaves time to
    // look at both while the program runs. The script removes neither of them itself.
    TestEnv::WriteFile(program,
                       QStringLiteral("#!/bin/sh\nmkdir \"${TMPDIR:-/tmp}/lu1234.tmp\"\n"
                                      "echo \"${TMPDIR:-/tmp}\" > '%1/tmpdir'\n"
                                      "lock=\"$(dirname \"$1\")/.~lock.$(basename \"$1\")#\"\n"
                                      "echo ',host,user,;' > \"$lock\"\nsleep 1\n")
                           .arg(marks)
                           .toUtf8());
    // Without the execute right the desktop entry could not start the script.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TestEnv::WriteFile(data + QStringLiteral("/applications/tessivo-test-sheets.desktop"),
                       QStringLiteral("[Desktop Entry]\nType=Application\nName=Sheets\nExec=%1 %f\n").arg(program).toUtf8());
    TestEnv::WriteFile(config + QStringLiteral("/mimeapps.list"),
                       "[Default Applications]\napplication/vnd.openxmlformats-officedocument.spreadsheetml.sheet="
                       "tessivo-test-sheets.desktop\n");
    ListFixture fixture;
    ScriptedAnswerer answerer;
    VListExport::SetFileOpener(nullptr); // the program's own way of opening
    fixture.list.OnCommand(ID_EXPORT_TO_EXCEL);
    // Checked straight after the command, before any events are processed: the wait must already
    // show when the export returns.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr) << "the wait is shown";
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    const QStringList files = QDir(m_folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    // Built the same way as in the script: ".~lock.", the file's name and "#", in the file's
    // folder.
    const QString lock = m_folder + QStringLiteral("/.~lock.") + files.first() + QLatin1Char('#');
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(lock); }, 20000)) << "the stand-in ran";
    // trimmed() takes off the line break that echo adds.
    const QString tmpdir = QString::fromUtf8(TestEnv::ReadFile(marks + QStringLiteral("/tmpdir"))).trimmed();
    EXPECT_TRUE(tmpdir.startsWith(QDir::tempPath())) << tmpdir.toStdString();
    // Read during the script's sleep. It proves that the folder really was there, without which
    // the check of its removal further down would mean nothing.
    EXPECT_TRUE(QFileInfo(tmpdir + QStringLiteral("/lu1234.tmp")).isDir());
    // The cursor going back to null is the sign that the end of the program has been dealt with,
    // so the traces are looked for only after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::overrideCursor() == nullptr; }, 20000))
        << "the wait ends with the program";
    // Since the script leaves its lock and its folder in place, their absence shows that the
    // exporting side cleared them away. The exported file must survive that clearing.
    EXPECT_FALSE(QFileInfo::exists(lock));
    EXPECT_FALSE(QFileInfo::exists(tmpdir));
    EXPECT_TRUE(QFileInfo::exists(m_folder + QLatin1Char('/') + files.first()));
    EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
}

// The file is made, then cannot be written: the user reads which file and
// the system's reason, and nothing half-written is left or opened.
TEST_F(ListExport, AFileThatCannotBeWrittenIsToldWithItsPathAndTheReason)
{
    UiTest::App();
    struct Case
    {
        const char *what;
        int reason;
        // Spoils the target once the file has been made (path: that file).
        std::function<void(const QString &path)> spoil;
        // Whether a folder is expected at the file's path afterwards: one put there by the case
        // must not be deleted along with the failed export.
        bool folderLeft;
        const char *shown; // the system's reason as the user reads it
    };
    // Kept so that the limit, which holds for the whole process, can be put back after each
    // export.
    rlimit sizeLimit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &sizeLimit), 0);
    const Case cases[] = {
        {"a folder took the file's place", EISDIR,
         [](const QString &path) {
             QFile::remove(path);
             QDir().mkdir(path);
         },
         true, "Это каталог"},
        // A disk that fills up: files may not grow past a few kilobytes,
        // less than the smallest workbook.
        {"the disk is full", EFBIG,
         [sizeLimit](const QString &) {
             // By default this signal ends the process when a write passes the limit. Once it is
             // ignored, the write fails with EFBIG instead, and the export can report it.
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit small = sizeLimit;
             // Only the soft limit is lowered. The hard one stays as it was, so the process may
             // raise the soft limit again without special rights.
             small.rlim_cur = 2048;
             setrlimit(RLIMIT_FSIZE, &small);
         },
         false, "Файл слишком велик"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ListFixture fixture;
        ScriptedAnswerer answerer;
        // Starts each case with an empty folder, because the first one leaves a folder behind at
        // its file's path.
        QDir(m_folder).removeRecursively();
        QDir().mkpath(m_folder);
        QString made;
        // Replaces the fixture's callback and uses the first cell asked for as the moment to spoil
        // the target. After that made is set, and later cells return at once.
        fixture.list.SetExportCellCallback([&](int, int, int, QString &, QString &, uint32_t &, bool &) {
            if (!made.isEmpty())
                return;
            const QStringList files = QDir(m_folder).entryList(QDir::Files);
            // ASSERT leaves only this lambda, not the test. made then stays empty, and the check
            // after the export stops the test.
            ASSERT_EQ(files.size(), 1) << "the file is made before the rows are read";
            made = QDir(m_folder).filePath(files.first());
            c.spoil(made);
        });
        fixture.list.OnCommand(ID_EXPORT_TO_EXCEL);
        // Put back before any check, since a failing ASSERT would leave the test with the small
        // limit still in force for everything that writes files later.
        setrlimit(RLIMIT_FSIZE, &sizeLimit);
        ASSERT_FALSE(made.isEmpty());
        ASSERT_EQ(answerer.Count(), 1);
        EXPECT_EQ(answerer.LastText(), QStringLiteral("Экспорт в Excel невозможен.\nНе удалось записать файл {b}%1{n}: %2")
                                           .arg(made, QString::fromUtf8(c.shown)));
        EXPECT_EQ(answerer.Questions().last().style & 0xF0, VMB::IconHand);
        EXPECT_TRUE(m_opened.isEmpty());
        EXPECT_EQ(QFileInfo(made).isDir(), c.folderLeft);
        EXPECT_FALSE(QFileInfo(made).isFile()) << "a half-written file is removed";
    }
}

TEST(ExcelExportDialog, StartsCheckedAndGivesBackWhatOkLeaves)
{
    UiTest::App();
    // The expected values are in the order formatting, banding, wrap. In the last case wrap is
    // cleared but the dialog is cancelled, so the caller's 1 must remain.
    const struct {
        bool clearWrap;
        bool ok;
        int expected[3];
    } cases[] = {{true, true, {1, 1, 0}}, {false, true, {1, 1, 1}}, {true, false, {1, 1, 1}}};
    for (const auto &c : cases) {
        int formatting = 1, banding = 1, wrap = 1;
        VDlgExcelExport dialog(nullptr, &formatting, &banding, &wrap);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Экспорт в MS Excel"));
        // The picture of spreadsheet files, also on a desktop without an icon theme.
        auto *icon = FindControlAs<QLabel>(&dialog, VDlgExcelExport::kIconId);
        ASSERT_NE(icon, nullptr);
        EXPECT_FALSE(icon->pixmap().isNull());
        for (int id : {VDlgExcelExport::kFormattingId, VDlgExcelExport::kBandingId, VDlgExcelExport::kWrapId}) {
            auto *box = FindControlAs<QCheckBox>(&dialog, id);
            ASSERT_NE(box, nullptr) << id;
            EXPECT_TRUE(box->isChecked()) << id;
        }
        EXPECT_EQ(FindControlAs<QCheckBox>(&dialog, VDlgExcelExport::kWrapId)->text(), QStringLiteral("Перенос строк"));
        if (c.clearWrap) {
            auto *wrap = FindControlAs<QCheckBox>(&dialog, VDlgExcelExport::kWrapId);
            // Clicks near the left edge, where the box itself is drawn, because a check box does
            // not react to clicks on the empty space beyond its text.
            QTest::mouseClick(wrap, Qt::LeftButton, {}, QPoint(8, wrap->height() / 2));
            EXPECT_FALSE(wrap->isChecked());
        }
        // The buttons are found by their control ids: 1 accepts, 2 cancels.
        auto *button = FindControlAs<QPushButton>(&dialog, c.ok ? 1 : 2);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), c.ok ? QStringLiteral("Ok") : QStringLiteral("Отменить"));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), c.ok ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(formatting, c.expected[0]);
        EXPECT_EQ(banding, c.expected[1]);
        // This is the int handed to the dialog; the check box of the same name existed only in the
        // block above.
        EXPECT_EQ(wrap, c.expected[2]);
    }
}
