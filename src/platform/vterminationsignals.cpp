/*
 * Turns a signal into an event on the main thread. OnSignal writes the signal's number as one byte
 * into a socket pair; a notifier on the other end wakes the event loop, and OnSignalByte hands the
 * number to the handler. Code that does not return to the loop can take the byte itself through
 * TakePendingSignal. The pair is shared by the process, so only the object that made it has a
 * notifier and undoes the set-up.
 */
#include "vterminationsignals.h"
#include "vhooks.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// One pair for the process: [0] is written by the signal handler, [1] read
// by the main thread.
int g_pipe[2] = {-1, -1};

void OnSignal(int signalNumber)
{
    // write may change errno under the code that the signal interrupted.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Nothing else is safe here; a full pipe already holds a request to end.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[0], &byte, 1);
    errno = saved;
}

void SetAction(int signalNumber, void (*action)(int))
{
    struct sigaction how = {};
    how.sa_handler = action;
    sigemptyset(&how.sa_mask);
    // Interrupted system calls are resumed, where the system allows it, instead of failing with
    // EINTR.
    how.sa_flags = action == SIG_DFL ? 0 : SA_RESTART;
    ::sigaction(signalNumber, &how, nullptr);
}

VHookSlot<std::function<bool()>> &EndWhileBusySlot()
{
    static VHookSlot<std::function<bool()>> slot;
    return slot;
}

} // namespace

VTerminationSignals::VTerminationSignals(Handler handler, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{
    if (g_pipe[0] >= 0)
        return; // one catcher at a time
    // A socket pair rather than a pipe, because TakePendingSignal uses recv, which works only on
    // sockets.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    ::fcntl(g_pipe[0], F_SETFL, ::fcntl(g_pipe[0], F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &VTerminationSignals::OnSignalByte);
    for (const int signalNumber : kSignals)
        SetAction(signalNumber, OnSignal);
}

VTerminationSignals::~VTerminationSignals()
{
    if (!m_notifier)
        return;
    // The default actions come back before the ends are closed, so OnSignal does not write to a
    // closed descriptor.
    for (const int signalNumber : kSignals)
        SetAction(signalNumber, SIG_DFL);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void VTerminationSignals::TerminateBySignal(int signalNumber)
{
    SetAction(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

int VTerminationSignals::TakePendingSignal()
{
    if (g_pipe[1] < 0)
        return 0;
    unsigned char byte = 0;
    if (::recv(g_pipe[1], &byte, 1, MSG_DONTWAIT) != 1)
        return 0;
    return int(byte);
}

bool VTerminationSignals::EndIfAskedWhileBusy()
{
    if (g_pipe[1] < 0)
        return false;
    // No byte is read here; the handler's answer is passed on.
    const std::function<bool()> handler = EndWhileBusySlot().Get();
    return handler && handler();
}

void VTerminationSignals::SetEndWhileBusyHandler(std::function<bool()> handler)
{
    EndWhileBusySlot().Set(std::move(handler));
}

void VTerminationSignals::OnSignalByte()
{
    unsigned char byte = 0;
    if (::read(g_pipe[1], &byte, 1) != 1)
        return;
    if (m_handler)
        m_handler(int(byte));
}
