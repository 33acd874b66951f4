#pragma once

#include "cmainframe.h"
#include "scriptedanswerer.h"
#include "uitestsupport.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vclientsettings.h"
#include "vmenubuilder.h"
#include "vmessage.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QQueue>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

// The first action of the menus that carries the command.
inline QAction *FindMenuCommand(const QList<QAction *> &actions, int id)
{
    for (QAction *action : actions) {
        if (QMenu *menu = action->menu()) {
            if (QAction *found = FindMenuCommand(menu->actions(), id))
                return found;
        } else if (MenuCommandId(action) == id) {
            return action;
        }
    }
    return nullptr;
}

// A screen of a chosen size with 20-pixel captions.
class FakeScreen : public VScreenMetrics
{
public:
    QSize size{1600, 1000};
    QSize ScreenSize() const override { return size; }
    int CaptionHeight() const override { return 20; }
};

// Timers that only run when a test ticks them.
class FakeClock : public VFrameTimerClock
{
public:
    void SetHandler(Handler handler) override { m_handler = std::move(handler); }
    void Start(int timerId, int periodMs) override { m_periods[timerId] = periodMs; }
    void Stop(int timerId) override { m_periods.erase(timerId); }
    bool IsRunning(int timerId) const override { return m_periods.count(timerId) != 0; }
    int Period(int timerId) const override
    {
        const auto it = m_periods.find(timerId);
        return it == m_periods.end() ? 0 : it->second;
    }
    // One period of a running timer.
    void Tick(int timerId)
    {
        if (IsRunning(timerId) && m_handler)
            m_handler(timerId);
    }

private:
    Handler m_handler;
    std::map<int, int> m_periods;
};

// The tray icon as a list of what was done to it: "add 614", "modify 615", "remove".
class FakeTray : public VTrayIcon
{
public:
    QStringList log;
    Activated activated;
    void Add(int iconId, const QString &tip) override
    {
        log << QStringLiteral("add %1").arg(iconId);
        this->tip = tip;
    }
    void Modify(int iconId) override { log << QStringLiteral("modify %1").arg(iconId); }
    void Remove() override { log << QStringLiteral("remove"); }
    void SetActivatedHandler(Activated handler) override { activated = std::move(handler); }
    QString tip;
};

// A scripted server: message counts, messages to receive, a busy switch.
class FakeServer : public VFrameServer
{
public:
    bool session = true;
    bool busy = false;
    uint32_t flags = 0;
    int32_t waiting = 0;
    bool countFails = false;
    int countRequests = 0;
    int received = 0;
    int failReceiveAt = -1;
    int logouts = 0;
    int cacheClears = 0;
    QString userName = QStringLiteral("Иванов");
    bool userFails = false;

    bool HasSession() const override { return session; }
    bool IsBusy() const override { return busy; }
    uint32_t ServerFlags() const override { return flags; }
    bool GetMessageCount(int32_t &count, QString &error) override
    {
        ++countRequests;
        if (countFails) {
            error = QStringLiteral("нет связи");
            return false;
        }
        count = waiting;
        return true;
    }
    bool ReceiveMessage(VMessage &message, QString &error) override
    {
        if (received == failReceiveAt) {
            error = QStringLiteral("Ошибка приема");
            return false;
        }
        ++received;
        --waiting;
        message.SetText(QStringLiteral("Сообщение %1").arg(received));
        return true;
    }
    bool GetCurrentUserName(QString &name) override
    {
        name = userName;
        return !userFails;
    }
    void ClearAnswerCaches() override { ++cacheClears; }
    void Logout() override { ++logouts; }
};

// A main window on fake screen, timers and tray, shown, whose server part
// reports the given server flags.
inline std::unique_ptr<CMainFrame> ShownFrameWithServerFlags(uint32_t flags)
{
    auto server = std::make_shared<FakeServer>();
    server->flags = flags;
    auto frame = std::make_unique<CMainFrame>(
        VFrameDesktop{std::make_shared<FakeScreen>(), std::make_shared<FakeClock>(), std::make_shared<FakeTray>()},
        server);
    frame->CreateAndShow(0);
    return frame;
}

// A window that records what reaches it and answers through a function.
class Subscriber : public VMessageTarget
{
public:
    struct Call
    {
        VMessageId id;
        VWParam wParam;
        VLParam lParam;
    };
    QList<Call> calls;
    std::function<VLResult(VMessageId, VWParam, VLParam)> answer;

    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override
    {
        calls.append({id, wParam, lParam});
        return answer ? answer(id, wParam, lParam) : 0;
    }
    int Count(VMessageId id) const
    {
        int n = 0;
        for (const Call &call : calls)
            n += call.id == id ? 1 : 0;
        return n;
    }
};

// The program's globals, a main window on fakes, and the questions scripted.
class FrameTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }

    void SetUp() override
    {
        globals = std::make_unique<VClientGlobals>();
        answers = std::make_unique<ScriptedAnswerer>();
        screen = std::make_shared<FakeScreen>();
        clock = std::make_shared<FakeClock>();
        tray = std::make_shared<FakeTray>();
        server = std::make_shared<FakeServer>();
        // A start after the first, with no sizes saved and no automatic display.
        Settings().m_firstStart = 1;
        Settings().m_AutoDisplayOnLineUserMessage = 0;
        VClientContext::SetExternalCommandsReady(0);
        VFrameGlobals::AutoDisplayDeclined() = false;
        VFrameGlobals::QuestionOpen() = false;
        VFrameGlobals::BlinkPhase() = 0;
    }
    void TearDown() override
    {
        frame.reset();
        answers.reset();
        globals.reset();
    }

    VClientSettings &Settings() { return globals->Settings(); }

    // Creates the main window (not yet shown).
    CMainFrame &MakeFrame()
    {
        frame = std::make_unique<CMainFrame>(VFrameDesktop{screen, clock, tray}, server);
        return *frame;
    }
    // Creates, shows and ends the start-up of the main window.
    CMainFrame &StartFrame(int showMode = 0)
    {
        MakeFrame();
        frame->CreateAndShow(showMode);
        frame->OnStartMessage();
        return *frame;
    }

    std::unique_ptr<VClientGlobals> globals;
    std::unique_ptr<ScriptedAnswerer> answers;
    std::shared_ptr<FakeScreen> screen;
    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<FakeTray> tray;
    std::shared_ptr<FakeServer> server;
    std::unique_ptr<CMainFrame> frame;
};
