/*
 * Exercises the window message layer: registering names, sending and posting to targets from the
 * same or another thread, and the hub that forwards one message to several subscribers. In the
 * delivery tests a Recorder is the receiving end; it logs what arrives and returns a fixed answer,
 * so both the delivery and the returned value can be checked. The fixture keeps one
 * QCoreApplication alive for the whole suite, because posted messages and sends from a worker need
 * the test's thread to process events. The switch for cross-thread sends is shared by the tests,
 * so the one that turns it off turns it on again.
 */
#include "vmessagesubscriptions.h"
#include "vwindowmessages.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

// A target that records what reached it and answers with a fixed value.
class Recorder : public VMessageTarget
{
public:
    explicit Recorder(VLResult answer = 0)
        : m_answer(answer)
    {
    }

    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override
    {
        calls.append({id, wParam, lParam});
        threads.append(QThread::currentThread());
        // The hook runs after the call is recorded and before the answer goes back, so a hook that
        // changes the hub does so in the middle of Forward().
        if (onMessage)
            onMessage();
        return m_answer;
    }

    struct Call
    {
        VMessageId id;
        VWParam wParam;
        VLParam lParam;
        // Member-wise equality lets a test check the id and both parameters in one expectation.
        bool operator==(const Call &) const = default;
    };
    QList<Call> calls;
    // Parallel to calls: threads[i] is the thread on which calls[i] arrived.
    QList<QThread *> threads;
    std::function<void()> onMessage;

private:
    VLResult m_answer;
};

class WindowMessagesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // QCoreApplication keeps referring to argc and argv for as long as it lives, so they are
        // static and outlast this function.
        static int argc = 1;
        static char name[] = "test";
        static char *argv[] = {name, nullptr};
        s_app = new QCoreApplication(argc, argv);
    }
    static void TearDownTestSuite()
    {
        delete s_app;
        s_app = nullptr;
    }

    // Runs the event loop until done() or a generous limit.
    static void RunUntil(const std::function<bool()> &done)
    {
        QEventLoop loop;
        QTimer poll;
        // The condition is polled on this thread every millisecond, so done() should read only
        // state that may be shared with a worker, such as an atomic.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (done())
                loop.quit();
        });
        poll.start(1);
        // After 5000 ms the loop ends even if done() never held. No failure is raised here, so the
        // caller must check the outcome itself.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
    }

    static QCoreApplication *s_app;
};

QCoreApplication *WindowMessagesTest::s_app = nullptr;

TEST_F(WindowMessagesTest, RegisteredNamesGetOneStableIdEach)
{
    const VMessageId first = VWindowMessages::Register(QStringLiteral("TEST_MESSAGE_ONE"));
    const VMessageId second = VWindowMessages::Register(QStringLiteral("TEST_MESSAGE_TWO"));
    EXPECT_NE(first, second);
    // Registered ids lie in 0xC000 to 0xFFFF, the range Windows uses for registered messages.
    EXPECT_GE(first, 0xC000u);
    EXPECT_LE(second, 0xFFFFu);
    EXPECT_EQ(VWindowMessages::Register(QStringLiteral("TEST_MESSAGE_ONE")), first);
    // Names are matched without regard to case, so this spelling finds the id already given out.
    EXPECT_EQ(VWindowMessages::Register(QStringLiteral("test_message_one")), first);
    EXPECT_EQ(VWindowMessages::Name(second), QStringLiteral("TEST_MESSAGE_TWO"));
    // An empty name yields 0, and an id outside the registered range has an empty name.
    EXPECT_EQ(VWindowMessages::Register(QString()), 0u);
    EXPECT_TRUE(VWindowMessages::Name(0x10).isEmpty());
}

TEST_F(WindowMessagesTest, SendOnTheUiThreadCallsTheHandlerAndReturnsItsAnswer)
{
    Recorder target(17);
    EXPECT_EQ(VWindowMessages::Send(&target, 0xC123, 5, -9), 17);
    ASSERT_EQ(target.calls.size(), 1);
    EXPECT_EQ(target.calls[0], (Recorder::Call{0xC123, 5, -9}));

    EXPECT_EQ(VWindowMessages::Send(VMessageTargetRef(), 0xC123), 0);
    // Declared outside the block so that it outlives its target: IsAlive() turns false once
    // shortLived is destroyed, and a send then answers 0.
    VMessageTargetRef gone;
    {
        Recorder shortLived(5);
        gone = shortLived.Ref();
        EXPECT_TRUE(gone.IsAlive());
    }
    EXPECT_FALSE(gone.IsAlive());
    EXPECT_EQ(VWindowMessages::Send(gone, 0xC123), 0);
}

TEST_F(WindowMessagesTest, SendFromAWorkerRunsOnTheUiThreadAndReturnsTheAnswer)
{
    Recorder target(42);
    std::atomic<bool> finished = false;
    VLResult answer = -1;
    // Send() waits until the test's thread has run the handler, so that thread must process events
    // before it joins; joining first would leave both waiting.
    std::thread worker([&] {
        // answer needs no atomic: it is written before finished is set and read only after the
        // join.
        answer = VWindowMessages::Send(target.Ref(), 0xC200, 1, 2);
        finished = true;
    });
    RunUntil([&] { return finished.load(); });
    worker.join();

    EXPECT_EQ(answer, 42);
    ASSERT_EQ(target.calls.size(), 1);
    EXPECT_EQ(target.threads[0], QThread::currentThread());
}

