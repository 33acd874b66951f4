#include "cachefixture.h"
#include "clientview.h"
#include "vcontrolid.h"
#include "vcreationdialogsui.h"
#include "vdlgrenamedoc.h"
#include "vdoclistoperations.h"
#include "framefixture.h"
#include "localfilemanager.h"
#include "serverfixture.h"
#include "uitestsupport.h"
#include "vclientmessages.h"
#include "vfolderinfo.h"
#include "vfoldertreebase.h"
#include "vfoldertreectrl.h"
#include "vpanes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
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

// Whether a stand-in editor process on a file below the folder is still alive.
bool EditorRunning(const QString &folder)
{
    const QString name = QFileInfo(QStringLiteral(DOC_TEST_EDITOR)).fileName();
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!pid.front().isDigit() || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromLocal8Bit(cmdline.readAll());
        if (line.contains(name) && line.contains(folder))
            return true;
    }
    return false;
}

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

TEST_F(ClientViewInFrame, AFolderClickedInTheTreeFillsTheListAndADocumentIsEditedAndReturned)
{
    // The document operations with a local file cache, opening files in a
    // stand-in editor that appends a line.
    CacheFolders folders;
    m_globals.Context().SetFileCache(VAdoptOwned<VFileCacheInterface>(folders.Open().release()));
    const QString editorLog = TestEnv::MakeDir(QStringLiteral("editor")) + QStringLiteral("/log.txt");
    qputenv("DOC_TEST_EDITOR_LOG", editorLog.toLocal8Bit());
    VDocListOperations operations;
    operations.SetProgram(QStringLiteral(DOC_TEST_EDITOR));
    ClientView::SetOperations(&operations);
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

    // -> open a document for editing with F4 -> edit -> return it with "Освободить".
    view->setFocus();
    const QRect cell = view->GetCellRect(0, ClientView::DefinitionOf(1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    const int32_t hDoc = view->ItemOf(view->RowAt(0))->m_record.GetHDoc();
    const int32_t versionBefore = view->ItemOf(view->RowAt(0))->m_record.GetVersion();
    QTest::keyClick(view, Qt::Key_F4);
    ASSERT_TRUE(UiTest::WaitFor([&] { return QFile::exists(editorLog); }, 10000)) << "the editor ran";
    // The document can be returned once the editor has ended (a program that
    // still runs holds its file).
    UiTest::WaitFor([&] { return !EditorRunning(folders.config.cacheFolder); }, 20000);
    int row = view->FindRowByHandle(hDoc);
    EXPECT_EQ(view->GetItemFlags(row) & ClientView::kRowHeldByMe, ClientView::kRowHeldByMe)
        << "the row shows the document taken by the user";
    m_frame->grab().save(UiTest::ScreenshotPath(QStringLiteral("doclist_tree_and_list.png")));

    EXPECT_TRUE(m_frame->IsCommandEnabled(VDocListCommand::EndEdit));
    EXPECT_TRUE(m_frame->IsCommandEnabled(VDocListCommand::CheckIn));
    m_frame->OnCommand(VDocListCommand::CheckIn);
    for (const auto &question : m_answers.Questions())
        ADD_FAILURE() << "asked: " << question.text.toStdString();
    row = view->FindRowByHandle(hDoc);
    ASSERT_GE(row, 0);
    const VDocumentRecord &after = view->ItemOf(row)->m_record;
    EXPECT_EQ(after.GetHolderId(), 0) << "returned";
    EXPECT_EQ(view->GetItemFlags(row) & ClientView::kRowHeldByMe, 0);
    VDocumentRecord onServer;
    VRequestStatus status;
    ASSERT_TRUE(m_globals.Context().ServerSession()->GetDocumentInfo(hDoc, 0, onServer, status));
    EXPECT_EQ(onServer.GetHolderId(), 0);
    EXPECT_EQ(onServer.GetVersion(), versionBefore) << "returned without publishing";
    ClientView::SetOperations(nullptr);
}

TEST_F(ClientViewInFrame, RenameAndCardOfTheListGoThroughTheirDialogsAndTheLocalCopyFollows)
{
    CacheFolders folders;
    auto *cache = folders.Open().release();
    m_globals.Context().SetFileCache(VAdoptOwned<VFileCacheInterface>(cache));
    VDocListOperations operations;
    ClientView::SetOperations(&operations);
    VCreationDialogsUi cards;
    VDocumentDialogs::SetInstance(&cards);
    auto screen = std::make_shared<FakeScreen>();
    auto clock = std::make_shared<FakeClock>();
    auto tray = std::make_shared<FakeTray>();
    m_frame = std::make_unique<CMainFrame>(VFrameDesktop{screen, clock, tray});
    m_frame->CreateAndShow(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    auto *view = qobject_cast<ClientView *>(static_cast<VPaneView *>(m_frame->GetPaneWindow(kPaneRightView))->Control());
    ASSERT_NE(view, nullptr);
    m_listClock.Settle();
    int32_t folder = m_incoming;
    m_frame->Broadcast(RWM_TREE_ITEM_SELECTED, 0, reinterpret_cast<VLParam>(&folder));
    m_listClock.Settle();
    ASSERT_GT(view->GetItemCount(), 0);
    view->setFocus();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->GetCellRect(0, ClientView::DefinitionOf(1)).center());
    const int32_t hDoc = view->ItemOf(view->RowAt(0))->m_record.GetHDoc();
    EXPECT_TRUE(m_frame->IsCommandEnabled(VDocListCommand::Rename));
    EXPECT_TRUE(m_frame->IsCommandEnabled(VDocListCommand::Card));

    // A local copy to follow the new name.
    m_frame->OnCommand(VDocListCommand::GetLatest);
    const int32_t edition = view->ItemOf(view->FindRowByHandle(hDoc))->m_record.GetEdition();
    VCacheEntry before;
    ASSERT_TRUE(cache->GetInfo({hDoc, edition}, before));

    const QString newName = QStringLiteral("Письмо из министерства");
    UiTest::WhenModal([&](QWidget *dialog) {
        ASSERT_NE(qobject_cast<VDlgRenameDocument *>(dialog), nullptr);
        auto *name = FindControlAs<QLineEdit>(dialog, VDlgRenameDocument::kNewNameId);
        ASSERT_NE(name, nullptr);
        name->clear();
        name->setFocus();
        UiTest::TypeText(name, newName);
        dialog->grab().save(UiTest::ScreenshotPath(QStringLiteral("doclist_rename.png")));
        QTest::mouseClick(FindControl(dialog, 1), Qt::LeftButton);
    });
    QTest::keyClick(view, Qt::Key_F2);
    for (const auto &question : m_answers.Questions())
        ADD_FAILURE() << "asked: " << question.text.toStdString();

    VDocumentRecord onServer;
    VRequestStatus status;
    ASSERT_TRUE(m_globals.Context().ServerSession()->GetDocumentInfo(hDoc, 0, onServer, status));
    EXPECT_EQ(onServer.GetName(), newName);
    EXPECT_EQ(view->ItemOf(view->FindRowByHandle(hDoc))->m_record.GetName(), newName) << "the row is re-read";
    VCacheEntry after;
    ASSERT_TRUE(cache->GetInfo({hDoc, edition}, after));
    EXPECT_EQ(QFileInfo(after.fullPath).fileName(), newName + onServer.GetExtension());
    EXPECT_FALSE(QFileInfo::exists(before.fullPath));

    // The card of an incoming document, closed with OK.
    view->setFocus();
    for (int shown = 0; shown < view->GetItemCount(); ++shown) {
        if (view->RowAt(shown) == view->FindRowByHandle(hDoc))
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->GetCellRect(shown, ClientView::DefinitionOf(1)).center());
    }
    ASSERT_TRUE(view->IsCommandEnabled(VDocListCommand::Card));
    m_answers.Answer(VMB::IdOk);
    view->OnCmdMsg(VDocListCommand::Card);
    ASSERT_EQ(m_answers.Count(), 1);
    EXPECT_TRUE(m_answers.LastText().contains(newName)) << m_answers.LastText().toStdString();
    VDocumentDialogs::SetInstance(nullptr);
    ClientView::SetOperations(nullptr);
}

} // namespace
