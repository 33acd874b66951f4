/*
 * Drives the frame's subscription hub the way other windows reach it: the message or command id
 * goes in the first parameter and the subscriber's address in the second. The tests then send
 * messages or commands and compare three things: who was called, which answer came back, and how
 * many entries the hub still holds. Messages and commands sit in separate tables with separate
 * counts. Subscribers are locals that record their calls, so a test can destroy one early and
 * watch the hub cope with the stale entry.
 */
#include "framefixture.h"

#include "vclientmessages.h"
#include "vsubscriptionhub.h"

#include <QAction>
#include <QMenuBar>

namespace {

// The helpers send the subscribe messages to the frame instead of calling the hub, so the frame's
// own dispatch is exercised as well.
class HubTest : public FrameTest
{
protected:
    VLResult Subscribe(CMainFrame &f, VMessageId message, Subscriber &s)
    {
        return f.HandleWindowMessage(RWM_BOSSWINDOW_SUBSCRIBE_MESSAGE, message, reinterpret_cast<VLParam>(&s));
    }
    VLResult SubscribeCommand(CMainFrame &f, int command, Subscriber &s)
    {
        return f.HandleWindowMessage(RWM_BOSSWINDOW_SUBSCRIBE_COMMAND, VWParam(command), reinterpret_cast<VLParam>(&s));
    }
    // Any registered message the frame does not handle itself.
    static VMessageId Ordinary() { return RWM_TREE_ITEM_SELECTED; }
};

TEST_F(HubTest, NewestIsServedFirstAndTheOldestLiveAnswerWins)
{
    CMainFrame &f = MakeFrame();
    QList<int> order;
    Subscriber older, newer;
    // Each callback logs its own number, so the list shows the calling order. The answers differ
    // (7 and 5) so that the returned value tells whose answer was kept.
    older.answer = [&](VMessageId, VWParam, VLParam) { order << 1; return VLResult(7); };
    newer.answer = [&](VMessageId, VWParam, VLParam) { order << 2; return VLResult(5); };

    // Nobody subscribed: the default procedure answers 0.
    EXPECT_EQ(f.HandleWindowMessage(Ordinary(), 3, 4), 0);
    EXPECT_EQ(Subscribe(f, Ordinary(), older), 1);
    EXPECT_EQ(Subscribe(f, Ordinary() | 0x50000, newer), 1); // only the low 16 bits count

    // The newer subscriber runs first and gives 5, then the older one runs and its 7 replaces it.
    EXPECT_EQ(f.HandleWindowMessage(Ordinary(), 3, 4), 7);
    EXPECT_EQ(order, (QList<int>{2, 1}));
    ASSERT_EQ(older.calls.size(), 1);
    EXPECT_EQ(older.calls[0].wParam, 3u);
    EXPECT_EQ(older.calls[0].lParam, 4);
}

TEST_F(HubTest, DeadSubscribersAreDroppedAndDuplicatesReceiveTwice)
{
    CMainFrame &f = MakeFrame();
    Subscriber live;
    live.answer = [](VMessageId, VWParam, VLParam) { return VLResult(9); };
    // Held by pointer so that it can be destroyed in the middle of the test while its entry stays
    // in the hub.
    auto dead = std::make_unique<Subscriber>();
    Subscribe(f, Ordinary(), live);
    Subscribe(f, Ordinary(), *dead);
    Subscribe(f, Ordinary(), live);
    dead.reset();
    // Destroying a subscriber does not touch the table. The stale entry is counted until a
    // broadcast of its message comes across it, which brings the count from 3 to 2 below.
    EXPECT_EQ(f.Hub().MessageEntries(), 3);

    EXPECT_EQ(f.HandleWindowMessage(Ordinary(), 0, 0), 9);
    EXPECT_EQ(live.calls.size(), 2); // subscribed twice, served twice
    EXPECT_EQ(f.Hub().MessageEntries(), 2);

    // A lone dead subscriber leaves the answer to the default procedure.
    auto lone = std::make_unique<Subscriber>();
    // A 3 coming back would mean that the destroyed subscriber had still been asked.
    lone->answer = [](VMessageId, VWParam, VLParam) { return VLResult(3); };
    Subscribe(f, RWM_FOLDER_ADDED, *lone);
    lone.reset();
    EXPECT_EQ(f.HandleWindowMessage(RWM_FOLDER_ADDED, 0, 0), 0);
    EXPECT_EQ(f.Hub().MessageEntries(), 2);
}

TEST_F(HubTest, UnsubscribingByIdByZeroAndAll)
{
    CMainFrame &f = MakeFrame();
    Subscriber a, b;
    Subscribe(f, Ordinary(), a);
    Subscribe(f, RWM_FOLDER_ADDED, a);
    Subscribe(f, Ordinary(), b);
    // A command entry for the same window, to show below that removing messages by id 0 leaves the
    // command table alone.
    SubscribeCommand(f, 32848, a);

    const VLParam pa = reinterpret_cast<VLParam>(&a);
    // Removing what is not there is answered 1 too.
    EXPECT_EQ(f.HandleWindowMessage(RWM_BOSSWINDOW_UNSUBSCRIBE_MESSAGE, RWM_GOTO_OBJECT, pa), 1);
    EXPECT_EQ(f.Hub().MessageEntries(), 3);
    EXPECT_EQ(f.HandleWindowMessage(RWM_BOSSWINDOW_UNSUBSCRIBE_MESSAGE, RWM_FOLDER_ADDED, pa), 1);
    EXPECT_EQ(f.Hub().MessageEntries(), 2);
    // Id 0: every message of that window, and only from the message table.
    EXPECT_EQ(f.HandleWindowMessage(RWM_BOSSWINDOW_UNSUBSCRIBE_MESSAGE, 0, pa), 1);
    EXPECT_EQ(f.Hub().MessageEntries(), 1);
    EXPECT_EQ(f.Hub().CommandEntries(), 1);
    f.HandleWindowMessage(Ordinary(), 0, 0);
    EXPECT_TRUE(a.calls.isEmpty());
    EXPECT_EQ(b.calls.size(), 1);

    // Now the window stands in both tables again. The one message below has to clear both: message
    // entries go from 2 to 1, where b's remains, and command entries from 1 to 0.
    Subscribe(f, Ordinary(), a);
    EXPECT_EQ(f.HandleWindowMessage(RWM_BOSSWINDOW_UNSUBSCRIBE_ALL, 0, pa), 1);
    EXPECT_EQ(f.Hub().MessageEntries(), 1);
    EXPECT_EQ(f.Hub().CommandEntries(), 0);
    EXPECT_EQ(f.HandleWindowMessage(RWM_BOSSWINDOW_UNSUBSCRIBE_COMMAND, 0, pa), 1);
}

TEST_F(HubTest, UnsubscribingDuringABroadcastIsSafe)
{
    CMainFrame &f = MakeFrame();
    Subscriber oldest, middle, newest, late;
    // The newest removes the two older ones and subscribes another window
    // while the broadcast runs: the loop must neither read past the table
    // nor reach the removed windows.
    newest.answer = [&](VMessageId, VWParam, VLParam) {
        f.HandleWindowMessage(RWM_BOSSWINDOW_UNSUBSCRIBE_ALL, 0, reinterpret_cast<VLParam>(&middle));
        f.HandleWindowMessage(RWM_BOSSWINDOW_UNSUBSCRIBE_MESSAGE, 0, reinterpret_cast<VLParam>(&oldest));
        Subscribe(f, Ordinary(), late);
        return VLResult(2);
    };
    Subscribe(f, Ordinary(), oldest);
    Subscribe(f, Ordinary(), middle);
    Subscribe(f, Ordinary(), newest);

    EXPECT_EQ(f.HandleWindowMessage(Ordinary(), 0, 0), 2);
    EXPECT_TRUE(oldest.calls.isEmpty());
    EXPECT_TRUE(middle.calls.isEmpty());
    EXPECT_TRUE(late.calls.isEmpty());
    // The second broadcast finds newest and late in the table. late is called once; newest then
    // subscribes it a second time, and that new entry again has to wait for the next broadcast.
    EXPECT_EQ(f.HandleWindowMessage(Ordinary(), 0, 0), 2);
    EXPECT_EQ(late.calls.size(), 1);
}

TEST_F(HubTest, MessagesTheFrameHandlesNeverReachSubscribers)
{
    CMainFrame &f = MakeFrame();
    Subscriber s;
    s.answer = [](VMessageId, VWParam, VLParam) { return VLResult(42); };
    const VMessageId own[] = {RWM_TRAY_NOTIFYMESSAGE, RWM_START_MESSAGE, RWM_SCRIPT_PLAYSCRIPTCOMMAND,
                              RWM_BOSSWINDOW_CONTROL_ONLINE_MESSAGES, RWM_BOSSWINDOW_TABKEYPRESSED,
                              RWM_ACTIVATE_ME, RWM_MAINFRAME_SETCAPTION, RWM_LIST_ITEMSELCHANGED,
                              RWM_SHOW_3DIRI_ERROR, RWM_SHOW_3DIRI_WRONG_FILE_TYPE,
                              RWM_IS_CLIENT_READY_FOR_OI_COMMAND, RWM_ADD_TO_OI_REFRESH,
                              RWM_CLIENT2CLIENT_ACTIVATE_FIRST_INSTANCE};
    // Subscribing to these ids is not refused. The entries just never come into play, because the
    // frame answers first.
    for (const VMessageId id : own)
        Subscribe(f, id, s);
    for (const VMessageId id : own) {
        SCOPED_TRACE(VWindowMessages::Name(id).toStdString());
        // Differing from 42 shows that the answer is not the subscriber's; the empty call list
        // below shows that it was not even asked.
        EXPECT_NE(f.HandleWindowMessage(id, 0, 0), 42);
    }
    EXPECT_TRUE(s.calls.isEmpty());
}

TEST_F(HubTest, CommandsReachSubscribersAsBareIdsAndEnableTheirItems)
{
    CMainFrame &f = StartFrame();
    Subscriber tree;
    SubscribeCommand(f, 32848, tree);

    EXPECT_FALSE(f.OnCommand(32848));         // menu: taken by the subscriber, not by the frame
    EXPECT_FALSE(f.OnCommand(0x10000 + 32848)); // accelerator: notification code 1
    f.OnCommand(0x20000 + 32848);              // a control notification is never forwarded
    ASSERT_EQ(tree.calls.size(), 2);
    for (const Subscriber::Call &call : tree.calls) {
        // The notification code is stripped on the way: 0x10000 + 32848 arrives as plain 32848, so
        // a subscriber cannot tell a menu from an accelerator.
        EXPECT_EQ(call.id, kWmCommand);
        EXPECT_EQ(call.wParam, 32848u);
    }

    // The command shows enabled while its only subscriber is dead, until the
    // first execution drops the entry.
    auto dead = std::make_unique<Subscriber>();
    SubscribeCommand(f, 32903, *dead);
    dead.reset();
    EXPECT_TRUE(f.IsCommandEnabled(32903));
    f.OnCommand(32903);
    EXPECT_FALSE(f.IsCommandEnabled(32903));

    // Menu items carry the state too.
    f.UpdateCommandUi();
    // Without this flag the test would pass even if no menu held the command.
    bool found = false;
    for (QAction *top : f.menuBar()->actions()) {
        for (QAction *item : top->menu()->actions()) {
            if (item->data().toInt() == 32848) {
                EXPECT_TRUE(item->isEnabled());
                found = true;
            }
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(HubTest, ReadyForExternalCommandsIsNoWhileACommandRuns)
{
    CMainFrame &f = StartFrame();
    EXPECT_EQ(f.HandleWindowMessage(RWM_IS_CLIENT_READY_FOR_OI_COMMAND, 0, 0), 1);
    Subscriber s;
    // Neither of the two possible answers, so a callback that never ran is noticed.
    VLResult during = -1;
    s.answer = [&](VMessageId, VWParam, VLParam) {
        during = f.HandleWindowMessage(RWM_IS_CLIENT_READY_FOR_OI_COMMAND, 0, 0);
        return VLResult(0);
    };
    SubscribeCommand(f, 32879, s);
    f.OnCommand(32879);
    EXPECT_EQ(during, 0);
    // No command is running any more; a busy server alone is enough for the answer 0.
    server->busy = true;
    EXPECT_EQ(f.HandleWindowMessage(RWM_IS_CLIENT_READY_FOR_OI_COMMAND, 0, 0), 0);
}

TEST_F(HubTest, ForwardedCommandAnswersCarryEnabledAndCheckState)
{
    // With no subscriber the companion "_UPDATE" message is answered 0:
    // disabled and unchecked; a subscriber's bits come back unchanged.
    CMainFrame &f = MakeFrame();
    EXPECT_EQ(f.HandleWindowMessage(RWM_CM_CHECK_OUT_UPDATE, 0, 0), 0);
    Subscriber list;
    list.answer = [](VMessageId, VWParam, VLParam) { return VLResult(1 | 2); };
    Subscribe(f, RWM_CM_CHECK_OUT_UPDATE, list);
    EXPECT_EQ(f.HandleWindowMessage(RWM_CM_CHECK_OUT_UPDATE, 0, 0), 3);
}

TEST_F(HubTest, TimerTicksReachTimerSubscribers)
{
    CMainFrame &f = StartFrame();
    Subscriber s;
    // The timer message is subscribed like any other id, with the timer's number arriving in the
    // first parameter.
    Subscribe(f, kWmTimer, s);
    clock->Tick(CMainFrame::kTimerPreview);
    ASSERT_EQ(s.calls.size(), 1);
    EXPECT_EQ(s.calls[0].wParam, VWParam(CMainFrame::kTimerPreview));
}

} // namespace
