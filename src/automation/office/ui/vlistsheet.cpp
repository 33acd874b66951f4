/*
 * Turns what a report control shows into a sheet held in memory. The header's order is read once
 * into a list of column ids and widths; then come the captions' row, the data rows in display
 * order and, last, the column widths. A row's style is settled first from its flags, the banding
 * and the options, and its cells take that style or a copy with changes. With a row callback, a
 * row is handed over and released as soon as it is complete, so the callback sees a sheet whose
 * column widths are not set yet; they are found on the returned sheet.
 */
#include "vlistsheet.h"

#include "cflatheaderctrl.h"
#include "creportctrl.h"
#include "vclientsettings.h"

namespace {

// Grey text: the spreadsheet's default palette entry 16.
constexpr int32_t kGreyText = 0x808080;
constexpr double kFontSize = 9;
constexpr int kPixelsPerCharacter = 8;

} // namespace

VListBanding VListBanding::FromSettings()
{
    VListBanding banding;
    // Without client settings the member defaults stay: banding on, step 2.
    if (const VClientSettings *settings = VClientSettings::Instance()) {
        banding.enabled = settings->m_BandingStepEnable;
        banding.step = settings->m_BandingStep;
        banding.colorRef = uint32_t(settings->m_ColorBanding);
    }
    return banding;
}

