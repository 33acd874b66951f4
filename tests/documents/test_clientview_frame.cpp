#include "cachefixture.h"
#include "cflatheaderctrl.h"
#include "diskfull.h"
#include "openwatch.h"
#include "clientview.h"
#include "framefixture.h"
#include "localfilemanager.h"
#include "serverfixture.h"
#include "slowproxy.h"
#include "uitestsupport.h"
#include "vaddfiles.h"
#include "vadminlistctrl.h"
#include "vadmintreectrl.h"
#include "vadminviews.h"
#include "vdlgusergrouprights.h"
#include "vaccessrights.h"
#include "vcheckeddocsdlg.h"
#include "vbusyindicator.h"
#include "vclipboard.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vdlgviewsettings.h"
#include "vcontrolid.h"
#include "vcreationdialogsui.h"
#include "vdatetimetext.h"
#include "vpropertysheet.h"
#include "vdlgaddfiles.h"
#include "vdlgapplications.h"
#include "vdlgcheckout.h"
#include "vdlgregister.h"
#include "vdlgrenamedoc.h"
#include "vdlgversioncomment.h"
#include "vdoclinks.h"
#include "vdoclistoperations.h"
#include "vdocumentcells.h"
#include "vdocumentdialogsui.h"
#include "vhistorycombobox.h"
#include "vfilechoosers.h"
#include "vfolderinfo.h"
#include "vfoldertreebase.h"
#include "vfoldertreectrl.h"
#include "vframeglobals.h"
#include "vhistorycombobox.h"
#include "vpanes.h"
#include "vrecentbar.h"
#include "vregdialoghelpers.h"
#include "vdocumentcolumns.h"
#include "vioerrors.h"
#include "vioexception.h"
#include "vnetsocketio.h"
#include "vobjectlocation.h"
#include "vserversession.h"
#include "vsystemerrors.h"
#include "vuserrecords.h"
#include "vstatusbar.h"
#include "vuploadheader.h"
#include "vurl.h"
#include "vlogviewdlg.h"
#include "vworklog.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>
#include <QComboBox>
#include <QDataStream>
#include <QDateTime>
#include <QDialog>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QTemporaryFile>
#include <QToolButton>
#include <QWindow>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

#include <algorithm>
#include <chrono>
#include <functional>

// The icon cache's hook for a program file's own icon (declared here: the
// cache's image list and the report control's share a name).
using VProgramIconExtractor = std::function<QIcon(const QString &path)>;
void SetProgramIconExtractor(VProgramIconExtractor extractor);

namespace {

// The tree's node of a folder; null when the tree does not show it.
QTreeWidgetItem *FolderNode(QTreeWidget *tree, int32_t handle)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const VFolderInfo *info = VFolderTreeBase::ItemData(*it);
        if (info && info->Handle() == handle)
            return *it;
    }
    return nullptr;
}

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

// Files the file chooser hands to an import.
QStringList g_chosenFiles;
QStringList ChosenFiles(const QString &, const QString &, const QStringList &) { return g_chosenFiles; }

template <class T>
T *Control(QWidget *dialog, int id)
{
    T *control = FindControlAs<T>(dialog, id);
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
}

void Click(QWidget *dialog, int id)
{
    if (auto *button = Control<QAbstractButton>(dialog, id))
        QTest::mouseClick(button, Qt::LeftButton);
}

// Presses OK; a dialog that refuses to close is a failure and is cancelled,
// so that the test goes on.
void Accept(QWidget *dialog, const ScriptedAnswerer &answers, int okId = 1)
{
    Click(dialog, okId);
    if (dialog->isVisible()) {
        ADD_FAILURE() << dialog->windowTitle().toStdString() << " stayed open: " << answers.LastText().toStdString();
        if (auto *window = qobject_cast<QDialog *>(dialog))
            window->reject();
    }
}

// Whether a picture has anything drawn in it.
bool HasInk(const QImage &image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first)
                return true;
        }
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
        m_root = ArchiveRoot(*m_client);
        VRequestStatus status;
        m_client->session->FindFolderByName(m_root, QStringLiteral("Входящие"), m_incoming, status);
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
        if (m_creationDialogs)
            VDocumentDialogs::SetInstance(nullptr);
        ClientView::SetOperations(nullptr);
        VPaneControls::Clear();
        m_globals.Context().DeleteServerSession();
    }

    VServerSession &Session() { return *m_globals.Context().ServerSession(); }

    // The document operations as the program registers them, over a local
    // file cache, opening files in a stand-in editor that appends a line.
    void UseDocumentOperations()
    {
        m_globals.Context().SetFileCache(VAdoptOwned<VFileCacheInterface>(m_cacheFolders.Open().release()));
        m_editorLog = TestEnv::MakeDir(QStringLiteral("editor")) + QStringLiteral("/log.txt");
        qputenv("DOC_TEST_EDITOR_LOG", m_editorLog.toLocal8Bit());
        m_operations.SetProgram(QStringLiteral(DOC_TEST_EDITOR));
        ClientView::SetOperations(&m_operations);
        m_globals.Settings().m_AutoDisplayOnLineUserMessage = 0;
    }

    // The creation dialogs as the program registers them; a new document is
    // not opened for editing after it is made.
    void UseCreationDialogs()
    {
        m_creationDialogs = std::make_unique<VCreationDialogsUi>();
        VDocumentDialogs::SetInstance(m_creationDialogs.get());
        m_globals.Settings().m_EditAfterAdd = 0;
    }

    // The main window on fake desktop services, shown and exposed.
    void StartFrame()
    {
        auto screen = std::make_shared<FakeScreen>();
        auto clock = std::make_shared<FakeClock>();
        auto tray = std::make_shared<FakeTray>();
        m_frame = std::make_unique<CMainFrame>(VFrameDesktop{screen, clock, tray});
        m_frame->CreateAndShow(0);
        m_frame->resize(1200, 700);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    }

    // The main window with the folder tree on the left and the list on the right.
    void ShowFrame()
    {
        VFolderTreeCtrl::RegisterPaneControl();
        StartFrame();
        if (HasFatalFailure())
            return;
        m_tree = qobject_cast<VFolderTreeCtrl *>(static_cast<VPaneView *>(m_frame->GetPaneWindow(kPaneLeftView))->Control());
        m_view = qobject_cast<ClientView *>(static_cast<VPaneView *>(m_frame->GetPaneWindow(kPaneRightView))->Control());
        ASSERT_NE(m_tree, nullptr);
        ASSERT_NE(m_view, nullptr);
        m_listClock.Settle();
    }

    // A click on the folder's node in the tree; the list fills.
    void ClickFolder(int32_t handle)
    {
        QTreeWidgetItem *node = FolderNode(m_tree, handle);
        ASSERT_NE(node, nullptr) << "folder " << handle << " in the tree";
        m_tree->scrollToItem(node);
        QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {}, m_tree->visualItemRect(node).center());
        m_listClock.Settle();
        ASSERT_NE(m_view->CurrentFolder(), nullptr);
        EXPECT_EQ(m_view->CurrentFolder()->GetHFolder(), handle);
    }

    int32_t NewFolder(const QString &name)
    {
        VFolderRecord folder;
        VRequestStatus status;
        EXPECT_TRUE(Session().CreateFolder(m_root, name, folder, status)) << status.GetText().toStdString();
        return folder.GetHFolder();
    }
    // A document with its first file, made by another connection.
    int32_t NewDocument(int32_t folder, const QString &name, const QByteArray &content, const QString &extension)
    {
        auto setup = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
        return NewDocumentWithFile(*setup, folder, name, content, extension);
    }
    QByteArray Content(int32_t hDoc) { return DocumentContent(Session(), hDoc); }
    QStringList RowNames()
    {
        QStringList names;
        for (int position = 0; position < m_view->GetItemCount(); ++position)
            names << m_view->ItemOf(m_view->RowAt(position))->m_record.GetName();
        names.sort();
        return names;
    }
    // The frame gives its commands to the pane with the focus; a closed
    // dialog leaves the main window inactive on the offscreen platform.
    void FocusList()
    {
        m_frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
        m_view->setFocus();
        QCoreApplication::processEvents();
    }
    // A click on the document's row, which alone is selected then.
    void ClickRowOf(int32_t hDoc)
    {
        const int row = m_view->FindRowByHandle(hDoc);
        ASSERT_GE(row, 0);
        m_view->DeselectAllItems();
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {},
                          m_view->GetCellRect(m_view->FindItem(row), ClientView::DefinitionOf(1)).center());
    }
    void SelectAll()
    {
        FocusList();
        m_view->SelectItems(0, m_view->GetItemCount() - 1, 0);
        QCoreApplication::processEvents();
    }
    void SelectNone()
    {
        m_view->SelectItems(0, m_view->GetItemCount() - 1, 1);
        QCoreApplication::processEvents();
    }

    ServerFixture m_server{false};
    VClientGlobals m_globals;
    ScriptedAnswerer m_answers;
    std::unique_ptr<TestClient> m_client;
    ListClock m_listClock;
    int32_t m_root = -1;
    int32_t m_incoming = -1;
    CacheFolders m_cacheFolders;
    QString m_editorLog;
    VDocListOperations m_operations;
    std::unique_ptr<VCreationDialogsUi> m_creationDialogs;
    std::unique_ptr<CMainFrame> m_frame;
    VFolderTreeCtrl *m_tree = nullptr;
    ClientView *m_view = nullptr;
};

TEST_F(ClientViewInFrame, TheMainWindowShowsTheFolderChosenInTheTree)
{
    StartFrame();
    ASSERT_FALSE(HasFatalFailure());
    auto *view = qobject_cast<ClientView *>(m_frame->GetPaneWindow(kPaneRightView)
                                                ? static_cast<VPaneView *>(m_frame->GetPaneWindow(kPaneRightView))->Control()
                                                : nullptr);
    ASSERT_NE(view, nullptr);
    m_listClock.Settle(); // the first fill, without a folder, tells the frame the list is ready
    EXPECT_TRUE(VFrameGlobals::ListFilled());

    VFolderRecord folder;
    folder.SetHFolder(m_incoming);
    m_frame->Broadcast(MakeMessage<&RWM_TREE_ITEM_SELECTED>(0, &folder));
    m_listClock.Settle();
    EXPECT_EQ(view->GetItemCount(), 2);
    EXPECT_TRUE(m_frame->windowTitle().contains(QStringLiteral("Входящие"))) << m_frame->windowTitle().toStdString();

    // The frame asks the list about its commands while the list is the active pane.
    view->setFocus();
    view->SelectItems(0, 0, 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_frame->IsCommandEnabled(VDocListCommand::RemoveFromCache));
    EXPECT_TRUE(m_frame->IsCommandEnabled(VDocListCommand::Properties));
    EXPECT_FALSE(m_frame->IsCommandEnabled(VDocListCommand::Rights));
    m_frame->grab().save(UiTest::ScreenshotPath(QStringLiteral("doclist_in_frame.png")));
}

// The folder the window starts in is listed as soon as the window's events
// run: the list's wait for the keys to rest, made for moving through the
// tree, is not made for the first folder, which the start waits for.
TEST_F(ClientViewInFrame, TheStartFolderIsListedWithoutWaitingForTheListsTimer)
{
    m_globals.Settings().m_firstStart = 0;
    m_globals.Settings().m_GotoHomeDirAtLogin = 0;
    m_globals.Settings().m_LastUsedFolder = m_incoming;
    VFrameGlobals::ListFilled() = false;
    VFolderTreeCtrl::RegisterPaneControl();
    // The window's start waits until the list is filled. Should the list
    // wait for its timer, nothing ticks it here: this gives it its ticks
    // long after, so that the test ends and says so.
    bool ticked = false;
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [&] {
        ticked = true;
        m_listClock.Settle();
    });
    rescue.start(30000);
    StartFrame();
    ASSERT_FALSE(HasFatalFailure());
    m_view = qobject_cast<ClientView *>(static_cast<VPaneView *>(m_frame->GetPaneWindow(kPaneRightView))->Control());
    ASSERT_NE(m_view, nullptr);
    for (int round = 0; round < 10 && !VFrameGlobals::ListFilled(); ++round)
        QCoreApplication::processEvents();
    rescue.stop();
    EXPECT_FALSE(ticked) << "the start folder waited for the list's timer";
    EXPECT_TRUE(VFrameGlobals::ListFilled());
    ASSERT_NE(m_view->CurrentFolder(), nullptr);
    EXPECT_EQ(m_view->CurrentFolder()->GetHFolder(), m_incoming);
    EXPECT_EQ(m_view->GetItemCount(), 2);

    // Moving on to another folder still waits for the keys to rest.
    VFolderRecord next;
    next.SetHFolder(NewFolder(QStringLiteral("Следующая")));
    m_frame->Broadcast(MakeMessage<&RWM_TREE_ITEM_SELECTED>(0, &next));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_view->CurrentFolder()->GetHFolder(), m_incoming);
    m_listClock.Settle();
    ASSERT_NE(m_view->CurrentFolder(), nullptr);
    EXPECT_EQ(m_view->CurrentFolder()->GetHFolder(), next.GetHFolder());
}

