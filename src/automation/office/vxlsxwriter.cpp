/*
 * Writes one sheet into an .xlsx file through a book that comes from a loadable module, and finds
 * free names for new files. WriteXlsx drives the whole path: open the book, merge ranges, write
 * rows, then close with widths and print setup. The shared state holds the book, its scratch
 * folder, the formats made so far and the first error. A set book pointer means the file is
 * unfinished, and the destructor then removes it.
 */
#include "vxlsxwriter.h"
#include "vdiagnostics.h"

#include "vmodules.h"
#include "vsheet.h"
#include "vsystemerrors.h"
#include "vxlsxbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtDebug>

#include <vector>

namespace {

constexpr double kInchesPerCm = 1 / 2.54; // the library takes inches

} // namespace

struct VXlsxWriter::Data
{
    QString path;
    // Declared before the book, so that it is destroyed after it: the book may still need its
    // temporary files while it closes.
    QTemporaryDir scratch;
    std::unique_ptr<VXlsxBook> book;
    std::vector<int> formats; // by style of the sheet; -2: not made yet
    QString error;

    // Only the first reason is kept, since later failures tend to follow from it. It answers false
    // so that callers can return it directly.
    bool Fail(const QString &reason)
    {
        if (error.isEmpty())
            error = reason;
        return false;
    }
    // Needs an open book, as the library's words come from it.
    bool Failed(const QString &what)
    {
        return Fail(what.isEmpty() ? book->LibraryError() : QStringLiteral("%1: %2").arg(what, book->LibraryError()));
    }
    // Makes a format when a cell first uses its style and remembers it. With 5 styles and style 3
    // asked for, the list grows to five entries of -2 and only entry 3 is filled. Style 0 and
    // numbers out of range mean no format. The memory goes by style number alone, so one writer
    // must be given one sheet throughout.
    int FormatOf(const VSheet &sheet, int style)
    {
        if (style <= 0 || style >= sheet.StyleCount())
            return -1;
        if (formats.size() < size_t(sheet.StyleCount()))
            formats.resize(size_t(sheet.StyleCount()), -2);
        if (formats[size_t(style)] == -2)
            formats[size_t(style)] = book->AddFormat(sheet.Style(style));
        return formats[size_t(style)];
    }
};

VXlsxWriter::VXlsxWriter() : d(std::make_unique<Data>()) {}

VXlsxWriter::~VXlsxWriter()
{
    // The book goes first because its destruction closes, and so writes, the file; removed
    // earlier, the file would come back. After Close the book is null and the finished file stays.
    if (d->book) {
        d->book.reset(); // an abandoned file is removed
        QFile::remove(d->path);
    }
}

QString VXlsxWriter::Error() const
{
    return d->error;
}

bool XlsxWriterAvailable(QString *userText) { return ModuleAvailable<VXlsxModule>(userText); }

bool VXlsxWriter::Open(const QString &path, bool rowByRow, const QString &sheetName)
{
    d->path = path;
    if (!d->scratch.isValid())
        return d->Fail(QStringLiteral("временная папка не создана: %1").arg(d->scratch.errorString()));
    VXlsxModule *module = LoadModule<VXlsxModule>();
    if (!module)
        return d->Fail(ModuleUnavailableText<VXlsxModule>());
    d->book = module->NewBook();
    // Rows written one by one leave memory at once, through temporary
    // files in a private folder of our own.
    if (!d->book->Open(QFile::encodeName(path), QFile::encodeName(d->scratch.path()), rowByRow, sheetName.toUtf8())) {
        // Without a book the later WriteRow and Close calls answer false, and the destructor
        // leaves the path alone.
        d->book.reset();
        return d->Fail(QStringLiteral("книга не создана"));
    }
    return true;
}

bool VXlsxWriter::WriteRow(const VSheet &sheet, int row)
{
    // A row past the end counts as written as long as the book is open.
    if (!d->book || row >= sheet.RowCount())
        return d->book != nullptr;
    const std::vector<VSheetCell> &cells = sheet.Row(row);
    for (size_t column = 0; column < cells.size(); ++column) {
        const VSheetCell &cell = cells[column];
        if (!cell.present)
            continue;
        // A number wins over text. An empty cell is written only when it has a format, so that its
        // fill or border shows.
        const int format = d->FormatOf(sheet, cell.style);
        bool written = true;
        if (cell.isNumber)
            written = d->book->WriteNumber(row, int(column), cell.number, format);
        else if (!cell.text.isEmpty())
            written = d->book->WriteString(row, int(column), cell.text.toUtf8(), format);
        else if (format >= 0)
            written = d->book->WriteBlank(row, int(column), format);
        // Counted from 1 for the reader: row 0, column 2 is reported as 1:3.
        if (!written)
            return d->Failed(QStringLiteral("ячейка %1:%2").arg(row + 1).arg(column + 1));
    }
    return true;
}

