// The assignment windows against a real document server: ivanov gives
// petrova an assignment through the sheet, petrova sees it in her current
// assignments and marks it done, ivanov finds it by every search page.

#include "scriptedanswerer.h"
#include "serverfixture.h"
#include "testenv.h"
#include "uitestsupport.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vcontrolid.h"
#include "vclientsettings.h"
#include "vdlgincomingpropexecuting.h"
#include "vdlgtasks.h"
#include "vdlgtaskssimple.h"
#include "vdocdialogs.h"
#include "vdoclistcommands.h"
#include "vdoclistoperations.h"
#include "vdoctaskhooks.h"
#include "dlgsendmessage.h"
#include "vmessageobjects.h"
#include "vmessagetextedit.h"
#include "vhistorycombobox.h"
#include "vinifile.h"
#include "vserversession.h"
#include "vtasklists.h"
#include "vtaskreportctrl.h"
#include "vtasksheet.h"
#include "vtasksui.h"
#include "vuserrecords.h"
#include "cmainframe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Shared ground for these tests: a document server, the client's globals and a scripted answerer
// for message boxes. A test starts with ivanov as the current user and petrova's id at hand;
// LoginAs swaps the user. Steps inside a modal sheet run from the task sheet observer, and Find
// reads back what the server stored. gtest builds a new fixture object for each test, so the
// members below start afresh, while the observer and the clock are reached through free or static
// functions and have to be reset by hand.
class TasksE2E : public ::testing::Test
{
protected:
    // The application object comes first because the tests build widgets. UserId logs in on a
    // connection of its own, so the two ids are known before the client has a session; LoginAs
    // comes last and leaves ivanov as the current user.
    void SetUp() override
    {
        UiTest::App();
        m_ivanov = UserId(QStringLiteral("ivanov"));
        m_petrova = UserId(QStringLiteral("petrova"));
        LoginAs(QStringLiteral("ivanov"));
    }
    // The observer and the clock may hold lambdas that refer to locals of the finished test, so
    // they are dropped here even when an ASSERT ended the test early. The session goes now, while
    // the transports kept in m_clients still exist: members are destroyed only after TearDown.
    void TearDown() override
    {
        SetTaskSheetObserver(nullptr);
        TaskPropMain::SetClock(nullptr);
        Context().DeleteServerSession();
    }

    VClientContext &Context() { return m_globals.Context(); }
    // Fetch this anew after LoginAs, which replaces the session; a reference kept from before the
    // switch would point at the deleted one. It dereferences the pointer, so a session must be in
    // place.
    VServerSession &Session() { return *Context().ServerSession(); }

    // Learns an id from a throwaway login: the client is destroyed on return, and the session held
    // by the context is not involved. The check is an EXPECT because the ASSERT macros need a
    // function that returns void.
    int32_t UserId(const QString &name)
    {
        auto client = m_server.Login({"tcp", false, false}, name);
        EXPECT_TRUE(client->status.Succeeded()) << client->status.GetText().toStdString();
        return client->userId;
    }

    // Makes the given account the current user for the windows and for Session(). The previous
    // session is deleted first, then the id, the handle and the new session are set together, so
    // that the windows see one consistent user. A failed ASSERT leaves this function but not the
    // caller.
    void LoginAs(const QString &name)
    {
        Context().DeleteServerSession();
        auto client = m_server.Login({"tcp", false, false}, name);
        ASSERT_TRUE(client->status.Succeeded()) << client->status.GetText().toStdString();
        Context().SetUserId(client->userId);
        Context().SetUserHandle(client->userHandle);
        // The session is taken out of the test client and handed to the context, which
        // DeleteServerSession later relies on. The client itself stays on in m_clients, so after
        // several logins the earlier transports are still there until the fixture goes.
        Context().SetServerSession(VAdoptOwned(client->session.release()));
        m_clients.push_back(std::move(client)); // keeps the transport
    }

    // Fills the new-assignment sheet as ivanov would and presses OK.
    void CreateThroughSheet(const QString &directive, const QString &text, const QDateTime &deadline)
    {
        // The observer gets the sheet before its modal loop runs, hence the captures by value and
        // the work put off to a timer.
        SetTaskSheetObserver([=, this](VTaskSheet &sheet) {
            // A zero timer fires once the sheet's own event loop turns, so the fields are filled
            // in an open sheet. With the sheet as the context object, the call is dropped should
            // the sheet be destroyed first.
            QTimer::singleShot(0, &sheet, [=, this, &sheet] {
                TaskPropMain *page = sheet.MainPage();
                page->m_directive->setEditText(directive);
                page->m_text->setPlainText(text);
                ASSERT_TRUE(page->SetExecutor(m_petrova, true));
                page->m_deadlineCheck->setChecked(true);
                page->m_deadlineDate->setDate(deadline.date());
                page->m_deadlineTime->setTime(deadline.time());
                page->m_priority->setValue(2); // priority 4
                sheet.Tabs()->setCurrentWidget(sheet.ControlPage());
                ASSERT_TRUE(PutTaskUser(sheet.ControlPage()->m_controller, m_ivanov));
                sheet.accept();
            });
        });
        // Blocks until the deferred steps above have called accept(). The expected 1 is the value
        // of QDialog::Accepted.
        EXPECT_EQ(NewTask(nullptr, nullptr), 1);
        // Without this a sheet opened later in the same test would be filled in and accepted as
        // well.
        SetTaskSheetObserver(nullptr);
    }

    // The assignment the current user sees with that directive.
    VTaskInfo Find(const QString &directive)
    {
        // The server narrows the search by the directive text, but it matches on parts too:
        // "Снести" brings back "Снести 1" to "Снести 4" in the deleting test. The loop therefore
        // compares the whole directive and returns the first exact match.
        VTaskFilter filter;
        filter.SetText(VTaskFilter::kDirective, VTaskFilter::kTextField, directive);
        QList<VTaskInfo> tasks;
        VRequestStatus status;
        EXPECT_TRUE(Session().GetTasks(filter, tasks, status)) << status.GetText().toStdString();
        for (const VTaskInfo &task : tasks) {
            if (task.GetDirective() == directive)
                return task;
        }
        // A default record, whose id is 0, means not found. Callers check for a non-zero id, and
        // the notices test uses the 0 to show that nothing is stored yet.
        return VTaskInfo();
    }

    // The ids stand in row order, so an index found here is a row number. A selection goes by
    // position in the list, which is why callers pass the row through FindItem before SelectItems.
    static QList<int32_t> ListedIds(VTaskReportCtrl &list)
    {
        QList<int32_t> ids;
        for (int row = 0; row < list.GetItemCount(); ++row)
            ids.append(list.TaskOfRow(row)->GetId().GetId());
        return ids;
    }

    // Asks for the text colour alone through the mask. The result is a small code, not an RGB
    // value; the deadline checks use 1 for green, 0 for red and -1 for no colour of its own.
    static int RowColour(VTaskReportCtrl &list, int row)
    {
        VReportItemInfo info;
        info.row = row;
        info.mask = RCIF_TEXTCOLOR;
        list.GetItem(info);
        return info.textColor;
    }

    // The order of these members matters on destruction, which runs from the last to the first:
    // the clients and their transports go before the globals, and the server goes last, after
    // those that talk to it.
    ServerFixture m_server{false};
    VClientGlobals m_globals;
    ScriptedAnswerer m_answers;
    // Holds the clients for their transports after LoginAs has moved the session out of them.
    std::vector<std::unique_ptr<TestClient>> m_clients;
    int32_t m_ivanov = 0;
    int32_t m_petrova = 0;
};

// Worked out once, when the program starts, so that the tests compare with the same moment. It is
// tomorrow at 10:00, hence not yet overdue, and a whole minute survives the trip through separate
// date and time fields.
const QDateTime kDeadline(QDate::currentDate().addDays(1), QTime(10, 0));

} // namespace

// Follows one assignment all the way: made through the sheet by its author, read back from the
// server, listed and marked done by its executor, then read again by the author. The user changes
// twice, and what one side did is checked through the other side's session.
TEST_F(TasksE2E, AnAssignmentFromIvanovReachesPetrovaAndIsMarkedDone)
{
    CreateThroughSheet(QStringLiteral("Подготовить справку"), QStringLiteral("Справка о поставках\r\nза квартал"),
                       kDeadline);
    const VTaskInfo created = Find(QStringLiteral("Подготовить справку"));
    ASSERT_NE(created.GetId().GetId(), 0);
    EXPECT_EQ(created.GetAuthorId(), m_ivanov);
    EXPECT_EQ(created.GetExecutorId(), m_petrova);
    EXPECT_EQ(created.GetControllerId(), m_ivanov);
    EXPECT_EQ(created.GetPriority(), 4);
    // The record holds a server time; converted to local time it has to give back exactly what was
    // entered in the sheet.
    EXPECT_EQ(created.GetDeadline().GetLocalTime(), kDeadline);
    // The lists show the beginning of the text from the record.
    EXPECT_EQ(created.GetListText(), QStringLiteral("Справка о поставках\nза квартал"));

    LoginAs(QStringLiteral("petrova"));
    // Building the window is enough to fill its list; ListTasks is called further down only to
    // read the server again.
    DlgTasksSimple today(nullptr, VTaskListKind::Incoming, nullptr, false, QString());
    EXPECT_EQ(today.windowTitle(), QStringLiteral("Поручения на сегодня"));
    VTaskReportCtrl &list = *today.List();
    ASSERT_TRUE(ListedIds(list).contains(created.GetId().GetId()));
    EXPECT_EQ(today.CountText()->text(), QStringLiteral("Всего поручений: %1").arg(list.GetItemCount()));
    const int row = int(ListedIds(list).indexOf(created.GetId().GetId()));
    // The text has a line break between its two lines; in the one-line cell a blank takes its
    // place.
    EXPECT_EQ(list.GetItemText(row, list.DefinitionOf(VTaskColumn::Content)),
              QStringLiteral("Справка о поставках за квартал"));
    EXPECT_EQ(list.GetItemText(row, list.DefinitionOf(VTaskColumn::Author)),
              VTaskReportCtrl::GetTaskUserName(m_ivanov));
    EXPECT_EQ(list.GetItemText(row, list.DefinitionOf(VTaskColumn::Priority)), QStringLiteral("Высокий"));
    EXPECT_EQ(list.GetItemImage(row, list.DefinitionOf(VTaskColumn::Priority)),
              VTaskReportCtrl::ImageIndex(VTaskIcon::HighPriority));
    // Both today and the day of the deadline are counted, so a deadline tomorrow gives 2, not 1.
    // The number is padded with blanks to three characters.
    EXPECT_EQ(list.GetItemText(row, list.DefinitionOf(VTaskColumn::DaysLeft)), QStringLiteral("  2"));

    // The same rows measured against moments on both sides of midnight.
    const QList<VTaskInfo> tasks{*list.TaskOfRow(row)};
    const QDate day = kDeadline.date();
    // The colour goes by calendar day, not by the hour of the deadline. At 23:59:59 on the day
    // itself the 10:00 deadline is almost fourteen hours past and the row still has no colour; two
    // seconds later a new day has begun and it is red.
    const struct
    {
        QDateTime now;
        int colour;
    } moments[] = {
        {QDateTime(day.addDays(-1), QTime(23, 59, 59)), 1}, // due tomorrow: green
        {QDateTime(day, QTime(0, 0, 1)), -1},              // due today: none
        {QDateTime(day, QTime(23, 59, 59)), -1},           // passed today: still none
        {QDateTime(day.addDays(1), QTime(0, 0, 1)), 0},     // after midnight: overdue, red
    };
    for (const auto &moment : moments) {
        // Emptying the list first makes row 0 the assignment measured against this moment. The
        // array tasks holds its own copy of the record, since the list's copy goes with its rows.
        list.ClearTasks();
        list.FillTaskList(tasks, moment.now);
        EXPECT_EQ(RowColour(list, 0), moment.colour) << moment.now.toString().toStdString();
    }

    // The loop above replaced the rows, so the list is read from the server again, and the row is
    // looked up by id instead of reusing the old number.
    today.ListTasks();
    const int again = int(ListedIds(list).indexOf(created.GetId().GetId()));
    ASSERT_GE(again, 0);
    list.SelectItems(list.FindItem(again), list.FindItem(again), 0);
    // The command has to go through without asking or reporting: the answerer must not have seen a
    // box since the test began.
    today.RunCommand(VTaskCommand::Done);
    EXPECT_EQ(m_answers.Count(), 0) << m_answers.LastText().toStdString();

    // Reading as the author through a new session shows that the change reached the server and not
    // just the executor's list.
    LoginAs(QStringLiteral("ivanov"));
    VTaskInfo stored;
    QString text;
    QString report;
    VRequestStatus status;
    ASSERT_TRUE(Session().GetTask(VURL().MakeTask(created.GetId()), stored, text, report, status));
    EXPECT_EQ(stored.GetState(), VTaskInfo::Done);
    EXPECT_EQ(stored.GetPercentDone(), 100);
    EXPECT_EQ(stored.GetReporterId(), 0); // the quick command leaves the reporter
    EXPECT_TRUE(stored.GetStateDate().IsValid());
    EXPECT_EQ(text, QStringLiteral("Справка о поставках\nза квартал"));
}

