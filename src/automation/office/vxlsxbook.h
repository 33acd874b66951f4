#pragma once

#include "vsheet.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// One workbook of one sheet as the module tessivo-xlsx (vmodules.h) writes
// it with libxlsxwriter. Rows and columns count from 0; a format is a number
// AddFormat gave, -1 for none. A call that fails answers false with the
// library's words in LibraryError(). A book destroyed before Close leaves
// its file for the caller to remove.
class VXlsxBook
{
public:
    virtual ~VXlsxBook() = default;

    // rowByRow: rows go to disk as they are written, through temporary files
    // in scratchFolder.
    virtual bool Open(const QByteArray &path, const QByteArray &scratchFolder, bool rowByRow,
                      const QByteArray &sheetName) = 0;
    virtual int AddFormat(const VSheetStyle &style) = 0;
    virtual bool WriteNumber(int row, int column, double number, int format) = 0;
    virtual bool WriteString(int row, int column, const QByteArray &text, int format) = 0;
    virtual bool WriteBlank(int row, int column, int format) = 0;
    virtual bool MergeRange(int firstRow, int firstColumn, int lastRow, int lastColumn, int format) = 0;
    virtual void SetColumnWidth(int column, double width) = 0;
    virtual void SetLandscape() = 0;
    // In inches; a negative margin keeps the default.
    virtual void SetMargins(double left, double right, double top, double bottom) = 0;
    virtual void RepeatRows(int firstRow, int lastRow) = 0;
    virtual void SetPageBreaks(const std::vector<int> &rows) = 0;
    // Writes the file. On failure fileFailure tells whether the file itself
    // (created, written, closed) failed, with errno in systemError.
    virtual bool Close(bool *fileFailure, int *systemError) = 0;
    virtual QString LibraryError() const = 0;
};

class VXlsxModule
{
public:
    static constexpr char kModuleName[] = "tessivo-xlsx";
    static constexpr int kInterfaceVersion = 1;

    virtual ~VXlsxModule() = default;
    virtual std::unique_ptr<VXlsxBook> NewBook() = 0;
};
