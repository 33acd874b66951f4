/*
 * Drives the document list end to end: a ClientView talks to a test server, while a fake main
 * window, a hand-ticked clock and recording operations replace the parts around it. In the
 * fixture, Start logs in, hands the session to the client context and builds the view; a tree
 * message then names a folder, and timer ticks carry out the fill. The session's progress callback
 * counts requests, so tests check traffic as well as rows. The view must go before the frame and
 * the session. The last test uses a scripted socket server instead of the fixture.
 */
#include "cflatheaderctrl.h"
#include "cmainframe.h"
#include "clientview.h"
#include "qstringprinter.h"
#include "serverfixture.h"
#include "uitestsupport.h"
#include "vappprofile.h"
#include "vaskuser.h"
#include "vbusyindicator.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vcolumnpresets.h"
#include "vcompounddoctreectrl.h"
#include "vcontrolid.h"
#include "vdlgcompoundstructure.h"
#include "vdlgrenamedoc.h"
#include "vdlgsign.h"
#include "vdlgviewsettings.h"
#include "vframeglobals.h"
#include "vframeservices.h"
#include "vioexception.h"
#include "vnetlistener.h"
#include "vnetsocketio.h"
#include "vprotocol.h"
#include "vrequesthost.h"
#include "vmainframeinterface.h"
#include "vmainmenu.h"
#include "vobjectlocation.h"
#include "vprogramkey.h"
#include "vsubscriptionhub.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace {

// The main window as the list sees it: the subscription hub, the caption,
// the folder tree's parent answer (from the server, as the tree gives it) and
// a log of what the list told it.
class FakeFrame : public VMessageTarget
{
public:
    // The hub gets first look, and whatever it claims is answered there without reaching the logs
    // below. The rest are matched by id, and what lParam points to depends on that id: a string, a
    // record or a bare handle. The pointers are read during the call and not kept, so senders may
    // pass locals. Messages that are merely logged answer 0; the question for a parent folder is
    // the one below that can answer 1.
    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override
    {
        VLResult answer = 0;
        if (hub.HandleTableMessage(id, wParam, lParam, answer))
            return answer;
        if (id == RWM_MAINFRAME_SETCAPTION)
            caption = *reinterpret_cast<const QString *>(lParam);
        // A null record means that nothing is selected and is logged as 0, which is why tests
        // compare selections.last() with 0.
        if (id == RWM_LIST_ITEMSELCHANGED)
            selections.append(lParam ? reinterpret_cast<const VDocumentRecord *>(lParam)->GetHDoc() : 0);
        if (id == RWM_ACTIVATE_ME)
            activations.append(int(lParam));
        if (id == RWM_BOSSWINDOW_TABKEYPRESSED)
            tabs.append(lParam);
        // The pair holds wParam first and the folder's handle second, so a quiet move to folder 40
        // is logged as (0, 40).
        if (id == RWM_TREE_GOTOFOLDER)
            treeGotos.append({int(wParam), *reinterpret_cast<const int32_t *>(lParam)});
        if (id == RWM_LIST_LISTVIEWMODIFIED)
            modified.append(reinterpret_cast<const VFolderRecord *>(lParam)->GetHFolder());
        // The handle is both question and answer: it is overwritten with the parent's handle when
        // the folder is known. For an unknown folder it stays as it was and the answer is 0, which
        // ends a climb. With the sample folders, "2024" gives "Договоры", that gives the root, and
        // the root gives 0 because it has no entry.
        if (id == RWM_RVMANAGER_GET_TREE_PARENT_FOLDER) {
            auto *handle = reinterpret_cast<int32_t *>(lParam);
            const auto it = parents.find(*handle);
            if (it == parents.end())
                return 0;
            *handle = it->second;
            return 1;
        }
        return 0;
    }
    // Sends to the hub's subscribers, not to this frame's own handler, so a message a test
    // broadcasts does not land in the logs. The answer starts at 0 and keeps that value unless the
    // forwarding sets it.
    VLResult Broadcast(VMessageId id, VWParam wParam = 0, VLParam lParam = 0)
    {
        VLResult answer = 0;
        hub.ForwardMessage(id, wParam, lParam, answer);
        return answer;
    }
    VLResult Broadcast(const VWindowMessage &message) { return Broadcast(message.id, message.wParam, message.lParam); }

    VSubscriptionHub hub;
    QString caption;
    QList<int32_t> selections;
    QList<int> activations;
    QList<VLParam> tabs;
    QList<QPair<int, int32_t>> treeGotos;
    QList<int32_t> modified;
    // Child handle to parent handle. Start enters the sample folders and FolderWithDocuments adds
    // the ones it makes; the inherited layouts depend on these entries.
    std::map<int32_t, int32_t> parents;
};

// Answers every question with a chosen button and keeps the texts.
class Answerer : public VAskUser
{
public:
    // Installs itself as the program's one asker, and the destructor puts null back rather than an
    // earlier instance. Keep one Answerer alive at a time, for as long as questions may come up.
    Answerer() { VAskUser::SetInstance(this); }
    ~Answerer() override { VAskUser::SetInstance(nullptr); }
    int ShowMessageBox(const QString &text, const QString &, uint32_t, int, const QList<VMessageBoxButton> &,
                       int) override
    {
        texts.append(text);
        return answer;
    }
    // Input boxes are cancelled whatever the chosen answer is, and their text is not recorded.
    int ShowInputBox(const QString &, const QString &, QString &, int) override { return VMB::IdCancel; }
    QStringList texts;
    // Read afresh for each message box, so a test can switch between Yes and No halfway through.
    int answer = VMB::IdYes;
};

// Document operations that only record what they were asked.
class RecordingOperations : public ClientView::Operations
{
public:
    // Registers itself for the list's commands and unregisters with null when it goes out of
    // scope. Whether it is made before or after Start does not matter, but it has to exist when a
    // command runs.
    RecordingOperations() { ClientView::SetOperations(this); }
    ~RecordingOperations() override { ClientView::SetOperations(nullptr); }
    bool OpenDocument(VDocumentRecord &record, int mode) override
    {
        log << QStringLiteral("open %1 %2").arg(record.GetHDoc()).arg(mode);
        return true;
    }
    bool CheckOut(VDocumentRecord &record, VRequestStatus &) override
    {
        log << QStringLiteral("check out %1").arg(record.GetHDoc());
        return true;
    }
    bool CheckIn(VDocumentRecord &record, VRequestStatus &) override
    {
        log << QStringLiteral("check in %1").arg(record.GetHDoc());
        return true;
    }
    bool Publish(VDocumentRecord &, VRequestStatus &) override { return true; }
    bool EndEdit(VDocumentRecord &record, VRequestStatus &) override
    {
        log << QStringLiteral("end edit %1").arg(record.GetHDoc());
        return true;
    }
    bool GetLatestVersion(VDocumentRecord &, QString &) override { return false; }
    // Logs the name, not the handle as most of the others do, since the delete tests compare
    // names. On the answer 2 the list drops its row: the delete test ends with an empty list
    // although nothing was removed from the server.
    int DeleteDocument(const VFolderRecord &, VDocumentRecord &record) override
    {
        log << QStringLiteral("delete %1").arg(record.GetName());
        return 2;
    }
    bool NewDocument(const VFolderRecord &, int) override { return true; }
    bool ImportFiles(const VFolderRecord &) override { return true; }
    bool SaveAs(VDocumentRecord &) override { return true; }
    bool Print(VDocumentRecord &) override { return true; }
    bool SendByMail(const QList<VDocumentRecord> &) override { return true; }
    bool ReplaceContent(VDocumentRecord &, const QString &, VRequestStatus &) override { return true; }
    // The kind is logged as the list passed it on. In the drop test, 0 came with a file path and 1
    // with a document reference.
    int Paste(int kind, const QStringList &items, const VFolderRecord &folder, int) override
    {
        log << QStringLiteral("paste %1 %2 into %3").arg(kind).arg(items.join(QLatin1Char(','))).arg(folder.GetName());
        return 1;
    }
    bool PasteText(const VFolderRecord &, const QString &) override { return true; }
    bool UpdateFromLocalFile(VDocumentRecord &record, VRequestStatus &) override
    {
        log << QStringLiteral("publish local %1").arg(record.GetHDoc());
        return true;
    }
    QString GetWorkDir(const VDocumentRecord &record) override { return record.GetWorkingDir(); }
    // One line per recorded call, in the order of the calls. Tests compare these lines literally,
    // so a change of wording here has to be made in the expectations too.
    QStringList log;
};

// Timers that run only when the test ticks them.
class ManualClock : public VFrameTimerClock
{
public:
    void SetHandler(Handler handler) override { m_handler = std::move(handler); }
    // The period is ignored: being started makes a timer eligible for Tick, and real time plays no
    // part.
    void Start(int timerId, int) override { m_running.insert(timerId); }
    void Stop(int timerId) override { m_running.remove(timerId); }
    bool IsRunning(int timerId) const override { return m_running.contains(timerId); }
    int Period(int) const override { return 0; }
    // Looks again before each tick whether the timer still runs, because the handler may have
    // stopped it. The event loop is then run in either case, so a fill posted by one tick is
    // carried out before the next tick is counted. Ticks of a stopped timer are thus plain passes
    // of the event loop.
    void Tick(int timerId, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            if (m_handler && IsRunning(timerId))
                m_handler(timerId);
            QCoreApplication::processEvents(); // delivers the posted fill
        }
    }

private:
    Handler m_handler;
    QSet<int> m_running;
};

// Handles of the sample folders on the test server. They stay at -1 until Start has looked them up
// by name.
struct Folders
{
    int32_t root = -1;
    int32_t incoming = -1;
    int32_t outgoing = -1;
    int32_t orders = -1;
    int32_t contracts = -1;
    int32_t contracts2024 = -1;
    int32_t contracts2025 = -1;
};

class ClientViewE2E : public ::testing::Test
{
protected:
    // Qt needs an application object before the first widget is made, so it is fetched before a
    // test builds its view.
    void SetUp() override { UiTest::App(); }
    // The order matters: the view goes while its main window and session still exist, then the
    // frame is detached, and the session is deleted last. One test also calls this by hand before
    // its first Start, so it has to cope with a view that was never built.
    void TearDown() override
    {
        m_view.reset();
        m_globals.Context().SetMainWindow(nullptr, nullptr);
        m_globals.Context().DeleteServerSession();
    }

