#include "vlistreading.h"

#include "vioexception.h"
#include "vnetio.h"
#include "vprotocol.h"
#include "vrequesthost.h"
#include "vserverrequest.h"
#include "vserversession.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <climits>

int32_t VFixedListInput::Begin()
{
    if (const int32_t code = m_io.Get(m_count))
        return code;
    // The count is the peer's word: one the stream cannot hold leaves it out
    // of step for good.
    const int64_t bytes = int64_t(m_count) * m_recordSize;
    const int64_t bound = m_io.ReadableBound();
    if (m_count < 0 || bytes > m_io.MaxValueBytes() || (bound >= 0 && bytes > bound)) {
        m_count = 0;
        if (bound < 0) {
            VIOThrowGuard quiet(m_io, 0);
            m_io.Close();
            m_io.ClearError();
        }
        return m_io.SetError(QStringLiteral("VIO::GetArray(): "), VIOErrors::BadCount);
    }
    m_left = int32_t(bytes);
    return 0;
}

int32_t VFixedListInput::Read(int32_t n)
{
    n = std::clamp(n, 0, m_left);
    if (n == 0)
        return 0;
    // What is not yet taken moves to the front; the new bytes follow it.
    const int32_t kept = m_buffer.Remaining();
    if (kept > 0 && m_buffer.Position() > 0)
        std::memmove(m_buffer.Data(), m_buffer.Data() + m_buffer.Position(), static_cast<size_t>(kept));
    m_buffer.SetSize(kept + n);
    m_left -= n;
    return m_io.GetBytes(m_buffer.Data() + kept, n);
}

int32_t VFixedListInput::Skip(int32_t n)
{
    DropKept();
    const int32_t code = Read(n);
    DropKept();
    return code;
}

int32_t VFixedListInput::Drain()
{
    while (m_left > 0) {
        if (const int32_t code = Skip(std::min(m_left, VPackedArrayInput::kPiece)))
            return code;
    }
    return 0;
}

int32_t VFixedListInput::Damaged()
{
    return m_io.SetError(QStringLiteral("VIO::GetArray(): "), VIOErrors::BadRecord);
}

namespace {

// Records handed over between two looks at the clock of a turn.
constexpr int32_t kRecordsPerLook = 256;

} // namespace

VListReading::VListReading(VServerSession &session, int32_t operation, Receiver &receiver,
                           std::unique_ptr<VListInput> input)
    : m_session(session)
    , m_io(*session.Transport())
    , m_net(dynamic_cast<VNetIO *>(session.Transport()))
    , m_receiver(receiver)
    , m_input(std::move(input))
{
    m_request = std::make_unique<VServerRequest>(m_session, m_io, operation);
}

void VListReading::Send()
{
    // The request leaves now: the answer is waited for on the descriptor,
    // not through a read that would send what is batched.
    if (m_net)
        Check(m_net->Flush());
}

void VListReading::BeginArray()
{
    Send();
    Check(m_input->Begin());
}

void VListReading::EndRefused()
{
    m_request.reset();
}

VListReading::~VListReading()
{
    *m_alive = false;
    StopWatching();
    if (!m_request)
        return;
    VIOThrowGuard quiet(m_io, 0);
    if (m_input->Drain() != 0)
        m_io.Close();
    m_request.reset();
}

void VListReading::Check(int32_t code)
{
    if (code != 0)
        throw VIOException(code, m_io.ErrorText(), m_io.FormatError(code));
}

bool VListReading::HandOver(int32_t max)
{
    for (int32_t i = 0; i < max && !m_input->AllUnpacked(); ++i) {
        const int32_t got = HandOverNext();
        if (got < 0) {
            // What is kept goes too; the rest is dropped as it arrives.
            m_dropping = true;
            m_input->DropKept();
            return false;
        }
        if (got == 0)
            return true;
    }
    return true;
}

bool VListReading::EndWhenDone()
{
    if (!m_request)
        return true;
    if (!m_dropping && !m_input->AllUnpacked())
        return false;
    if (m_input->BytesLeft() > 0) {
        if (m_dropping)
            return false;
        // Bytes past the last record (none from our server) are dropped.
        Check(m_input->Drain());
    }
    m_request.reset();
    return true;
}

int32_t VListReading::ReadArrived(Wait wait)
{
    const int32_t want = std::min(m_input->BytesLeft(), VPackedArrayInput::kPiece);
    if (want == 0)
        return 0;
    int32_t n = m_net ? m_net->ReadableNow(want) : want;
    if (n == 0 && wait != Wait::No) {
        int timeout = 0;
        if (wait == Wait::ForData)
            timeout = m_net->ReadTimeout() > 0 ? m_net->ReadTimeout() : -1;
        const int ready = m_net->WaitReadable(timeout);
        if (ready == 0 && wait == Wait::ForData)
            Check(m_io.SetError(QStringLiteral("VListReading::ReadRecords(): "), VIOErrors::TimedOut));
        // A look that finds nothing: the descriptor announced bytes an
        // earlier turn has taken.
        if (ready == 0)
            return 0;
        n = m_net->ReadableNow(want);
        // The peer closed, or the last cipher block is not whole yet: this
        // read fails, or waits for the block's last bytes.
        if (n == 0)
            n = std::min(want, VPackedArrayInput::kFirstRead);
    }
    if (n > 0)
        Check(m_dropping ? m_input->Skip(n) : m_input->Read(n));
    return n;
}

