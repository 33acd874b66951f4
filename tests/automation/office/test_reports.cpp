// The customer's report settings, the report drawing functions, the
// overdue report and the automation log.

#include "cflatheaderctrl.h"
#include "creportctrl.h"
#include "testenv.h"
#include "uitestsupport.h"
#include "vautomationlog.h"
#include "vclientglobals.h"
#include "vclientsettings.h"
#include "vhooks.h"
#include "vinifile.h"
#include "voverduereport.h"
#include "vreportdrawing.h"
#include "vreportsettings.h"
#include "vsheet.h"
#include "vxlsxwriter.h"
#include "xlsxdump.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>

using namespace VReportDrawing;

namespace {

#define REQUIRE_XLSX_READER()                                                                                          \
    if (!XlsxReaderAvailable())                                                                                        \
    GTEST_SKIP() << "openpyxl (python3-openpyxl) is not installed: the written file cannot be read back"

QJsonObject WriteAndRead(const VSheet &sheet)
{
    const QString path = QDir(TestEnv::MakeDir(QStringLiteral("sheets"))).filePath(QStringLiteral("report.xlsx"));
    QString error;
    EXPECT_TRUE(WriteXlsx(sheet, path, &error)) << error.toStdString();
    const QJsonObject dump = DumpXlsx(path, &error);
    EXPECT_FALSE(dump.isEmpty()) << error.toStdString();
    return dump;
}

QJsonObject CellOf(const QJsonObject &dump, const QString &name)
{
    return dump.value(QStringLiteral("cells")).toObject().value(name).toObject();
}

QStringList Strings(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &entry : value.toArray())
        list << entry.toVariant().toString();
    return list;
}

} // namespace

TEST(ReportSettings, FirstSaveWritesEveryKeyWithItsDefault)
{
    const QString folder = TestEnv::MakeDir();
    VReportSettings settings;
    settings.Load(folder);
    ASSERT_TRUE(settings.Save(folder));
    VIniFile written(QDir(folder).filePath(QStringLiteral("HalvexToExcelSetup.ini")));
    ASSERT_TRUE(written.Load());
    const struct {
        const char *section;
        const char *key;
        const char *value;
    } expected[] = {
        {"EXCEL", "headline_pos1_x", "3"}, {"EXCEL", "headline_pos1_y", "1"},    {"EXCEL", "headline_pos3_x", "5"},
        {"EXCEL", "font_size", "9"},       {"EXCEL", "fontSizeReport3Header", "8"},
        {"EXCEL", "font_name", "Arial Cyr"}, {"EXCEL", "gray_string_color", "0xdcdcdc"},
        {"EXCEL", "columnWidth_0", "105"}, {"EXCEL", "columnWidth_5", "175"},   {"EXCEL", "margin_left", "2.00"},
        {"EXCEL", "margin_top", "2.50"},   {"WORD", "margin_right", "1.00"},    {"WORD", "margin_bottom", "2.50"},
    };
    for (const auto &e : expected)
        EXPECT_EQ(written.Value(QString::fromLatin1(e.section), QString::fromLatin1(e.key)), QString::fromUtf8(e.value))
            << e.key;
    EXPECT_FALSE(written.HasKey(QStringLiteral("EXCEL"), QStringLiteral("columnWidth_6")));
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("Halvex.ini"))));
}

