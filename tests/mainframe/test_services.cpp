#include "diskfull.h"
#include "framefixture.h"
#include "testenv.h"

#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vdocumentrecord.h"
#include "vhistorycombobox.h"
#include "vinifile.h"
#include "vmarkuptext.h"
#include "vpanes.h"
#include "vprocessexit.h"
#include "vscriptline.h"
#include "vsplitterwnd.h"
#include "vstatusbar.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

namespace {

class ServicesTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        Settings().m_StartCount = 2;
        Settings().m_firstStart = 1;
        Settings().m_Show3dEyeOnNextStart = 0;
        Settings().m_AutoDisplayOnLineUserMessage = 0;
        VClientContext::SetExternalCommandsReady(0);
    }
    void TearDown() override
    {
        CMainFrame::SetDialogs(nullptr);
        FrameTest::TearDown();
    }
};

// Documents held by the user and a record of what the dialogs were asked.
struct FakeDialogs : VFrameDialogs
{
    int held = 0;
    int dialogResult = 1;
    int dialogsShown = 0;
    int CheckedOutDocumentCount() override { return held; }
    int ShowCheckedOutDocuments(QWidget *) override
    {
        ++dialogsShown;
        return dialogResult;
    }
};

TEST_F(ServicesTest, AVetoKeepsTheWindowOpenSavesNothingAndStaysLoggedIn)
{
    CMainFrame &f = StartFrame();
    Settings().m_WindowPosX = 7;
    Settings().m_SplitterV_First = 5;
    Subscriber busyList, idleTree;
    QList<VMessageId> order;
    busyList.answer = [&](VMessageId id, VWParam, VLParam lParam) {
        order << id;
        if (id == RWM_EV_BOSSWINDOW_CANCLOSE)
            *reinterpret_cast<int *>(lParam) = 0;
        return VLResult(0);
    };
    idleTree.answer = [&](VMessageId id, VWParam, VLParam) {
        order << id;
        return VLResult(0);
    };
    f.Hub().SubscribeMessage(RWM_EV_BOSSWINDOW_CANCLOSE, &busyList);
    f.Hub().SubscribeMessage(RWM_EV_BOSSWINDOW_STOP_OPERATION, &busyList);
    f.Hub().SubscribeMessage(RWM_EV_BOSSWINDOW_CANCLOSE, &idleTree);

    EXPECT_EQ(f.CanCloseClient(0), 4);
    EXPECT_FALSE(f.RequestClose());
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(server->logouts, 0);
    EXPECT_FALSE(f.IsLoggedOut());
    EXPECT_EQ(Settings().m_WindowPosX, 7);
    EXPECT_EQ(Settings().m_SplitterV_First, 5);
    // Each veto is followed by the stop broadcast for the busy windows.
    EXPECT_EQ(busyList.Count(RWM_EV_BOSSWINDOW_STOP_OPERATION), 2);

    // Without the veto the window closes, stores its layout and logs out.
    f.Hub().UnsubscribeAll(&busyList);
    EXPECT_TRUE(f.RequestClose());
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(server->logouts, 1);
    EXPECT_TRUE(f.IsLoggedOut());
    EXPECT_EQ(Settings().m_WindowPosX, f.frameGeometry().left());
    EXPECT_EQ(Settings().m_SplitterPaneType[0], kPaneLeftView);
    EXPECT_EQ(Settings().m_SplitterPaneType[1], kPaneRightView);
    int tree = 0, minimum = 0;
    f.MainSplitter()->GetColumnInfo(0, tree, minimum);
    EXPECT_EQ(Settings().m_SplitterV_First, tree);
    EXPECT_EQ(Settings().m_SplitterV[0], tree);
}

