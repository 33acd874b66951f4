#pragma once

#include <cstdint>

class QWidget;

// The desktop's foreground window, as far as the window system lets a
// program see and ask for it. Window ids are the window system's (0: none).
// Under X11 the active window is read from the window manager's
// _NET_ACTIVE_WINDOW and asked for with the same message a task bar sends;
// the window manager decides. Without X11 (offscreen, Wayland) nothing is
// known and nothing is asked.
class VForegroundWindows
{
public:
    virtual ~VForegroundWindows() = default;
    virtual uint64_t ActiveWindow() const = 0;
    virtual void Activate(uint64_t window) = 0;
    virtual uint64_t WindowOf(const QWidget *widget) const = 0;

    // The platform's, or a stand-in that knows nothing.
    static VForegroundWindows &Desktop();
};
