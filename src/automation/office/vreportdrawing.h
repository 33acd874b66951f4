#pragma once

#include <QString>

#include <cstdint>

class VSheet;

// Blocks of the customer's printed reports drawn on a sheet: merged title
// cells, numbered column rows and department blocks with page breaks. Rows
// and columns are 0-based. Each step is written to the automation log, so
// the log shows how far a report got.
namespace VReportDrawing {

// Spreadsheet alignment values as the reports pass them.
inline constexpr int kAlignCentre = -4108;
inline constexpr int kAlignLeft = -4131;
inline constexpr int kAlignRight = -4152;

void SetCell(VSheet &sheet, int column, int row, const QString &text, bool bold, int fontSize);
// Merges columns x rows cells from (firstColumn, row) and writes the text.
void SetMergedCell(VSheet &sheet, int row, const QString &text, bool bold, int fontSize, int columns, int rows,
                   int horizontalAlign, int firstColumn, const QString &numberFormat = QString());
// A manual page break above the row.
void MakePageBreak(VSheet &sheet, int rowStart);
// A department block from rowStart: (after a page break unless it is the
// first) its name in a grey band over three rows and the column numbers in
// the fourth.
void DrawDepartment(VSheet &sheet, const QString &name, int rowStart, bool bold, int fontSize, int columns,
                    uint32_t greyColorRef, bool firstDepartment, bool needPageBreak);
// "-" for 0, else the count.
QString FormatCountOrDash(int count);

} // namespace VReportDrawing