TEST_F(ServicesTest, WindowsOfTheirOwnGoWithTheMainWindowAndTheProgramEnds)
{
    CMainFrame &f = StartFrame();
    QWidget beside; // a search or help window: no parent, shown beside the frame
    beside.setWindowTitle(QStringLiteral("Поиск документов"));
    beside.show();
    QDialog waiting; // a dialog still waiting for its answer
    waiting.setWindowModality(Qt::WindowModal);
    waiting.show();
    // What would keep the program's loop running once the frame is closed.
    const auto shown = [] {
        QStringList titles;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible())
                titles << window->windowTitle();
        }
        return titles;
    };
    Subscriber busyList;
    busyList.answer = [](VMessageId id, VWParam, VLParam lParam) {
        if (id == RWM_EV_BOSSWINDOW_CANCLOSE)
            *reinterpret_cast<int *>(lParam) = 0;
        return VLResult(0);
    };
    f.Hub().SubscribeMessage(RWM_EV_BOSSWINDOW_CANCLOSE, &busyList);

    // A veto keeps everything as it was.
    EXPECT_FALSE(f.RequestClose());
    EXPECT_TRUE(beside.isVisible());

    f.Hub().UnsubscribeAll(&busyList);
    waiting.hide();
    EXPECT_TRUE(f.RequestClose());
    EXPECT_EQ(shown(), QStringList());

    // Closed by the program itself (an external command), the same.
    CMainFrame &again = StartFrame();
    beside.show();
    waiting.show();
    VClientContext::SetQuiet(1);
    const bool closed = again.RequestClose();
    VClientContext::SetQuiet(0);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(beside.isVisible());
    EXPECT_TRUE(waiting.isVisible());
    waiting.hide();
}

TEST_F(ServicesTest, OnlyANamedExternalCommandClosesWithoutAsking)
{
    CMainFrame &f = StartFrame();
    Subscriber busyList;
    busyList.answer = [](VMessageId id, VWParam, VLParam lParam) {
        if (id == RWM_EV_BOSSWINDOW_CANCLOSE)
            *reinterpret_cast<int *>(lParam) = 0;
        return VLResult(0);
    };
    f.Hub().SubscribeMessage(RWM_EV_BOSSWINDOW_CANCLOSE, &busyList);
    f.Hub().SubscribeMessage(RWM_EV_BOSSWINDOW_STOP_OPERATION, &busyList);

    // An integration verb holds only the command flag: the close still asks
    // and the veto still holds.
    VClientContext::SetExternalCommand(1);
    const bool closedInVerb = f.RequestClose();
    // A named command holds the quiet flag too: no question, the window goes.
    VClientContext::SetQuiet(1);
    const bool closedInCommand = f.RequestClose();
    VClientContext::SetQuiet(0);
    VClientContext::SetExternalCommand(0);
    EXPECT_FALSE(closedInVerb);
    EXPECT_TRUE(closedInCommand);
    EXPECT_EQ(busyList.Count(RWM_EV_BOSSWINDOW_STOP_OPERATION), 1);
    EXPECT_FALSE(f.isVisible());
}

TEST_F(ServicesTest, CloseAsksAboutCheckedOutDocumentsAndUnreadMessages)
{
    FakeDialogs dialogs;
    CMainFrame::SetDialogs(&dialogs);
    Settings().m_ShowCheckedDocsOnExit = 1;
    CMainFrame &f = StartFrame();

    // Two documents held: the question, then the list; cancelling the list
    // keeps the program running.
    dialogs.held = 2;
    dialogs.dialogResult = 2;
    answers->Answer(VMB::IdYes);
    EXPECT_EQ(f.CanCloseClient(0), 1);
    EXPECT_EQ(answers->LastText(),
              QStringLiteral("Вы имеете документы (2 шт.), занятые Вами для редактирования. Показать список?"));
    EXPECT_EQ(dialogs.dialogsShown, 1);

    // Declining to see the list goes on to the messages: one open, one pinned.
    server->waiting = 2;
    answers->Answer(VMB::IdYes); // show the new messages now
    ASSERT_EQ(f.ShowOnlineMessages(0, -1), 1);
    ASSERT_EQ(f.MessageWindows().size(), 2);
    f.MessageWindows()[1]->setProperty("pinned", true);
    answers->Answer(VMB::IdNo);  // the documents list: no
    answers->Answer(VMB::IdNo);  // quit with unread messages: no
    EXPECT_EQ(f.CanCloseClient(0), 3);
    EXPECT_EQ(answers->LastText(), QStringLiteral("Возможно, не все сообщения были прочитаны.\n\nЗавершить работу?"));
    EXPECT_EQ(f.MessageWindows()[0]->pos(), QPoint(175, 125));
    EXPECT_EQ(server->logouts, 0);

    answers->Answer(VMB::IdNo);
    answers->Answer(VMB::IdYes);
    EXPECT_EQ(f.CanCloseClient(0), 0);
    EXPECT_EQ(server->logouts, 1);

    // Asked from the menu with nothing held.
    dialogs.held = 0;
    f.ShowCheckedOutDocuments(0);
    EXPECT_EQ(answers->LastText(), QStringLiteral("Нет документов, занятых Вами для редактирования."));
}