void VListReading::ReadRecords(int32_t n)
{
    const int64_t target = int64_t(Received()) + std::max(n, 0);
    try {
        while (!EndWhenDone()) {
            if (m_dropping || Received() >= target)
                return;
            HandOver(int32_t(std::min<int64_t>(target - Received(), INT32_MAX)));
            // A list that ends with the records asked for ends here.
            if (EndWhenDone() || m_dropping || Received() >= target)
                return;
            ReadArrived(Wait::ForData);
        }
    } catch (const VIOException &) {
        m_request.reset();
        throw;
    }
}

void VListReading::Continue()
{
    if (!m_request)
        return;
    if (!m_net || m_net->Descriptor() < 0) {
        // A stream in memory has every byte at hand.
        try {
            while (!EndWhenDone()) {
                if (!m_dropping)
                    HandOver(INT32_MAX);
                if (!EndWhenDone())
                    ReadArrived(Wait::No);
            }
        } catch (const VIOException &failure) {
            Fail(failure);
            return;
        }
        Receiver &receiver = m_receiver;
        receiver.ListEnded(nullptr);
        return;
    }
    // The reading may be gone by the time a queued turn comes.
    const std::shared_ptr<bool> alive = m_alive;
    m_notifier = new QSocketNotifier(m_net->Descriptor(), QSocketNotifier::Read);
    QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this, alive] {
        if (*alive)
            OnReadable(true);
    });
    if (const int timeout = m_net->ReadTimeout(); timeout > 0) {
        m_silence = new QTimer();
        m_silence->setSingleShot(true);
        m_silence->setInterval(timeout);
        QObject::connect(m_silence, &QTimer::timeout, m_silence, [this, alive] {
            if (*alive)
                OnSilence();
        });
        m_silence->start();
    }
    // The records already read wait for no byte: the first turn comes from
    // the event loop at once.
    QueueTurn();
}

void VListReading::QueueTurn()
{
    const std::shared_ptr<bool> alive = m_alive;
    QTimer::singleShot(0, [this, alive] {
        if (*alive)
            OnReadable(false);
    });
}

void VListReading::OnReadable(bool fromDescriptor)
{
    if (m_inTurn || !m_request || !m_notifier)
        return;
    m_inTurn = true;
    QElapsedTimer turn;
    turn.start();
    bool arrived = false;
    bool looked = false;
    bool recordsKept = false;
    bool timeUp = false;
    try {
        for (;;) {
            // A full look's worth handed over may leave more records kept;
            // fewer means the next one waits for its bytes.
            const int32_t before = Received();
            if (!m_dropping)
                HandOver(kRecordsPerLook);
            recordsKept = !m_dropping && Received() - before == kRecordsPerLook;
            if (EndWhenDone()) {
                StopWatching();
                m_inTurn = false;
                Receiver &receiver = m_receiver;
                receiver.ListEnded(nullptr);
                return;
            }
            if (turn.elapsed() >= kTurnMs) {
                timeUp = true;
                break;
            }
            if (recordsKept)
                continue;
            // The first look of a turn the descriptor started takes at least
            // a byte: a closed connection shows here.
            const Wait wait = fromDescriptor && !looked ? Wait::Look : Wait::No;
            looked = true;
            if (ReadArrived(wait) == 0)
                break;
            arrived = true;
        }
    } catch (const VIOException &failure) {
        m_inTurn = false;
        Fail(failure);
        return;
    }
    m_inTurn = false;
    if (arrived && m_silence)
        m_silence->start();
    // The descriptor announces neither records already read nor bytes the
    // connection read ahead of them: a turn cut short by its time goes on
    // in the next one, whatever it left.
    if (recordsKept || timeUp)
        QueueTurn();
    m_receiver.RecordsArrived();
}

void VListReading::OnSilence()
{
    try {
        Check(m_io.SetError(QStringLiteral("VListReading::OnSilence(): "), VIOErrors::TimedOut));
    } catch (const VIOException &failure) {
        Fail(failure);
    }
}

void VListReading::StopWatching()
{
    // Deleted later: this may run inside the notifier's own signal.
    if (m_notifier) {
        m_notifier->setEnabled(false);
        QObject::disconnect(m_notifier, nullptr, nullptr, nullptr);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_silence) {
        m_silence->stop();
        QObject::disconnect(m_silence, nullptr, nullptr, nullptr);
        m_silence->deleteLater();
        m_silence = nullptr;
    }
}

void VListReading::Fail(const VIOException &failure)
{
    StopWatching();
    m_request.reset();
    // The stream is out of step: no later request may read from it.
    {
        VIOThrowGuard quiet(m_io, 0);
        m_io.Close();
    }
    const VIOException copy = failure;
    Receiver &receiver = m_receiver;
    receiver.ListEnded(&copy);
    VRequestHost::Instance()->ConnectionFailed(copy);
}
