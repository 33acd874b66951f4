#include "adminsupport.h"
#include "recordinganswerer.h"
#include "serverfixture.h"
#include "uitestsupport.h"

#include "vaccountimport.h"

#include "vadminlistctrl.h"
#include "vadmintreectrl.h"
#include "vcontrolid.h"
#include "vdlgusergroups.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vidpair.h"
#include "vuseritems.h"
#include "vusergroupcache.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>

#include <algorithm>

namespace {

constexpr TestTransport kTcp{"tcp", false, false};

// Says Yes (and OK) to every question and keeps the texts.
class YesAnswerer : public VAskUser
{
public:
    // The answerer is one static instance, and the destructor sets it to null rather than to the
    // one before. Two answerers in one scope would therefore replace each other, and the end of
    // either would leave none installed. As a local of the test body it is gone before TearDown
    // destroys the views.
    YesAnswerer() { VAskUser::SetInstance(this); }
    ~YesAnswerer() override { VAskUser::SetInstance(nullptr); }
    int ShowMessageBox(const QString &text, const QString &, uint32_t style, int, const QList<VMessageBoxButton> &,
                       int) override
    {
        texts.append(text);
        // The low four bits of the style carry the button set. Masking drops other flags, so a
        // Yes/No box that also has, say, an icon flag still gets Yes. Button sets other than YesNo
        // get OK.
        return (style & 0xF) == VMB::YesNo ? VMB::IdYes : VMB::IdOk;
    }
    // An input box is cancelled and leaves no trace in texts.
    int ShowInputBox(const QString &, const QString &, QString &, int) override { return VMB::IdCancel; }
    QStringList texts;
};

// The server's users and groups as they stand.
struct ServerState
{
    QList<VUserListEntry> rows;
    // The first id of a pair is the group and the second its member. A first id of -1 stands for
    // the top level, so a top-level group has a pair too.
    QList<VIdPair> pairs;

    // Compares display names, which for a user with a full name is that name and not the login:
    // the user sidorov is found here as "Сидоров С. С.". The first match wins. 0 means there is no
    // such row, so callers check for a positive id before using it.
    int32_t IdOf(const QString &name) const
    {
        for (const VUserListEntry &row : rows)
            if (row.GetDisplayName() == name)
                return row.GetId();
        return 0;
    }
    bool HasPair(int32_t group, int32_t member) const
    {
        return std::any_of(pairs.begin(), pairs.end(),
                           [&](const VIdPair &p) { return p.GetFirst() == group && p.GetSecond() == member; });
    }
    // Sorted, so that a test can compare with a literal list whatever order the server sends the
    // pairs in. The literals must then be in ascending order as well: {2, personnel, store} relies
    // on personnel having been created before store and having got the lower id.
    QList<int32_t> GroupsOf(int32_t member) const
    {
        QList<int32_t> groups;
        for (const VIdPair &p : pairs)
            if (p.GetSecond() == member)
                groups.append(p.GetFirst());
        std::sort(groups.begin(), groups.end());
        return groups;
    }
    bool AnyNameStartsWith(const QString &prefix) const
    {
        return std::any_of(rows.begin(), rows.end(),
                           [&](const VUserListEntry &row) { return row.GetDisplayName().startsWith(prefix); });
    }
};

// The administration views of a logged-in user against a real server: the
// tree and the list on a hub as the main window has them.
class AdminE2E : public ::testing::Test
{
protected:
    // Runs once, before the first fixture object is built. The widgets need the application object
    // in place before they are constructed.
    static void SetUpTestSuite()
    {
        UiTest::App();
        RegisterClientMessages();
    }
    void SetUp() override
    {
        // The caches are global and outlive a fixture. They are cleared here and in TearDown, so
        // that ids and names read in one test do not answer lookups in the next.
        ClearUserGroupCaches();
        m_reader = m_server.Login(kTcp, QStringLiteral("admin"));
        // A fatal failure in SetUp makes gtest skip the test body, so tests can use m_reader
        // without a check. TearDown still runs then, with both views null.
        ASSERT_TRUE(m_reader->status.Succeeded()) << m_reader->status.GetText().toStdString();
    }
    // The views go first, while the session and the hub they were given still exist; the session
    // is deleted after them.
    void TearDown() override
    {
        m_list.reset();
        m_tree.reset();
        m_globals.Context().DeleteServerSession();
        ClearUserGroupCaches();
    }
    // The session changes owner here: release() takes it from the client and the context adopts
    // it, so TearDown deletes it through the context. What is left of the client stays in m_me
    // until the fixture is destroyed. A failed login returns from this helper alone, and the
    // calling test goes on.
    void LogIn(const QString &user)
    {
        auto me = m_server.Login(kTcp, user);
        ASSERT_TRUE(me->status.Succeeded());
        m_globals.Context().SetUserId(me->userId);
        m_globals.Context().SetServerSession(VAdoptOwned(me->session.release()));
        m_me.push_back(std::move(me));
    }
    // Call it after LogIn, since the tree is filled on behalf of the logged-in user. Both views
    // get the same hub, which is how a selection in the tree reaches the list. The list is given
    // m_clock as its timer and so moves on when Tick() is called.
    void OpenViews()
    {
        m_list = std::make_unique<VAdminListCtrl>(nullptr, &m_clock);
        m_list->SetOwner(m_hub.Ref());
        m_list->Init();
        m_tree = std::make_unique<VAdminTreeCtrl>();
        m_tree->SetOwnerWindow(m_hub.Ref());
        m_tree->InitImages();
        m_tree->FillRoots();
        m_tree->resize(400, 600);
        m_tree->show();
    }
    // Finds a user by login, unlike ServerState::IdOf, which goes by display name. It asks over
    // the admin connection, so it works the same when the tested user has no rights. A failed
    // lookup is reported, but the test continues.
    int32_t Id(const QString &login)
    {
        int32_t id = 0;
        VRequestStatus status;
        EXPECT_TRUE(m_reader->session->FindUserByName(login, id, status)) << login.toStdString();
        return id;
    }
    // A snapshot taken from the server at the time of the call. It does not follow later changes,
    // so tests call it again after each command they want to check.
    ServerState State()
    {
        ServerState state;
        VRequestStatus status;
        EXPECT_TRUE(m_reader->session->GetUsersAndGroups(state.rows, state.pairs, status))
            << status.GetText().toStdString();
        return state;
    }
    // A null node gives null, so lookups can be chained and checked once at the end. The node is
    // expanded as a side effect and stays open, which counts in the test that compares open
    // branches. Only direct children are searched, and the first with this text is returned.
    QTreeWidgetItem *Child(QTreeWidgetItem *node, const QString &text)
    {
        if (!node)
            return nullptr;
        node->setExpanded(true);
        for (int i = 0; i < node->childCount(); ++i)
            if (node->child(i)->text(0) == text)
                return node->child(i);
        return nullptr;
    }
    QTreeWidgetItem *Root() { return m_tree->topLevelItem(0); }
    // Fires the list's timer once, then runs the queued events, so that work the timer posted is
    // done before the test goes on.
    void Tick()
    {
        m_clock.Tick(VAdminListCtrl::kTimerId);
        QCoreApplication::processEvents();
    }
    // Takes the menu over and deletes it, so a caller can pass a freshly built one straight in.
    // Actions without data, such as separators, are skipped, and submenus are not descended into.
    // No menu gives an empty list.
    QList<int> MenuIds(QMenu *menu)
    {
        QList<int> ids;
        if (!menu)
            return ids;
        for (QAction *action : menu->actions())
            if (action->data().isValid())
                ids.append(action->data().toInt());
        delete menu;
        return ids;
    }

