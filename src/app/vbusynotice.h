#pragma once

#include "vhooks.h"

#include <QString>

// The busy window as the layers below the windows ask for it: the window
// layer registers the host; without one a notice shows nothing (tests, the
// server-side tools).
class VBusyNoticeHost
{
public:
    virtual ~VBusyNoticeHost() = default;
    // Shows the text over what the busy window showed; End brings that back.
    virtual void Begin(const QString &text, int animationId) = 0;
    virtual void End() = 0;

    static VHookSlot<VBusyNoticeHost *> &Hook();
    static VBusyNoticeHost *Instance() { return Hook().Get(); }
    static void SetInstance(VBusyNoticeHost *host) { Hook().Set(host); }
};

// Shows the busy window with a text for as long as it lives.
class VBusyNotice
{
public:
    static constexpr int kDefaultAnimation = 626;

    explicit VBusyNotice(const QString &text, int animationId = kDefaultAnimation);
    ~VBusyNotice();
    VBusyNotice(const VBusyNotice &) = delete;
    VBusyNotice &operator=(const VBusyNotice &) = delete;

private:
    VBusyNoticeHost *m_host = nullptr;
};