// Refusing from the list changes the state and leaves the progress alone: 40 percent before, 40
// after. Choosing the same state on the sheet's execution page behaves differently and puts the
// percentage at 0, as StatesChosenOnTheExecutionPageAndTakingOffControl shows.
TEST_F(TasksE2E, RefusingKeepsThePercentage)
{
    VTaskInfo task;
    task.SetDirective(QStringLiteral("Согласовать"));
    task.SetExecutorId(m_petrova);
    task.SetPercentDone(40);
    task.SetState(VTaskInfo::InProgress);
    task.SetStartTime(VServerTime::Now());
    VRequestStatus status;
    // Created straight through the session, without the sheet, so that the record can start out in
    // progress with a percentage.
    ASSERT_TRUE(Session().CreateTask(task, QStringLiteral("текст"), QString(), status));
    const int32_t id = Find(QStringLiteral("Согласовать")).GetId().GetId();
    LoginAs(QStringLiteral("petrova"));
    DlgTasksSimple today(nullptr, VTaskListKind::Incoming, nullptr, false, QString());
    const int row = int(ListedIds(*today.List()).indexOf(id));
    ASSERT_GE(row, 0);
    today.List()->SelectItems(today.List()->FindItem(row), today.List()->FindItem(row), 0);
    today.RunCommand(VTaskCommand::Refuse);
    // Read back from the server; the window's own row would not prove that the refusal was stored.
    const VTaskInfo refused = Find(QStringLiteral("Согласовать"));
    EXPECT_EQ(refused.GetState(), VTaskInfo::Refused);
    EXPECT_EQ(refused.GetPercentDone(), 40);
}

// Runs one assignment against the search conditions one at a time. Most fields are tried both with
// a value that matches and with one that does not, so a condition that is ignored shows up as a
// wrong hit in the second case.
TEST_F(TasksE2E, IvanovFindsTheAssignmentByEachSearchPage)
{
    CreateThroughSheet(QStringLiteral("Проверить расчёт"), QStringLiteral("Расчёт неустойки"), kDeadline);
    const int32_t id = Find(QStringLiteral("Проверить расчёт")).GetId().GetId();
    ASSERT_NE(id, 0);
    // Each case names the field for the failure message, fills in the condition, and says whether
    // the assignment must be among the results. Only its presence is judged, not the number of
    // rows. The current user is author and controller but not executor, so "other executor" fails
    // to match only if the condition looks at the executor field itself.
    const struct
    {
        const char *page;
        std::function<void(DlgTasks &)> set;
        bool found;
    } cases[] = {
        {"directive", [](DlgTasks &d) { d.m_directive->setEditText(QStringLiteral("Проверить расчёт")); }, true},
        {"other directive", [](DlgTasks &d) { d.m_directive->setEditText(QStringLiteral("Нет такой")); }, false},
        {"content", [](DlgTasks &d) { d.m_content->setEditText(QStringLiteral("неустойки")); }, true},
        {"executor", [this](DlgTasks &d) { d.m_executor->SetUser(m_petrova); }, true},
        {"other executor", [this](DlgTasks &d) { d.m_executor->SetUser(m_ivanov); }, false},
        {"unfinished", [](DlgTasks &d) { d.m_unfinished->setChecked(true); }, true},
        {"done", [](DlgTasks &d) { d.m_stateDone->setChecked(true); }, false},
        {"deadline range",
         [](DlgTasks &d) {
             // An hour either side of the deadline: with the deadline at 10:00 the range runs from
             // 9:00 to 11:00, so both ends take part in the match.
             d.m_deadlineFrom.check->setChecked(true);
             d.m_deadlineFrom.picker->setDateTime(kDeadline.addSecs(-3600));
             d.m_deadlineTo.check->setChecked(true);
             d.m_deadlineTo.picker->setDateTime(kDeadline.addSecs(3600));
         },
         true},
        {"deadline range before it",
         [](DlgTasks &d) {
             // Only the upper end is ticked, leaving the range open below. It ends two days before
             // the deadline, so the assignment lies outside it.
             d.m_deadlineTo.check->setChecked(true);
             d.m_deadlineTo.picker->setDateTime(kDeadline.addDays(-2));
         },
         false},
        {"controller", [this](DlgTasks &d) { d.m_controller->SetUser(m_ivanov); }, true},
        {"other controller", [this](DlgTasks &d) { d.m_controller->SetUser(m_petrova); }, false},
    };
    for (const auto &c : cases) {
        // A new window for each case, or the conditions of the earlier cases would add up.
        DlgTasks search;
        c.set(search);
        // This is the "Показать" button's handler, not Qt's show event. It reads the pages into
        // the filter and fills the list, so the condition has to be set before it.
        search.OnShow();
        EXPECT_EQ(ListedIds(*search.List()).contains(id), c.found) << c.page;
        EXPECT_EQ(search.CountText()->text(), QStringLiteral("Всего поручений: %1").arg(search.List()->GetItemCount()))
            << c.page;
    }
}

// A fresh search window lists nothing and shows no count until asked. With the pages untouched,
// the filter it then sends must equal a default one: no field may add a condition merely by having
// an initial value.
TEST_F(TasksE2E, SearchWithoutConditionsSendsAnEmptyQuery)
{
    DlgTasks search;
    EXPECT_TRUE(search.CountText()->text().isEmpty());
    EXPECT_EQ(search.List()->GetItemCount(), 0);
    search.OnShow();
    EXPECT_EQ(search.Filter(), VTaskFilter());
}

// The chosen tab and the text check carry over from one search window to the next, even while the
// first is still open. The check also has to reach the list, so the list's own preview setting is
// looked at as well as the box.
TEST_F(TasksE2E, SearchWindowsShareTheTabAndTheTextCheck)
{
    DlgTasks first;
    first.Tabs()->setCurrentIndex(2);
    first.PreviewCheck()->setChecked(false);
    DlgTasks second;
    EXPECT_EQ(second.Tabs()->currentIndex(), 2);
    EXPECT_FALSE(second.PreviewCheck()->isChecked());
    EXPECT_FALSE(second.List()->IsPreviewEnabled());
    // Both choices are changed back at the end, because a window opened later would start from
    // them.
    second.PreviewCheck()->setChecked(true);
    second.Tabs()->setCurrentIndex(0);
}

// Deletes one row and then a block of three. Working from the bottom up keeps the remaining
// numbers valid: with rows 0 to 2 selected, removing row 2 leaves 0 and 1 where they were, while
// removing row 0 first would shift the other two.
TEST_F(TasksE2E, DeletingGoesFromTheBottomRowUpAndSelectsTheNeighbour)
{
    // The four directives share a beginning, so a search for that beginning finds them together,
    // and their numbers tell which row a question is about.
    for (const char16_t *directive : {u"Снести 1", u"Снести 2", u"Снести 3", u"Снести 4"}) {
        VTaskInfo task;
        task.SetDirective(QString::fromUtf16(directive));
        task.SetExecutorId(m_petrova);
        VRequestStatus status;
        ASSERT_TRUE(Session().CreateTask(task, QStringLiteral("т"), QString(), status));
    }
    DlgTasks search;
    search.m_directive->setEditText(QStringLiteral("Снести"));
    search.OnShow();
    VTaskReportCtrl &list = *search.List();
    ASSERT_EQ(list.GetItemCount(), 4);
    // The last row: the one before it is selected afterwards.
    m_answers.Answer(VMB::IdYes);
    // Positions count from 0, so 3 is the last of the four rows. The answer is queued beforehand
    // because the command asks its question before it returns.
    list.SelectItems(3, 3, 0);
    search.RunCommand(VTaskCommand::Delete);
    // Rows 0 to 2 remain, and the selection moves to 2, the neighbour above the deleted row.
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetFirstSelectedItem(), 2);
    EXPECT_EQ(m_answers.LastText(), QStringLiteral("Удалить поручение {b}Снести 4{n}?"));
    // Three selected rows: three questions, bottom row first.
    for (int i = 0; i < 3; ++i)
        m_answers.Answer(VMB::IdYes);
    list.SelectItems(0, 2, 0);
    search.RunCommand(VTaskCommand::Delete);
    // One question from the first deletion and three from this one. Questions() keeps them in the
    // order asked, so the second batch begins at index 1.
    ASSERT_EQ(m_answers.Count(), 4);
    EXPECT_EQ(m_answers.Questions().at(1).text, QStringLiteral("Удалить поручение {b}Снести 3{n}?"));
    EXPECT_EQ(m_answers.Questions().at(2).text, QStringLiteral("Удалить поручение {b}Снести 2{n}?"));
    EXPECT_EQ(m_answers.Questions().at(3).text, QStringLiteral("Удалить поручение {b}Снести 1{n}?"));
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.GetFirstSelectedItem(), -1);
    // Searches again with the same directive, so that rows taken out of the list but still stored
    // would come back.
    search.OnShow();
    EXPECT_EQ(list.GetItemCount(), 0); // gone on the server too
}

// Going to the document of an assignment that has none must end in a message naming the
// assignment. Its record is created without SetDocument, and the directive is unique in the test
// so that the search gives one row.
TEST_F(TasksE2E, GoingToTheDocumentOfAnAssignmentWithoutOne)
{
    VTaskInfo task;
    task.SetDirective(QStringLiteral("Без документа"));
    task.SetExecutorId(m_petrova);
    VRequestStatus status;
    ASSERT_TRUE(Session().CreateTask(task, QStringLiteral("т"), QString(), status));
    DlgTasks search;
    search.m_directive->setEditText(QStringLiteral("Без документа"));
    search.OnShow();
    ASSERT_EQ(search.List()->GetItemCount(), 1);
    search.List()->SelectItems(0, 0, 0);
    search.RunCommand(VTaskCommand::GoTo);
    EXPECT_EQ(m_answers.LastText(), QStringLiteral("Поручение {b}Без документа{n} не содержит документов."));
}

