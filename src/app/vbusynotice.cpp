#include "vbusynotice.h"

VHookSlot<VBusyNoticeHost *> &VBusyNoticeHost::Hook()
{
    static VHookSlot<VBusyNoticeHost *> slot;
    return slot;
}

VBusyNotice::VBusyNotice(const QString &text, int animationId)
    : m_host(VBusyNoticeHost::Instance())
{
    if (m_host)
        m_host->Begin(text, animationId);
}

VBusyNotice::~VBusyNotice()
{
    // The host that began the notice ends it, also if another was
    // registered meanwhile.
    if (m_host)
        m_host->End();
}
