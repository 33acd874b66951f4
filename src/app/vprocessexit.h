#pragma once

#include <functional>

// Ends the process at once with the exit code, skipping the destruction of
// the program's objects (so nothing is saved on the way out): the start-up's
// and the reconnection's ways of giving up. Tests install a handler that
// records the exit instead; the caller then returns as if refused.
void ExitProcessNow(int code);

// nullptr restores the real exit.
void SetProcessExitHandler(std::function<void(int)> handler);