// "Открыть" and "Карточка" on "Поручение" open the attached document for
// viewing and show its card from over the sheet. An executor with a pager
// number is not offered the pager notice the server cannot send, so the
// sheet is accepted without error boxes.
TEST_F(TasksE2E, TheDocumentButtonsOpenTheDocumentAndItsCardAndNoPagerIsOffered)
{
    // Stands in for the program's document operations while it exists and writes down the calls
    // instead of opening windows. The constructor registers the object and the destructor takes it
    // out again, so an early return through an ASSERT leaves no pointer to a dead local behind.
    struct RecordingOperations : VDocListOperations
    {
        RecordingOperations() { ClientView::SetOperations(this); }
        ~RecordingOperations() override { ClientView::SetOperations(nullptr); }
        bool OpenDocument(VDocumentRecord &record, int mode) override
        {
            opened.append({record.GetHDoc(), mode});
            return true;
        }
        bool ShowCard(VDocumentRecord &record, int flags) override
        {
            cards.append({record.GetHDoc(), flags});
            return true;
        }
        QList<QPair<int32_t, int>> opened;
        QList<QPair<int32_t, int>> cards;
    } operations;
    // A second connection beside the client's own, used to prepare the folder, the document and
    // the user record with the administrator's account.
    auto admin = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
    VFolderRecord folder;
    ASSERT_TRUE(admin->session->CreateFolder(ArchiveRoot(*admin), QStringLiteral("С кнопками"), folder, admin->status));
    const int32_t hDoc = NewDocumentWithFile(*admin, folder.GetHFolder(), QStringLiteral("Смета"), "x");
    ASSERT_GT(hDoc, 0);
    VUserInfo petrova;
    // The stored user record is read first and written back with the pager number changed, so its
    // other fields keep their values.
    ASSERT_TRUE(admin->session->GetUser(m_petrova, petrova, admin->status));
    petrova.SetPager(QStringLiteral("123-45-67"));
    ASSERT_TRUE(admin->session->SetUser(m_petrova, petrova, admin->status)) << admin->status.GetText().toStdString();
    LoginAs(QStringLiteral("admin"));
    VTaskInfo task;
    task.SetDirective(QStringLiteral("С кнопками"));
    task.SetStartTime(VServerTime::FromFields(2026, 1, 12, 9, 0, 0));
    task.SetExecutorId(m_petrova);
    task.SetDocument(VURL().MakeDocument(hDoc, 0));
    VRequestStatus status;
    ASSERT_TRUE(Session().CreateTask(task, QStringLiteral("т"), QString(), status)) << status.GetText().toStdString();
    // The local record has no id yet; reading it back gives the stored one, which EditTask needs
    // in order to open it as an existing assignment.
    task = Find(QStringLiteral("С кнопками"));
    ASSERT_NE(task.GetId().GetId(), 0);

    // Remembered so that the last check counts the boxes that come up from here on.
    const int questions = m_answers.Count();
    // Capturing by reference works here because EditTask is modal: the steps run and the sheet
    // closes before the locals of the test go out of scope.
    SetTaskSheetObserver([&](VTaskSheet &sheet) {
        QTimer::singleShot(0, &sheet, [&] {
            TaskPropMain *page = sheet.MainPage();
            ASSERT_TRUE(page->m_openDocument->isEnabled());
            QTest::mouseClick(page->m_openDocument, Qt::LeftButton);
            QTest::mouseClick(page->m_documentCard, Qt::LeftButton);
            EXPECT_FALSE(page->m_byPager->isChecked());
            EXPECT_FALSE(page->m_byPager->isEnabled());
            // The executor is chosen again, which sets up the notice boxes for that user once
            // more. The pager box must stay off and disabled although the user now has a number.
            ASSERT_TRUE(page->SetExecutor(m_petrova, true));
            EXPECT_FALSE(page->m_byPager->isChecked());
            EXPECT_FALSE(page->m_byPager->isEnabled());
            sheet.accept();
        });
    });
    QString text = QStringLiteral("т");
    QString report;
    EXPECT_EQ(EditTask(task, text, report, nullptr), 1);
    // The lists are compared as a whole, so besides the handle and the mode this proves that one
    // click led to one call.
    EXPECT_EQ(operations.opened, (QList<QPair<int32_t, int>>{{hDoc, 1}}));
    EXPECT_EQ(operations.cards, (QList<QPair<int32_t, int>>{{hDoc, VRegMode::Card}}));
    EXPECT_EQ(m_answers.Count(), questions) << m_answers.LastText().toStdString();
}

// The directive box takes no more than the record keeps (254 characters):
// what is stored is what the box shows, never a silently shortened text.
// The remarks, which the record keeps to the same length, are refused when
// longer, and the sheet stays open on their page.
TEST_F(TasksE2E, TheDirectiveAndTextAreCheckedBeforeStoring)
{
    // Five entries and their outcome. Of 255 letters typed the box keeps 254, and that is what
    // gets stored. Blanks alone count as empty in the directive as well as in the text and are
    // refused with a message, while blanks around real text are trimmed: " Выполнить " is stored
    // as "Выполнить".
    const struct
    {
        QString directive;
        QString text;
        bool stored;
        QString message;
    } cases[] = {
        {QString(254, QChar(u'д')), QStringLiteral("текст"), true, QString()},
        {QString(255, QChar(u'д')), QStringLiteral("текст"), true, QString()},
        {QStringLiteral("   "), QStringLiteral("текст"), false, QStringLiteral("Введите текст директивы!")},
        {QStringLiteral(" Выполнить "), QStringLiteral(" \r\n "), false, QStringLiteral("Введите текст поручения.")},
        {QStringLiteral(" Выполнить "), QStringLiteral("  текст  "), true, QString()},
    };
    for (const auto &c : cases) {
        VTaskInfo task;
        QString text;
        QString report;
        VTaskSheet sheet(task, text, report, std::nullopt, 0, nullptr);
        TaskPropMain *page = sheet.MainPage();
        // A new sheet comes with a default directive in this box; left there, the typed characters
        // would be added to it.
        page->m_directive->setEditText(QString());
        // Typed key by key, as a person types it.
        for (const QChar ch : c.directive)
            QTest::sendKeyEvent(QTest::Click, page->m_directive->lineEdit(), Qt::Key_unknown, QString(ch), {});
        // Taken after typing, since the box itself enforces the limit. left(254) returns shorter
        // strings unchanged, so the same check holds for the whole table.
        const QString shown = page->m_directive->currentText();
        EXPECT_EQ(shown, c.directive.left(254));
        page->m_text->setPlainText(c.text);
        const int before = m_answers.Count();
        // On success the values land in the record and the text variable given to the sheet. The
        // size of the directive in the failure message tells the cases apart.
        EXPECT_EQ(page->StoreToRecord(), c.stored) << c.directive.size();
        if (c.stored) {
            EXPECT_EQ(m_answers.Count(), before);
            EXPECT_EQ(task.GetDirective(), shown.trimmed());
            EXPECT_EQ(text, c.text.trimmed());
            EXPECT_TRUE(task.GetIssueTime().IsValid());
        } else {
            EXPECT_EQ(m_answers.LastText(), c.message);
            // After a refusal the record is still as it was, also when the directive was good and
            // only the text was missing: the checks come before the writing.
            EXPECT_EQ(task.GetDirective(), QString());
        }
    }

    // The two lengths lie on either side of the limit. At 254 characters the sheet closes and the
    // remarks are in the record; at 255 one message comes up and the sheet stays open.
    for (const int length : {254, 255}) {
        SCOPED_TRACE(length);
        VTaskInfo task;
        QString text;
        QString report;
        VTaskSheet sheet(task, text, report, std::nullopt, 0, nullptr);
        // Shown for real, because the refused case later asks whether the sheet is still visible.
        sheet.show();
        TaskPropMain *page = sheet.MainPage();
        page->m_directive->setEditText(QStringLiteral("Выполнить"));
        page->m_text->setPlainText(QStringLiteral("текст"));
        sheet.Tabs()->setCurrentWidget(sheet.ControlPage());
        sheet.ControlPage()->m_remarks->setPlainText(QString(length, QChar(u'з')));
        // Back to the first page before accepting. Otherwise the control page would be current
        // anyway, and the later check could not tell that the sheet turned to it by itself.
        sheet.Tabs()->setCurrentWidget(page);
        const int before = m_answers.Count();
        sheet.accept();
        if (length == 254) {
            EXPECT_EQ(sheet.result(), QDialog::Accepted);
            EXPECT_EQ(task.GetRemarks(), QString(254, QChar(u'з')));
        } else {
            // Exactly one message for the refusal; the ASSERT keeps the text check from reading an
            // older box.
            ASSERT_EQ(m_answers.Count(), before + 1);
            EXPECT_EQ(m_answers.LastText(), QStringLiteral("Текст замечаний слишком длинный! Допускается не более 254 символов."));
            EXPECT_TRUE(sheet.isVisible());
            EXPECT_EQ(sheet.Tabs()->currentWidget(), sheet.ControlPage());
            sheet.reject();
        }
    }
}

// A percentage typed by hand is tidied and sets the state when the box is left. 150 is cut to 100
// with one beep and means done; "37%" becomes "37 %" and means in progress; 100 is accepted
// silently and also means done.
TEST_F(TasksE2E, PercentTypedOnTheExecutionPage)
{
    const struct
    {
        QString typed;
        QString shown;
        int state;
        int beeps;
    } cases[] = {
        {QStringLiteral("150"), QStringLiteral("100 %"), VTaskInfo::Done, 1},
        {QStringLiteral("37%"), QStringLiteral("37 %"), VTaskInfo::InProgress, 0},
        {QStringLiteral("100"), QStringLiteral("100 %"), VTaskInfo::Done, 0},
    };
    for (const auto &c : cases) {
        VTaskInfo task;
        // An id other than 0 makes this a record of an existing assignment. The test works on the
        // local record and does not create it on the server.
        task.SetId(VTaskId(99));
        task.SetDirective(QStringLiteral("Выполнить"));
        task.SetAuthorId(m_ivanov);
        task.SetExecutorId(m_petrova);
        task.SetStartTime(VServerTime::Now());
        QString text = QStringLiteral("т");
        QString report;
        VTaskSheet sheet(task, text, report, std::nullopt, VTaskSheetMode::Existing, nullptr);
        sheet.show();
        // Keyboard focus needs an active window. Without the wait focusWidget() could still be
        // null when the keys are sent.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
        sheet.Tabs()->setCurrentWidget(sheet.ExecutionPage());
        TaskPropExecution *page = sheet.ExecutionPage();
        // Typed over the shown value, then Tab to the next field.
        page->m_percent->setFocus(Qt::TabFocusReason);
        // Selecting the old value makes the typed characters replace it. The keys then go to
        // whichever widget has the focus, as they would from a real keyboard.
        page->m_percent->lineEdit()->selectAll();
        QTest::keyClicks(QApplication::focusWidget(), c.typed);
        // Tab takes the focus away, and the value is looked at only after that, because the
        // tidying belongs to leaving the box.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), page->m_percent) << "the focus left the box";
        EXPECT_EQ(page->m_percent->currentText(), c.shown) << c.typed.toStdString();
        // The box counts its entries from 0 and the states count from 1, hence the one added here
        // and taken off where a state is chosen by index.
        EXPECT_EQ(page->m_state->currentIndex() + 1, c.state) << c.typed.toStdString();
        EXPECT_EQ(page->BeepCount(), c.beeps) << c.typed.toStdString();
        EXPECT_TRUE(page->StoreToRecord());
        // Parsing the shown text gives the number to compare with: "37 %" has to be stored as 37.
        EXPECT_EQ(task.GetPercentDone(), ParseTaskPercent(c.shown));
    }
}