TEST_F(ServicesTest, AMinimizedWindowKeepsThePlacementSavedBefore)
{
    CMainFrame &f = StartFrame();
    Settings().m_WindowPosX = 11;
    Settings().m_WindowWidth = 44;
    Settings().m_SplitterV_First = 123;
    f.showMinimized();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.CanCloseClient(0), 0);
    EXPECT_EQ(Settings().m_WindowPosX, 11);
    EXPECT_EQ(Settings().m_WindowWidth, 44);
    EXPECT_EQ(Settings().m_SplitterV_First, 123);
    EXPECT_EQ(server->logouts, 1);
}

TEST_F(ServicesTest, ClosingAtOnceEndsWithoutSavingOrLoggingOutAndTheExitVerbEndsInOrder)
{
    CMainFrame &f = StartFrame();
    QList<int> exits;
    SetProcessExitHandler([&exits](int code) { exits << code; });
    Settings().m_WindowPosX = -12345;
    EXPECT_EQ(f.CanCloseClient(1), 0);
    SetProcessExitHandler(nullptr);
    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_EQ(server->logouts, 0);
    EXPECT_EQ(Settings().m_WindowPosX, -12345);
    EXPECT_FALSE(f.IsClosing());

    // The script verb EXIT ends the loop with its code, in order.
    StartFrame();
    QTimer::singleShot(0, [&] {
        const VScriptLine line{QStringLiteral("EXIT"), {QStringLiteral("3")}};
        EXPECT_EQ(frame->HandleWindowMessage(RWM_SCRIPT_PLAYSCRIPTCOMMAND, 0, reinterpret_cast<VLParam>(&line)), 1);
    });
    EXPECT_EQ(QCoreApplication::exec(), 3);
    EXPECT_EQ(server->logouts, 1);
    EXPECT_EQ(Settings().m_WindowPosX, frame->frameGeometry().left());
}

TEST_F(ServicesTest, TheMessageCheckIsSkippedWhileTheSessionIsBusy)
{
    CMainFrame &f = StartFrame();
    EXPECT_EQ(clock->Period(CMainFrame::kTimerMessages), 60000);
    EXPECT_EQ(clock->Period(CMainFrame::kTimerPreview), 500);
    const int requests = server->countRequests;
    server->waiting = 1;
    server->busy = true;
    clock->Tick(CMainFrame::kTimerMessages);
    EXPECT_EQ(server->countRequests, requests);
    EXPECT_FALSE(f.IsTrayIconShown());

    server->busy = false;
    clock->Tick(CMainFrame::kTimerMessages);
    EXPECT_EQ(server->countRequests, requests + 1);
    EXPECT_TRUE(f.IsTrayIconShown());
    EXPECT_EQ(tray->tip, QStringLiteral("Tessivo. Новое сообщение."));
    EXPECT_TRUE(f.MessageWindows().isEmpty());

    // No session: no check at all.
    server->session = false;
    clock->Tick(CMainFrame::kTimerMessages);
    EXPECT_EQ(server->countRequests, requests + 1);
}