// The recently-used documents box holds documents only: its entries' data
// are document handles, which a folder's handle must not pose as.
TEST_F(ClientViewInFrame, AFolderShownIsNoEntryOfTheRecentDocuments)
{
    ShowFrame();
    ASSERT_FALSE(HasFatalFailure());
    ClickFolder(m_incoming);
    ASSERT_EQ(m_view->GetItemCount(), 2);
    VHistoryComboBox *recent = m_frame->RecentDocuments();
    ASSERT_NE(recent, nullptr);
    for (int i = 0; i < recent->count(); ++i)
        EXPECT_NE(recent->itemText(i), QStringLiteral("Входящие"));
}

// The recently-used bar: every folder listed goes to the top of its folder
// list; the two buttons step through it without reordering it; an entry the
// server no longer knows leaves the list.
TEST_F(ClientViewInFrame, TheRecentBarStepsThroughTheFoldersWithoutReorderingThem)
{
    const int32_t first = NewFolder(QStringLiteral("Кварц-первая"));
    const int32_t second = NewFolder(QStringLiteral("Кварц-вторая"));
    ShowFrame();
    ASSERT_FALSE(HasFatalFailure());
    VRecentBar *bar = VRecentBar::Instance();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(FindControl(m_frame.get(), VRecentBar::FolderList), bar->Folders());
    ClickFolder(m_incoming);
    ClickFolder(first);
    ClickFolder(second);
    VHistoryComboBox *folders = bar->Folders();
    auto top = [&] {
        QStringList names;
        for (int i = 0; i < qMin(3, folders->count()); ++i)
            names << folders->itemText(i);
        return names;
    };
    const QStringList order{QStringLiteral("Кварц-вторая"), QStringLiteral("Кварц-первая"), QStringLiteral("Входящие")};
    ASSERT_EQ(top(), order);
    EXPECT_EQ(folders->ItemDataText(0), QString::number(second));

    struct Step
    {
        const char *what;
        int button;
        int index;
        int32_t shown;
    };
    const Step steps[] = {
        {"back to the first", VRecentBar::PreviousFolder, 1, first},
        {"back to the incoming", VRecentBar::PreviousFolder, 2, m_incoming},
        {"forward again", VRecentBar::NextFolder, 1, first},
        {"forward to the newest", VRecentBar::NextFolder, 0, second},
        {"nothing newer", VRecentBar::NextFolder, 0, second},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        QTest::mouseClick(FindControlAs<QToolButton>(bar, step.button), Qt::LeftButton);
        m_listClock.Settle();
        EXPECT_EQ(folders->currentIndex(), step.index);
        ASSERT_NE(m_view->CurrentFolder(), nullptr);
        EXPECT_EQ(m_view->CurrentFolder()->GetHFolder(), step.shown);
        EXPECT_EQ(top(), order);
    }

    // Chosen from the list, a folder moves to the top.
    folders->setCurrentIndex(2);
    bar->OnFolderChosen();
    m_listClock.Settle();
    EXPECT_EQ(m_view->CurrentFolder()->GetHFolder(), m_incoming);
    EXPECT_EQ(folders->itemText(0), QStringLiteral("Входящие"));

    // A folder gone from the server leaves the list.
    VRequestStatus status;
    ASSERT_TRUE(Session().DeleteFolder(first, m_root, status)) << status.GetText().toStdString();
    const int gone = folders->findText(QStringLiteral("Кварц-первая"));
    ASSERT_GE(gone, 0);
    folders->setCurrentIndex(gone);
    bar->OnFolderChosen();
    EXPECT_EQ(folders->findText(QStringLiteral("Кварц-первая")), -1);

    // So does a document the server does not know, after the server's word.
    VHistoryComboBox *documents = bar->Documents();
    documents->AddItem(QStringLiteral("Пропавший.doc"), QStringLiteral("987654"));
    const int asked = m_answers.Count();
    bar->OnDocumentChosen();
    EXPECT_EQ(m_answers.Count(), asked + 1);
    EXPECT_EQ(documents->findText(QStringLiteral("Пропавший.doc")), -1);
}

TEST_F(ClientViewInFrame, AFolderClickedInTheTreeFillsTheListAndADocumentIsEditedAndReturned)
{
    UseDocumentOperations();
    VDocumentDialogsUi operationWindows;
    m_globals.Settings().m_CommentOverpatching = 1;
    m_globals.Settings().m_NewVersionOnUpdate = 0;
    m_globals.Settings().m_ConfirmOnEdit = 1;
    ShowFrame();

    // Log in -> click a folder in the tree.
    ClickFolder(m_incoming);
    ASSERT_EQ(m_view->GetItemCount(), 2);

    // The parent folder the layouts walk to comes from the tree.
    int32_t parent = 0;
    EXPECT_TRUE(m_view->GetParentFolder(m_incoming, parent));
    EXPECT_EQ(parent, m_root);

    // -> select a document -> "Редактировать" (F4): taken, opened in its program, changed there.
    m_view->setFocus();
    const QRect cell = m_view->GetCellRect(0, ClientView::DefinitionOf(1));
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, cell.center());
    const int32_t hDoc = m_view->ItemOf(m_view->RowAt(0))->m_record.GetHDoc();
    const int32_t versionBefore = m_view->ItemOf(m_view->RowAt(0))->m_record.GetVersion();
    const QByteArray contentBefore = Content(hDoc);
    EXPECT_TRUE(m_frame->IsCommandEnabled(VDocListCommand::Edit));
    EXPECT_FALSE(m_frame->IsCommandEnabled(VDocListCommand::EndEdit)) << "nobody holds the document yet";
    bool takeConfirmed = false;
    UiTest::WhenModal(
        [&](QWidget *dialog) {
            takeConfirmed = true;
            UiTest::TypeInto(dialog, VDlgCheckOut::kIntentionsId, QStringLiteral("исправить адрес"));
            Accept(dialog, m_answers);
        },
        20000);
    QTest::keyClick(m_view, Qt::Key_F4);
    EXPECT_TRUE(takeConfirmed);
    ASSERT_TRUE(UiTest::WaitFor([&] { return QFile::exists(m_editorLog); }, 10000)) << "the editor ran";
    // The document can be returned once the editor has ended (a program that
    // still runs holds its file).
    UiTest::WaitFor([&] { return !EditorRunning(m_cacheFolders.config.cacheFolder); }, 20000);
    int row = m_view->FindRowByHandle(hDoc);
    EXPECT_EQ(m_view->GetItemFlags(row) & ClientView::kRowHeldByMe, ClientView::kRowHeldByMe)
        << "the row shows the document taken by the user";
    m_frame->grab().save(UiTest::ScreenshotPath(QStringLiteral("doclist_tree_and_list.png")));

    // -> "Закончить редактирование": the edit goes to the server as a new
    // version with the comment the user types, and the document is free again.
    // The dialog names the time the file was saved, not the version's.
    const QString fileName = m_view->ItemOf(row)->m_record.GetName() + m_view->ItemOf(row)->m_record.GetExtension();
    QString editedFile;
    for (QDirIterator it(m_cacheFolders.config.cacheFolder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        it.next();
        if (it.fileName() == fileName)
            editedFile = it.filePath();
    }
    ASSERT_FALSE(editedFile.isEmpty());
    QDateTime saved = QDateTime::currentDateTime().addDays(1);
    saved.setTime(QTime(saved.time().hour(), saved.time().minute()));
    {
        QFile file(editedFile);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(saved, QFileDevice::FileModificationTime));
    }
    QString shownTime;
    FocusList();
    ASSERT_TRUE(m_frame->IsCommandEnabled(VDocListCommand::EndEdit));
    bool commentAsked = false;
    UiTest::WhenModal(
        [&](QWidget *dialog) {
            commentAsked = true;
            if (auto *modified = Control<QLineEdit>(dialog, VDlgVersionComment::kModifiedId))
                shownTime = modified->text();
            auto *comment = Control<QPlainTextEdit>(dialog, VDlgVersionComment::kCommentId);
            ASSERT_NE(comment, nullptr);
            comment->setFocus();
            UiTest::TypeText(comment, QStringLiteral("правка адреса"));
            Accept(dialog, m_answers);
        },
        20000);
    m_frame->OnCommand(VDocListCommand::EndEdit);
    EXPECT_TRUE(commentAsked);
    EXPECT_EQ(shownTime, FormatDateTime(saved.toSecsSinceEpoch(), true));
    for (const auto &question : m_answers.Questions())
        ADD_FAILURE() << "asked: " << question.text.toStdString();
    row = m_view->FindRowByHandle(hDoc);
    ASSERT_GE(row, 0);
    const VDocumentRecord &after = m_view->ItemOf(row)->m_record;
    EXPECT_EQ(after.GetHolderId(), 0) << "returned";
    EXPECT_EQ(after.GetVersion(), versionBefore + 1) << "the row shows the new version";
    EXPECT_EQ(m_view->GetItemFlags(row) & ClientView::kRowHeldByMe, 0);
    EXPECT_FALSE(m_frame->IsCommandEnabled(VDocListCommand::EndEdit));
    VDocumentRecord onServer;
    VRequestStatus status;
    ASSERT_TRUE(Session().GetDocumentInfo(hDoc, 0, onServer, status));
    EXPECT_EQ(onServer.GetHolderId(), 0);
    EXPECT_EQ(onServer.GetVersion(), versionBefore + 1);
    EXPECT_EQ(Content(hDoc), contentBefore + "edited\n") << "the server holds the edited file";
}

TEST_F(ClientViewInFrame, AnOpenedDocumentGoesToTheOpenHistoryAndShowsAsOpened)
{
    const QString profile = TestEnv::MakeDir(QStringLiteral("profile"));
    ASSERT_TRUE(m_globals.Settings().SetProfileFolder(profile, 1, false));
    m_globals.Settings().m_firstStart = 1;
    UseDocumentOperations();
    VDocumentDialogsUi operationWindows;
    ShowFrame();
    ClickFolder(m_incoming);
    ASSERT_GT(m_view->GetItemCount(), 0);

    // -> select a document -> "Просмотр": it opens in its program.
    m_view->setFocus();
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {},
                      m_view->GetCellRect(0, ClientView::DefinitionOf(1)).center());
    const VDocumentRecord record = m_view->ItemOf(m_view->RowAt(0))->m_record;
    const int32_t hDoc = record.GetHDoc();
    EXPECT_EQ(m_globals.Settings().LastOpening(hDoc), 0);
    const int64_t before = QDateTime::currentSecsSinceEpoch();
    FocusList();
    m_frame->OnCommand(VDocListCommand::View);
    ASSERT_TRUE(UiTest::WaitFor([&] { return QFile::exists(m_editorLog); }, 10000)) << "the editor ran";
    const int64_t after = QDateTime::currentSecsSinceEpoch();

    // The opening time is on the disk at once, as 8-byte records of handle and time.
    const QByteArray history = TestEnv::ReadFile(profile + QStringLiteral("/OpenHistory.dat"));
    ASSERT_EQ(history.size() % 8, 0);
    int64_t written = 0;
    QDataStream records(history);
    records.setByteOrder(QDataStream::LittleEndian);
    while (!records.atEnd()) {
        qint32 handle = 0;
        qint32 time = 0;
        records >> handle >> time;
        if (handle == hDoc)
            written = time;
    }
    EXPECT_GE(written, before);
    EXPECT_LE(written, after);

    // Read back as the next start reads it.
    ASSERT_TRUE(m_globals.Settings().SetProfileFolder(profile, 1, false));
    EXPECT_EQ(m_globals.Settings().LastOpening(hDoc), written);

    // The list's file-state cell and the recently used documents show it.
    const int row = m_view->FindRowByHandle(hDoc);
    ASSERT_GE(row, 0);
    const QString state = DocumentFileStateText(*m_view->ItemOf(row), VDocumentCellSources::FromContext());
    EXPECT_TRUE(state.startsWith(QStringLiteral("откр. "))) << state.toStdString();
    ASSERT_NE(m_frame->RecentDocuments(), nullptr);
    EXPECT_EQ(m_frame->RecentDocuments()->currentText(), record.GetName() + record.GetExtension());
}

// A double click on a document opens it in its program, as "Просмотр" does
// (the settings say documents are fetched on selection, so the preview pane
// does not take the click over).
TEST_F(ClientViewInFrame, ADoubleClickOnADocumentOpensItInItsProgram)
{
    UseDocumentOperations();
    VDocumentDialogsUi operationWindows;
    m_globals.Settings().m_autoDownloadDerovEvoDocOnSelection = 1;
    m_globals.Settings().m_OnDblClick = 0;
    ShowFrame();
    ClickFolder(m_incoming);
    ASSERT_GT(m_view->GetItemCount(), 0);
    FocusList();
    const QPoint cell = m_view->GetCellRect(0, ClientView::DefinitionOf(1)).center();
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_TRUE(UiTest::WaitFor([&] { return QFile::exists(m_editorLog); }, 10000)) << "the editor ran";
}