// Looking at the page is not reporting. The record combines "not started" with 40 percent, which
// typing a percentage would have turned into another state, so a page that recalculated on opening
// or on accepting would be noticed. The reporter has to stay 0 too.
TEST_F(TasksE2E, OpeningTheExecutionPageChangesNeitherReporterNorState)
{
    VTaskInfo task;
    task.SetId(VTaskId(98));
    task.SetDirective(QStringLiteral("Выполнить"));
    task.SetAuthorId(m_petrova);
    task.SetExecutorId(m_petrova);
    task.SetState(VTaskInfo::NotStarted);
    task.SetPercentDone(40);
    task.SetStartTime(VServerTime::Now());
    QString text = QStringLiteral("т");
    QString report = QStringLiteral("отчёт");
    VTaskSheet sheet(task, text, report, std::nullopt, VTaskSheetMode::Existing, nullptr);
    sheet.Tabs()->setCurrentWidget(sheet.ExecutionPage());
    TaskPropExecution *page = sheet.ExecutionPage();
    EXPECT_EQ(page->m_state->currentIndex(), 0);
    EXPECT_EQ(page->m_percent->currentText(), QStringLiteral("40 %"));
    EXPECT_EQ(task.GetReporterId(), 0);
    EXPECT_EQ(page->m_report->toPlainText(), QStringLiteral("отчёт"));
    // Accepting writes the pages back into the record, so the state and the reporter are checked
    // once more after it.
    sheet.accept();
    EXPECT_EQ(task.GetState(), VTaskInfo::NotStarted);
    EXPECT_EQ(task.GetReporterId(), 0);
}

// The message button picks its addressee and its opening words from the assignment. With a
// controller it writes to the controller and quotes the text; with controller 0 it falls back to
// the author, and with an empty text the directive is quoted instead.
TEST_F(TasksE2E, TheExecutionPagesMessageGoesToTheControllerOrElseTheAuthor)
{
    struct Case
    {
        int32_t controller;
        QString text;
        int32_t addressee;
        QString shown;
    };
    const Case cases[] = {
        {m_ivanov, QStringLiteral("Сверить счета"), m_ivanov, QStringLiteral("Сверить счета")},
        {0, QString(), m_petrova, QStringLiteral("Выполнить")},
    };
    for (const Case &c : cases) {
        VTaskInfo task;
        task.SetId(VTaskId(97));
        task.SetDirective(QStringLiteral("Выполнить"));
        task.SetAuthorId(m_petrova);
        task.SetExecutorId(m_ivanov);
        task.SetControllerId(c.controller);
        task.SetStartTime(VServerTime::Now());
        QString text = c.text;
        QString report;
        VTaskSheet sheet(task, text, report, std::nullopt, VTaskSheetMode::Existing, nullptr);
        sheet.Tabs()->setCurrentWidget(sheet.ExecutionPage());
        // Filled in from inside the modal dialog and checked after it has closed. If the message
        // window never came up they would stay empty and the checks would fail.
        QList<int32_t> recipients;
        QString written;
        // Has to be set up before the click, since the click opens the dialog modally and returns
        // only when it is closed. The dialog is read and then rejected, so no message is sent.
        UiTest::WhenModal([&](QWidget *window) {
            if (auto *dialog = qobject_cast<DlgSendMessage *>(window)) {
                recipients = dialog->Recipients();
                if (auto *edit = FindControlAs<VMessageTextEdit>(dialog, DlgSendMessage::kTextId))
                    written = edit->toPlainText();
                dialog->reject();
            }
        });
        ASSERT_TRUE(sheet.ExecutionPage()->m_message->isEnabled());
        sheet.ExecutionPage()->m_message->click();
        EXPECT_EQ(recipients, QList<int32_t>{c.addressee}) << c.shown.toStdString();
        EXPECT_TRUE(written.startsWith(QStringLiteral("Сообщение по поводу поручения '%1'...").arg(c.shown)))
            << written.toStdString();
        sheet.reject();
    }
}

// Steps through several states on one sheet to see what each does to the percentage and the
// reporter, and which page has the last word when the sheet is accepted. The record starts at 40
// percent.
TEST_F(TasksE2E, StatesChosenOnTheExecutionPageAndTakingOffControl)
{
    VTaskInfo task;
    task.SetId(VTaskId(97));
    task.SetDirective(QStringLiteral("Выполнить"));
    task.SetAuthorId(m_ivanov);
    task.SetExecutorId(m_petrova);
    task.SetControllerId(m_ivanov);
    task.SetPercentDone(40);
    task.SetStartTime(VServerTime::Now());
    QString text = QStringLiteral("т");
    QString report;
    VTaskSheet sheet(task, text, report, std::nullopt, VTaskSheetMode::Existing, nullptr);
    sheet.Tabs()->setCurrentWidget(sheet.ExecutionPage());
    TaskPropExecution *page = sheet.ExecutionPage();
    // Setting the index from code does not make QComboBox emit activated, which it keeps for a
    // choice by the user. The test emits it by hand to run the page's reaction to such a choice.
    page->m_state->setCurrentIndex(VTaskInfo::Refused - 1);
    emit page->m_state->activated(VTaskInfo::Refused - 1);
    // Refusing on this page resets the percentage from 40 to 0, unlike the quick command of the
    // list.
    EXPECT_EQ(page->m_percent->currentText(), QStringLiteral("0 %"));
    // Choosing a state makes the current user the reporter, and this happens at once, before the
    // sheet is accepted.
    EXPECT_EQ(task.GetReporterId(), m_ivanov);
    page->m_state->setCurrentIndex(VTaskInfo::Done - 1);
    emit page->m_state->activated(VTaskInfo::Done - 1);
    EXPECT_EQ(page->m_percent->currentText(), QStringLiteral("100 %"));
    EXPECT_TRUE(page->m_notifyDone->isChecked());
    // Taking off control on the later page wins over the chosen state.
    sheet.Tabs()->setCurrentWidget(sheet.ControlPage());
    // The execution page still says done at 100 percent. After accepting, the state is the one
    // from the control page, while the percentage and the controller remain.
    sheet.ControlPage()->m_offControl->setChecked(true);
    sheet.accept();
    EXPECT_EQ(task.GetState(), VTaskInfo::OffControl);
    EXPECT_EQ(task.GetPercentDone(), 100);
    EXPECT_EQ(task.GetControllerId(), m_ivanov);
    // With a controller set, the box does not offer the entry for having none.
    EXPECT_EQ(sheet.ControlPage()->m_controller->findText(QStringLiteral("< не установлен >")), -1);
}

// The label beside the deadline, measured at noon on 15 December 2026. The 16th gives "2 дн.", as
// today counts too; 18:00 on the 15th gives "сегодня"; the 14th is past and gives nothing. With
// the deadline switched off the label is empty, although the date alone would give 2.
TEST_F(TasksE2E, DaysLeftBesideTheDeadline)
{
    const QDateTime now(QDate(2026, 12, 15), QTime(12, 0));
    // Fixes the page's idea of the present, so the results do not depend on the day of the run.
    // The lambda keeps its own copy of the moment, and TearDown takes it out again.
    TaskPropMain::SetClock([now] { return now; });
    const struct
    {
        QDateTime deadline;
        bool ticked;
        QString text;
    } cases[] = {
        {now.addDays(1), true, QStringLiteral("2 дн.")},
        {QDateTime(now.date(), QTime(18, 0)), true, QStringLiteral("сегодня")},
        {now.addDays(-1), true, QString()},
        {now.addDays(1), false, QString()},
    };
    for (const auto &c : cases) {
        VTaskInfo task;
        QString text;
        QString report;
        VTaskSheet sheet(task, text, report, std::nullopt, 0, nullptr);
        TaskPropMain *page = sheet.MainPage();
        // Switched on while the date and the time are entered; the state wanted by the case is set
        // last, so the unticked case hides a deadline that had been filled in.
        page->m_deadlineCheck->setChecked(true);
        page->m_deadlineTime->setTime(c.deadline.time());
        page->m_deadlineDate->setDate(c.deadline.date());
        page->m_deadlineCheck->setChecked(c.ticked);
        EXPECT_EQ(page->m_daysLeft->text(), c.text) << c.deadline.toString().toStdString();
    }
}

// Pins down what an untouched sheet for a new assignment offers, with the clock fixed at 15
// December 2026, 12:34, so that the dates can be worked out exactly.
TEST_F(TasksE2E, ANewAssignmentStartsWithTheDefaults)
{
    const QDateTime now(QDate(2026, 12, 15), QTime(12, 34));
    TaskPropMain::SetClock([now] { return now; });
    VTaskInfo task;
    QString text;
    QString report;
    VTaskSheet sheet(task, text, report, std::nullopt, 0, nullptr);
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Новое поручение"));
    // The sheet is opened without VTaskSheetMode::Existing and for a record without an id, which
    // leaves the main page and the control page.
    EXPECT_EQ(sheet.Tabs()->count(), 2); // no execution page for a new assignment
    TaskPropMain *page = sheet.MainPage();
    EXPECT_EQ(page->m_directive->currentText(), QStringLiteral("Выполнить"));
    EXPECT_EQ(page->m_directive->count(), 3);
    EXPECT_TRUE(page->m_deadlineCheck->isChecked());
    // Three days on, at 9:00 whatever the present hour: on the 15th the sheet proposes the 18th.
    // The start date is the present day.
    EXPECT_EQ(page->m_deadlineDate->date(), now.date().addDays(3));
    EXPECT_EQ(page->m_deadlineTime->time(), QTime(9, 0));
    EXPECT_EQ(page->m_startDate->date(), now.date());
    EXPECT_EQ(page->m_priority->value(), 3);
    EXPECT_EQ(page->m_workVolume->text(), QStringLiteral("0"));
    // Without another choice the assignment goes to the current user, here the one who is logged
    // in by SetUp.
    EXPECT_EQ(page->m_executor->currentText(), VTaskReportCtrl::GetTaskUserName(m_ivanov));
    EXPECT_FALSE(page->m_documentCheck->isEnabled());
    sheet.Tabs()->setCurrentWidget(sheet.ControlPage());
    EXPECT_FALSE(sheet.ControlPage()->m_history->isVisible());
    EXPECT_FALSE(sheet.ControlPage()->m_offControl->isEnabled());
}

