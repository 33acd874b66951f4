/*
 * Holds the fixed table of document columns and answers questions about it: position by id,
 * descriptor by id, header text or image, and the group an id belongs to. The lookups go through
 * the table, while the three group tests compare the id with the VDocColumn constants and never
 * read it. DefineDefaultDocumentColumns copies the rows into a layout, so later changes to that
 * layout leave the table as it is.
 */
#include "vdocumentcolumns.h"

#include "vformat.h"

#include <array>

namespace {

// One-letter names keep each table row on a single line. The array size is kDocumentColumnCount: a
// row too many does not compile, while a row too few leaves a zeroed descriptor at the end, which
// a lookup of id 0 would then find.
constexpr int32_t L = ColumnAlignLeft;
constexpr int32_t R = ColumnAlignRight;
constexpr int32_t C = ColumnAlignCentre;

// {type, title string, column id, width, alignment, shown}
constexpr std::array<ColumnDescriptor, kDocumentColumnCount> kColumns = {{
    {ColumnTypeImportance, 63204, 29, 14, C, 1},
    {ColumnTypeCompound, 63182, 28, 17, C, 1},
    {ColumnTypeSigned, 63224, 27, 20, C, 1},
    {ColumnTypeAssignment, 63229, 50, 21, C, 1},
    {ColumnTypeText, 63134, 80, 70, L, 0},
    {ColumnTypeText, 63192, 1, 200, L, 1},
    {ColumnTypeText, 63181, 19, 150, L, 1},
    {ColumnTypeText, 63228, 10, 70, L, 1},
    {ColumnTypeNumber, 63251, 2, 30, R, 1},
    {ColumnTypeDate, 63210, 5, 80, L, 1},
    {ColumnTypeText, 63205, 3, 90, L, 1},
    {ColumnTypeText, 63132, 4, 90, L, 1},
    {ColumnTypeText, 63187, 8, 150, L, 1},
    {ColumnTypeNumber, 63196, 7, 60, R, 1},
    {ColumnTypeText, 64230, 40, 200, L, 1},
    {ColumnTypeDate, 63185, 6, 80, L, 0},
    {ColumnTypeText, 63189, 21, 200, L, 0},
    {ColumnTypeText, 63252, 20, 200, L, 0},
    {ColumnTypeText, 63254, 11, 160, L, 0},
    {ColumnTypeText, 63198, 12, 160, L, 0},
    {ColumnTypeNumber, 63183, 18, 100, R, 0},
    {ColumnTypeDate, 63222, 31, 100, L, 0},
    {ColumnTypeText, 63223, 32, 200, L, 0},
    {ColumnTypeText, 63221, 33, 100, L, 0},
    {ColumnTypeNumber, 63212, 22, 100, R, 0},
    {ColumnTypeNumber, 63213, 23, 100, R, 0},
    {ColumnTypeNumber, 63135, 24, 100, R, 0},
    {ColumnTypeNumber, 63253, 25, 100, R, 0},
    {ColumnTypeNumber, 63206, 26, 100, R, 0},
    {ColumnTypeNumber, 63133, 34, 100, R, 0},
    {ColumnTypeNumber, 63225, 35, 100, R, 0},
    {ColumnTypeNumber, 63211, 36, 100, R, 0},
    {ColumnTypeNumber, 63201, 37, 100, R, 0},
    {ColumnTypeNumber, 63208, 38, 100, R, 0},
    {ColumnTypeText, 63217, 39, 120, L, 0},
    {ColumnTypeText, 63239, 81, 70, L, 0},
    {ColumnTypeText, 63248, 82, 70, L, 0},
    {ColumnTypeDate, 63249, 83, 70, L, 0},
    {ColumnTypeText, 63250, 84, 70, L, 0},
    {ColumnTypeText, 63243, 85, 70, L, 0},
    {ColumnTypeNumber, 63242, 86, 70, R, 0},
    {ColumnTypeNumber, 63238, 87, 70, R, 0},
    {ColumnTypeText, 63240, 88, 70, L, 0},
    {ColumnTypeText, 63246, 89, 70, L, 0},
    {ColumnTypeText, 63245, 90, 70, L, 0},
    {ColumnTypeDate, 63244, 91, 70, L, 0},
    {ColumnTypeText, 63241, 92, 70, L, 0},
    {ColumnTypeText, 63237, 93, 70, L, 0},
    {ColumnTypeText, 63235, 94, 170, L, 0},
    {ColumnTypeDate, 63236, 95, 70, L, 0},
    {ColumnTypeDate, 63247, 96, 70, L, 0},
    {ColumnTypeNumber, 63191, 9, 100, R, 0},
    {ColumnTypeText, 64162, 97, 70, C, 0},
}};

} // namespace

// The span views static storage, so it stays valid for the whole run and callers need not copy it.
std::span<const ColumnDescriptor> DocumentColumnTable()
{
    return kColumns;
}

int DocumentColumnIndex(int32_t columnId)
{
    // The position follows the row order and not the id: Name has id 1 but index 5, after the four
    // image columns and Category. Moving a row therefore changes the index of the rows around it.
    // An id outside the table, such as Folder (222), runs through to -1.
    for (size_t i = 0; i < kColumns.size(); ++i)
        if (kColumns[i].columnId == columnId)
            return int(i);
    return -1;
}

// The pointer leads into the constant table, so the caller must not delete it and may keep it.
const ColumnDescriptor *FindDocumentColumn(int32_t columnId)
{
    const int index = DocumentColumnIndex(columnId);
    return index < 0 ? nullptr : &kColumns[size_t(index)];
}

QString DocumentColumnCaption(const ColumnDescriptor &column)
{
    return GetColumnCaption(column.titleStringId);
}

QString DocumentColumnTooltip(const ColumnDescriptor &column)
{
    return GetColumnTooltip(column.titleStringId);
}

int DocumentColumnHeaderIcon(const ColumnDescriptor &column)
{
    // Only the four image kinds have a case here; text, number and date columns fall to 0 and use
    // their caption.
    switch (column.type) {
    case ColumnTypeSigned:
        return 566;
    case ColumnTypeCompound:
        return 554;
    case ColumnTypeImportance:
        return 584;
    case ColumnTypeAssignment:
        return 608;
    default:
        return 0;
    }
}

bool IsStatisticsColumn(int32_t columnId)
{
    // The ids form two ranges, 22 to 26 and 34 to 39. The gap matters: 27 to 29 are image columns
    // and 31 to 33 belong to the signature, so one range from Pages to PresentationFormat would be
    // wrong.
    return (columnId >= VDocColumn::Pages && columnId <= VDocColumn::Lines)
        || (columnId >= VDocColumn::Bytes && columnId <= VDocColumn::PresentationFormat);
}

bool IsSignatureColumn(int32_t columnId)
{
    return columnId == VDocColumn::Signed || columnId == VDocColumn::SignatureDate
        || columnId == VDocColumn::Resolution || columnId == VDocColumn::SignatureAuthor;
}

bool IsCardColumn(int32_t columnId)
{
    // Covers 81 to 96 without a gap. The neighbours Category (80) and Indexed (97) stay outside,
    // and a new card column needs an id within the range or a change here.
    return columnId >= VDocColumn::DocKind && columnId <= VDocColumn::ReturnDate;
}

void DefineDefaultDocumentColumns(ListColumns &columns)
{
    // Rows are added behind what the layout already holds. It is not cleared first, so a second
    // call on the same layout would leave 106 columns.
    for (const ColumnDescriptor &column : kColumns)
        columns.m_columns.append(column);
}