    // Logs in as the user, finds the sample folders, and builds the list.
    void Start(const QString &user = QStringLiteral("admin"))
    {
        m_client = m_server.Login({"tcp", false, false}, user);
        ASSERT_TRUE(m_client->status.Succeeded()) << m_client->status.GetText().toStdString();
        VServerSession &s = *m_client->session;
        VRequestStatus status;
        m_folders.root = ArchiveRoot(*m_client);
        s.FindFolderByName(m_folders.root, QStringLiteral("Входящие"), m_folders.incoming, status);
        s.FindFolderByName(m_folders.root, QStringLiteral("Исходящие"), m_folders.outgoing, status);
        s.FindFolderByName(m_folders.root, QStringLiteral("Приказы"), m_folders.orders, status);
        s.FindFolderByName(m_folders.root, QStringLiteral("Договоры"), m_folders.contracts, status);
        s.FindFolderByName(m_folders.contracts, QStringLiteral("2024"), m_folders.contracts2024, status);
        s.FindFolderByName(m_folders.contracts, QStringLiteral("2025"), m_folders.contracts2025, status);
        ASSERT_GT(m_folders.incoming, 0);
        // The root gets no entry, so a climb from a sample folder ends there with the answer 0.
        // "2024" and "2025" hang below "Договоры", one level deeper than the others.
        for (int32_t child : {m_folders.incoming, m_folders.outgoing, m_folders.orders, m_folders.contracts})
            m_frame.parents[child] = m_folders.root;
        m_frame.parents[m_folders.contracts2024] = m_folders.contracts;
        m_frame.parents[m_folders.contracts2025] = m_folders.contracts;

        m_globals.Context().SetUserId(m_client->userId);
        m_globals.Context().SetUserHandle(m_client->userHandle);
        // Ownership moves from the test client to the context, which leaves m_client->session
        // empty. From here on the session is reached through Session(), and TearDown ends it
        // through the context.
        m_globals.Context().SetServerSession(VAdoptOwned(m_client->session.release()));
        m_globals.Context().SetMainWindow(nullptr, &m_frame);
        // Set after the login and the folder lookups, so those requests are not in the counts and
        // a test starts from zero. The count goes up before the hook runs. The hook runs while the
        // request is beginning, which lets a test stop the server or pick another folder in the
        // middle of a fill.
        Session()->SetProgressCallback([this](int32_t phase, int32_t value) {
            if (phase == VServerSession::PhaseRequestBegins) {
                ++m_requests[value];
                if (m_onRequest)
                    m_onRequest(value);
            }
        });
        // The view takes its timers from the manual clock, so nothing is filled by elapsed time.
        // The frame was set as main window before this, so that Initialize already finds it.
        m_view = std::make_unique<ClientView>(nullptr, &m_clock);
        m_view->resize(900, 400);
        m_view->Initialize();
    }

    // Asks the context each time, because a test that logs in again gets a new session.
    VServerSession *Session() { return m_globals.Context().ServerSession(); }

    // A click in the folder tree, then the debounce runs out.
    void SelectFolder(int32_t folder, bool force = false)
    {
        // The record carries the handle alone; the name seen later in the caption comes from the
        // folder request that the fill makes. It may be a local because the broadcast is done when
        // the call returns. Force travels as wParam 1: it refills the folder already shown, and it
        // fills on the next tick instead of the third.
        VFolderRecord record;
        record.SetHFolder(folder);
        m_frame.Broadcast(MakeMessage<&RWM_TREE_ITEM_SELECTED>(force ? 1 : 0, &record));
    }
    // Three ticks are what an unforced choice takes: two leave the list as it was and the third
    // fills it. With a list longer than a screenful the rest may still be arriving afterwards.
    void Settle() { m_clock.Tick(VDocListRefill::kRefillTimer, 3); }
    // Selects the folder, lets its list fill and shows the view.
    void ShowFolder(int32_t folder)
    {
        // The fill comes first and the window second, so the view is exposed with its rows in
        // place and clicks can hit them. A failed assertion ends this helper but not the test that
        // called it, hence the ASSERT_NO_FATAL_FAILURE around many of the calls.
        SelectFolder(folder);
        Settle();
        m_view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
    }

    // Gives the names as they stand on the screen, top to bottom. A position is a place on the
    // screen and a row is the index of the stored item; RowAt turns the first into the second, and
    // sorting changes that mapping. Mixing the two goes unnoticed in an unsorted list.
    QStringList Names() const
    {
        QStringList names;
        for (int position = 0; position < m_view->GetItemCount(); ++position)
            names << m_view->ItemOf(m_view->RowAt(position))->m_record.GetName();
        return names;
    }

    // A new folder below the root holding documents of these names, made by
    // another connection; the list learns its parent as the tree gives it.
    int32_t FolderWithDocuments(const QString &folderName, const QStringList &names)
    {
        // A separate connection keeps this setup out of m_requests and works even while the list's
        // own session is busy. The checks are EXPECT because ASSERT cannot be used in a function
        // that returns a value. Each file's content is simply its name in UTF-8.
        auto setup = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
        VFolderRecord folder;
        VRequestStatus status;
        EXPECT_TRUE(setup->session->CreateFolder(ArchiveRoot(*setup), folderName, folder, status))
            << status.GetText().toStdString();
        for (const QString &name : names)
            EXPECT_GT(NewDocumentWithFile(*setup, folder.GetHFolder(), name, name.toUtf8()), 0);
        // Without this entry the frame would answer 0 when asked for the new folder's parent.
        m_frame.parents[folder.GetHFolder()] = m_folders.root;
        return folder.GetHFolder();
    }
    // The names of the documents the server keeps in the folder, sorted.
    QStringList ServerNames(int32_t folder)
    {
        // Logs in anew, so the names are what the server holds and not what the list believes, and
        // the request is not counted. They are sorted because callers compare sets of documents,
        // not an order; the other side of a comparison has to be sorted as well.
        auto reader = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
        VDocumentRecordArray documents;
        VRequestStatus status;
        EXPECT_TRUE(reader->session->GetDocumentListOfFolder(folder, documents, status))
            << status.GetText().toStdString();
        QStringList names;
        for (const VDocumentRecord &record : documents)
            names << record.GetName();
        names.sort();
        return names;
    }

