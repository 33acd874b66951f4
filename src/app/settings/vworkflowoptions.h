#pragma once

#include "voptionkey.h"

#include <QString>

#include <cstdint>
#include <span>

// Options of Client.ini for tasks and assignments: their periods, controllers
// and the working day. Named after their keys; VClientSettings holds them,
// reads and writes them.
struct VWorkflowOptions
{
    int32_t m_dateIntervalTasks = 0;
    int32_t m_ControllerFromUser = 0;
    int32_t m_ShowAllOnNotcontrolledTasks = 0;
    int32_t m_ShowExcelOnStartExportToExcelForHalvex = 0;
    // Read only: the administrator sets them by hand.
    int32_t m_WorkDayBeginHour = 0;
    int32_t m_WorkDayBeginMin = 0;
    int32_t m_WorkDayEndHour = 0;
    int32_t m_WorkDayEndMin = 0;
    int32_t m_TaskDeadLineInterval = 0;
    // The archive's objects the order forms rely on, set by the administrator
    // for the archive in use (read only).
    int32_t m_OrdersFolderId = 0;
    int32_t m_DoneOrdersFolderId = 0;
    int32_t m_TransportDispatcherId = 0;
    int32_t m_CourierDispatcherId = 0;
    int32_t m_OrderFormHelpDocumentId = 0;
    int32_t m_OrderExecutionHelpDocumentId = 0;

    static std::span<const VIntOptionKey<VWorkflowOptions>> IntKeys();
};
