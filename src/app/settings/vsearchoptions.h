#pragma once

#include "voptionkey.h"

#include <QString>

#include <cstdint>
#include <span>

// Options of Client.ini for the search window and the size of its answers.
// Named after their keys; VClientSettings holds them, reads and writes them.
struct VSearchOptions
{
    int32_t m_SearchMaxCount = 0;
    int32_t m_SearchMaxTextFragmentLen = 0;
    int32_t m_SearchMaxTextFragmentLines = 0;
    int32_t m_SearchActiveTab = 0;
    int32_t m_SearchWindowPosX = 0;
    int32_t m_SearchWindowPosY = 0;
    int32_t m_SearchWindowWidth = 0;
    int32_t m_SearchWindowHeight = 0;

    static std::span<const VIntOptionKey<VSearchOptions>> IntKeys();
};
