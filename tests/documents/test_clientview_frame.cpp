#include "clientview.h"
#include "framefixture.h"
#include "serverfixture.h"
#include "vclientmessages.h"
#include "vfolderinfo.h"
#include "vfoldertreebase.h"
#include "vfoldertreectrl.h"
#include "vpanes.h"

#include <QTest>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

namespace {

// Timers of the list that run only when the test ticks them.
class ListClock : public VFrameTimerClock
{
public:
    void SetHandler(Handler handler) override { m_handler = std::move(handler); }
    void Start(int, int) override {}
    void Stop(int) override {}
    bool IsRunning(int) const override { return true; }
    int Period(int) const override { return 0; }
    // Three ticks of the debounce, then the posted fill is delivered (the
    // frame's start-up, waiting for the list, lets it through too).
    void Settle()
    {
        for (int i = 0; i < 3; ++i)
            m_handler(VDocListRefill::kRefillTimer);
        QCoreApplication::processEvents();
    }

private:
    Handler m_handler;
};

// The running program's main window over a real server: the list lives in
// the right pane, a folder chosen in the tree fills it, and the list's
// commands are the frame's.
class ClientViewInFrame : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }
    void SetUp() override
    {
        m_client = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
        ASSERT_TRUE(m_client->status.Succeeded());
        const int32_t root = ArchiveRoot(*m_client);
        VRequestStatus status;
        m_client->session->FindFolderByName(root, QStringLiteral("Входящие"), m_incoming, status);
        m_globals.Context().SetUserId(m_client->userId);
        m_globals.Context().SetUserHandle(m_client->userHandle);
        m_globals.Context().SetServerSession(VAdoptOwned(m_client->session.release()));
        m_globals.Settings().m_firstStart = 1;
        VPaneControls::Register(kPaneRightView, [this](QWidget *parent) {
            auto *view = new ClientView(parent, &m_listClock);
            view->Initialize();
            return view;
        });
    }
    void TearDown() override
    {
        m_frame.reset();
        VPaneControls::Clear();
        m_globals.Context().DeleteServerSession();
    }

    ServerFixture m_server{false};
    VClientGlobals m_globals;
    ScriptedAnswerer m_answers;
    std::unique_ptr<TestClient> m_client;
    ListClock m_listClock;
    int32_t m_incoming = -1;
    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(ClientViewInFrame, TheMainWindowShowsTheFolderChosenInTheTree)
{
    auto screen = std::make_shared<FakeScreen>();
    auto clock = std::make_shared<FakeClock>();
    auto tray = std::make_shared<FakeTray>();
    m_frame = std::make_unique<CMainFrame>(VFrameDesktop{screen, clock, tray});
    m_frame->CreateAndShow(0);
    m_frame->resize(1200, 700);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    auto *view = qobject_cast<ClientView *>(m_frame->GetPaneWindow(kPaneRightView)
                                                ? static_cast<VPaneView *>(m_frame->GetPaneWindow(kPaneRightView))->Control()
                                                : nullptr);
    ASSERT_NE(view, nullptr);
    m_listClock.Settle(); // the first fill, without a folder, tells the frame the list is ready
    EXPECT_TRUE(VFrameGlobals::ListFilled());

    int32_t folder = m_incoming;
    m_frame->Broadcast(RWM_TREE_ITEM_SELECTED, 0, reinterpret_cast<VLParam>(&folder));
    m_listClock.Settle();
    EXPECT_EQ(view->GetItemCount(), 2);
    EXPECT_TRUE(m_frame->windowTitle().contains(QStringLiteral("Входящие"))) << m_frame->windowTitle().toStdString();

    // The frame asks the list about its commands while the list is the active pane.
    view->setFocus();
    view->SelectItems(0, 0, 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_frame->IsCommandEnabled(VDocListCommand::RemoveFromCache));
    EXPECT_FALSE(m_frame->IsCommandEnabled(VDocListCommand::Properties));
    m_frame->grab().save(UiTest::ScreenshotPath(QStringLiteral("doclist_in_frame.png")));
}

