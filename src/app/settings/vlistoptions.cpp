/*
 * Holds the table that ties the number options of lists, folder tree and log window to their keys
 * in Client.ini and hands it out as a span. The rows fall into two sections, "Main" and
 * "LogWindow", and a key is found only under its own. The defaults count from the rows, not from
 * the struct: m_LogWindowPosX starts at 0 there but is -1 by its row. The banding colour is one
 * number with red in the lowest byte: 215 + 236 * 256 + 218 * 65536 = 14347479.
 */
#include "vlistoptions.h"

namespace {

using O = VListOptions;

// Section, key, member, default, place among the keys Client.ini is written in
// (-1: read, never written), and the bounds the options pages keep a
// number or a group of choices within.
const VIntOptionKey<O> kIntKeys[] = {
    {"Main", "EnableSetColumns", &O::m_EnableSetColumns, 1, 0},
    {"Main", "OnDblClick", &O::m_OnDblClick, 0, 11, 0, 1, VOptionRange::Choices},
    {"Main", "ShowExtension", &O::m_ShowExtension, 0, 15},
    {"Main", "DateFormatMode", &O::m_DateFormatMode, 0, 16, 0, 1, VOptionRange::Choices},
    {"Main", "DateFormatDateThenTimeMode", &O::m_DateFormatDateThenTimeMode, 0, 17, 0, 1, VOptionRange::Choices},
    {"Main", "DateFormatShowTime", &O::m_DateFormatShowTime, 1, 18},
    {"Main", "DateFormatShowSeconds", &O::m_DateFormatShowSeconds, 0, 19},
    {"Main", "DateFormatShowDayOfWeek", &O::m_DateFormatShowDayOfWeek, 1, 20},
    {"Main", "DateFormatShowToday", &O::m_DateFormatShowToday, 1, 21},
    {"Main", "BandingStep", &O::m_BandingStep, 2, 22},
    {"Main", "BandingStepEnable", &O::m_BandingStepEnable, 1, 23},
    {"Main", "ShowGrid", &O::m_ShowGrid, 1, 24},
    {"Main", "ColorBanding", &O::m_ColorBanding, 14347479, 25}, // RGB 215, 235, 218
    {"Main", "SaveExpandedTree", &O::m_SaveExpandedTree, 1, 26},
    {"Main", "LastUsedFolder", &O::m_LastUsedFolder, 0, 33},
    {"Main", "GotoHomeDirAtLogin", &O::m_GotoHomeDirAtLogin, 0, 38},
    {"Main", "ShowTemplateFolder", &O::m_ShowTemplateFolder, 0, 42},
    {"LogWindow", "LogWindowPosX", &O::m_LogWindowPosX, -1, 52},
    {"LogWindow", "LogWindowPosY", &O::m_LogWindowPosY, -1, 53},
    {"LogWindow", "LogWindowWidth", &O::m_LogWindowWidth, -1, 54},
    {"LogWindow", "LogWindowHeight", &O::m_LogWindowHeight, -1, 55},
    {"LogWindow", "LogPeriod", &O::m_LogPeriod, 10, 56},
    {"LogWindow", "LogDetailLevel", &O::m_LogDetailLevel, 2, 57},
    {"LogWindow", "LogOperation", &O::m_LogOperation, 0, 58},
    {"Main", "dont_show_inactive_users", &O::m_dont_show_inactive_users, 0, 86},
    {"Main", "dont_show_inactive_users_for_rights", &O::m_dont_show_inactive_users_for_rights, 0, 87},
    {"Main", "ShowAdminViewsForAdmin", &O::m_ShowAdminViewsForAdmin, 1, 89},
    {"Main", "LastUsedDoc", &O::m_LastUsedDoc, 0, 95},
    {"Main", "LastUsedDocSelStart", &O::m_LastUsedDocSelStart, 0, 96},
    {"Main", "LastUsedDocSelEnd", &O::m_LastUsedDocSelEnd, 0, 97},
    {"Main", "AutoUpdateDocList", &O::m_AutoUpdateDocList, 0, 98},
};

} // namespace

// The span takes its length from the array, so a new row needs no count changed. Its place must
// differ from those in the number tables of the other option groups, which share one numbering.
std::span<const VIntOptionKey<VListOptions>> VListOptions::IntKeys()
{
    return kIntKeys;
}