bool VXlsxWriter::Close(const VSheet &sheet)
{
    if (!d->book)
        return d->Fail(QStringLiteral("книга не создана"));
    VXlsxBook &book = *d->book;
    const QList<double> &widths = sheet.ColumnWidths();
    for (int column = 0; column < widths.size(); ++column) {
        // A negative width means not set: the column keeps the default.
        if (widths.at(column) >= 0)
            book.SetColumnWidth(column, widths.at(column));
    }
    if (sheet.landscape)
        book.SetLandscape();
    // One given margin is enough to make the call; the others go as -1, which keeps their
    // defaults. 2 cm becomes about 0.79 inches.
    if (sheet.marginLeft >= 0 || sheet.marginTop >= 0 || sheet.marginRight >= 0 || sheet.marginBottom >= 0) {
        auto inches = [](double cm) { return cm >= 0 ? cm * kInchesPerCm : -1; };
        book.SetMargins(inches(sheet.marginLeft), inches(sheet.marginRight), inches(sheet.marginTop),
                        inches(sheet.marginBottom));
    }
    // A last row before the first gives a single repeated row: 2 and -1 repeat row 2 only.
    if (sheet.repeatFirstRow >= 0)
        book.RepeatRows(sheet.repeatFirstRow, qMax(sheet.repeatFirstRow, sheet.repeatLastRow));
    std::vector<int> breaks;
    for (int row : sheet.PageBreaks()) {
        // SetPageBreaks ends its list with a zero, so a break at row 0 must not get in.
        if (row > 0)
            breaks.push_back(row);
    }
    if (!breaks.empty())
        book.SetPageBreaks(breaks);
    bool fileFailure = false;
    int systemError = 0;
    const bool closed = book.Close(&fileFailure, &systemError);
    // Copied before the reset, after which the reference to the book is no longer valid.
    const QString libraryError = book.LibraryError();
    d->book.reset();
    // An error from an earlier row also ends here: the book has been closed to free it, but the
    // file is dropped and the earlier reason stands.
    if (!d->error.isEmpty() || !closed) {
        QFile::remove(d->path);
        if (!closed) {
            qCWarning(lcDiagnostics).noquote() << "xlsx:" << d->path << libraryError << systemError;
            // Failures of the file itself (created, written, closed) leave
            // the system's error: that reason (no room, no rights, a folder
            // in the way) is what the user can act on, the library's own
            // text is for the log.
            return d->Fail(fileFailure && systemError != 0 ? FormatSystemError(systemError) : libraryError);
        }
        return false;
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
        // Merges come before the rows, because merging blanks the cells of its range and would
        // wipe values already written. Ranges of one cell are passed over, as the library refuses
        // them.
        for (const VSheetMerge &merge : sheet.Merges()) {
            // The merged range keeps the look of its first cell; its value
            // is written with the rows below.
            if (merge.lastRow == merge.firstRow && merge.lastColumn == merge.firstColumn)
                continue;
            const VSheetCell *first = sheet.Cell(merge.firstRow, merge.firstColumn);
            const int format = first ? writer.d->FormatOf(sheet, first->style) : -1;
            if (!writer.d->book->MergeRange(merge.firstRow, merge.firstColumn, merge.lastRow, merge.lastColumn,
                                            format)) {
                ok = writer.d->Failed(QStringLiteral("объединение ячеек"));
                break;
            }
        }
    }
    for (int row = 0; ok && row < sheet.RowCount(); ++row)
        ok = writer.WriteRow(sheet, row);
    // After a failure Close is skipped, and the writer's destructor removes the file.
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
    // Tries the plain name, then (2) up to (999). The number goes before the last extension only:
    // a.tar.gz becomes a.tar (2).gz.
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const QString name = attempt == 1 ? fileName : QStringLiteral("%1 (%2)%3").arg(base).arg(attempt).arg(suffix);
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        // NewOnly checks and creates in one step, so two programs cannot both reserve the same
        // name.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            return path;
        }
        // Nothing is there, so the name was not the obstacle and another one would fail as well.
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
