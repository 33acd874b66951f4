#pragma once

#include <QList>

#include <functional>

class QWidget;

// The moment a start is over for the person at the screen: the main window
// has painted its folder tree and its document list after both were filled.
// With TESSIVO_STARTUP_PAINTED set in the environment the client writes one
// line to its standard error then,
//   tessivo: start-up painted after N ms
// (N counted from the loading of the program), for the start-up benchmark and
// for anyone timing a start; set to "exit", the client then ends as its menu's
// exit does. Unset, nothing is watched.
namespace VStartupPainted {

// Watches the next paint of each of panes (their viewports where they
// scroll); end is called after the line when the client is to end.
void Watch(const QList<QWidget *> &panes, std::function<void()> end);

} // namespace VStartupPainted