TEST_F(ServicesTest, TheTrayIconBlinksSevenTicksAndEndsOnTheEnvelope)
{
    CMainFrame &f = StartFrame();
    f.ShowTrayIcon();
    f.ShowTrayIcon(); // already shown: nothing more
    EXPECT_TRUE(clock->IsRunning(CMainFrame::kTimerTrayBlink));
    for (int i = 0; i < 10; ++i)
        clock->Tick(CMainFrame::kTimerTrayBlink);
    EXPECT_EQ(tray->log, QStringList({"add 614", "modify 614", "modify 615", "modify 614", "modify 615", "modify 614",
                                      "modify 615", "modify 614"}));
    EXPECT_FALSE(clock->IsRunning(CMainFrame::kTimerTrayBlink));

    f.RemoveTrayIcon();
    EXPECT_EQ(tray->log.last(), QStringLiteral("remove"));
    EXPECT_FALSE(f.IsTrayIconShown());
    // A double click on the icon fetches the messages, and says so when there are none.
    tray->activated(515);
    EXPECT_EQ(answers->LastText(), QStringLiteral("Нет новых сообщений!"));
}

TEST_F(ServicesTest, FetchingMessages)
{
    CMainFrame &f = StartFrame();
    // Twelve waiting, fetched on request: no question, ten windows, the icon stays.
    server->waiting = 12;
    f.ShowTrayIcon();
    EXPECT_EQ(f.ShowOnlineMessages(1, -1), 1);
    EXPECT_EQ(answers->Count(), 0);
    EXPECT_EQ(f.MessageWindows().size(), 10);
    EXPECT_TRUE(f.IsTrayIconShown());
    // The windows cascade by half a caption and start over past 25 pixels.
    const QPoint first = f.MessageWindows()[0]->pos();
    EXPECT_EQ(f.MessageWindows()[1]->pos() - first, QPoint(10, 10));
    EXPECT_EQ(f.MessageWindows()[6]->pos() - first, QPoint(0, 0));

    // Two found by the timer with automatic display: the question; No stops
    // automatic display until "Получить сообщение".
    Settings().m_AutoDisplayOnLineUserMessage = 1;
    server->waiting = 2;
    answers->Answer(VMB::IdNo);
    clock->Tick(CMainFrame::kTimerMessages);
    EXPECT_EQ(answers->LastText(), QStringLiteral("Вы получили новые сообщения ( 2 шт. )\r\nПоказать сейчас?"));
    EXPECT_TRUE(VFrameGlobals::AutoDisplayDeclined());
    const int questions = answers->Count();
    clock->Tick(CMainFrame::kTimerMessages);
    EXPECT_EQ(answers->Count(), questions); // the icon instead of the question
    f.OnCommand(32837);
    EXPECT_FALSE(VFrameGlobals::AutoDisplayDeclined());
    EXPECT_EQ(server->waiting, 0);
    EXPECT_FALSE(f.IsTrayIconShown()); // all shown now

    // Exactly one is shown without a question.
    server->waiting = 1;
    const int before = answers->Count();
    EXPECT_EQ(f.ShowOnlineMessages(0, -1), 1);
    EXPECT_EQ(answers->Count(), before);

    // A failed receive shows its text and stops after the windows already open.
    server->waiting = 3;
    server->failReceiveAt = server->received + 1;
    const int windows = f.MessageWindows().size();
    EXPECT_EQ(f.ShowOnlineMessages(1, -1), 0);
    EXPECT_EQ(answers->LastText(), QStringLiteral("Ошибка приема"));
    EXPECT_EQ(f.MessageWindows().size(), windows + 1);

    // Unpinned message windows are minimized and restored together.
    f.MessageWindows()[0]->setProperty("pinned", true);
    f.HandleWindowMessage(RWM_BOSSWINDOW_CONTROL_ONLINE_MESSAGES, 0xF020, 0);
    EXPECT_FALSE(f.MessageWindows()[0]->isMinimized());
    EXPECT_TRUE(f.MessageWindows()[1]->isMinimized());
}

