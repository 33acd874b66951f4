#include "vxlsxwriter.h"

#include "vsheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kInchesPerCm = 1 / 2.54; // the library takes inches

uint8_t HorizontalOf(uint8_t align)
{
    switch (align) {
    case VSheetStyle::HLeft: return LXW_ALIGN_LEFT;
    case VSheetStyle::HCentre: return LXW_ALIGN_CENTER;
    case VSheetStyle::HRight: return LXW_ALIGN_RIGHT;
    default: return LXW_ALIGN_NONE;
    }
}

uint8_t VerticalOf(uint8_t align)
{
    switch (align) {
    case VSheetStyle::VTop: return LXW_ALIGN_VERTICAL_TOP;
    case VSheetStyle::VCentre: return LXW_ALIGN_VERTICAL_CENTER;
    case VSheetStyle::VBottom: return LXW_ALIGN_VERTICAL_BOTTOM;
    default: return LXW_ALIGN_NONE;
    }
}

// The library takes 0 for "no colour"; black has its own value.
lxw_color_t ColourOf(int32_t rgb)
{
    return rgb == 0 ? LXW_COLOR_BLACK : lxw_color_t(rgb);
}

lxw_format *MakeFormat(lxw_workbook *workbook, const VSheetStyle &style)
{
    lxw_format *format = workbook_add_format(workbook);
    if (!format)
        return nullptr;
    if (style.bold)
        format_set_bold(format);
    if (style.strike)
        format_set_font_strikeout(format);
    if (style.wrap)
        format_set_text_wrap(format);
    if (const uint8_t h = HorizontalOf(style.hAlign))
        format_set_align(format, h);
    if (const uint8_t v = VerticalOf(style.vAlign))
        format_set_align(format, v);
    if (!style.fontName.isEmpty())
        format_set_font_name(format, style.fontName.toUtf8().constData());
    if (style.fontSize > 0)
        format_set_font_size(format, style.fontSize);
    if (style.fontColour >= 0)
        format_set_font_color(format, ColourOf(style.fontColour));
    if (style.fill >= 0) {
        format_set_pattern(format, LXW_PATTERN_SOLID);
        format_set_bg_color(format, ColourOf(style.fill));
    }
    if (style.borderColour >= 0) {
        format_set_border(format, LXW_BORDER_THIN);
        format_set_border_color(format, ColourOf(style.borderColour));
    }
    if (!style.numberFormat.isEmpty())
        format_set_num_format(format, style.numberFormat.toUtf8().constData());
    return format;
}

QString ErrorText(lxw_error error)
{
    return QString::fromUtf8(lxw_strerror(error));
}

} // namespace

