#include "vmainwindowoptions.h"

namespace {

using O = VMainWindowOptions;

// Section, key, member, default, place among the keys Client.ini is written in
// (-1: read, never written), and the bounds the options pages keep a
// number or a group of choices within.
const VIntOptionKey<O> kIntKeys[] = {
    {"Main", "StartCount", &O::m_StartCount, 0, 1},
    {"Main", "TurnOnFirstStartOnNextRun", &O::m_TurnOnFirstStartOnNextRun, 0, 2},
    {"Main", "NewVersion", &O::m_NewVersion, 0, 3},
    {"Main", "WindowPosX", &O::m_WindowPosX, -1, 4},
    {"Main", "WindowPosY", &O::m_WindowPosY, -1, 5},
    {"Main", "WindowWidth", &O::m_WindowWidth, -1, 6},
    {"Main", "WindowHeight", &O::m_WindowHeight, -1, 7},
    {"Main", "WindowMaximized", &O::m_WindowMaximized, 0, 8},
    {"Main", "SplitterV_First", &O::m_SplitterV_First, 0, 9},
    {"Main", "SplitterH_First", &O::m_SplitterH_First, 0, 10},
    {"Main", "VerticalSplit", &O::m_VerticalSplit, 0, 27, 0, 1, VOptionRange::Choices},
    {"Main", "SavePosition", &O::m_SavePosition, 1, 40},
    {"Main", "explorerVersionOnPreviousRun", &O::m_explorerVersionOnPreviousRun, 0, 59},
    {"Main", "UseBackground", &O::m_UseBackground, 1, 80},
};

} // namespace

std::span<const VIntOptionKey<VMainWindowOptions>> VMainWindowOptions::IntKeys()
{
    return kIntKeys;
}
