#include "vprocessexit.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {
std::mutex g_mutex;
std::function<void(int)> g_handler;
} // namespace

void ExitProcessNow(int code)
{
    std::function<void(int)> handler;
    {
        std::lock_guard lock(g_mutex);
        handler = g_handler;
    }
    if (handler) {
        handler(code);
        return;
    }
    std::fflush(nullptr);
    std::_Exit(code);
}

void SetProcessExitHandler(std::function<void(int)> handler)
{
    std::lock_guard lock(g_mutex);
    g_handler = std::move(handler);
}
