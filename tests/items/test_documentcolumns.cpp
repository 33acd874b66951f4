/*
 * Pins down the built-in column table of the document list: which column ids it holds and in which
 * order, what a descriptor says about caption, tooltip, type, width, alignment and default
 * visibility, and which ids fall into the groups told apart by predicates. The checks reach
 * descriptors either by position or through the lookup by id, so the two ways must stay in step.
 * The last test shows the same table appended to a layout record.
 */
#include "vdocumentcolumns.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

TEST(DocumentColumns, TheTableHoldsFiftyThreeColumnsInTheirOrder)
{
    // The position in this array is the position in the table and does not follow the numbers: id
    // 1 stands at index 5 and id 9 at index 51. A column that is added, removed or moved in the
    // table has to be changed here too; a missing value would be zero-filled and fail the id
    // comparison.
    const int32_t ids[kDocumentColumnCount] = {29, 28, 27, 50, 80, 1,  19, 10, 2,  5,  3,  4,  8,  7,  40, 6,  21, 20,
                                               11, 12, 18, 31, 32, 33, 22, 23, 24, 25, 26, 34, 35, 36, 37, 38, 39, 81,
                                               82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 9,  97};
    const auto table = DocumentColumnTable();
    // An assertion and not an expectation, because the loop below runs to kDocumentColumnCount and
    // would read past the end of a shorter table.
    ASSERT_EQ(int(table.size()), kDocumentColumnCount);
    QSet<int32_t> seen;
    for (int i = 0; i < kDocumentColumnCount; ++i) {
        EXPECT_EQ(table[size_t(i)].columnId, ids[i]) << "position " << i;
        EXPECT_NE(table[size_t(i)].type, ColumnTypeEnd) << "position " << i;
        // The lookup by id has to lead back to the position just read, for id 1 to index 5.
        EXPECT_EQ(DocumentColumnIndex(ids[i]), i);
        // Stored layouts and comparisons name columns by id: one column each.
        EXPECT_FALSE(seen.contains(ids[i])) << ids[i];
        seen.insert(ids[i]);
    }
    // Neither 222 nor 13 is among the ids above. The index lookup answers -1 and the descriptor
    // lookup a null pointer, so a caller has to test the result before using it.
    EXPECT_EQ(DocumentColumnIndex(222), -1);
    EXPECT_EQ(FindDocumentColumn(13), nullptr);
}

TEST(DocumentColumns, ColumnsKeepTheirCaptionsKindsAndWidths)
{
    const struct
    {
        int32_t id;
        const char16_t *caption;
        const char16_t *tooltip;
        int32_t type;
        int32_t width;
        int32_t alignment;
        bool shown;
    } cases[] = {
        {29, u"Важность", u"Важность документа", ColumnTypeImportance, 14, ColumnAlignCentre, true},
        {1, u"Название", u"Название документа", ColumnTypeText, 200, ColumnAlignLeft, true},
        {19, u"Комментарии", u"Краткий комментарии к документу", ColumnTypeText, 150, ColumnAlignLeft, true},
        {2, u"Версия", u"Активная версия документа", ColumnTypeNumber, 30, ColumnAlignRight, true},
        {5, u"Изменен", u"Дата модификации активной версии документа", ColumnTypeDate, 80, ColumnAlignLeft, true},
        {3, u"Держатель", u"Пользователь, занявший документ", ColumnTypeText, 90, ColumnAlignLeft, true},
        {40, u"Распознавание", u"Текущее состояние распознавания", ColumnTypeText, 200, ColumnAlignLeft, true},
        {21, u"Описание", u"Описание документа", ColumnTypeText, 200, ColumnAlignLeft, false},
        {24, u"Символов", u"Символов", ColumnTypeNumber, 100, ColumnAlignRight, false},
        {84, u"Рег. № корреспондента", u"Рег. № корреспондента", ColumnTypeText, 70, ColumnAlignLeft, false},
        {96, u"Дата возврата", u"Дата возврата", ColumnTypeDate, 70, ColumnAlignLeft, false},
        {9, u"hDoc", u"hDoc", ColumnTypeNumber, 100, ColumnAlignRight, false},
        {97, u"Индексирован", u"Индексирован", ColumnTypeText, 70, ColumnAlignCentre, false},
    };
    for (const auto &c : cases) {
        const ColumnDescriptor *column = FindDocumentColumn(c.id);
        // Stops before the null pointer is used in the comparisons that follow; the streamed id
        // names the failing case.
        ASSERT_NE(column, nullptr) << c.id;
        EXPECT_EQ(DocumentColumnCaption(*column), QString::fromUtf16(c.caption)) << c.id;
        EXPECT_EQ(DocumentColumnTooltip(*column), QString::fromUtf16(c.tooltip)) << c.id;
        EXPECT_EQ(column->type, c.type) << c.id;
        EXPECT_EQ(column->width, c.width) << c.id;
        EXPECT_EQ(column->alignment, c.alignment) << c.id;
        // The descriptor stores this as a number, so it is reduced to yes or no first and any
        // nonzero value counts as shown.
        EXPECT_EQ(column->shown != 0, c.shown) << c.id;
    }
    // Every column has a caption in the string table.
    for (const ColumnDescriptor &column : DocumentColumnTable())
        EXPECT_FALSE(DocumentColumnCaption(column).isEmpty()) << column.columnId;
}

TEST(DocumentColumns, ImageColumnsShowAHeaderImage)
{
    const struct
    {
        int32_t id;
        int icon;
    } cases[] = {{27, 566}, {28, 554}, {29, 584}, {50, 608}, {1, 0}, {5, 0}};
    // Ids 1 and 5 stand for columns without a header image and expect 0. The lookup result is
    // dereferenced at once, so an id added to the cases must exist in the table.
    for (const auto &c : cases)
        EXPECT_EQ(DocumentColumnHeaderIcon(*FindDocumentColumn(c.id)), c.icon) << c.id;
}

TEST(DocumentColumns, GroupsThatCostARequestPerRow)
{
    QList<int32_t> statistics;
    QList<int32_t> signature;
    QList<int32_t> card;
    // The groups are gathered by walking the table, which puts the expected lists in table order:
    // 27 comes before 31 because it stands at index 2.
    for (const ColumnDescriptor &column : DocumentColumnTable()) {
        if (IsStatisticsColumn(column.columnId))
            statistics.append(column.columnId);
        if (IsSignatureColumn(column.columnId))
            signature.append(column.columnId);
        if (IsCardColumn(column.columnId))
            card.append(column.columnId);
    }
    EXPECT_EQ(statistics, (QList<int32_t>{22, 23, 24, 25, 26, 34, 35, 36, 37, 38, 39}));
    EXPECT_EQ(signature, (QList<int32_t>{27, 31, 32, 33}));
    EXPECT_EQ(card.size(), 16);
}

TEST(DocumentColumns, DefaultLayoutAppendsTheWholeTable)
{
    ListColumns layout;
    // A column already in the layout has to survive. The defaults go behind it, so entry 0 of the
    // table lands at index 1 and the total is one more than the table holds.
    layout.m_columns.append({ColumnTypeText, 1, 500, 10, ColumnAlignLeft, 1});
    DefineDefaultDocumentColumns(layout);
    ASSERT_EQ(layout.m_columns.size(), 1 + kDocumentColumnCount);
    EXPECT_EQ(layout.m_columns[1], DocumentColumnTable()[0]);
    EXPECT_EQ(layout.m_columns.last(), DocumentColumnTable()[kDocumentColumnCount - 1]);
}

} // namespace