// Who may change what on an existing assignment.
TEST_F(TasksE2E, RightsOfTheViewerOnAnExistingAssignment)
{
    // The assignment has ivanov as author and petrova as executor. The author may change the main
    // and the control page, the executor neither, and the administrator both without being named
    // in the assignment. The state on the execution page is open to the three of them.
    const struct
    {
        const char *user;
        bool mainEditable;
        bool controlEditable;
    } cases[] = {{"ivanov", true, true}, {"petrova", false, false}, {"admin", true, true}};
    for (const auto &c : cases) {
        // The login comes before the sheet is built, because the sheet takes the rights from the
        // current user.
        LoginAs(QString::fromLatin1(c.user));
        VTaskInfo task;
        task.SetId(VTaskId(96));
        task.SetDirective(QStringLiteral("Выполнить"));
        task.SetAuthorId(m_ivanov);
        task.SetExecutorId(m_petrova);
        task.SetStartTime(VServerTime::Now());
        QString text = QStringLiteral("т");
        QString report;
        VTaskSheet sheet(task, text, report, std::nullopt, VTaskSheetMode::Existing, nullptr);
        EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Свойства поручения"));
        TaskPropMain *page = sheet.MainPage();
        EXPECT_EQ(page->m_directive->isEnabled(), c.mainEditable) << c.user;
        EXPECT_EQ(page->m_executor->isEnabled(), c.mainEditable) << c.user;
        // The text box is made read-only instead of disabled, so it is tested the other way round
        // from its neighbours.
        EXPECT_EQ(page->m_text->isReadOnly(), !c.mainEditable) << c.user;
        EXPECT_EQ(page->m_author->isEnabled(), c.mainEditable) << c.user;
        sheet.Tabs()->setCurrentWidget(sheet.ExecutionPage());
        EXPECT_TRUE(sheet.ExecutionPage()->m_state->isEnabled()) << c.user;
        sheet.Tabs()->setCurrentWidget(sheet.ControlPage());
        EXPECT_EQ(sheet.ControlPage()->m_offControl->isEnabled(), c.controlEditable) << c.user;
        EXPECT_EQ(sheet.ControlPage()->m_controller->isEnabled(), c.controlEditable) << c.user;
        // isVisibleTo asks whether the control would be seen if the page were. The sheet is not
        // shown in this test, so isVisible would answer false for whatever it holds.
        EXPECT_TRUE(sheet.ControlPage()->m_history->isVisibleTo(sheet.ControlPage())) << c.user;
    }
}

// The number of days limits the list by start time. With 7 it runs from seven days ago to one day
// ahead; 0 and -1 both mean no limit and leave the two times empty. The rest of the filter,
// executor and flags, is the same in the three cases.
TEST_F(TasksE2E, DayRangeOfTheCurrentAssignments)
{
    const struct
    {
        int days;
        bool bounded;
    } cases[] = {{0, false}, {-1, false}, {7, true}};
    for (const auto &c : cases) {
        DlgTasksSimple dialog(nullptr, VTaskListKind::Incoming, nullptr, false, QString());
        dialog.DayField()->setValue(c.days);
        // Taken just before the list is read. The window uses the clock itself a little later, so
        // the times are compared with five seconds of leeway instead of exactly.
        const QDateTime before = QDateTime::currentDateTime();
        dialog.ListTasks();
        const VTaskFilter &filter = dialog.Filter();
        EXPECT_EQ(filter.GetFlags(), VTaskFilter::Incoming);
        EXPECT_EQ(filter.GetInt32(VTaskFilter::kExecutorId), m_ivanov);
        const VServerTime from = filter.GetTime(VTaskFilter::kStartFrom);
        const VServerTime to = filter.GetTime(VTaskFilter::kStartTo);
        EXPECT_EQ(from.IsValid(), c.bounded) << c.days;
        if (c.bounded) {
            EXPECT_LE(qAbs(to.GetUtcTime().secsTo(before.addDays(1))), 5);
            EXPECT_LE(qAbs(from.GetUtcTime().secsTo(before.addDays(-c.days))), 5);
        } else {
            EXPECT_TRUE(to.IsEmpty());
        }
    }
}

// The same window serves several lists, told apart by the kind passed in. Each kind has its
// caption and puts the current user's id into a different field of the filter: executor for
// incoming, controller for those on control, author for outgoing.
TEST_F(TasksE2E, ModesOfTheCurrentAssignments)
{
    const struct
    {
        int32_t flags;
        QString caption;
        int32_t offset;
        int32_t listFlags;
    } cases[] = {
        {VTaskListKind::Incoming, QStringLiteral("Поручения на сегодня"), VTaskFilter::kExecutorId, 0x080},
        {VTaskListKind::OnControl, QStringLiteral("Поручения, поступившие на контроль"), VTaskFilter::kControllerId,
         0x200},
        {VTaskListKind::Outgoing, QStringLiteral("Исходящие поручения"), VTaskFilter::kAuthorId, 0},
    };
    for (const auto &c : cases) {
        DlgTasksSimple dialog(nullptr, c.flags, nullptr, false, QString());
        EXPECT_EQ(dialog.windowTitle(), c.caption);
        EXPECT_EQ(dialog.Filter().GetInt32(c.offset), m_ivanov);
        EXPECT_EQ(dialog.Filter().GetFlags(), c.listFlags);
    }
    // The history mode takes an assignment in place of a kind and filters by its id. Only the
    // filter is examined, so the test does not create an assignment 5.
    VTaskInfo task;
    task.SetId(VTaskId(5));
    DlgTasksSimple history(nullptr, 0, &task, true, QString());
    EXPECT_EQ(history.windowTitle(), QStringLiteral("История поручения"));
    EXPECT_EQ(history.Filter().GetInt32(VTaskFilter::kId), 5);
    EXPECT_FALSE(history.DayField()->isVisibleTo(&history));
}

// The server marks a document while an assignment refers to it. The test follows the mark through
// creating and deleting the assignment and checks that the document's list command gives the
// window in the first case and a message in the second.
TEST_F(TasksE2E, AnAssignmentAboutADocumentMarksTheDocument)
{
    auto admin = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
    const int32_t root = ArchiveRoot(*admin);
    ASSERT_GT(root, 0);
    VFolderRecord folder;
    ASSERT_TRUE(admin->session->CreateFolder(root, QStringLiteral("Поручения"), folder, admin->status));
    const int32_t hDoc = NewDocumentWithFile(*admin, folder.GetHFolder(), QStringLiteral("Договор"), "x");
    ASSERT_GT(hDoc, 0);
    LoginAs(QStringLiteral("admin"));
    VRequestStatus status;
    VTaskInfo task;
    task.SetDirective(QStringLiteral("Ознакомиться"));
    task.SetExecutorId(m_petrova);
    task.SetDocument(VURL().MakeDocument(hDoc, 0));
    ASSERT_TRUE(Session().CreateTask(task, QStringLiteral("т"), QString(), status)) << status.GetText().toStdString();
    VDocumentRecord record;
    // The record is fetched after the assignment was created; a copy read earlier would not have
    // the mark.
    ASSERT_TRUE(Session().GetDocumentInfo(hDoc, 0, record, status));
    EXPECT_TRUE(record.GetFlags() & VDocumentRecord::FlagInAssignment);

    // The document mode lists it, and the document column names it.
    DlgTasksSimple byDocument(nullptr, 0, nullptr, true, VURL().MakeDocument(hDoc, 0).GetText());
    // The window was opened for a document and not for a user, so this one row is the assignment
    // just made.
    VTaskReportCtrl &list = *byDocument.List();
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(list.GetItemImage(0, list.DefinitionOf(VTaskColumn::Document)),
              VTaskReportCtrl::ImageIndex(VTaskIcon::DocumentAttached));

    // "По документу..." of the list, on the list's copy made before the assignment.
    VTasksUi::Install();
    // A copy with the mark taken off, like a row that was listed before the assignment existed.
    // The command must still find the assignment, so it cannot rely on the mark in the record it
    // is given.
    VDocumentRecord stale = record;
    stale.SetFlags(stale.GetFlags() & ~VDocumentRecord::FlagInAssignment);
    // -1 tells a window that never opened from one that opened with an empty list.
    int listed = -1;
    UiTest::WhenModal([&](QWidget *window) {
        if (auto *dialog = qobject_cast<DlgTasksSimple *>(window)) {
            listed = dialog->List()->GetItemCount();
            dialog->reject();
        }
    });
    // The window has to come up without a message box before it, so the count of boxes must be
    // unchanged after the command.
    const int questions = m_answers.Count();
    VDocTaskHooks::Handlers().tasksOfDocument(stale, nullptr);
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(m_answers.Count(), questions);

    // The assignment was the only one on this document, so deleting it must clear the mark on the
    // server.
    const VTaskInfo stored = Find(QStringLiteral("Ознакомиться"));
    ASSERT_TRUE(Session().DeleteTask(VURL().MakeTask(stored.GetId()), status)) << status.GetText().toStdString();
    ASSERT_TRUE(Session().GetDocumentInfo(hDoc, 0, record, status));
    EXPECT_FALSE(record.GetFlags() & VDocumentRecord::FlagInAssignment);
    // This time the record is fresh and the document is really free of assignments, so a message
    // takes the place of the window.
    VDocTaskHooks::Handlers().tasksOfDocument(record, nullptr);
    EXPECT_EQ(m_answers.LastText(), QStringLiteral("Документ не входит ни в одно из поручений."));
    // What Install registered is shared by the whole program. The installing test expects it to be
    // absent at its start, so it is taken out here.
    VTasksUi::Uninstall();
}

// Checks the switch in both directions without a server: before Install the commands are reported
// as waiting for their windows, after it they are not, and Uninstall brings back the first state.
// Because that first state is asserted, a test that installs the windows has to remove them again.
TEST(TasksUi, InstallingGivesTheMenuAndListCommandsTheirWindows)
{
    const int commands[] = {32907, 32849, 32845, 32853, 32855};
    for (const int command : commands)
        EXPECT_TRUE(CMainFrame::IsAwaitingItsWindow(command)) << command;
    EXPECT_TRUE(VDocListCommands::IsNotYetAvailable(32849));
    EXPECT_TRUE(VDocListCommands::IsNotYetAvailable(32922));
    EXPECT_FALSE(VTaskSheetOpener::Get());
    VTasksUi::Install();
    // A message about an assignment opens the assignment's sheet.
    EXPECT_TRUE(VTaskSheetOpener::Get());
    for (const int command : commands)
        EXPECT_FALSE(CMainFrame::IsAwaitingItsWindow(command)) << command;
    EXPECT_FALSE(VDocListCommands::IsNotYetAvailable(32849));
    EXPECT_FALSE(VDocListCommands::IsNotYetAvailable(32922));
    VTasksUi::Uninstall();
    EXPECT_FALSE(VTaskSheetOpener::Get());
    for (const int command : commands)
        EXPECT_TRUE(CMainFrame::IsAwaitingItsWindow(command)) << command;
}

