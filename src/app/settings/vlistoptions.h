#pragma once

#include "voptionkey.h"

#include <QString>

#include <cstdint>
#include <span>

// Options of Client.ini for the document lists, the folder tree and the work
// log window: columns, dates, banding, what is shown. Named after their keys;
// VClientSettings holds them, reads and writes them.
struct VListOptions
{
    int32_t m_EnableSetColumns = 0;
    int32_t m_OnDblClick = 0;
    int32_t m_ShowExtension = 0;
    int32_t m_DateFormatMode = 0;
    int32_t m_DateFormatDateThenTimeMode = 0;
    int32_t m_DateFormatShowTime = 0;
    int32_t m_DateFormatShowSeconds = 0;
    int32_t m_DateFormatShowDayOfWeek = 0;
    int32_t m_DateFormatShowToday = 0;
    int32_t m_BandingStep = 0;
    int32_t m_BandingStepEnable = 0;
    int32_t m_ShowGrid = 0;
    int32_t m_ColorBanding = 0;
    int32_t m_SaveExpandedTree = 0;
    int32_t m_LastUsedFolder = 0;
    int32_t m_GotoHomeDirAtLogin = 0;
    int32_t m_ShowTemplateFolder = 0;
    int32_t m_LogWindowPosX = 0;
    int32_t m_LogWindowPosY = 0;
    int32_t m_LogWindowWidth = 0;
    int32_t m_LogWindowHeight = 0;
    int32_t m_LogPeriod = 0;
    int32_t m_LogDetailLevel = 0;
    int32_t m_LogOperation = 0;
    int32_t m_dont_show_inactive_users = 0;
    int32_t m_dont_show_inactive_users_for_rights = 0;
    int32_t m_ShowAdminViewsForAdmin = 0;
    int32_t m_LastUsedDoc = 0;
    int32_t m_LastUsedDocSelStart = 0;
    int32_t m_LastUsedDocSelEnd = 0;
    int32_t m_AutoUpdateDocList = 0;

    static std::span<const VIntOptionKey<VListOptions>> IntKeys();
};
