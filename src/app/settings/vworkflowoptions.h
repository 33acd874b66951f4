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

    static std::span<const VIntOptionKey<VWorkflowOptions>> IntKeys();
};
