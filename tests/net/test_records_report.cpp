/*
 * Checks the records exchanged for reports: the period, the filter and the rows of several report
 * tables. Each is compared with bytes written out by hand and then read back. The row types also
 * turn their numbers into display cells, where some columns are calculated and not stored, so wire
 * order and column order are tested separately.
 */
#include "vreportrecords.h"

#include "memoryio.h"
#include "wirebytes.h"

#include <gtest/gtest.h>

namespace {

TEST(ReportPeriodTest, RawAndBlobForms)
{
    const VReportPeriod period(VServerTime::FromFields(2024, 1, 1, 0, 0, 0), VServerTime::FromFields(2024, 3, 31, 0, 0, 0), 2);
    // Two times of 16 bytes and one 4-byte number give the 36 that precedes the blob form.
    const QByteArray image = WireBytes().Time(2024, 1, 1, 0, 0, 0).Time(2024, 3, 31, 0, 0, 0).I32(2);
    MemoryIO io;
    ASSERT_EQ(period.Put(io), 0);
    ASSERT_EQ(period.PutBlob(io), 0);
    EXPECT_EQ(io.Data(), WireBytes().Raw(image).I32(36).Raw(image).Bytes());
    // Both forms lie one after the other in the same stream, so they must be read in the order
    // they were written. A raw read that took too much or too little would also break the blob
    // read.
    VReportPeriod raw;
    VReportPeriod blob;
    ASSERT_EQ(raw.Get(io), 0);
    ASSERT_EQ(blob.GetBlob(io), 0);
    EXPECT_EQ(raw, period);
    EXPECT_EQ(blob, period);
}

TEST(ReportFilterTest, TheFirstReferenceDoesNotTravel)
{
    VReportFilter filter;
    EXPECT_FALSE(filter.IsGiven());
    filter.SetObject(VURL("F3"));
    EXPECT_TRUE(filter.IsGiven());
    // Every text and date gets its own value, so two fields swapped on the wire cannot go
    // unnoticed.
    for (int i = 0; i < 6; ++i) {
        filter.SetText(i, QStringLiteral("т%1").arg(i));
        filter.SetDate(i, VServerTime::FromFields(2020 + i, 1, 1, 0, 0, 0));
    }
    filter.SetSecondObject(VURL("U26"));
    // Texts and dates are interleaved: texts 0 to 2, dates 0 and 1, text 3, dates 2 and 3, texts 4
    // and 5, the second reference, dates 4 and 5. Of the two references just the second is here.
    const QByteArray expected = WireBytes()
                                    .Str(QStringLiteral("т0")).Str(QStringLiteral("т1")).Str(QStringLiteral("т2"))
                                    .Time(2020, 1, 1, 0, 0, 0).Time(2021, 1, 1, 0, 0, 0)
                                    .Str(QStringLiteral("т3"))
                                    .Time(2022, 1, 1, 0, 0, 0).Time(2023, 1, 1, 0, 0, 0)
                                    .Str(QStringLiteral("т4")).Str(QStringLiteral("т5"))
                                    .Url("U26")
                                    .Time(2024, 1, 1, 0, 0, 0).Time(2025, 1, 1, 0, 0, 0);
    EXPECT_EQ(PackedOf(filter), expected);

    MemoryIO io;
    ASSERT_EQ(filter.Put(io), 0);
    VReportFilter back;
    ASSERT_EQ(back.Get(io), 0);
    // The receiver ends up without the first reference and has to get it some other way. It is set
    // by hand next so that the comparison covers the remaining fields.
    EXPECT_FALSE(back.GetObject().IsSet());
    back.SetObject(filter.GetObject());
    EXPECT_EQ(back, filter);

    VReportFilter dated;
    // A single date, even the last one, is enough for the filter to count as given.
    dated.SetDate(5, VServerTime::FromFields(2024, 1, 1, 0, 0, 0));
    EXPECT_TRUE(dated.IsGiven());
}

TEST(ReportRowTest, RegistrationRowShowsSixColumnsWithoutCarriageReturns)
{
    // The row has seven texts but six columns. The seventh is part of the record, yet it has
    // neither a cell nor a title.
    VRegistrationRow row;
    for (int i = 0; i < 7; ++i)
        row.SetText(i, QStringLiteral("a\r\nb%1").arg(i));
    EXPECT_EQ(row.CellText(0), QStringLiteral("a\nb0"));
    EXPECT_TRUE(row.CellText(6).isEmpty());
    EXPECT_EQ(VRegistrationRow::ColumnTitle(0), QStringLiteral("Дата, Регистрационный индекс"));
    EXPECT_EQ(VRegistrationRow::ColumnTitle(5), QStringLiteral("Ход исполнения документа"));
    EXPECT_TRUE(VRegistrationRow::ColumnTitle(6).isEmpty());
    // Seven empty strings, each just a 4-byte length: 7 * 4 = 28.
    EXPECT_EQ(PackedOf(VRegistrationRow()), QByteArray(28, '\0'));

    MemoryIO io;
    ASSERT_EQ(io.PutArray(QList<VRegistrationRow>{row, VRegistrationRow()}), 0);
    QList<VRegistrationRow> back;
    ASSERT_EQ(io.GetArray(back), 0);
    EXPECT_EQ(back, (QList<VRegistrationRow>{row, VRegistrationRow()}));
}

TEST(ReportRowTest, ExecutionByDepartment)
{
    VDepartmentExecutionRow row;
    // Two empty strings and three numbers, 5 * 4 = 20 bytes. The calculated on-time figure is not
    // among them.
    EXPECT_EQ(PackedOf(row), QByteArray(20, '\0'));
    // A count of zero is displayed as a dash, in the calculated column as well.
    for (int column = 2; column < 6; ++column)
        EXPECT_EQ(row.CellText(column), QStringLiteral("-")) << column;

    row.SetDepartment(QStringLiteral("Отдел\r кадров"));
    row.SetHead(QStringLiteral("Петров"));
    row.SetTotal(10);
    row.SetNotExecuted(2);
    row.SetLate(3);
    // Column 3 is total minus late minus not executed: 10 - 3 - 2 = 5. The carriage return is
    // dropped for display alone; the packed form below still contains it.
    const QString cells[] = {QStringLiteral("Отдел кадров"), QStringLiteral("Петров"), QStringLiteral("10"),
                             QStringLiteral("5"), QStringLiteral("3"), QStringLiteral("2")};
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(row.CellText(column), cells[column]) << column;
    EXPECT_EQ(VDepartmentExecutionRow::ColumnTitle(3), QStringLiteral("Исполнено в установленные сроки"));
    // The wire carries total, not executed, late, whereas the columns show late before not
    // executed.
    EXPECT_EQ(PackedOf(row), WireBytes().Str(QStringLiteral("Отдел\r кадров")).Str(QStringLiteral("Петров"))
                                 .I32(10).I32(2).I32(3).Bytes());

    MemoryIO io;
    ASSERT_EQ(row.Put(io), 0);
    VDepartmentExecutionRow back;
    ASSERT_EQ(back.Get(io), 0);
    EXPECT_EQ(back, row);

    // All done on time, nothing late: the on-time column shows the count.
    row.SetNotExecuted(0);
    row.SetLate(0);
    // With both deductions at zero, 10 - 0 - 0 leaves the full total.
    EXPECT_EQ(row.CellText(3), QStringLiteral("10"));
    EXPECT_EQ(row.CellText(4), QStringLiteral("-"));
}

TEST(ReportRowTest, NamedFlag)
{
    const VNamedFlag flag(QStringLiteral("Срочно"), 1);
    EXPECT_EQ(PackedOf(flag), WireBytes().Str(QStringLiteral("Срочно")).I32(1).Bytes());
    // An empty name is its 4-byte length, and the flag adds 4 more.
    EXPECT_EQ(PackedOf(VNamedFlag()).size(), 8);
    MemoryIO io;
    ASSERT_EQ(flag.Put(io), 0);
    VNamedFlag back;
    ASSERT_EQ(back.Get(io), 0);
    EXPECT_EQ(back, flag);
}

TEST(ReportRowTest, ExecutionTable)
{
    VExecutionTable table;
    // The name length plus three arrays of 50 numbers: 4 + 3 * 50 * 4 = 604.
    EXPECT_EQ(PackedOf(table), QByteArray(604, '\0'));
    table.SetName(QStringLiteral("Итого"));
    table.SetTotal(0, 10);
    table.SetNotExecuted(0, 2);
    table.SetLate(0, 3);
    table.SetTotal(49, 1);
    // Slots run from 0 to 49. Setting slot 50 must be ignored, and the byte comparison below would
    // show a 99 written into a neighbouring array.
    table.SetTotal(50, 99); // no such slot
    WireBytes expected;
    // The numbers travel array by array, not slot by slot: 50 totals, then 50 not-executed counts,
    // then 50 late counts. The 48 zeros lie between slot 0 and slot 49.
    expected.Str(QStringLiteral("Итого")).I32(10).Zeros(48 * 4).I32(1).I32(2).Zeros(49 * 4).I32(3).Zeros(49 * 4);
    EXPECT_EQ(PackedOf(table), expected.Bytes());

    // One name column and four per slot: 1 + 50 * 4 = 201. Slot s begins at column 1 + 4 * s,
    // which puts slot 49 at 197.
    EXPECT_EQ(VExecutionTable::kColumnCount, 201);
    EXPECT_EQ(table.CellText(0), QStringLiteral("Итого"));
    EXPECT_EQ(table.CellText(1), QStringLiteral("10"));
    EXPECT_EQ(table.CellText(2), QStringLiteral("5"));
    EXPECT_EQ(table.CellText(3), QStringLiteral("3"));
    EXPECT_EQ(table.CellText(4), QStringLiteral("2"));
    EXPECT_EQ(table.CellText(5), QStringLiteral("-"));
    EXPECT_EQ(table.CellText(197), QStringLiteral("1"));
    // Slot 49 has a total of 1 and no deductions, so its on-time cell is 1 - 0 - 0 = 1.
    EXPECT_EQ(table.CellText(198), QStringLiteral("1"));
    // The last column is 200, and the index after it gives an empty text.
    EXPECT_TRUE(table.CellText(201).isEmpty());
    const QString titles[] = {QStringLiteral("всего"), QStringLiteral("в срок"), QStringLiteral("с нарушениями"),
                              QStringLiteral("не исполнено")};
    // The four titles repeat for each slot; the first and the last slot are compared.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(VExecutionTable::ColumnTitle(1 + k), titles[k]);
        EXPECT_EQ(VExecutionTable::ColumnTitle(197 + k), titles[k]);
    }
    EXPECT_TRUE(VExecutionTable::ColumnTitle(0).isEmpty());

    MemoryIO io;
    ASSERT_EQ(io.PutArray(QList<VExecutionTable>{table}), 0);
    QList<VExecutionTable> back;
    ASSERT_EQ(io.GetArray(back), 0);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0], table);
}

} // namespace
