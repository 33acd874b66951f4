#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// The look of a cell. Colours are 0xRRGGBB, -1 for none.
struct VSheetStyle
{
    enum HAlign : uint8_t { HGeneral, HLeft, HCentre, HRight };
    enum VAlign : uint8_t { VDefault, VTop, VCentre, VBottom };

    bool bold = false;
    bool strike = false;
    bool wrap = false;
    uint8_t hAlign = HGeneral;
    uint8_t vAlign = VDefault;
    QString fontName;      // empty: the workbook's default
    double fontSize = 0;   // 0: the workbook's default
    int32_t fontColour = -1;
    int32_t fill = -1;
    int32_t borderColour = -1; // a thin border on every side in this colour
    QString numberFormat;

    bool operator==(const VSheetStyle &other) const = default;
};

size_t qHash(const VSheetStyle &style, size_t seed = 0);

struct VSheetCell
{
    QString text;
    double number = 0;
    bool isNumber = false;
    bool present = false; // written: a value, or a styled blank
    int style = 0;
};

// Cells joined into one: 0-based inclusive bounds.
struct VSheetMerge
{
    int firstRow = 0;
    int firstColumn = 0;
    int lastRow = 0;
    int lastColumn = 0;
};

// A neutral worksheet: what a list or a report puts in the cells of a
// spreadsheet, independent of the file format that receives it. Rows and
// columns are 0-based (row 0 is the sheet's row 1, column 0 is column A).
// Style 0 is the plain look.
class VSheet
{
public:
    VSheet();

    // The index of the style, added when new.
    int AddStyle(const VSheetStyle &style);
    const VSheetStyle &Style(int index) const { return m_styles.at(index); }
    int StyleCount() const { return int(m_styles.size()); }

    void SetText(int row, int column, const QString &text, int style = -1);
    void SetNumber(int row, int column, double value, int style = -1);
    // Styles a cell without changing its value (a blank cell when empty).
    void SetStyle(int row, int column, int style);
    const VSheetCell *Cell(int row, int column) const;
    // Changes the look of every cell of the block (0-based, inclusive), as a
    // spreadsheet formats a range: the cells keep their values.
    void ModifyStyle(int firstRow, int firstColumn, int lastRow, int lastColumn,
                     const std::function<void(VSheetStyle &)> &change);
    // Room for this many rows and columns before a long fill.
    void Reserve(int rows, int columns);

    int RowCount() const { return int(m_rows.size()); }
    int ColumnCount() const { return m_columnCount; }
    const std::vector<VSheetCell> &Row(int row) const { return m_rows.at(size_t(row)); }
    // Frees the cells of a row already written out (the row stays, empty).
    void ReleaseRow(int row)
    {
        if (row >= 0 && row < int(m_rows.size()))
            std::vector<VSheetCell>().swap(m_rows[size_t(row)]);
    }

    // Column width in characters; negative: the default.
    void SetColumnWidth(int column, double width);
    double ColumnWidth(int column) const;
    const QList<double> &ColumnWidths() const { return m_widths; }

    void Merge(const VSheetMerge &merge) { m_merges.append(merge); }
    const QList<VSheetMerge> &Merges() const { return m_merges; }
    // A page break above the row.
    void AddPageBreak(int row) { m_pageBreaks.append(row); }
    const QList<int> &PageBreaks() const { return m_pageBreaks; }

    // Page setup for printing.
    bool landscape = false;
    int repeatFirstRow = -1; // rows printed at the top of every page
    int repeatLastRow = -1;
    // Margins in centimetres; negative: the default.
    double marginLeft = -1, marginTop = -1, marginRight = -1, marginBottom = -1;
    QString sheetName;

private:
    VSheetCell &At(int row, int column);

    std::vector<std::vector<VSheetCell>> m_rows;
    int m_columnCount = 0;
    int m_reservedColumns = 0;
    QList<VSheetStyle> m_styles;
    QHash<VSheetStyle, int> m_styleIndex;
    QList<double> m_widths;
    QList<VSheetMerge> m_merges;
    QList<int> m_pageBreaks;
};

// The spreadsheet name of a cell from its 0-based column and row: the column
// letters (A..Z, then two letters up to ZZ) and the row number from 1 (column
// 2, row 1 is "C2"). False, and the name untouched, for a negative column or
// a row below 1; columns beyond ZZ are refused as well.
bool MakeExcelCellName(int column, int row, QString &name);

// Windows colour values (0x00BBGGRR) and the sheet's 0xRRGGBB.
inline int32_t RgbOfColorRef(uint32_t colorRef)
{
    return int32_t(((colorRef & 0xFF) << 16) | (colorRef & 0xFF00) | ((colorRef >> 16) & 0xFF));
}
