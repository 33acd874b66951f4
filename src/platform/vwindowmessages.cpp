/*
 * Gives out ids for message names and carries messages to their targets on the application's
 * thread. A call to Send on that thread goes straight to the handler, while one from a worker
 * queues a closure, records itself in a shared pending list and blocks until the closure or a
 * shut-down finishes it. Post uses the same queue but waits for nothing. Targets are held through
 * weak anchors and looked up again at delivery, so a message may outlive its receiver.
 */
#include "vwindowmessages.h"

#include "vpaintpump.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QStringList>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace {

// Registered ids share the range the windowing systems used for them, so an
// id still fits the low word of a parameter that carries one.
constexpr VMessageId kFirstRegisteredId = 0xC000;
constexpr VMessageId kLastRegisteredId = 0xFFFF;

struct Registry
{
    QMutex mutex;
    QHash<QString, VMessageId> ids; // folded name -> id
    QStringList names;              // index = id - kFirstRegisteredId
};

Registry &TheRegistry()
{
    static Registry registry;
    return registry;
}

// One send from a worker thread that waits for the user-interface thread.
struct PendingSend
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    VLResult answer = 0;

    // False when the send was already finished (released at shut-down).
    bool Finish(VLResult value)
    {
        {
            // The first caller wins: a handler's answer that comes after a release is dropped, and
            // the sender keeps the 0 it was given.
            std::lock_guard lock(mutex);
            if (finished)
                return false;
            finished = true;
            answer = value;
        }
        done.notify_all();
        return true;
    }
};

struct CrossThreadState
{
    std::mutex mutex;
    bool enabled = true;
    // Guarded by mutex together with enabled; each waiting sender adds its own entry and removes
    // it after waking.
    std::vector<std::shared_ptr<PendingSend>> pending;
};

CrossThreadState &TheCrossThreadState()
{
    static CrossThreadState state;
    return state;
}

VLResult Deliver(const VMessageTargetRef &target, VMessageId id, VWParam wParam, VLParam lParam)
{
    VMessageTarget *receiver = target.Get();
    return receiver ? receiver->HandleWindowMessage(id, wParam, lParam) : 0;
}

// Runs the delivery from the window thread's event loop. A handler may ask
// the server, so a message that comes up while the windows are painted
// inside a transfer waits for a later round of events.
bool QueueDelivery(std::function<void()> delivery)
{
    // Queued even when the caller is already on the application's thread, so a posted message
    // never runs inside the call that posted it.
    return QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [delivery = std::move(delivery)] {
            if (VPaintPump::IsRunning())
                QueueDelivery(delivery);
            else
                delivery();
        },
        Qt::QueuedConnection);
}

} // namespace

VMessageTarget::VMessageTarget()
    : m_anchor(std::make_shared<Anchor>())
{
    m_anchor->target = this;
}

VMessageTarget::~VMessageTarget()
{
    // Clears the pointer for anyone who has locked the anchor; the weak references expire once the
    // last shared owner lets go.
    m_anchor->target = nullptr;
}

VMessageTargetRef VMessageTarget::Ref() const
{
    return VMessageTargetRef(this);
}

VMessageTargetRef::VMessageTargetRef(const VMessageTarget *target)
{
    if (target)
        m_anchor = target->m_anchor;
}

VMessageTarget *VMessageTargetRef::Get() const
{
    const auto anchor = m_anchor.lock();
    return anchor ? anchor->target : nullptr;
}

bool VMessageTargetRef::operator==(const VMessageTargetRef &other) const
{
    // Compares ownership rather than pointers, which still works after expiry; two empty
    // references are equal too.
    return !m_anchor.owner_before(other.m_anchor) && !other.m_anchor.owner_before(m_anchor);
}

VMessageId VWindowMessages::Register(const QString &name)
{
    if (name.isEmpty())
        return 0;
    Registry &registry = TheRegistry();
    QMutexLocker lock(&registry.mutex);
    const QString folded = name.toCaseFolded();
    const auto found = registry.ids.constFind(folded);
    if (found != registry.ids.constEnd())
        return *found;
    // The next id follows from the number of names, so entries must never be removed: with two
    // names stored, the third gets 0xC002.
    const VMessageId id = kFirstRegisteredId + VMessageId(registry.names.size());
    if (id > kLastRegisteredId)
        return 0;
    registry.ids.insert(folded, id);
    registry.names.append(name);
    return id;
}

QString VWindowMessages::Name(VMessageId id)
{
    Registry &registry = TheRegistry();
    QMutexLocker lock(&registry.mutex);
    // The lower bound is tested first because the subtraction is unsigned and would wrap for
    // smaller ids.
    if (id < kFirstRegisteredId || id - kFirstRegisteredId >= VMessageId(registry.names.size()))
        return QString();
    return registry.names.at(int(id - kFirstRegisteredId));
}

bool VWindowMessages::IsUiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

VLResult VWindowMessages::Send(const VMessageTargetRef &target, VMessageId id, VWParam wParam, VLParam lParam)
{
    if (IsUiThread())
        return Deliver(target, id, wParam, lParam);
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !target.IsAlive())
        return 0;

    auto pending = std::make_shared<PendingSend>();
    CrossThreadState &state = TheCrossThreadState();
    {
        std::lock_guard lock(state.mutex);
        // Checked under the same lock as the insertion, so a shut-down either finds this send in
        // the list or stops it here.
        if (!state.enabled)
            return 0;
        state.pending.push_back(pending);
    }
    QueueDelivery([pending, target, id, wParam, lParam] {
        {
            std::lock_guard lock(pending->mutex);
            if (pending->finished)
                return; // released at shut-down; the sender has gone on
        }
        // Runs without the pending lock, so a release can wake the sender while the handler is
        // still busy.
        pending->Finish(Deliver(target, id, wParam, lParam));
    });
    VLResult answer = 0;
    {
        std::unique_lock lock(pending->mutex);
        // The condition also covers an answer that arrived before the wait began, and spurious
        // wake-ups.
        pending->done.wait(lock, [&] { return pending->finished; });
        answer = pending->answer;
    }
    std::lock_guard lock(state.mutex);
    std::erase(state.pending, pending);
    return answer;
}

bool VWindowMessages::Post(const VMessageTargetRef &target, VMessageId id, VWParam wParam, VLParam lParam)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !target.IsAlive())
        return false;
    return QueueDelivery([target, id, wParam, lParam] { Deliver(target, id, wParam, lParam); });
}

void VWindowMessages::SetCrossThreadSendsEnabled(bool enabled)
{
    CrossThreadState &state = TheCrossThreadState();
    std::vector<std::shared_ptr<PendingSend>> released;
    {
        std::lock_guard lock(state.mutex);
        state.enabled = enabled;
        // Copied rather than moved, since each sender erases its own entry; finishing them happens
        // after the state lock is dropped.
        if (!enabled)
            released = state.pending;
    }
    for (const auto &pending : released)
        pending->Finish(0);
}

bool VWindowMessages::CrossThreadSendsEnabled()
{
    CrossThreadState &state = TheCrossThreadState();
    std::lock_guard lock(state.mutex);
    return state.enabled;
}
