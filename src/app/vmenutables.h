#pragma once

#include "vprotocol.h"

#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <memory>

// One entry of a menu resource: a command (id > 0), a separator (id 0) or a
// submenu (id -1, with items). A submenu whose text ends in a tab and one
// letter ("Новый\tN") is tagged: context menus take it by that letter.
struct VMenuNode
{
    QString text;
    int id = 0;
    QList<std::shared_ptr<VMenuNode>> items;

    bool IsPopup() const { return id == kPopup; }
    static constexpr int kPopup = -1;

    static std::shared_ptr<VMenuNode> Command(const QString &text, int id);
    static std::shared_ptr<VMenuNode> Separator();
    static std::shared_ptr<VMenuNode> Popup(const QString &text, QList<std::shared_ptr<VMenuNode>> items);
};
using VMenuNodePtr = std::shared_ptr<VMenuNode>;

// The command texts of the main menu, so that every command has one text,
// written once, and context menus are built from it. BuildMenuTables walks
// the main menu (all top-level menus first, then their submenus), records
// every command's text by id (a later occurrence wins, so the last menu's
// texts are the ones context menus show) and every submenu by number and by
// tag, then trims the menu bar to what the user may see.
class VMenuTables
{
public:
    static VMenuTables &Instance();

    // Position of the administrator menu and of the editor menu in the bar.
    static constexpr int kAdminMenuPosition = 5;
    static constexpr int kEditorMenuPosition = 1;
    // A command only an extended server offers.
    static constexpr int kExtendedOnlyCommand = 40020;

    // Fills the tables from the main menu and trims it: the administrator
    // menu only with the administrator flag, the editor menu only when the
    // preview is on, the last (context-only) menu never.
    void Build(const VMenuNodePtr &mainMenu, uint32_t serverFlags, bool showPreview);
    void Clear();

    // The text of a command; null when the tables have none.
    QString Text(int commandId) const { return m_text.value(commandId); }
    bool HasText(int commandId) const { return m_text.contains(commandId); }
    // A submenu by number (0 is the main menu) or by tag (key ~tag).
    VMenuNodePtr Popup(int key) const { return m_popups.value(key); }
    VMenuNodePtr TaggedPopup(char16_t tag) const { return m_popups.value(~int(tag)); }
    QString TaggedText(char16_t tag) const { return m_text.value(~int(tag)); }
    // Command ids of the administrator menu (only for administrators).
    const QList<int> &AdminCommandIds() const { return m_adminIds; }

    // The tooltip of a command whose window is not part of the program yet:
    // it stays in the menus, disabled, and says why.
    static QString NotYetAvailableTip();

private:
    QMap<int, QString> m_text;
    QMap<int, VMenuNodePtr> m_popups;
    QList<int> m_adminIds;
};

