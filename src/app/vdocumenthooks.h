#pragma once

#include <cstdint>

// Notifications of document events; the main window's close test asks
// HasPendingWork. Without a registered implementation they do nothing.
class VDocumentHooks
{
public:
    virtual ~VDocumentHooks() = default;
    static VDocumentHooks &Instance();
    // nullptr restores the one that does nothing.
    static void SetInstance(VDocumentHooks *hooks);
    virtual void OnDocumentOpened(int32_t /*documentHandle*/) {}
    virtual void OnDocumentCheckedIn(int32_t /*documentHandle*/) {}
    // Non-zero would make the main window refuse to close.
    virtual int HasPendingWork() { return 0; }
};
