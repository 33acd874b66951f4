// The module tessivo-xlsx: workbooks written with libxlsxwriter.
#include "vmodules.h"
#include "vxlsxbook.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <utility>

namespace {

// The result doubles as a flag: LXW_ALIGN_NONE is 0, so MakeFormat skips the alignment call for a
// value outside the three cases.
uint8_t HorizontalOf(uint8_t align)
{
    switch (align) {
    case VSheetStyle::HLeft: return LXW_ALIGN_LEFT;
    case VSheetStyle::HCentre: return LXW_ALIGN_CENTER;
    case VSheetStyle::HRight: return LXW_ALIGN_RIGHT;
    default: return LXW_ALIGN_NONE;
    }
}

// Same zero rule as HorizontalOf. The library keeps both directions in one set of constants and
// tells them apart by value, so setting the vertical one after the horizontal one does not
// overwrite it.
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

// Sets only what the style gives and leaves the rest at the library's defaults. For the colours 0
// is a real value (black) and only a negative number means not given, hence the tests with >= 0.
// The workbook owns the result; nobody frees it here.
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
    // The pattern is set along with the colour, because a background colour shows as a plain fill
    // only under a solid pattern.
    if (style.fill >= 0) {
        format_set_pattern(format, LXW_PATTERN_SOLID);
        format_set_bg_color(format, ColourOf(style.fill));
    }
    // One colour stands for the whole border: when it is given, all four sides become thin lines
    // of that colour.
    if (style.borderColour >= 0) {
        format_set_border(format, LXW_BORDER_THIN);
        format_set_border_color(format, ColourOf(style.borderColour));
    }
    if (!style.numberFormat.isEmpty())
        format_set_num_format(format, style.numberFormat.toUtf8().constData());
    return format;
}

// Wraps one lxw_workbook, which owns the worksheet and the formats. Those pointers are valid only
// until workbook_close, so no write or format call may follow Close.
class XlsxBook final : public VXlsxBook
{
public:
    // workbook_close is also what frees the library's memory, so a book abandoned halfway still
    // writes its file here. After Close the pointer is null and nothing is closed twice.
    ~XlsxBook() override
    {
        if (m_workbook)
            workbook_close(m_workbook);
    }

