/*
 * Ends the process through a replaceable handler or, with none set, by an exit that runs no
 * destructors or atexit functions.
 */
#include "vprocessexit.h"

#include "vhooks.h"

#include <cstdio>
#include <cstdlib>

namespace {

VHookSlot<std::function<void(int code)>> &ExitHandlerSlot()
{
    static VHookSlot<std::function<void(int code)>> slot;
    return slot;
}

} // namespace

void ExitProcessNow(int code)
{
    if (const auto handler = ExitHandlerSlot().Get()) {
        handler(code);
        return;
    }
    // _Exit may leave buffered stdio output unwritten, so it is flushed first.
    std::fflush(nullptr);
    std::_Exit(code);
}

void SetProcessExitHandler(std::function<void(int)> handler)
{
    ExitHandlerSlot().Set(std::move(handler));
}
