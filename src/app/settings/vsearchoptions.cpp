#include "vsearchoptions.h"

namespace {

using O = VSearchOptions;

// Section, key, member, default, place among the keys Client.ini is written in
// (-1: read, never written).
const VIntOptionKey<O> kIntKeys[] = {
    {"Main", "SearchMaxCount", &O::m_SearchMaxCount, 50, 35},
    {"Main", "SearchMaxTextFragmentLen", &O::m_SearchMaxTextFragmentLen, 255, 36},
    {"Main", "SearchMaxTextFragmentLines", &O::m_SearchMaxTextFragmentLines, 3, 37},
    {"SearchWindow", "SearchActiveTab", &O::m_SearchActiveTab, 0, 47},
    {"SearchWindow", "SearchWindowPosX", &O::m_SearchWindowPosX, -1, 48},
    {"SearchWindow", "SearchWindowPosY", &O::m_SearchWindowPosY, -1, 49},
    {"SearchWindow", "SearchWindowWidth", &O::m_SearchWindowWidth, -1, 50},
    {"SearchWindow", "SearchWindowHeight", &O::m_SearchWindowHeight, -1, 51},
};

} // namespace

std::span<const VIntOptionKey<VSearchOptions>> VSearchOptions::IntKeys()
{
    return kIntKeys;
}
