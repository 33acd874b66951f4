#pragma once

#include "infoitem.h"
#include "vadminlistctrl.h"
#include "vaskuser.h"
#include "vbusynotice.h"
#include "vadminitemtree.h"
#include "vclientmessages.h"
#include "vframeservices.h"
#include "vlistcolumns.h"
#include "vobjectlocation.h"
#include "vsubscriptionhub.h"

#include <QCoreApplication>
#include <QHash>
#include <QStringList>

#include <functional>
#include <map>

// The main window as the administration views meet it: a hub that forwards
// what its subscribers asked for and answers the root lookup itself for the
// roots a test registers (a list without a tree).
class TestHub : public VMessageTarget
{
public:
    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override
    {
        VLResult answer = 0;
        if (hub.HandleTableMessage(id, wParam, lParam, answer))
            return answer;
        if (hub.ForwardMessage(id, wParam, lParam, answer))
            return answer;
        if (const auto find = ReadMessage<&RWM_ADMIN_GET_BASE_ITEM_FROM_STRING>(id, wParam, lParam))
            return MakeAnswer<&RWM_ADMIN_GET_BASE_ITEM_FROM_STRING>(find->lParam ? roots.value(*find->lParam) : nullptr);
        return 0;
    }

    VSubscriptionHub hub;
    QHash<QString, InfoItem *> roots;
};

// Timer ticks one at a time, as a test asks for them.
class SteppedClock : public VFrameTimerClock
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
    void Tick(int timerId)
    {
        if (IsRunning(timerId) && m_handler)
            m_handler(timerId);
    }

private:
    Handler m_handler;
    std::map<int, int> m_periods;
};

// The dialogs of the user and group items, answered by the test.
class ScriptedDialogs : public VAdminDialogs
{
public:
    ScriptedDialogs() { VAdminDialogs::SetInstance(this); }
    ~ScriptedDialogs() override { VAdminDialogs::SetInstance(nullptr); }

    bool GroupProperties(VUserInfo &record, int flags) override
    {
        ++groupCalls;
        lastGroupFlags = flags;
        return onGroup ? onGroup(record) : false;
    }
    bool UserProperties(VUserInfo &record, int mode, const QString &caption) override
    {
        ++userCalls;
        lastUserMode = mode;
        lastCaption = caption;
        return onUser ? onUser(record) : false;
    }
    bool GroupsOfUser(int32_t) override { return false; }

    std::function<bool(VUserInfo &)> onGroup;
    std::function<bool(VUserInfo &)> onUser;
    int groupCalls = 0;
    int userCalls = 0;
    int lastGroupFlags = -1;
    int lastUserMode = -1;
    QString lastCaption;
};

// Answers every question with yes (or OK) and keeps the texts asked.
class YesAnswers : public VAskUser
{
public:
    YesAnswers() { VAskUser::SetInstance(this); }
    ~YesAnswers() override { VAskUser::SetInstance(nullptr); }
    int ShowMessageBox(const QString &text, const QString &, uint32_t style, int, const QList<VMessageBoxButton> &,
                       int) override
    {
        texts.append(text);
        return (style & 0xF) == VMB::YesNo ? VMB::IdYes : VMB::IdOk;
    }
    int ShowInputBox(const QString &, const QString &, QString &, int) override { return VMB::IdCancel; }
    QStringList texts;
};

// The list's refill timer, run through its three ticks at once.
class SettlingListClock : public VFrameTimerClock
{
public:
    void SetHandler(Handler handler) override { m_handler = std::move(handler); }
    void Start(int, int) override {}
    void Stop(int) override {}
    bool IsRunning(int) const override { return true; }
    int Period(int) const override { return 0; }
    void Settle()
    {
        QCoreApplication::processEvents();
        for (int i = 0; i < 3; ++i)
            m_handler(VAdminListCtrl::kTimerId);
        QCoreApplication::processEvents();
    }

private:
    Handler m_handler;
};

// The main window's part in going to an object: it records where.
class GotoRecorder : public VMessageTarget
{
public:
    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override
    {
        if (const auto go = ReadMessage<&RWM_GOTO_OBJECT>(id, wParam, lParam); go && go->lParam)
            targets.append(*go->lParam);
        return 0;
    }
    QList<VObjectLocation> targets;
};

// The busy window as the items ask for it: the texts shown, in order.
class BusyNotices : public VBusyNoticeHost
{
public:
    BusyNotices() { SetInstance(this); }
    ~BusyNotices() override { SetInstance(nullptr); }
    void Begin(const QString &text, int) override
    {
        texts.append(text);
        ++open;
    }
    void End() override { --open; }
    QStringList texts;
    int open = 0;
};
