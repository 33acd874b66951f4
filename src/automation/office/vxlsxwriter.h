#pragma once

#include <QString>

#include <memory>

class VSheet;

// A workbook of one sheet written as it is made: Open, then the rows in
// order (row by row: each may leave memory after it is written), then Close
// with the sheet's widths and print setup. A writer destroyed before Close
// removes its file. Error() tells what failed.
class VXlsxWriter
{
public:
    VXlsxWriter();
    ~VXlsxWriter();
    VXlsxWriter(const VXlsxWriter &) = delete;
    VXlsxWriter &operator=(const VXlsxWriter &) = delete;

    // rowByRow: rows go to disk as they are written (no merged cells then).
    bool Open(const QString &path, bool rowByRow, const QString &sheetName = QString());
    bool WriteRow(const VSheet &sheet, int row);
    bool Close(const VSheet &sheet);
    QString Error() const;

private:
    friend bool WriteXlsx(const VSheet &sheet, const QString &path, QString *error);
    struct Data;
    std::unique_ptr<Data> d;
};

// Whether workbooks can be written here: false, with the user's text of
// why, when the module that writes them cannot be loaded (Open fails then).
bool XlsxWriterAvailable(QString *userText = nullptr);

// Writes the sheet as the first and only worksheet of a new .xlsx workbook.
// The file must not exist yet unless reserved: it is created with owner-only
// rights. False with a reason (for the log and the user) on failure; a
// half-written file is removed.
bool WriteXlsx(const VSheet &sheet, const QString &path, QString *error = nullptr);

// Reserves a new file in the folder: the name, or the name with " (2)",
// " (3)"... before its extension when taken; created empty and exclusively.
// Empty on failure.
QString ReserveNewFile(const QString &folder, const QString &fileName, QString *error = nullptr);
