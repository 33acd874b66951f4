#pragma once

#include "vmainmenu.h"

#include <QKeySequence>
#include <QList>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;

// Flags of a command appended to a menu.
namespace VMF {
inline constexpr unsigned Grayed = 0x0001;
inline constexpr unsigned Disabled = 0x0002;
inline constexpr unsigned Checked = 0x0008;
inline constexpr unsigned Default = 0x1000;
} // namespace VMF

// The id that stands for a separator in AppendCommandToMenu.
inline constexpr int kMenuSeparatorId = 2048;

// Builds the command tables from the main menu and fills the main window's
// menu bar with what is left after trimming (see VMenuTables). Actions carry
// their command ids as data.
void BuildMenuTables(QMenuBar *menuBar, uint32_t serverFlags, bool showPreview,
                     const VMenuNodePtr &mainMenu = LoadMainMenu());
// The main window's call: the server flags of the logged-in session and the
// preview option of the settings.
void BuildMenuTables(QMenuBar *menuBar);
// Adds the items of a menu resource node to a menu, submenus included.
void FillMenuFromNode(QMenu *menu, const VMenuNode &node);
// Gives the commands of a menu bar the keys their texts name ("Ctrl-1",
// "Shift-F7"), except the keys the panes handle themselves (Enter, Del, F2,
// F4, F5, Alt+Enter), and the second keys some commands have (Shift+Insert
// pastes too). BuildMenuTables does it for the main window's bar.
void SetMenuShortcuts(const QList<QAction *> &actions);
// The keys a menu text names after its tab; none when it names none.
QList<QKeySequence> MenuTextKeys(const QString &text);

// Appends a command with its text from the tables ("???" when there is
// none); kMenuSeparatorId appends a separator.
void AppendCommandToMenu(QMenu *menu, int commandId, unsigned flags = 0);
// Fills popup from the tagged submenu and appends it to menu, titled with
// the submenu's text.
void AppendPopupToMenu(QMenu *menu, QMenu *popup, char16_t tag);
// Appends the commands and separators of the tagged submenu (its own
// submenus are skipped) and gives its text.
void FillMenuFromPopup(QMenu *menu, char16_t tag, QString *text = nullptr);
// The command id an action of these menus carries (0 for none).
int MenuCommandId(const class QAction *action);