// Works through real mouse events, which need a shown window with laid out cells. A single click
// selects the row and thereby enables the delete button; a double click opens the sheet.
TEST_F(TasksE2E, RowButtonsFollowTheSelectionMadeWithTheMouse)
{
    VTaskInfo task;
    task.SetDirective(QStringLiteral("Выбрать мышью"));
    task.SetExecutorId(m_petrova);
    VRequestStatus status;
    ASSERT_TRUE(Session().CreateTask(task, QStringLiteral("т"), QString(), status));
    DlgTasks search;
    search.show();
    search.m_directive->setEditText(QStringLiteral("Выбрать мышью"));
    search.OnShow();
    VTaskReportCtrl &list = *search.List();
    ASSERT_EQ(list.GetItemCount(), 1);
    auto *remove = FindControlAs<QPushButton>(&search, VTaskCommand::Delete);
    ASSERT_NE(remove, nullptr);
    // No row is selected right after the search, so the button starts out disabled.
    EXPECT_FALSE(remove->isEnabled());
    const QRect cell = list.GetCellRect(0, list.DefinitionOf(VTaskColumn::Directive));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    // The buttons may follow the selection a little later, through the event loop, hence a wait
    // and not an immediate check.
    EXPECT_TRUE(UiTest::WaitFor([&] { return remove->isEnabled(); }));
    // A double click opens the sheet on the fetched assignment.
    bool opened = false;
    SetTaskSheetObserver([&](VTaskSheet &sheet) {
        opened = true;
        EXPECT_EQ(sheet.MainPage()->m_directive->currentText(), QStringLiteral("Выбрать мышью"));
        // Closed from a timer, since the observer runs before the sheet's own loop. Rejecting
        // leaves the stored assignment untouched.
        QTimer::singleShot(0, &sheet, &QDialog::reject);
    });
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(UiTest::WaitFor([&] { return opened; }));
}

// The notices go out while the sheet is accepted, before the assignment is
// stored; a notice the server refuses does not stop the store.
TEST_F(TasksE2E, NoticesGoOutBeforeTheAssignmentIsStored)
{
    // The executor is given a mail address through the administrator's session, so that the mail
    // notice is on offer; the other fields are read and written back as they were.
    auto admin = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
    VUserInfo petrova;
    ASSERT_TRUE(admin->session->GetUser(m_petrova, petrova, admin->status));
    petrova.SetEmail(QStringLiteral("petrova@example.org"));
    ASSERT_TRUE(admin->session->SetUser(m_petrova, petrova, admin->status)) << admin->status.GetText().toStdString();

    // Collects one line per box: its text and the id under which the server knows the assignment
    // at that moment. An ending of " | 0" means it was not stored when the box came up.
    QStringList seen;
    m_answers.OnQuestion([&](const QString &text) {
        // What the server holds when each box comes up.
        seen << text + QStringLiteral(" | ") + QString::number(Find(QStringLiteral("Известить")).GetId().GetId());
    });
    SetTaskSheetObserver([this](VTaskSheet &sheet) {
        QTimer::singleShot(0, &sheet, [this, &sheet] {
            TaskPropMain *page = sheet.MainPage();
            ASSERT_TRUE(page->SetExecutor(m_petrova, true));
            // Choosing the executor ticks the mail notice by itself, because that user has an
            // address. The pager notice stays disabled.
            EXPECT_TRUE(page->m_byMail->isChecked());
            EXPECT_TRUE(page->m_byMail->isEnabled());
            EXPECT_FALSE(page->m_byPager->isEnabled());
            page->m_directive->setEditText(QStringLiteral("Известить"));
            page->m_text->setPlainText(QStringLiteral("текст"));
            sheet.accept();
        });
    });
    EXPECT_EQ(NewTask(nullptr, nullptr), 1);
    // Two boxes are expected, both with the id still 0; the second says that the mail will not be
    // sent.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen.at(0).endsWith(QStringLiteral(" | 0"))) << seen.at(0).toStdString();
    EXPECT_EQ(seen.at(1), QStringLiteral("Сообщение по e-mail не будет отправлено | 0"));
    // Despite the refused notice the sheet was accepted and the assignment is on the server now.
    EXPECT_NE(Find(QStringLiteral("Известить")).GetId().GetId(), 0);
}

// A list longer than what is read at once shows its first rows while the
// rest is still on its way; the count, the names not at hand at the first
// paint and a request made meanwhile follow when it is whole. "Показать"
// pressed again while it arrives starts the list anew.
TEST_F(TasksE2E, ALongListShowsItsFirstRowsBeforeTheRestArrives)
{
    // Three times the size of the first portion, so that a part is surely outstanding when the
    // first rows are shown, whatever the constant is set to.
    constexpr int kTasks = 3 * VTaskReportCtrl::kFirstRows;
    for (int i = 0; i < kTasks; ++i) {
        VTaskInfo task;
        task.SetDirective(QStringLiteral("Длинный список %1").arg(i));
        task.SetExecutorId(m_petrova);
        VRequestStatus status;
        ASSERT_TRUE(Session().CreateTask(task, QStringLiteral("т"), QString(), status));
    }
    DlgTasks search;
    search.resize(900, 600);
    search.show();
    VTaskReportCtrl &list = *search.List();
    const int author = list.DefinitionOf(VTaskColumn::Author);
    const int executor = list.DefinitionOf(VTaskColumn::Executor);
    // Turns the event loop until the list is whole. The limit on the turns makes a list that never
    // ends fail the check after the loop instead of hanging the run.
    const auto waitForTheEnd = [&] {
        for (int turn = 0; turn < 20000 && list.IsListing(); ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    };
    search.m_directive->setEditText(QStringLiteral("Длинный список"));
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "pressed again while the list arrives" : "pressed once");
        // A new spy for each pass, created before the button is pressed, so it counts the signals
        // of this pass alone.
        QSignalSpy listed(&list, &VTaskReportCtrl::TasksListed);
        search.OnShow();
        if (again) {
            ASSERT_TRUE(list.IsListing());
            search.OnShow();
        }
        // Nothing since OnShow has turned the event loop, so the list must still be incomplete: at
        // least the first portion is there, fewer rows than the total, and the count is left blank
        // until the end.
        ASSERT_TRUE(list.IsListing());
        EXPECT_GE(list.GetItemCount(), VTaskReportCtrl::kFirstRows);
        EXPECT_LT(list.GetItemCount(), kTasks);
        EXPECT_TRUE(search.CountText()->text().isEmpty());
        // The first page is painted while the list arrives.
        list.viewport()->repaint();
        // repaint() draws at once, without going through the event loop, so the first cells get
        // built while the rest of the list is outstanding.
        EXPECT_TRUE(list.IsCellBuilt(0, author));
        EXPECT_EQ(list.GetItemText(0, list.DefinitionOf(VTaskColumn::Directive)), QStringLiteral("Длинный список 0"));
        if (!again) {
            // A request made meanwhile waits for the end of the list, and
            // its answer is read in step.
            VTaskInfo fresh;
            QString text;
            QString report;
            VRequestStatus status;
            // Shares the connection with the unfinished list. The answer belonging to this request
            // must come back, and by then the list has been read to its end, which the check after
            // it confirms.
            ASSERT_TRUE(Session().GetTask(VURL().MakeTask(list.TaskOfRow(0)->GetId()), fresh, text, report, status))
                << status.GetText().toStdString();
            EXPECT_EQ(fresh.GetDirective(), QStringLiteral("Длинный список 0"));
            EXPECT_FALSE(list.IsListing());
        }
        waitForTheEnd();
        ASSERT_FALSE(list.IsListing());
        EXPECT_EQ(list.GetItemCount(), kTasks);
        const QList<int32_t> ids = ListedIds(list);
        // A set drops repeats, so its size equals the total only if no assignment is listed twice.
        // That would happen if rows of the abandoned first run stayed in when the button was
        // pressed again.
        EXPECT_EQ(QSet<int32_t>(ids.cbegin(), ids.cend()).size(), kTasks);
        EXPECT_EQ(search.CountText()->text(), QStringLiteral("Всего поручений: %1").arg(kTasks));
        // Pressing twice gives one signal as well: the run that was cut short does not announce an
        // end.
        ASSERT_EQ(listed.count(), 1);
        EXPECT_TRUE(listed.at(0).at(0).toBool());
        // Rows painted while the list arrived have every name now.
        EXPECT_EQ(list.GetItemText(0, author), VTaskReportCtrl::GetTaskUserName(m_ivanov));
        EXPECT_EQ(list.GetItemText(0, executor), VTaskReportCtrl::GetTaskUserName(m_petrova));
    }
}

// The report is kept apart from the record, as CreateTask and GetTask show by taking it as a
// separate argument. For this column the list therefore has to get the assignment itself.
TEST_F(TasksE2E, TheReportColumnFetchesEachAssignmentAgain)
{
    VTaskInfo task;
    task.SetDirective(QStringLiteral("С отчётом"));
    task.SetExecutorId(m_petrova);
    VRequestStatus status;
    ASSERT_TRUE(Session().CreateTask(task, QStringLiteral("т"), QStringLiteral("Сделано всё"), status));
    DlgTasks search;
    VTaskReportCtrl &list = *search.List();
    const int report = list.DefinitionOf(VTaskColumn::Report);
    // Set up before the search, so that the column is already in use when the rows are filled.
    list.ModifyColumn(report, 0, QStringLiteral("Отчет о выполнении"), 100);
    search.m_directive->setEditText(QStringLiteral("С отчётом"));
    search.OnShow();
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(list.GetItemText(0, report), QStringLiteral("Сделано всё"));
}

// Dates sort by their moment, not by their texts; texts build only when asked for.
TEST(TaskList, SortsDeadlinesByTimeAndBuildsCellsOnDemand)
{
    // No server is involved: the list is filled from records made here. The application object is
    // still needed, as the list is a widget.
    UiTest::App();
    VTaskReportCtrl list;
    list.SetupColumns(BuildTaskColumns(0));
    const QDateTime base(QDate(2026, 12, 15), QTime(10, 0));
    // By their texts ("Пн", "Вт", ...) these would sort otherwise.
    const QList<QDateTime> deadlines = {base.addDays(6), base.addDays(-20), base.addDays(1), QDateTime()};
    QList<VTaskInfo> tasks;
    for (int i = 0; i < deadlines.size(); ++i) {
        VTaskInfo task;
        // Ids start at 1 and follow the order of the deadlines above, so the sorted order can be
        // read off them.
        task.SetId(VTaskId(i + 1));
        if (deadlines.at(i).isValid())
            task.SetDeadline(VServerTime(deadlines.at(i)));
        tasks.append(task);
    }
    ASSERT_EQ(list.FillTaskList(tasks, base), 4);
    const int deadline = list.DefinitionOf(VTaskColumn::Deadline);
    ASSERT_TRUE(list.SortItems(deadline, true));
    QList<int32_t> order;
    // Sorting changes the positions and not the row numbers, so a position is turned into its row
    // before the record is looked up.
    for (int position = 0; position < list.GetItemCount(); ++position)
        order.append(list.TaskOfRow(list.RowAt(position))->GetId().GetId());
    // Ids 1 to 4 stand for 21 December, 25 November, 16 December and no deadline. Rising by time,
    // the empty one comes first, then November, then the 16th and the 21st: 4, 2, 3, 1.
    EXPECT_EQ(order, (QList<int32_t>{4, 2, 3, 1}));

    // A row far below the window waits until it is read.
    list.ClearTasks();
    const QList<VTaskInfo> many(500, VTaskInfo());
    list.FillTaskList(many, base);
    const int percent = list.DefinitionOf(VTaskColumn::Percent);
    // Filling the list does not make the text of a row out of sight. Reading the cell builds it,
    // and the list then reports it as built.
    EXPECT_FALSE(list.IsCellBuilt(499, percent));
    EXPECT_EQ(list.GetItemText(499, percent), QStringLiteral("0%"));
    EXPECT_TRUE(list.IsCellBuilt(499, percent));
}

