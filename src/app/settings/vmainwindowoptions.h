#pragma once

#include "voptionkey.h"

#include <QString>

#include <cstdint>
#include <span>

// Options of Client.ini for the main window: its place, its panes and the
// start-up counters. Named after their keys; VClientSettings holds them, reads
// and writes them.
struct VMainWindowOptions
{
    int32_t m_StartCount = 0;
    int32_t m_TurnOnFirstStartOnNextRun = 0;
    int32_t m_NewVersion = 0;
    int32_t m_WindowPosX = 0;
    int32_t m_WindowPosY = 0;
    int32_t m_WindowWidth = 0;
    int32_t m_WindowHeight = 0;
    int32_t m_WindowMaximized = 0;
    int32_t m_SplitterV_First = 0;
    int32_t m_SplitterH_First = 0;
    int32_t m_VerticalSplit = 0;
    int32_t m_SavePosition = 0;
    int32_t m_explorerVersionOnPreviousRun = 0;
    int32_t m_UseBackground = 0;

    // [Main] SplitterV0..4, SplitterH0..4, SplitterPaneType0..4.
    static constexpr int kSplitterCount = 5;
    int32_t m_SplitterV[kSplitterCount] = {};
    int32_t m_SplitterH[kSplitterCount] = {};
    int32_t m_SplitterPaneType[kSplitterCount] = {};

    static std::span<const VIntOptionKey<VMainWindowOptions>> IntKeys();
};
