/*
 * Describes the task, working day and order options as one constant table of numeric keys, handed
 * out as a span whose rows point at the struct's members. Four keys have a place in the written
 * file; the rest carry -1, so saving leaves them out and a value comes from the file or from the
 * default here.
 */
#include "vworkflowoptions.h"

namespace {

using O = VWorkflowOptions;

// Section, key, member, default, place among the keys Client.ini is written in
// (-1: read, never written).
const VIntOptionKey<O> kIntKeys[] = {
    {"Main", "dateIntervalTasks", &O::m_dateIntervalTasks, 0, 88},
    {"Main", "ControllerFromUser", &O::m_ControllerFromUser, 0, 90},
    {"Main", "ShowAllOnNotcontrolledTasks", &O::m_ShowAllOnNotcontrolledTasks, 0, 92},
    {"Main", "ShowExcelOnStartExportToExcelForHalvex", &O::m_ShowExcelOnStartExportToExcelForHalvex, 0, 94},
    {"Main", "WorkDayBeginHour", &O::m_WorkDayBeginHour, 9, -1},
    {"Main", "WorkDayBeginMin", &O::m_WorkDayBeginMin, 0, -1},
    {"Main", "WorkDayEndHour", &O::m_WorkDayEndHour, 18, -1},
    {"Main", "WorkDayEndMin", &O::m_WorkDayEndMin, 0, -1},
    {"Main", "TaskDeadLineInterval", &O::m_TaskDeadLineInterval, 3, -1},
    {"Orders", "OrdersFolderId", &O::m_OrdersFolderId, 1563386449, -1},
    {"Orders", "DoneOrdersFolderId", &O::m_DoneOrdersFolderId, 579563836, -1},
    {"Orders", "TransportDispatcherId", &O::m_TransportDispatcherId, 1727485448, -1},
    {"Orders", "CourierDispatcherId", &O::m_CourierDispatcherId, 1129411612, -1},
    {"Orders", "OrderFormHelpDocumentId", &O::m_OrderFormHelpDocumentId, 749797854, -1},
    {"Orders", "OrderExecutionHelpDocumentId", &O::m_OrderExecutionHelpDocumentId, 1675633952, -1},
};

} // namespace

// The defaults give a working day from 9:00 to 18:00, hour and minute being separate keys, so a
// file that sets just WorkDayEndHour keeps minute 0.
std::span<const VIntOptionKey<VWorkflowOptions>> VWorkflowOptions::IntKeys()
{
    return kIntKeys;
}
