#pragma once

#include "infoitem.h"

class QMenu;

// Appends an item's menu to a window menu: each command becomes an action
// carrying its command id as data (the id the menus of the main window
// carry), with the node's text or, when the node has none, the main menu's
// text for the id ("???" when that is unknown too); separators and submenus
// as given.
void FillItemMenu(QMenu *menu, const VItemMenu &entries);