bool WriteXlsx(const VSheet &sheet, const QString &path, QString *error)
{
    auto fail = [&](const QString &reason) {
        if (error)
            *error = reason;
        QFile::remove(path);
        return false;
    };
    // A sheet without merged cells goes out row by row as it is written
    // (merging writes cells out of row order), through temporary files in a
    // private folder of our own.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return fail(QStringLiteral("временная папка не создана: %1").arg(scratch.errorString()));
    const QByteArray scratchPath = QFile::encodeName(scratch.path());
    lxw_workbook_options options = {};
    options.constant_memory = sheet.Merges().isEmpty() ? LXW_TRUE : LXW_FALSE;
    options.tmpdir = const_cast<char *>(scratchPath.constData());
    const QByteArray fileName = QFile::encodeName(path);
    lxw_workbook *workbook = workbook_new_opt(fileName.constData(), &options);
    if (!workbook)
        return fail(QStringLiteral("книга не создана"));
    const QByteArray sheetName = sheet.sheetName.toUtf8();
    lxw_worksheet *worksheet = workbook_add_worksheet(workbook, sheetName.isEmpty() ? nullptr : sheetName.constData());
    if (!worksheet) {
        workbook_close(workbook);
        return fail(QStringLiteral("лист не создан"));
    }

    std::vector<lxw_format *> formats(size_t(sheet.StyleCount()), nullptr);
    auto formatOf = [&](int style) -> lxw_format * {
        if (style <= 0 || style >= int(formats.size()))
            return nullptr;
        if (!formats[size_t(style)])
            formats[size_t(style)] = MakeFormat(workbook, sheet.Style(style));
        return formats[size_t(style)];
    };

    const QList<double> &widths = sheet.ColumnWidths();
    for (int column = 0; column < widths.size(); ++column) {
        if (widths.at(column) >= 0)
            worksheet_set_column(worksheet, lxw_col_t(column), lxw_col_t(column), widths.at(column), nullptr);
    }
    if (sheet.landscape)
        worksheet_set_landscape(worksheet);
    if (sheet.marginLeft >= 0 || sheet.marginTop >= 0 || sheet.marginRight >= 0 || sheet.marginBottom >= 0) {
        auto inches = [](double cm) { return cm >= 0 ? cm * kInchesPerCm : -1; };
        worksheet_set_margins(worksheet, inches(sheet.marginLeft), inches(sheet.marginRight), inches(sheet.marginTop),
                              inches(sheet.marginBottom));
    }
    if (sheet.repeatFirstRow >= 0)
        worksheet_repeat_rows(worksheet, lxw_row_t(sheet.repeatFirstRow),
                              lxw_row_t(qMax(sheet.repeatFirstRow, sheet.repeatLastRow)));
    std::vector<lxw_row_t> breaks;
    for (int row : sheet.PageBreaks()) {
        if (row > 0)
            breaks.push_back(lxw_row_t(row));
    }
    if (!breaks.empty()) {
        breaks.push_back(0); // the list ends with a zero
        worksheet_set_h_pagebreaks(worksheet, breaks.data());
    }
    for (const VSheetMerge &merge : sheet.Merges()) {
        // The merged range keeps the look of its first cell; its value is
        // written with the rows below.
        const VSheetCell *first = sheet.Cell(merge.firstRow, merge.firstColumn);
        lxw_format *format = first ? formatOf(first->style) : nullptr;
        if (merge.lastRow == merge.firstRow && merge.lastColumn == merge.firstColumn)
            continue;
        const lxw_error result = worksheet_merge_range(worksheet, lxw_row_t(merge.firstRow), lxw_col_t(merge.firstColumn),
                                                       lxw_row_t(merge.lastRow), lxw_col_t(merge.lastColumn), "", format);
        if (result != LXW_NO_ERROR) {
            workbook_close(workbook);
            return fail(QStringLiteral("объединение ячеек: %1").arg(ErrorText(result)));
        }
    }

    for (int row = 0; row < sheet.RowCount(); ++row) {
        const std::vector<VSheetCell> &cells = sheet.Row(row);
        for (size_t column = 0; column < cells.size(); ++column) {
            const VSheetCell &cell = cells[column];
            if (!cell.present)
                continue;
            lxw_format *format = formatOf(cell.style);
            lxw_error result = LXW_NO_ERROR;
            if (cell.isNumber)
                result = worksheet_write_number(worksheet, lxw_row_t(row), lxw_col_t(column), cell.number, format);
            else if (!cell.text.isEmpty())
                result = worksheet_write_string(worksheet, lxw_row_t(row), lxw_col_t(column),
                                                cell.text.toUtf8().constData(), format);
            else if (format)
                result = worksheet_write_blank(worksheet, lxw_row_t(row), lxw_col_t(column), format);
            if (result != LXW_NO_ERROR && result != LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE) {
                workbook_close(workbook);
                return fail(QStringLiteral("ячейка %1:%2: %3").arg(row + 1).arg(column + 1).arg(ErrorText(result)));
            }
        }
    }
    const lxw_error closed = workbook_close(workbook);
    if (closed != LXW_NO_ERROR)
        return fail(ErrorText(closed));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

QString ReserveNewFile(const QString &folder, const QString &fileName, QString *error)
{
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("папка %1 не создана").arg(folder);
        return QString();
    }
    const QFileInfo info(fileName);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const QString name = attempt == 1 ? fileName : QStringLiteral("%1 (%2)%3").arg(base).arg(attempt).arg(suffix);
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            return path;
        }
        if (!file.exists()) {
            if (error)
                *error = file.errorString();
            return QString();
        }
    }
    if (error)
        *error = QStringLiteral("нет свободного имени файла");
    return QString();
}
