#pragma once

#include "voptionkey.h"

#include <QString>

#include <cstdint>
#include <span>

// Options of Client.ini for messages between users and the program's logs.
// Named after their keys; VClientSettings holds them, reads and writes them.
struct VMessageOptions
{
    int32_t m_MessageHistoryOrder = 0;
    int32_t m_EnableVMessageLog = 0;
    int32_t m_EnableAutomationLog = 0;
    int32_t m_AutoDisplayOnLineUserMessage = 0;
    int32_t m_DigestCount = 0;

    static std::span<const VIntOptionKey<VMessageOptions>> IntKeys();
};