// An assignment taken off control is drawn grey and struck out in every
// cell of the search window's list: beside a refused one (grey, not struck)
// of the same texts each of its cells has more ink, and none of it is black.
TEST_F(TasksE2E, ARowTakenOffControlIsGreyAndStruckOutInEveryCell)
{
    // Two assignments alike in every text and differing in state. The refused one serves as the
    // measure for the other, so the check does not depend on the font.
    for (const int state : {int(VTaskInfo::Refused), int(VTaskInfo::OffControl)}) {
        VTaskInfo task;
        task.SetDirective(QStringLiteral("Подготовить отчёт"));
        task.SetExecutorId(m_petrova);
        task.SetControllerId(m_ivanov);
        task.SetState(state);
        task.SetPercentDone(40);
        VRequestStatus status;
        ASSERT_TRUE(Session().CreateTask(task, QStringLiteral("Текст поручения"), QString(), status))
            << status.GetText().toStdString();
    }
    DlgTasks search;
    search.resize(1400, 500);
    search.show();
    // The pixels are examined below, so the window has to be really on screen and laid out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&search));
    search.m_directive->setEditText(QStringLiteral("Подготовить отчёт"));
    search.OnShow();
    VTaskReportCtrl &list = *search.List();
    ASSERT_EQ(list.GetItemCount(), 2);
    // A selected row and a focus frame bring colours and lines of their own, which the measuring
    // would take for ink.
    list.DeselectAllItems();
    list.clearFocus();
    QCoreApplication::processEvents();
    // The window as a whole, as the screen shows it: the list drawn at its
    // place inside the window.
    const QImage window = search.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Cut down to the list's viewport, so that cell rectangles, which are given in viewport
    // coordinates, can be used on the picture without shifting them.
    const QImage shot = window.copy(QRect(list.viewport()->mapTo(&search, QPoint(0, 0)), list.viewport()->size()));
    shot.save(UiTest::ScreenshotPath(QStringLiteral("tasklist_off_control.png")));
    // A cell's text: its ink is what differs from the cell's most common
    // colour. A strike-out is a line of ink across most of the text's width.
    struct Ink
    {
        int span = 0;        // from the leftmost to the rightmost inked column
        int longestLine = 0; // the longest run of ink on one pixel row
        bool black = false;
    };
    // Measures one cell in two passes: the first finds the background as the most frequent colour,
    // the second goes row by row and notes the extent of the ink, its longest unbroken run and
    // whether it contains black.
    const auto inkOf = [&](const QRect &cell) {
        QHash<QRgb, int> counts;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                ++counts[shot.pixel(x, y)];
        // Taking the most frequent colour avoids assuming what the paper of a row looks like.
        QRgb background = 0;
        int most = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > most) {
                most = it.value();
                background = it.key();
            }
        }
        const QColor paper = QColor::fromRgb(background);
        Ink ink;
        // Both ends start outside the cell on the wrong side, so the first inked pixel sets them.
        // In a cell from 10 to 19 they start at 20 and 9; if no ink is found the width comes to
        // -10, which is raised to 0 below.
        int left = cell.right() + 1;
        int right = cell.left() - 1;
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            int run = 0;
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Close to the background counts as paper: the three channel differences must add
                // up to more than 60 to be ink. This keeps faint smoothing at the edges of letters
                // out of the measure, and a gap ends the run.
                if (qAbs(c.red() - paper.red()) + qAbs(c.green() - paper.green()) + qAbs(c.blue() - paper.blue()) <= 60) {
                    run = 0;
                    continue;
                }
                left = qMin(left, x);
                right = qMax(right, x);
                ink.longestLine = qMax(ink.longestLine, ++run);
                // Judged by the brightest channel: grey text has a value of 60 or more there,
                // black text does not.
                if (qMax(c.red(), qMax(c.green(), c.blue())) < 60)
                    ink.black = true;
            }
        }
        ink.span = qMax(0, right - left + 1);
        return ink;
    };
    // Indexed by whether the state is OffControl: 0 is the refused row and 1 the one taken off
    // control. The order in the list does not matter, and a -1 left over shows that one of the two
    // was missing.
    int positionOf[2] = {-1, -1};
    for (int position = 0; position < 2; ++position)
        positionOf[list.TaskOfRow(list.RowAt(position))->GetState() == VTaskInfo::OffControl] = position;
    ASSERT_GE(positionOf[0], 0);
    ASSERT_GE(positionOf[1], 0);
    // Kept beside the positions because texts are asked for by row and rectangles by position.
    const int rowOf[2] = {list.RowAt(positionOf[0]), list.RowAt(positionOf[1])};
    int compared = 0;
    for (int definition = 0; definition < list.GetColumnCount(); ++definition) {
        // Cells are compared only where both rows say the same in at least three characters.
        // Different texts, such as those that name the state, have different shapes, and a very
        // short one says little about a line across it.
        const QString text = list.GetItemText(rowOf[0], definition);
        if (text.size() < 3 || text != list.GetItemText(rowOf[1], definition)
            || list.DefinitionOf(VTaskColumn::Percent) == definition)
            continue;
        QRect cells[2];
        for (int i = 0; i < 2; ++i) {
            // Clipped to the picture, since columns may reach beyond the visible part of the list;
            // what lies fully outside is skipped below. The height is held to one row.
            cells[i] = list.GetCellRect(positionOf[i], definition).intersected(shot.rect());
            cells[i].setHeight(qMin(cells[i].height(), list.RowHeight()));
        }
        if (cells[0].isEmpty() || cells[1].isEmpty())
            continue;
        SCOPED_TRACE(text.toStdString());
        const Ink grey = inkOf(cells[0]);
        const Ink struck = inkOf(cells[1]);
        EXPECT_FALSE(grey.black);
        EXPECT_FALSE(struck.black) << "grey";
        // For a text 100 pixels wide, the refused row may have no line of 50 pixels or more, while
        // the struck row needs one of at least 80. The wide gap between the two limits leaves room
        // for letters that touch.
        EXPECT_LT(grey.longestLine * 2, grey.span) << "the refused one is not struck";
        EXPECT_GE(struck.longestLine * 5, struck.span * 4) << "struck out";
        ++compared;
    }
    // Makes sure the test measured something: if nearly all columns were skipped, the loop would
    // pass without proof.
    EXPECT_GE(compared, 3);
}

// The user field of a search page takes the choice made through its button. Accepting puts in the
// id and the name; cancelling does not keep the old user but empties the field.
TEST_F(TasksE2E, PickingAUserOnASearchPageAndCancelling)
{
    DlgTasks search;
    // Replaces the window for choosing a user, so the button gets its answer at once. The picker
    // writes the id through the reference and returns whether the choice was accepted.
    SetTaskUserPicker([this](QWidget *, int32_t &user) {
        user = m_petrova;
        return true;
    });
    search.m_executor->PickButton()->click();
    EXPECT_EQ(search.m_executor->UserId(), m_petrova);
    EXPECT_EQ(search.m_executor->Name()->text(), VTaskReportCtrl::GetTaskUserName(m_petrova));
    // Cancelling the choice clears the user chosen before.
    SetTaskUserPicker([](QWidget *, int32_t &) { return false; });
    search.m_executor->PickButton()->click();
    EXPECT_EQ(search.m_executor->UserId(), 0);
    EXPECT_TRUE(search.m_executor->Name()->text().isEmpty());
    // TearDown does not reset the picker, so the test does it itself; otherwise later tests would
    // get this one.
    SetTaskUserPicker(nullptr);
}

// The state boxes look like independent checks but act as one choice: ticking another unticks the
// one before. The reporter field is open while "done" is chosen and closes again with the next
// state.
TEST_F(TasksE2E, StateChecksOfTheSearchExcludeOneAnotherAndClearingEmptiesThePages)
{
    DlgTasks search;
    search.m_stateDone->setChecked(true);
    EXPECT_TRUE(search.m_reporter->isEnabled());
    search.m_stateInProgress->setChecked(true);
    EXPECT_FALSE(search.m_stateDone->isChecked());
    EXPECT_FALSE(search.m_reporter->isEnabled());
    search.m_unfinished->setChecked(true);
    EXPECT_FALSE(search.m_stateInProgress->isChecked());
    search.m_author->SetUser(m_ivanov);
    search.m_remarks->setText(QStringLiteral("замечание"));
    search.m_deadlineTo.check->setChecked(true);
    // By now there are conditions for state, author, remarks and deadline. After clearing, the
    // filter must equal a default one, so a field left out of the clearing would be noticed.
    search.RunCommand(VTaskCommand::Clear);
    search.OnShow();
    EXPECT_EQ(search.Filter(), VTaskFilter());
}

