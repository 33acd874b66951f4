/*
 * Drives VAdminTreeCtrl without a server by putting group member lists into the user and group
 * cache and then walking, checking, deleting, scrolling and editing the nodes built from them. The
 * tests fill the cache under a group id, with -1 for the top level, before MakeRoot sets the
 * tree's mode and hangs the root node in it. Nodes below the root appear through FindById,
 * LoadNodeChildren or expansion, so a test must trigger one of these before it reads children. The
 * cache lives outside the fixture, which is why it is cleared around each test.
 */
#include "adminsupport.h"
#include "recordinganswerer.h"
#include "uitestsupport.h"

#include "vadmintreectrl.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vuseritems.h"
#include "vusergroupcache.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

namespace {

// The member count goes into the first of the two carried values. It is not tied to the list put
// under the group: the cycle test announces 2 members for group 10 and lists three.
VUserListEntry Row(int32_t id, const QString &name, bool group, int32_t members = 0)
{
    VUserListEntry row;
    row.SetId(id);
    row.SetDisplayName(name);
    row.SetGroupFlag(group ? 1 : 0);
    row.SetCarried({members, 0});
    return row;
}

// A tree of a picker (its members come from the lookup tables, so no server
// is asked) over the groups the test puts there.
class AdminTreeOffline : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        UiTest::App();
        RegisterClientMessages();
    }
    // The tests reuse ids such as 10 and 20 with different members, so lists left from one test
    // would change the tree of the next. Clearing again in TearDown keeps them from other suites
    // in the same process.
    void SetUp() override { ClearUserGroupCaches(); }
    void TearDown() override { ClearUserGroupCaches(); }

    // The whole extraMode goes to the tree, but the root receives just its check box bit on top of
    // the selection mode. Other bits, such as ModeDirectory, therefore reach the items through the
    // tree alone.
    UserRootInfoItem *MakeRoot(int32_t extraMode)
    {
        m_tree.SetMode(VAdminTreeCtrl::ModeUsersRoot | VAdminTreeCtrl::ModeInDialog | extraMode);
        auto root = std::make_unique<UserRootInfoItem>();
        const VTreeNode node = root->Init(&m_tree, kTreeRootNode, QStringLiteral("Пользователи"), 0,
                                          VUserMode::Selection | (extraMode & VAdminTreeCtrl::ModeCheckBoxes), nullptr);
        // An EXPECT and not an ASSERT, because the fatal macros of googletest need a function that
        // returns void.
        EXPECT_NE(node, VTreeNode(0));
        m_tree.InsertPlaceholder(node);
        // Up to here the unique_ptr would free the item on an early exit. From here on the
        // returned pointer is for use only, and no test deletes it.
        return root.release();
    }
    // Looks at direct children only and returns the first whose first column equals the text
    // exactly, or null. Members not yet loaded into the node are not found.
    QTreeWidgetItem *Child(QTreeWidgetItem *node, const QString &text)
    {
        for (int i = 0; i < node->childCount(); ++i)
            if (node->child(i)->text(0) == text)
                return node->child(i);
        return nullptr;
    }

    VAdminTreeCtrl m_tree;
};