TEST(ReportSettings, ReadsWhatTheFilesSay)
{
    const QString folder = TestEnv::MakeDir();
    ASSERT_TRUE(TestEnv::WriteFile(QDir(folder).filePath(QStringLiteral("HalvexToExcelSetup.ini")),
                                   "[EXCEL]\r\ngray_string_color=C0C0C0\r\ncolumnWidth_0=50\r\ncolumnWidth_2=70\r\n"
                                   "font_size=11pt\r\nmargin_left=1.255\r\n[WORD]\r\nmargin_left=3\r\n"));
    ASSERT_TRUE(TestEnv::WriteFile(QDir(folder).filePath(QStringLiteral("Halvex.ini")),
                                   QStringLiteral("[Curators]\r\n01=Петров\r\n02=Сидорова\r\n05=Петров\r\n"
                                                  "[main]\r\nReport1Header=Сводка\r\n")
                                       .toUtf8()));
    VReportSettings settings;
    settings.Load(folder);
    EXPECT_EQ(settings.greyBandColour, 0xC0C0C0u);
    EXPECT_EQ(settings.fontSize, 11);
    // A gap ends the widths: only the first is read.
    EXPECT_EQ(settings.columnWidths1, QList<int32_t>{50});
    EXPECT_EQ(settings.columnWidths2, (QList<int32_t>{30, 370, 180, 35, 35, 35, 35}));
    EXPECT_DOUBLE_EQ(settings.excelMarginLeft, 1.255);
    EXPECT_FLOAT_EQ(settings.wordMarginLeft, 3);
    EXPECT_FLOAT_EQ(settings.wordMarginTop, 2.5f);
    ASSERT_EQ(settings.curators.size(), 2);
    EXPECT_EQ(settings.curators[0].name, QStringLiteral("Петров"));
    EXPECT_EQ(settings.curators[0].keys, (QStringList{QStringLiteral("01"), QStringLiteral("05")}));
    EXPECT_EQ(settings.curators[1].keys, QStringList{QStringLiteral("02")});
    EXPECT_EQ(settings.FindCurator(QStringLiteral("Сидорова")), 1);
    EXPECT_EQ(settings.FindCurator(QStringLiteral("петров")), -1);
    EXPECT_TRUE(settings.curators[0].HasKeyPrefix(QStringLiteral("05x")));
    EXPECT_FALSE(settings.curators[0].HasKeyPrefix(QStringLiteral("02")));
    EXPECT_EQ(settings.report1Header, QStringLiteral("Сводка"));

    // The next save writes back the one width it read and leaves the rest.
    ASSERT_TRUE(settings.Save(folder));
    VIniFile written(QDir(folder).filePath(QStringLiteral("HalvexToExcelSetup.ini")));
    ASSERT_TRUE(written.Load());
    EXPECT_EQ(written.Value(QStringLiteral("EXCEL"), QStringLiteral("columnWidth_0")), QStringLiteral("50"));
    EXPECT_FALSE(written.HasKey(QStringLiteral("EXCEL"), QStringLiteral("columnWidth_1")));
    EXPECT_EQ(written.Value(QStringLiteral("EXCEL"), QStringLiteral("columnWidth_2")), QStringLiteral("70"));
    EXPECT_EQ(written.Value(QStringLiteral("EXCEL"), QStringLiteral("gray_string_color")), QStringLiteral("0xc0c0c0"));
    EXPECT_EQ(written.Value(QStringLiteral("EXCEL"), QStringLiteral("margin_left")), QStringLiteral("1.25"));
    EXPECT_EQ(written.Value(QStringLiteral("WORD"), QStringLiteral("margin_left")), QStringLiteral("3.00"));
}

TEST(ReportSettings, WordMarginsInPoints)
{
    EXPECT_FLOAT_EQ(MarginPoints(2), 56.7f);
    EXPECT_FLOAT_EQ(MarginPoints(2.5f), 70.875f);
}

TEST(ReportDrawing, CountOrDash)
{
    EXPECT_EQ(FormatCountOrDash(0), QStringLiteral("-"));
    EXPECT_EQ(FormatCountOrDash(12), QStringLiteral("12"));
}

TEST(ReportDrawing, DepartmentsMergeBandNumberAndBreakPages)
{
    REQUIRE_XLSX_READER();
    VSheet sheet;
    DrawDepartment(sheet, QStringLiteral("Бухгалтерия"), 2, true, 9, 4, 0xDCDCDC, true, true);
    DrawDepartment(sheet, QStringLiteral("Склад"), 10, true, 9, 4, 0xDCDCDC, false, true);
    SetMergedCell(sheet, 20, QStringLiteral("Итого"), false, 10, 2, 3, kAlignLeft, 1, QStringLiteral("0.00"));
    const QJsonObject dump = WriteAndRead(sheet);
    ASSERT_FALSE(dump.isEmpty());
    // The first block has no empty row and no break above it; the second both.
    EXPECT_EQ(Strings(dump.value(QStringLiteral("merges"))),
              (QStringList{QStringLiteral("A10:D10"), QStringLiteral("A12:D12"), QStringLiteral("A4:D4"),
                           QStringLiteral("B21:C23")}));
    EXPECT_EQ(Strings(dump.value(QStringLiteral("breaks"))), QStringList{QStringLiteral("10")});
    EXPECT_EQ(CellOf(dump, QStringLiteral("A4")).value(QStringLiteral("value")).toString(), QStringLiteral("Бухгалтерия"));
    EXPECT_EQ(CellOf(dump, QStringLiteral("A4")).value(QStringLiteral("halign")).toString(), QStringLiteral("center"));
    for (const char *name : {"A3", "D5", "B11", "C13"})
        EXPECT_EQ(CellOf(dump, QString::fromLatin1(name)).value(QStringLiteral("fill")).toString(),
                  QStringLiteral("DCDCDC"))
            << name;
    for (int column = 0; column < 4; ++column) {
        const QJsonObject number = CellOf(dump, QStringLiteral("%1%2").arg(QChar('A' + column)).arg(6));
        EXPECT_EQ(number.value(QStringLiteral("value")).toString(), QString::number(column + 1));
        EXPECT_TRUE(number.value(QStringLiteral("bold")).toBool());
        EXPECT_EQ(number.value(QStringLiteral("border")).toString(), QStringLiteral("000000"));
        EXPECT_EQ(number.value(QStringLiteral("halign")).toString(), QStringLiteral("center"));
    }
    const QJsonObject total = CellOf(dump, QStringLiteral("B21"));
    EXPECT_EQ(total.value(QStringLiteral("value")).toString(), QStringLiteral("Итого"));
    EXPECT_EQ(total.value(QStringLiteral("format")).toString(), QStringLiteral("0.00"));
    EXPECT_EQ(total.value(QStringLiteral("size")).toDouble(), 10);
}