    // A fill started by the refill timer's message, as the tick posts it;
    // a long list goes on arriving after this returns.
    void StartFill() { m_view->HandleWindowMessage(ClientView::kWmFillList, 0, 0); }
    // Runs the event loop until the running fill has ended.
    void FinishFill()
    {
        // The limit turns a fill that does not end into a failed assertion after 20 seconds
        // instead of a test that hangs. When no fill is running the loop is not entered, so
        // calling this after a short fill does no harm.
        QElapsedTimer limit;
        limit.start();
        while (m_view->IsFillRunning() && limit.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        ASSERT_FALSE(m_view->IsFillRunning());
    }
    // The list shown a few rows high: a screenful is a handful of documents.
    void ShowFewRows()
    {
        // The screenful depends on fonts and row height, so tests compute their document counts
        // from it rather than fixing them. Requiring more than 2 keeps a list of one document less
        // than a screenful at two rows or more.
        m_view->resize(900, 150);
        m_view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
        ASSERT_GT(m_view->ScreenfulOfRows(), 2);
    }
    // Logs in, shows the list a few rows high and starts the fill of a new
    // folder of that many screenfuls of documents; its handle.
    int32_t StartLongFill(int screens)
    {
        // The height has to be settled before the folder is made, since the number of documents is
        // derived from it: with 5 rows on the screen, 4 screens make 20 documents. On return the
        // first screenful is in the list and the rest is still to come.
        Start();
        ShowFewRows();
        const int32_t folder = FolderOf(screens * m_view->ScreenfulOfRows());
        SelectFolder(folder);
        StartFill();
        return folder;
    }
    // A folder of n documents named "Документ 001" and on.
    int32_t FolderOf(int n)
    {
        // The number is padded to three digits so that text order equals number order: 7 becomes
        // "007" and stands before "012". The folder's name contains the count, so calls with
        // different counts in one test make folders of different names.
        QStringList names;
        for (int i = 1; i <= n; ++i)
            names << QStringLiteral("Документ %1").arg(i, 3, 10, QLatin1Char('0'));
        return FolderWithDocuments(QStringLiteral("Папка из %1").arg(n), names);
    }

    // Takes a position on the screen, not a row index. The click goes to the viewport because the
    // cell's rectangle is in its coordinates. The view must be shown, and the name column has to
    // be among the columns displayed.
    void ClickRow(int position)
    {
        const int nameColumn = ClientView::DefinitionOf(1);
        const QRect rect = m_view->GetCellRect(position, nameColumn);
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // The members are destroyed in reverse order, so the view, declared last, goes first, and the
    // server, declared first, outlives everything that talks to it.
    ServerFixture m_server{false};
    VClientGlobals m_globals;
    std::unique_ptr<TestClient> m_client;
    FakeFrame m_frame;
    ManualClock m_clock;
    Folders m_folders;
    // Operation number to the number of times it was begun since Start. Reading an absent number
    // gives 0, so a test can expect that a request was not made. The tests use 107 for the folder,
    // 242 for its document list, 202 for re-reading a row and 235 for signing.
    std::map<int32_t, int> m_requests;
    // Optional; when it is empty, requests are just counted. It gets the operation number and runs
    // inside the request, so whatever it does happens in the middle of the list's own work.
    std::function<void(int32_t)> m_onRequest;
    std::unique_ptr<ClientView> m_view;
};

TEST_F(ClientViewE2E, AFolderClickFillsTheListWithOneFolderAndOneListRequest)
{
    Start();
    SelectFolder(m_folders.incoming);
    m_clock.Tick(VDocListRefill::kRefillTimer, 2);
    EXPECT_EQ(m_view->GetItemCount(), 0) << "the debounce holds the fill back";
    m_clock.Tick(VDocListRefill::kRefillTimer);
    // The whole fill costs two requests: one for the folder's record, which supplies the caption,
    // and one for the list of its documents.
    EXPECT_EQ(m_requests[107], 1);
    EXPECT_EQ(m_requests[242], 1);
    EXPECT_EQ(Names().size(), 2);
    EXPECT_TRUE(Names().contains(QStringLiteral("Запрос о поставке оборудования")));
    EXPECT_EQ(m_frame.caption, QStringLiteral("Входящие"));
    ASSERT_NE(m_view->CurrentFolder(), nullptr);
    EXPECT_EQ(m_view->CurrentFolder()->GetHFolder(), m_folders.incoming);
    EXPECT_EQ(VClientSettings::Instance()->m_LastUsedFolder, m_folders.incoming);

    // The folder shown, chosen again without force, changes nothing; with force it fills again.
    SelectFolder(m_folders.incoming);
    Settle();
    EXPECT_EQ(m_requests[242], 1);
    SelectFolder(m_folders.incoming, true);
    m_clock.Tick(VDocListRefill::kRefillTimer);
    EXPECT_EQ(m_requests[242], 2);
}

// A document that joined the folder since its last fill: the folder tree is
// told, so that its node counts it.
// The tree's node follows what the list counted: the folder's first fill
// tells it, a refresh with the same count does not, one that finds another
// count does.
TEST_F(ClientViewE2E, AFirstFillAndARefreshThatFindsAnotherCountTellTheTree)
{
    Start();
    // One document to begin with, so that the second one added below changes the count from 1 to
    // 2.
    const int32_t folder = FolderWithDocuments(QStringLiteral("Личное-проверка"), {QStringLiteral("Первый")});
    ShowFolder(folder);
    ASSERT_EQ(Names().size(), 1);
    EXPECT_EQ(m_frame.modified, QList<int32_t>{folder}) << "the first fill";
    EXPECT_TRUE(m_view->OnCmdMsg(VDocListCommand::Refresh));
    Settle();
    EXPECT_EQ(m_frame.modified, QList<int32_t>{folder}) << "the same count";

    // The second document arrives over another connection, so the list can learn of it only by
    // refreshing. The new count then adds a second notice for the same folder, while the refresh
    // before it added none.
    auto other = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
    ASSERT_GT(NewDocumentWithFile(*other, folder, QStringLiteral("Второй"), "второй"), 0);
    EXPECT_TRUE(m_view->OnCmdMsg(VDocListCommand::Refresh));
    Settle();
    ASSERT_EQ(Names().size(), 2);
    EXPECT_EQ(m_frame.modified, (QList<int32_t>{folder, folder}));
}

TEST_F(ClientViewE2E, ThreeSelectionsWithinTheDebounceGiveOneFillOfTheLast)
{
    Start();
    SelectFolder(m_folders.incoming);
    m_clock.Tick(VDocListRefill::kRefillTimer);
    SelectFolder(m_folders.outgoing);
    m_clock.Tick(VDocListRefill::kRefillTimer);
    SelectFolder(m_folders.orders);
    Settle();
    // Five ticks have passed in total, yet there is one folder request and one list request: the
    // first two choices were replaced before their countdown ran out and cost the server nothing.
    EXPECT_EQ(m_requests[107], 1);
    EXPECT_EQ(m_requests[242], 1);
    EXPECT_EQ(m_frame.caption, QStringLiteral("Приказы"));
    EXPECT_EQ(m_view->GetItemCount(), 2);
}

TEST_F(ClientViewE2E, AnEmptyFolderAsksNoListAndShowsItsEmptyText)
{
    Start();
    SelectFolder(m_folders.contracts2025);
    Settle();
    // The folder's record is enough to know that there is nothing to list, so request 242 is left
    // out. The empty text is then a statement about a folder that was really read, unlike after a
    // failed fill.
    EXPECT_EQ(m_requests[107], 1);
    EXPECT_EQ(m_requests[242], 0);
    EXPECT_EQ(m_view->GetItemCount(), 0);
    EXPECT_EQ(m_view->GetEmptyText(), QStringLiteral("Папка не содержит документов"));
}

TEST_F(ClientViewE2E, AFailedListRequestLeavesAnEmptyListWithoutFolderOrText)
{
    Start();
    SelectFolder(m_folders.incoming);
    Settle();
    ASSERT_EQ(m_view->GetItemCount(), 2);
    // The connection breaks while the next folder's list is asked for.
    m_onRequest = [this](int32_t operation) {
        // The server is stopped just as the list request begins. The folder request has succeeded
        // by then, so the failure hits a fill that is already under way.
        if (operation == 242)
            m_server.Stop();
    };
    SelectFolder(m_folders.orders);
    // The message is delivered directly because the exception has to reach this line; Qt does not
    // support exceptions travelling through its event loop.
    EXPECT_THROW(m_view->HandleWindowMessage(ClientView::kWmFillList, 0, 0), VIOException);
    // The two rows of "Входящие" must be gone as well, for they belong to neither the new folder
    // nor a shown one. The empty text stays blank, since saying that the folder has no documents
    // would be untrue.
    EXPECT_EQ(m_view->GetItemCount(), 0);
    EXPECT_EQ(m_view->CurrentFolder(), nullptr);
    EXPECT_TRUE(m_view->GetEmptyText().isEmpty());
    EXPECT_FALSE(m_view->IsFillRunning());
    EXPECT_EQ(m_frame.selections.last(), 0) << "the main window hears that nothing is selected";
}

TEST_F(ClientViewE2E, ANewFolderChoiceStopsARunningFillCleanly)
{
    Start();
    // While the list of "Входящие" is on its way, the user picks "Приказы".
    m_onRequest = [this](int32_t operation) {
        // The caption is set before the list is asked for, so it tells whose fill is running.
        // Without this condition the hook would also act on a later list request made for
        // "Приказы".
        if (operation == 242 && m_frame.caption == QStringLiteral("Входящие")) {
            SelectFolder(m_folders.orders);
            m_clock.Tick(VDocListRefill::kRefillTimer, 3); // ticks during a fill count nothing
        }
    };
    SelectFolder(m_folders.incoming);
    Settle();
    // The fill was stopped before its first row, so the list is empty rather than holding rows of
    // the folder left. The new choice survives as the next folder, and the three ticks inside the
    // hook did not use up its countdown.
    EXPECT_EQ(m_view->GetItemCount(), 0) << "the stopped fill adds no rows";
    EXPECT_FALSE(m_view->IsFillRunning());
    ASSERT_TRUE(m_view->NextFolder().has_value());
    m_onRequest = nullptr;
    Settle();
    EXPECT_EQ(m_frame.caption, QStringLiteral("Приказы"));
    EXPECT_EQ(Names().size(), 2);
    EXPECT_TRUE(Names().contains(QStringLiteral("Приказ об отпусках")));
}

TEST_F(ClientViewE2E, ALongListShowsItsFirstScreenfulAtOnceAndTheRestArrivesWhileTheProgramGoesOn)
{
    Start();
    ShowFewRows();
    const int screen = m_view->ScreenfulOfRows();
    // The two extra documents make the last part of the list smaller than a screenful. With 5 rows
    // on the screen there are 17 documents: 5 are shown at once and 12 arrive later.
    const int32_t folder = FolderOf(3 * screen + 2);
    const QStringList onServer = ServerNames(folder);
    SelectFolder(folder);
    StartFill();
    // The fill returns with the first screenful and goes on from the event loop.
    EXPECT_TRUE(m_view->IsFillRunning());
    EXPECT_EQ(m_view->GetItemCount(), screen);
    EXPECT_EQ(m_requests[107], 1);
    EXPECT_EQ(m_requests[242], 1);
    EXPECT_EQ(Session()->BusyCount(), 1) << "the session stays with the list until it is read";
    const int noticesBefore = m_frame.selections.size();

    // A request made meanwhile (the row re-read) waits for the list's end.
    EXPECT_EQ(m_view->RefreshItem(0), 1);
    // No event loop has run since the fill was started, so it was the re-read that brought the
    // list to its end. Answers follow one another on a single connection, and the row's answer
    // cannot be read before the rest of the list has been. Request 242 stays at one, because those
    // rows belong to the answer already on its way.
    EXPECT_FALSE(m_view->IsFillRunning());
    EXPECT_EQ(m_requests[242], 1);
    EXPECT_EQ(m_requests[202], 1);
    QStringList names = Names();
    names.sort();
    EXPECT_EQ(names, onServer);
    EXPECT_EQ(m_frame.selections.size(), noticesBefore + 1);
    EXPECT_EQ(m_frame.selections.last(), 0) << "the fill's way-out notice comes once, at its end";
    EXPECT_EQ(Session()->BusyCount(), 0);
    EXPECT_TRUE(VFrameGlobals::ListFilled());
}

TEST_F(ClientViewE2E, AListOfUpToOneScreenfulIsFilledBeforeTheFillReturns)
{
    Start();
    ShowFewRows();
    const int screen = m_view->ScreenfulOfRows();
    // The boundary is a full screenful. With 5 rows on the screen, lists of 4 and 5 documents are
    // complete when the fill returns, while one of 6 shows 5 rows and goes on for the sixth. The
    // three counts differ, so each case gets a folder of its own name.
    const struct
    {
        int documents;
        bool goesOn;
    } cases[] = {{screen - 1, false}, {screen, false}, {screen + 1, true}};
    for (const auto &c : cases) {
        const int32_t folder = FolderOf(c.documents);
        SelectFolder(folder);
        StartFill();
        EXPECT_EQ(m_view->IsFillRunning(), c.goesOn) << c.documents;
        EXPECT_EQ(m_view->GetItemCount(), std::min(c.documents, screen)) << c.documents;
        FinishFill();
        EXPECT_EQ(m_view->GetItemCount(), c.documents);
        EXPECT_EQ(Session()->BusyCount(), 0);
    }
}

TEST_F(ClientViewE2E, AnotherFolderChosenWhileTheListArrivesDropsItsRestAndFillsTheNewFolder)
{
    StartLongFill(4);
    ASSERT_TRUE(m_view->IsFillRunning());
    SelectFolder(m_folders.orders);
    m_clock.Tick(VDocListRefill::kRefillTimer, 3); // ticks during a fill count nothing
    // A dropped list still has to be read off the connection to its end; otherwise its remaining
    // bytes would be taken for the answer to the next request. Here a screenful was already
    // displayed when the other folder was chosen, so those rows have to be removed too.
    FinishFill();
    EXPECT_EQ(m_view->GetItemCount(), 0) << "the rows of the folder left go";
    EXPECT_EQ(m_view->CurrentFolder(), nullptr);
    ASSERT_TRUE(m_view->NextFolder().has_value());
    EXPECT_EQ(*m_view->NextFolder(), m_folders.orders);
    EXPECT_TRUE(m_view->IsRefillPending());
    Settle();
    EXPECT_EQ(m_frame.caption, QStringLiteral("Приказы"));
    EXPECT_EQ(Names().size(), 2) << "the session read the dropped list to its end and is in step";
    EXPECT_TRUE(Names().contains(QStringLiteral("Приказ об отпусках")));
    // One list request for the folder left and one for "Приказы". Dropping the first did not cause
    // a repeat.
    EXPECT_EQ(m_requests[242], 2);
}

TEST_F(ClientViewE2E, RefreshWhileTheListArrivesFillsTheFolderAgainOnceItEnds)
{
    const int32_t folder = StartLongFill(3);
    const int count = 3 * m_view->ScreenfulOfRows();
    ASSERT_TRUE(m_view->IsFillRunning());
    // Refreshing does not cut the running fill short, as choosing another folder does. The rows
    // first arrive in full, the refill waits for them, and then a second list request fetches the
    // same folder again.
    EXPECT_TRUE(m_view->RunCommand(32865)); // F5
    EXPECT_TRUE(m_view->IsRefillPending());
    FinishFill();
    EXPECT_EQ(m_view->GetItemCount(), count);
    m_clock.Tick(VDocListRefill::kRefillTimer); // a forced refill fills on the next tick
    FinishFill();
    EXPECT_EQ(m_requests[242], 2);
    EXPECT_EQ(m_view->GetItemCount(), count);
    ASSERT_NE(m_view->CurrentFolder(), nullptr);
    EXPECT_EQ(m_view->CurrentFolder()->GetHFolder(), folder);
}

TEST_F(ClientViewE2E, AListClosedWhileItArrivesIsReadToItsEndSoTheSessionGoesOn)
{
    StartLongFill(4);
    ASSERT_TRUE(m_view->IsFillRunning());
    // Destroys the view while rows are still to come. What is left of the answer has to be taken
    // off the connection, or the session would stay busy with a list that nobody reads.
    m_view.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(Session()->BusyCount(), 0);
    VFolderRecord record;
    VRequestStatus status;
    // Proves that the stream is in step: with leftover list bytes in it, this answer would not
    // come out as a folder named "Приказы".
    EXPECT_TRUE(Session()->GetFolderInfo(m_folders.orders, record, status)) << status.GetText().toStdString();
    EXPECT_EQ(record.GetName(), QStringLiteral("Приказы"));
}

TEST_F(ClientViewE2E, ALayoutIsInheritedFromTheParentAndSavedUnderTheChildOnlyAfterAChange)
{
    Start();
    const int nameColumn = ClientView::DefinitionOf(1);
    const int sizeColumn = ClientView::DefinitionOf(7);
    SelectFolder(m_folders.contracts);
    Settle();
    // The user hides "Размер" and widens "Название" in the parent folder.
    m_view->DeactivateColumn(sizeColumn);
    m_view->DeactivateColumn(nameColumn);
    m_view->ModifyColumn(nameColumn, 0, QStringLiteral("Название"), 333);
    // Marks the layout as changed by the user. That mark is what gets it stored when the folder is
    // left; merely showing a layout does not store it.
    m_view->SetLayoutChanged(true);
    SelectFolder(m_folders.contracts2024);
    Settle();
    // Layouts are kept in the section "ClientView" under the folder's handle written in decimal,
    // so whether an entry is empty shows whether that folder has a layout of its own.
    const QString parentKey = QString::number(m_folders.contracts);
    const QString childKey = QString::number(m_folders.contracts2024);
    EXPECT_FALSE(VAppProfile::GetProfileString(QStringLiteral("ClientView"), parentKey).isEmpty());
    EXPECT_FALSE(m_view->IsActiveColumn(sizeColumn)) << "the child shows its parent's layout";
    EXPECT_EQ(m_view->GetColumn(nameColumn)->width, 333);
    EXPECT_EQ(m_view->GetItemCount(), 2);

    // Leaves "2024" without having touched its columns. An entry written now would cut the child
    // off from later changes made in its parent.
    SelectFolder(m_folders.contracts2025);
    Settle();
    EXPECT_TRUE(VAppProfile::GetProfileString(QStringLiteral("ClientView"), childKey).isEmpty())
        << "an unchanged inherited layout is not stored under the child";

    SelectFolder(m_folders.contracts2024);
    Settle();
    m_view->DeactivateColumn(nameColumn);
    m_view->ModifyColumn(nameColumn, 0, QStringLiteral("Название"), 222);
    m_view->SetLayoutChanged(true);
    // "Входящие" lies outside "Договоры" and neither it nor the root has a stored layout, so the
    // size column hidden in the other branch is back. Leaving "2024" also stores its changed
    // layout.
    SelectFolder(m_folders.incoming);
    Settle();
    EXPECT_FALSE(VAppProfile::GetProfileString(QStringLiteral("ClientView"), childKey).isEmpty());
    EXPECT_TRUE(m_view->IsActiveColumn(sizeColumn)) << "a folder outside the family has the default layout";
}

TEST_F(ClientViewE2E, AStoredLayoutThatNoLongerFitsRemovesOnlyItsOwnFolderEntry)
{
    Start();
    const QString section = QStringLiteral("ClientView");
    // "Приказы" is not opened in this test; its entry is there to show that clearing the entries
    // of "Входящие" leaves another folder's alone.
    const QString goodKey = QString::number(m_folders.orders);
    const QString badKey = QString::number(m_folders.incoming);
    VAppProfile::WriteProfileString(section, goodKey, QStringLiteral("(53,1) 100 8 Название 5"));
    VAppProfile::WriteProfileString(section, badKey, QStringLiteral("(3,1) 10 1 A 20 1 B 30 1 C 0"));
    // The sort is a second entry under the same handle with "sort" appended. It goes together with
    // the layout, as a sort without its columns would have nothing to refer to.
    VAppProfile::WriteProfileString(section, badKey + QStringLiteral("sort"), QStringLiteral("5 1"));
    SelectFolder(m_folders.incoming);
    Settle();
    EXPECT_TRUE(VAppProfile::GetProfileString(section, badKey).isEmpty());
    EXPECT_TRUE(VAppProfile::GetProfileString(section, badKey + QStringLiteral("sort")).isEmpty());
    EXPECT_FALSE(VAppProfile::GetProfileString(section, goodKey).isEmpty());
    EXPECT_EQ(m_view->SortColumn(), -1);
    EXPECT_TRUE(m_view->IsActiveColumn(ClientView::DefinitionOf(7))) << "the default layout";
}

TEST_F(ClientViewE2E, SortingByNameAndDateOrdersTheRows)
{
    Start();
    SelectFolder(m_folders.incoming);
    Settle();
    m_view->SortItems(ClientView::DefinitionOf(1), true);
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("Запрос о поставке оборудования"),
                                    QStringLiteral("Письмо министерства")}));
    m_view->SortItems(ClientView::DefinitionOf(1), false);
    // With two rows, the name in first place settles the whole order.
    EXPECT_EQ(Names().first(), QStringLiteral("Письмо министерства"));
}