TEST_F(ServicesTest, StartUpEndsWithTheTrayOrTheMessagesAndReadiness)
{
    server->waiting = 1;
    CMainFrame &f = MakeFrame();
    f.CreateAndShow(0);
    EXPECT_EQ(VClientContext::Instance()->StatusBar(), nullptr);
    EXPECT_EQ(f.HandleWindowMessage(RWM_IS_CLIENT_READY_FOR_OI_COMMAND, 0, 0), 0);
    // The posted start message arrives through the event loop.
    ASSERT_TRUE(UiTest::WaitFor([&] { return f.IsStarted(); }));
    EXPECT_TRUE(f.IsTrayIconShown());
    EXPECT_EQ(VClientContext::Instance()->StatusBar(), f.StatusBar());
    EXPECT_EQ(f.HandleWindowMessage(RWM_IS_CLIENT_READY_FOR_OI_COMMAND, 0, 0), 1);
    EXPECT_EQ(f.Hub().MessageEntries(), 1); // its own subscription, which never delivers
    VClientContext::SetExternalCommandsReady(0);
}

TEST_F(ServicesTest, CaptionScriptVerbsAndTheRefreshList)
{
    CMainFrame &f = StartFrame();
    EXPECT_EQ(f.HandleWindowMessage(RWM_MAINFRAME_SETCAPTION, 0, 0), 1);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Иванов - Tessivo 2.57"));
    const QString extra = QStringLiteral("Входящие");
    f.HandleWindowMessage(RWM_MAINFRAME_SETCAPTION, 0, reinterpret_cast<VLParam>(&extra));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Иванов - Tessivo 2.57  [ Входящие ]"));
    server->userFails = true;
    EXPECT_EQ(f.HandleWindowMessage(RWM_MAINFRAME_SETCAPTION, 0, 0), 0);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Иванов - Tessivo 2.57  [ Входящие ]"));

    auto play = [&](const QString &verb, const QString &argument) {
        const VScriptLine line{verb, {argument.trimmed()}, argument};
        return f.HandleWindowMessage(RWM_SCRIPT_PLAYSCRIPTCOMMAND, 0, reinterpret_cast<VLParam>(&line));
    };
    EXPECT_EQ(play(QStringLiteral("SHOWMODE"), QStringLiteral("max")), 1);
    EXPECT_TRUE(f.isMaximized());
    EXPECT_EQ(play(QStringLiteral("VIEWFOLDERTREE"), QStringLiteral("1")), 1);
    int width = 0, minimum = 0;
    f.MainSplitter()->GetColumnInfo(0, width, minimum);
    EXPECT_GT(width, 0);
    // Only the text exactly "0" hides the tree: blanks or quotes around it do not.
    for (const QString &text : {QStringLiteral(" 0"), QStringLiteral("0 "), QStringLiteral("\"0\"")}) {
        EXPECT_EQ(play(QStringLiteral("VIEWFOLDERTREE"), text), 1);
        f.MainSplitter()->GetColumnInfo(0, width, minimum);
        EXPECT_GT(width, 0) << qPrintable(text);
    }
    EXPECT_EQ(play(QStringLiteral("VIEWFOLDERTREE"), QStringLiteral("0")), 1);
    f.MainSplitter()->GetColumnInfo(0, width, minimum);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(play(QStringLiteral("MESSAGE"), QStringLiteral("Привет")), 1);
    EXPECT_EQ(answers->LastText(), QStringLiteral("Привет"));
    // The argument as the script parser gives it: a quoted text without its
    // quotes, its comma kept.
    const VScriptLine quoted{QStringLiteral("MESSAGE"), {QStringLiteral("Привет, мир")},
                             QStringLiteral(" \"Привет, мир\"  ")};
    EXPECT_EQ(f.HandleWindowMessage(RWM_SCRIPT_PLAYSCRIPTCOMMAND, 0, reinterpret_cast<VLParam>(&quoted)), 1);
    EXPECT_EQ(answers->LastText(), QStringLiteral("Привет, мир"));
    // Braces are shown as written, not taken for style codes.
    EXPECT_EQ(play(QStringLiteral("MESSAGE"), QStringLiteral("{b}жирный")), 1);
    EXPECT_EQ(StripMarkup(answers->LastText()), QStringLiteral("{b}жирный"));
    EXPECT_EQ(play(QStringLiteral("message"), QString()), 0); // verbs compare exactly
    EXPECT_EQ(play(QStringLiteral("OPEN"), QString()), 0);

    // [-1, 7]: one refresh broadcast, then one refresh of folder 7.
    Subscriber list;
    QList<QPair<VMessageId, VLParam>> seen;
    list.answer = [&](VMessageId id, VWParam, VLParam lParam) {
        seen.append({id, lParam});
        return VLResult(0);
    };
    f.Hub().SubscribeMessage(RWM_EV_BOSSWINDOW_REFRESH, &list);
    f.Hub().SubscribeMessage(RWM_REFRESH_BY_HANDLE, &list);
    for (const int32_t handle : {-1, 7, 7, -1})
        EXPECT_EQ(f.HandleWindowMessage(RWM_ADD_TO_OI_REFRESH, 0, handle), 1);
    EXPECT_EQ(f.OpenInterfaceRefreshList(), (QList<int32_t>{-1, 7}));
    f.RunOpenInterfaceRefresh();
    EXPECT_EQ(seen, (QList<QPair<VMessageId, VLParam>>{{RWM_EV_BOSSWINDOW_REFRESH, 0}, {RWM_REFRESH_BY_HANDLE, 7}}));
    EXPECT_TRUE(f.OpenInterfaceRefreshList().isEmpty());

    // "Обновить все" empties the answer caches first, then refreshes everything.
    seen.clear();
    f.OnCommand(32866);
    EXPECT_EQ(server->cacheClears, 1);
    EXPECT_EQ(seen, (QList<QPair<VMessageId, VLParam>>{{RWM_EV_BOSSWINDOW_REFRESH, 0}}));
    EXPECT_FALSE(f.IsCommandEnabled(59410));
    EXPECT_TRUE(f.IsCommandEnabled(32908));
}