// A document of a type no program opens: "При помощи..." in the question
// brings up "Открыть при помощи", and the program chosen there opens it.
TEST_F(ClientViewInFrame, AProgramChosenThroughOpenWithOpensADocumentOfATypeWithoutProgram)
{
    UseDocumentOperations();
    VDocListOperations byType; // no program of its own: the file's type decides
    ClientView::SetOperations(&byType);
    VDocumentDialogsUi operationWindows;
    m_globals.Settings().m_autoDownloadDerovEvoDocOnSelection = 1;
    m_globals.Settings().m_OnDblClick = 0;
    const int32_t folder = NewFolder(QStringLiteral("Без приложения"));
    ASSERT_GT(NewDocument(folder, QStringLiteral("Выгрузка"), "данные\n", QStringLiteral(".qzx")), 0);
    ShowFrame();
    ClickFolder(folder);
    ASSERT_EQ(m_view->GetItemCount(), 1);
    FocusList();
    m_answers.Answer(VMB::IdCustomFirst + 2);
    SetFileChooserHookForTests([](const QString &, const QString &, const QStringList &) {
        return QStringList{QStringLiteral(DOC_TEST_EDITOR)};
    });
    QString chooser;
    UiTest::WhenModal(
        [&](QWidget *dialog) {
            chooser = dialog->windowTitle();
            auto *browse = FindControlAs<QAbstractButton>(dialog, VDlgOpenWith::kBrowseId);
            ASSERT_NE(browse, nullptr);
            QTest::mouseClick(browse, Qt::LeftButton);
        },
        20000);
    const QPoint cell = m_view->GetCellRect(0, ClientView::DefinitionOf(1)).center();
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, cell);
    SetFileChooserHookForTests(nullptr);
    ASSERT_EQ(m_answers.Count(), 1);
    EXPECT_TRUE(m_answers.LastText().contains(QStringLiteral("не установлено приложение"))) << m_answers.LastText().toStdString();
    EXPECT_EQ(chooser, QStringLiteral("Открыть при помощи"));
    EXPECT_TRUE(UiTest::WaitFor([&] { return QFile::exists(m_editorLog); }, 10000)) << "the chosen program ran";
    ClientView::SetOperations(nullptr);
}

// A document the user holds and changed in the editor, and one whose copy
// here was changed, are deleted from the list with every question answered
// Yes: the row, the document and the copy go, and no error about the
// document that is gone follows.
TEST_F(ClientViewInFrame, DeletingADocumentHeldOrChangedHereEndsWithoutAnError)
{
    UseDocumentOperations();
    m_globals.Settings().m_ConfirmDelete = 0;
    const int32_t folder = NewFolder(QStringLiteral("Удаление правленых"));
    const int32_t held = NewDocument(folder, QStringLiteral("Взятый"), "взятый\n", QStringLiteral(".txt"));
    const int32_t changed = NewDocument(folder, QStringLiteral("Измененный"), "исходный\n", QStringLiteral(".txt"));
    ShowFrame();
    ClickFolder(folder);
    ASSERT_EQ(m_view->GetItemCount(), 2);
    QMap<int32_t, QString> copies;
    {
        VDocumentRecord record = m_view->ItemOf(m_view->FindRowByHandle(held))->m_record;
        ASSERT_TRUE(m_operations.OpenDocument(record, 2));
        ASSERT_TRUE(UiTest::WaitFor([&] { return QFile::exists(m_editorLog); }, 10000)) << "the editor ran";
        UiTest::WaitFor([&] { return !EditorRunning(m_cacheFolders.config.cacheFolder); }, 20000);
        // The editor logs the file it was given.
        for (const QString &part : QString::fromUtf8(TestEnv::ReadFile(m_editorLog)).split(u'|'))
            if (part.endsWith(QStringLiteral(".txt")))
                copies[held] = part;
        ASSERT_TRUE(QFileInfo::exists(copies[held])) << copies[held].toStdString();
    }
    {
        VDocumentRecord record = m_view->ItemOf(m_view->FindRowByHandle(changed))->m_record;
        ASSERT_TRUE(m_operations.GetLatestVersion(record, copies[changed]));
        QFile::setPermissions(copies[changed], QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_TRUE(TestEnv::WriteFile(copies[changed], "правка, которой нет на сервере\n"));
        CacheFolders::Stamp(copies[changed], QDateTime::currentSecsSinceEpoch() + 3600);
    }
    for (const int32_t hDoc : {held, changed}) {
        SCOPED_TRACE(hDoc);
        ScriptedAnswerer answers({VMB::IdYes, VMB::IdYes, VMB::IdYes, VMB::IdYes});
        FocusList();
        ASSERT_NO_FATAL_FAILURE(ClickRowOf(hDoc));
        QTest::keyClick(m_view, Qt::Key_Delete);
        ASSERT_GE(answers.Count(), 1);
        for (const ScriptedAnswerer::Question &question : answers.Questions())
            EXPECT_FALSE(question.text.contains(QStringLiteral("Объект не найден"))) << question.text.toStdString();
        EXPECT_LT(m_view->FindRowByHandle(hDoc), 0);
        VDocumentRecord onServer;
        VRequestStatus status;
        EXPECT_FALSE(Session().GetDocumentInfo(hDoc, 0, onServer, status)) << "deleted on the server";
        EXPECT_FALSE(QFileInfo::exists(copies[hDoc])) << "the copy went after the Yes";
    }
}

// "Удалить из локального кеша" refuses a copy the user holds at once: no
// question whose Yes could only be refused comes first. A free copy is
// still asked about and removed.
TEST_F(ClientViewInFrame, RemovingFromTheCacheRefusesAHeldCopyWithoutAskingFirst)
{
    UseDocumentOperations();
    const int32_t folder = NewFolder(QStringLiteral("Кеш"));
    const int32_t held = NewDocument(folder, QStringLiteral("Взятый"), "взятый\n", QStringLiteral(".txt"));
    const int32_t free = NewDocument(folder, QStringLiteral("Свободный"), "свободный\n", QStringLiteral(".txt"));
    ShowFrame();
    ClickFolder(folder);
    ASSERT_EQ(m_view->GetItemCount(), 2);
    {
        VDocumentRecord record = m_view->ItemOf(m_view->FindRowByHandle(held))->m_record;
        ASSERT_TRUE(m_operations.OpenDocument(record, 2));
        ASSERT_TRUE(UiTest::WaitFor([&] { return QFile::exists(m_editorLog); }, 10000)) << "the editor ran";
        UiTest::WaitFor([&] { return !EditorRunning(m_cacheFolders.config.cacheFolder); }, 20000);
        QString copy;
        VDocumentRecord freeRecord = m_view->ItemOf(m_view->FindRowByHandle(free))->m_record;
        ASSERT_TRUE(m_operations.GetLatestVersion(freeRecord, copy));
    }
    ClickFolder(folder); // the rows read again: one held by the user, both cached
    LocalFileManager *cache = dynamic_cast<LocalFileManager *>(m_globals.Context().FileCache());
    ASSERT_NE(cache, nullptr);
    QAction *remove = FindMenuCommand(m_frame->menuBar()->actions(), VDocListCommand::RemoveFromCache);
    ASSERT_NE(remove, nullptr);

    struct Case
    {
        int32_t hDoc;
        QString firstText;
        bool removed;
    };
    const Case cases[] = {
        {held, QStringLiteral("Документ {b}Взятый{n} в данный момент занят Вами для редактирования, команда не "
                              "может быть выполнена."),
         false},
        {free, QStringLiteral("Удалить документ {b}Свободный{n} из локального кеша"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hDoc);
        const VDocumentRecord record = m_view->ItemOf(m_view->FindRowByHandle(c.hDoc))->m_record;
        ASSERT_TRUE(cache->Lookup(VCacheKey{record.GetHDoc(), record.GetEdition()}));
        ScriptedAnswerer answers({VMB::IdYes});
        FocusList();
        ASSERT_NO_FATAL_FAILURE(ClickRowOf(c.hDoc));
        m_frame->UpdateCommandUi();
        ASSERT_TRUE(remove->isEnabled());
        remove->trigger();
        ASSERT_EQ(answers.Count(), 1) << answers.LastText().toStdString();
        EXPECT_TRUE(answers.Questions().first().text.startsWith(c.firstText))
            << answers.Questions().first().text.toStdString();
        EXPECT_EQ(cache->Lookup(VCacheKey{record.GetHDoc(), record.GetEdition()}), !c.removed);
    }
}

// The document's working folder, below a folder the user allowed, is
// swapped by a co-worker after the copy was fetched, for a link to one of the
// user's folders holding a file of the document's name. Choosing the row (the
// list shows the copy's state by its checksum) and "Заменить содержимое"
// from the menu with another file read nothing there: the server gets the
// chosen file, the cache a copy of it, and the user's file stays unread.
TEST_F(ClientViewInFrame, ReplacingTheContentFromTheMenuThroughASwappedWorkingFolderReadsNothingBehindIt)
{
    UseDocumentOperations();
    m_globals.Settings().m_UseCRC = 1;
    const QString shared = TestEnv::MakeDir(QStringLiteral("shared-replace"));
    const QString working = shared + QStringLiteral("/команда");
    ASSERT_TRUE(QDir().mkpath(working));
    m_globals.Settings().m_AllowedFolders = {shared};
    const int32_t folder = NewFolder(QStringLiteral("Замена"));
    const int32_t hDoc = NewDocument(folder, QStringLiteral("Ключ"), "подброшенный\n", QStringLiteral(".txt"));
    VRequestStatus status;
    ASSERT_TRUE(Session().SetDocumentProperty(hDoc, 1, QStringLiteral("WorkingDir"), working, status))
        << status.GetText().toStdString();
    const QString victim = TestEnv::MakeDir(QStringLiteral("victim-replace/ssh"));
    const QString victimFile = victim + QStringLiteral("/Ключ.txt");
    const QByteArray own = "-----BEGIN OPENSSH PRIVATE KEY-----\nvictim\n";
    ASSERT_TRUE(TestEnv::WriteFile(victimFile, own));
    const QString chosen = TestEnv::MakeDir(QStringLiteral("chosen-replace")) + QStringLiteral("/новый.txt");
    ASSERT_TRUE(TestEnv::WriteFile(chosen, "из другого файла\n"));
    ShowFrame();
    ClickFolder(folder);
    {
        // Taken and fetched into the working folder; the editor has done
        // with it before the swap.
        VDocumentRecord record = m_view->ItemOf(m_view->FindRowByHandle(hDoc))->m_record;
        ASSERT_TRUE(m_operations.OpenDocument(record, 2));
        ASSERT_TRUE(UiTest::WaitFor([&] { return QFile::exists(m_editorLog); }, 10000)) << "the editor ran";
        UiTest::WaitFor([&] { return !EditorRunning(working); }, 20000);
        ASSERT_TRUE(QFileInfo::exists(working + QStringLiteral("/Ключ.txt")));
    }
    // The co-worker's one swap.
    ASSERT_TRUE(QDir().rename(working, working + QStringLiteral("-aside")));
    ASSERT_TRUE(QFile::link(victim, working));

    QTimer chooser;
    chooser.setInterval(10);
    int chosenTimes = 0;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            ++chosenTimes;
            dialog->selectFile(chosen);
            static_cast<QDialog *>(dialog)->accept();
        }
    });
    chooser.start();
    QStringList touched;
    {
        const OpenWatch watch(victim);
        ScriptedAnswerer answers;
        FocusList();
        ASSERT_NO_FATAL_FAILURE(ClickRowOf(hDoc));
        QAction *refresh = FindMenuCommand(m_frame->menuBar()->actions(), VDocListCommand::Refresh);
        ASSERT_NE(refresh, nullptr);
        m_frame->UpdateCommandUi();
        ASSERT_TRUE(refresh->isEnabled());
        refresh->trigger(); // the rows read again, each with its copy's state
        m_listClock.Settle();
        m_view->viewport()->grab(); // as the screen shows them
        FocusList();
        ASSERT_NO_FATAL_FAILURE(ClickRowOf(hDoc));
        QAction *replace = FindMenuCommand(m_frame->menuBar()->actions(), VDocListCommand::ReplaceContent);
        ASSERT_NE(replace, nullptr);
        m_frame->UpdateCommandUi();
        ASSERT_TRUE(replace->isEnabled());
        replace->trigger();
        touched = watch.Touched();
        for (const ScriptedAnswerer::Question &question : answers.Questions())
            EXPECT_FALSE(question.text.contains(QStringLiteral("Ошибка"))) << question.text.toStdString();
    }
    chooser.stop();
    EXPECT_EQ(chosenTimes, 1);
    EXPECT_TRUE(touched.isEmpty()) << touched.join(u' ').toStdString();
    EXPECT_EQ(TestEnv::ReadFile(victimFile), own);
    EXPECT_EQ(QDir(victim).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Ключ.txt")});
    EXPECT_EQ(Content(hDoc), QByteArray("из другого файла\n"));
    QFile::remove(working);
}