// The sort orders rows on keys made once per row; whatever the column's
// kind, the order must be the one the list's own comparison gives.
TEST_F(ClientViewE2E, EveryColumnSortsAsTheComparisonOrdersItsRows)
{
    Start();
    const int columns[] = {1, 2, 3, 4, 5, 6, 7, 8, 19, 27, 28, 29, 50, 83, 86, 97};
    for (int32_t folder : {m_folders.incoming, m_folders.outgoing, m_folders.orders, m_folders.contracts2024}) {
        SelectFolder(folder);
        Settle();
        // With fewer than two rows there is no neighbouring pair to compare.
        if (m_view->GetItemCount() < 2)
            continue;
        for (int columnId : columns) {
            // The numbers above are column ids; the list's calls want its own index, which
            // DefinitionOf supplies. Columns that are not displayed are switched on first so that
            // they can be sorted too.
            const int column = ClientView::DefinitionOf(columnId);
            if (!m_view->IsActiveColumn(column))
                m_view->ActivateColumn(column, 0);
            for (bool ascending : {true, false}) {
                ASSERT_TRUE(m_view->SortItems(column, ascending)) << columnId;
                for (int p = 1; p < m_view->GetItemCount(); ++p) {
                    // Comparing neighbours is enough, because an ordering that holds for each pair
                    // holds for the list. CompareItems does not follow the direction of the sort,
                    // so a descending list must give results of 0 or above. Equal values give 0
                    // and pass both ways.
                    const int r = m_view->CompareItems(column, m_view->RowAt(p - 1), m_view->RowAt(p));
                    EXPECT_TRUE(ascending ? r <= 0 : r >= 0)
                        << "column " << columnId << (ascending ? " ascending" : " descending") << ", position " << p;
                }
            }
        }
    }
}

TEST_F(ClientViewE2E, CommandsFollowTheHolderForAdministratorHolderAndOtherUser)
{
    // ivanov takes "Приказ об отпусках" before the others look at it.
    {
        // The connection ends with this block, while the hold stays on the server for the three
        // logins that follow.
        auto ivanov = m_server.Login({"tcp", false, false}, QStringLiteral("ivanov"));
        ASSERT_TRUE(ivanov->status.Succeeded());
        const int32_t root = ArchiveRoot(*ivanov);
        int32_t orders = -1;
        int32_t hDoc = -1;
        VRequestStatus status;
        ASSERT_TRUE(ivanov->session->FindFolderByName(root, QStringLiteral("Приказы"), orders, status));
        ASSERT_TRUE(ivanov->session->FindDocumentByName(orders, QStringLiteral("Приказ об отпусках"), hDoc, status))
            << status.GetText().toStdString();
        VTakeRecord take;
        take.SetDocument(VURL().MakeDocument(hDoc, 0));
        ASSERT_TRUE(ivanov->session->TakeDocument(take, status)) << status.GetText().toStdString();
    }
    namespace C = VDocListCommand;
    struct Case
    {
        const char *user;
        std::map<int, bool> expected;
    };
    // The holder may do everything here except check out what he already has. The administrator
    // may check in for him, but not publish or end the editing. The third user is left with Edit
    // alone, which is on for all three.
    const Case cases[] = {
        {"admin", {{C::Edit, true}, {C::CheckOut, false}, {C::CheckIn, true}, {C::EndEdit, false}, {C::Publish, false}}},
        {"ivanov", {{C::Edit, true}, {C::CheckOut, false}, {C::CheckIn, true}, {C::EndEdit, true}, {C::Publish, true}}},
        {"petrova", {{C::Edit, true}, {C::CheckOut, false}, {C::CheckIn, false}, {C::EndEdit, false}, {C::Publish, false}}},
    };
    RecordingOperations operations;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user);
        // Each user needs a new session and a new view, so the previous ones are taken down by
        // hand. The server keeps running, and with it the hold made above.
        TearDown();
        Start(QString::fromLatin1(c.user));
        ASSERT_NO_FATAL_FAILURE(ShowFolder(m_folders.orders));
        const int position = Names().indexOf(QStringLiteral("Приказ об отпусках"));
        ASSERT_GE(position, 0);
        ClickRow(position);
        for (const auto &[command, enabled] : c.expected)
            EXPECT_EQ(m_view->OnUpdateCmd(command) & 1, enabled ? 1 : 0) << "command " << command;
        const int row = m_view->RowAt(position);
        const bool mine = QString::fromLatin1(c.user) == QStringLiteral("ivanov");
        // Both bits are masked and compared together, so a row marked as held by the user and by
        // someone else at once would fail.
        EXPECT_EQ(m_view->GetItemFlags(row) & (ClientView::kRowHeldByMe | ClientView::kRowHeldByOther),
                  mine ? ClientView::kRowHeldByMe : ClientView::kRowHeldByOther);
        // The preview pane's twin answers the same way.
        EXPECT_EQ(m_frame.Broadcast(RWM_CM_CHECK_IN_UPDATE) & 1, c.expected.at(C::CheckIn) ? 1 : 0);
    }
}

TEST_F(ClientViewE2E, ClickingARowTellsTheMainWindowAndDeleteGoesFromTheLastRowToTheFirst)
{
    Start();
    RecordingOperations operations;
    ASSERT_NO_FATAL_FAILURE(ShowFolder(m_folders.orders));
    // Puts "Положение о документообороте" at position 0 and "Приказ об отпусках" at position 1,
    // whatever order the server sent them in.
    m_view->SortItems(ClientView::DefinitionOf(1), true);
    ClickRow(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_frame.activations.value(0), kPaneRightView);
    EXPECT_EQ(VClientSettings::Instance()->m_LastUsedDoc, m_view->ItemOf(m_view->RowAt(1))->m_record.GetHDoc());

    Answerer answerer; // "Удалить выбранные документы?" when the option asks
    m_view->SelectItems(0, 1, 0);
    QTest::keyClick(m_view.get(), Qt::Key_Delete);
    // Going from the last selected row to the first means that removing a row does not shift the
    // rows still to be deleted.
    EXPECT_EQ(operations.log, (QStringList{QStringLiteral("delete Приказ об отпусках"),
                                           QStringLiteral("delete Положение о документообороте")}));
    EXPECT_EQ(m_view->GetItemCount(), 0);
    EXPECT_EQ(m_frame.selections.last(), 0) << "the last row gone, nothing is selected";
}

