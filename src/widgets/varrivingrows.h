#pragma once

class CReportCtrl;
class QElapsedTimer;

// The rows of a list that arrives while it is shown.

// The rows one screen of the list holds, one cut off at the bottom
// included: a fill reads this many before the list is shown.
int ScreenfulOfRows(const CReportCtrl &list);

// After a turn of rows arrived: the scroll bars follow the list as it grows,
// and the page is painted while it still has room for rows; once it is full,
// at most every 100 ms, so that not every turn repaints the page. pageFull
// and lastShown are the list's memory of the last paint (false and started
// when the rows begin to arrive).
void ShowArrivedRows(CReportCtrl &list, bool &pageFull, QElapsedTimer &lastShown);
