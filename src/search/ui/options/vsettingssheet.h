#pragma once

#include <QList>
#include <QString>

#include <cstdint>

class QWidget;
class VUserInfo;

// What the caller of the options sheet asks for: the pages and caption
// (flags), and for the user page the record, its mode and the group a new
// user joins.
struct VSettingsSheetParams
{
    enum : uint32_t {
        kUser = 0x1,
        kCache = 0x2,
        kExtra = 0x4,
        kAutoUpdate = 0x8,
        kDocuments = 0x10,
        kText = 0x20,
        kPanes = 0x100,
        kPreview = 0x200,
        kFormat = 0x400,
        kDesign = 0x800,
        kCaptionOptions = 0x10000000,
        kCaptionView = 0x20000000,
    };
    // The pages of the "Параметры..." command, of "Настройка..." and of the
    // "Options" start-up option.
    static constexpr uint32_t kOptionsCommandFlags = 0x1000003F;
    static constexpr uint32_t kViewCommandFlags = 0x20000F00;
    static constexpr uint32_t kStartUpFlags = 0x30000F3C;

    uint32_t flags = 0;
    // Owned by the caller; edited by the user page.
    VUserInfo *user = nullptr;
    // Bit 1: the user page is read-only.
    int32_t mode = 0;
    // The group a new user is being added to; empty otherwise.
    QString groupName;
    // Null: the main window.
    QWidget *parent = nullptr;
};

// The one entry to the options sheet: builds the pages the flags name, in
// their fixed order, runs the sheet and answers 1 after OK, 2 after Cancel
// (and 2 at once while the settings are not loaded). After OK on the user
// page of an existing user the record goes to the server. It never writes
// Client.ini: the caller saves the settings.
int ShowSettingsSheet(const VSettingsSheetParams &params);

// The sheet's caption for these parameters.
QString SettingsSheetCaption(const VSettingsSheetParams &params);
// The template ids of the pages the flags name, in the order of their tabs.
QList<int> SettingsSheetTemplates(uint32_t flags);
// The parameters of the sheet being shown (null when none): the user page
// takes its record, mode and group from here.
const VSettingsSheetParams *CurrentSettingsSheetParams();
// The position of the page the last sheet closed on (kept for the process).
int RememberedSettingsPage();
void SetRememberedSettingsPage(int index);

// Ties "Сервис" → "Параметры..." and "Настройка..." to the sheet.
namespace VOptionsUi {
void Install();
void Uninstall();
} // namespace VOptionsUi