// The commands of a sorted list act on the rows the user selected, top to
// bottom, and on no other: the selection walk gives row indexes, which are
// not the rows' places on the screen.
TEST_F(ClientViewE2E, CommandsOnASortedListActExactlyOnTheSelectedRows)
{
    namespace C = VDocListCommand;
    // The commands' operations against the server, recording which
    // documents they were given.
    struct ServerOperations : RecordingOperations
    {
        bool OpenDocument(VDocumentRecord &record, int mode) override
        {
            log << QStringLiteral("open %1 %2").arg(record.GetName()).arg(mode);
            return true;
        }
        // A refusal by the server returns 0 and is not logged, so the log lists just the documents
        // that are really gone.
        int DeleteDocument(const VFolderRecord &folder, VDocumentRecord &record) override
        {
            VRequestStatus status;
            if (!session->DeleteDocument(folder.GetHFolder(), record.GetHDoc(), status))
                return 0;
            log << QStringLiteral("delete %1").arg(record.GetName());
            return 2;
        }
        bool Rename(VDocumentRecord &record, const QString &name, const QString &) override
        {
            VRequestStatus status;
            log << QStringLiteral("rename %1 to %2").arg(record.GetName(), name);
            return session->RenameDocument(record.GetHDoc(), 0, name, status);
        }
        bool ShowCard(VDocumentRecord &record, int) override
        {
            log << QStringLiteral("card %1").arg(record.GetName());
            return false;
        }
        // Not owned. It has to be set after Start, because the session does not exist before the
        // login.
        VServerSession *session = nullptr;
    };
    struct Sort
    {
        int columnId;
        bool ascending;
    };
    // Made in this order, so that the sorts below move the rows about.
    const QStringList made = {QStringLiteral("Бета"), QStringLiteral("Альфа"), QStringLiteral("Гамма")};
    // If the rows arrive in the order made, sorting by name ascending shows rows 1, 0, 2 and
    // descending shows 2, 0, 1. Code that mistakes a position for a row index therefore picks a
    // wrong document.
    const Sort sorts[] = {{1, true}, {1, false}, {9, false}};
    // Positions on the screen. The pair 0 and 2 leaves a gap, which shows that the row between two
    // selected ones is left alone.
    const QList<QList<int>> selections = {{0}, {1}, {2}, {1, 2}, {0, 2}};

    Start();
    ServerOperations operations;
    operations.session = Session();
    Answerer answerer;
    int folderNumber = 0;
    for (const Sort &sort : sorts) {
        for (const QList<int> &selection : selections) {
            SCOPED_TRACE(QStringLiteral("sort by %1 %2, rows %3")
                             .arg(sort.columnId)
                             .arg(sort.ascending ? "ascending" : "descending")
                             .arg(QString::number(selection.first()) +
                                  (selection.size() > 1 ? QStringLiteral(",%1").arg(selection.last()) : QString()))
                             .toStdString());
            // Each round renames and deletes documents, so it gets a new folder, and the running
            // number keeps the folders' names apart.
            const int32_t folder = FolderWithDocuments(QStringLiteral("Сортировка %1").arg(++folderNumber), made);
            ASSERT_NO_FATAL_FAILURE(ShowFolder(folder));
            ASSERT_EQ(m_view->GetItemCount(), 3);
            const int column = ClientView::DefinitionOf(sort.columnId);
            if (!m_view->IsActiveColumn(column))
                m_view->ActivateColumn(column, 0);
            ASSERT_TRUE(m_view->SortItems(column, sort.ascending));
            // The order on the screen is taken down before the commands run, because renaming and
            // deleting change it.
            const QStringList shown = Names();

            m_view->setFocus();
            // The click selects one row and drops any earlier selection; the calls after it add
            // the remaining rows without dropping this one.
            ClickRow(selection.first());
            for (int position : selection.mid(1))
                m_view->SelectItems(position, position, 0);
            QCoreApplication::processEvents();
            QStringList chosen;
            for (int position : selection)
                chosen << shown.at(position);
            const QString first = chosen.first();

            // F4 opens every selected document for editing, top to bottom.
            operations.log.clear();
            QTest::keyClick(m_view.get(), Qt::Key_F4);
            QStringList expected;
            for (const QString &name : chosen)
                expected << QStringLiteral("open %1 2").arg(name);
            EXPECT_EQ(operations.log, expected);

            // The card is the first selected document's.
            operations.log.clear();
            EXPECT_TRUE(m_view->OnCmdMsg(C::Card));
            EXPECT_EQ(operations.log, QStringList{QStringLiteral("card %1").arg(first)});

            // F2 renames the first selected document on the server.
            operations.log.clear();
            QString offered;
            const QString renamed = first + QStringLiteral(" новый");
            // The handler is armed before the key is pressed, because the modal dialog holds
            // keyClick until it is closed. The field is read before typing, so that the name
            // offered can be compared with the old one.
            UiTest::WhenModal([&](QWidget *dialog) {
                if (auto *edit = FindControlAs<QLineEdit>(dialog, VDlgRenameDocument::kNewNameId))
                    offered = edit->text();
                UiTest::TypeInto(dialog, VDlgRenameDocument::kNewNameId, renamed);
                if (auto *ok = FindControlAs<QAbstractButton>(dialog, 1))
                    ok->click();
            });
            QTest::keyClick(m_view.get(), Qt::Key_F2);
            EXPECT_EQ(offered, first);
            EXPECT_EQ(operations.log, QStringList{QStringLiteral("rename %1 to %2").arg(first, renamed)});
            // The server's list is predicted by replacing one name and sorting, since ServerNames
            // returns sorted names.
            QStringList afterRename = made;
            afterRename[made.indexOf(first)] = renamed;
            afterRename.sort();
            EXPECT_EQ(ServerNames(folder), afterRename);
            // Deleting below logs the new name, so the list must have taken the rename into its
            // row.
            chosen[0] = renamed;

            // Delete removes exactly the selected documents from the server.
            operations.log.clear();
            m_view->setFocus();
            QTest::keyClick(m_view.get(), Qt::Key_Delete);
            QStringList deleted;
            // Prepending turns the selection round. With names ascending and positions 1 and 2
            // chosen, the log reads "delete Гамма", then "delete Бета новый", and "Альфа" is kept.
            for (const QString &name : chosen)
                deleted.prepend(QStringLiteral("delete %1").arg(name));
            EXPECT_EQ(operations.log, deleted) << "from the last selected row to the first";
            QStringList kept = afterRename;
            for (const QString &name : chosen)
                kept.removeAll(name);
            EXPECT_EQ(ServerNames(folder), kept);
            EXPECT_EQ(m_view->GetItemCount(), kept.size());
        }
    }
}

// The context menu is made for the row under the mouse, wherever the sort
// has put it; a document the user holds offers editing first.
TEST_F(ClientViewE2E, TheContextMenuOfASortedListIsTheRowsUnderTheMouse)
{
    Start();
    const int32_t folder = FolderWithDocuments(QStringLiteral("Меню"), {QStringLiteral("Бета"), QStringLiteral("Альфа"),
                                                                        QStringLiteral("Гамма")});
    // The document is taken before the folder is shown, so the fill already brings the hold with
    // it. It is taken over the list's own session, which makes its user the holder.
    int32_t held = -1;
    VRequestStatus status;
    ASSERT_TRUE(Session()->FindDocumentByName(folder, QStringLiteral("Альфа"), held, status));
    VTakeRecord take;
    take.SetDocument(VURL().MakeDocument(held, 0));
    ASSERT_TRUE(Session()->TakeDocument(take, status)) << status.GetText().toStdString();
    ASSERT_NO_FATAL_FAILURE(ShowFolder(folder));
    namespace C = VDocListCommand;
    // Both directions are tried so that the held document moves: "Альфа" is at position 0
    // ascending and at position 2 descending.
    for (const bool ascending : {true, false}) {
        ASSERT_TRUE(m_view->SortItems(ClientView::DefinitionOf(1), ascending));
        for (int position = 0; position < m_view->GetItemCount(); ++position) {
            SCOPED_TRACE(position);
            const QRect cell = m_view->GetCellRect(position, ClientView::DefinitionOf(1));
            // The menu is handed over to the caller, so it is kept in a unique_ptr.
            std::unique_ptr<QMenu> menu(m_view->BuildContextMenu(cell.center()));
            ASSERT_TRUE(menu);
            const bool underIsHeld = m_view->ItemOf(m_view->RowAt(position))->m_record.GetHDoc() == held;
            EXPECT_EQ(menu->defaultAction()->data().toInt(), underIsHeld ? C::Edit : C::View);
        }
    }
}

// Going to a document scrolls the list to the row's place on the screen,
// not to the place its row index would have unsorted.
TEST_F(ClientViewE2E, GoingToADocumentOfASortedListShowsItsRow)
{
    Start();
    QStringList names;
    // Twelve consecutive Cyrillic capitals, from "А" to "Л", so name order is the order of
    // creation.
    for (int i = 0; i < 12; ++i)
        names << QStringLiteral("Документ %1").arg(QChar(u'А' + i));
    const int32_t folder = FolderWithDocuments(QStringLiteral("Длинная"), names);
    ASSERT_NO_FATAL_FAILURE(ShowFolder(folder));
    // Room for the header and about three rows, so most of the twelve positions are off the screen
    // and have to be scrolled to.
    m_view->resize(900, m_view->Header()->height() + 3 * m_view->RowHeight() + 30);
    QCoreApplication::processEvents();
    ASSERT_TRUE(m_view->SortItems(ClientView::DefinitionOf(1), false));
    VObjectLocation go(VObjectLocation::DocumentGiven, 0, 0);
    // The jumps alternate between the two ends, so the list has to scroll both down and up. In
    // this descending order, position 0 is "Документ Л" and position 11 is "Документ А".
    for (int position : {0, 11, 1, 10, 5}) {
        SCOPED_TRACE(position);
        const int row = m_view->RowAt(position);
        go.SetHDoc(m_view->ItemOf(row)->m_record.GetHDoc());
        EXPECT_EQ(m_frame.Broadcast(MakeMessage<&RWM_GOTO_OBJECT>(&go)), 1);
        EXPECT_TRUE(m_view->GetItemState(row) & RCRS_SELECTED);
        // The last visible position is worked out from the first one, and the row's position must
        // lie between the two. Comparing the row index instead would prove nothing in a sorted
        // list.
        int first = m_view->FirstVisiblePosition();
        int last = -1;
        m_view->CalcRowPosition(true, &first, &last, false);
        EXPECT_GE(position, m_view->FirstVisiblePosition());
        EXPECT_LE(position, last) << "the row is on the screen";
    }
}

// The standard views written at start-up each show their own columns in
// the document list; none of them is refused or lost.
TEST_F(ClientViewE2E, EveryStandardViewAppliedToTheListShowsItsColumns)
{
    Start();
    // The views have to be written before one can be chosen by name in the loop below.
    ASSERT_TRUE(WriteDefaultColumnPresets(ProgramRegistryKey()));
    ASSERT_NO_FATAL_FAILURE(ShowFolder(m_folders.incoming));
    VDlgViewSettings *settings = m_view->Header()->ViewSettings();
    ASSERT_NE(settings, nullptr);
    struct Case
    {
        const char16_t *name;
        QList<int> columnIds; // in display order
    };
    const Case cases[] = {
        {u"Внутренние", {29, 28, 27, 50, 1, 19, 10, 2, 5, 3, 95, 94, 96, 7}},
        {u"Входящие", {29, 27, 50, 81, 83, 85, 6, 82, 1, 92, 89, 88, 90, 91}},
        {u"Входящие 2", {50, 85, 6, 84, 83, 82, 1, 19, 92, 89, 90, 91}},
        {u"Исходящие", {29, 27, 50, 81, 85, 6, 82, 1, 92, 89, 88, 90, 91}},
        {u"Орг.-распорядительный", {29, 27, 50, 4, 31, 1, 19, 7}},
        {u"Проводник", {1, 2, 7, 8, 5, 19, 6}},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromUtf16(c.name);
        SCOPED_TRACE(name.toStdString());
        settings->ChoosePreset(name);
        // The shown columns are turned back into ids, the reverse of DefinitionOf, and compared as
        // lists, so a column in the wrong place fails just like a missing one.
        QList<int> ids;
        for (int definition : m_view->ShownColumns())
            ids << ClientView::ColumnIdOf(definition);
        EXPECT_EQ(ids, c.columnIds);
        EXPECT_GT(m_view->TotalWidth(), 0);
        EXPECT_EQ(m_view->GetItemCount(), 2);
        EXPECT_FALSE(VAppProfile::GetProfileString(QStringLiteral("ClientStandardView"), name).isEmpty())
            << "the view is kept";
    }
}

// Commands the list gives itself from keys run as commands of the program
// (external text commands wait for them), deleting shows the busy window
// with the document's name, and Tab is the main window's to move on.
TEST_F(ClientViewE2E, KeyCommandsRunAsCommandsDeleteShowsItsBusyWindowAndTabGoesToTheFrame)
{
    // Looks at the program's state from inside the operation, because the command flag and the
    // busy window exist only while the command runs. It then passes the call on, so the usual log
    // and answers stay the same.
    struct WatchingOperations : RecordingOperations
    {
        bool OpenDocument(VDocumentRecord &record, int mode) override
        {
            running << CMainFrame::IsCommandRunning();
            return RecordingOperations::OpenDocument(record, mode);
        }
        int DeleteDocument(const VFolderRecord &folder, VDocumentRecord &record) override
        {
            running << CMainFrame::IsCommandRunning();
            const VDlgBusy *busy = VBusyIndicator::Window();
            // Having no window is recorded as text, so a missing one shows up as a failed
            // comparison instead of a crash.
            busyTexts << (busy ? busy->Text() : QStringLiteral("<none>"));
            return RecordingOperations::DeleteDocument(folder, record);
        }
        QList<bool> running;
        QStringList busyTexts;
    };
    Start();
    WatchingOperations operations;
    Answerer answerer;
    ASSERT_NO_FATAL_FAILURE(ShowFolder(m_folders.orders));
    m_view->SortItems(ClientView::DefinitionOf(1), true);
    m_view->setFocus();
    ClickRow(0);
    const QString first = Names().first();
    QTest::keyClick(m_view.get(), Qt::Key_F4);
    QTest::keyClick(m_view.get(), Qt::Key_Delete);
    // One entry from F4 and one from Delete, in that order; both ran with the flag up.
    EXPECT_EQ(operations.running, (QList<bool>{true, true}));
    EXPECT_FALSE(CMainFrame::IsCommandRunning()) << "the flag goes down with the command";
    EXPECT_EQ(operations.busyTexts, QStringList{QStringLiteral("Удаление документа\r\n%1").arg(first)});
    EXPECT_EQ(VBusyIndicator::Window(), nullptr) << "the busy window closes at the end";

    m_frame.tabs.clear();
    m_view->setFocus();
    QTest::keyClick(m_view.get(), Qt::Key_Tab);
    QCoreApplication::processEvents();
    // The message carries the address of the list, which tells the frame the control that Tab was
    // pressed in.
    EXPECT_EQ(m_frame.tabs, QList<VLParam>{reinterpret_cast<VLParam>(m_view.get())});
}