TEST_F(ServicesTest, RecentDocumentsAndTheRefreshOnActivation)
{
    CMainFrame &f = StartFrame();
    VDocumentRecord record;
    record.SetHDoc(7);
    record.SetName(QStringLiteral("Договор"));
    record.SetExtension(QStringLiteral(".doc"));
    AddRecentDocument(record);
    ASSERT_EQ(f.RecentDocuments()->count(), 1);
    EXPECT_EQ(f.RecentDocuments()->itemText(0), QStringLiteral("Договор.doc"));
    EXPECT_EQ(f.RecentDocuments()->ItemDataText(0), QStringLiteral("7"));
    EXPECT_EQ(f.RecentDocuments()->currentIndex(), 0);
    EXPECT_GT(Settings().LastOpening(7), 0);

    // Refreshes asked for while another window was active run when the main
    // window becomes active again, but not inside a named external command
    // (quiet flag); an integration verb (command flag only) does not hold
    // them back.
    Subscriber list;
    f.Hub().SubscribeMessage(RWM_EV_BOSSWINDOW_REFRESH, &list);
    QWidget other;
    auto activate = [](QWidget &w) {
        w.show();
        w.activateWindow();
        return QTest::qWaitForWindowActive(&w);
    };
    ASSERT_TRUE(activate(other));
    f.HandleWindowMessage(RWM_ADD_TO_OI_REFRESH, 0, -1);
    VClientContext::SetExternalCommand(1);
    VClientContext::SetQuiet(1);
    ASSERT_TRUE(activate(f));
    EXPECT_EQ(list.Count(RWM_EV_BOSSWINDOW_REFRESH), 0);
    VClientContext::SetQuiet(0);
    ASSERT_TRUE(activate(other));
    ASSERT_TRUE(activate(f));
    VClientContext::SetExternalCommand(0);
    EXPECT_EQ(list.Count(RWM_EV_BOSSWINDOW_REFRESH), 1);
    EXPECT_TRUE(f.OpenInterfaceRefreshList().isEmpty());
}

