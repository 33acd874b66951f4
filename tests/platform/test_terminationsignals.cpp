#include "vterminationsignals.h"

#include <QCoreApplication>
#include <QList>

#include <csignal>

#include <gtest/gtest.h>

namespace {

// The notifier needs the application object's event loop.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "test_platform_signals";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// Waits (without a time limit of its own, the test's run has one) until
// the handler has heard as many signals as asked.
void WaitFor(const QList<int> &heard, qsizetype count)
{
    while (heard.size() < count)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 50);
}

} // namespace

// Each signal that asks the program to end reaches the main thread as a
// call with its number, in the order sent; the process goes on meanwhile.
TEST(TerminationSignals, EachEndRequestReachesTheMainThreadInOrder)
{
    EnsureApplication();
    QList<int> heard;
    VTerminationSignals catcher([&](int signalNumber) { heard << signalNumber; });
    ASSERT_TRUE(catcher.IsActive());
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        ASSERT_EQ(::raise(signalNumber), 0);
        WaitFor(heard, heard.size() + 1);
    }
    EXPECT_EQ(heard, (QList<int>{SIGTERM, SIGHUP, SIGINT}));

    // A second catcher while one is active takes nothing over.
    VTerminationSignals second([](int) {});
    EXPECT_FALSE(second.IsActive());
    ::raise(SIGTERM);
    WaitFor(heard, 4);
    EXPECT_EQ(heard.last(), SIGTERM);
}

// Once the catcher has gone the signal has its default action again: a
// child process that raises it is ended by it.
TEST(TerminationSignals, WithoutACatcherTheSignalEndsTheProcess)
{
    EnsureApplication();
    {
        VTerminationSignals catcher([](int) {});
        ASSERT_TRUE(catcher.IsActive());
    }
    EXPECT_EXIT(::raise(SIGTERM), ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EXIT(VTerminationSignals::TerminateBySignal(SIGHUP), ::testing::KilledBySignal(SIGHUP), "");
}
