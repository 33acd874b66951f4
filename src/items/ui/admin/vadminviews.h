#pragma once

// The administration views of the main window: the tree in pane 4 and the
// list in pane 5 of the administrator layout. Registers their controls and
// the dialogs the user and group items open.
namespace VAdminViews {
void RegisterPaneControls();
void RegisterDialogs();
} // namespace VAdminViews