TEST(AutomationLog, TwoLineEntriesOnlyWhenSwitchedOn)
{
    VClientGlobals globals;
    VClientSettings &settings = globals.Settings();
    settings.m_profileFolder = TestEnv::MakeDir(QStringLiteral("profile"));
    const QString path = QDir(settings.m_profileFolder).filePath(QStringLiteral("Automation.log"));

    settings.m_EnableAutomationLog = 0;
    EXPECT_EQ(LogAutomationError(QStringLiteral("after All")), 0);
    EXPECT_FALSE(QFile::exists(path));

    settings.m_EnableAutomationLog = 1;
    EXPECT_EQ(LogAutomationError(QStringLiteral("after objDoc.Compare")), 1);
    EXPECT_EQ(LogAutomationError(QStringLiteral("after All")), 1);
    const QString text = QString::fromUtf8(TestEnv::ReadFile(path));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 5) << text.toStdString(); // two entries of two lines and the end
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Запись от ")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Запись от [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}$"))
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral(" : after objDoc.Compare"));
    EXPECT_EQ(lines[3], QStringLiteral(" : after All"));
    EXPECT_TRUE(lines[4].isEmpty());

    // A department block logs eleven steps and one per column.
    QFile::remove(path);
    VSheet sheet;
    DrawDepartment(sheet, QStringLiteral("Отдел"), 2, true, 9, 3, 0xDCDCDC, true, false);
    EXPECT_EQ(QString::fromUtf8(TestEnv::ReadFile(path)).count(QStringLiteral("Запись от ")), 11 + 3);
}

TEST(OverdueReport, TitlesBandNumbersRowsAndPageSetup)
{
    REQUIRE_XLSX_READER();
    UiTest::App();
    CReportCtrl list;
    const char16_t *captions[] = {u"Документ", u"Срок", u"Исполнитель"};
    for (int id = 0; id < 3; ++id) {
        VReportColumnInfo info;
        info.caption = QString::fromUtf16(captions[id]);
        info.width = 120;
        list.InsertColumn(id, info);
        list.ActivateColumn(id, id);
    }
    for (int row = 0; row < 2; ++row) {
        list.AddItem();
        for (int column = 0; column < 3; ++column)
            list.SetItemText(row, column, QStringLiteral("р%1к%2").arg(row).arg(column));
    }
    const VSheet sheet = VOverdueReport::Build(list, QDate(2026, 12, 15));
    const QJsonObject dump = WriteAndRead(sheet);
    ASSERT_FALSE(dump.isEmpty());
    EXPECT_EQ(Strings(dump.value(QStringLiteral("merges"))),
              (QStringList{QStringLiteral("A13:C13"), QStringLiteral("A7:C7"), QStringLiteral("A8:C8"),
                           QStringLiteral("A9:C9")}));
    auto value = [&](const char *name) {
        return CellOf(dump, QString::fromLatin1(name)).value(QStringLiteral("value")).toVariant().toString();
    };
    EXPECT_EQ(value("A7"), QStringLiteral("Перечень"));
    EXPECT_EQ(CellOf(dump, QStringLiteral("A7")).value(QStringLiteral("size")).toDouble(), 12);
    EXPECT_EQ(value("A8"), QStringLiteral("документов и поручений, сроки исполнения которых истекли"));
    EXPECT_FALSE(CellOf(dump, QStringLiteral("A8")).value(QStringLiteral("bold")).toBool());
    EXPECT_EQ(value("A9"), QStringLiteral("по состоянию на 15.12.2026 г."));
    EXPECT_EQ(value("B11"), QStringLiteral("Срок"));
    EXPECT_EQ(CellOf(dump, QStringLiteral("B11")).value(QStringLiteral("border")).toString(), QStringLiteral("000000"));
    EXPECT_EQ(value("A13"), VOverdueReport::DepartmentName());
    EXPECT_EQ(CellOf(dump, QStringLiteral("C12")).value(QStringLiteral("fill")).toString(), QStringLiteral("C0C0C0"));
    EXPECT_EQ(value("C15"), QStringLiteral("3"));
    EXPECT_EQ(value("A16"), QStringLiteral("р0к0"));
    EXPECT_EQ(value("C17"), QStringLiteral("р1к2"));
    EXPECT_EQ(CellOf(dump, QStringLiteral("C17")).value(QStringLiteral("border")).toString(), QStringLiteral("000000"));
    EXPECT_TRUE(CellOf(dump, QStringLiteral("C17")).value(QStringLiteral("wrap")).toBool());
    EXPECT_TRUE(dump.value(QStringLiteral("titleRows")).toString().endsWith(QStringLiteral("$11:$11")))
        << dump.value(QStringLiteral("titleRows")).toString().toStdString();
    EXPECT_EQ(dump.value(QStringLiteral("orientation")).toString(), QStringLiteral("landscape"));
}
