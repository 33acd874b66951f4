#pragma once

#include <QString>

#include <cstdint>
#include <memory>

// Window messages between the program's windows without the windowing
// system: a message is an id with two parameters and an answer. Ids of named
// messages come from a process-wide registry; a window that receives
// messages implements VMessageTarget; VWindowMessages::Send and Post deliver
// them on the user-interface thread (the thread of the QCoreApplication).

using VMessageId = uint32_t;
using VWParam = uintptr_t;
using VLParam = intptr_t;
using VLResult = intptr_t;

class VMessageTargetRef;

// A receiver of messages. It lives on the user-interface thread and answers
// 0 to every message it does not handle.
class VMessageTarget
{
public:
    VMessageTarget();
    virtual ~VMessageTarget();
    VMessageTarget(const VMessageTarget &) = delete;
    VMessageTarget &operator=(const VMessageTarget &) = delete;

    virtual VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) = 0;

    // A weak handle that may be copied to other threads and outlive the target.
    VMessageTargetRef Ref() const;

private:
    friend class VMessageTargetRef;
    struct Anchor
    {
        VMessageTarget *target = nullptr;
    };
    std::shared_ptr<Anchor> m_anchor;
};

// Refers to a target without keeping it alive; expires when the target is
// destroyed. Get() is only meaningful on the user-interface thread, where
// targets are destroyed.
class VMessageTargetRef
{
public:
    VMessageTargetRef() = default;
    VMessageTargetRef(const VMessageTarget *target);

    VMessageTarget *Get() const;
    bool IsAlive() const { return !m_anchor.expired(); }
    // Same target; still true after it has gone, for the refs taken from it.
    bool operator==(const VMessageTargetRef &other) const;

private:
    std::weak_ptr<VMessageTarget::Anchor> m_anchor;
};

class VWindowMessages
{
public:
    // Ids of named messages: the same name (without regard to case) always
    // gets the same id within a process; ids are handed out from 0xC000 up
    // in the order of first registration, so programs that register the same
    // list first agree on the numbers. 0 for an empty name or a full table.
    static VMessageId Register(const QString &name);
    // The registered name of an id, empty when none.
    static QString Name(VMessageId id);

    // Delivers a message and returns the target's answer. On the
    // user-interface thread the handler is called directly; from another
    // thread the call is queued to the user-interface thread and the caller
    // waits for the answer. 0 when there is no target or it is gone, and from
    // another thread when there is no application or cross-thread sends are
    // stopped.
    static VLResult Send(const VMessageTargetRef &target, VMessageId id, VWParam wParam = 0, VLParam lParam = 0);
    // Queues a message for the target; it is delivered from the user-interface
    // thread's event loop if the target still exists then. False when it could
    // not be queued (no target, no application).
    static bool Post(const VMessageTargetRef &target, VMessageId id, VWParam wParam = 0, VLParam lParam = 0);

    // True on the thread that owns the application object (or anywhere while
    // there is none).
    static bool IsUiThread();

    // Shut-down: while disabled, sends from other threads answer 0 at once,
    // and the ones already waiting are released with 0. The user-interface
    // thread does this before it joins worker threads that may send to it.
    static void SetCrossThreadSendsEnabled(bool enabled);
    static bool CrossThreadSendsEnabled();
};