TEST_F(AdminTreeOffline, MembersComeInTheirOrderAndEveryWalkStopsOnACycle)
{
    // Group 10 holds group 11, which holds group 10 again.
    PutGroupMembersToCache(-1, {Row(10, QStringLiteral("Отдел"), true, 2), Row(2, QStringLiteral("Все"), true, 2)});
    PutGroupMembersToCache(10, {Row(11, QStringLiteral("Сектор"), true, 1), Row(20, QStringLiteral("Яковлев"), false),
                                Row(5, QStringLiteral("Администратор"), false)});
    PutGroupMembersToCache(11, {Row(10, QStringLiteral("Отдел"), true, 2)});
    PutGroupMembersToCache(2, {Row(20, QStringLiteral("Яковлев"), false)});
    UserRootInfoItem *root = MakeRoot(0);

    // Not found: the walk ends although the memberships go round.
    EXPECT_EQ(root->FindById(999), nullptr);
    // The search also fills the nodes it passes: the placeholder under the root has given way to
    // the two groups below, although nothing was expanded.
    InfoItem *user = root->FindById(20);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->GetClassName(), QStringLiteral("UserInfoItem"));

    QTreeWidgetItem *top = m_tree.topLevelItem(0);
    ASSERT_EQ(top->childCount(), 2);
    // Group 2 first among the top-level groups, user 5 first among members.
    EXPECT_EQ(top->child(0)->text(0), QStringLiteral("Все"));
    QTreeWidgetItem *department = Child(top, QStringLiteral("Отдел"));
    ASSERT_NE(department, nullptr);
    // Three children, although the entry of group 10 announced two: the nodes follow the cached
    // list and not the carried count.
    ASSERT_EQ(department->childCount(), 3);
    EXPECT_EQ(department->child(0)->text(0), QStringLiteral("Администратор"));
    QTreeWidgetItem *sector = Child(department, QStringLiteral("Сектор"));
    ASSERT_NE(sector, nullptr);
    // The sector is loaded explicitly, so the check for the repeated group does not depend on how
    // far the searches above went.
    m_tree.LoadNodeChildren(VAdminTreeCtrl::NodeHandle(sector));
    QTreeWidgetItem *again = Child(sector, QStringLiteral("Отдел"));
    ASSERT_NE(again, nullptr);
    // Below itself the group shows no members.
    m_tree.LoadNodeChildren(VAdminTreeCtrl::NodeHandle(again));
    EXPECT_EQ(again->childCount(), 0);
    // An unknown id gives 0, and this walk too has to come to an end over the same cycle of 10 and
    // 11.
    EXPECT_EQ(root->SelectMember(999), 0);
}

// User 20 is a member of groups 10 and 12 and so has two nodes. Checking works on the node and
// what is below it, while unchecking works on the user wherever he appears.
TEST_F(AdminTreeOffline, UncheckingAUserClearsEveryNodeOfItAndAGroupMarksItsSubtree)
{
    PutGroupMembersToCache(-1, {Row(10, QStringLiteral("Отдел"), true, 1), Row(12, QStringLiteral("Склад"), true, 1)});
    PutGroupMembersToCache(10, {Row(20, QStringLiteral("Яковлев"), false)});
    PutGroupMembersToCache(12, {Row(20, QStringLiteral("Яковлев"), false)});
    UserRootInfoItem *root = MakeRoot(VAdminTreeCtrl::ModeCheckBoxes);
    // The result is not needed. The call is there to load the groups, which Child looks for next.
    root->FindById(20);
    QTreeWidgetItem *top = m_tree.topLevelItem(0);
    QTreeWidgetItem *department = Child(top, QStringLiteral("Отдел"));
    QTreeWidgetItem *store = Child(top, QStringLiteral("Склад"));
    ASSERT_TRUE(department && store);
    // The members must exist as nodes before child(0) is read, since both results are used without
    // a null check.
    department->setExpanded(true);
    store->setExpanded(true);
    QTreeWidgetItem *first = department->child(0);
    QTreeWidgetItem *second = store->child(0);

    // Checking a group checks what is below it.
    m_tree.setCurrentItem(department);
    // A key press goes through the tree's own input handling, which setCheckState on the item
    // would bypass. It acts on the current item, so setCurrentItem has to come first.
    QTest::keyClick(&m_tree, Qt::Key_Space);
    EXPECT_EQ(department->checkState(0), Qt::Checked);
    EXPECT_EQ(first->checkState(0), Qt::Checked);
    // Checking one node of a user leaves the other as it was.
    EXPECT_EQ(second->checkState(0), Qt::Unchecked);
    m_tree.setCurrentItem(second);
    QTest::keyClick(&m_tree, Qt::Key_Space);
    EXPECT_EQ(second->checkState(0), Qt::Checked);
    // Unchecking it clears both.
    QTest::keyClick(&m_tree, Qt::Key_Space);
    EXPECT_EQ(second->checkState(0), Qt::Unchecked);
    EXPECT_EQ(first->checkState(0), Qt::Unchecked);
    // The clearing does not climb: the group stays checked although its single member has just
    // been unchecked.
    EXPECT_EQ(department->checkState(0), Qt::Checked);
}

