#pragma once

#include "vsheet.h"

#include <cstdint>
#include <functional>

class CReportCtrl;

// The three choices of an export (1 on, 0 off); every export starts with
// all three on.
struct VListExportOptions
{
    int keepFormatting = 1;
    int keepBanding = 1;
    int wrapLines = 1;
};

// How the list bands its rows (Client.ini [Main]).
struct VListBanding
{
    int enabled = 1;
    int step = 2; // a data row whose index is not a multiple of it is banded; 0 or less: none
    uint32_t colorRef = 14347479;

    static VListBanding FromSettings();
};

// Where the list goes on its sheet (0-based rows) and the colour of the
// data cells' borders (0xRRGGBB).
struct VListSheetPlacement
{
    int headerRow = 1;
    int firstDataRow = 2;
    int32_t rowBorder = 0xC0C0C0;
};

// The list as the user sees it, as a sheet: row 2 the captions of the
// shown columns in their order, from row 3 every row in its order, with the
// row looks, banding, the owner's cell texts and the column widths. step is
// called once per unit of progress (as many as rows + 3).
// With rowDone, each finished row (the captions' row, then the data rows in
// order) is handed over and then freed: a long list goes to a file without
// being held twice; rowDone answering false stops the reading.
using VListRowDone = std::function<bool(const VSheet &sheet, int row)>;
VSheet BuildListSheet(CReportCtrl &list, const VListExportOptions &options, const VListBanding &banding,
                      const std::function<void()> &step = {}, const VListSheetPlacement &placement = {},
                      const VListRowDone &rowDone = {});
