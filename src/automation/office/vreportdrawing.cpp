/*
 * Lays out report blocks on a VSheet by merging ranges, setting texts and looks, and recording
 * page breaks. DrawDepartment is built from SetMergedCell and SetCell; all of them change looks
 * through VSheet::ModifyStyle, so each step adds to the style that earlier steps left. Nothing is
 * kept between calls: the caller supplies the rows and says which department is first.
 */
#include "vreportdrawing.h"

#include "vautomationlog.h"
#include "vsheet.h"

namespace {

// Any value other than the three known constants falls back to general alignment and is not
// refused.
uint8_t AlignOf(int value)
{
    switch (value) {
    case VReportDrawing::kAlignCentre: return VSheetStyle::HCentre;
    case VReportDrawing::kAlignLeft: return VSheetStyle::HLeft;
    case VReportDrawing::kAlignRight: return VSheetStyle::HRight;
    default: return VSheetStyle::HGeneral;
    }
}

void Log(const char *step)
{
    // Some step texts contain Cyrillic, so the bytes are decoded as UTF-8.
    LogAutomationError(QString::fromUtf8(step));
}

} // namespace

namespace VReportDrawing {

// Column comes before row here, the reverse of VSheet's own order. SetText gets no style index, so
// the bold and size just set stay.
void SetCell(VSheet &sheet, int column, int row, const QString &text, bool bold, int fontSize)
{
    sheet.ModifyStyle(row, column, row, column, [&](VSheetStyle &style) {
        style.bold = bold;
        style.fontSize = fontSize;
    });
    sheet.SetText(row, column, text);
}

void SetMergedCell(VSheet &sheet, int row, const QString &text, bool bold, int fontSize, int columns, int rows,
                   int horizontalAlign, int firstColumn, const QString &numberFormat)
{
    // Bounds are inclusive: 6 columns from column 0 end at column 5. Both counts must therefore be
    // at least 1.
    const int lastColumn = firstColumn + columns - 1;
    const int lastRow = row + rows - 1;
    // Across for one row merges each row on its own, which for one row is
    // the same block.
    sheet.Merge(VSheetMerge{row, firstColumn, lastRow, lastColumn});
    Log("after SetMergedCell range.Merge");
    if (!numberFormat.isEmpty()) {
        sheet.ModifyStyle(row, firstColumn, lastRow, lastColumn,
                          [&](VSheetStyle &style) { style.numberFormat = numberFormat; });
        Log("after SetMergedCell range.SetNumberFormatLocal");
    }
    // Only the top-left cell takes the text, while the style changes cover the whole block.
    sheet.SetText(row, firstColumn, text);
    Log("after SetMergedCell range.SetValue( COleVariant( text ) );");
    sheet.ModifyStyle(row, firstColumn, lastRow, lastColumn, [&](VSheetStyle &style) { style.bold = bold; });
    Log("after SetMergedCell font.SetBold");
    sheet.ModifyStyle(row, firstColumn, lastRow, lastColumn, [&](VSheetStyle &style) { style.fontSize = fontSize; });
    Log("after SetMergedCell font.SetSize( COleVariant((short)fontSize) );");
    sheet.ModifyStyle(row, firstColumn, lastRow, lastColumn,
                      [&](VSheetStyle &style) { style.hAlign = AlignOf(horizontalAlign); });
    Log("after SetMergedCell range.SetHorizontalAlignment( COleVariant( (short)horAlign ) );");
}

void MakePageBreak(VSheet &sheet, int rowStart)
{
    LogAutomationError(QStringLiteral("MakePageBreak begin rowStart=%1").arg(rowStart));
    sheet.AddPageBreak(rowStart);
    // One AddPageBreak call does the work of both logged steps, so the entries follow each other
    // directly.
    Log("after MakePageBreak hPageBreak = hPageBreaks.Add(rangeTemp);");
    Log("after MakePageBreak hPageBreak.SetType( (long)(-4135) );");
}

void DrawDepartment(VSheet &sheet, const QString &name, int rowStart, bool bold, int fontSize, int columns,
                    uint32_t greyColorRef, bool firstDepartment, bool needPageBreak)
{
    // The first department never gets a break, whatever needPageBreak says.
    const bool breakBefore = !firstDepartment && needPageBreak;
    if (breakBefore) {
        // The blank merged row lies directly above the block, so rowStart must be at least 1 when
        // a break is drawn.
        SetMergedCell(sheet, rowStart - 1, QString(), bold, fontSize, columns, 1, kAlignCentre, 0);
        Log("after DrawDepartment  if (!firstDepartment && bNeedPageBreak) SetMergedCell");
    }
    SetMergedCell(sheet, rowStart + 1, name, bold, fontSize, columns, 1, kAlignCentre, 0);
    Log("after DrawDepartment серая полоса ниже заголовков SetMergedCell");
    if (breakBefore) {
        sheet.AddPageBreak(rowStart);
        Log("after DrawDepartment if (!firstDepartment && bNeedPageBreak) hPageBreak = hPageBreaks.Add(rangeTemp);");
        Log("after DrawDepartment if (!firstDepartment && bNeedPageBreak) hPageBreak.SetType( (long)(-4135) );");
    }
    const int32_t grey = RgbOfColorRef(greyColorRef);
    // With rowStart 10 the band fills rows 10 to 12, the name stands in row 11 and the numbers in
    // row 13. Only the fill changes, so the name keeps its font and centring.
    sheet.ModifyStyle(rowStart, 0, rowStart + 2, columns - 1, [&](VSheetStyle &style) { style.fill = grey; });
    Log("after DrawDepartment interior.SetColor( COleVariant( (long)(grayStringColor) ) ); ");
    for (int i = 0; i < columns; ++i) {
        SetCell(sheet, i, rowStart + 3, QString::number(i + 1), bold, fontSize);
        Log("after DrawDepartment // рисуем цифры с номерами колонок SetCell( sheet, iColumn, rowStart + 3, strNum, "
            "bold, fontSize );");
    }
    const int numbers = rowStart + 3;
    sheet.ModifyStyle(numbers, 0, numbers, columns - 1, [](VSheetStyle &style) { style.hAlign = VSheetStyle::HCentre; });
    Log("after DrawDepartment range.SetHorizontalAlignment( COleVariant( (short)(-4108) ) );");
    // Black is 0, which differs from -1 for no border, so this one assignment gives each number
    // cell its frame.
    sheet.ModifyStyle(numbers, 0, numbers, columns - 1, [](VSheetStyle &style) { style.borderColour = 0x000000; });
    Log("after DrawDepartment borders.SetColorIndex");
    Log("after DrawDepartment borders.SetLineStyle");
    Log("after DrawDepartment borders.SetWeight");
}

QString FormatCountOrDash(int count)
{
    return count == 0 ? QStringLiteral("-") : QString::number(count);
}

} // namespace VReportDrawing
