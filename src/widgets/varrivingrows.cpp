/*
 * Limits how often a growing list is refreshed by checking whether its rows already fill the
 * visible page.
 */
#include "varrivingrows.h"

#include "creportctrl.h"

#include <QElapsedTimer>

#include <algorithm>

int ScreenfulOfRows(const CReportCtrl &list)
{
    const int rowHeight = std::max(1, list.RowHeight());
    // Rounds up, then adds one: height 95 with rows of 20 gives 5 + 1 = 6.
    return std::max(1, (list.RowsRect().height() + rowHeight - 1) / rowHeight + 1);
}

void ShowArrivedRows(CReportCtrl &list, bool &pageFull, QElapsedTimer &lastShown)
{
    constexpr int kShowEveryMs = 100;
    const bool full = list.GetItemCount() >= list.FirstVisiblePosition() + ScreenfulOfRows(list);
    if (!pageFull || !full || lastShown.elapsed() >= kShowEveryMs) {
        pageFull = full;
        list.UpdateScrollBars();
        lastShown.start();
    }
}
