#pragma once

#include <QString>

#include <functional>

class QWidget;
class VUserInfo;

// The administration views of the main window: the tree in pane 4 and the
// list in pane 5 of the administrator layout. Registers their controls and
// the dialogs the user and group items open.
namespace VAdminViews {
void RegisterPaneControls();
void RegisterDialogs();
// The user's properties on the options sheet's user page (mode 0 edit, 1 a
// new user, 2 view only; the caption names the group a new user joins). The
// options register it; until then the plain user card asks. True after OK.
using UserSheet = std::function<bool(VUserInfo &record, int mode, const QString &caption, QWidget *parent)>;
void SetUserSheet(UserSheet sheet);
} // namespace VAdminViews
