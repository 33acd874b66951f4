// The folder tree against a real document server on loopback: roots by
// role and rights, loading, selection, node looks, the folder commands,
// drops, script verbs and the saved open folders.

#include "framefixture.h"
#include "scriptedanswerer.h"
#include "serverfixture.h"
#include "testenv.h"
#include "uitestsupport.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "veventsounds.h"
#include "vfoldertreectrl.h"
#include "vfoldertreeservices.h"
#include "vinifile.h"
#include "vpanes.h"
#include "vreportdragdrop.h"
#include "vscriptline.h"
#include "vstringtable.h"
#include "vsubscriptionhub.h"

#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

const TestTransport kTcp{"TcpPlain", false, false};

// The server as the tree reaches it, with the requests counted.
class CountingServer : public VFolderTreeServer
{
public:
    // Requests per folder handle. value() gives 0 for a handle that was never asked about, so a
    // test can also prove that nothing was read.
    QMap<int32_t, int> subFolderReads;
    // Counts calls, including those the server then refuses.
    int renames = 0;
    // While set, GetFolder fails for every handle without reaching the server; sub-folder lists
    // are still read.
    bool failEveryFolder = false;

    bool GetSubFolders(int32_t folder, VFolderRecordArray &folders, VRequestStatus &status) override
    {
        // Counted before the request goes on, so a failed read counts as well. The base class does
        // the real work.
        ++subFolderReads[folder];
        return VFolderTreeServer::GetSubFolders(folder, folders, status);
    }
    bool GetFolder(int32_t folder, VFolderRecord &record, VRequestStatus &status) override
    {
        if (failEveryFolder) {
            // Like a refusal from the server, this one carries a status with a text besides the
            // false result.
            status.Set(13, QStringLiteral("Нет доступа"));
            return false;
        }
        return VFolderTreeServer::GetFolder(folder, record, status);
    }
    bool RenameFolder(int32_t folder, const QString &name, VRequestStatus &status) override
    {
        ++renames;
        return VFolderTreeServer::RenameFolder(folder, name, status);
    }
};

// Stands for the main window: records the folder notices and forwards
// every message through its hub, as the frame does.
class HubFrame : public VMessageTarget
{
public:
    struct Notice
    {
        int mode;
        int32_t folder;
    };
    VSubscriptionHub hub;
    QList<Notice> notices;
    int tabs = 0;

    // The two messages handled here are answered with 1. The others go to the hub, and answer
    // stays 0 unless the hub changes it.
    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override
    {
        if (id == RWM_TREE_ITEM_SELECTED) {
            // The message carries a pointer to a folder record. Only the handle is copied out, so
            // a notice can still be read after the record has gone.
            notices.append({int(wParam), ReadMessage<&RWM_TREE_ITEM_SELECTED>(id, wParam, lParam)->lParam->GetHFolder()});
            return 1;
        }
        if (id == RWM_BOSSWINDOW_TABKEYPRESSED) {
            ++tabs;
            return 1;
        }
        VLResult answer = 0;
        hub.ForwardMessage(id, wParam, lParam, answer);
        return answer;
    }
};

// The later windows' operations, recorded.
class RecordingActions : public VFolderTreeActions
{
public:
    struct Paste
    {
        int kind;
        QStringList items;
        int32_t folder;
    };
    QList<Paste> pastes;
    QStringList added; // "path|name|folder"
    bool PasteIntoFolder(int kind, const QStringList &items, const VFolderRecord &folder, Qt::DropAction,
                         QWidget *) override
    {
        // Nothing is pasted. The true answer lets the tree go on as after a successful paste,
        // which is how the notice that follows a drop can be checked.
        pastes.append({kind, items, folder.GetHFolder()});
        return true;
    }
    bool AddDocumentFromFile(const QString &path, const QString &name, int32_t folder, QWidget *) override
    {
        // No document reaches the server. The true answer counts as a successful upload, after
        // which a script may delete the local file.
        added << QStringLiteral("%1|%2|%3").arg(path, name).arg(folder);
        return true;
    }
    QList<int32_t> propertiesShown;
    int ShowFolderProperties(const VFolderRecord &folder, int, QWidget *) override
    {
        propertiesShown.append(folder.GetHFolder());
        return 0;
    }
};

class Beeps : public VEventSounds
{
public:
    int count = 0;
    void Beep() override { ++count; }
    bool PlayFile(const QString &) override { return true; }
};

class FolderTreeE2E : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }

    // Brings the globals up first, because Settings() reads through them, and then fixes what the
    // tree looks at when it starts and ends.
    void SetUp() override
    {
        globals = std::make_unique<VClientGlobals>();
        answers = std::make_unique<ScriptedAnswerer>();
        // The two hooks get the addresses of fixture members, so TearDown must take them out again
        // before the members are destroyed.
        VEventSounds::SetInstance(&beeps);
        VFolderTreeActions::SetInstance(&actions);
        iniPath = TestEnv::MakeDir(QStringLiteral("profile")) + QStringLiteral("/Client.ini");
        // Each test begins from the same settings: open folders are saved to a fresh file, no
        // folder is remembered, deleting asks first and the tinted background is off.
        Settings().m_clientIniPath = iniPath;
        Settings().m_SaveExpandedTree = 1;
        Settings().m_LastUsedFolder = 0;
        Settings().m_firstStart = 0;
        Settings().m_ShowTemplateFolder = 0;
        Settings().m_ConfirmDelete = 1;
        Settings().m_UseBackground = 0;
        // This flag belongs to the process and would otherwise keep the value an earlier test left
        // in it.
        VFrameGlobals::TreeFilled() = false;
    }
    void TearDown() override
    {
        // The tree goes first, since its end writes the open folders to the path held in the
        // settings. The globals with the session follow, and the answerer stays until the objects
        // that may ask something are gone.
        tree.reset();
        globals.reset();
        client.reset();
        answers.reset();
        VFolderTreeActions::SetInstance(nullptr);
        VEventSounds::SetInstance(nullptr);
    }

    VClientSettings &Settings() { return globals->Settings(); }
    VClientContext &Context() { return globals->Context(); }

    // Logs in as the user and hands the session to the client's context.
    void LoginAs(const QString &user)
    {
        client = server.Login(kTcp, user);
        ASSERT_TRUE(client->status.Succeeded()) << client->status.GetText().toStdString();
        // The user, the personal folder and the session must be in the context before MakeTree, as
        // the tree's top nodes depend on them.
        Context().SetUserHandle(client->userHandle);
        Context().SetUserId(client->userId);
        // PersonalFolder asks through the client's own session, so it has to run before release()
        // empties that pointer.
        Context().SetPersonalFolder(PersonalFolder(*client));
        // A plain pointer for direct requests by the tree's user. The context owns the session
        // from the next line on, so the pointer is good only until the globals are reset.
        session = client->session.get();
        Context().SetServerSession(VAdoptOwned(client->session.release()));
    }
    // A second connection for looking at the server behind the tree's back.
    TestClient &Admin()
    {
        // Logged in on first use and then kept. It is the administrator whoever the tree's user
        // is, so it can see and make folders that the user may not reach.
        if (!admin)
            admin = server.Login(kTcp, QStringLiteral("admin"));
        return *admin;
    }
    // Asks the server and not the tree, so it shows what was really stored. Only direct
    // sub-folders are searched; the first one with the name is returned, and -1 if none has it.
    int32_t FolderNamed(int32_t parent, const QString &name)
    {
        VFolderRecordArray folders;
        VRequestStatus status;
        Admin().session->GetSubFolders(parent, folders, status);
        for (const VFolderRecord &folder : folders)
            if (folder.GetName() == name)
                return folder.GetHFolder();
        return -1;
    }
    // EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that returns one.
    int32_t MakeFolder(int32_t parent, const QString &name)
    {
        VFolderRecord record;
        VRequestStatus status;
        EXPECT_TRUE(Admin().session->CreateFolder(parent, name, record, status)) << status.GetText().toStdString();
        return record.GetHFolder();
    }
    int32_t ArchiveFolder() { return ArchiveRoot(Admin()); }

    VFolderTreeCtrl &MakeTree()
    {
        // Assigning destroys an earlier tree only after the new one has been built, so the new one
        // would start before the old one saved its open folders. Tests that restart the tree
        // therefore reset it first.
        tree = std::make_unique<VFolderTreeCtrl>();
        // The server and the end handler are set before the tree is shown and gets its frame, so
        // its first requests are already counted and an early end is recorded.
        tree->SetServer(&counting);
        tree->SetEndProgramHandler([this](int code) { endCodes << code; });
        tree->resize(360, 480);
        tree->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
        tree->SetOwnerFrame(&frame, &frame.hub);
        return *tree;
    }

    QTreeWidgetItem *Node(int32_t handle) { return tree->FindNodeByHandle(handle); }
    // Reads the names from the folder records, because a shown text can carry a count, as in
    // "Личное  (1)". A null item gives an empty list.
    static QStringList ChildNames(QTreeWidgetItem *item)
    {
        QStringList names;
        for (int i = 0; item && i < item->childCount(); ++i)
            names << VFolderTreeBase::ItemData(item->child(i))->folder.GetName();
        return names;
    }
    QStringList TopTexts() const
    {
        QStringList texts;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            texts << tree->topLevelItem(i)->text(0);
        return texts;
    }
    // The open label editor (closed ones may linger until deleted).
    QLineEdit *Editor() const
    {
        // Qt's item views make their editors children of the viewport, so that is where the search
        // starts.
        for (QLineEdit *line : tree->viewport()->findChildren<QLineEdit *>())
            if (line->isVisible())
                return line;
        return nullptr;
    }
    static int Image(QTreeWidgetItem *item) { return item->data(0, Qt::UserRole + 1).toInt(); }
    // Scrolls first, because the rectangle of a node outside the visible area lies outside the
    // viewport and a click there would miss it.
    void Click(QTreeWidgetItem *item)
    {
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(tree.get(), Qt::Key(key), modifiers);
    }

    // Declared first and so destroyed last, after the connections held by the members below.
    ServerFixture server{false};
    std::unique_ptr<TestClient> client;
    std::unique_ptr<TestClient> admin;
    VServerSession *session = nullptr;
    std::unique_ptr<VClientGlobals> globals;
    std::unique_ptr<ScriptedAnswerer> answers;
    CountingServer counting;
    RecordingActions actions;
    Beeps beeps;
    HubFrame frame;
    QString iniPath;
    QList<int> endCodes;
    // Declared last because it keeps pointers to the frame, its hub and the counting server above,
    // which must outlive it.
    std::unique_ptr<VFolderTreeCtrl> tree;
};

} // namespace