TEST_F(AdminTreeOffline, InTheDirectoryOnlyTheAdministratorDragsAndDeletes)
{
    VClientGlobals globals;
    PutGroupMembersToCache(-1, {Row(10, QStringLiteral("Отдел"), true, 1)});
    PutGroupMembersToCache(10, {Row(20, QStringLiteral("Яковлев"), false)});
    UserRootInfoItem *root = MakeRoot(VAdminTreeCtrl::ModeDirectory);
    root->FindById(20);
    QTreeWidgetItem *department = m_tree.topLevelItem(0)->child(0);
    ASSERT_NE(department, nullptr);
    department->setExpanded(true);
    QTreeWidgetItem *user = department->child(0);
    ASSERT_NE(m_tree.ItemOf(user), nullptr);
    struct Case
    {
        int32_t me;
        QString reference;
    };
    // The current user is read again at each call, so one tree answers both cases. User 7 gets an
    // empty reference, and user 5 gets G10-U20, made of the group the node sits in and the user's
    // own id.
    for (const Case &c : {Case{7, QString()}, Case{5, QStringLiteral("G10-U20")}}) {
        SCOPED_TRACE(c.me);
        globals.Context().SetUserId(c.me);
        EXPECT_EQ(m_tree.GetItemReference(user), c.reference);
    }
    // Refused before any question or request (the item would ask first).
    globals.Context().SetUserId(7);
    // Has to exist before the key press to catch a question. No recorded text shows that the
    // deletion was refused earlier than the question, and the unchanged child count that nothing
    // was removed.
    RecordingAnswerer answers;
    m_tree.setCurrentItem(user);
    QTest::keyClick(&m_tree, Qt::Key_Delete);
    EXPECT_TRUE(answers.texts.isEmpty());
    EXPECT_EQ(department->childCount(), 1);
}

// A name wider than the pane is not cut: the tree scrolls sideways to it.
TEST_F(AdminTreeOffline, ALongNameIsReachedByScrollingSidewaysNotCut)
{
    const QString name = QStringLiteral("Отдел стратегического планирования и развития филиальной сети компании");
    PutGroupMembersToCache(-1, {Row(10, name, true, 1), Row(2, QStringLiteral("Все"), true, 1)});
    PutGroupMembersToCache(10, {Row(20, QStringLiteral("Яковлев"), false)});
    PutGroupMembersToCache(2, {Row(20, QStringLiteral("Яковлев"), false)});
    MakeRoot(0);
    QTreeWidgetItem *top = m_tree.topLevelItem(0);
    m_tree.expandItem(top);
    QTreeWidgetItem *department = Child(top, name);
    ASSERT_NE(department, nullptr);
    m_tree.resize(240, 200);
    m_tree.show();
    // The layout and the scroll bar range are worked out once the shown widget has handled its
    // events, so the geometry is read after this.
    QCoreApplication::processEvents();
    const QRect place = m_tree.visualItemRect(department);
    // The whole label has room in the node's cell...
    EXPECT_GE(place.right(), place.left() + m_tree.iconSize().width() + m_tree.fontMetrics().horizontalAdvance(name));
    // ...and the pane scrolls to show it.
    EXPECT_GT(m_tree.horizontalScrollBar()->maximum(), 0);
    m_tree.hide();
}

TEST_F(AdminTreeOffline, ALabelIsEditedOnlyAfterTheRenameCommand)
{
    PutGroupMembersToCache(-1, {Row(10, QStringLiteral("Отдел"), true, 0)});
    MakeRoot(0);
    m_tree.show();
    m_tree.topLevelItem(0)->setExpanded(true);
    QTreeWidgetItem *department = m_tree.topLevelItem(0)->child(0);
    ASSERT_NE(department, nullptr);
    // The item is made editable by hand so that a missing flag cannot be the reason why the direct
    // editItem call opens nothing.
    department->setFlags(department->flags() | Qt::ItemIsEditable);
    m_tree.setCurrentItem(department);
    m_tree.editItem(department, 0);
    QCoreApplication::processEvents();
    // An open editor would be a QLineEdit somewhere below the tree, so finding none means that no
    // edit began.
    EXPECT_EQ(m_tree.findChild<QLineEdit *>(), nullptr);
    // The command opens the edit (the rename itself needs an administrator
    // session, which the end-to-end tests have).
    m_tree.OnCommand(VAdminCmd::Rename);
    QCoreApplication::processEvents();
    EXPECT_NE(m_tree.findChild<QLineEdit *>(), nullptr);
}

} // namespace
