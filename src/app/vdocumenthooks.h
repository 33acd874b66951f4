#pragma once

#include <cstdint>

// Notifications of document events that do nothing yet; the main window's
// close test asks HasPendingWork.
class VDocumentHooks
{
public:
    virtual ~VDocumentHooks() = default;
    static VDocumentHooks &Instance();
    virtual void OnDocumentOpened(int32_t /*documentHandle*/) {}
    virtual void OnDocumentCheckedIn(int32_t /*documentHandle*/) {}
    // Non-zero would make the main window refuse to close.
    virtual int HasPendingWork() { return 0; }
};