// Removing the row with the last index tells the main window that nothing
// is selected, however many rows the list had.
TEST_F(ClientViewE2E, DeletingTheLastRowOfALongerListTellsTheMainWindowNothingIsSelected)
{
    Start();
    ASSERT_NO_FATAL_FAILURE(ShowFolder(m_folders.incoming));
    ASSERT_EQ(m_view->GetItemCount(), 2);
    m_frame.selections.clear();
    m_view->DeleteItem(0);
    EXPECT_TRUE(m_frame.selections.isEmpty()) << "a row before the last one says nothing";
    // Brings the list back to two rows with a copy of the one left, so that index 1 can be deleted
    // from a list that still keeps a row. "Last" here means the highest index, not the only row
    // remaining.
    m_view->SetItemRecord(m_view->AddItem(), m_view->ItemOf(0)->m_record);
    ASSERT_EQ(m_view->GetItemCount(), 2);
    m_view->DeleteItem(1);
    EXPECT_EQ(m_frame.selections, QList<int32_t>{0});
}

// Marked documents (flag 0x800) are written in the window-text colour with
// its red raised, and no column of the list goes below 20 or above 1024
// pixels.
TEST_F(ClientViewE2E, MarkedRowsHaveTheirColourAndColumnsKeepTheirWidthLimits)
{
    Start();
    ASSERT_NO_FATAL_FAILURE(ShowFolder(m_folders.incoming));
    VDocumentRecord record = m_view->ItemOf(0)->m_record;
    record.SetFlags(record.GetFlags() | ClientView::kHighlightFlag);
    // The flag is set on a copy of the record that is put back into the row; the document on the
    // server is not changed.
    m_view->SetItemRecord(0, record);
    VReportItemInfo info;
    info.row = 0;
    info.mask = RCIF_TEXTCOLOR;
    ASSERT_TRUE(m_view->GetItem(info));
    QColor expected = m_view->palette().color(QPalette::Active, QPalette::Text);
    // The red wraps at 256: black text with red 0 gives 175, and white with red 255 gives 430 %
    // 256 = 174.
    expected.setRed((expected.red() + 175) % 256);
    EXPECT_EQ(m_view->GetColor(info.textColor), expected);

    for (int column = 0; column < m_view->GetColumnCount(); ++column) {
        EXPECT_EQ(m_view->GetColumn(column)->minWidth, ClientView::kMinColumnWidth) << column;
        EXPECT_EQ(m_view->GetColumn(column)->maxWidth, ClientView::kMaxColumnWidth) << column;
    }
    const int name = ClientView::DefinitionOf(1);
    // Widths below the minimum are raised to 20, those above the maximum cut to 1024, and one in
    // between is taken as asked.
    const struct
    {
        int asked;
        int given;
    } widths[] = {{0, 20}, {5, 20}, {300, 300}, {5000, 1024}};
    for (const auto &w : widths) {
        m_view->DeactivateColumn(name);
        m_view->ModifyColumn(name, 0, QStringLiteral("Название"), w.asked);
        EXPECT_EQ(m_view->GetColumn(name)->width, w.given) << w.asked;
    }
}

TEST_F(ClientViewE2E, SetMasterNeedsTwoRowsAndOffersEveryRowByItsFileName)
{
    namespace C = VDocListCommand;
    // Keeps the entries instead of opening the dialog, and says OK.
    struct MasterOperations : RecordingOperations
    {
        bool ChooseMasterDocument(const VMasterDocEntryArray &given, QWidget *) override
        {
            entries.append(given);
            return true;
        }
        QList<VMasterDocEntryArray> entries;
    };
    // The main menu's "Документ" offers it; the list's context menu does not.
    const VMenuNodePtr mainMenu = LoadMainMenu();
    const QList<VMenuNodePtr> &documentMenu = mainMenu->items.at(0)->items;
    EXPECT_TRUE(std::any_of(documentMenu.begin(), documentMenu.end(), [](const VMenuNodePtr &node) {
        return node->id == C::SetMaster && node->text == QStringLiteral("Установить главный документ");
    }));
    Start();
    MasterOperations operations;
    ASSERT_NO_FATAL_FAILURE(ShowFolder(m_folders.orders));
    m_view->SortItems(ClientView::DefinitionOf(1), true);
    EXPECT_EQ(m_view->OnUpdateCmd(C::SetMaster) & 1, 0) << "nothing selected";

    Answerer answerer;
    // One selected row enables the command but is not enough to run it: the message appears and
    // the chooser is not opened, so no entries are recorded.
    ClickRow(0);
    EXPECT_EQ(m_view->OnUpdateCmd(C::SetMaster) & 1, 1);
    EXPECT_TRUE(m_view->OnCmdMsg(C::SetMaster));
    EXPECT_EQ(answerer.texts, QStringList{QStringLiteral(
                                  "Для установки мастер-документа необходимо задействовать более одного документа.")});
    EXPECT_TRUE(operations.entries.isEmpty());

    m_view->SelectItems(0, 1, 0);
    // Taken just before the command, so that exactly one more list request can be expected after
    // OK.
    const int fills = m_requests[242];
    EXPECT_TRUE(m_view->OnCmdMsg(C::SetMaster));
    EXPECT_EQ(answerer.texts.size(), 1);
    ASSERT_EQ(operations.entries.size(), 1);
    const VMasterDocEntryArray &entries = operations.entries.first();
    ASSERT_EQ(entries.size(), 2);
    for (int position = 0; position < 2; ++position) {
        const VDocumentRecord &record = m_view->ItemOf(m_view->RowAt(position))->m_record;
        // The entries come in the order seen on the screen, and each path is the name with its
        // extension directly appended.
        EXPECT_EQ(entries[position].hDoc, record.GetHDoc());
        EXPECT_EQ(entries[position].path, record.GetName() + record.GetExtension());
    }
    Settle();
    EXPECT_EQ(m_requests[242], fills + 1) << "OK refills the list";
}

// "Структура" opens the structure of the compound row, where a link can be
// removed; "Рассоединить составной документ" asks and removes every link.
// Both re-read the row.
TEST_F(ClientViewE2E, TheCompoundCommandsShowTheStructureAndDisconnectTheParts)
{
    namespace C = VDocListCommand;
    Start();
    const int32_t folder = FolderWithDocuments(QStringLiteral("Сборники"),
                                               {QStringLiteral("Ааа"), QStringLiteral("Ббб"), QStringLiteral("Ввв")});
    ASSERT_NO_FATAL_FAILURE(ShowFolder(folder));
    m_view->SortItems(ClientView::DefinitionOf(1), true);
    ASSERT_EQ(Names(), (QStringList{QStringLiteral("Ааа"), QStringLiteral("Ббб"), QStringLiteral("Ввв")}));
    // Looks the handle up at the moment of the call, so it reflects the rows as they are then.
    const auto handleAt = [this](int position) { return m_view->ItemOf(m_view->RowAt(position))->m_record.GetHDoc(); };
    const int32_t master = handleAt(0);
    // "Ааа" becomes the master of the other two. The links are made on the session directly,
    // behind the list's back, so its rows know nothing of them until the Refresh further down.
    for (int position : {1, 2}) {
        VCompoundLink link;
        link.SetHMaster(master);
        link.SetHPart(handleAt(position));
        VRequestStatus status;
        ASSERT_TRUE(Session()->AddSubordinateDocument(link, status)) << status.GetText().toStdString();
    }
    Answerer answerer;
    ClickRow(2);
    EXPECT_EQ(m_view->OnUpdateCmd(C::CompoundStructure) & 1, 0) << "a plain document";
    EXPECT_EQ(m_view->OnUpdateCmd(C::DisconnectCompound) & 1, 0);
    EXPECT_TRUE(m_view->OnCmdMsg(C::Refresh));
    Settle();
    ClickRow(0);
    ASSERT_TRUE(m_view->ItemOf(m_view->RowAt(0))->m_record.IsCompound());
    EXPECT_EQ(m_view->OnUpdateCmd(C::CompoundStructure) & 1, 1);
    EXPECT_EQ(m_view->OnUpdateCmd(C::DisconnectCompound) & 1, 1);

    QStringList shown;
    // The command does not return while its dialog is open, so this is queued beforehand and runs
    // once the dialog's own event loop turns.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<VDlgCompoundStructureView *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        VCompoundDocTreeCtrl *tree = dialog->Tree();
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        QTreeWidgetItem *top = tree->topLevelItem(0);
        shown << top->text(0);
        for (int i = 0; i < top->childCount(); ++i)
            shown << top->child(i)->text(0);
        // The command works on the current item, so the first part, "Ббб", is made current. The
        // removal asks its question, the answerer says Yes, and the link is gone from the server
        // before the dialog is rejected.
        tree->setCurrentItem(top->child(0));
        tree->OnCommand(VCompoundDocTreeCtrl::kRemoveLinkCommand);
        dialog->reject();
    });
    // Counts and notices are taken down before the command, so the checks below see what closing
    // the structure window brought about.
    const int reads = m_requests[202];
    m_frame.selections.clear();
    EXPECT_TRUE(m_view->OnCmdMsg(C::CompoundStructure));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Ааа.txt"), QStringLiteral("Ббб.txt"), QStringLiteral("Ввв.txt")}));
    EXPECT_EQ(answerer.texts.size(), 1) << "the removal's question";
    QList<VCompoundLink> links;
    VRequestStatus status;
    ASSERT_TRUE(Session()->GetSubordinateDocuments(master, links, status));
    ASSERT_EQ(links.size(), 1);
    // "Ббб" stood at position 1 and was removed, so the one link left must lead to "Ввв" at
    // position 2.
    EXPECT_EQ(links[0].GetHPart(), handleAt(2));
    EXPECT_GT(m_requests[202], reads) << "the row is read again";
    EXPECT_TRUE(m_frame.selections.contains(master));

    answerer.answer = VMB::IdNo;
    EXPECT_TRUE(m_view->OnCmdMsg(C::DisconnectCompound));
    EXPECT_EQ(answerer.texts.last(), QStringLiteral("Вы уверены, что хотите рассоединить составной документ?"));
    // After "No" the server is asked again to make sure that the remaining link is untouched.
    ASSERT_TRUE(Session()->GetSubordinateDocuments(master, links, status));
    EXPECT_EQ(links.size(), 1);

    answerer.answer = VMB::IdYes;
    EXPECT_TRUE(m_view->OnCmdMsg(C::DisconnectCompound));
    ASSERT_TRUE(Session()->GetSubordinateDocuments(master, links, status));
    EXPECT_TRUE(links.isEmpty());
    EXPECT_FALSE(m_view->ItemOf(m_view->RowAt(0))->m_record.IsCompound()) << "the row was read again";
    EXPECT_EQ(m_view->OnUpdateCmd(C::CompoundStructure) & 1, 0);
}

