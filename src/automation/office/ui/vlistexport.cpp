#include "vlistexport.h"

#include "cflatheaderctrl.h"
#include "creportctrl.h"
#include "vaskuser.h"
#include "vclientsettings.h"
#include "vdlgexcelexport.h"
#include "vdlgprogress.h"
#include "vhooks.h"
#include "vmarkuptext.h"
#include "voverduereport.h"
#include "vstringtable.h"
#include "vxlsxwriter.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>
#include <QtDebug>

namespace {

constexpr int kProgressTextId = 63329;
constexpr int kCannotExportId = 63855;
constexpr int kExportFailedId = 63327;

// Grey text: the spreadsheet's default palette entry 16.
constexpr int32_t kGreyText = 0x808080;
constexpr double kFontSize = 9;
constexpr int kPixelsPerCharacter = 8;

VHookSlot<std::function<bool(QWidget *, VListExportOptions &)>> &OptionsAskerSlot()
{
    static VHookSlot<std::function<bool(QWidget *, VListExportOptions &)>> slot;
    return slot;
}

VHookSlot<std::function<bool(const QString &)>> &FileOpenerSlot()
{
    static VHookSlot<std::function<bool(const QString &)>> slot;
    return slot;
}

VHookSlot<std::function<QString()>> &TargetFolderSlot()
{
    static VHookSlot<std::function<QString()>> slot;
    return slot;
}

void RegisterTexts()
{
    const struct {
        int id;
        const char16_t *text;
    } texts[] = {
        {kProgressTextId, u"Экспорт табличных данных в MS Excel...."},
        {kCannotExportId, u"Экспорт в Excel невозможен.\nОшибка при попытке создать объект Excel.Application:\n%s"},
        {kExportFailedId, u"Ошибка при экспорте правого вида в Excel: "},
        {64025, u"неизвестная ошибка"},
    };
    for (const auto &entry : texts) {
        if (!HasResString(entry.id))
            SetResString(entry.id, QString::fromUtf16(entry.text));
    }
}

bool AskOptions(QWidget *parent, VListExportOptions &options)
{
    if (const auto asker = OptionsAskerSlot().Get())
        return asker(parent, options);
    VDlgExcelExport dialog(parent, &options.keepFormatting, &options.keepBanding, &options.wrapLines);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

VListBanding VListBanding::FromSettings()
{
    VListBanding banding;
    if (const VClientSettings *settings = VClientSettings::Instance()) {
        banding.enabled = settings->m_BandingStepEnable;
        banding.step = settings->m_BandingStep;
        banding.colorRef = uint32_t(settings->m_ColorBanding);
    }
    return banding;
}

VSheet BuildListSheet(CReportCtrl &list, const VListExportOptions &options, const VListBanding &banding,
                      const std::function<void()> &step, const VListSheetPlacement &placement)
{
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
        sheet.SetText(headerRow, position, item.text.left(255), headerStyleIndex);
    }
    advance();
    advance(); // the data font

    const CReportCtrl::ExportCellCallback &callback = list.GetExportCellCallback();
    const bool banded = banding.enabled != 0 && options.keepBanding != 0 && banding.step > 0;
    const int32_t bandFill = RgbOfColorRef(banding.colorRef);
    const int paletteSize = list.ColorCount();

    VSheetStyle rowStyle;
    for (int position = 0; position < rows; ++position) {
        const int row = list.RowAt(position);
        const int sheetRow = firstDataRow + position;
        VReportItemInfo rowInfo;
        rowInfo.row = row;
        rowInfo.mask = RCIF_ROWFLAGS | RCIF_TEXTCOLOR;
        list.GetItem(rowInfo);
        advance();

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
        if (banded && position % banding.step != 0)
            rowStyle.fill = bandFill;
        const int rowStyleIndex = sheet.AddStyle(rowStyle);
        // The row's own text colour, for the cells that have text.
        int textStyleIndex = rowStyleIndex;
        if (options.keepFormatting && rowInfo.textColor >= 0 && rowInfo.textColor < paletteSize) {
            VSheetStyle coloured = rowStyle;
            const QColor colour = list.GetColor(rowInfo.textColor);
            coloured.fontColour = int32_t((colour.red() << 16) | (colour.green() << 8) | colour.blue());
            textStyleIndex = sheet.AddStyle(coloured);
        }

        for (int k = 0; k < columns; ++k) {
            VReportItemInfo cell;
            cell.row = row;
            cell.column = columnIds.at(k);
            cell.mask = RCIF_TEXT | RCIF_IMAGE;
            list.GetItem(cell);
            if (!cell.text.isEmpty()) {
                QString text = cell.text;
                if (callback) {
                    QString font;
                    uint32_t colour = 0;
                    bool bold = false;
                    callback(cell.column, row, -1, text, font, colour, bold);
                }
                sheet.SetText(sheetRow, k, text, textStyleIndex);
            } else if (cell.image >= 0 && callback) {
                QString text;
                QString font;
                uint32_t colour = 0;
                bool bold = false;
                callback(cell.column, row, cell.image, text, font, colour, bold);
                if (text.isEmpty()) {
                    sheet.SetStyle(sheetRow, k, rowStyleIndex);
                    continue;
                }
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
            } else {
                sheet.SetStyle(sheetRow, k, rowStyleIndex);
            }
        }
    }
    advance();
    for (int position = 0; position < columns; ++position)
        sheet.SetColumnWidth(position, widths.at(position) / kPixelsPerCharacter);
    advance();
    return sheet;
}

namespace VListExport {

QString TargetFolder()
{
    if (const auto folder = TargetFolderSlot().Get())
        return folder();
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

QString FileNameAt(const QDateTime &moment)
{
    return QStringLiteral("Экспорт-%1.xlsx").arg(moment.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

void ExportToExcel(CReportCtrl *list)
{
    if (!list)
        return;
    RegisterTexts();
    VListExportOptions options;
    if (!AskOptions(list, options))
        return;

    const int rows = list->GetItemCount();
    QPointer<VDlgProgress> progress = new VDlgProgress(rows + 7, list->window());
    progress->SetText(LoadResString(kProgressTextId));
    int counter = 1;
    progress->SetProgress(counter);
    progress->show();
    auto step = [&] {
        ++counter;
        // The bar moves in visible steps; redrawing it for every row of a
        // long list would cost more than the rows.
        if (progress && (counter % 512 == 0 || counter >= rows))
            progress->SetProgress(counter);
    };
    auto closeProgress = [&] {
        if (progress)
            progress->DestroyWindow();
    };

    auto report = [&](const QString &reason) {
        closeProgress();
        qWarning().noquote() << "list export:" << reason;
        QString text = LoadResString(kCannotExportId);
        text.replace(QStringLiteral("%s"), reason.left(255));
        AskUser(EscapeMarkup(text), QString(), VMB::IconHand);
    };

    QString error;
    const QString path = ReserveNewFile(TargetFolder(), FileNameAt(QDateTime::currentDateTime()), &error);
    if (path.isEmpty())
        return report(error);
    step();
    const VSheet sheet = BuildListSheet(*list, options, VListBanding::FromSettings(), step);
    if (!WriteXlsx(sheet, path, &error))
        return report(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), error));
    closeProgress();
    if (!OpenFile(path))
        report(QStringLiteral("файл %1 записан, но не открыт: нет программы для таблиц")
                   .arg(QDir::toNativeSeparators(path)));
}

bool OpenFile(const QString &path)
{
    if (const auto opener = FileOpenerSlot().Get())
        return opener(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void Install()
{
    RegisterTexts();
    CReportCtrl::SetExcelExportHandler([](CReportCtrl *list) { ExportToExcel(list); });
    CReportCtrl::SetOverdueReportHandler([](CReportCtrl *list) { VOverdueReport::Export(list); });
}

void SetOptionsAsker(std::function<bool(QWidget *, VListExportOptions &)> asker)
{
    OptionsAskerSlot().Set(std::move(asker));
}

void SetFileOpener(std::function<bool(const QString &)> opener)
{
    FileOpenerSlot().Set(std::move(opener));
}

void SetTargetFolder(std::function<QString()> folder)
{
    TargetFolderSlot().Set(std::move(folder));
}

} // namespace VListExport