TEST_F(ServicesTest, StatusBarStatesAndFeedback)
{
    CMainFrame &f = MakeFrame();
    f.CreateAndShow(0);
    VStatusBar *bar = f.StatusBar();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    QCoreApplication::processEvents();
    ASSERT_TRUE(bar->IsReady());

    f.IoProgressCallback(1, 0);
    EXPECT_EQ(bar->PaneBitmap(VStatusBar::kPaneRequest), 397);
    f.ConnectionStateCallback(3);
    EXPECT_EQ(bar->PaneBitmap(VStatusBar::kPaneTransfer), 401);
    f.ConnectionStateCallback(1);
    EXPECT_EQ(bar->PaneBitmap(VStatusBar::kPaneTransfer), 400);
    f.ConnectionStateCallback(4);
    EXPECT_EQ(bar->PaneBitmap(VStatusBar::kPaneTransfer), 0);
    f.IoProgressCallback(2, 0);
    EXPECT_EQ(bar->PaneBitmap(VStatusBar::kPaneRequest), 0);
    bar->SetPaneState(VStatusBar::kPaneRequest, 2);
    EXPECT_EQ(bar->PaneBitmap(VStatusBar::kPaneRequest), 398);
    bar->SetPaneState(VStatusBar::kPaneRequest, 3);
    EXPECT_EQ(bar->PaneBitmap(VStatusBar::kPaneRequest), 396);
    EXPECT_EQ(bar->PaneBitmap(VStatusBar::kPaneEncrypted), 0);
    bar->SetEncrypted(true);
    EXPECT_EQ(bar->PaneBitmap(VStatusBar::kPaneEncrypted), 399);

    // Twenty blocks, ten arrived, then the end: the bar is empty again.
    f.IoProgressCallback(5, 20);
    f.IoProgressCallback(6, 10);
    EXPECT_EQ(bar->Progress()->maximum(), 20);
    EXPECT_EQ(bar->Progress()->value(), 10);
    f.IoProgressCallback(7, 0);
    EXPECT_EQ(bar->Progress()->value(), 0);

    // Texts through the context once the frame has handed the bar over.
    f.OnStartMessage();
    VClientContext::Instance()->SetStatusText(QStringLiteral("Получение списка"));
    EXPECT_EQ(bar->MessageText(), QStringLiteral("Получение списка"));
    VClientContext::Instance()->SetPaneText(VStatusBar::kPaneFree, QStringLiteral("Стр. 2"));
    EXPECT_EQ(bar->PaneText(VStatusBar::kPaneFree), QStringLiteral("Стр. 2"));
    VClientContext::Instance()->ClearStatusText();
    EXPECT_TRUE(bar->MessageText().isEmpty());

    // The pictures are drawn where the states say: the request pane turns green.
    bar->SetPaneState(VStatusBar::kPaneRequest, 1);
    const QImage shot = bar->grab().toImage();
    bool green = false;
    for (int y = 0; y < shot.height() && !green; ++y) {
        for (int x = shot.width() / 2; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.green() > 150 && c.red() < 90 && c.blue() < 110) {
                green = true;
                break;
            }
        }
    }
    EXPECT_TRUE(green);
}

TEST_F(ServicesTest, AStatusTextBeforeTheFirstPaintIsDropped)
{
    VStatusBar bar;
    bar.SetMessageText(QStringLiteral("слишком рано"));
    bar.SetPaneState(VStatusBar::kPaneRequest, 1);
    bar.SetProgress(1, 10);
    EXPECT_FALSE(bar.IsReady());
    EXPECT_TRUE(bar.MessageText().isEmpty());
    EXPECT_EQ(bar.PaneState(VStatusBar::kPaneRequest), 0);
    bar.resize(600, 24);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar.IsReady());
    bar.SetMessageText(QStringLiteral("Готово"));
    EXPECT_EQ(bar.MessageText(), QStringLiteral("Готово"));
    // The progress pane is seven of its heights wide, the pictures square.
    EXPECT_EQ(bar.Progress()->width() % 7, 0);
}

