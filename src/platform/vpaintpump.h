#pragma once

#include <functional>

// Keeping the windows painted while the window thread is held inside a long
// server request (a file transfer): what waits to be painted is painted and
// the window system's events other than the user's input are handled, while
// the user's input, timers, socket notifiers and the program's posted window
// messages wait until the request is over, so nothing run from here starts a
// command or another request of the session that is busy underneath.
namespace VPaintPump {

// One round of painting. Does nothing off the window thread, without an
// application object, from inside a round, or when the last round ended
// less than kRoundGapMs ago (a fast transfer would spend its time painting).
void KeepWindowsPainted();
// Rounds of painting, however soon after the last, until done() is true or
// maxMs have passed: a window just shown is painted before the work that
// holds the window thread begins. Does nothing off the window thread or from
// inside a round.
void PaintUntil(const std::function<bool()> &done, int maxMs);
// True while a round runs: whatever is handled now runs inside a request.
bool IsRunning();

inline constexpr int kRoundGapMs = 25;

} // namespace VPaintPump