    // Members are destroyed in reverse order, so the server, declared first, outlives the globals
    // and the client connections.
    ServerFixture m_server{false};
    VClientGlobals m_globals;
    std::unique_ptr<TestClient> m_reader;
    std::vector<std::unique_ptr<TestClient>> m_me;
    TestHub m_hub;
    SteppedClock m_clock;
    std::unique_ptr<VAdminListCtrl> m_list;
    std::unique_ptr<VAdminTreeCtrl> m_tree;
};

TEST_F(AdminE2E, AnAdministratorSeesTheUsersTreeAndItsList)
{
    LogIn(QStringLiteral("admin"));
    OpenViews();
    // The users first, then the checked-out documents and the connections;
    // no security classes while the settings file does not ask for them.
    ASSERT_EQ(m_tree->topLevelItemCount(), 3);
    EXPECT_EQ(Root()->text(0), QStringLiteral("Пользователи"));
    EXPECT_EQ(m_tree->topLevelItem(1)->text(0), QStringLiteral("Занятые документы"));
    EXPECT_EQ(m_tree->topLevelItem(2)->text(0), QStringLiteral("Подключенные пользователи"));
    Root()->setExpanded(true);
    const ServerState state = State();
    // Group 2 comes first, then the other top-level groups by name.
    ASSERT_GE(Root()->childCount(), 3) << Root()->child(0)->text(0).toStdString();
    ASSERT_NE(m_tree->ItemOf(Root()->child(0)), nullptr) << Root()->child(0)->text(0).toStdString();
    // Other tests reach group 2 as Root()->child(0) and depend on the order checked here.
    EXPECT_EQ(m_tree->ItemOf(Root()->child(0))->GetKey(), QStringLiteral("GroupInfoItem#2"));
    QTreeWidgetItem *office = Child(Root(), QStringLiteral("Канцелярия"));
    ASSERT_NE(office, nullptr);

    // The list follows the selection: the members of the office.
    m_tree->SelectNode(VAdminTreeCtrl::NodeHandle(office));
    // The list is brought up to date by its timer, so the clock is stepped before the list is
    // read. Without the ticks the list could still show the earlier selection.
    for (int tick = 0; tick < 3; ++tick)
        Tick();
    EXPECT_EQ(m_list->RootKey(), QStringLiteral("GroupInfoItem#%1").arg(state.IdOf(QStringLiteral("Канцелярия"))));
    // There are thirteen columns, of which the first three are shown.
    ASSERT_EQ(m_list->Columns().size(), 13);
    EXPECT_EQ(m_list->ShownColumns(), (QList<int>{0, 1, 2}));
    QStringList names;
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        names.append(m_list->GetItemText(row, 0));
    EXPECT_TRUE(names.contains(QStringLiteral("ivanov"))) << names.join(u',').toStdString();

    // A user's list has the columns and no rows.
    QTreeWidgetItem *ivanov = nullptr;
    office->setExpanded(true);
    // The user is looked for by key, made from the id, so the test does not depend on the text the
    // node shows. ItemOf is checked for null before its key is read.
    for (int i = 0; i < office->childCount(); ++i)
        if (m_tree->ItemOf(office->child(i)) && m_tree->ItemOf(office->child(i))->GetKey() ==
            QStringLiteral("UserInfoItem#%1").arg(Id(QStringLiteral("ivanov"))))
            ivanov = office->child(i);
    ASSERT_NE(ivanov, nullptr);
    m_tree->SelectNode(VAdminTreeCtrl::NodeHandle(ivanov));
    for (int tick = 0; tick < 3; ++tick)
        Tick();
    EXPECT_EQ(m_list->Columns().size(), 13);
    EXPECT_EQ(m_list->GetItemCount(), 0);
}

// One chain of steps: each stage works on the groups and the user the stages before it left, so a
// step cannot be moved or dropped alone.
TEST_F(AdminE2E, GroupsAndUsersMadeRenamedMovedAndDeletedFromTheTreeAreWhatTheServerHolds)
{
    LogIn(QStringLiteral("admin"));
    OpenViews();
    ScriptedDialogs dialogs;
    YesAnswerer answers;
    QString nextGroup;
    // The handler plays the dialog: it fills in the record, and returning true stands for OK. It
    // captures nextGroup by reference, so the loop below sets the name just before each command.
    dialogs.onGroup = [&](VUserInfo &record) {
        record.SetName(nextGroup);
        return true;
    };
    dialogs.onUser = [&](VUserInfo &record) {
        record.SetName(QStringLiteral("sidorov"));
        record.SetFullName(QStringLiteral("Сидоров С. С."));
        return true;
    };

    // Two groups at the top level.
    for (const QString &name : {QStringLiteral("Отдел кадров"), QStringLiteral("Склад")}) {
        nextGroup = name;
        // The selection decides what Create makes: a group on the users root, a user on a group.
        // That also decides which of the two handlers runs.
        m_tree->SelectNode(VAdminTreeCtrl::NodeHandle(Root()));
        ASSERT_TRUE(m_tree->OnCommand(VAdminCmd::Create));
    }
    ServerState state = State();
    const int32_t personnel = state.IdOf(QStringLiteral("Отдел кадров"));
    const int32_t store = state.IdOf(QStringLiteral("Склад"));
    ASSERT_GT(personnel, 0);
    ASSERT_GT(store, 0);
    EXPECT_TRUE(state.HasPair(-1, personnel));
    EXPECT_EQ(dialogs.lastGroupFlags, 0);

    // A user in the personnel group: also in group 2, no temporary name left.
    QTreeWidgetItem *personnelNode = Child(Root(), QStringLiteral("Отдел кадров"));
    ASSERT_NE(personnelNode, nullptr);
    m_tree->SelectNode(VAdminTreeCtrl::NodeHandle(personnelNode));
    ASSERT_TRUE(m_tree->OnCommand(VAdminCmd::Create));
    EXPECT_EQ(dialogs.lastUserMode, 1);
    EXPECT_EQ(dialogs.lastCaption, QStringLiteral("Отдел кадров"));
    state = State();
    const int32_t sidorov = state.IdOf(QStringLiteral("Сидоров С. С."));
    ASSERT_GT(sidorov, 0);
    EXPECT_EQ(state.GroupsOf(sidorov), (QList<int32_t>{2, personnel}));
    EXPECT_FALSE(state.AnyNameStartsWith(QStringLiteral("Временный пользователь")));
    // The rows give the display name, here the full name, so the login has to be read from the
    // card.
    VUserInfo card;
    VRequestStatus status;
    ASSERT_TRUE(m_reader->session->GetUser(sidorov, card, status));
    EXPECT_EQ(card.GetName(), QStringLiteral("sidorov"));
    // The new user shows under group 2 as well, without a manual refresh.
    QTreeWidgetItem *everyone = Root()->child(0);
    EXPECT_NE(Child(everyone, QStringLiteral("Сидоров С. С.")), nullptr);

    // Rename the store through the rename command's edit.
    QTreeWidgetItem *storeNode = Child(Root(), QStringLiteral("Склад"));
    ASSERT_NE(storeNode, nullptr);
    m_tree->SelectNode(VAdminTreeCtrl::NodeHandle(storeNode));
    m_tree->OnCommand(VAdminCmd::Rename);
    // The rename command opens an edit inside the tree. Events are run before looking for it, and
    // again after Return so that the commit is finished before the server is asked.
    QCoreApplication::processEvents();
    auto *editor = m_tree->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("Центральный склад"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    state = State();
    // The same id under the new name shows a rename, not a new group in place of the old one.
    EXPECT_EQ(state.IdOf(QStringLiteral("Центральный склад")), store);
    storeNode = Child(Root(), QStringLiteral("Центральный склад"));
    ASSERT_NE(storeNode, nullptr);

    // Move by drag: out of personnel into the store; a copy back; a drop on
    // the group that holds it already, or on its own group, sends nothing.
    const QString fromPersonnel = QStringLiteral("G%1-U%2").arg(personnel).arg(sidorov);
    ASSERT_EQ(m_tree->OnDropItems(1, {fromPersonnel}, storeNode, Qt::MoveAction), 1);
    state = State();
    EXPECT_EQ(state.GroupsOf(sidorov), (QList<int32_t>{2, store}));
    // The nodes are looked up again after a change, because a reload may have replaced the items
    // and left the old pointers dangling.
    storeNode = Child(Root(), QStringLiteral("Центральный склад"));
    personnelNode = Child(Root(), QStringLiteral("Отдел кадров"));
    const QString fromStore = QStringLiteral("G%1-U%2").arg(store).arg(sidorov);
    ASSERT_EQ(m_tree->OnDropItems(1, {fromStore}, personnelNode, Qt::CopyAction), 1);
    state = State();
    EXPECT_EQ(state.GroupsOf(sidorov), (QList<int32_t>{2, personnel, store}));
    personnelNode = Child(Root(), QStringLiteral("Отдел кадров"));
    storeNode = Child(Root(), QStringLiteral("Центральный склад"));
    // These two drops return 1 as well, so the return value does not tell whether anything
    // changed; the groups read afterwards do. The first drops the user on the group he was dragged
    // from. The second is a move onto a group that already has him, and he must not lose the store
    // by it.
    EXPECT_EQ(m_tree->OnDropItems(1, {fromStore}, storeNode, Qt::MoveAction), 1);
    EXPECT_EQ(m_tree->OnDropItems(1, {fromStore}, personnelNode, Qt::MoveAction), 1);
    EXPECT_EQ(State().GroupsOf(sidorov), (QList<int32_t>{2, personnel, store}));

    // Removed from the store, then deleted altogether.
    storeNode = Child(Root(), QStringLiteral("Центральный склад"));
    // The command acts on the membership the node stands for, so the user is selected below the
    // store and not below group 2, where he is listed too.
    QTreeWidgetItem *inStore = Child(storeNode, QStringLiteral("Сидоров С. С."));
    ASSERT_NE(inStore, nullptr);
    m_tree->SelectNode(VAdminTreeCtrl::NodeHandle(inStore));
    m_tree->OnCommand(VAdminCmd::RemoveFromGroup);
    EXPECT_EQ(State().GroupsOf(sidorov), (QList<int32_t>{2, personnel}));
    personnelNode = Child(Root(), QStringLiteral("Отдел кадров"));
    QTreeWidgetItem *inPersonnel = Child(personnelNode, QStringLiteral("Сидоров С. С."));
    ASSERT_NE(inPersonnel, nullptr);
    m_tree->SelectNode(VAdminTreeCtrl::NodeHandle(inPersonnel));
    m_tree->OnCommand(VAdminCmd::DeleteCompletely);
    state = State();
    EXPECT_EQ(state.IdOf(QStringLiteral("Сидоров С. С.")), 0);
    // Deleting completely must also take the memberships, including the one in group 2.
    EXPECT_TRUE(state.GroupsOf(sidorov).isEmpty());
}

// A new user is shown at once, selected in the group that got it, and
// every branch the administrator had open stays open (the new user's group
// was empty, so its reload once folded the whole tree up).
TEST_F(AdminE2E, ANewUserIsShownSelectedAndTheOpenBranchesStayOpen)
{
    VRequestStatus status;
    int32_t accounts = 0, payroll = 0, empty = 0;
    // The groups are made over the admin connection before the tree is filled, so the tree has
    // them from the start. The result is "Плановый отдел" with "Сметный сектор" below it, which
    // holds ivanov, and an empty "Новый отдел".
    ASSERT_TRUE(m_reader->session->CreateUserOrGroup(-1, QStringLiteral("Плановый отдел"), 1, accounts, status))
        << status.GetText().toStdString();
    ASSERT_TRUE(m_reader->session->CreateUserOrGroup(accounts, QStringLiteral("Сметный сектор"), 1, payroll, status))
        << status.GetText().toStdString();
    ASSERT_TRUE(m_reader->session->AddGroupMember(Id(QStringLiteral("ivanov")), 2, payroll, status))
        << status.GetText().toStdString();
    ASSERT_TRUE(m_reader->session->CreateUserOrGroup(-1, QStringLiteral("Новый отдел"), 1, empty, status))
        << status.GetText().toStdString();
    LogIn(QStringLiteral("admin"));
    OpenViews();
    ScriptedDialogs dialogs;
    YesAnswerer answers;
    dialogs.onUser = [](VUserInfo &record) {
        record.SetName(QStringLiteral("orlov"));
        record.SetFullName(QStringLiteral("Орлов О. О."));
        return true;
    };
    Root()->setExpanded(true);
    Root()->child(0)->setExpanded(true);
    QTreeWidgetItem *accountsNode = Child(Root(), QStringLiteral("Плановый отдел"));
    QTreeWidgetItem *payrollNode = Child(accountsNode, QStringLiteral("Сметный сектор"));
    ASSERT_NE(payrollNode, nullptr);
    payrollNode->setExpanded(true);
    QTreeWidgetItem *emptyNode = Child(Root(), QStringLiteral("Новый отдел"));
    ASSERT_NE(emptyNode, nullptr);
    EXPECT_EQ(emptyNode->childCount(), 0);
    // Walks the users branch level by level and collects the texts of the expanded nodes, looking
    // below folded ones too. Texts rather than pointers are kept, so the result can still be
    // compared after the nodes have been rebuilt.
    const auto openBranches = [this] {
        QStringList open;
        QList<QTreeWidgetItem *> nodes{Root()};
        while (!nodes.isEmpty()) {
            QTreeWidgetItem *node = nodes.takeFirst();
            if (node->isExpanded())
                open.append(node->text(0));
            for (int i = 0; i < node->childCount(); ++i)
                nodes.append(node->child(i));
        }
        std::sort(open.begin(), open.end());
        return open;
    };
    const QStringList before = openBranches();
    // The four are the users root, group 2, "Плановый отдел", which Child() expanded, and "Сметный
    // сектор". "Новый отдел" is not among them, since Child() expands the node it searches and not
    // the one it returns.
    ASSERT_EQ(before.size(), 4) << before.join(u',').toStdString();

    m_tree->SelectNode(VAdminTreeCtrl::NodeHandle(emptyNode));
    ASSERT_TRUE(m_tree->OnCommand(VAdminCmd::Create));
    // Making a user must not bring up any message box, not even a question.
    EXPECT_EQ(answers.texts, QStringList());
    ASSERT_NE(m_tree->currentItem(), nullptr);
    EXPECT_EQ(m_tree->currentItem()->text(0), QStringLiteral("Орлов О. О."));
    ASSERT_NE(m_tree->currentItem()->parent(), nullptr);
    EXPECT_EQ(m_tree->currentItem()->parent()->text(0), QStringLiteral("Новый отдел"));
    // Every branch open before is open still, and the new user's group too.
    QStringList after = openBranches();
    for (const QString &branch : before)
        EXPECT_TRUE(after.contains(branch)) << branch.toStdString();
    EXPECT_TRUE(after.contains(QStringLiteral("Новый отдел")));
    // Group 2 lists the new user as well.
    bool listed = false;
    // The children are read directly, since Child() would expand the node and might load it: the
    // user must be there already.
    for (int i = 0; i < Root()->child(0)->childCount(); ++i)
        listed = listed || Root()->child(0)->child(i)->text(0) == QStringLiteral("Орлов О. О.");
    EXPECT_TRUE(listed);
}

// "Удалить из группы" on a top-level group: the top level is no group, so
// there is no membership to take away. The server says so, the group stays
// in the tree and on the server, and F5 shows what the server holds.
TEST_F(AdminE2E, ATopLevelGroupIsNotRemovedFromAGroupItIsNotInAndTheBoxSaysWhy)
{
    VRequestStatus status;
    int32_t archive = 0;
    ASSERT_TRUE(m_reader->session->CreateUserOrGroup(-1, QStringLiteral("Архив"), 1, archive, status));
    LogIn(QStringLiteral("admin"));
    OpenViews();
    YesAnswerer answers;
    QTreeWidgetItem *node = Child(Root(), QStringLiteral("Архив"));
    ASSERT_NE(node, nullptr);
    m_tree->SelectNode(VAdminTreeCtrl::NodeHandle(node));
    QTest::keyClick(m_tree.get(), Qt::Key_Delete);
    // Two boxes came up: the question, which is answered with Yes, and then the refusal.
    ASSERT_EQ(answers.texts.size(), 2) << answers.texts.join(u'|').toStdString();
    EXPECT_EQ(answers.texts.last(),
              QStringLiteral("Не могу удалить ссылку на пользователя или группу.\nГруппа верхнего уровня не входит ни в "
                             "одну группу, и убрать её из группы нельзя. Чтобы удалить группу, выберите \"Удалить "
                             "полностью\"."));
    EXPECT_NE(Child(Root(), QStringLiteral("Архив")), nullptr);
    EXPECT_TRUE(State().HasPair(-1, archive));
    // Selecting the root serves twice: the refresh covers the whole users branch, and the list
    // then shows the top-level groups for the second half of the test.
    m_tree->SelectNode(VAdminTreeCtrl::NodeHandle(Root()));
    m_tree->OnCommand(VAdminCmd::Refresh);
    EXPECT_NE(Child(Root(), QStringLiteral("Архив")), nullptr);

    // The row of the users root's list is refused the same way.
    answers.texts.clear();
    for (int tick = 0; tick < 3; ++tick)
        Tick();
    int position = -1;
    for (int p = 0; p < m_list->GetItemCount(); ++p) {
        // A position on the screen is turned into a row before its item is fetched. The group is
        // recognised by its id; the item and its identity can both be null and are checked first.
        InfoItem *row = m_list->RowItem(m_list->RowAt(p));
        if (row && row->GetIdentity() && *row->GetIdentity() == archive)
            position = p;
    }
    ASSERT_GE(position, 0);
    m_list->SelectItems(position, position, 0);
    m_list->RunListCommand(VAdminCmd::RemoveFromGroup);
    ASSERT_FALSE(answers.texts.isEmpty());
    EXPECT_TRUE(answers.texts.last().contains(QStringLiteral("Группа верхнего уровня не входит ни в одну группу")))
        << answers.texts.last().toStdString();
    EXPECT_TRUE(State().HasPair(-1, archive));
}

TEST_F(AdminE2E, CancellingANewUserLeavesNoUserAndARefusedCardIsPutBack)
{
    LogIn(QStringLiteral("admin"));
    OpenViews();
    ScriptedDialogs dialogs;
    RecordingAnswerer answers;
    const ServerState before = State();
    const int32_t office = before.IdOf(QStringLiteral("Канцелярия"));
    Root()->setExpanded(true);
    QTreeWidgetItem *officeNode = Child(Root(), QStringLiteral("Канцелярия"));
    ASSERT_NE(officeNode, nullptr);
    m_tree->SelectNode(VAdminTreeCtrl::NodeHandle(officeNode));
    // With no onUser handler set, the dialog counts as cancelled. The command still returns true,
    // so true means it was handled and not that a user was made; the counts of rows and pairs show
    // that nothing is left behind.
    EXPECT_TRUE(m_tree->OnCommand(VAdminCmd::Create));
    EXPECT_EQ(dialogs.userCalls, 1);
    const ServerState after = State();
    EXPECT_EQ(after.rows.size(), before.rows.size());
    EXPECT_FALSE(after.AnyNameStartsWith(QStringLiteral("Временный пользователь")));
    EXPECT_EQ(after.pairs.size(), before.pairs.size());

    // A card the server refuses (the name is taken) is put back as it was.
    const int32_t ivanov = Id(QStringLiteral("ivanov"));
    ASSERT_GT(ivanov, 0);
    // The description is changed along with the taken name, to show that the whole card is put
    // back and not just the refused field.
    dialogs.onUser = [](VUserInfo &record) {
        record.SetName(QStringLiteral("petrova"));
        record.SetDescription(QStringLiteral("не сохранится"));
        return true;
    };
    UserListInfoItem row;
    ASSERT_EQ(row.Init(ivanov, m_list.get(), m_tree->ItemOf(officeNode)), 1);
    // A copy, not a reference: ShowProperties edits the row's own record, and a reference would
    // compare that record with itself.
    const VUserInfo original = *row.GetUserRecord();
    EXPECT_EQ(row.ShowProperties(), 0);
    EXPECT_EQ(*row.GetUserRecord(), original);
    ASSERT_FALSE(answers.texts.isEmpty());
    EXPECT_TRUE(answers.texts.last().startsWith(QStringLiteral("Ошибка при попытке изменить свойства группы.")));
    VUserInfo card;
    VRequestStatus status;
    // The local record being restored says nothing about the server, so the card is read from
    // there too.
    ASSERT_TRUE(m_reader->session->GetUser(ivanov, card, status));
    EXPECT_EQ(card.GetName(), QStringLiteral("ivanov"));
    EXPECT_NE(card.GetDescription(), QStringLiteral("не сохранится"));
    Q_UNUSED(office);
}

TEST_F(AdminE2E, ANameTheServerWouldRefuseIsRefusedBeforeTheRequest)
{
    LogIn(QStringLiteral("admin"));
    OpenViews();
    RecordingAnswerer answers;
    const ServerState before = State();
    const int32_t office = before.IdOf(QStringLiteral("Канцелярия"));
    UserListInfoItem row;
    ASSERT_EQ(row.Init(office, m_list.get(), nullptr), 1);
    // A leading space, a slash and a tab: each is refused by Rename with 0 and an error box.
    for (const QString &bad : {QStringLiteral(" пробел"), QStringLiteral("а/б"), QStringLiteral("таб\tуляция")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_EQ(row.Rename(bad), 0);
        ASSERT_FALSE(answers.texts.isEmpty());
        EXPECT_TRUE(answers.texts.last().startsWith(QStringLiteral("Ошибка при переименовании")));
    }
    EXPECT_EQ(State().IdOf(QStringLiteral("Канцелярия")), office);
    // The same row then takes a valid name, so the refusals have not left it unusable, and the
    // group keeps its id.
    EXPECT_EQ(row.Rename(QStringLiteral("Делопроизводство")), 1);
    EXPECT_EQ(State().IdOf(QStringLiteral("Делопроизводство")), office);
}

TEST_F(AdminE2E, ANonAdministratorIsOfferedNoChangeAndForgedRequestsAreRefused)
{
    LogIn(QStringLiteral("ivanov"));
    OpenViews();
    ScriptedDialogs dialogs;
    dialogs.onGroup = [](VUserInfo &record) {
        record.SetName(QStringLiteral("Чужая группа"));
        return true;
    };
    // Both handlers would accept. A dialog that opened by mistake would therefore go on to a
    // request, and would be counted as well.
    dialogs.onUser = dialogs.onGroup;
    RecordingAnswerer answers;
    const ServerState before = State();
    Root()->setExpanded(true);
    QTreeWidgetItem *office = Child(Root(), QStringLiteral("Канцелярия"));
    ASSERT_NE(office, nullptr);
    office->setExpanded(true);
    ASSERT_GT(office->childCount(), 0);
    const QList<int> changing = {VAdminCmd::Create, VAdminCmd::CreateGroup, VAdminCmd::RemoveFromGroup,
                                 VAdminCmd::DeleteCompletely, VAdminCmd::Rename, VAdminCmd::ImportAccounts};
    // One node of each kind: the users root, a group and a user. The commands offered depend on
    // the node, so each is checked both in its context menu and through OnUpdateCmd, where 0 means
    // not available.
    for (QTreeWidgetItem *node : {Root(), office, office->child(0)}) {
        SCOPED_TRACE(node->text(0).toStdString());
        const QList<int> ids = MenuIds(m_tree->BuildContextMenu(node));
        for (const int id : changing)
            EXPECT_FALSE(ids.contains(id)) << id;
        m_tree->setCurrentItem(node);
        for (const int id : changing)
            EXPECT_EQ(m_tree->OnUpdateCmd(id), 0) << id;
    }
    // Commands reached another way do nothing and ask nothing.
    m_tree->SelectNode(VAdminTreeCtrl::NodeHandle(office));
    // OnCommand is called directly, past the menu. Create is tried on a group and on the root
    // because these lead to different dialogs.
    m_tree->OnCommand(VAdminCmd::Create);
    m_tree->SelectNode(VAdminTreeCtrl::NodeHandle(Root()));
    m_tree->OnCommand(VAdminCmd::Create);
    EXPECT_EQ(dialogs.groupCalls + dialogs.userCalls, 0);

    // Requests sent past the menus are refused by the server.
    VServerSession *session = m_globals.Context().ServerSession();
    const int32_t officeId = before.IdOf(QStringLiteral("Канцелярия"));
    const int32_t petrova = Id(QStringLiteral("petrova"));
    VRequestStatus status;
    int32_t newId = 0;
    EXPECT_FALSE(session->CreateUserOrGroup(-1, QStringLiteral("Чужая группа"), 1, newId, status));
    EXPECT_FALSE(session->RenameUserOrGroup(officeId, QStringLiteral("Захвачено"), status));
    EXPECT_FALSE(session->AddGroupMember(petrova, 2, officeId, status));
    EXPECT_FALSE(session->DeleteUserOrGroup(petrova, status));
    const ServerState after = State();
    // The full lists are compared, so any change of a name or a membership would show, not just
    // the four that were tried.
    EXPECT_EQ(after.rows, before.rows);
    EXPECT_EQ(after.pairs, before.pairs);
}

// The computer's accounts as a test gives them.
class ListedAccounts : public VAccountSource
{
public:
    ListedAccounts() { VAccountSource::SetInstance(this); }
    ~ListedAccounts() override { VAccountSource::SetInstance(nullptr); }
    // The accounts are handed out even when the result is an error, so the import has to go by the
    // result and not by whether the list is empty.
    int Enumerate(QList<VLocalAccount> &out) override
    {
        out = accounts;
        return result;
    }
    QList<VLocalAccount> accounts;
    int result = kOk;
};

TEST_F(AdminE2E, ImportedAccountsBecomeUsersOfTheImportGroupAndASecondRunOnlyRewritesThem)
{
    LogIn(QStringLiteral("admin"));
    OpenViews();
    RecordingAnswerer answers;
    ListedAccounts accounts;
    accounts.accounts = {{QStringLiteral("kuznetsov"), QStringLiteral("Кузнецов К. К."), QStringLiteral("склад")},
                         {QStringLiteral("ivanov"), QStringLiteral("Иванов И. И."), QStringLiteral("канцелярия")}};
    // The command is run from the users root, so the root is selected again before each run in
    // case the run before moved the selection.
    const auto import = [&] {
        m_tree->SelectNode(VAdminTreeCtrl::NodeHandle(Root()));
        return m_tree->OnCommand(VAdminCmd::ImportAccounts);
    };
    ASSERT_TRUE(import());
    ServerState state = State();
    const int32_t group = state.IdOf(QStringLiteral("Импортированные с NT пользователи"));
    ASSERT_GT(group, 0);
    const int32_t kuznetsov = state.IdOf(QStringLiteral("Кузнецов К. К."));
    // The import matches ivanov by login and gives the existing user the full name from the
    // account, so he is found under it from now on.
    const int32_t ivanov = state.IdOf(QStringLiteral("Иванов И. И."));
    ASSERT_GT(kuznetsov, 0);
    ASSERT_GT(ivanov, 0);
    EXPECT_TRUE(state.HasPair(group, kuznetsov));
    // An existing user joins the group and keeps his other groups.
    EXPECT_TRUE(state.HasPair(group, ivanov));
    // Group 2, the office and the import group make three.
    EXPECT_GE(state.GroupsOf(ivanov).size(), 3);
    VUserInfo card;
    VRequestStatus status;
    ASSERT_TRUE(m_reader->session->GetUser(kuznetsov, card, status));
    EXPECT_EQ(card.GetName(), QStringLiteral("kuznetsov"));
    EXPECT_EQ(card.GetDescription(), QStringLiteral("склад"));
    EXPECT_EQ(VUserFields::Priority(card), 1);
    EXPECT_EQ(VUserFields::MaxConnections(card), 10);

    // A second run creates nothing and writes the four fields again.
    ASSERT_TRUE(m_reader->session->SetUser(kuznetsov, [&] {
        VUserInfo changed = card;
        changed.SetDescription(QStringLiteral("изменено на сервере"));
        return changed;
    }(), status));
    const qsizetype count = State().rows.size();
    ASSERT_TRUE(import());
    EXPECT_EQ(State().rows.size(), count);
    ASSERT_TRUE(m_reader->session->GetUser(kuznetsov, card, status));
    EXPECT_EQ(card.GetDescription(), QStringLiteral("склад"));

    // Refused enumeration: nothing is sent.
    accounts.result = VAccountSource::kAccessDenied;
    // The source offers an account along with the error. If the import ignored the result, orlov
    // would appear on the server.
    accounts.accounts = {{QStringLiteral("orlov"), QString(), QString()}};
    ASSERT_TRUE(import());
    EXPECT_EQ(State().IdOf(QStringLiteral("orlov")), 0);
    EXPECT_EQ(answers.texts.last(), QStringLiteral("Access denied"));
}

} // namespace

namespace {

TEST_F(AdminE2E, TheGroupsDialogSendsOnlyTheMembershipsThatChanged)
{
    LogIn(QStringLiteral("admin"));
    RecordingAnswerer answers;
    const ServerState before = State();
    const int32_t petrova = Id(QStringLiteral("petrova"));
    const int32_t office = before.IdOf(QStringLiteral("Канцелярия"));
    const int32_t accounts = before.IdOf(QStringLiteral("Бухгалтерия"));
    ASSERT_TRUE(before.HasPair(accounts, petrova));
    ASSERT_FALSE(before.HasPair(office, petrova));

    // What the server logged of membership requests (removals 308, additions 307).
    const auto logged = [&](int32_t operation) {
        QList<VLogRecord> records;
        VRequestStatus status;
        EXPECT_TRUE(m_reader->session->GetLog(VURL(), VURL(), 0, 0, operation, records, status))
            << status.GetText().toStdString();
        return records.size();
    };
    const qsizetype removals = logged(308);
    const qsizetype additions = logged(307);

    VDlgUserGroups dialog(nullptr, petrova, QStringLiteral("petrova"));
    auto *members = FindControlAs<QListWidget>(&dialog, VDlgUserGroups::kMemberListId);
    auto *outside = FindControlAs<QListWidget>(&dialog, VDlgUserGroups::kOutsideListId);
    ASSERT_TRUE(members && outside);
    // The text must match exactly and just once, otherwise the move that follows could take the
    // wrong group.
    const auto select = [](QListWidget *list, const QString &text) {
        const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        list->setCurrentItem(found.first());
    };
    // Out of the accounts and back again, into the office: only the office
    // is asked for; a removal of the accounts group would have taken the
    // membership away for a moment.
    select(members, QStringLiteral("Бухгалтерия"));
    dialog.MoveToOutside();
    select(outside, QStringLiteral("Бухгалтерия"));
    dialog.MoveToMembers();
    select(outside, QStringLiteral("Канцелярия"));
    dialog.MoveToMembers();
    EXPECT_TRUE(dialog.IsChanged());
    dialog.show();
    dialog.accept();
    const ServerState after = State();
    EXPECT_TRUE(after.HasPair(accounts, petrova));
    EXPECT_TRUE(after.HasPair(office, petrova));
    // Petrova leaves the accounts group and returns, then enters the office. The net result is one
    // pair more, with no removal and a single addition in the log.
    EXPECT_EQ(after.pairs.size(), before.pairs.size() + 1);
    EXPECT_EQ(logged(308), removals);
    EXPECT_EQ(logged(307), additions + 1);
    EXPECT_TRUE(answers.texts.isEmpty()) << answers.texts.join(u'|').toStdString();
}

TEST_F(AdminE2E, TheGroupsDialogOfANonAdministratorOnlyShows)
{
    LogIn(QStringLiteral("ivanov"));
    const int32_t ivanov = Id(QStringLiteral("ivanov"));
    const ServerState before = State();
    VDlgUserGroups dialog(nullptr, ivanov, QStringLiteral("ivanov"));
    EXPECT_TRUE(dialog.IsReadOnly());
    EXPECT_TRUE(FindControlAs<QLineEdit>(&dialog, VDlgUserGroups::kHeaderId)
                    ->text()
                    .endsWith(QStringLiteral(" (в режиме только для просмотра)")));
    auto *members = FindControlAs<QListWidget>(&dialog, VDlgUserGroups::kMemberListId);
    ASSERT_GT(members->count(), 0);
    members->setCurrentRow(0);
    // The move is called directly, past any disabled button. The read-only dialog must ignore it,
    // so there is nothing to send when it is accepted.
    dialog.MoveToOutside();
    EXPECT_FALSE(dialog.IsChanged());
    dialog.show();
    dialog.accept();
    EXPECT_EQ(State().pairs, before.pairs);
}

} // namespace

namespace {

TEST_F(AdminE2E, CheckedIdsLeaveOutTheMembersOfACheckedGroup)
{
    LogIn(QStringLiteral("admin"));
    m_tree = std::make_unique<VAdminTreeCtrl>();
    // The mode is set before FillRoots, so that the nodes are created with check boxes. This tree
    // is on its own, with no list and no hub.
    m_tree->SetMode(VAdminTreeCtrl::ModeUsersRoot | VAdminTreeCtrl::ModeCheckBoxes | VAdminTreeCtrl::ModeInDialog);
    m_tree->FillRoots();
    const ServerState state = State();
    const int32_t accounts = state.IdOf(QStringLiteral("Бухгалтерия"));
    const int32_t office = state.IdOf(QStringLiteral("Канцелярия"));
    const int32_t petrova = Id(QStringLiteral("petrova"));
    QTreeWidgetItem *accountsNode = Child(Root(), QStringLiteral("Бухгалтерия"));
    QTreeWidgetItem *officeNode = Child(Root(), QStringLiteral("Канцелярия"));
    ASSERT_TRUE(accountsNode && officeNode);
    accountsNode->setExpanded(true);
    officeNode->setExpanded(true);
    m_tree->setCurrentItem(accountsNode);
    // Space toggles the check of the current item, so the item is made current first.
    QTest::keyClick(m_tree.get(), Qt::Key_Space);
    m_tree->setCurrentItem(officeNode->child(0));
    QTest::keyClick(m_tree.get(), Qt::Key_Space);
    // The pointer belongs to the tree's item and is valid as long as that item exists.
    const int32_t *officeMember = m_tree->ItemOf(officeNode->child(0))->GetIdentity();
    ASSERT_NE(officeMember, nullptr);
    QList<int32_t> ids;
    ASSERT_EQ(m_tree->GetCheckedIds(ids), 1);
    // Petrova is checked below the accounts group, which is checked itself.
    EXPECT_FALSE(ids.contains(petrova));
    // The ids come in tree order. With accounts 5, petrova 8 below it and an office member 7, the
    // result is {5, 7}: 8 is left out because 5 already covers it, while 7 stays because the
    // office itself is not checked.
    EXPECT_EQ(ids, (QList<int32_t>{accounts, *officeMember}));
    Q_UNUSED(office);
}

} // namespace