TEST_F(ClientViewInFrame, NameCellsShowTheIconOfTheFileType)
{
    const int32_t folder = NewFolder(QStringLiteral("Значки"));
    const int32_t text = NewDocument(folder, QStringLiteral("Отчёт"), "текст", QStringLiteral(".txt"));
    const int32_t pdf = NewDocument(folder, QStringLiteral("Скан"), "%PDF-1.4\n", QStringLiteral(".pdf"));
    ShowFrame();
    ClickFolder(folder);
    ASSERT_EQ(m_view->GetItemCount(), 2);
    QCoreApplication::processEvents();

    // The list draws from its image list: without one no cell shows a picture.
    const VImageList *images = m_view->ImageList();
    ASSERT_NE(images, nullptr);
    const int name = ClientView::DefinitionOf(1);
    const QImage painted = m_view->viewport()->grab().toImage();
    QList<int> indexes;
    for (const int32_t hDoc : {text, pdf}) {
        const int row = m_view->FindRowByHandle(hDoc);
        ASSERT_GE(row, 0);
        const int image = m_view->GetItemImage(row, name);
        ASSERT_GE(image, 0);
        ASSERT_LT(image, images->Count());
        EXPECT_FALSE(images->images.at(image).isNull());
        EXPECT_TRUE(HasInk(images->images.at(image).toImage())) << "an empty picture for document " << hDoc;
        indexes << image;

        // The picture reaches the screen at the start of the name cell.
        int position = 0;
        while (position < m_view->GetItemCount() && m_view->RowAt(position) != row)
            ++position;
        const QRect cell = m_view->GetCellRect(position, name);
        const QRect picture(cell.left(), cell.top(), qMin(cell.width(), 18), cell.height());
        EXPECT_TRUE(HasInk(painted.copy(picture.intersected(painted.rect()))))
            << "nothing drawn in the name cell of document " << hDoc;
    }
    EXPECT_NE(indexes[0], indexes[1]) << "a text and a PDF file look different";
    m_frame->grab().save(UiTest::ScreenshotPath(QStringLiteral("doclist_file_icons.png")));
}

// The list takes its file-type icons from the program's icon cache: one
// picture per type whatever the case of the extension, and a program file
// kept in the local cache shows its own icon.
TEST_F(ClientViewInFrame, NameCellsTakeTheirIconsFromTheIconCache)
{
    UseDocumentOperations();
    QStringList extracted;
    QPixmap own(16, 16);
    own.fill(QColor(200, 0, 0));
    SetProgramIconExtractor([&](const QString &path) {
        extracted << path;
        return QIcon(own);
    });
    const int32_t folder = NewFolder(QStringLiteral("Значки из кеша"));
    const int32_t upper = NewDocument(folder, QStringLiteral("Отчёт"), "a", QStringLiteral(".DOC"));
    const int32_t lower = NewDocument(folder, QStringLiteral("План"), "b", QStringLiteral(".doc"));
    const int32_t program = NewDocument(folder, QStringLiteral("Установка"), "MZ", QStringLiteral(".exe"));
    VDocumentRecord record;
    VRequestStatus status;
    ASSERT_TRUE(Session().GetDocumentInfo(program, 0, record, status));
    QString cached;
    ASSERT_TRUE(m_operations.GetLatestVersion(record, cached));

    ASSERT_NO_FATAL_FAILURE(ShowFrame());
    ASSERT_NO_FATAL_FAILURE(ClickFolder(folder));
    ASSERT_EQ(m_view->GetItemCount(), 3);
    const int name = ClientView::DefinitionOf(1);
    const auto image = [&](int32_t hDoc) { return m_view->GetItemImage(m_view->FindRowByHandle(hDoc), name); };
    EXPECT_EQ(image(upper), image(lower));
    EXPECT_TRUE(extracted.contains(cached)) << extracted.join(u',').toStdString();
    const int programImage = image(program);
    ASSERT_GE(programImage, 0);
    ASSERT_LT(programImage, m_view->ImageList()->Count());
    EXPECT_EQ(m_view->ImageList()->images.at(programImage).toImage().pixelColor(8, 8), QColor(200, 0, 0));
    EXPECT_NE(programImage, image(upper));
    SetProgramIconExtractor({});
}

TEST_F(ClientViewInFrame, NewDocumentsImportAndMailFromTheListReachTheServer)
{
    const int32_t folder = NewFolder(QStringLiteral("Новые документы"));
    UseDocumentOperations();
    VCreationDialogsUi creationDialogs;
    VDocumentDialogs::SetInstance(&creationDialogs);
    SetAddFilesChooser({});
    SetFileChooserHookForTests(&ChosenFiles);
    struct Restore
    {
        ~Restore()
        {
            SetMailSender({});
            SetFileChooserHookForTests(nullptr);
            VDocumentDialogs::SetInstance(nullptr);
        }
    } restore;
    m_globals.Settings().m_EditAfterAdd = 0;
    QList<VMailMessage> mails;
    SetMailSender([&](const VMailMessage &mail) {
        mails << mail;
        return 0;
    });
    const QString files = TestEnv::MakeDir(QStringLiteral("new-documents"));
    auto write = [&](const QString &name, const QByteArray &content) {
        const QString path = files + u'/' + name;
        TestEnv::WriteFile(path, content);
        return path;
    };
    ShowFrame();
    ClickFolder(folder);
    EXPECT_EQ(m_view->GetItemCount(), 0);

    // With nothing selected the folder's commands are on and mail is off.
    FocusList();
    for (const int command : {VDocListCommand::NewDocument, VDocListCommand::NewInternal, VDocListCommand::NewIncoming,
                              VDocListCommand::NewOutgoing, VDocListCommand::ImportFiles})
        EXPECT_TRUE(m_frame->IsCommandEnabled(command)) << command;
    EXPECT_FALSE(m_frame->IsCommandEnabled(VDocListCommand::SendMail));

    // "Внутренний": the registration dialog names the file; the list shows the new document.
    const QString memo = write(QStringLiteral("записка.txt"), "Прошу выделить помещение");
    UiTest::WhenModal(
        [&](QWidget *dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Регистрация внутреннего документа"));
            UiTest::TypeInto(dialog, VRegDialog::kFileCombo, memo);
            UiTest::TypeInto(dialog, VDlgRegisterBase::kNameId, QStringLiteral("Служебная записка"));
            Accept(dialog, m_answers);
        },
        20000);
    FocusList();
    m_frame->OnCommand(VDocListCommand::NewInternal);
    m_listClock.Settle();
    ASSERT_EQ(RowNames(), QStringList{QStringLiteral("Служебная записка")});
    const VDocumentRecord created = m_view->ItemOf(m_view->RowAt(0))->m_record;
    EXPECT_EQ(created.GetCategory(), 3);
    EXPECT_EQ(Content(created.GetHDoc()), "Прошу выделить помещение");

    // "Новый документ" asks the kind first; cancelling the registration makes nothing.
    bool kindAsked = false;
    bool registrationShown = false;
    UiTest::WhenModal(
        [&](QWidget *kind) {
            kindAsked = true;
            Click(kind, VDlgNewDocument::kInternalId);
            UiTest::WhenModal(
                [&](QWidget *registration) {
                    registrationShown = true;
                    Click(registration, 2);
                },
                20000);
            Click(kind, 1);
        },
        20000);
    FocusList();
    m_frame->OnCommand(VDocListCommand::NewDocument);
    m_listClock.Settle();
    EXPECT_TRUE(kindAsked);
    EXPECT_TRUE(registrationShown);
    EXPECT_EQ(m_view->GetItemCount(), 1);

    // "Импорт файлов...": two chosen files become two documents at once.
    g_chosenFiles = {write(QStringLiteral("смета.txt"), "12 000"), write(QStringLiteral("план.txt"), "этаж 3")};
    bool optionsShown = false;
    UiTest::WhenModal(
        [&](QWidget *options) {
            optionsShown = true;
            Accept(options, m_answers, VDlgAddDocuments::kAddId); // "Добавить"
        },
        20000);
    FocusList();
    m_frame->OnCommand(VDocListCommand::ImportFiles);
    m_listClock.Settle();
    EXPECT_TRUE(optionsShown);
    EXPECT_EQ(RowNames(), (QStringList{QStringLiteral("План"), QStringLiteral("Служебная записка"),
                                       QStringLiteral("Смета")}));
    int32_t estimate = 0;
    for (int position = 0; position < m_view->GetItemCount(); ++position) {
        const VDocumentRecord &record = m_view->ItemOf(m_view->RowAt(position))->m_record;
        if (record.GetName() == QStringLiteral("Смета"))
            estimate = record.GetHDoc();
    }
    EXPECT_EQ(Content(estimate), "12 000");

    // Ctrl+M on the selected rows ("Отправить по e-mail") hands the current
    // files of every selected document to the mail program: a click on the
    // first row, a Shift+click on the last, then the key.
    FocusList();
    const auto clickAt = [this](int position, Qt::KeyboardModifiers keys) {
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, keys,
                          m_view->GetCellRect(position, ClientView::DefinitionOf(1)).center());
    };
    clickAt(0, Qt::NoModifier);
    clickAt(m_view->GetItemCount() - 1, Qt::ShiftModifier);
    ASSERT_EQ(m_view->GetSelectedItems().size(), 3);
    // The window's idle update offers the command for the selection, as it
    // does while the user reaches for the key.
    QTest::qWait(600);
    QTest::keyClick(m_view, Qt::Key_M, Qt::ControlModifier);
    ASSERT_EQ(mails.size(), 1);
    ASSERT_EQ(mails[0].attachments.size(), 3);
    QList<QByteArray> attached;
    for (const VMailAttachment &attachment : mails[0].attachments) {
        QFile file(attachment.path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << attachment.path.toStdString();
        attached << file.readAll();
    }
    std::sort(attached.begin(), attached.end());
    EXPECT_EQ(attached, (QList<QByteArray>{"12 000", QByteArray("Прошу выделить помещение"), QByteArray("этаж 3")}));
    EXPECT_TRUE(mails[0].note.contains(QStringLiteral("Служебная записка"))) << mails[0].note.toStdString();
    EXPECT_EQ(m_answers.Count(), 0) << m_answers.LastText().toStdString();

    // The desktop's mail program that cannot be started is reported.
    SetMailSender({});
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", TestEnv::MakeDir(QStringLiteral("no-programs")).toLocal8Bit());
    m_frame->OnCommand(VDocListCommand::SendMail);
    qputenv("PATH", path);
    ASSERT_EQ(m_answers.Count(), 1);
    EXPECT_TRUE(m_answers.LastText().contains(QStringLiteral("электронной почте"))) << m_answers.LastText().toStdString();

}

// Going to a folder or a document the window has not listed yet (made a
// moment ago by another connection, as the search's "save into folder" and
// the external commands do): the tree's node, the list's folder and the
// list's row all end on the target.
TEST_F(ClientViewInFrame, AGotoReachesWhatTheTreeAndTheListHaveNotListedYet)
{
    // A folder with a folder of its own, shown closed: the tree has not
    // listed what is in it.
    const int32_t orders = NewFolder(QStringLiteral("Заказы"));
    {
        VFolderRecord done;
        VRequestStatus made;
        ASSERT_TRUE(Session().CreateFolder(orders, QStringLiteral("Выполненные"), done, made));
    }
    ShowFrame();
    ClickFolder(m_incoming);
    const auto settle = [this] {
        m_listClock.Settle();
        m_listClock.Settle();
    };
    const auto go = [&](const VObjectLocation &location) {
        m_globals.Context().SendToMainWindow(MakeMessage<&RWM_GOTO_OBJECT>(&location));
        settle();
    };
    const auto treeFolder = [this] {
        const VFolderInfo *info = VFolderTreeBase::ItemData(m_tree->currentItem());
        return info ? info->Handle() : -1;
    };
    const auto selectedDocument = [this] {
        const QList<int> rows = m_view->GetSelectedItems();
        const DocumentListInfoItem *item = rows.size() == 1 ? m_view->ItemOf(rows.first()) : nullptr;
        return item ? item->m_record.GetHDoc() : -1;
    };
    auto other = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
    VRequestStatus status;

    // Hits saved into a folder made in the folder picker, inside the closed
    // folder: the picker asks the main window to read that folder again when
    // it comes back, the saving reads it and goes to the new one, and the
    // search window going down brings the main window back.
    VFolderRecord saved;
    ASSERT_TRUE(other->session->CreateFolder(orders, QStringLiteral("Подборка"), saved, status));
    m_globals.Context().SendToMainWindow(MakeMessage<&RWM_ADD_TO_OI_REFRESH>(VNoParam{}, orders));
    m_globals.Context().SendToMainWindow(MakeMessage<&RWM_REFRESH_BY_HANDLE>(1, orders));
    go(VObjectLocation::Folder(saved.GetHFolder()));
    {
        QWidget search;
        search.show();
        search.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&search));
        FocusList();
        settle();
    }
    EXPECT_EQ(treeFolder(), saved.GetHFolder());
    ASSERT_NE(m_view->CurrentFolder(), nullptr);
    EXPECT_EQ(m_view->CurrentFolder()->GetHFolder(), saved.GetHFolder());

    // A document made in the folder shown, not listed yet.
    ClickFolder(m_incoming);
    const int32_t fresh = NewDocumentWithFile(*other, m_incoming, QStringLiteral("Только что"), "текст");
    go(VObjectLocation::Document(fresh));
    EXPECT_EQ(selectedDocument(), fresh);
    EXPECT_EQ(treeFolder(), m_incoming);

    // A document in a folder made after the tree listed its parent.
    VFolderRecord deeper;
    ASSERT_TRUE(other->session->CreateFolder(m_incoming, QStringLiteral("Вложенная"), deeper, status));
    const int32_t inside = NewDocumentWithFile(*other, deeper.GetHFolder(), QStringLiteral("Внутри"), "текст");
    go(VObjectLocation::Document(inside));
    EXPECT_EQ(treeFolder(), deeper.GetHFolder());
    ASSERT_NE(m_view->CurrentFolder(), nullptr);
    EXPECT_EQ(m_view->CurrentFolder()->GetHFolder(), deeper.GetHFolder());
    EXPECT_EQ(selectedDocument(), inside);
}