TEST_F(WindowMessagesTest, PostIsDeliveredLaterAndOnlyToALiveTarget)
{
    Recorder target(1);
    EXPECT_TRUE(VWindowMessages::Post(&target, 0xC300, 7, 8));
    EXPECT_TRUE(target.calls.isEmpty());
    QCoreApplication::processEvents();
    ASSERT_EQ(target.calls.size(), 1);
    EXPECT_EQ(target.calls[0], (Recorder::Call{0xC300, 7, 8}));

    bool delivered = false;
    {
        Recorder shortLived;
        shortLived.onMessage = [&] { delivered = true; };
        // The result tells that the message was queued, not that it arrives: the target dies
        // before events are processed, and its handler is never called.
        EXPECT_TRUE(VWindowMessages::Post(&shortLived, 0xC300));
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
    EXPECT_FALSE(VWindowMessages::Post(VMessageTargetRef(), 0xC300));
}

TEST_F(WindowMessagesTest, StoppingCrossThreadSendsReleasesAWaitingWorker)
{
    // The user-interface thread joins a worker that is waiting for it, as at
    // shut-down: without the release this would never end.
    Recorder target(99);
    std::atomic<bool> started = false;
    VLResult answer = -1;
    std::thread worker([&] {
        started = true;
        answer = VWindowMessages::Send(target.Ref(), 0xC400);
    });
    // started is set just before Send(), so the flag alone does not prove that the worker is
    // waiting; the sleep gives it time to block. If it is slower still, Send() finds sends stopped
    // and answers 0 all the same.
    while (!started)
        std::this_thread::yield();
    QThread::msleep(20);
    VWindowMessages::SetCrossThreadSendsEnabled(false);
    worker.join();
    EXPECT_EQ(answer, 0);

    // While stopped, further sends answer 0 without waiting.
    std::thread late([&] { answer = VWindowMessages::Send(target.Ref(), 0xC400); });
    // No events are processed here, so this join returns only because Send() does not wait.
    late.join();
    EXPECT_EQ(answer, 0);

    VWindowMessages::SetCrossThreadSendsEnabled(true);
    QCoreApplication::processEvents(); // the released call must not reach the target now
    EXPECT_TRUE(target.calls.isEmpty());
}

TEST_F(WindowMessagesTest, HubForwardsNewestFirstAndReturnsTheLastAnswer)
{
    VMessageSubscriptions hub;
    QList<int> order;
    Recorder oldest(1), middle(2), everything(3), other(4);
    oldest.onMessage = [&] { order.append(1); };
    middle.onMessage = [&] { order.append(2); };
    everything.onMessage = [&] { order.append(3); };
    other.onMessage = [&] { order.append(4); };

    EXPECT_EQ(hub.Forward(0xC500, 0, 0), 0); // nobody subscribed
    hub.Subscribe(0xC500, &oldest);
    hub.Subscribe(0xC500, &middle);
    // Id 0 subscribes to every message, so this target receives 0xC500 as well as 0xC501.
    hub.Subscribe(0, &everything);
    hub.Subscribe(0xC501, &other);

    EXPECT_TRUE(hub.HasSubscribers(0xC500));
    // The calls run 3, 2, 1, and the answer of the last one called, the oldest, is returned.
    EXPECT_EQ(hub.Forward(0xC500, 3, 4), 1);
    EXPECT_EQ(order, (QList<int>{3, 2, 1}));
    EXPECT_EQ(oldest.calls[0], (Recorder::Call{0xC500, 3, 4}));

    order.clear();
    EXPECT_EQ(hub.Forward(0xC501, 0, 0), 3);
    EXPECT_EQ(order, (QList<int>{4, 3}));

    // Unsubscribe() ends one id for a target, UnsubscribeAll() whatever it subscribed to,
    // including id 0. Only middle is left for 0xC500.
    hub.Unsubscribe(0xC500, &oldest);
    hub.UnsubscribeAll(&everything);
    order.clear();
    EXPECT_EQ(hub.Forward(0xC500, 0, 0), 2);
    EXPECT_EQ(order, (QList<int>{2}));
}

TEST_F(WindowMessagesTest, HubDropsGoneSubscribersAndToleratesChangesDuringForwarding)
{
    VMessageSubscriptions hub;
    Recorder first(1);
    auto gone = std::make_unique<Recorder>(2);
    hub.Subscribe(0xC600, &first);
    hub.Subscribe(0xC600, gone.get());
    // Destroyed without unsubscribing: the hub has to notice by itself, and its count drops from
    // two to one.
    gone.reset();
    EXPECT_EQ(hub.Forward(0xC600, 0, 0), 1);
    EXPECT_EQ(hub.Count(), 1);

    // A subscriber that removes an older one and adds a new one while it is called.
    Recorder newest(3), added(4);
    // The newest is called first, so its changes fall within the same forward: first is gone
    // before its turn, and added has to wait for the next message. That leaves 3 as the only
    // answer.
    newest.onMessage = [&] {
        hub.UnsubscribeAll(&first);
        hub.Subscribe(0xC600, &added);
    };
    hub.Subscribe(0xC600, &newest);
    EXPECT_EQ(hub.Forward(0xC600, 0, 0), 3);
    EXPECT_EQ(first.calls.size(), 1); // only the first forward reached it
    EXPECT_TRUE(added.calls.isEmpty());
    // The one added is the newest now: it is called first and newest answers last.
    EXPECT_EQ(hub.Forward(0xC600, 0, 0), 3);
    EXPECT_EQ(added.calls.size(), 1);
}

} // namespace