TEST_F(ClientViewE2E, GoToObjectInAnotherFolderSelectsTheDocumentAfterTheFill)
{
    Start();
    SelectFolder(m_folders.incoming);
    Settle();
    int32_t target = -1;
    VRequestStatus status;
    ASSERT_TRUE(Session()->FindDocumentByName(m_folders.contracts2024, QStringLiteral("Договор поставки"), target,
                                              status));
    // The target is given by its document handle alone, with no folder. The list has to find out
    // where the document lives, and the tree's log shows that it came to "2024".
    VObjectLocation go(VObjectLocation::DocumentGiven, 0, 0);
    go.SetHDoc(target);
    EXPECT_EQ(m_frame.Broadcast(MakeMessage<&RWM_GOTO_OBJECT>(&go)), 1);
    ASSERT_EQ(m_frame.treeGotos.size(), 1);
    EXPECT_EQ(m_frame.treeGotos.first(), qMakePair(0, m_folders.contracts2024)) << "the tree follows quietly";
    m_clock.Tick(VDocListRefill::kRefillTimer); // forced: the next tick fills
    EXPECT_EQ(m_frame.caption, QStringLiteral("2024"));
    // This call returns a position, so RowAt is needed before ItemOf. GetFocusedItem returns a
    // position as well.
    const int position = m_view->GetFirstSelectedItem();
    ASSERT_GE(position, 0);
    EXPECT_EQ(m_view->ItemOf(m_view->RowAt(position))->m_record.GetHDoc(), target);
    EXPECT_EQ(m_view->GetFocusedItem(), position);
    // The wish to go to a document is used up by the fill; if it stayed, a later fill would move
    // the selection again.
    EXPECT_EQ(m_view->PendingGotoDocument(), 0);
}

// The main window's layout with a preview pane, for one test.
class PreviewPaneShown : public VMainFrameInterface
{
public:
    // The flag is static, so it is raised for the lifetime of the object and lowered again for the
    // tests that follow. The overrides below do nothing and merely make the class complete.
    PreviewPaneShown() { s_previewPresent = true; }
    ~PreviewPaneShown() override { s_previewPresent = false; }
    QObject *FrameObject() override { return nullptr; }
    bool CreateAndShow(int) override { return false; }
    bool RequestClose() override { return false; }
};

// Going to a document of the folder shown selects its row alone, whatever
// was selected before, and the preview is told of that document last.
TEST_F(ClientViewE2E, GoingToADocumentOfTheFolderShownSelectsItsRowAloneAndThePreviewFollows)
{
    const PreviewPaneShown preview;
    Start();
    const int32_t folder = FolderWithDocuments(QStringLiteral("Переходы"), {QStringLiteral("Альфа"), QStringLiteral("Бета"),
                                                                          QStringLiteral("Гамма"), QStringLiteral("Дельта")});
    ASSERT_NO_FATAL_FAILURE(ShowFolder(folder));
    ASSERT_EQ(m_view->GetItemCount(), 4);
    const auto selectedHandles = [this] {
        QList<int32_t> handles;
        // This walk starts from -1, ends on a negative value and gives row indexes, so ItemOf is
        // used without RowAt.
        for (int row = m_view->GetNextSelectedItem(-1); row >= 0; row = m_view->GetNextSelectedItem(row))
            handles << m_view->ItemOf(row)->m_record.GetHDoc();
        return handles;
    };
    struct Case
    {
        QList<int> selectedBefore; // positions
        int target;                // position
    };
    // The cases cover a target outside the selection, one that is among several selected rows, an
    // empty selection, and a target that is already the sole selection. In the last case nothing
    // changes in the list, yet the frame must still hear of the document.
    const Case cases[] = {{{0, 1}, 2}, {{3}, 0}, {{0, 1, 2, 3}, 1}, {{}, 3}, {{2}, 2}};
    VObjectLocation go(VObjectLocation::DocumentGiven, 0, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        m_view->DeselectAllItems();
        for (int position : c.selectedBefore)
            m_view->SelectItems(position, position, 0);
        // Setting up the earlier selection sends notices too; they are cleared so that only those
        // of the jump are checked.
        m_frame.selections.clear();
        const int32_t target = m_view->ItemOf(m_view->RowAt(c.target))->m_record.GetHDoc();
        go.SetHDoc(target);
        EXPECT_EQ(m_frame.Broadcast(MakeMessage<&RWM_GOTO_OBJECT>(&go)), 1);
        EXPECT_EQ(selectedHandles(), QList<int32_t>{target});
        EXPECT_EQ(m_view->GetFocusedItem(), c.target);
        ASSERT_FALSE(m_frame.selections.isEmpty());
        EXPECT_EQ(m_frame.selections.last(), target) << "the preview shows the document gone to";
    }
}

TEST_F(ClientViewE2E, TheFileWatchersMessagesUpdateTheRowAndPublishOnlyTheUsersOwnDocument)
{
    Start(QStringLiteral("ivanov"));
    RecordingOperations operations;
    Answerer answerer;
    SelectFolder(m_folders.incoming);
    Settle();
    int32_t hDoc = -1;
    VRequestStatus status;
    ASSERT_TRUE(Session()->FindDocumentByName(m_folders.incoming, QStringLiteral("Письмо министерства"), hDoc, status));
    const int row = m_view->FindRowByHandle(hDoc);
    ASSERT_GE(row, 0);
    // A copy made before the changes below, as a watcher would hold it. It has the old name and no
    // holder, so the list must find the row by handle and ask the server for the present state.
    const VDocumentRecord stale = m_view->ItemOf(row)->m_record;

    // Another program changed the file of a document nobody holds: the row is
    // re-read, nothing is published.
    ASSERT_TRUE(Session()->RenameDocument(hDoc, 0, QStringLiteral("Письмо министерства (новое)"), status))
        << status.GetText().toStdString();
    EXPECT_EQ(m_frame.Broadcast(RWM_FILEWATCHER_FILECHANGED, 0, reinterpret_cast<VLParam>(&stale)), 0);
    EXPECT_EQ(m_view->ItemOf(m_view->FindRowByHandle(hDoc))->m_record.GetName(),
              QStringLiteral("Письмо министерства (новое)"));
    EXPECT_TRUE(operations.log.isEmpty());

    // Taken by the user: the change is published, after the question when the option asks for it.
    VTakeRecord take;
    take.SetDocument(VURL().MakeDocument(hDoc, 0));
    ASSERT_TRUE(Session()->TakeDocument(take, status)) << status.GetText().toStdString();
    VClientSettings::Instance()->m_EventsLocalFileChangedMode = 1;
    answerer.answer = VMB::IdNo;
    // The answer is 1 although the user said No: the document is his and the message was dealt
    // with. An answer of 0 means that there was nothing for him to publish.
    EXPECT_EQ(m_frame.Broadcast(RWM_FILEWATCHER_FILECHANGED, 0, reinterpret_cast<VLParam>(&stale)), 1);
    EXPECT_TRUE(operations.log.isEmpty());
    ASSERT_FALSE(answerer.texts.isEmpty());
    EXPECT_TRUE(answerer.texts.last().contains(QStringLiteral("изменен. Опубликовать изменения на сервер?")));
    EXPECT_EQ(m_view->GetItemFlags(m_view->FindRowByHandle(hDoc)) & ClientView::kRowHeldByMe,
              ClientView::kRowHeldByMe);
    // With the mode at 0 the same message publishes without a question; with 1 it asks first.
    VClientSettings::Instance()->m_EventsLocalFileChangedMode = 0;
    EXPECT_EQ(m_frame.Broadcast(RWM_FILEWATCHER_FILECHANGED, 0, reinterpret_cast<VLParam>(&stale)), 1);
    EXPECT_EQ(operations.log, QStringList{QStringLiteral("publish local %1").arg(hDoc)});
    // Closed by the other program: with the question on, "Yes" ends the editing.
    VClientSettings::Instance()->m_EventsLocalFileClosedMode = 1;
    answerer.answer = VMB::IdYes;
    EXPECT_EQ(m_frame.Broadcast(RWM_FILEWATCHER_FILECLOSED, 0, reinterpret_cast<VLParam>(&stale)), 1);
    EXPECT_TRUE(answerer.texts.last().contains(QStringLiteral("закрыт. Опубликовать изменения и освободить документ?")));
    EXPECT_EQ(operations.log.last(), QStringLiteral("end edit %1").arg(hDoc));

    // Deleted while its file was open: the editor closing later asks nothing
    // and shows no error box.
    VDocumentRecord deleted;
    ASSERT_TRUE(Session()->GetDocumentInfo(hDoc, 0, deleted, status)) << status.GetText().toStdString();
    // The recorded end of editing merely wrote a log line, so the server still has the user as
    // holder. The document is released before it is deleted.
    if (deleted.GetHolderId() != 0) {
        ASSERT_TRUE(Session()->ReleaseDocument(VURL().MakeDocument(hDoc, 0), status)) << status.GetText().toStdString();
    }
    ASSERT_TRUE(Session()->DeleteDocument(m_folders.incoming, hDoc, status)) << status.GetText().toStdString();
    const qsizetype asked = answerer.texts.size();
    const qsizetype logged = operations.log.size();
    EXPECT_EQ(m_frame.Broadcast(RWM_FILEWATCHER_FILECLOSED, 0, reinterpret_cast<VLParam>(&stale)), 0);
    EXPECT_EQ(m_frame.Broadcast(RWM_FILEWATCHER_FILECHANGED, 0, reinterpret_cast<VLParam>(&stale)), 0);
    // Taking the part after the old size shows the text of an unexpected question in the failure,
    // not just a different count.
    EXPECT_EQ(answerer.texts.mid(asked), QStringList());
    EXPECT_EQ(operations.log.size(), logged);
}

TEST_F(ClientViewE2E, ClosingIsRefusedWhileAFillRuns)
{
    Start();
    // The flag is question and answer in one: the sender sets it to 1 and a window that objects
    // writes 0.
    int canClose = 1;
    m_onRequest = [&](int32_t operation) {
        if (operation == 242)
            m_frame.Broadcast(RWM_EV_BOSSWINDOW_CANCLOSE, 0, reinterpret_cast<VLParam>(&canClose));
    };
    SelectFolder(m_folders.incoming);
    Settle();
    EXPECT_EQ(canClose, 0);
    // Raised again for the second question. With no fill running, the list must leave it as it is.
    canClose = 1;
    m_frame.Broadcast(RWM_EV_BOSSWINDOW_CANCLOSE, 0, reinterpret_cast<VLParam>(&canClose));
    EXPECT_EQ(canClose, 1);
}

TEST_F(ClientViewE2E, DraggedRowsCarryTheirReferenceAndDropsGoIntoTheFolderShown)
{
    Start();
    RecordingOperations operations;
    SelectFolder(m_folders.orders);
    Settle();
    const VDocumentRecord &record = m_view->ItemOf(0)->m_record;
    // The reference is made of folder, document and version: folder 12, document 34 and version 1
    // give "P12-D34-V1".
    EXPECT_EQ(m_view->GetItemReference(0),
              QStringLiteral("P%1-D%2-V%3").arg(m_folders.orders).arg(record.GetHDoc()).arg(record.GetVersion()));
    // The folder has two documents, so there is no row 7, and the reference is empty rather than
    // an error.
    EXPECT_TRUE(m_view->GetItemReference(7).isEmpty());
    EXPECT_TRUE(m_view->GetItemFilePath(0).isEmpty()) << "not cached and not fetchable here";
    // One drop names row 1 and the other names no row, with -1. Both go into the folder shown, so
    // the row under the mouse does not decide the target.
    EXPECT_EQ(m_view->OnDropItems(0, {QStringLiteral("/tmp/a.txt")}, 1, Qt::CopyAction), 1);
    EXPECT_EQ(m_view->OnDropItems(1, {QStringLiteral("P1-D2")}, -1, Qt::MoveAction), 1);
    EXPECT_EQ(operations.log, (QStringList{QStringLiteral("paste 0 /tmp/a.txt into Приказы"),
                                           QStringLiteral("paste 1 P1-D2 into Приказы")}));
}