TEST_F(FolderTreeE2E, AdministratorSeesTheServerNodeAboveEveryTopFolder)
{
    LoginAs(QStringLiteral("admin"));
    MakeTree();
    // The administrator gets the server node, the personal folder and the archive, in this order;
    // later tests rely on these positions.
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    QTreeWidgetItem *serverNode = tree->topLevelItem(0);
    EXPECT_EQ(VFolderTreeBase::ItemData(serverNode)->Handle(), 0);
    EXPECT_EQ(Image(serverNode), VFolderImage::Server);
    EXPECT_FALSE(serverNode->text(0).isEmpty());
    // The text depends on the server, so it is compared with the server's own information instead
    // of a fixed string.
    EXPECT_EQ(serverNode->text(0), tree->ServerInfo().GetText());
    EXPECT_TRUE(serverNode->isExpanded());
    const QStringList tops = ChildNames(serverNode);
    EXPECT_TRUE(tops.contains(QStringLiteral("Архив")));
    EXPECT_TRUE(tops.contains(QStringLiteral("ivanov"))) << "the administrator sees every user's home";
    // mid(1) leaves out the server node. The top folders appear both here and under that node.
    EXPECT_EQ(TopTexts().mid(1), (QStringList{QStringLiteral("Личное  (1)"), QStringLiteral("Архив")}));
    EXPECT_TRUE(VFrameGlobals::TreeFilled());

    QTreeWidgetItem *archive = tree->topLevelItem(2);
    archive->setExpanded(true);
    // The comparison fixes the order as well as the names: the sub-folders stand in alphabetical
    // order.
    EXPECT_EQ(ChildNames(archive), (QStringList{QStringLiteral("Входящие"), QStringLiteral("Договоры"),
                                                QStringLiteral("Исходящие"), QStringLiteral("Приказы"),
                                                QStringLiteral("Сканы"), QStringLiteral("Шаблоны")}));
}

TEST_F(FolderTreeE2E, UserSeesPersonalFolderAndArchiveButNotAFolderClosedToThem)
{
    LoginAs(QStringLiteral("ivanov"));
    MakeTree();
    // A plain user has no server node, so the personal folder is at index 0 and the archive at
    // index 1, each one place higher than for the administrator.
    EXPECT_EQ(TopTexts(), (QStringList{QStringLiteral("Личное  (1)"), QStringLiteral("Архив")}));
    EXPECT_EQ(Image(tree->topLevelItem(0)), VFolderImage::Personal);
    QTreeWidgetItem *archive = tree->topLevelItem(1);
    archive->setExpanded(true);
    const QStringList names = ChildNames(archive);
    EXPECT_FALSE(names.contains(QStringLiteral("Договоры"))) << "contracts belong to the accounts group";
    EXPECT_TRUE(names.contains(QStringLiteral("Входящие")));

    // The archive's root above the top folders is the administrators' alone.
    VFolderRecord root;
    VRequestStatus rootStatus;
    // The same request succeeds through Admin() below, so the failure here comes from the user's
    // rights and not from a missing folder 0.
    EXPECT_FALSE(session->GetFolder(0, root, rootStatus));
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0)) << "the last folder (0) cannot be read: the first top node";
    VFolderRecord adminRoot;
    ASSERT_TRUE(Admin().session->GetFolder(0, adminRoot, rootStatus));
    EXPECT_EQ(adminRoot.GetHFolder(), 0);
    EXPECT_EQ(adminRoot.GetSubFolderCount(), 4) << "the archive and three homes";

    // Going to the closed folder finds no node.
    const int32_t contracts = FolderNamed(ArchiveFolder(), QStringLiteral("Договоры"));
    VRequestStatus status;
    // The handle had to come from Admin(), since ivanov does not see the folder. The null result
    // says that there is no node, and the status tells the caller that a request failed.
    EXPECT_EQ(tree->SelectFolder(contracts, true, &status), nullptr);
    EXPECT_TRUE(status.Failed());
}

