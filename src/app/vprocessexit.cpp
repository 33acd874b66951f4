#include "vprocessexit.h"

#include "vhooks.h"

#include <cstdio>
#include <cstdlib>

void ExitProcessNow(int code)
{
    if (const auto handler = VHooks::Get(&VHooks::Values::processExit)) {
        handler(code);
        return;
    }
    std::fflush(nullptr);
    std::_Exit(code);
}

void SetProcessExitHandler(std::function<void(int)> handler)
{
    VHooks::Set(&VHooks::Values::processExit, std::move(handler));
}
