#include "vsearchoptions.h"

namespace {

using O = VSearchOptions;

// Section, key, member, default, place among the keys Client.ini is written in
// (-1: read, never written), and the bounds of a number where it has them.
const VIntOptionKey<O> kIntKeys[] = {
    // The folder search takes 1 to 1,000,000,000 folders; the server gives a
    // found text of at most 4,096 characters, shown in a few lines.
    {"Main", "SearchMaxCount", &O::m_SearchMaxCount, 50, 35, 1, 1000000000},
    {"Main", "SearchMaxTextFragmentLen", &O::m_SearchMaxTextFragmentLen, 255, 36, 0, 4096},
    {"Main", "SearchMaxTextFragmentLines", &O::m_SearchMaxTextFragmentLines, 3, 37, 0, 50},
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
