#pragma once

#include <QList>

#include <functional>

class QWidget;

// The moments a start is over for the person at the screen. With
// TESSIVO_STARTUP_PAINTED set in the environment the client writes to its
// standard error, first when its main window has painted its folder tree and
// its document list after both were filled,
//   tessivo: start-up painted after N ms
// then when the window has settled: the last paint of anything in it (the
// tool bars' states, the preview pane, the status bar...) before it stayed
// unchanged for two seconds,
//   tessivo: start-up settled after N ms
// (N counted from the loading of the program), for the start-up benchmark and
// for anyone timing a start. Set to "exit", the client then ends as its
// menu's exit does. Unset, nothing is watched.
namespace VStartupPainted {

// How long the window must stay unchanged to count as settled.
constexpr int kSettledQuietMs = 2000;

// Watches the next paint of each of panes (their viewports where they
// scroll), then every paint of their window until it settles; end is called
// after the last line when the client is to end.
void Watch(const QList<QWidget *> &panes, std::function<void()> end);

} // namespace VStartupPainted