VSheet BuildListSheet(CReportCtrl &list, const VListExportOptions &options, const VListBanding &banding,
                      const std::function<void()> &step, const VListSheetPlacement &placement,
                      const VListRowDone &rowDone)
{
    bool going = true;
    // A row may be handed over only when its last cell is written, since it is released right
    // after. Once the callback answers false, going stays false: no further row is handed over and
    // the data loop ends.
    auto done = [&](VSheet &sheet, int row) {
        if (!rowDone || !going)
            return;
        going = rowDone(sheet, row);
        sheet.ReleaseRow(row);
    };
    auto advance = [&] {
        if (step)
            step();
    };
    const int headerRow = placement.headerRow;
    const int firstDataRow = placement.firstDataRow;

    VSheet sheet;
    CFlatHeaderCtrl *header = list.Header();
    const QList<int> order = header->GetOrderArray();
    const int columns = int(order.size());
    const int rows = list.GetItemCount();
    sheet.Reserve(rows + firstDataRow, columns);

    // A sheet column is a position in the header's order, but the list is asked for cells by
    // column id, which the header item keeps in lParam. With the order 2, 0, 1, sheet column 0
    // shows the column whose id is in header item 2.
    QList<int> columnIds;
    QList<int> widths;
    columnIds.reserve(columns);
    for (int position = 0; position < columns; ++position) {
        VHeaderItem item;
        header->GetItem(order.at(position), &item);
        columnIds.append(int(item.lParam));
        widths.append(item.width);
    }

    const QString fontName = list.font().family();
    VSheetStyle headerStyle;
    headerStyle.bold = true;
    if (rows == 0) {
        // The data font's range then reaches up into the captions' row.
        headerStyle.fontName = fontName;
        headerStyle.fontSize = kFontSize;
    }
    const int headerStyleIndex = sheet.AddStyle(headerStyle);
    for (int position = 0; position < columns; ++position) {
        VHeaderItem item;
        header->GetItem(order.at(position), &item);
        // A column whose header shows a picture keeps its caption in its
        // definition: the sheet has no picture there and names it.
        QString caption = item.text;
        if (caption.isEmpty()) {
            if (const VReportColumnDef *column = list.GetColumn(int(item.lParam)))
                caption = column->caption;
        }
        sheet.SetText(headerRow, position, caption.left(255), headerStyleIndex);
    }
    // A refusal already at the captions' row leaves the sheet without data rows, but the widths
    // are still set.
    done(sheet, headerRow);
    advance();
    advance(); // the data font

    const CReportCtrl::ExportCellCallback &callback = list.GetExportCellCallback();
    // The step must be positive here, as it is the divisor of the remainder taken for each row
    // below.
    const bool banded = banding.enabled != 0 && options.keepBanding != 0 && banding.step > 0;
    const int32_t bandFill = RgbOfColorRef(banding.colorRef);
    const int paletteSize = list.ColorCount();

    VSheetStyle rowStyle;
    for (int position = 0; position < rows && going; ++position) {
        // The list is queried with its own row number, while the sheet row and the banding follow
        // the display position, so a sorted list keeps its order and even stripes.
        const int row = list.RowAt(position);
        const int sheetRow = firstDataRow + position;
        VReportItemInfo rowInfo;
        rowInfo.row = row;
        rowInfo.mask = RCIF_ROWFLAGS | RCIF_TEXTCOLOR;
        list.GetItem(rowInfo);
        advance();

        // Starts afresh, or the bold, strike or fill of the row before would carry over.
        rowStyle = VSheetStyle();
        rowStyle.fontName = fontName;
        rowStyle.fontSize = kFontSize;
        rowStyle.borderColour = placement.rowBorder;
        if (options.wrapLines) {
            rowStyle.wrap = true;
            rowStyle.vAlign = VSheetStyle::VTop;
        }
        if (options.keepFormatting) {
            if (rowInfo.rowFlags & RCRF_GRAYED)
                rowStyle.fontColour = kGreyText;
            if (rowInfo.rowFlags & RCRF_BOLD)
                rowStyle.bold = true;
            if (rowInfo.rowFlags & RCRF_STRIKEOUT)
                rowStyle.strike = true;
        }
        // With step 2 the positions 1, 3, 5 are filled; with step 3 the positions 1, 2, 4, 5.
        if (banded && position % banding.step != 0)
            rowStyle.fill = bandFill;
        const int rowStyleIndex = sheet.AddStyle(rowStyle);
        // The row's own text colour, for the cells that have text.
        int textStyleIndex = rowStyleIndex;
        // An index outside the palette means no colour of its own. A valid one replaces the grey
        // of a greyed row, but only in cells with text.
        if (options.keepFormatting && rowInfo.textColor >= 0 && rowInfo.textColor < paletteSize) {
            VSheetStyle coloured = rowStyle;
            const QColor colour = list.GetColor(rowInfo.textColor);
            // Packs to 0xRRGGBB: red 255, green 128, blue 0 give 0xFF8000.
            coloured.fontColour = int32_t((colour.red() << 16) | (colour.green() << 8) | colour.blue());
            textStyleIndex = sheet.AddStyle(coloured);
        }

        for (int k = 0; k < columns; ++k) {
            VReportItemInfo cell;
            cell.row = row;
            cell.column = columnIds.at(k);
            cell.mask = RCIF_TEXT | RCIF_IMAGE;
            list.GetItem(cell);
            // An icon the owner draws as a mark of its own (the importance
            // "!", the signature's check mark) stands for the cell, whatever
            // words the list keeps beside it for the screen.
            if (cell.image >= 0 && callback) {
                QString text;
                QString font;
                uint32_t colour = 0;
                bool bold = false;
                callback(cell.column, row, cell.image, text, font, colour, bold);
                // An empty answer means the owner has no mark for this icon, and the cell falls
                // through to its ordinary text.
                if (!text.isEmpty()) {
                    // Built from the row's style, not from the coloured one, so the row's text
                    // colour does not reach the mark. Colour 0 counts as none given.
                    VSheetStyle own = rowStyle;
                    if (!font.isEmpty()) {
                        own.fontName = font;
                        own.fontSize = kFontSize;
                    }
                    if (bold)
                        own.bold = true;
                    if (colour != 0)
                        own.fontColour = RgbOfColorRef(colour);
                    sheet.SetText(sheetRow, k, text, sheet.AddStyle(own));
                    continue;
                }
            }
            if (!cell.text.isEmpty()) {
                QString text = cell.text;
                if (callback) {
                    QString font;
                    uint32_t colour = 0;
                    bool bold = false;
                    // Image -1 tells the owner that this is the cell's text, which it may rewrite
                    // in place. The font, colour and bold it sets are dropped here; the cell keeps
                    // the row's look.
                    callback(cell.column, row, -1, text, font, colour, bold);
                }
                sheet.SetText(sheetRow, k, text, textStyleIndex);
            } else {
                // An empty cell is styled too, so that border and band run on without gaps.
                sheet.SetStyle(sheetRow, k, rowStyleIndex);
            }
        }
        done(sheet, sheetRow);
    }
    advance();
    // Whole-number division: 100 pixels become 12 characters.
    for (int position = 0; position < columns; ++position)
        sheet.SetColumnWidth(position, widths.at(position) / kPixelsPerCharacter);
    advance();
    return sheet;
}