// Document operations that record what the list asked of them.
class RecordingOperations : public ClientView::Operations
{
public:
    RecordingOperations() { ClientView::SetOperations(this); }
    ~RecordingOperations() override { ClientView::SetOperations(nullptr); }
    bool OpenDocument(VDocumentRecord &record, int mode) override
    {
        log << QStringLiteral("open %1 %2").arg(record.GetName()).arg(mode);
        return true;
    }
    bool CheckOut(VDocumentRecord &, VRequestStatus &) override { return true; }
    bool CheckIn(VDocumentRecord &record, VRequestStatus &) override
    {
        log << QStringLiteral("check in %1").arg(record.GetName());
        return true;
    }
    bool Publish(VDocumentRecord &, VRequestStatus &) override { return true; }
    bool EndEdit(VDocumentRecord &, VRequestStatus &) override { return true; }
    bool GetLatestVersion(VDocumentRecord &, QString &) override { return false; }
    int DeleteDocument(const VFolderRecord &, VDocumentRecord &) override { return 0; }
    bool NewDocument(const VFolderRecord &, int) override { return false; }
    bool ImportFiles(const VFolderRecord &) override { return false; }
    bool SaveAs(VDocumentRecord &) override { return false; }
    bool Print(VDocumentRecord &) override { return false; }
    bool SendByMail(const QList<VDocumentRecord> &) override { return false; }
    bool ReplaceContent(VDocumentRecord &, const QString &, VRequestStatus &) override { return false; }
    int Paste(int, const QStringList &, const VFolderRecord &, int) override { return 0; }
    bool PasteText(const VFolderRecord &, const QString &) override { return false; }
    bool UpdateFromLocalFile(VDocumentRecord &, VRequestStatus &) override { return true; }
    QString GetWorkDir(const VDocumentRecord &) override { return QString(); }
    QStringList log;
};

TEST_F(ClientViewInFrame, AFolderClickedInTheTreeFillsTheListAndADocumentOpensFromIt)
{
    RecordingOperations operations;
    VFolderTreeCtrl::RegisterPaneControl();
    m_globals.Settings().m_AutoDisplayOnLineUserMessage = 0;
    auto screen = std::make_shared<FakeScreen>();
    auto clock = std::make_shared<FakeClock>();
    auto tray = std::make_shared<FakeTray>();
    m_frame = std::make_unique<CMainFrame>(VFrameDesktop{screen, clock, tray});
    m_frame->CreateAndShow(0);
    m_frame->resize(1200, 700);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    auto *tree = qobject_cast<VFolderTreeCtrl *>(static_cast<VPaneView *>(m_frame->GetPaneWindow(kPaneLeftView))->Control());
    auto *view = qobject_cast<ClientView *>(static_cast<VPaneView *>(m_frame->GetPaneWindow(kPaneRightView))->Control());
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(view, nullptr);
    m_listClock.Settle();

    // Log in -> click a folder in the tree.
    QTreeWidgetItem *incoming = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it && !incoming; ++it) {
        const VFolderInfo *info = VFolderTreeBase::ItemData(*it);
        if (info && info->Handle() == m_incoming)
            incoming = *it;
    }
    ASSERT_NE(incoming, nullptr);
    tree->scrollToItem(incoming);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(incoming).center());
    m_listClock.Settle();
    ASSERT_EQ(view->GetItemCount(), 2);
    EXPECT_EQ(view->CurrentFolder()->GetHFolder(), m_incoming);

    // The parent folder the layouts walk to comes from the tree.
    int32_t parent = 0;
    EXPECT_TRUE(view->GetParentFolder(m_incoming, parent));
    EXPECT_EQ(parent, VFolderTreeBase::ItemData(incoming->parent())->Handle());

    // -> open a document for editing with F4 -> return it with "Освободить".
    view->setFocus();
    const QRect cell = view->GetCellRect(0, ClientView::DefinitionOf(1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    const QString name = view->ItemOf(view->RowAt(0))->m_record.GetName();
    QTest::keyClick(view, Qt::Key_F4);
    EXPECT_EQ(operations.log.value(0), QStringLiteral("open %1 2").arg(name));
    EXPECT_TRUE(m_frame->IsCommandEnabled(VDocListCommand::CheckIn)) << "the administrator may return any document";
    m_frame->OnCommand(VDocListCommand::CheckIn);
    EXPECT_EQ(operations.log.value(1), QStringLiteral("check in %1").arg(name));

    m_frame->grab().save(UiTest::ScreenshotPath(QStringLiteral("doclist_tree_and_list.png")));
}

} // namespace
