#include "vmessageoptions.h"

namespace {

using O = VMessageOptions;

// Section, key, member, default, place among the keys Client.ini is written in
// (-1: read, never written), and the bounds the options pages keep a
// number or a group of choices within.
const VIntOptionKey<O> kIntKeys[] = {
    {"Main", "MessageHistoryOrder", &O::m_MessageHistoryOrder, 0, 30},
    {"Main", "EnableVMessageLog", &O::m_EnableVMessageLog, 0, 31},
    {"Main", "EnableAutomationLog", &O::m_EnableAutomationLog, 0, 32},
    {"Main", "AutoDisplayOnLineUserMessage", &O::m_AutoDisplayOnLineUserMessage, 1, 34},
    {"Main", "DigestCount", &O::m_DigestCount, 10, 44, 1, 1000},
};

} // namespace

std::span<const VIntOptionKey<VMessageOptions>> VMessageOptions::IntKeys()
{
    return kIntKeys;
}