// "Отправить по e-mail" (Ctrl+M) hands the letter to the desktop's mail
// program, here a stand-in that fills the terminal with complaints and
// fails at once, fails after a while, or takes the letter. The window goes
// on while it runs, a failure comes as a box when the program ends, and
// nothing it says reaches the terminal.
TEST_F(ClientViewInFrame, AMailProgramThatFailsIsToldWithoutHoldingTheWindow)
{
    UseDocumentOperations();
    VDocumentDialogsUi operationWindows;
    SetMailSender({});
    ShowFrame();
    ClickFolder(m_incoming);
    ASSERT_EQ(m_view->GetItemCount(), 2);
    const QString programs = TestEnv::MakeDir(QStringLiteral("mail-programs"));
    const QString started = programs + QStringLiteral("/started");
    const QString release = programs + QStringLiteral("/release");
    const QString ended = programs + QStringLiteral("/ended");
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(programs) + ":/usr/bin:/bin");
    struct Case
    {
        const char *name;
        bool waits;
        int status;
    };
    for (const Case &one : {Case{"fails at once", false, 3}, Case{"fails after a while", true, 3},
                            Case{"takes the letter", false, 0}}) {
        SCOPED_TRACE(one.name);
        ASSERT_TRUE(TestEnv::WriteStandInProgram(programs, QStringLiteral("xdg-email"), one.waits, one.status));
        const int before = m_answers.Count();
        QByteArray terminal;
        {
            TestEnv::TerminalCapture capture;
            FocusList();
            QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {},
                              m_view->GetCellRect(0, ClientView::DefinitionOf(1)).center());
            // The window's idle update offers the command for the selection.
            QTest::qWait(600);
            QTest::keyClick(m_view, Qt::Key_M, Qt::ControlModifier);
            if (one.waits) {
                // The key came back while the program runs: the window takes
                // the next key, and nothing is told yet.
                EXPECT_TRUE(UiTest::WaitFor([&] { return QFile::exists(started); }, 10000));
                EXPECT_FALSE(QFile::exists(ended));
                QTest::keyClick(m_view, Qt::Key_Down);
                EXPECT_EQ(m_view->GetSelectedItems(), QList<int>{m_view->RowAt(1)}) << "the list took the key meanwhile";
                EXPECT_EQ(m_answers.Count(), before);
                TestEnv::WriteFile(release, {});
            }
            EXPECT_TRUE(UiTest::WaitFor([&] { return QFile::exists(ended); }, 10000)) << "the program ran";
            if (one.status != 0) {
                EXPECT_TRUE(UiTest::WaitFor([&] { return m_answers.Count() > before; }, 10000)) << "a box came";
            } else {
                for (int i = 0; i < 20; ++i)
                    QTest::qWait(10);
            }
            terminal = capture.Restore();
        }
        EXPECT_FALSE(terminal.contains("stand-in complaint")) << terminal.constData();
        if (one.status != 0) {
            ASSERT_EQ(m_answers.Count(), before + 1);
            EXPECT_EQ(m_answers.LastText(), QStringLiteral("Не найдена программа для отправки по {b}электронной почте{n}!"));
        } else {
            EXPECT_EQ(m_answers.Count(), before) << m_answers.LastText().toStdString();
        }
    }
    qputenv("PATH", path);
}

// "Следующий" stores an outgoing card and opens the next one; the user then
// leaves with "Отмена". The document stored is in the list at once, the
// status line shows the list's count and size, not the storing's notice.
// Clipboard text pasted into the list while the temporary folder cannot take
// its file: no document is made on the server, and the user is told which
// file failed and why. (Were the empty file taken, the kind of the new
// document would be asked next; the disk has room again by then.)
TEST_F(ClientViewInFrame, PastedTextTheDiskRefusesMakesNoDocumentAndSaysWhy)
{
    const int32_t folder = NewFolder(QStringLiteral("Вставка"));
    UseDocumentOperations();
    UseCreationDialogs();
    ShowFrame();
    ClickFolder(folder);
    QGuiApplication::clipboard()->setText(QStringLiteral("Протокол совещания\nпункт 1"));
    FocusList();
    std::optional<DiskFull> full;
    full.emplace();
    QTimer accept;
    accept.setInterval(5);
    QObject::connect(&accept, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            full.reset();
            dialog->accept();
        }
    });
    accept.start();
    m_frame->OnCommand(VDocListCommand::Paste);
    accept.stop();
    full.reset();
    VDocumentRecordArray documents;
    VRequestStatus status;
    ASSERT_TRUE(Session().GetDocumentListOfFolder(folder, documents, status));
    EXPECT_EQ(documents.size(), 0) << "nothing made on the server";
    ASSERT_EQ(m_answers.Count(), 1);
    EXPECT_TRUE(m_answers.LastText().startsWith(QStringLiteral("Ошибка при работе с файлом {b}\"")));
    EXPECT_TRUE(m_answers.LastText().endsWith(QStringLiteral("ClipboardText.txt\"{n}\n\n") + FormatSystemError(EFBIG)))
        << m_answers.LastText().toStdString();
}

TEST_F(ClientViewInFrame, AnOutgoingDocumentStoredWithNextIsListedAfterCancel)
{
    const int32_t folder = NewFolder(QStringLiteral("Исходящие письма"));
    UseDocumentOperations();
    UseCreationDialogs();
    const QString letter = TestEnv::MakeDir(QStringLiteral("outgoing")) + QStringLiteral("/письмо.txt");
    TestEnv::WriteFile(letter, "Уважаемые коллеги");
    ShowFrame();
    ClickFolder(folder);
    ASSERT_EQ(m_view->GetItemCount(), 0);

    bool stored = false;
    UiTest::WhenModal(
        [&](QWidget *dialog) {
            UiTest::TypeInto(dialog, VRegDialog::kFileCombo, letter);
            UiTest::TypeInto(dialog, VDlgRegisterBase::kNameId, QStringLiteral("Письмо 1"));
            UiTest::TypeInto(dialog, VDlgRegisterBase::kDocKindId, QStringLiteral("Письмо"));
            UiTest::TypeInto(dialog, VDlgRegisterOutgoing::kCorrespondentId, QStringLiteral("ООО «Север»"));
            Click(dialog, VDlgRegisterOutgoing::kNextId);
            stored = static_cast<VDlgRegisterOutgoing *>(dialog)->StoredCount() == 1;
            Click(dialog, 2);
        },
        20000);
    FocusList();
    m_frame->OnCommand(VDocListCommand::NewOutgoing);
    m_listClock.Settle();
    ASSERT_TRUE(stored) << m_answers.LastText().toStdString();
    EXPECT_EQ(RowNames(), QStringList{QStringLiteral("Письмо 1")});
    const QString status = m_frame->StatusBar()->MessageText();
    EXPECT_TRUE(status.startsWith(QStringLiteral("Документов: 1 "))) << status.toStdString();

    // A click on the row and the file fetched for it (as the preview does):
    // the operation's own text gives way to the list's again.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {},
                      m_view->GetCellRect(0, ClientView::DefinitionOf(1)).center());
    m_listClock.Settle();
    m_frame->OnCommand(VDocListCommand::GetLatest);
    EXPECT_EQ(m_frame->StatusBar()->MessageText(), status);
    EXPECT_EQ(m_answers.Count(), 0) << m_answers.LastText().toStdString();
}

// Shift+F2 acts on the pane that has the focus: in the list it copies the
// document's name, in the tree the folder's path of names; both confirm the
// copy with the short busy notice naming the document or the folder. The key
// goes to the main window as the window system sends it, not to a pane.
TEST_F(ClientViewInFrame, ShiftF2CopiesANameAndConfirmsItWithTheNotice)
{
    const int32_t folder = NewFolder(QStringLiteral("Поставки 2026"));
    NewDocument(folder, QStringLiteral("Договор поставки"), "текст", QStringLiteral(".txt"));
    InstallClipboardNotice();
    struct Restore
    {
        ~Restore() { SetClipboardNoticeHandler({}); }
    } restore;
    ShowFrame();
    ClickFolder(folder);
    SelectAll();
    const struct
    {
        const char *what;
        QWidget *target;
        QString copied;
        QString notice;
    } cases[] = {
        {"the list", m_view, QStringLiteral("Договор поставки"), QStringLiteral("Запомнить имя документа\nДоговор поставки")},
        {"the tree", m_tree, QStringLiteral("Архив\\ Поставки 2026"),
         QStringLiteral("Запомнить имя папки\nПоставки 2026")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QGuiApplication::clipboard()->clear();
        c.target->setFocus();
        // The key passes the window system's queue first: look for the notice
        // on every turn of the event loop until the key has been handled.
        QString shown;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (const VDlgBusy *busy = VBusyIndicator::Window())
                shown = busy->Text();
        });
        look.start(0);
        QTest::keyClick(m_frame->windowHandle(), Qt::Key_F2, Qt::ShiftModifier);
        look.stop();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.copied);
        EXPECT_EQ(shown, c.notice);
        EXPECT_EQ(VBusyIndicator::Window(), nullptr) << "the notice goes by itself";
    }
    EXPECT_EQ(m_answers.Count(), 0) << m_answers.LastText().toStdString();
}

TEST_F(ClientViewInFrame, TheListsDeleteRemovesTheDocumentAndItsCopyAndTheDocumentCommandsAreOffered)
{
    CacheFolders folders;
    auto cache = folders.Open();
    LocalFileManager *files = cache.get();
    m_globals.Context().SetFileCache(VAdoptOwned<VFileCacheInterface>(cache.release()));
    VDocListOperations operations;
    ClientView::SetOperations(&operations);
    m_globals.Settings().m_ConfirmDelete = 1;
    VFolderTreeCtrl::RegisterPaneControl();
    auto screen = std::make_shared<FakeScreen>();
    auto clock = std::make_shared<FakeClock>();
    auto tray = std::make_shared<FakeTray>();
    m_frame = std::make_unique<CMainFrame>(VFrameDesktop{screen, clock, tray});
    m_frame->CreateAndShow(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    auto *view = qobject_cast<ClientView *>(static_cast<VPaneView *>(m_frame->GetPaneWindow(kPaneRightView))->Control());
    auto *tree = qobject_cast<VFolderTreeCtrl *>(static_cast<VPaneView *>(m_frame->GetPaneWindow(kPaneLeftView))->Control());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(tree, nullptr);
    m_listClock.Settle();
    QTreeWidgetItem *incoming = FolderNode(tree, m_incoming);
    ASSERT_NE(incoming, nullptr);
    tree->scrollToItem(incoming);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(incoming).center());
    m_listClock.Settle();
    ASSERT_EQ(view->GetItemCount(), 2);

    view->setFocus();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->GetCellRect(0, ClientView::DefinitionOf(1)).center());
    VDocumentRecord record = view->ItemOf(view->RowAt(0))->m_record;
    for (int id : {VDocListCommand::Print, VDocListCommand::Paste, VDocListCommand::CopyDocument,
                   VDocListCommand::Delete})
        EXPECT_TRUE(m_frame->IsCommandEnabled(id)) << id;
    // Replacing the content is for the holder.
    EXPECT_FALSE(m_frame->IsCommandEnabled(VDocListCommand::ReplaceContent));

    QString copy;
    ASSERT_TRUE(operations.GetLatestVersion(record, copy));
    ASSERT_TRUE(QFileInfo::exists(copy));
    m_answers.Answer(VMB::IdYes);
    QTest::keyClick(view, Qt::Key_Delete);
    ASSERT_EQ(m_answers.Count(), 1);
    EXPECT_EQ(m_answers.LastText(), QStringLiteral("Удалить документ {b}\"%1\"{n}?").arg(record.GetName()));
    EXPECT_EQ(view->GetItemCount(), 1);
    EXPECT_LT(view->FindRowByHandle(record.GetHDoc()), 0);
    VDocumentRecord onServer;
    VRequestStatus status;
    EXPECT_FALSE(m_globals.Context().ServerSession()->GetDocumentInfo(record.GetHDoc(), 0, onServer, status));
    EXPECT_FALSE(QFileInfo::exists(copy)) << "the copy went after the server's delete";
    EXPECT_FALSE(files->Lookup({record.GetHDoc(), record.GetEdition()}));
    ClientView::SetOperations(nullptr);
}

