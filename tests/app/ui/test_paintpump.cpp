// A round of painting inside a long request: what waits to be painted is
// painted, while the user's input, timers and the program's posted window
// messages wait for the end of the round and then arrive.

#include "uitestsupport.h"
#include "vpaintpump.h"
#include "vwindowmessages.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace {

class Window : public QWidget
{
public:
    int paints = 0;
    int keys = 0;
    bool paintedInsideTheRound = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        paintedInsideTheRound = paintedInsideTheRound || VPaintPump::IsRunning();
    }
    void keyPressEvent(QKeyEvent *) override { ++keys; }
};

class Receiver : public VMessageTarget
{
public:
    VLResult HandleWindowMessage(VMessageId, VWParam, VLParam) override
    {
        ++messages;
        return 1;
    }
    int messages = 0;
};

TEST(PaintPump, ARoundPaintsAndHoldsInputTimersAndWindowMessagesUntilItIsOver)
{
    UiTest::App();
    Window window;
    window.resize(240, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    const int paintsBefore = window.paints;

    Receiver receiver;
    int ticks = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    window.update();
    QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
    VWindowMessages::Post(&receiver, 0xC123, 0, 0);
    timer.start();
    // Rounds come at most so often; none has run for a while here.
    QThread::msleep(VPaintPump::kRoundGapMs + 5);

    VPaintPump::KeepWindowsPainted();
    EXPECT_FALSE(VPaintPump::IsRunning());
    EXPECT_GT(window.paints, paintsBefore);
    EXPECT_TRUE(window.paintedInsideTheRound);
    EXPECT_EQ(window.keys, 0);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(receiver.messages, 0);

    // A second round at once is skipped: a fast transfer does not spend its
    // time painting.
    window.update();
    const int paintsAfterRound = window.paints;
    VPaintPump::KeepWindowsPainted();
    EXPECT_EQ(window.paints, paintsAfterRound);

    EXPECT_TRUE(QTest::qWaitFor([&] { return window.keys == 1 && ticks > 0 && receiver.messages == 1; }, 2000));
    EXPECT_EQ(window.keys, 1) << "the key arrives once";
}

} // namespace