// A transfer of no blocks sets an empty range. The bar then stays an empty
// bar: Qt draws an empty range as a busy bar that never stops.
TEST_F(ServicesTest, TheProgressBarIsEmptyAfterATransferOfAnySize)
{
    VStatusBar bar;
    bar.resize(600, 24);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QCoreApplication::processEvents();
    ASSERT_TRUE(bar.IsReady());
    for (const int blocks : {0, 1, 5}) {
        bar.SetProgress(1, blocks);
        for (int i = 1; i <= blocks; ++i)
            bar.SetProgress(2, i);
        EXPECT_LT(bar.Progress()->minimum(), bar.Progress()->maximum()) << blocks << " blocks";
        bar.SetProgress(3, 0);
        EXPECT_EQ(bar.Progress()->value(), bar.Progress()->minimum()) << blocks << " blocks";
        EXPECT_LT(bar.Progress()->minimum(), bar.Progress()->maximum()) << blocks << " blocks";
    }
}

TEST_F(ServicesTest, WithoutTheScanningLibraryTheUserIsToldOnceAndTheWindowStillOpens)
{
    VTwain::SetLibraryName(QStringLiteral("libtessivo-no-scanner.so.1"));
    CMainFrame &f = StartFrame();
    VTwain::SetLibraryName(QStringLiteral("libsane.so.1"));
    EXPECT_FALSE(f.IsValidDriver());
    ASSERT_EQ(answers->Count(), 1);
    EXPECT_EQ(answers->LastText(), QStringLiteral("Unable to load Twain Driver."));
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.IsStarted());
    // With no scan running, input reaches the windows as usual.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    EXPECT_FALSE(f.ProcessMessage(&key));
}

} // namespace

namespace {

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The profile folder's disk refuses to take more while the window closes:
// Client.ini and OpenHistory.dat stay as they were, and the user hears of
// it once, however often the settings are written again.
TEST_F(ServicesTest, ClosingOnAFullDiskKeepsTheSettingsFilesWholeAndTellsTheUserOnce)
{
    const QString work = TestEnv::MakeDir(QStringLiteral("fullprofile"));
    VProfile::DropCache();
    ASSERT_TRUE(Settings().ReadWorkDirectory(work));
    ASSERT_TRUE(Settings().SetProfileFolder(QStringLiteral("ivanov"), 0, true));
    Settings().m_StartCount = 41;
    Settings().RecordOpening(1234, 1700000000);
    ASSERT_TRUE(Settings().Save());
    const QByteArray ini = FileBytes(Settings().m_clientIniPath);
    const QByteArray history = FileBytes(Settings().m_openHistoryPath);
    ASSERT_TRUE(ini.contains("StartCount=41"));
    ASSERT_EQ(history.size(), 8);

    CMainFrame &f = StartFrame();
    Settings().m_StartCount = 42;
    Settings().RecordOpening(5678, 1700000100);
    bool closed = false;
    {
        // Room for one record of the history and a line of Client.ini: a
        // cut file is what the old writes left.
        DiskFull full(8);
        closed = f.RequestClose();
        // The program's end writes them again, and so does the auto-save.
        EXPECT_FALSE(Settings().Save());
    }
    EXPECT_TRUE(closed);
    EXPECT_EQ(FileBytes(Settings().m_clientIniPath), ini);
    EXPECT_EQ(FileBytes(Settings().m_openHistoryPath), history);
    const QString folder = QFileInfo(Settings().m_clientIniPath).absolutePath();
    // No temporary file is left beside them.
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        EXPECT_FALSE(name.startsWith(QStringLiteral("Client.ini.")) || name.startsWith(QStringLiteral("OpenHistory.dat.")))
            << name.toStdString();
    }
    int told = 0;
    for (const ScriptedAnswerer::Question &question : answers->Questions()) {
        if (question.text.contains(QStringLiteral("Не удалось сохранить настройки программы")))
            ++told;
    }
    EXPECT_EQ(told, 1) << answers->LastText().toStdString();

    // With room again the next save writes what the user set.
    EXPECT_TRUE(Settings().Save());
    EXPECT_TRUE(FileBytes(Settings().m_clientIniPath).contains("StartCount=42"));
    EXPECT_EQ(FileBytes(Settings().m_openHistoryPath).size(), 16);
}

} // namespace