// The status bar's first pane tells the folder's count and size whatever
// happened in between, and the recently used documents follow a rename and a
// deletion of a document opened before.
TEST_F(ClientViewInFrame, TheStatusBarAndTheRecentDocumentsFollowTheFolder)
{
    UseDocumentOperations();
    VDocumentDialogsUi operationWindows;
    m_globals.Settings().m_ConfirmDelete = 0;
    const int32_t folder = NewFolder(QStringLiteral("Кварц-счёт"));
    const int32_t first = NewDocument(folder, QStringLiteral("Первый"), QByteArray(300, 'a'), QStringLiteral(".txt"));
    NewDocument(folder, QStringLiteral("Второй"), QByteArray(59, 'b'), QStringLiteral(".txt"));
    ShowFrame();
    ASSERT_FALSE(HasFatalFailure());
    ClickFolder(folder);
    ASSERT_EQ(m_view->GetItemCount(), 2);
    VStatusBar *status = m_frame->StatusBar();
    ASSERT_NE(status, nullptr);
    const QString two = QStringLiteral("Документов: 2     |     359 байт(ов)     ");
    EXPECT_EQ(status->MessageText(), two);

    // A row clicked and opened: the count stays.
    const auto clickRow = [&](int32_t hDoc) {
        const int row = m_view->FindRowByHandle(hDoc);
        ASSERT_GE(row, 0);
        FocusList();
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {},
                          m_view->GetCellRect(m_view->FindItem(row), ClientView::DefinitionOf(1)).center());
        QCoreApplication::processEvents();
    };
    clickRow(first);
    EXPECT_EQ(status->MessageText(), two);
    m_frame->OnCommand(VDocListCommand::View);
    ASSERT_TRUE(UiTest::WaitFor([&] { return QFile::exists(m_editorLog); }, 10000)) << "the editor ran";
    EXPECT_EQ(status->MessageText(), two);
    VHistoryComboBox *recent = m_frame->RecentDocuments();
    ASSERT_NE(recent, nullptr);
    const auto recentTexts = [&] {
        QStringList texts;
        for (int i = 0; i < recent->count(); ++i)
            texts << recent->itemText(i);
        return texts;
    };
    ASSERT_TRUE(recentTexts().contains(QStringLiteral("Первый.txt")));
    EXPECT_EQ(recent->currentText(), QStringLiteral("Первый.txt"));

    // Another row selected: the box no longer names the first document;
    // back on it, the box shows it again.
    clickRow(m_view->ItemOf(m_view->RowAt(m_view->FindItem(m_view->FindRowByHandle(first)) == 0 ? 1 : 0))
                 ->m_record.GetHDoc());
    EXPECT_NE(recent->currentText(), QStringLiteral("Первый.txt"));
    clickRow(first);
    EXPECT_EQ(recent->currentText(), QStringLiteral("Первый.txt"));

    // Renamed with F2: the recent entry takes the new name.
    UiTest::WhenModal([&](QWidget *dialog) {
        auto *name = FindControlAs<QLineEdit>(dialog, VDlgRenameDocument::kNewNameId);
        ASSERT_NE(name, nullptr);
        name->clear();
        name->setFocus();
        UiTest::TypeText(name, QStringLiteral("Первый исправленный"));
        QTest::mouseClick(FindControl(dialog, 1), Qt::LeftButton);
    });
    clickRow(first);
    QTest::keyClick(m_view, Qt::Key_F2);
    EXPECT_FALSE(recentTexts().contains(QStringLiteral("Первый.txt")));
    EXPECT_TRUE(recentTexts().contains(QStringLiteral("Первый исправленный.txt")));
    EXPECT_EQ(recent->currentText(), QStringLiteral("Первый исправленный.txt"));
    EXPECT_EQ(status->MessageText(), two);

    // Deleted: the entry leaves the recent documents, the count follows.
    clickRow(first);
    QTest::keyClick(m_view, Qt::Key_Delete);
    ASSERT_EQ(m_view->GetItemCount(), 1);
    EXPECT_FALSE(recentTexts().contains(QStringLiteral("Первый исправленный.txt")));
    EXPECT_EQ(status->MessageText(), QStringLiteral("Документов: 1     |     59 байт(ов)     "));

    // The folder's last document deleted: nothing is counted any more.
    clickRow(m_view->ItemOf(m_view->RowAt(0))->m_record.GetHDoc());
    QTest::keyClick(m_view, Qt::Key_Delete);
    ASSERT_EQ(m_view->GetItemCount(), 0);
    EXPECT_EQ(status->MessageText(), QString());
    for (const auto &question : m_answers.Questions())
        ADD_FAILURE() << "asked: " << question.text.toStdString();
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
    VFolderRecord folder;
    folder.SetHFolder(m_incoming);
    m_frame->Broadcast(MakeMessage<&RWM_TREE_ITEM_SELECTED>(0, &folder));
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

    // The card of an incoming document: its sheet shows the renamed
    // document; closed with Cancel.
    view->setFocus();
    for (int shown = 0; shown < view->GetItemCount(); ++shown) {
        if (view->RowAt(shown) == view->FindRowByHandle(hDoc))
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->GetCellRect(shown, ClientView::DefinitionOf(1)).center());
    }
    ASSERT_TRUE(view->IsCommandEnabled(VDocListCommand::Card));
    bool sheetShown = false;
    QStringList texts;
    UiTest::WhenModal([&](QWidget *window) {
        auto *sheet = qobject_cast<VPropertySheet *>(window);
        if (!sheet) {
            window->close();
            return;
        }
        sheetShown = true;
        texts << sheet->windowTitle();
        for (QLineEdit *edit : sheet->findChildren<QLineEdit *>())
            texts << edit->text();
        sheet->Button(VPropertySheet::IdCancel)->click();
    });
    view->OnCmdMsg(VDocListCommand::Card);
    EXPECT_TRUE(sheetShown);
    EXPECT_TRUE(texts.join(u'|').contains(newName)) << texts.join(u'|').toStdString();
    VDocumentDialogs::SetInstance(nullptr);
    ClientView::SetOperations(nullptr);
}

// A copy made with "Копировать" counts in its folder's node in the tree at
// once, as a deletion does; the tree does not go on showing the old number.
TEST_F(ClientViewInFrame, ACopyMadeFromTheListCountsInItsFoldersNodeAtOnce)
{
    UseDocumentOperations();
    VCreationDialogsUi cards;
    VDocumentDialogs::SetInstance(&cards);
    const int32_t folder = NewFolder(QStringLiteral("Копии"));
    NewDocument(folder, QStringLiteral("Образец"), "1", QStringLiteral(".txt"));
    ASSERT_NO_FATAL_FAILURE(ShowFrame());
    ASSERT_NO_FATAL_FAILURE(ClickFolder(folder));
    ASSERT_EQ(m_view->GetItemCount(), 1);
    QTreeWidgetItem *node = FolderNode(m_tree, folder);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->text(0).endsWith(QStringLiteral("(1)"))) << node->text(0).toStdString();

    FocusList();
    m_view->SelectItems(0, 0, 0);
    UiTest::WhenModal([](QWidget *dialog) { QTest::mouseClick(FindControl(dialog, 1), Qt::LeftButton); });
    m_frame->OnCommand(VDocListCommand::CopyDocument);
    m_listClock.Settle();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_view->GetItemCount(), 2);
    EXPECT_TRUE(node->text(0).endsWith(QStringLiteral("(2)"))) << node->text(0).toStdString();
    VDocumentDialogs::SetInstance(nullptr);
}

// The folder's node counts what the list shows on every fill, the first
// included: a document added from another connection after the tree read the
// folder is counted as soon as the folder is listed, with no F5 on the tree.
TEST_F(ClientViewInFrame, AFoldersNodeCountsWhatItsFirstListShows)
{
    const int32_t folder = NewFolder(QStringLiteral("Проба"));
    for (const char *name : {"Первый", "Второй", "Третий"})
        NewDocument(folder, QString::fromUtf8(name), "1", QStringLiteral(".txt"));
    ASSERT_NO_FATAL_FAILURE(ShowFrame());
    QTreeWidgetItem *node = FolderNode(m_tree, folder);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->text(0).endsWith(QStringLiteral("(3)"))) << node->text(0).toStdString();

    NewDocument(folder, QStringLiteral("Четвёртый"), "4", QStringLiteral(".txt"));
    ASSERT_NO_FATAL_FAILURE(ClickFolder(folder));
    EXPECT_EQ(m_view->GetItemCount(), 4);
    EXPECT_TRUE(node->text(0).endsWith(QStringLiteral("(4)"))) << node->text(0).toStdString();
}

// In the main window the list's context menu shows each command with the
// text and key the user knows, whatever the main menu calls it, and F5 in
// the list reads the folder again.
TEST_F(ClientViewInFrame, TheListsContextMenuNamesItsCommandsAndF5ReadsTheFolderAgain)
{
    UseDocumentOperations();
    const int32_t folder = NewFolder(QStringLiteral("Меню списка"));
    NewDocument(folder, QStringLiteral("Первый"), "1", QStringLiteral(".txt"));
    ASSERT_NO_FATAL_FAILURE(ShowFrame());
    ASSERT_NO_FATAL_FAILURE(ClickFolder(folder));
    ASSERT_EQ(m_view->GetItemCount(), 1);

    namespace C = VDocListCommand;
    const QMap<int, QString> expected{
        {C::Edit, QStringLiteral("Редактировать\tF4")},
        {C::View, QStringLiteral("Просмотр\tEnter")},
        {C::Rights, QStringLiteral("Права доступа...")},
        {C::OpenWith, QStringLiteral("Открыть при помощи ...")},
        {C::Rename, QStringLiteral("Переименовать\tF2")},
        {C::Delete, QStringLiteral("Удалить\tDel")},
        {C::Card, QStringLiteral("Карточка...\tAlt-Shift-Enter")},
        {C::Properties, QStringLiteral("Свойства...\tAlt-Enter")},
    };
    std::unique_ptr<QMenu> menu(m_view->BuildContextMenu(m_view->GetCellRect(0, ClientView::DefinitionOf(1)).center()));
    ASSERT_TRUE(menu);
    QMap<int, QString> shown;
    for (QAction *action : menu->actions()) {
        if (expected.contains(action->data().toInt()))
            shown.insert(action->data().toInt(), action->text());
    }
    EXPECT_EQ(shown, expected);

    NewDocument(folder, QStringLiteral("Второй"), "2", QStringLiteral(".txt"));
    FocusList();
    QTest::keyClick(m_view, Qt::Key_F5);
    m_listClock.Settle();
    EXPECT_EQ(RowNames(), (QStringList{QStringLiteral("Второй"), QStringLiteral("Первый")}));
}

// The list exports from "Сервис" while it is the pane the user works in,
// also when the menu bar has taken the focus to be walked with the keys,
// and from its own context menu.
TEST_F(ClientViewInFrame, TheListExportsFromTheServiceMenuAndFromItsContextMenu)
{
    const int32_t folder = NewFolder(QStringLiteral("Выгрузка"));
    NewDocument(folder, QStringLiteral("Отчет"), "1", QStringLiteral(".txt"));
    ASSERT_NO_FATAL_FAILURE(ShowFrame());
    ASSERT_NO_FATAL_FAILURE(ClickFolder(folder));
    QList<CReportCtrl *> exported;
    CReportCtrl::SetExcelExportHandler([&](CReportCtrl *list) { exported.append(list); });
    struct Restore
    {
        ~Restore() { CReportCtrl::SetExcelExportHandler(nullptr); }
    } restore;
    QAction *exportAction = FindMenuCommand(m_frame->menuBar()->actions(), ID_EXPORT_TO_EXCEL);
    ASSERT_NE(exportAction, nullptr);

    for (const bool walkingTheMenus : {false, true}) {
        SCOPED_TRACE(walkingTheMenus);
        FocusList();
        m_view->SelectItems(0, 0, 0);
        if (walkingTheMenus) {
            m_frame->menuBar()->setFocus(Qt::MenuBarFocusReason);
            ASSERT_TRUE(UiTest::WaitFor([this] { return QApplication::focusWidget() == m_frame->menuBar(); }));
        }
        m_frame->UpdateCommandUi();
        EXPECT_TRUE(exportAction->isEnabled());
        exported.clear();
        m_frame->OnCommand(ID_EXPORT_TO_EXCEL);
        EXPECT_EQ(exported, QList<CReportCtrl *>{m_view});
    }

    FocusList();
    std::unique_ptr<QMenu> menu(m_view->BuildContextMenu(m_view->GetCellRect(0, ClientView::DefinitionOf(1)).center()));
    ASSERT_TRUE(menu);
    QAction *fromMenu = menu->actions().last();
    EXPECT_EQ(fromMenu->text(), QStringLiteral("Экспорт в Excel"));
    exported.clear();
    m_view->RunCommand(fromMenu->data().toInt());
    EXPECT_EQ(exported, QList<CReportCtrl *>{m_view});
}

// The templates folder as the tree shows it: its nodes and their labels.
struct TemplateNodes
{
    QList<QTreeWidgetItem *> nodes;
    QStringList texts;
    int topLevel = 0;
};

TemplateNodes NodesOfFolder(QTreeWidget *tree, int32_t handle)
{
    TemplateNodes found;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const VFolderInfo *info = VFolderTreeBase::ItemData(*it);
        if (info && info->Handle() == handle) {
            found.nodes << *it;
            found.texts << (*it)->text(0);
            found.topLevel += (*it)->parent() ? 0 : 1;
        }
    }
    return found;
}

