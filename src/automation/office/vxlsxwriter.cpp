#include "vxlsxwriter.h"

#include "vsheet.h"
#include "vsystemerrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtDebug>

#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <utility>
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
    return rgb == 0 ? lxw_color_t(LXW_COLOR_BLACK) : lxw_color_t(rgb);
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

// Failures of the file itself (created, written, closed) leave the system's
// error in errno: that reason (no room, no rights, a folder in the way) is
// what the user can act on, the library's own text is for the log.
QString CloseErrorText(lxw_error error, int systemError)
{
    switch (error) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        if (systemError != 0)
            return FormatSystemError(systemError);
        break;
    default: break;
    }
    return ErrorText(error);
}

} // namespace

struct VXlsxWriter::Data
{
    QString path;
    QTemporaryDir scratch;
    QByteArray scratchPath;
    lxw_workbook *workbook = nullptr;
    lxw_worksheet *worksheet = nullptr;
    std::vector<lxw_format *> formats;
    QString error;

    bool Fail(const QString &reason)
    {
        if (error.isEmpty())
            error = reason;
        return false;
    }
    lxw_format *FormatOf(const VSheet &sheet, int style)
    {
        if (style <= 0 || style >= sheet.StyleCount())
            return nullptr;
        if (formats.size() < size_t(sheet.StyleCount()))
            formats.resize(size_t(sheet.StyleCount()), nullptr);
        if (!formats[size_t(style)])
            formats[size_t(style)] = MakeFormat(workbook, sheet.Style(style));
        return formats[size_t(style)];
    }
};

VXlsxWriter::VXlsxWriter() : d(std::make_unique<Data>()) {}

VXlsxWriter::~VXlsxWriter()
{
    if (d->workbook) {
        workbook_close(d->workbook); // an abandoned file is removed
        QFile::remove(d->path);
    }
}

QString VXlsxWriter::Error() const
{
    return d->error;
}

bool VXlsxWriter::Open(const QString &path, bool rowByRow, const QString &sheetName)
{
    d->path = path;
    if (!d->scratch.isValid())
        return d->Fail(QStringLiteral("временная папка не создана: %1").arg(d->scratch.errorString()));
    // Rows written one by one leave memory at once, through temporary
    // files in a private folder of our own.
    d->scratchPath = QFile::encodeName(d->scratch.path());
    lxw_workbook_options options = {};
    options.constant_memory = rowByRow ? LXW_TRUE : LXW_FALSE;
    options.tmpdir = const_cast<char *>(d->scratchPath.constData());
    const QByteArray fileName = QFile::encodeName(path);
    d->workbook = workbook_new_opt(fileName.constData(), &options);
    if (!d->workbook)
        return d->Fail(QStringLiteral("книга не создана"));
    const QByteArray name = sheetName.toUtf8();
    d->worksheet = workbook_add_worksheet(d->workbook, name.isEmpty() ? nullptr : name.constData());
    if (!d->worksheet)
        return d->Fail(QStringLiteral("лист не создан"));
    return true;
}

bool VXlsxWriter::WriteRow(const VSheet &sheet, int row)
{
    if (!d->worksheet || row >= sheet.RowCount())
        return d->worksheet != nullptr;
    const std::vector<VSheetCell> &cells = sheet.Row(row);
    for (size_t column = 0; column < cells.size(); ++column) {
        const VSheetCell &cell = cells[column];
        if (!cell.present)
            continue;
        lxw_format *format = d->FormatOf(sheet, cell.style);
        lxw_error result = LXW_NO_ERROR;
        if (cell.isNumber)
            result = worksheet_write_number(d->worksheet, lxw_row_t(row), lxw_col_t(column), cell.number, format);
        else if (!cell.text.isEmpty())
            result = worksheet_write_string(d->worksheet, lxw_row_t(row), lxw_col_t(column),
                                            cell.text.toUtf8().constData(), format);
        else if (format)
            result = worksheet_write_blank(d->worksheet, lxw_row_t(row), lxw_col_t(column), format);
        if (result != LXW_NO_ERROR)
            return d->Fail(QStringLiteral("ячейка %1:%2: %3").arg(row + 1).arg(column + 1).arg(ErrorText(result)));
    }
    return true;
}

bool VXlsxWriter::Close(const VSheet &sheet)
{
    if (!d->workbook)
        return d->Fail(QStringLiteral("книга не создана"));
    lxw_worksheet *worksheet = d->worksheet;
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
    lxw_workbook *workbook = std::exchange(d->workbook, nullptr);
    errno = 0;
    const lxw_error closed = workbook_close(workbook);
    const int systemError = errno;
    if (!d->error.isEmpty() || closed != LXW_NO_ERROR) {
        QFile::remove(d->path);
        if (closed != LXW_NO_ERROR)
            qWarning().noquote() << "xlsx:" << d->path << ErrorText(closed) << systemError;
        return d->Fail(CloseErrorText(closed, systemError));
    }
    QFile::setPermissions(d->path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

bool WriteXlsx(const VSheet &sheet, const QString &path, QString *error)
{
    VXlsxWriter writer;
    // Merging writes cells out of row order: such a sheet is kept whole.
    bool ok = writer.Open(path, sheet.Merges().isEmpty(), sheet.sheetName);
    if (ok) {
        for (const VSheetMerge &merge : sheet.Merges()) {
            // The merged range keeps the look of its first cell; its value
            // is written with the rows below.
            if (merge.lastRow == merge.firstRow && merge.lastColumn == merge.firstColumn)
                continue;
            const VSheetCell *first = sheet.Cell(merge.firstRow, merge.firstColumn);
            lxw_format *format = first ? writer.d->FormatOf(sheet, first->style) : nullptr;
            const lxw_error result =
                worksheet_merge_range(writer.d->worksheet, lxw_row_t(merge.firstRow), lxw_col_t(merge.firstColumn),
                                      lxw_row_t(merge.lastRow), lxw_col_t(merge.lastColumn), "", format);
            if (result != LXW_NO_ERROR) {
                ok = writer.d->Fail(QStringLiteral("объединение ячеек: %1").arg(ErrorText(result)));
                break;
            }
        }
    }
    for (int row = 0; ok && row < sheet.RowCount(); ++row)
        ok = writer.WriteRow(sheet, row);
    ok = ok && writer.Close(sheet);
    if (!ok && error)
        *error = writer.Error();
    return ok;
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