    bool Open(const QByteArray &path, const QByteArray &scratchFolder, bool rowByRow,
              const QByteArray &sheetName) override
    {
        // The options carry a bare pointer to the folder's name, and the library uses it for its
        // temporary files up to the closing. The member keeps those bytes alive that long.
        m_scratchFolder = scratchFolder;
        lxw_workbook_options options = {};
        // In constant memory mode the library flushes a row once a later one is begun, so cells
        // must then come in ascending row order.
        options.constant_memory = rowByRow ? LXW_TRUE : LXW_FALSE;
        options.tmpdir = m_scratchFolder.data();
        m_workbook = workbook_new_opt(path.constData(), &options);
        if (!m_workbook)
            return false;
        // With a null name the library numbers the sheet itself. It gives back null for a name it
        // does not accept, such as one longer than 31 characters.
        m_worksheet = workbook_add_worksheet(m_workbook, sheetName.isEmpty() ? nullptr : sheetName.constData());
        return m_worksheet != nullptr;
    }
    // The number handed out is the position in m_formats: the first format is 0, the next 1. Equal
    // styles are not joined here.
    int AddFormat(const VSheetStyle &style) override
    {
        lxw_format *format = MakeFormat(m_workbook, style);
        if (!format)
            return -1;
        m_formats.push_back(format);
        return int(m_formats.size()) - 1;
    }
    bool WriteNumber(int row, int column, double number, int format) override
    {
        return Done(worksheet_write_number(m_worksheet, lxw_row_t(row), lxw_col_t(column), number, Format(format)));
    }
    bool WriteString(int row, int column, const QByteArray &text, int format) override
    {
        return Done(
            worksheet_write_string(m_worksheet, lxw_row_t(row), lxw_col_t(column), text.constData(), Format(format)));
    }
    bool WriteBlank(int row, int column, int format) override
    {
        return Done(worksheet_write_blank(m_worksheet, lxw_row_t(row), lxw_col_t(column), Format(format)));
    }
    // The library writes the empty string into the first cell and formatted blanks into the
    // others, so a value for the first cell has to be written after the merge. It refuses a range
    // of a single cell.
    bool MergeRange(int firstRow, int firstColumn, int lastRow, int lastColumn, int format) override
    {
        return Done(worksheet_merge_range(m_worksheet, lxw_row_t(firstRow), lxw_col_t(firstColumn), lxw_row_t(lastRow),
                                          lxw_col_t(lastColumn), "", Format(format)));
    }
    void SetColumnWidth(int column, double width) override
    {
        worksheet_set_column(m_worksheet, lxw_col_t(column), lxw_col_t(column), width, nullptr);
    }
    void SetLandscape() override { worksheet_set_landscape(m_worksheet); }
    void SetMargins(double left, double right, double top, double bottom) override
    {
        worksheet_set_margins(m_worksheet, left, right, top, bottom);
    }
    void RepeatRows(int firstRow, int lastRow) override
    {
        worksheet_repeat_rows(m_worksheet, lxw_row_t(firstRow), lxw_row_t(lastRow));
    }
    void SetPageBreaks(const std::vector<int> &rows) override
    {
        // Rows 20 and 40 become 20, 40, 0. A row 0 inside the list would end it early, so callers
        // pass only positive rows.
        m_breaks.clear();
        for (int row : rows)
            m_breaks.push_back(lxw_row_t(row));
        m_breaks.push_back(0); // the list ends with a zero
        worksheet_set_h_pagebreaks(m_worksheet, m_breaks.data());
    }
    bool Close(bool *fileFailure, int *systemError) override
    {
        // Cleared so that a value found afterwards comes from this closing and not from some
        // earlier call.
        errno = 0;
        // The pointer is given up before the result is known, because the library frees the
        // workbook on failure too. errno is read straight after, before another call can change
        // it.
        const lxw_error closed = workbook_close(std::exchange(m_workbook, nullptr));
        *systemError = errno;
        *fileFailure = false;
        if (Done(closed))
            return true;
        // These codes concern the output file or the temporary ones; with the others errno says
        // nothing useful about the cause.
        switch (closed) {
        case LXW_ERROR_CREATING_XLSX_FILE:
        case LXW_ERROR_CREATING_TMPFILE:
        case LXW_ERROR_READING_TMPFILE:
        case LXW_ERROR_ZIP_FILE_OPERATION:
        case LXW_ERROR_ZIP_FILE_ADD:
        case LXW_ERROR_ZIP_CLOSE: *fileFailure = true; break;
        default: break;
        }
        return false;
    }
    QString LibraryError() const override { return m_error; }

private:
    // Keeps the text of the latest failure. A later success does not clear it.
    bool Done(lxw_error result)
    {
        if (result == LXW_NO_ERROR)
            return true;
        m_error = QString::fromUtf8(lxw_strerror(result));
        return false;
    }
    // Turns a number from AddFormat back into the pointer. For -1 or a number never handed out it
    // gives null, which the library takes as no format.
    lxw_format *Format(int format) const
    {
        return format >= 0 && size_t(format) < m_formats.size() ? m_formats[size_t(format)] : nullptr;
    }

    QByteArray m_scratchFolder;
    lxw_workbook *m_workbook = nullptr;
    lxw_worksheet *m_worksheet = nullptr;
    std::vector<lxw_format *> m_formats;
    std::vector<lxw_row_t> m_breaks;
    QString m_error;
};

class XlsxModule final : public VXlsxModule
{
public:
    std::unique_ptr<VXlsxBook> NewBook() override { return std::make_unique<XlsxBook>(); }
};

} // namespace

TESSIVO_MODULE_ENTRY(VXlsxModule, XlsxModule)