// The program started again with the templates folder as its last folder
// opens it where it is, in the archive, without a second "Шаблоны" at the top.
TEST_F(ClientViewInFrame, StartingInTheTemplatesFolderOpensItInTheArchiveOnce)
{
    VServerInfoRecord info;
    VRequestStatus status;
    ASSERT_TRUE(Session().GetServerInfo(info, status));
    const int32_t templates = info.GetHTemplatesFolder();
    ASSERT_GT(templates, 0);
    m_globals.Settings().m_firstStart = 0;
    m_globals.Settings().m_ShowTemplateFolder = 0;
    m_globals.Settings().m_GotoHomeDirAtLogin = 0;
    m_globals.Settings().m_LastUsedFolder = templates;
    ASSERT_NO_FATAL_FAILURE(ShowFrame());
    const TemplateNodes shown = NodesOfFolder(m_tree, templates);
    ASSERT_EQ(shown.nodes.size(), 1) << shown.texts.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(shown.topLevel, 0);
    EXPECT_EQ(m_tree->currentItem(), shown.nodes.first());
}

// With the templates folder shown at the top as well, a template deleted
// in the list is no longer counted by either of its nodes.
TEST_F(ClientViewInFrame, ATemplateDeletedInTheListLeavesEveryNodeOfItsFolderCountingRight)
{
    UseDocumentOperations();
    VServerInfoRecord info;
    VRequestStatus status;
    ASSERT_TRUE(Session().GetServerInfo(info, status));
    const int32_t templates = info.GetHTemplatesFolder();
    const int32_t made = NewDocument(templates, QStringLiteral("Бланк"), "бланк", QStringLiteral(".txt"));
    m_globals.Settings().m_firstStart = 0;
    m_globals.Settings().m_ShowTemplateFolder = 1;
    m_globals.Settings().m_ConfirmDelete = 0;
    ASSERT_NO_FATAL_FAILURE(ShowFrame());
    QTreeWidgetItem *archive = FolderNode(m_tree, m_root);
    ASSERT_NE(archive, nullptr);
    archive->setExpanded(true);
    TemplateNodes shown = NodesOfFolder(m_tree, templates);
    ASSERT_EQ(shown.nodes.size(), 2);
    EXPECT_EQ(shown.topLevel, 1);
    EXPECT_EQ(shown.texts.first(), shown.texts.last());
    const QString before = shown.texts.first();

    ASSERT_NO_FATAL_FAILURE(ClickFolder(templates));
    FocusList();
    ASSERT_NO_FATAL_FAILURE(ClickRowOf(made));
    QTest::keyClick(m_view, Qt::Key_Delete);
    QCoreApplication::processEvents();
    ASSERT_LT(m_view->FindRowByHandle(made), 0);
    shown = NodesOfFolder(m_tree, templates);
    ASSERT_EQ(shown.nodes.size(), 2);
    EXPECT_NE(shown.texts.first(), before);
    EXPECT_EQ(shown.texts.first(), shown.texts.last());
}

// The items of a menu and its submenus that carry a command without a text
// a person could read: empty, or the "???" of a command no menu names.
QStringList UnnamedCommands(const QMenu &menu, const QString &where)
{
    QStringList unnamed;
    for (const QAction *action : menu.actions()) {
        if (action->isSeparator())
            continue;
        if (action->menu()) {
            unnamed << UnnamedCommands(*action->menu(), where + QStringLiteral(" > ") + action->text());
            continue;
        }
        if (action->text().trimmed().isEmpty() || action->text().contains(QStringLiteral("???")))
            unnamed << QStringLiteral("%1: %2 \"%3\"").arg(where).arg(action->data().toInt()).arg(action->text());
    }
    return unnamed;
}

// Every menu of the main window with the administration open names each of
// its commands: the menu bar, the folder tree's and the list's context
// menus, those of every node of the administration tree and of its list's
// rows, and the rows of "Ресурсы, доступные пользователю/группе".
TEST_F(ClientViewInFrame, EveryMenuOfTheWindowAndTheAdministrationNamesEachCommand)
{
    const int32_t folder = NewFolder(QStringLiteral("Сметы"));
    NewDocument(folder, QStringLiteral("Смета"), "1", QStringLiteral(".txt"));
    int32_t petrova = 0;
    VRequestStatus status;
    ASSERT_TRUE(Session().FindUserByName(QStringLiteral("petrova"), petrova, status));
    {
        int32_t classId = 0;
        VAccessRights rights;
        ASSERT_TRUE(Session().GetObjectSecurityClass(VURL().MakeFolder(folder), classId, status));
        ASSERT_TRUE(Session().GetAccessRights(classId, rights, status));
        rights.GetRightArray(16)->append(VRightEntry(petrova, 1));
        ASSERT_TRUE(Session().SetObjectAccessRights(VURL().MakeFolder(folder), rights, status))
            << status.GetText().toStdString();
    }
    VDocumentDialogsUi operationWindows;
    VAdminViews::RegisterPaneControls();
    struct Uninstall
    {
        ~Uninstall() { InstallWorkLogViewer(false); }
    } uninstall;
    ASSERT_NO_FATAL_FAILURE(ShowFrame());
    ASSERT_NO_FATAL_FAILURE(ClickFolder(folder));
    QStringList unnamed;

    for (QAction *top : m_frame->menuBar()->actions())
        if (top->menu())
            unnamed << UnnamedCommands(*top->menu(), top->text());

    QMenu treeMenu;
    m_tree->BuildContextMenu(treeMenu);
    unnamed << UnnamedCommands(treeMenu, QStringLiteral("дерево папок"));
    FocusList();
    const QPoint onRow = m_view->GetCellRect(0, ClientView::DefinitionOf(1)).center();
    for (const QPoint &at : {onRow, QPoint(10, m_view->viewport()->height() - 5)}) {
        std::unique_ptr<QMenu> menu(m_view->BuildContextMenu(at));
        ASSERT_TRUE(menu);
        unnamed << UnnamedCommands(*menu, QStringLiteral("список документов"));
    }

    auto *adminTree = qobject_cast<VAdminTreeCtrl *>(
        static_cast<VPaneView *>(m_frame->GetPaneWindow(kPaneAdminTree))->Control());
    auto *adminList = qobject_cast<VAdminListCtrl *>(
        static_cast<VPaneView *>(m_frame->GetPaneWindow(kPaneAdminList))->Control());
    ASSERT_NE(adminTree, nullptr);
    ASSERT_NE(adminList, nullptr);
    QList<QTreeWidgetItem *> nodes;
    for (int i = 0; i < adminTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = adminTree->topLevelItem(i);
        nodes << top;
        adminTree->LoadNodeChildren(VAdminTreeCtrl::NodeHandle(top));
        for (int j = 0; j < top->childCount(); ++j)
            nodes << top->child(j);
    }
    ASSERT_GT(nodes.size(), 3);
    for (QTreeWidgetItem *node : nodes) {
        const QString where = QStringLiteral("администрирование: ") + node->text(0);
        if (std::unique_ptr<QMenu> menu(adminTree->BuildContextMenu(node)); menu)
            unnamed << UnnamedCommands(*menu, where);
        adminTree->SelectNode(VAdminTreeCtrl::NodeHandle(node));
        UiTest::WaitFor([&] { return adminList->GetItemCount() > 0; }, 1000);
        adminList->SelectItems(0, adminList->GetItemCount() - 1, 1);
        if (std::unique_ptr<QMenu> menu(adminList->BuildContextMenu()); menu)
            unnamed << UnnamedCommands(*menu, where + QStringLiteral(", пустое место списка"));
        if (adminList->GetItemCount() > 0) {
            adminList->SelectItems(0, 0, 0);
            if (std::unique_ptr<QMenu> menu(adminList->BuildContextMenu()); menu)
                unnamed << UnnamedCommands(*menu, where + QStringLiteral(", строка списка"));
        }
    }

    // The row of a folder open to the user: its first command opens the
    // folder's rights.
    VDlgUserGroupRights resources(petrova, m_frame.get());
    resources.show();
    VAdminListCtrl *rows = resources.List();
    ASSERT_TRUE(UiTest::WaitFor([&] { return rows->GetItemCount() > 0; }));
    rows->SelectItems(0, 0, 0);
    std::unique_ptr<QMenu> rowMenu(rows->BuildContextMenu());
    ASSERT_TRUE(rowMenu);
    EXPECT_EQ(rowMenu->actions().value(0)->text(), QStringLiteral("Права доступа"));
    unnamed << UnnamedCommands(*rowMenu, QStringLiteral("Ресурсы, доступные пользователю/группе"));
    resources.reject();

    EXPECT_EQ(unnamed, QStringList());
}

// "Администратор" → "Протоколы работы..." shows the log of what the pane with
// the focus shows: the folder of the tree, the document of the list.
TEST_F(ClientViewInFrame, TheWorkLogCommandShowsTheLogOfTheFolderOrDocumentInFocus)
{
    const int32_t folder = NewFolder(QStringLiteral("Журналы"));
    const int32_t document = NewDocument(folder, QStringLiteral("Приказ"), "1", QStringLiteral(".txt"));
    VDocumentDialogsUi operationWindows;
    InstallDocumentDialogs();
    InstallWorkLogViewer(true);
    QStringList shown;
    SetWorkLogViewer([&](const VWorkLogQuery &query, QWidget *) { shown << query.object.GetText(); });
    struct Uninstall
    {
        ~Uninstall() { InstallWorkLogViewer(false); }
    } uninstall;
    ASSERT_NO_FATAL_FAILURE(ShowFrame());
    ASSERT_NO_FATAL_FAILURE(ClickFolder(folder));
    QAction *workLog = FindMenuCommand(m_frame->menuBar()->actions(), 32816);
    ASSERT_NE(workLog, nullptr);

    m_tree->setFocus();
    QCoreApplication::processEvents();
    m_frame->UpdateCommandUi();
    ASSERT_TRUE(workLog->isEnabled());
    workLog->trigger();
    EXPECT_EQ(shown, QStringList{VURL().MakeFolder(folder).GetText()});

    FocusList();
    m_view->SelectItems(0, 0, 0);
    shown.clear();
    workLog->trigger();
    EXPECT_EQ(shown, QStringList{VURL().MakeDocument(document, 0).GetText()});
}

// A double click on a row of "Список занятых документов" closes the list
// and shows the document in its folder, its row alone selected.
TEST_F(ClientViewInFrame, ADoubleClickInTheCheckedOutListShowsTheDocumentInItsFolder)
{
    InstallCheckedDocuments();
    struct Uninstall
    {
        ~Uninstall() { InstallCheckedDocuments(false); }
    } uninstall;
    const int32_t shown = NewFolder(QStringLiteral("Показанная"));
    NewDocument(shown, QStringLiteral("Чужой"), "1", QStringLiteral(".txt"));
    const int32_t home = NewFolder(QStringLiteral("Рабочая"));
    NewDocument(home, QStringLiteral("Первый"), "1", QStringLiteral(".txt"));
    const int32_t held = NewDocument(home, QStringLiteral("Длинное название занятого документа для подсказки"), "2",
                                     QStringLiteral(".txt"));
    NewDocument(home, QStringLiteral("Третий"), "3", QStringLiteral(".txt"));
    VTakeRecord take;
    take.SetDocument(VURL().MakeDocument(held, 0));
    VRequestStatus status;
    ASSERT_TRUE(Session().TakeDocument(take, status)) << status.GetText().toStdString();
    ASSERT_NO_FATAL_FAILURE(ShowFrame());
    ASSERT_NO_FATAL_FAILURE(ClickFolder(shown));

    bool clicked = false;
    UiTest::WhenModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<VCheckedDocsDlg *>(modal);
        ASSERT_NE(dialog, nullptr);
        VAdminListCtrl *list = dialog->List();
        ASSERT_TRUE(UiTest::WaitFor([list] { return list->GetItemCount() == 1; }));
        // As a person does it: a click on the row, then the double click.
        const QPoint cell(40, list->RowHeight() / 2);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell);
        clicked = true;
    });
    m_frame->ShowCheckedOutDocuments(0);
    ASSERT_TRUE(clicked);
    m_listClock.Settle();
    ASSERT_NE(m_view->CurrentFolder(), nullptr);
    EXPECT_EQ(m_view->CurrentFolder()->GetHFolder(), home) << "the folder request was made";
    QList<int32_t> selected;
    for (int row = m_view->GetNextSelectedItem(-1); row >= 0; row = m_view->GetNextSelectedItem(row))
        selected << m_view->ItemOf(row)->m_record.GetHDoc();
    EXPECT_EQ(selected, QList<int32_t>{held});
    const VFolderInfo *inTree = VFolderTreeBase::ItemData(m_tree->currentItem());
    ASSERT_NE(inTree, nullptr);
    EXPECT_EQ(inTree->Handle(), home);
}