TEST_F(FolderTreeE2E, AFolderLoadsOnceOnExpandAndAgainOnRefresh)
{
    LoginAs(QStringLiteral("ivanov"));
    MakeTree();
    const int32_t archive = ArchiveFolder();
    QTreeWidgetItem *node = Node(archive);
    EXPECT_EQ(node->childCount(), 0);
    // With no child items yet Qt would draw no expand mark and the user could not open the node,
    // so the mark is forced on.
    EXPECT_EQ(node->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    EXPECT_EQ(counting.subFolderReads.value(archive), 0) << "nothing below the top is read before it is opened";

    Click(node);
    // The Right key opens the current node, which is why the click comes first. The list is read
    // at this moment, and the count goes from 0 to 1.
    Key(Qt::Key_Right);
    EXPECT_TRUE(node->isExpanded());
    EXPECT_EQ(counting.subFolderReads.value(archive), 1);
    EXPECT_GT(node->childCount(), 0);
    Key(Qt::Key_Left);
    Key(Qt::Key_Right);
    EXPECT_EQ(counting.subFolderReads.value(archive), 1) << "a second opening reads nothing";

    // Refresh reads again and replaces the children.
    MakeFolder(archive, QStringLiteral("Новое поступление"));
    // F5 refreshes the current node, as the command does.
    Click(node);
    // The folder was made over the second connection, so only a new read can bring it in. The key
    // takes the count to 2 and the Refresh command below to 3.
    QTest::keyClick(tree.get(), Qt::Key_F5);
    EXPECT_EQ(counting.subFolderReads.value(archive), 2);
    EXPECT_TRUE(ChildNames(node).contains(QStringLiteral("Новое поступление")));
    MakeFolder(archive, QStringLiteral("Ещё поступление"));
    tree->OnCmdMsg(VFolderCmd::Refresh);
    EXPECT_EQ(counting.subFolderReads.value(archive), 3);
    EXPECT_TRUE(ChildNames(node).contains(QStringLiteral("Ещё поступление")));
    EXPECT_TRUE(ChildNames(node).contains(QStringLiteral("Новое поступление")));

    // A folder without sub-folders has no expand mark and asks for none.
    const int32_t incoming = FolderNamed(archive, QStringLiteral("Входящие"));
    QTreeWidgetItem *leaf = Node(incoming);
    EXPECT_EQ(leaf->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
    // ExpandFolder answers 1 when it makes the node loaded and 0 when it was loaded before. The
    // leaf needs no request for this, so its count stays at 0.
    EXPECT_EQ(tree->ExpandFolder(leaf), 1);
    EXPECT_EQ(counting.subFolderReads.value(incoming), 0);
    EXPECT_EQ(tree->ExpandFolder(leaf), 0) << "already loaded";
}

TEST_F(FolderTreeE2E, SelectFolderOpensTheWholeAncestryOfADeepFolder)
{
    LoginAs(QStringLiteral("ivanov"));
    const int32_t archive = ArchiveFolder();
    const int32_t incoming = FolderNamed(archive, QStringLiteral("Входящие"));
    // Builds a chain below Входящие: 2025, then Март, then Поставщики. It exists before the tree
    // starts, and nothing but SelectFolder opens the way down to it.
    const int32_t level1 = MakeFolder(incoming, QStringLiteral("2025"));
    const int32_t level2 = MakeFolder(level1, QStringLiteral("Март"));
    const int32_t level3 = MakeFolder(level2, QStringLiteral("Поставщики"));
    MakeTree();
    // Drops what was announced while the tree started, so that the notices of SelectFolder alone
    // are counted.
    frame.notices.clear();
    QTreeWidgetItem *node = tree->SelectFolder(level3, false, nullptr);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(tree->currentItem(), node);
    // Goes from the direct parent up to the top node, whose parent() is null and ends the loop.
    for (QTreeWidgetItem *above = node->parent(); above; above = above->parent())
        EXPECT_TRUE(above->isExpanded()) << above->text(0).toStdString();
    // The folders between are now nodes of their own, each under its real parent, so the levels
    // were loaded on the way and none was skipped.
    EXPECT_EQ(node->parent(), Node(level2));
    EXPECT_EQ(Node(level1)->parent(), Node(incoming));
    // Three levels were opened below Входящие, but only the folder finally selected is announced.
    ASSERT_EQ(frame.notices.size(), 1) << "the selection is announced";
    EXPECT_EQ(frame.notices.last().folder, level3);
    EXPECT_EQ(frame.notices.last().mode, 0);
}

TEST_F(FolderTreeE2E, GotoFolderModeZeroMovesTheTreeWithoutANotice)
{
    LoginAs(QStringLiteral("ivanov"));
    const int32_t archive = ArchiveFolder();
    const int32_t incoming = FolderNamed(archive, QStringLiteral("Входящие"));
    const int32_t outgoing = FolderNamed(archive, QStringLiteral("Исходящие"));
    MakeTree();
    frame.notices.clear();
    // The first argument is the mode and the result 1 means that the folder was found. Mode 0
    // turns the notices off for the move, so they have to be on again afterwards or later
    // selections would go unannounced.
    EXPECT_EQ(tree->GotoFolder(0, incoming), 1);
    EXPECT_EQ(VFolderTreeBase::ItemData(tree->currentItem())->Handle(), incoming);
    EXPECT_TRUE(frame.notices.isEmpty());
    EXPECT_EQ(tree->IsNotifyOn(), 1) << "the notices are back on afterwards";

    // Through the hub, mode 1 lets the notice through.
    int32_t handle = outgoing;
    VLResult answer = 0;
    // The mode travels in wParam and the handle as a pointer in lParam, so the variable has to
    // live until the call returns.
    frame.hub.ForwardMessage(RWM_TREE_GOTOFOLDER, 1, reinterpret_cast<VLParam>(&handle), answer);
    EXPECT_EQ(answer, 1);
    ASSERT_EQ(frame.notices.size(), 1);
    EXPECT_EQ(frame.notices.last().folder, outgoing);

    // A click announces with mode 1, a key with mode 0.
    Click(Node(incoming));
    EXPECT_EQ(frame.notices.last().mode, 1);
    Key(Qt::Key_Down);
    EXPECT_EQ(frame.notices.last().mode, 0);

    int32_t nowhere = 987654;
    frame.hub.ForwardMessage(RWM_TREE_GOTOFOLDER, 0, reinterpret_cast<VLParam>(&nowhere), answer);
    // answer still held 1 from the earlier request, so this 0 was set by the failed one.
    EXPECT_EQ(answer, 0);
}

TEST_F(FolderTreeE2E, NodesShowCountsPicturesAndTheAdministratorColour)
{
    LoginAs(QStringLiteral("admin"));
    const int32_t archive = ArchiveFolder();
    // Flag 0x800 keeps the plain folder picture, because it shows in the text colour instead. The
    // project case has no flag at all: its picture comes from the working folder that is set
    // further down.
    const struct
    {
        const char *name;
        int32_t flags;
        int image;
    } cases[] = {
        {"Проект", 0, VFolderImage::Project},       {"По дням", 0x100, VFolderImage::Dated},
        {"Лупа", 0x20, VFolderImage::Flag20},       {"Звезда", 0x40, VFolderImage::Flag40},
        {"Отмеченная", 0x800, VFolderImage::Folder},
    };
    // Keeps the handles by name, because the cases are walked twice: once to make the folders and
    // once to check their nodes.
    QMap<QString, int32_t> made;
    for (const auto &c : cases) {
        made[QString::fromUtf8(c.name)] = MakeFolder(archive, QString::fromUtf8(c.name));
        VRequestStatus status;
        ASSERT_TRUE(Admin().session->SetFolderFlags(made[QString::fromUtf8(c.name)], c.flags, status))
            << status.GetText().toStdString();
    }
    // A project folder is one bound to a working folder.
    {
        VRequestStatus status;
        ASSERT_TRUE(Admin().session->SetFolderWorkingDir(made[QStringLiteral("Проект")], QStringLiteral("/srv/проект"),
                                                         status))
            << status.GetText().toStdString();
    }
    const int32_t incoming = FolderNamed(archive, QStringLiteral("Входящие"));
    const int32_t link = FolderNamed(archive, QStringLiteral("Исходящие"));
    VRequestStatus status;
    // Puts a link to Исходящие under Входящие. The folder itself stays in the archive.
    ASSERT_TRUE(Admin().session->LinkFolder(link, incoming, status)) << status.GetText().toStdString();
    // Flags, working folder and link are all set before the tree is built, so its first read
    // brings them and no refresh is needed.
    MakeTree();
    Node(archive)->setExpanded(true);
    for (const auto &c : cases) {
        QTreeWidgetItem *node = Node(made[QString::fromUtf8(c.name)]);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(Image(node), c.image) << c.name;
    }
    EXPECT_EQ(Node(incoming)->text(0), QStringLiteral("Входящие  (2)"));
    EXPECT_EQ(Image(Node(FolderNamed(archive, QStringLiteral("Шаблоны")))), VFolderImage::Service);

    // The link under Входящие shows the shortcut picture.
    Node(incoming)->setExpanded(true);
    QTreeWidgetItem *linkNode = Node(incoming)->child(0);
    ASSERT_NE(linkNode, nullptr);
    // The link has the handle of the folder it points at, so two nodes now share one handle.
    // IsLinkNode is what tells them apart.
    EXPECT_EQ(VFolderTreeBase::ItemData(linkNode)->Handle(), link);
    EXPECT_EQ(tree->IsLinkNode(linkNode), 1);
    EXPECT_EQ(Image(linkNode), VFolderImage::Link);

    // Dark red only for flag 0x800, in administrator mode.
    const QColor text = tree->palette().color(QPalette::WindowText);
    const QVariant colour = Node(made[QStringLiteral("Отмеченная")])->data(0, Qt::ForegroundRole);
    // A node without a colour of its own gives an invalid value for this role, which is how the
    // project folder is checked below.
    ASSERT_TRUE(colour.isValid());
    // The expected colour is worked out from the palette's text colour, so the check holds for
    // light and dark themes.
    EXPECT_EQ(colour.value<QBrush>().color(), Flag800TextColour(text));
    EXPECT_FALSE(Node(made[QStringLiteral("Проект")])->data(0, Qt::ForegroundRole).isValid());

    // A marked folder shows the red tick, also over the project picture.
    tree->setCurrentItem(Node(made[QStringLiteral("Проект")]));
    // The command acts on the current node, so the node is made current first.
    tree->OnCmdMsg(VFolderCmd::MarkFolder);
    EXPECT_EQ(Image(Node(made[QStringLiteral("Проект")])), VFolderImage::Marked);
    tree->OnCmdMsg(VFolderCmd::MarkFolder);
    EXPECT_EQ(Image(Node(made[QStringLiteral("Проект")])), VFolderImage::Project) << "the same command unmarks";
}

TEST_F(FolderTreeE2E, UserDoesNotGetTheAdministratorColour)
{
    LoginAs(QStringLiteral("ivanov"));
    const int32_t archive = ArchiveFolder();
    const int32_t incoming = FolderNamed(archive, QStringLiteral("Входящие"));
    VRequestStatus status;
    // The flag is the one that colours the administrator's node, so the user who is logged in is
    // what makes the difference here.
    ASSERT_TRUE(Admin().session->SetFolderFlags(incoming, 0x800, status));
    MakeTree();
    Node(archive)->setExpanded(true);
    EXPECT_FALSE(Node(incoming)->data(0, Qt::ForegroundRole).isValid());
}

TEST_F(FolderTreeE2E, NewFolderIsEditedAndRenamedOnTheServer)
{
    LoginAs(QStringLiteral("ivanov"));
    const int32_t archive = ArchiveFolder();
    const int32_t incoming = FolderNamed(archive, QStringLiteral("Входящие"));
    MakeTree();
    tree->SelectFolder(incoming, false, nullptr);
    // The command creates the folder under its default name, selects its node and opens the
    // editor. The name typed next is therefore sent as a rename, and the rename count ends at 1.
    tree->OnCmdMsg(VFolderCmd::NewFolder);
    const int32_t created = FolderNamed(incoming, QStringLiteral("Новая папка"));
    ASSERT_NE(created, -1) << "the folder exists on the server at once";
    QTreeWidgetItem *node = Node(created);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(tree->currentItem(), node);
    EXPECT_TRUE(tree->IsLabelEditAllowed());
    auto *editor = Editor();
    ASSERT_NE(editor, nullptr);
    // The whole default name is selected, so typing replaces it instead of adding to it.
    EXPECT_EQ(editor->selectedText(), QStringLiteral("Новая папка"));
    UiTest::TypeText(editor, QStringLiteral("Счета"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The permission to edit lasts for one edit and is withdrawn through the event loop, so the
    // test waits for it before going on.
    EXPECT_TRUE(UiTest::WaitFor([this] { return !tree->IsLabelEditAllowed(); }));
    // The handle is the same as before, so the folder was renamed and not made a second time.
    EXPECT_EQ(FolderNamed(incoming, QStringLiteral("Счета")), created);
    EXPECT_EQ(node->text(0), QStringLiteral("Счета"));
    EXPECT_EQ(counting.renames, 1);

    // The same name again sends nothing; F2 starts the edit.
    Click(node);
    Key(Qt::Key_F2);
    editor = Editor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(UiTest::WaitFor([this] { return !tree->IsLabelEditAllowed(); }));
    EXPECT_EQ(counting.renames, 1);

    // An empty name is refused with the name check's message.
    Key(Qt::Key_F2);
    editor = Editor();
    ASSERT_NE(editor, nullptr);
    editor->clear();
    // One box more means that the name was refused. The rename count stays at 1, so the server was
    // never asked.
    const int questions = answers->Count();
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(UiTest::WaitFor([this] { return !tree->IsLabelEditAllowed(); }));
    EXPECT_EQ(answers->Count(), questions + 1);
    EXPECT_EQ(counting.renames, 1);
    EXPECT_EQ(node->text(0), QStringLiteral("Счета"));

    // Without the command, a label cannot be edited.
    EXPECT_FALSE(tree->IsLabelEditAllowed());
    // Runs what the last edit left in the queue, so nothing of it can disturb the next check.
    QApplication::processEvents();
    // Calls Qt's own edit function directly, going round the rename command that would have
    // allowed the edit.
    tree->editItem(node, 0);
    EXPECT_EQ(Editor(), nullptr) << "no editor opens";
}

TEST_F(FolderTreeE2E, DeleteAsksByWhatTheFolderHolds)
{
    LoginAs(QStringLiteral("admin"));
    const int32_t archive = ArchiveFolder();
    const int32_t work = MakeFolder(archive, QStringLiteral("Разбор"));
    const int32_t empty = MakeFolder(work, QStringLiteral("Пустая"));
    const int32_t withFolders = MakeFolder(work, QStringLiteral("С папками"));
    MakeFolder(withFolders, QStringLiteral("Вложенная"));
    const int32_t withDocs = MakeFolder(work, QStringLiteral("С документами"));
    NewDocumentWithFile(Admin(), withDocs, QStringLiteral("Акт"), "акт");
    const int32_t both = MakeFolder(work, QStringLiteral("Всё сразу"));
    MakeFolder(both, QStringLiteral("Вложенная"));
    NewDocumentWithFile(Admin(), both, QStringLiteral("Счёт"), "счёт");
    const int32_t linked = FolderNamed(archive, QStringLiteral("Приказы"));
    VRequestStatus status;
    // Puts a link to Приказы into Разбор, so that deleting a link can be tried beside deleting
    // real folders.
    ASSERT_TRUE(Admin().session->LinkFolder(linked, work, status)) << status.GetText().toStdString();
    MakeTree();
    tree->SelectFolder(work, true, nullptr);

    // The order matters: the first case answers No and so leaves the folder for the second, which
    // answers Yes. The last case has neither question nor answer, since its folder is empty.
    const struct
    {
        int32_t folder;
        int question; // 0: none
        int answer;
        bool gone;
    } cases[] = {
        {withDocs, 63395, VMB::IdNo, false},  {withDocs, 63395, VMB::IdYes, true},
        {withFolders, 63396, VMB::IdYes, true}, {both, 63397, VMB::IdYes, true},
        {linked, 63371, VMB::IdYes, true},     {empty, 0, 0, true},
    };
    for (const auto &c : cases) {
        QTreeWidgetItem *node = nullptr;
        // Searches among the children of Разбор, because the link shares its handle with the real
        // folder in the archive. A search by handle alone could find that folder's node instead.
        for (int i = 0; i < Node(work)->childCount(); ++i)
            if (VFolderTreeBase::ItemData(Node(work)->child(i))->Handle() == c.folder)
                node = Node(work)->child(i);
        ASSERT_NE(node, nullptr) << c.folder;
        // Copied now, because a successful delete removes the node together with its data.
        const QString name = VFolderTreeBase::ItemData(node)->folder.GetName();
        const int before = answers->Count();
        // An answer is prepared only where a question is due, so none is left over for a later
        // case.
        if (c.answer)
            answers->Answer(c.answer);
        Click(node);
        Key(Qt::Key_Delete);
        if (c.question) {
            // Stops here if no question came, since the last text would then belong to an earlier
            // case.
            ASSERT_EQ(answers->Count(), before + 1) << name.toStdString();
            EXPECT_EQ(answers->LastText(), FormatResString(c.question, {name}));
            EXPECT_EQ(answers->Questions().last().style, VMB::YesNo | VMB::IconQuestion);
        } else {
            EXPECT_EQ(answers->Count(), before) << "an empty folder is deleted without a question";
        }
        EXPECT_EQ(!ChildNames(Node(work)).contains(name), c.gone) << name.toStdString();
        if (c.gone) {
            EXPECT_EQ(tree->currentItem(), Node(work)) << "the parent is selected afterwards";
        }
    }
    // The link went, the folder it pointed at stays.
    EXPECT_NE(FolderNamed(archive, QStringLiteral("Приказы")), -1);

    // A top folder has no parent to be deleted from.
    Settings().m_ConfirmDelete = 0;
    // With confirmation off, the 0 cannot come from a declined question. Item 2 is the archive, as
    // the server node and the personal folder stand before it.
    EXPECT_EQ(tree->DeleteFolder(tree->topLevelItem(2)), 0);
    EXPECT_NE(ArchiveFolder(), -1);
}

TEST_F(FolderTreeE2E, MarkedFoldersMoveTogetherAndOnlyFromOneParent)
{
    LoginAs(QStringLiteral("admin"));
    const int32_t archive = ArchiveFolder();
    const int32_t from = MakeFolder(archive, QStringLiteral("Откуда"));
    const int32_t a = MakeFolder(from, QStringLiteral("Первая"));
    const int32_t b = MakeFolder(from, QStringLiteral("Вторая"));
    const int32_t to = MakeFolder(archive, QStringLiteral("Куда"));
    const int32_t other = MakeFolder(to, QStringLiteral("Чужая"));
    MakeTree();
    tree->SelectFolder(a, false, nullptr);
    tree->OnCmdMsg(VFolderCmd::MarkFolder);
    tree->SelectFolder(b, false, nullptr);
    tree->OnCmdMsg(VFolderCmd::MarkFolder);
    // The list holds each marked folder followed by its parent, so two folders make four entries.
    EXPECT_EQ(tree->MarkedFolders().ToList(), (QList<int32_t>{a, from, b, from}));
    // Чужая lies in Куда, while the folders marked so far come from Откуда. The mark is refused
    // and the list keeps its four entries.
    tree->SelectFolder(other, false, nullptr);
    tree->OnCmdMsg(VFolderCmd::MarkFolder);
    EXPECT_EQ(beeps.count, 1) << "a folder of another parent is refused with a beep";
    EXPECT_EQ(tree->MarkedFolders().GetSize(), 4);

    // The personal folder cannot be marked.
    tree->setCurrentItem(tree->topLevelItem(1));
    tree->OnCmdMsg(VFolderCmd::MarkFolder);
    EXPECT_EQ(tree->MarkedFolders().GetSize(), 4);

    // Marked folders move into the current folder, so the target is selected before the command.
    tree->SelectFolder(to, false, nullptr);
    tree->OnCmdMsg(VFolderCmd::MoveMarked);
    EXPECT_EQ(tree->MarkedFolders().GetSize(), 0);
    // The handles are unchanged, so the folders were moved and not copied.
    EXPECT_EQ(FolderNamed(to, QStringLiteral("Первая")), a);
    EXPECT_EQ(FolderNamed(to, QStringLiteral("Вторая")), b);
    EXPECT_TRUE(ChildNames(Node(from)).isEmpty()) << "both folders were reloaded";
    EXPECT_TRUE(ChildNames(Node(to)).contains(QStringLiteral("Первая")));
    // The move emptied the list of marks, so the red tick is gone and the plain picture is back.
    EXPECT_EQ(Image(Node(a)), VFolderImage::Folder);

    // Now the other folder may be marked.
    tree->SelectFolder(other, false, nullptr);
    tree->OnCmdMsg(VFolderCmd::MarkFolder);
    // No marked folder sets a parent any more, so this one is taken; it makes two entries, itself
    // and its parent.
    EXPECT_EQ(tree->MarkedFolders().GetSize(), 2);
}

TEST_F(FolderTreeE2E, DroppingAFolderNodeOnAnotherMovesIt)
{
    LoginAs(QStringLiteral("admin"));
    const int32_t archive = ArchiveFolder();
    const int32_t from = MakeFolder(archive, QStringLiteral("Откуда"));
    const int32_t moving = MakeFolder(from, QStringLiteral("Переезд"));
    const int32_t to = MakeFolder(archive, QStringLiteral("Куда"));
    MakeTree();
    // Selecting each folder once loads its node, and Node() can then find both.
    tree->SelectFolder(moving, false, nullptr);
    tree->SelectFolder(to, false, nullptr);
    QTreeWidgetItem *target = Node(to);
    tree->setCurrentItem(Node(moving));

    // The drag's data, as the tree renders it for a drop target.
    std::unique_ptr<QMimeData> dropped(tree->MakeDragData(Node(moving)));
    EXPECT_TRUE(dropped->data(VDragDrop::DropFilesMimeType()).isEmpty()) << "a folder has no local file";
    QStringList references;
    ASSERT_TRUE(VDragDrop::ReadObjectList(dropped->data(VDragDrop::ObjectListMimeType()), &references));
    // The reference names the parent as well as the folder, which tells the drop target where the
    // folder is taken from.
    EXPECT_EQ(references, QStringList{FolderReferenceText(from, moving)});

    const QPointF at = tree->visualItemRect(target).center();
    // Enter, move and drop are sent by hand in the order Qt delivers them, as a real drag would
    // wait in a loop of its own.
    QDragEnterEvent enter(at.toPoint(), Qt::MoveAction | Qt::CopyAction, dropped.get(), Qt::LeftButton, {});
    QApplication::sendEvent(tree->viewport(), &enter);
    QDragMoveEvent move(at.toPoint(), Qt::MoveAction | Qt::CopyAction, dropped.get(), Qt::LeftButton, {});
    QApplication::sendEvent(tree->viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_EQ(tree->DropHighlight(), target);
    EXPECT_EQ(tree->GetCurrentItem(), target) << "the drop mark is the current node";
    QDropEvent drop(at, Qt::MoveAction | Qt::CopyAction, dropped.get(), Qt::LeftButton, {});
    QApplication::sendEvent(tree->viewport(), &drop);
    EXPECT_EQ(tree->DropHighlight(), nullptr);
    // Found under the new parent with its old handle and no longer under the old one. The two
    // checks after that show that the tree reloaded both sides.
    EXPECT_EQ(FolderNamed(to, QStringLiteral("Переезд")), moving);
    EXPECT_EQ(FolderNamed(from, QStringLiteral("Переезд")), -1);
    EXPECT_TRUE(ChildNames(Node(to)).contains(QStringLiteral("Переезд")));
    EXPECT_FALSE(ChildNames(Node(from)).contains(QStringLiteral("Переезд")));
}

TEST_F(FolderTreeE2E, DroppedFilesArePastedIntoTheFolderAndTheFolderIsShownAgain)
{
    LoginAs(QStringLiteral("ivanov"));
    const int32_t incoming = FolderNamed(ArchiveFolder(), QStringLiteral("Входящие"));
    MakeTree();
    tree->SelectFolder(incoming, false, nullptr);
    frame.notices.clear();
    QMimeData dropped;
    // The file need not exist: the recording actions take the paste, and the path only has to
    // arrive there unchanged.
    dropped.setData(VDragDrop::DropFilesMimeType(), VDragDrop::MakeDropFiles({QStringLiteral("/tmp/письмо.txt")}));
    const QPointF at = tree->visualItemRect(Node(incoming)).center();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &dropped, Qt::LeftButton, {});
    QApplication::sendEvent(tree->viewport(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &dropped, Qt::LeftButton, {});
    QApplication::sendEvent(tree->viewport(), &drop);
    ASSERT_EQ(actions.pastes.size(), 1);
    EXPECT_EQ(actions.pastes.first().kind, VDragDrop::KindFiles);
    EXPECT_EQ(actions.pastes.first().items, QStringList{QStringLiteral("/tmp/письмо.txt")});
    EXPECT_EQ(actions.pastes.first().folder, incoming);
    // The folder was current already, and the paste still announces it, with mode 1 as a click
    // would, so that its content is shown again.
    ASSERT_FALSE(frame.notices.isEmpty());
    EXPECT_EQ(frame.notices.last().mode, 1);

    // Dropping beside every node takes nothing.
    EXPECT_EQ(tree->OnDropItems(VDragDrop::KindFiles, {QStringLiteral("/tmp/x")}, nullptr, Qt::CopyAction), 0);
    // An empty list is refused too, even over a folder that could take a drop.
    EXPECT_EQ(tree->OnDropItems(VDragDrop::KindFiles, {}, Node(incoming), Qt::CopyAction), 0);
}

TEST_F(FolderTreeE2E, OpenFoldersSurviveARestart)
{
    LoginAs(QStringLiteral("admin"));
    const int32_t archive = ArchiveFolder();
    const int32_t contracts = FolderNamed(archive, QStringLiteral("Договоры"));
    MakeTree();
    // The archive is opened first, because the node of Договоры exists only once its parent has
    // been loaded.
    Node(archive)->setExpanded(true);
    Node(contracts)->setExpanded(true);
    // The list of open folders is written while the tree is destroyed.
    tree.reset();
    const QList<int32_t> saved = ReadExpandedTree(iniPath);
    EXPECT_TRUE(saved.contains(archive));
    EXPECT_TRUE(saved.contains(contracts));
    // On the next start a folder can be opened only when its parent has been loaded, so the order
    // in the file has to follow the tree.
    EXPECT_LT(saved.indexOf(archive), saved.indexOf(contracts)) << "parents are written before children";

    // Clears the counts of the first run, so the single read below belongs to the restart.
    counting.subFolderReads.clear();
    MakeTree();
    ASSERT_NE(Node(contracts), nullptr);
    EXPECT_TRUE(Node(archive)->isExpanded());
    EXPECT_TRUE(Node(contracts)->isExpanded());
    EXPECT_EQ(ChildNames(Node(contracts)), (QStringList{QStringLiteral("2024"), QStringLiteral("2025")}));
    EXPECT_EQ(counting.subFolderReads.value(contracts), 1);

    // Switched off, nothing is restored and the section goes.
    Settings().m_SaveExpandedTree = 0;
    // The setting is looked at when the tree ends, so switching it off just before is enough to
    // drop the saved list.
    tree.reset();
    EXPECT_TRUE(ReadExpandedTree(iniPath).isEmpty());
}

TEST_F(FolderTreeE2E, WithoutAnyTopFolderTheProgramEndsInOrder)
{
    LoginAs(QStringLiteral("ivanov"));
    // Set before MakeTree, because the top folders are asked for while the tree starts. The login
    // above does not go through the counting server and is not affected.
    counting.failEveryFolder = true;
    MakeTree();
    EXPECT_EQ(answers->LastText(), LoadResString(63464));
    EXPECT_FALSE(VFrameGlobals::TreeFilled());
    EXPECT_TRUE(endCodes.isEmpty()) << "the end waits for the event loop";
    // The handler is called later from the event loop, so the tree has finished starting before
    // the program is told to end. Exactly one code, -1, arrives.
    EXPECT_TRUE(UiTest::WaitFor([this] { return !endCodes.isEmpty(); }));
    EXPECT_EQ(endCodes, QList<int>{-1});
}

TEST_F(FolderTreeE2E, ScriptVerbsOpenAndCreateFolders)
{
    LoginAs(QStringLiteral("ivanov"));
    const int32_t archive = ArchiveFolder();
    const int32_t incoming = FolderNamed(archive, QStringLiteral("Входящие"));
    MakeTree();
    // Sends the line as a window message with a pointer to a local, which is fine because the call
    // returns only after the verb has run. In this test 1 means done, 2 means failed with a box,
    // and 0 means an unknown verb.
    const auto play = [this](const QString &verb, const QStringList &arguments) {
        VScriptLine line{verb, arguments};
        VLResult answer = 0;
        answer = VWindowMessages::Send(VMessageTargetRef(tree.get()), RWM_SCRIPT_PLAYSCRIPTCOMMAND, 0,
                                       reinterpret_cast<VLParam>(&line));
        return answer;
    };
    EXPECT_EQ(play(QStringLiteral("OPENFOLDER"), {FolderReferenceText(archive, incoming)}), 1);
    EXPECT_EQ(VFolderTreeBase::ItemData(tree->currentItem())->Handle(), incoming);
    // The F part names a folder that can be opened, and the reference is refused all the same
    // because a D part comes first.
    EXPECT_EQ(play(QStringLiteral("OPENFOLDER"), {QStringLiteral("D5-F%1").arg(incoming)}), 2);
    EXPECT_EQ(answers->LastText(), LoadResString(63679)) << "D is found before F";
    // A folder the server does not give: one box, the verb's own.
    const int asked = answers->Count();
    EXPECT_EQ(play(QStringLiteral("OPENFOLDER"), {FolderReferenceText(archive, 999999)}), 2);
    EXPECT_EQ(answers->Count(), asked + 1) << answers->Questions().value(asked).text.toStdString();
    EXPECT_EQ(answers->LastText(), LoadResString(63462));

    // The two failed verbs before this left Входящие current, so that is where the empty second
    // argument puts the new folder.
    EXPECT_EQ(play(QStringLiteral("CREATEFOLDER"), {QStringLiteral("Сценарий"), QString(), QString()}), 1);
    const int32_t made = FolderNamed(incoming, QStringLiteral("Сценарий"));
    EXPECT_NE(made, -1) << "an empty folder argument is the current folder";
    EXPECT_NE(Node(made), nullptr);
    // The folder exists by now and the parent is named outright. SKIP counts as success, so the
    // answer is 1 although nothing is made.
    EXPECT_EQ(play(QStringLiteral("CREATEFOLDER"),
                   {QStringLiteral("Сценарий"), FolderReferenceText(archive, incoming), QStringLiteral("SKIP")}),
              1);
    EXPECT_EQ(ChildNames(Node(incoming)).count(QStringLiteral("Сценарий")), 1) << "SKIP keeps the existing folder";

    EXPECT_EQ(play(QStringLiteral("FINDFOLDERANDOPENFIRST"), {QStringLiteral("Исходящие")}), 1);
    EXPECT_EQ(VFolderTreeBase::ItemData(tree->currentItem())->folder.GetName(), QStringLiteral("Исходящие"));
    EXPECT_EQ(play(QStringLiteral("FINDFOLDERANDOPENFIRST"), {QStringLiteral("Нет такой папки")}), 2);
    EXPECT_EQ(answers->LastText(), LoadResString(63677));
    EXPECT_EQ(play(QStringLiteral("NOSUCHVERB"), {}), 0);
}

TEST_F(FolderTreeE2E, ScriptAsksBeforeDeletingOrUploadingLocalFiles)
{
    LoginAs(QStringLiteral("ivanov"));
    const int32_t incoming = FolderNamed(ArchiveFolder(), QStringLiteral("Входящие"));
    MakeTree();
    const QString folder = TestEnv::MakeDir(QStringLiteral("upload"));
    const QString file = folder + QStringLiteral("/акт.txt");
    // The lambda returns nothing, which ASSERT_TRUE requires. Real files are needed here, because
    // the test checks whether they are deleted.
    const auto write = [](const QString &path) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("data");
    };
    write(file);
    const QString target = FolderReferenceText(-1, incoming);

    // The user says no: the document is added, the file stays.
    answers->Answer(VMB::IdNo);
    VScriptLine line{QStringLiteral("ADDNEWDOCUMENT"), {file, target, QStringLiteral("Акт"), QStringLiteral("DELETE")}};
    // Declining concerns the deletion alone, so the verb still answers 1.
    EXPECT_EQ(tree->OnPlayScriptCommand(line), 1);
    EXPECT_EQ(actions.added.size(), 1);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(answers->LastText(), FormatResString(64901, {file}));

    // From the external command interface the user enabled: no question.
    const int questions = answers->Count();
    // The flag belongs to the process, so it is set for this one call and put back at once; the
    // import below must ask again.
    VClientContext::SetExternalCommand(1);
    EXPECT_EQ(tree->OnPlayScriptCommand(line), 1);
    VClientContext::SetExternalCommand(0);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(answers->Count(), questions);

    // The run before this deleted the file. It is written again to show that an unknown fourth
    // argument leaves it in place.
    write(file);
    line.arguments[3] = QStringLiteral("SHRED");
    EXPECT_EQ(tree->OnPlayScriptCommand(line), 2);
    EXPECT_EQ(answers->LastText(), LoadResString(63678));
    EXPECT_TRUE(QFile::exists(file));

    // The folder import asks too, then builds the folders before the files.
    QDir(folder).mkpath(QStringLiteral("Март/Счета"));
    write(folder + QStringLiteral("/Март/Счета/счёт.txt"));
    // This file does not match *.txt, so it must be missing from the list of added documents
    // below.
    write(folder + QStringLiteral("/Март/заметка.log"));
    // Drops the two documents added by the earlier verb, so the list holds the import alone.
    actions.added.clear();
    answers->Answer(VMB::IdNo);
    VScriptLine import{QStringLiteral("IMPORTFOLDER"),
                       {folder, target, QStringLiteral("Импорт"), QStringLiteral("*.txt"), QString(), QString()}};
    // Declining stops the whole import and answers 2, unlike the declined deletion above, where
    // the document was still added and the answer was 1.
    EXPECT_EQ(tree->OnPlayScriptCommand(import), 2);
    EXPECT_EQ(FolderNamed(incoming, QStringLiteral("Импорт")), -1) << "declined: nothing is made";
    answers->Answer(VMB::IdYes);
    EXPECT_EQ(tree->OnPlayScriptCommand(import), 1);
    const int32_t imported = FolderNamed(incoming, QStringLiteral("Импорт"));
    ASSERT_NE(imported, -1);
    const int32_t march = FolderNamed(imported, QStringLiteral("Март"));
    const int32_t bills = FolderNamed(march, QStringLiteral("Счета"));
    ASSERT_NE(bills, -1);
    // A document is named after its file without the extension and with a capital first letter:
    // счёт.txt becomes Счёт. Each file lands in the folder built for its own directory, so акт.txt
    // goes to Импорт and счёт.txt to Счета.
    EXPECT_EQ(actions.added, (QStringList{QStringLiteral("%1|Акт|%2").arg(file).arg(imported),
                                          QStringLiteral("%1/Март/Счета/счёт.txt|Счёт|%2").arg(folder).arg(bills)}));

    import.arguments[5] = QStringLiteral("MAYBE");
    // The sixth argument was empty in the runs above. Any other text is not simply ignored: this
    // one is refused with a box of its own.
    EXPECT_EQ(tree->OnPlayScriptCommand(import), 2);
    EXPECT_EQ(answers->LastText(), LoadResString(63694));
}

TEST_F(FolderTreeE2E, TreeWithTintedBackgroundLooksRight)
{
    // Set before the tree is made, so it starts with the background on.
    Settings().m_UseBackground = 1;
    LoginAs(QStringLiteral("admin"));
    const int32_t archive = ArchiveFolder();
    MakeTree();
    tree->resize(320, 420);
    Node(archive)->setExpanded(true);
    tree->setCurrentItem(Node(FolderNamed(archive, QStringLiteral("Входящие"))));
    // Lets the resize, the opened node and the new selection be laid out and painted before the
    // picture is taken.
    QApplication::processEvents();
    const QImage shot = tree->grab().toImage();
    shot.save(UiTest::ScreenshotPath(QStringLiteral("foldertree.png")));
    EXPECT_TRUE(tree->IsBackgroundOn());
    // A null picture has no pixels to compare, so the test stops here without one.
    ASSERT_FALSE(tree->TintedPicture().isNull());
    EXPECT_EQ(tree->TintedPicture().size(), QSize(300, 200));
    // Below the last node the picture shows, not the plain window colour.
    const QColor base = tree->palette().color(QPalette::Base);
    // Twenty pixels in from the lower right corner, a place that the few open nodes do not reach.
    const QPoint empty(tree->viewport()->width() - 20, tree->viewport()->height() - 20);
    const QColor seen = tree->viewport()->grab().toImage().pixelColor(empty);
    EXPECT_NE(seen, base);
    // The picture repeats every 300 pixels across and 200 down, so a point at 310, 390 shows the
    // picture's pixel at 10, 190.
    EXPECT_EQ(seen, tree->TintedPicture().toImage().pixelColor(empty.x() % 300, empty.y() % 200))
        << "tiles start at the top-left corner of the visible area";
}

TEST_F(FolderTreeE2E, TheMainWindowShowsTheTreeInItsLeftPaneAndPassesItsNotices)
{
    LoginAs(QStringLiteral("ivanov"));
    Settings().m_firstStart = 1; // the first run opens the archive
    Settings().m_AutoDisplayOnLineUserMessage = 0;
    // Registered before the window is created, because the window makes the control of its left
    // pane from this registration.
    VFolderTreeCtrl::RegisterPaneControl();
    auto screen = std::make_shared<FakeScreen>();
    auto clock = std::make_shared<FakeClock>();
    auto tray = std::make_shared<FakeTray>();
    auto frameServer = std::make_shared<FakeServer>();
    {
        // The inner block destroys the window, and the tree in its pane with it, before the saved
        // open folders are read below.
        CMainFrame mainFrame(VFrameDesktop{screen, clock, tray}, frameServer);
        Subscriber list;
        // Subscribed before the window is shown, so notices sent during the start are recorded
        // too; they are cleared before the click.
        mainFrame.Hub().SubscribeMessage(RWM_TREE_ITEM_SELECTED, &list);
        mainFrame.CreateAndShow(0);
        // qobject_cast gives null for a widget of another class, so the two asserts also check
        // what kind of window stands in the pane.
        auto *pane = qobject_cast<VPaneView *>(mainFrame.GetPaneWindow(kPaneLeftView));
        ASSERT_NE(pane, nullptr);
        auto *shown = qobject_cast<VFolderTreeCtrl *>(pane->Control());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(VFolderTreeCtrl::Instance(), shown);
        EXPECT_TRUE(VFrameGlobals::TreeFilled());
        ASSERT_EQ(shown->topLevelItemCount(), 2);
        QTreeWidgetItem *archive = shown->topLevelItem(1);
        EXPECT_EQ(shown->currentItem(), archive);
        EXPECT_TRUE(archive->isExpanded());
        // A home without sub-folders has nothing to open, so it passes either way.
        EXPECT_TRUE(shown->topLevelItem(0)->isExpanded() || shown->topLevelItem(0)->childCount() == 0);

        // A click on a folder reaches the list through the hub.
        list.calls.clear();
        QTreeWidgetItem *incoming = archive->child(0);
        ASSERT_NE(incoming, nullptr);
        QTest::mouseClick(shown->viewport(), Qt::LeftButton, {}, shown->visualItemRect(incoming).center());
        ASSERT_EQ(list.Count(RWM_TREE_ITEM_SELECTED), 1);
        EXPECT_EQ(list.calls.last().wParam, 1u);
        const auto &selected = list.calls.last();
        // The subscriber kept only the raw lParam, so the name is read through that pointer after
        // the message was handled. The folder record behind it must still exist then, and no
        // refresh may come in between.
        EXPECT_EQ(ReadMessage<&RWM_TREE_ITEM_SELECTED>(selected.id, selected.wParam, selected.lParam)->lParam->GetName(),
                  QStringLiteral("Входящие"));

        // The frame's hub brings other windows' requests to the tree.
        int32_t handle = VFolderTreeBase::ItemData(incoming)->Handle();
        // The request answers in place: the variable goes in with the handle of the child and
        // comes back with that of its parent.
        EXPECT_EQ(mainFrame.Broadcast(RWM_RVMANAGER_GET_TREE_PARENT_FOLDER, 0, reinterpret_cast<VLParam>(&handle)), 1);
        EXPECT_EQ(handle, VFolderTreeBase::ItemData(archive)->Handle());
        EXPECT_EQ(mainFrame.Broadcast(RWM_REFRESH_BY_HANDLE, 1, 0), 0);
    }
    // The registration belongs to the process, so it is taken out for the tests that follow.
    VPaneControls::Clear();
    EXPECT_TRUE(ReadExpandedTree(iniPath).contains(ArchiveFolder())) << "the tree saved its open folders";
}

TEST_F(FolderTreeE2E, KeysAndTheContextMenuActOnTheRightNode)
{
    LoginAs(QStringLiteral("admin"));
    const int32_t archive = ArchiveFolder();
    const int32_t contracts = FolderNamed(archive, QStringLiteral("Договоры"));
    const int32_t incoming = FolderNamed(archive, QStringLiteral("Входящие"));
    MakeTree();
    // Makes Входящие the selected node, so that the menu opened on Договоры below belongs to a
    // different one.
    tree->SelectFolder(incoming, false, nullptr);

    // The menu of a node that is not the selected one: while it is open,
    // that node is the one commands act on.
    QTreeWidgetItem *target = Node(contracts);
    QTreeWidgetItem *seenAsCurrent = nullptr;
    QStringList texts;
    // Queued before the menu opens, because sendEvent below does not return until the menu has
    // closed. The lambda runs inside the menu's own event loop.
    QTimer::singleShot(0, [&] {
        UiTest::WaitFor([] { return QApplication::activePopupWidget() != nullptr; });
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // Without a menu the variables stay null and empty, and the checks after the event fail
        // instead of this lambda crashing.
        if (!menu)
            return;
        seenAsCurrent = tree->GetCurrentItem();
        for (QAction *action : menu->actions())
            texts << action->text();
        // Chosen as a person would: moved onto with the keys, then Enter.
        for (QAction *action : menu->actions())
            if (action->data().toInt() == VFolderCmd::Rename)
                menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    const QPoint at = tree->visualItemRect(target).center();
    // The event carries both positions: the one in the viewport finds the node, the global one
    // places the menu.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &event);
    EXPECT_EQ(seenAsCurrent, target);
    // The main menu's texts, keys after the tab as they are written there.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Новая..."), QStringLiteral("Импорт файлов..."),
                                  QStringLiteral("Экспорт папки в каталог..."), QString(),
                                  QStringLiteral("Переименовать\tF2"), QStringLiteral("Удалить\tDel"), QString(),
                                  QStringLiteral("Права доступа..."), QString(),
                                  QStringLiteral("Свойства...\tAlt-Enter")}));
    ASSERT_NE(Editor(), nullptr) << "the chosen command renamed the node under the menu";
    EXPECT_EQ(Editor()->text(), QStringLiteral("Договоры"));
    // Escape closes the editor without sending a name, which the rename count below confirms.
    QTest::keyClick(Editor(), Qt::Key_Escape);
    EXPECT_TRUE(UiTest::WaitFor([this] { return !tree->IsLabelEditAllowed(); }));
    EXPECT_EQ(tree->DropHighlight(), nullptr);
    EXPECT_EQ(tree->GetCurrentItem(), Node(incoming)) << "after the command the selection counts again";
    EXPECT_EQ(counting.renames, 0) << "a cancelled edit renames nothing";

    // No menu on the server node of the administrator's tree.
    bool opened = false;
    // If a menu did open, sendEvent would wait for it, so the timer closes it as well as noting
    // it.
    QTimer::singleShot(50, [&] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            opened = true;
            popup->close();
        }
    });
    const QPoint top = tree->visualItemRect(tree->topLevelItem(0)).center();
    QContextMenuEvent onServer(QContextMenuEvent::Mouse, top, tree->viewport()->mapToGlobal(top));
    QApplication::sendEvent(tree->viewport(), &onServer);
    // Waits longer than the 50 ms of the timer, so that it has run before the flag is read and
    // before the flag goes out of scope.
    QTest::qWait(100);
    EXPECT_FALSE(opened);

    // Tab moves on to the next pane through the main window.
    Click(Node(incoming));
    Key(Qt::Key_Tab);
    EXPECT_EQ(frame.tabs, 1);
    EXPECT_EQ(tree->currentItem(), Node(incoming));

    // Shift+F2 copies the folder's path: the names from the top folder down,
    // each after a backslash and a blank.
    QGuiApplication::clipboard()->clear();
    Click(Node(contracts));
    Key(Qt::Key_F2, Qt::ShiftModifier);
    // The top name comes from the folder record, since the shown text could carry a count that the
    // copied path does not have.
    const QString topName = VFolderTreeBase::ItemData(Node(archive))->folder.GetName();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), topName + QStringLiteral("\\ Договоры"));
    EXPECT_EQ(Editor(), nullptr) << "Shift+F2 does not rename";

    // Alt+Enter opens the selected folder's properties; Enter alone does not.
    Click(Node(contracts));
    Key(Qt::Key_Return);
    // The plain Return above was pressed on the same node, so the modifier is what makes the
    // difference.
    EXPECT_TRUE(actions.propertiesShown.isEmpty());
    Key(Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(actions.propertiesShown, QList<int32_t>{contracts});

    // The numpad star opens a whole branch only after a Yes.
    Click(Node(contracts));
    // The answer is prepared before the key, because the question is asked while the key press is
    // being handled.
    answers->Answer(VMB::IdNo);
    Key(Qt::Key_Asterisk, Qt::KeypadModifier);
    EXPECT_EQ(answers->LastText(), LoadResString(63564));
    EXPECT_FALSE(Node(contracts)->isExpanded());
    answers->Answer(VMB::IdYes);
    Key(Qt::Key_Asterisk, Qt::KeypadModifier);
    EXPECT_TRUE(Node(contracts)->isExpanded());
    EXPECT_EQ(Node(contracts)->childCount(), 2);
    // Opening Договоры alone would load just its own children. Here the child itself is loaded, so
    // the key went a level deeper.
    EXPECT_TRUE(VFolderTreeBase::ItemData(Node(contracts)->child(0))->IsLoaded()) << "every level is opened";

    // Backspace does nothing; the stop request keeps user openings from loading.
    Key(Qt::Key_Backspace);
    EXPECT_EQ(tree->currentItem(), Node(contracts));
    VLResult answer = 0;
    frame.hub.ForwardMessage(RWM_EV_BOSSWINDOW_STOP_OPERATION, 0, 0, answer);
    const int32_t outgoing = FolderNamed(archive, QStringLiteral("Исходящие"));
    MakeFolder(outgoing, QStringLiteral("Черновики"));
    // Reads the record of this one node again, so that it knows of the new sub-folder. The
    // sub-folder list itself is not asked for, and the count stays at 0.
    tree->RefreshNodeRecord(Node(outgoing));
    // This counts as an opening by the user, which the stop request keeps from loading.
    Node(outgoing)->setExpanded(true);
    EXPECT_EQ(counting.subFolderReads.value(outgoing), 0);
    tree->RefreshNode(Node(outgoing), 0);
    EXPECT_EQ(counting.subFolderReads.value(outgoing), 1) << "a refresh loads and clears the stop";
}
