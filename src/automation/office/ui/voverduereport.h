#pragma once

#include "vsheet.h"

#include <QDate>
#include <QString>

class CReportCtrl;

// The printable report of documents and assignments whose deadlines have
// passed: the list shown by a report control under three title lines, the
// captions (printed on every page), a grey band with the department's name
// and the column numbers, then the rows; landscape.
namespace VOverdueReport {

// Fixed rows of the layout (0-based).
inline constexpr int kTitleRow = 6;
inline constexpr int kHeaderRow = 10;
inline constexpr int kDepartmentRow = 12;
inline constexpr int kNumbersRow = 14;
inline constexpr int kFirstDataRow = 15;

// The department named in the band.
QString DepartmentName();

VSheet Build(CReportCtrl &list, const QDate &asOf, const std::function<void()> &step = {});
// Writes the report of the list to "Просроченные-YYYYMMDD-HHMMSS.xlsx" in the
// user's documents folder and opens it, as the list export does.
void Export(CReportCtrl *list);

} // namespace VOverdueReport