// Turns a menu into a list that can be compared in one step: 0 for a separator, -1 for a submenu,
// otherwise the command's number. The entries inside a submenu are not followed.
QList<int> CommandsOf(const QMenu *menu)
{
    QList<int> ids;
    for (QAction *action : menu->actions())
        ids << (action->isSeparator() ? 0 : action->menu() ? -1 : action->data().toInt());
    return ids;
}

TEST_F(ClientViewE2E, TheContextMenuOffersNewItemsOnEmptySpaceAndTheRowsCommandsOnARow)
{
    Start();
    ASSERT_NO_FATAL_FAILURE(ShowFolder(m_folders.incoming));
    namespace C = VDocListCommand;
    // The point lies five pixels above the lower edge, well below the two rows of this folder, so
    // it hits empty space.
    std::unique_ptr<QMenu> empty(m_view->BuildContextMenu(QPoint(10, m_view->viewport()->height() - 5)));
    ASSERT_TRUE(empty);
    EXPECT_EQ(CommandsOf(empty.get()), (QList<int>{C::NewInternal, C::NewIncoming, C::NewOutgoing, 0, C::ImportFiles}));

    const QRect cell = m_view->GetCellRect(0, ClientView::DefinitionOf(1));
    std::unique_ptr<QMenu> onRow(m_view->BuildContextMenu(cell.center()));
    ASSERT_TRUE(onRow);
    const QList<int> ids = CommandsOf(onRow.get());
    EXPECT_EQ(ids.mid(0, 2), (QList<int>{C::Edit, C::View}));
    EXPECT_EQ(onRow->defaultAction()->data().toInt(), C::View) << "not held by the user: view first";
    EXPECT_FALSE(ids.contains(C::Publish));
    EXPECT_TRUE(ids.contains(C::Delete));
    EXPECT_TRUE(ids.contains(C::Rename)) << "a free document can be renamed";
    // The list's own export closes the menu, as on every other list.
    ASSERT_GE(ids.size(), 2);
    EXPECT_EQ(ids.mid(ids.size() - 2), (QList<int>{0, ID_EXPORT_TO_EXCEL}));
    EXPECT_EQ(onRow->actions().last()->text(), QStringLiteral("Экспорт в Excel"));
    EXPECT_TRUE(onRow->actions().last()->isEnabled());
    for (QAction *action : onRow->actions()) {
        if (action->data().toInt() == C::Properties) {
            EXPECT_NE(action->toolTip(), VDocListCommands::NotYetAvailableTip()) << "the properties sheet is there";
        }
        if (action->data().toInt() == C::Rights) {
            EXPECT_FALSE(action->isEnabled());
            EXPECT_FALSE(action->toolTip().isEmpty()) << "a command of a later window says why it is off";
        }
    }
}

// Each selected row asks for its signature; Cancel at the second row stops
// the command, so only the first is signed on the server.
TEST_F(ClientViewE2E, SigningThreeRowsStopsAtTheFirstCancelAndTheSignatureComesOffAgain)
{
    namespace C = VDocListCommand;
    Start();
    Answerer answerer; // "Проставить подпись?" is answered Yes
    const int32_t folder = FolderWithDocuments(QStringLiteral("Подписи"),
                                               {QStringLiteral("Акт"), QStringLiteral("Счёт"), QStringLiteral("Смета")});
    ASSERT_NO_FATAL_FAILURE(ShowFolder(folder));
    ASSERT_EQ(m_view->GetItemCount(), 3);
    const QStringList shown = Names();
    m_view->setFocus();
    ClickRow(0);
    m_view->SelectItems(1, 2, 0);
    QCoreApplication::processEvents();

    int dialogs = 0;
    // Kept in a std::function so that it can hand itself on as the handler for the next dialog.
    std::function<void(QWidget *)> next = [&](QWidget *dialog) {
        ++dialogs;
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Простановка подписи"));
        if (dialogs == 1) {
            UiTest::TypeInto(dialog, VDlgSign::kResolutionId, QStringLiteral("Согласовано"));
            // The next handler is armed before OK is pressed, because the second row's dialog may
            // open before that click has returned.
            UiTest::WhenModal(next, 20000);
            QTest::mouseClick(FindControlAs<QPushButton>(dialog, 1), Qt::LeftButton);
        } else {
            QTest::mouseClick(FindControlAs<QPushButton>(dialog, 2), Qt::LeftButton);
        }
    };
    UiTest::WhenModal(next, 20000);
    m_requests.clear();
    EXPECT_TRUE(m_view->RunCommand(C::Sign));
    EXPECT_EQ(dialogs, 2);
    // Only the confirmed row reached the server, and the warning about locked card fields was
    // shown once, not for the row that was cancelled.
    EXPECT_EQ(m_requests[235], 1);
    EXPECT_EQ(answerer.texts.count(QStringLiteral("Внимание! Простановка подписи запретит в дальнейшем изменение "
                                                  "полей карточки. Проставить подпись?")),
              1);

    auto reader = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
    // Reads the folder afresh over a second connection at each call, so it reports the server's
    // state and not the list's. A name that is not found counts as unsigned.
    auto signedOnServer = [&](const QString &name) {
        VDocumentRecordArray documents;
        VRequestStatus status;
        EXPECT_TRUE(reader->session->GetDocumentListOfFolder(folder, documents, status));
        for (const VDocumentRecord &record : documents)
            if (record.GetName() == name)
                return (record.GetFlags() & 0x2) != 0;
        return false;
    };
    EXPECT_TRUE(signedOnServer(shown[0]));
    EXPECT_FALSE(signedOnServer(shown[1]));
    EXPECT_FALSE(signedOnServer(shown[2]));
    EXPECT_TRUE((m_view->ItemOf(m_view->RowAt(0))->m_record.GetFlags() & 0x2) != 0) << "the row follows";

    // "Снять" on the signed row alone.
    ClickRow(0);
    QCoreApplication::processEvents();
    UiTest::WhenModal(
        [](QWidget *dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Снятие подписи"));
            QTest::mouseClick(FindControlAs<QPushButton>(dialog, 1), Qt::LeftButton);
        },
        20000);
    EXPECT_TRUE(m_view->RunCommand(C::RemoveSignature));
    EXPECT_FALSE(signedOnServer(shown[0]));
}

// The program hears of a connection that broke under a list arriving.
class FailureHost : public VRequestHost
{
public:
    // Registers itself to be told of broken connections and puts null back at the end. It keeps
    // the failure codes, so that a test can see how many reports came.
    FailureHost() { VRequestHost::SetInstance(this); }
    ~FailureHost() override { VRequestHost::SetInstance(nullptr); }
    void ConnectionFailed(const VIOException &failure) override { failures.append(failure.Code()); }
    QList<int32_t> failures;
};

TEST(ClientViewListCut, AListCutOffByTheServerWhileItArrivesLeavesAnEmptyListAndTellsTheProgram)
{
    UiTest::App();
    constexpr int32_t kFolder = 501;
    constexpr int kDocuments = 300;
    VByteBuffer payload;
    // The answer is built in memory beforehand: the number of documents, then the packed records
    // one after another. Its full length is known that way, although only a part of it will be
    // sent.
    payload.PutInt32(kDocuments);
    for (int i = 0; i < kDocuments; ++i) {
        VDocumentRecord record;
        record.SetHDoc(9000 + i);
        record.SetName(QStringLiteral("Письмо %1").arg(i));
        record.SetExtension(QStringLiteral(".txt"));
        record.Pack(payload);
    }
    // A server that answers the folder, sends the first third of its list
    // and ends the connection.
    VNetListener listener;
    // Port 0 lets the system pick a free port, which the client then reads from the listener.
    ASSERT_EQ(listener.ListenTcp(QStringLiteral("127.0.0.1"), 0), 0);
    std::thread server([&] {
        // Gives up after five seconds, so the thread ends and can be joined even when no client
        // connects.
        std::unique_ptr<VNetIO> io = listener.AcceptTransport(5000);
        if (!io)
            return;
        // The script follows the order in which the client speaks: encryption, the folder request,
        // its reply, then the list request. A step added to the client's exchange has to be added
        // here as well. Connection errors are swallowed, because an exception leaving a thread's
        // function would end the whole program.
        try {
            io->AcceptEncryption(0);
            int32_t operation = 0, folder = 0;
            io->Get(operation);
            io->Get(folder);
            VFolderRecord record;
            record.SetHFolder(kFolder);
            record.SetName(QStringLiteral("Обрыв"));
            // A folder without documents would not be asked for its list, and the cut could not
            // take place.
            record.SetHasDocuments(kDocuments);
            io->Put(VReplyStatus::Success);
            io->Put(record);
            io->Get(operation);
            io->Get(folder);
            // The full length is announced, so the client knows that more must come and notices
            // the early end.
            io->Put(payload.Position());
            // A third of the bytes, rounded down to a multiple of 8: for 10000 bytes, 3333 becomes
            // 3328. The transport is destroyed when the function ends, which closes the
            // connection.
            io->PutBytes(payload.Data(), (payload.Position() / 3) & ~7);
        } catch (const VIOException &) {
        }
    });
    // Joins on every way out, including a failed assertion that returns early; destroying a thread
    // that was not joined would end the program. The client below is declared later and so
    // destroyed first, which releases a server thread still waiting for it.
    struct Joiner
    {
        std::thread &thread;
        ~Joiner() { thread.join(); }
    } joiner{server};

    VNetSocketIO client;
    ASSERT_EQ(client.Open(QStringLiteral("127.0.0.1"), listener.Port(), 0), 0);
    FailureHost host;
    {
        VClientGlobals globals;
        FakeFrame frame;
        ManualClock clock;
        globals.Context().SetServerSession(VAdoptOwned(new VServerSession(&client)));
        globals.Context().SetMainWindow(nullptr, &frame);
        auto view = std::make_unique<ClientView>(nullptr, &clock);
        // A low window keeps the first screenful far smaller than the hundred or so records that
        // arrive, so the fill gets through its first part before the cut.
        view->resize(900, 150);
        view->Initialize();
        VFolderRecord chosen;
        chosen.SetHFolder(kFolder);
        frame.Broadcast(MakeMessage<&RWM_TREE_ITEM_SELECTED>(1, &chosen));
        view->HandleWindowMessage(ClientView::kWmFillList, 0, 0);
        EXPECT_TRUE(view->IsFillRunning());
        EXPECT_EQ(view->GetItemCount(), view->ScreenfulOfRows());
        QElapsedTimer limit;
        limit.start();
        while (view->IsFillRunning() && limit.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        EXPECT_FALSE(view->IsFillRunning());
        // The rows already shown are taken away again: part of a folder must not be left looking
        // like the whole of it.
        EXPECT_EQ(view->GetItemCount(), 0);
        EXPECT_EQ(view->CurrentFolder(), nullptr);
        EXPECT_TRUE(view->GetEmptyText().isEmpty());
        ASSERT_FALSE(frame.selections.isEmpty());
        EXPECT_EQ(frame.selections.last(), 0) << "the main window hears that nothing is selected";
        EXPECT_EQ(host.failures.size(), 1) << "the program hears of the broken connection, once";
        EXPECT_EQ(globals.Context().ServerSession()->BusyCount(), 0);
        EXPECT_EQ(client.IsOpen(), 0) << "a stream out of step is read no more";
        // The same order as in the fixture's TearDown: the view first, then the frame, then the
        // session.
        view.reset();
        globals.Context().SetMainWindow(nullptr, nullptr);
        globals.Context().DeleteServerSession();
    }
}

} // namespace
