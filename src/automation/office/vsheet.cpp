/*
 * Stores a worksheet as rows of cells that grow on demand, with each cell holding an index into a
 * shared list of styles. Writes go through At, which enlarges the grid, while Cell only looks and
 * never adds anything. Changing a look finds or adds a whole style and repoints the cell, so cells
 * sharing the old style are unaffected.
 */
#include "vsheet.h"

#include <utility>

// Every field that operator== compares is hashed here; a field added to the style belongs in this
// list too.
size_t qHash(const VSheetStyle &style, size_t seed)
{
    return qHashMulti(seed, style.bold, style.strike, style.wrap, style.hAlign, style.vAlign, style.fontName,
                      style.fontSize, style.fontColour, style.fill, style.borderColour, style.numberFormat);
}

VSheet::VSheet()
{
    // New cells carry style index 0, so the plain style must be added before any other.
    AddStyle(VSheetStyle());
}

int VSheet::AddStyle(const VSheetStyle &style)
{
    // Equal looks share one index. Styles are never removed, so an index stays valid for the
    // sheet's life.
    const auto it = m_styleIndex.constFind(style);
    if (it != m_styleIndex.constEnd())
        return it.value();
    m_styles.append(style);
    const int index = int(m_styles.size()) - 1;
    m_styleIndex.insert(style, index);
    return index;
}

void VSheet::Reserve(int rows, int columns)
{
    m_rows.reserve(size_t(qMax(rows, 0)));
    // The column figure is only remembered; At applies it when a row gets its first cell. RowCount
    // and ColumnCount do not change.
    m_reservedColumns = qMax(columns, 0);
}

VSheetCell &VSheet::At(int row, int column)
{
    Q_ASSERT(row >= 0 && column >= 0);
    // Rows grow separately and may differ in length. Growth can move cells, so a returned
    // reference must not be kept across another call.
    if (row >= int(m_rows.size()))
        m_rows.resize(size_t(row) + 1);
    auto &cells = m_rows[size_t(row)];
    if (column >= int(cells.size())) {
        if (cells.empty() && m_reservedColumns > column)
            cells.reserve(size_t(m_reservedColumns));
        cells.resize(size_t(column) + 1);
    }
    m_columnCount = qMax(m_columnCount, column + 1);
    return cells[size_t(column)];
}

void VSheet::SetText(int row, int column, const QString &text, int style)
{
    VSheetCell &cell = At(row, column);
    cell.text = text;
    // The flag decides which value counts; an earlier number may remain in the cell.
    cell.isNumber = false;
    cell.present = true;
    if (style >= 0)
        cell.style = style;
}

void VSheet::SetNumber(int row, int column, double value, int style)
{
    VSheetCell &cell = At(row, column);
    cell.text.clear();
    cell.number = value;
    cell.isNumber = true;
    cell.present = true;
    if (style >= 0)
        cell.style = style;
}

void VSheet::SetStyle(int row, int column, int style)
{
    VSheetCell &cell = At(row, column);
    cell.style = style;
    cell.present = true;
}

// Null means no cell is stored there; a returned cell may still be an unwritten filler with
// present false.
const VSheetCell *VSheet::Cell(int row, int column) const
{
    if (row < 0 || row >= int(m_rows.size()) || column < 0)
        return nullptr;
    const auto &cells = m_rows[size_t(row)];
    return column < int(cells.size()) ? &cells[size_t(column)] : nullptr;
}

void VSheet::ModifyStyle(int firstRow, int firstColumn, int lastRow, int lastColumn,
                         const std::function<void(VSheetStyle &)> &change)
{
    // A range is the same whichever corners name it.
    if (firstRow > lastRow)
        std::swap(firstRow, lastRow);
    if (firstColumn > lastColumn)
        std::swap(firstColumn, lastColumn);
    if (firstRow < 0 || firstColumn < 0)
        return;
    QHash<int, int> changed; // old style -> new style
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            VSheetCell &cell = At(row, column);
            // The change runs once per distinct old style, not per cell: 18 plain cells need one
            // call. It must therefore depend on the style alone.
            auto it = changed.constFind(cell.style);
            if (it == changed.constEnd()) {
                VSheetStyle style = Style(cell.style);
                change(style);
                it = changed.insert(cell.style, AddStyle(style));
            }
            cell.style = it.value();
            cell.present = true;
        }
    }
}

void VSheet::SetColumnWidth(int column, double width)
{
    if (column < 0)
        return;
    // Skipped columns get -1, the default width: setting column 3 first stores three such entries
    // before it.
    while (m_widths.size() <= column)
        m_widths.append(-1);
    m_widths[column] = width;
    m_columnCount = qMax(m_columnCount, column + 1);
}

double VSheet::ColumnWidth(int column) const
{
    return column >= 0 && column < m_widths.size() ? m_widths.at(column) : -1;
}

bool MakeExcelCellName(int column, int row, QString &name)
{
    // The limit is 702 columns: 26 with one letter and 676 with two.
    if (column < 0 || row < 1 || column >= 27 * 26)
        return false;
    QString letters;
    // Column 26 gives 64 + 1, "A", then "A" again, so "AA"; column 701 gives "ZZ".
    if (column / 26 != 0)
        letters += QChar(64 + column / 26);
    letters += QChar('A' + column % 26);
    name = letters + QString::number(row + 1);
    return true;
}