namespace {

// A document of the admin's and the card's execution page on it.
class CardExecutionE2E : public TasksE2E
{
protected:
    // Adds a document to the base setup, which has to run first as it starts the login. The
    // document is made on a separate administrator's connection, then the client itself logs in as
    // admin and reads the record that the tests hand to the page.
    void SetUp() override
    {
        TasksE2E::SetUp();
        auto admin = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
        const int32_t root = ArchiveRoot(*admin);
        VFolderRecord folder;
        ASSERT_TRUE(admin->session->CreateFolder(root, QStringLiteral("Исполнение"), folder, admin->status));
        m_hDoc = NewDocumentWithFile(*admin, folder.GetHFolder(), QStringLiteral("Письмо"), "x");
        ASSERT_GT(m_hDoc, 0);
        LoginAs(QStringLiteral("admin"));
        VRequestStatus status;
        ASSERT_TRUE(Session().GetDocumentInfo(m_hDoc, 0, m_record, status));
    }
    // The day interval is a client setting that TheQueryDatesFollowTheDayInterval changes; it goes
    // back to 0, which means no limit, before the base class clears up.
    void TearDown() override
    {
        m_globals.Settings().m_dateIntervalTasks = 0;
        TasksE2E::TearDown();
    }
    // The page shown as the card's open page.
    static void ShowOnSheet(VPropertySheet &sheet, DlgIncomingPropExecuting &page)
    {
        // The page is activated and pending events are worked off, so on return it has filled its
        // list; the first test reads the count without calling RefreshList.
        sheet.AddPage(&page);
        sheet.show();
        ASSERT_TRUE(sheet.SetActivePage(0));
        QCoreApplication::processEvents();
    }
    // Creates an assignment on the document behind the page's back, straight on the server, so the
    // caller has to refresh the list to see it. The directive serves as the text too.
    void Assign(const QString &directive)
    {
        VTaskInfo task;
        task.SetDirective(directive);
        task.SetExecutorId(m_petrova);
        task.SetDocument(VURL().MakeDocument(m_hDoc, 0));
        task.SetFlags(3); // both notices: nothing the "Тип" column shows
        VRequestStatus status;
        ASSERT_TRUE(Session().CreateTask(task, directive, QString(), status)) << status.GetText().toStdString();
    }
    int32_t m_hDoc = -1;
    VDocumentRecord m_record;
};

TEST_F(CardExecutionE2E, TheExecutionPageListsTheDocumentsAssignmentsInItsColumns)
{
    const QList<VTaskColumnDef> columns = DlgIncomingPropExecuting::Columns();
    // An ASSERT, because the loop below indexes 21 entries. The array fixes both which columns the
    // page has and their order.
    ASSERT_EQ(columns.size(), 21);
    const int32_t ids[21] = {67, 79, 77, 61, 68, 69, 51, 52, 60, 62, 63, 64, 78, 65, 66, 70, 71, 72, 73, 74, 75};
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(columns[i].column, ids[i]) << i;
    EXPECT_EQ(TaskColumnHeaderText(columns[0]), QStringLiteral("Исполнитель"));
    EXPECT_EQ(TaskColumnHeaderText(columns[20]), QStringLiteral("Тип"));

    DlgIncomingPropExecuting page(&m_record);
    VPropertySheet sheet(QStringLiteral("Карточка"), nullptr, 0);
    ShowOnSheet(sheet, page);
    EXPECT_EQ(page.CountText()->text(), QStringLiteral("Всего поручений: 0"));
    // The page asks by the document's address as text, the same form that a stored assignment
    // carries.
    EXPECT_EQ(page.Query().GetText(VTaskFilter::kDocument, VTaskFilter::kDocumentField),
              VURL().MakeDocument(m_hDoc, 0).GetText());

    // "Новое" opens the assignment sheet on this document; the list follows.
    SetTaskSheetObserver([this](VTaskSheet &taskSheet) {
        QTimer::singleShot(0, &taskSheet, [this, &taskSheet] {
            TaskPropMain *main = taskSheet.MainPage();
            main->m_directive->setEditText(QStringLiteral("Подготовить ответ"));
            main->m_text->setPlainText(QStringLiteral("До пятницы"));
            ASSERT_TRUE(main->SetExecutor(m_petrova, true));
            taskSheet.accept();
        });
    });
    // The click returns once the assignment sheet has closed again, so the observer must be set
    // before it and can be removed right after.
    QTest::mouseClick(FindControlAs<QPushButton>(&page, DlgIncomingPropExecuting::kNewId), Qt::LeftButton);
    SetTaskSheetObserver(nullptr);
    Assign(QStringLiteral("Согласовать"));
    page.RefreshList();
    VTaskReportCtrl &list = *page.List();
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(page.CountText()->text(), QStringLiteral("Всего поручений: 2"));
    QStringList directives;
    // The order of the two rows is not taken for granted: the directives are collected and sorted
    // before they are compared, and the other cells are the same for both.
    for (int row = 0; row < 2; ++row) {
        directives.append(list.GetItemText(row, list.DefinitionOf(VTaskColumn::Directive)));
        EXPECT_EQ(list.GetItemText(row, list.DefinitionOf(VTaskColumn::Executor)),
                  VTaskReportCtrl::GetTaskUserName(m_petrova));
        EXPECT_EQ(list.GetItemImage(row, list.DefinitionOf(VTaskColumn::Document)),
                  VTaskReportCtrl::ImageIndex(VTaskIcon::DocumentAttached));
        EXPECT_EQ(list.GetItemText(row, list.DefinitionOf(VTaskColumn::Kind)), QString()) << row;
    }
    directives.sort();
    EXPECT_EQ(directives, (QStringList{QStringLiteral("Подготовить ответ"), QStringLiteral("Согласовать")}));
    sheet.grab().save(UiTest::ScreenshotPath(QStringLiteral("incoming_card_execution.png")));

    // Both deleted: two questions, the lower row first.
    m_answers.Answer(VMB::IdYes);
    m_answers.Answer(VMB::IdYes);
    // The base for the checks on the questions: the first new one has this index.
    const int before = m_answers.Count();
    // Read before the deletion, as the row is gone afterwards.
    const QString lower = list.GetItemText(1, list.DefinitionOf(VTaskColumn::Content));
    list.SelectItems(0, 1, 0);
    QCoreApplication::processEvents(); // the buttons follow the selection
    QTest::mouseClick(FindControlAs<QPushButton>(&page, DlgIncomingPropExecuting::kDeleteId), Qt::LeftButton);
    ASSERT_EQ(m_answers.Count(), before + 2);
    EXPECT_EQ(m_answers.Questions().at(before).text, QStringLiteral("Удалить поручение {b}%1{n}?").arg(lower));
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(page.CountText()->text(), QStringLiteral("Всего поручений: 0"));
    // Reads the server again to make sure that both assignments are deleted there and not merely
    // missing from the list.
    page.RefreshList();
    EXPECT_EQ(list.GetItemCount(), 0);
    sheet.hide();
}

// A long document name shows its beginning, as on the card's other pages.
TEST_F(CardExecutionE2E, TheExecutionPageShowsTheBeginningOfALongName)
{
    const QString name = QStringLiteral("Запрос о поставке оборудования для отдела документационного обеспечения "
                                        "управления и архива предприятия");
    // Changed in the local record only; the page shows the name from the record it is given.
    m_record.SetName(name);
    DlgIncomingPropExecuting page(&m_record);
    VPropertySheet sheet(QStringLiteral("Карточка"), nullptr, 0);
    ShowOnSheet(sheet, page);
    auto *edit = FindControlAs<QLineEdit>(&page, DlgIncomingPropExecuting::kNameId);
    ASSERT_NE(edit, nullptr);
    // The full name is in the field whatever part is visible, so the text alone proves nothing
    // about scrolling. QLineEdit puts the cursor at the end when a text is set and scrolls to it,
    // so the next check asks which character sits at the left edge; 0 or 1 is right for a point
    // six pixels inside.
    EXPECT_EQ(edit->text(), name);
    // The character at the field's left edge is the first one.
    EXPECT_LE(edit->cursorPositionAt(QPoint(edit->contentsRect().left() + 6, edit->height() / 2)), 1);
    sheet.hide();
}

// The document card's column set: the card's fields and the verdict the
// server keeps for the document, beside the executor and the deadline.
TEST_F(CardExecutionE2E, TheDocumentCardsColumnSetShowsTheCardAndTheVerdict)
{
    VRequestStatus status;
    // A copy of the document's own record with the registration fields filled in. The assignment
    // below refers to m_hDoc, so these values must end up on that document to appear in its row.
    VDocumentRecord card = m_record;
    card.SetRegNo(QStringLiteral("вх-12"));
    card.SetCorrespondent(QStringLiteral("ООО «Ромашка»"));
    card.SetCorrespondentRegNo(QStringLiteral("исх-17"));
    card.SetStoragePlace(QStringLiteral("Шкаф 3"));
    VDocumentRecord stored;
    ASSERT_TRUE(Session().CreateDocument(card, stored, status)) << status.GetText().toStdString();
    // The verdict is not a field of the card but a property stored with the document, hence the
    // separate call.
    ASSERT_TRUE(Session().SetDocumentProperty(m_hDoc, 0, TaskVerdictProperty(), QStringLiteral("Отказать"), status))
        << status.GetText().toStdString();
    Assign(QStringLiteral("Подготовить ответ"));

    VTaskFilter query;
    query.Clear();
    query.SetText(VTaskFilter::kDocument, VTaskFilter::kDocumentField, VURL().MakeDocument(m_hDoc, 0).GetText());
    QList<VTaskInfo> tasks;
    ASSERT_TRUE(Session().GetTasks(query, tasks, status)) << status.GetText().toStdString();
    ASSERT_EQ(tasks.size(), 1);
    VTaskReportCtrl list;
    list.SetupColumns(BuildTaskColumns(0x40000000));
    list.ShowDefaultColumns();
    // The document columns need more than the assignment record holds. The fill must manage this
    // without a message box.
    const int before = m_answers.Count();
    ASSERT_EQ(list.FillTaskList(tasks), 1);
    EXPECT_EQ(m_answers.Count(), before); // nothing failed
    const struct
    {
        int32_t column;
        QString text;
    } cells[] = {
        {VTaskColumn::DocRegNo, QStringLiteral("вх-12")},
        {VTaskColumn::DocCorrespondent, QStringLiteral("ООО «Ромашка»")},
        {VTaskColumn::DocCorrespondentNo, QStringLiteral("исх-17")},
        {VTaskColumn::DocVerdict, QStringLiteral("Отказать")},
        {VTaskColumn::DocStoragePlace, QStringLiteral("Шкаф 3")},
        {VTaskColumn::Executor, VTaskReportCtrl::GetTaskUserName(m_petrova)},
    };
    for (const auto &cell : cells) {
        // Checked first because the definition is used as an index right after; a column missing
        // from the set would show up here.
        ASSERT_GE(list.DefinitionOf(cell.column), 0) << cell.column;
        EXPECT_EQ(list.GetItemText(0, list.DefinitionOf(cell.column)), cell.text) << cell.column;
    }
}

// The page takes its range from the client settings when it refreshes. 0 and -1 leave both times
// empty.
TEST_F(CardExecutionE2E, TheQueryDatesFollowTheDayInterval)
{
    const struct
    {
        int days;
        bool bounded;
    } cases[] = {{0, false}, {-1, false}, {30, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.days);
        m_globals.Settings().m_dateIntervalTasks = c.days;
        DlgIncomingPropExecuting page(&m_record);
        const QDateTime before = QDateTime::currentDateTime();
        page.RefreshList();
        const VServerTime from = page.Query().GetTime(VTaskFilter::kStartFrom);
        const VServerTime to = page.Query().GetTime(VTaskFilter::kStartTo);
        EXPECT_EQ(from.IsValid(), c.bounded);
        EXPECT_EQ(to.IsValid(), c.bounded);
        if (c.bounded) {
            EXPECT_LE(qAbs(to.GetUtcTime().secsTo(before.addDays(1))), 5);
            // With 30 in the settings the range starts 29 days back, one less than the number. The
            // window of current assignments goes back the full number instead, 7 days for 7.
            EXPECT_LE(qAbs(from.GetUtcTime().secsTo(before.addDays(-29))), 5);
        }
    }
}

} // namespace

// A directive of 254 characters, the longest accepted, goes into the history
// of directives when the assignment is stored; the search window, whose
// directive box lists that history, opens no wider for it, the next time too.
TEST_F(TasksE2E, ALongDirectiveInTheHistoryDoesNotWidenTheSearchWindow)
{
    // A settings file in a directory of its own, set before the first window opens, keeps the
    // history of directives apart from other tests.
    m_globals.Settings().m_clientIniPath = TestEnv::MakeDir(QStringLiteral("long-directive")) + QStringLiteral("/Client.ini");
    // Opens a search window, measures it with its frame and closes it again on return. The
    // exposure is waited for, since the final width is known only then.
    const auto openedWidth = [] {
        DlgTasks search;
        search.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&search));
        return search.frameGeometry().width();
    };
    // Measured before the long directive is stored, so this is the width to hold to.
    const int before = openedWidth();
    QString directive;
    while (directive.size() < 254)
        directive += QStringLiteral("Подготовить ответ заявителю. ");
    // Nine times the 29-character phrase makes 261, cut to 254. The cut falls inside a word, so
    // there is no blank at the end for the sheet to trim away, and the stored directive equals
    // this string.
    directive.truncate(254);
    CreateThroughSheet(directive, QStringLiteral("Длинная директива"), kDeadline);
    EXPECT_EQ(VProfile::GetString(m_globals.Settings().m_clientIniPath, QStringLiteral("ListTaskDirective"),
                                  QStringLiteral("Str0")),
              directive);

    // Opened twice, because the window must not come up wider the next time either.
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        DlgTasks search;
        search.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&search));
        // Confirms that the long entry is really in the box; without it the width checks would
        // pass for the wrong reason.
        ASSERT_GE(search.m_directive->findText(directive), 0);
        EXPECT_LE(search.frameGeometry().width(), before);
        // The smallest size the layout allows counts as well: a larger one would force the window
        // wider as soon as it is laid out again.
        EXPECT_LE(search.minimumSizeHint().width(), before);
        if (opening == 1)
            search.grab().save(UiTest::ScreenshotPath(QStringLiteral("tasks_search_long_directive.png")));
    }
}