// "Вид" -> "Поля..." while the folder tree has the focus brings up the
// document list's column settings, as a right click on the list's header
// does; with choosing columns forbidden in the settings nothing comes up.
TEST_F(ClientViewInFrame, FieldsFromTheFolderTreeBringUpTheListsColumnSettings)
{
    ASSERT_NO_FATAL_FAILURE(ShowFrame());
    constexpr int kFields = 32819;
    QWidget *settings = m_view->Header()->ViewSettings();
    ASSERT_NE(settings, nullptr);
    ASSERT_FALSE(settings->isVisible());

    VClientSettings::Instance()->m_EnableSetColumns = 0;
    m_tree->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(m_frame->IsCommandEnabled(kFields));
    m_frame->OnCommand(kFields);
    EXPECT_FALSE(settings->isVisible());

    VClientSettings::Instance()->m_EnableSetColumns = 1;
    m_tree->setFocus();
    QCoreApplication::processEvents();
    m_frame->OnCommand(kFields);
    EXPECT_TRUE(settings->isVisible());
    // Asked again, it stays up.
    m_frame->OnCommand(kFields);
    EXPECT_TRUE(settings->isVisible());
    settings->hide();

    // With the list in front, "Вид" -> "Поля..." is offered too and brings
    // up the same settings.
    FocusList();
    QAction *fields = FindMenuCommand(m_frame->menuBar()->actions(), kFields);
    ASSERT_NE(fields, nullptr);
    m_frame->UpdateCommandUi();
    EXPECT_TRUE(fields->isEnabled());
    fields->trigger();
    EXPECT_TRUE(settings->isVisible());
    settings->hide();
}

// What the session logs while it lives.
class SessionLog
{
public:
    SessionLog()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(Handler);
        s_previous = m_previous;
        // The session's notes are off unless asked for.
        QLoggingCategory::setFilterRules(QStringLiteral("tessivo.session.warning=true"));
    }
    ~SessionLog()
    {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(m_previous);
    }
    static const QStringList &Lines() { return s_lines; }

private:
    static void Handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (context.category && QByteArray(context.category) == "tessivo.session")
            s_lines << text;
        else if (s_previous)
            s_previous(type, context, text);
    }
    QtMessageHandler m_previous = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_lines;
};

// The main window over a connection whose answers the test can slow down:
// the window is set up at full speed, then one transfer crawls.
class ClientViewInFrameOverSlowLink : public ClientViewInFrame
{
protected:
    // How late the server's bytes come: an upload waits for an answer to
    // every block; a download streams, so each lot of its bytes waits.
    struct Delays
    {
        std::chrono::milliseconds answer;
        std::chrono::milliseconds piece;
    };
    static constexpr Delays kSlowAnswers{std::chrono::milliseconds(100), std::chrono::milliseconds(0)};
    static constexpr Delays kSlowStream{std::chrono::milliseconds(0), std::chrono::milliseconds(30)};

    void SetUp() override
    {
        ClientViewInFrame::SetUp();
        if (HasFatalFailure())
            return;
        m_proxy = std::make_unique<SlowProxy>(m_server.Server().Port(), std::chrono::milliseconds(0),
                                              std::chrono::milliseconds(0));
        m_link = std::make_unique<TestClient>();
        auto socket = std::make_unique<VNetSocketIO>();
        ASSERT_EQ(socket->Open(QStringLiteral("127.0.0.1"), m_proxy->Port(), 0), 0);
        m_link->io = std::move(socket);
        m_link->session = std::make_unique<VServerSession>(m_link->io.get());
        ASSERT_TRUE(m_link->session->Login(QStringLiteral("admin"), ServerFixture::Password(), 1, 260, m_link->userId,
                                           m_link->userHandle, m_link->status))
            << m_link->status.GetText().toStdString();
        m_globals.Context().SetServerSession(VAdoptOwned(m_link->session.release()));
    }

    struct Seen
    {
        int listPaints = 0;        // paints of the list while the transfer ran
        int blocks = -1;           // the blocks the transfer announced
        int barMaximum = -1;       // the end of the progress bar's range meanwhile
        QList<int> barValues;      // the progress bar after each block
        int requestsBegun = 0;     // requests begun while the blocks went
        QSize listBefore;          // the list's size before the transfer
        QSize listAtEnd;           // and when its last block was done
    };

    // Runs a transfer with the server's bytes late. After its first block
    // the user makes the main window smaller by its corner; `whilePainted`
    // runs at each paint of the list meanwhile and `atPhase` after each
    // progress report of the session.
    Seen Transfer(const Delays &delays, const std::function<void()> &transfer,
                  const std::function<void()> &whilePainted = {}, const std::function<void(int32_t)> &atPhase = {})
    {
        Seen seen;
        seen.listBefore = m_view->size();
        VServerSession &session = Session();
        QProgressBar *bar = m_frame->StatusBar()->Progress();
        UiTest::EventSpy paints(m_view->viewport(), QEvent::Paint, [&] {
            if (session.BusyCount() == 0)
                return;
            ++seen.listPaints;
            if (whilePainted)
                whilePainted();
        });
        VSessionProgressCallback frame = session.SetProgressCallback({});
        session.SetProgressCallback([&](int32_t phase, int32_t value) {
            if (frame)
                frame(phase, value);
            if (phase == VServerSession::PhaseRequestBegins && session.IsTransferring())
                ++seen.requestsBegun;
            if (phase == VServerSession::PhaseTransferBegins) {
                seen.blocks = value;
                seen.barMaximum = bar->maximum();
            }
            if (phase == VServerSession::PhaseBlockDone) {
                seen.barValues << bar->value();
                // Through the window system, as a window manager resizes.
                if (seen.barValues.size() == 1)
                    m_frame->windowHandle()->resize(m_frame->width() - 120, m_frame->height() - 60);
            }
            if (phase == VServerSession::PhaseTransferEnds)
                seen.listAtEnd = m_view->size();
            if (atPhase)
                atPhase(phase);
        });
        m_proxy->SetDelays(delays.answer, delays.piece);
        transfer();
        m_proxy->SetDelays(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
        session.SetProgressCallback(frame);
        return seen;
    }

    // A document of the folder whose content goes up in `blocks` blocks.
    int32_t EmptyDocument(int32_t folder)
    {
        VDocumentRecord given;
        given.SetName(QStringLiteral("Скан"));
        given.SetExtension(QStringLiteral(".bin"));
        given.SetHFolder(folder);
        VDocumentRecord stored;
        VRequestStatus created;
        EXPECT_TRUE(Session().CreateDocument(given, stored, created)) << created.GetText().toStdString();
        return stored.GetHDoc();
    }
    // Sends the content up in the smallest blocks.
    void Upload(int32_t hDoc, const QByteArray &content)
    {
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        ASSERT_EQ(file.write(content), content.size());
        ASSERT_TRUE(file.flush());
        Session().SetUploadBlockSize(VServerSession::kMinUploadBlock);
        VRequestStatus status;
        EXPECT_TRUE(Session().PutDocumentFile(hDoc, file, QString(), QDateTime(), VUploadHeader::FlagFirstFile, status))
            << status.GetText().toStdString();
    }

    std::unique_ptr<SlowProxy> m_proxy;
    std::unique_ptr<TestClient> m_link;
};

// A long upload or download (fetching a document's file to view it): the
// window follows a change of its size and repaints while the blocks go, the
// status bar's progress bar follows them and is empty afterwards, and nothing
// painted asks the server.
TEST_F(ClientViewInFrameOverSlowLink, ALongTransferRepaintsTheWindowAndShowsItsProgress)
{
    constexpr int kUploadBlocks = 20;
    constexpr int kDownloadBlocks = 16;
    constexpr int kServerBlock = 131072;
    struct Case
    {
        const char *what;
        int blocks;
        int lastValue; // an upload counts the blocks sent, a download the index of the block
        QByteArray content;
        bool upload;
    };
    const Case cases[] = {
        {"upload", kUploadBlocks, kUploadBlocks, QByteArray(kUploadBlocks * int(VServerSession::kMinUploadBlock), 'u'),
         true},
        {"download", kDownloadBlocks, kDownloadBlocks - 1, QByteArray(kDownloadBlocks * kServerBlock, 'd'), false},
    };
    const int32_t folder = NewFolder(QStringLiteral("Долгие передачи"));
    ASSERT_NO_FATAL_FAILURE(ShowFrame());
    ASSERT_NO_FATAL_FAILURE(ClickFolder(folder));
    QProgressBar *bar = m_frame->StatusBar()->Progress();

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int32_t hDoc = 0;
        QByteArray received;
        Seen seen;
        if (c.upload) {
            hDoc = EmptyDocument(folder);
            seen = Transfer(kSlowAnswers, [&] { Upload(hDoc, c.content); });
            received = Content(hDoc);
        } else {
            hDoc = NewDocument(folder, QStringLiteral("Архив"), c.content, QStringLiteral(".bin"));
            QTemporaryFile file;
            ASSERT_TRUE(file.open());
            VRequestStatus status;
            seen = Transfer(kSlowStream, [&] { EXPECT_TRUE(Session().GetDocumentFile(hDoc, 0, file, status)); });
            file.seek(0);
            received = file.readAll();
        }
        EXPECT_EQ(received, c.content);
        EXPECT_GT(seen.listPaints, 0) << "the list repainted while the blocks went";
        EXPECT_NE(seen.listAtEnd, seen.listBefore) << "and followed the window's new size";
        EXPECT_EQ(seen.blocks, c.blocks);
        EXPECT_EQ(seen.barMaximum, c.blocks) << "the bar's range is the transfer's";
        ASSERT_EQ(seen.barValues.size(), c.blocks);
        EXPECT_TRUE(std::is_sorted(seen.barValues.begin(), seen.barValues.end()));
        EXPECT_LT(seen.barValues.first(), seen.barValues.last());
        EXPECT_EQ(seen.barValues.last(), c.lastValue);
        EXPECT_EQ(bar->value(), bar->minimum()) << "empty once the transfer is over";
        EXPECT_EQ(seen.requestsBegun, 0);
        EXPECT_EQ(Session().RefusedRequests(), 0) << "nothing painted asked the server";
        EXPECT_EQ(Session().BusyCount(), 0);
    }
}

// While a transfer runs, a cell that would ask the server waits for its end;
// a request started from the painting anyway is refused without a byte sent
// and logged, the transfer goes on whole, and the connection stays in step.
// A key pressed meanwhile is handled after the transfer, not inside it.
TEST_F(ClientViewInFrameOverSlowLink, DuringATransferCellsThatAskTheServerWaitAndARequestFromPaintingIsRefused)
{
    const int32_t folder = NewFolder(QStringLiteral("Долгая передача"));
    const int32_t hDoc = EmptyDocument(folder);
    ASSERT_NO_FATAL_FAILURE(ShowFrame());
    ASSERT_NO_FATAL_FAILURE(ClickFolder(folder));
    ASSERT_EQ(m_view->GetItemCount(), 1);
    // A column whose cells always ask the server, built before the upload.
    const int description = ClientView::DefinitionOf(VDocColumn::Description);
    ASSERT_GE(m_view->ActivateColumn(description, 1), 0);
    m_view->CReportCtrl::GetItemText(0, description);
    ASSERT_TRUE(m_view->IsCellBuilt(0, description));

    VServerSession &session = Session();
    SessionLog log;
    int keysDuring = 0;
    int keysAfter = 0;
    UiTest::EventSpy keys(m_view, QEvent::KeyPress, [&] { ++(session.BusyCount() > 0 ? keysDuring : keysAfter); });
    bool asked = false;
    int32_t refusal = 0;
    bool cellWaited = false;
    const QByteArray content(20 * int(VServerSession::kMinUploadBlock), 'x');
    const Seen seen = Transfer(
        kSlowAnswers,
        [&] {
            // The cell must be built again (as after a change of the row),
            // and the user presses F5, which would read the folder again.
            m_view->DeferCells(0, uint64_t(1) << description);
            QCoreApplication::postEvent(m_view, new QKeyEvent(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier));
            Upload(hDoc, content);
        },
        [&] {
            if (asked)
                return;
            asked = true;
            try {
                QString value;
                VRequestStatus status;
                session.GetDocumentProperty(hDoc, 0, QStringLiteral("Description"), value, status);
            } catch (const VIOException &exception) {
                refusal = exception.Code();
            }
        },
        [&](int32_t phase) {
            if (phase == VServerSession::PhaseTransferEnds)
                cellWaited = !m_view->IsCellBuilt(0, description);
        });

    EXPECT_GT(seen.listPaints, 0);
    EXPECT_TRUE(asked);
    EXPECT_EQ(refusal, VIOErrors::SessionBusy);
    EXPECT_EQ(session.RefusedRequests(), 1);
    EXPECT_EQ(seen.requestsBegun, 0);
    EXPECT_TRUE(std::any_of(log.Lines().begin(), log.Lines().end(),
                            [](const QString &line) { return line.contains(QStringLiteral("refused")); }))
        << log.Lines().join('\n').toStdString();
    EXPECT_TRUE(cellWaited) << "the cell that asks the server waited while the upload ran";
    EXPECT_EQ(keysDuring, 0) << "no input handled inside the request";
    EXPECT_EQ(Content(hDoc), content);

    // Afterwards the key arrives and the cell is built.
    EXPECT_TRUE(QTest::qWaitFor([&] { return keysAfter == 1 && m_view->IsCellBuilt(0, description); }, 5000));
    EXPECT_EQ(session.BusyCount(), 0);
    VRequestStatus status;
    QString value;
    EXPECT_TRUE(session.GetDocumentProperty(hDoc, 0, QStringLiteral("Description"), value, status))
        << status.GetText().toStdString();
}

} // namespace
