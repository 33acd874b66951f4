// The user directory against a real server: what it picks, what it keeps
// between its uses, its check boxes and its name search.

#include "adminsupport.h"
#include "recordinganswerer.h"
#include "serverfixture.h"
#include "uitestsupport.h"

#include "vadminmessagesender.h"
#include "vadmintreectrl.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vcontrolid.h"
#include "vdlguserdirectory.h"
#include "vidpair.h"
#include "vrightsitems.h"
#include "vuseritems.h"
#include "vusergroupcache.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

constexpr TestTransport kTcp{"tcp", false, false};

// Each test runs against its own ServerFixture with the administrator logged in. The session lives
// in the client context, where the dialogs and trees find it, while the tests talk to the server
// through m_session. The helpers Node, IdentityOf and Selection translate between tree nodes and
// server ids, so that expectations can be written as ids.
class UserDirectoryE2E : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        UiTest::App();
        RegisterClientMessages();
    }
    // The kept state and the group caches outlive a single dialog, so both are reset here and
    // again in TearDown; otherwise one test's last pick or open groups would show up in the next.
    // A failed login ends SetUp, and gtest then skips the test body.
    void SetUp() override
    {
        ClearUserGroupCaches();
        VDlgUserDirectory::KeptState() = VDlgUserDirectory::Kept();
        auto me = m_server.Login(kTcp, QStringLiteral("admin"));
        ASSERT_TRUE(me->status.Succeeded()) << me->status.GetText().toStdString();
        // The raw pointer has to be taken before release() below, which leaves me->session empty.
        // From then on the context owns the session, and m_session is a borrowed pointer, valid
        // until DeleteServerSession.
        m_session = me->session.get();
        m_globals.Context().SetUserId(me->userId);
        m_globals.Context().SetServerSession(VAdoptOwned(me->session.release()));
        m_me = std::move(me);
        // The lookups go through m_session, so they can come only after the login. Users and
        // groups are found by the same call.
        m_petrova = Id(QStringLiteral("petrova"));
        m_ivanov = Id(QStringLiteral("ivanov"));
        m_accounts = Id(QStringLiteral("Бухгалтерия"));
    }
    void TearDown() override
    {
        m_globals.Context().DeleteServerSession();
        ClearUserGroupCaches();
        VDlgUserDirectory::KeptState() = VDlgUserDirectory::Kept();
    }
    // Serves for user logins and group names alike. A failed lookup is recorded as a test failure
    // but does not stop the caller, which goes on with whatever id holds. It must not be called
    // once the administrator's session has been deleted.
    int32_t Id(const QString &name)
    {
        int32_t id = 0;
        VRequestStatus status;
        EXPECT_TRUE(m_session->FindUserByName(name, id, status)) << name.toStdString();
        return id;
    }
    // Gives null for a null node, for a node without an item and for an item without an identity,
    // so callers can pass the result of parent() or currentItem() unchecked. The pointer comes
    // from the item and is not to be kept past it.
    static const int32_t *IdentityOf(VAdminTreeCtrl *tree, QTreeWidgetItem *node)
    {
        InfoItem *item = node ? tree->ItemOf(node) : nullptr;
        return item ? item->GetIdentity() : nullptr;
    }
    // The top-level node of the id, or the node of member id under it.
    static QTreeWidgetItem *Node(VAdminTreeCtrl *tree, int32_t group, int32_t member = 0)
    {
        QTreeWidgetItem *root = tree->UsersRootNode();
        if (root)
            tree->LoadNodeChildren(VAdminTreeCtrl::NodeHandle(root));
        for (int i = 0; root && i < root->childCount(); ++i) {
            QTreeWidgetItem *top = root->child(i);
            const int32_t *identity = IdentityOf(tree, top);
            if (!identity || *identity != group)
                continue;
            // Zero stands for "no member asked for", so the group node itself is the answer and
            // its children are not loaded here.
            if (member == 0)
                return top;
            tree->LoadNodeChildren(VAdminTreeCtrl::NodeHandle(top));
            for (int j = 0; j < top->childCount(); ++j) {
                const int32_t *childIdentity = IdentityOf(tree, top->child(j));
                if (childIdentity && *childIdentity == member)
                    return top->child(j);
            }
        }
        return nullptr;
    }
    // The selected node as (member, group) ids.
    static std::pair<int32_t, int32_t> Selection(VAdminTreeCtrl *tree)
    {
        QTreeWidgetItem *node = tree->currentItem();
        const int32_t *identity = IdentityOf(tree, node);
        const int32_t *group = node ? IdentityOf(tree, node->parent()) : nullptr;
        return {identity ? *identity : 0, group ? *group : 0};
    }

    ServerFixture m_server{false};
    VClientGlobals m_globals;
    // Keeps the login's client object for the length of the test; its session has already been
    // handed to the context.
    std::unique_ptr<TestClient> m_me;
    // Borrowed from the context, not owned. It is not renewed when a test puts another user's
    // session in place.
    VServerSession *m_session = nullptr;
    int32_t m_petrova = 0;
    int32_t m_ivanov = 0;
    int32_t m_accounts = 0;
};

// Three dialogs are opened one after another, each in its own block, so that the former is
// destroyed before the next reads the kept state. The first is accepted, the second and third are
// cancelled.
TEST_F(UserDirectoryE2E, ThePickedNodeAndTheOpenGroupsAreKeptAcrossUsesAndAfterCancel)
{
    RecordingAnswerer answers;
    int32_t id = 0;
    VUserListEntry row;
    {
        VDlgUserDirectory dialog(nullptr, &id, &row, VMessageTargetRef(), 0);
        dialog.show();
        VAdminTreeCtrl *tree = dialog.Tree();
        EXPECT_TRUE(tree->UsersRootNode()->isExpanded());
        QTreeWidgetItem *petrova = Node(tree, m_accounts, m_petrova);
        ASSERT_NE(petrova, nullptr);
        // The test itself never expands the accounts group, yet expects it among the open groups
        // below: selecting a member has to open the group around it.
        tree->SelectNode(VAdminTreeCtrl::NodeHandle(petrova));
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(id, m_petrova);
    EXPECT_EQ(row.GetId(), m_petrova);
    EXPECT_EQ(VDlgUserDirectory::KeptState().lastGroup, m_accounts);
    // An open group is kept as "U" followed by its id, so a group with id 7 gives "U7". The list
    // has to hold the accounts group alone; the open users root is not in it.
    EXPECT_EQ(VDlgUserDirectory::KeptState().expandedGroups, QStringList{QStringLiteral("U%1").arg(m_accounts)});

    // The second use opens where the first ended; the pick made there is
    // kept although it is cancelled.
    {
        VDlgUserDirectory dialog(nullptr, &id, &row, VMessageTargetRef(), 0);
        dialog.show();
        VAdminTreeCtrl *tree = dialog.Tree();
        EXPECT_EQ(Selection(tree), std::make_pair(m_petrova, m_accounts));
        EXPECT_TRUE(Node(tree, m_accounts)->isExpanded());
        QTreeWidgetItem *ivanov = Node(tree, VAdmin::kEveryoneGroup, m_ivanov);
        ASSERT_NE(ivanov, nullptr);
        // Closing the group and picking in another one are two separate changes; the third dialog
        // checks that both survived the cancel.
        Node(tree, m_accounts)->setExpanded(false);
        tree->SelectNode(VAdminTreeCtrl::NodeHandle(ivanov));
        dialog.reject();
    }
    {
        VDlgUserDirectory dialog(nullptr, &id, &row, VMessageTargetRef(), 0);
        dialog.show();
        VAdminTreeCtrl *tree = dialog.Tree();
        EXPECT_EQ(Selection(tree), std::make_pair(m_ivanov, int32_t(VAdmin::kEveryoneGroup)));
        EXPECT_FALSE(Node(tree, m_accounts)->isExpanded());
        dialog.reject();
    }
    EXPECT_TRUE(answers.texts.isEmpty()) << answers.texts.join(u'|').toStdString();
}

// Accepting with no user or group chosen has to leave the picker open with a message, while the
// reference mode has nothing to pick and closes silently. The users root counts as no choice.
TEST_F(UserDirectoryE2E, NothingPickedKeepsThePickerOpenButTheReferenceClosesAtOnce)
{
    RecordingAnswerer answers;
    struct Case
    {
        const char *what;
        int flags;
        bool selectRoot;
        bool closes;
    };
    const Case cases[] = {
        {"picker, nothing selected", 0, false, false},
        {"picker, the users root", 0, true, false},
        {"reference, the users root", VDlgUserDirectory::Reference, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The answerer is shared by the cases, so the message of the one before is removed first.
        answers.texts.clear();
        int32_t id = -1;
        VDlgUserDirectory dialog(nullptr, &id, nullptr, VMessageTargetRef(), c.flags);
        dialog.show();
        // A null current item clears whatever the dialog selected when it opened, which makes
        // "nothing selected" certain.
        dialog.Tree()->setCurrentItem(c.selectRoot ? dialog.Tree()->UsersRootNode() : nullptr);
        // The buttons are found by control id, 1 for the confirming one and 2 for Cancel, because
        // the text of the first depends on the mode.
        auto *ok = FindControlAs<QPushButton>(&dialog, 1);
        auto *cancel = FindControlAs<QPushButton>(&dialog, 2);
        ASSERT_TRUE(ok && cancel);
        const bool reference = c.flags & VDlgUserDirectory::Reference;
        EXPECT_EQ(ok->text(), reference ? QStringLiteral("Закрыть") : QStringLiteral("Ok"));
        EXPECT_EQ(cancel->isVisible(), !reference);
        dialog.accept();
        // accept() is called directly and may refuse, so visibility tells whether the dialog
        // really closed.
        EXPECT_EQ(dialog.isVisible(), !c.closes);
        EXPECT_EQ(answers.texts, c.closes ? QStringList() : QStringList{QStringLiteral("Вы не выбрали пользователя или группу.")});
        // A picker that refused is still open here and is cancelled before it goes out of scope.
        if (dialog.isVisible())
            dialog.reject();
    }
}

// The list is both input and output: its ids set the marks on opening, and accept() writes the
// checked ids back. The order given puts Petrova last, so she is the one selected, and the
// administrator in the middle shows that an id without a node is passed through.
TEST_F(UserDirectoryE2E, AnIdListIsCheckedAndItsLastMemberOfEveryoneSelectedAndItReceivesTheCheckedIds)
{
    RecordingAnswerer answers;
    const int32_t admin = m_globals.Context().UserId();
    QList<int32_t> ids = {m_ivanov, admin, m_petrova};
    int32_t id = 0;
    // The sixth argument is for the rights set, the seventh asks for all users, and the last is
    // the id list, which also switches the tree to check boxes.
    VDlgUserDirectory dialog(nullptr, &id, nullptr, VMessageTargetRef(), 0, nullptr, false, &ids);
    dialog.show();
    VAdminTreeCtrl *tree = dialog.Tree();
    EXPECT_TRUE(tree->GetMode() & VAdminTreeCtrl::ModeCheckBoxes);
    QTreeWidgetItem *everyone = Node(tree, VAdmin::kEveryoneGroup);
    ASSERT_NE(everyone, nullptr);
    EXPECT_TRUE(everyone->isExpanded());
    EXPECT_EQ(Selection(tree), std::make_pair(m_petrova, int32_t(VAdmin::kEveryoneGroup)));
    for (const int32_t listed : {m_ivanov, m_petrova}) {
        SCOPED_TRACE(listed);
        QTreeWidgetItem *node = Node(tree, VAdmin::kEveryoneGroup, listed);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->checkState(0), Qt::Checked);
    }
    // The administrator is no member of that group here: the tree never
    // shows him, and he is not dropped from the list for that.
    ASSERT_EQ(Node(tree, VAdmin::kEveryoneGroup, admin), nullptr);
    // A mouse click on Petrova's check box takes her mark off and a second
    // one puts it back.
    QTreeWidgetItem *petrova = Node(tree, VAdmin::kEveryoneGroup, m_petrova);
    // visualItemRect gives viewport coordinates, so the row has to be scrolled into view before
    // its rectangle can be used for a click.
    tree->scrollToItem(petrova);
    const QRect rect = tree->visualItemRect(petrova);
    QStyleOptionViewItem option;
    option.initFrom(tree->viewport());
    option.rect = rect;
    // The style places the check box from this option. It has to describe a row with both a check
    // box and an icon of the tree's size, or the computed centre could miss the box that is drawn.
    option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration;
    option.decorationSize = tree->iconSize();
    const QPoint box = tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree).center();
    // Two clicks bring the mark back to where it began, so Petrova is still expected in the
    // returned list.
    for (const Qt::CheckState expected : {Qt::Unchecked, Qt::Checked}) {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box);
        EXPECT_EQ(petrova->checkState(0), expected);
    }
    // Ivanov is unchecked with a space: the list comes back without him.
    tree->setCurrentItem(Node(tree, VAdmin::kEveryoneGroup, m_ivanov));
    QTest::keyClick(tree, Qt::Key_Space);
    dialog.accept();
    // Both lists are sorted before the comparison, as the order of the returned ids is not what is
    // tested.
    std::sort(ids.begin(), ids.end());
    QList<int32_t> expected = {admin, m_petrova};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);
    // The single id follows the current node and not the marks: Ivanov was made current to receive
    // the space, so he is given here although he is no longer in the list.
    EXPECT_EQ(id, m_ivanov);
    EXPECT_TRUE(answers.texts.isEmpty()) << answers.texts.join(u'|').toStdString();
}

// The search runs while the name is typed, so the text is sent one character at a time and the
// selection is checked after the last. The expected names are the texts the tree shows, not
// logins: "ПЕТР" has to lead to the full name.
TEST_F(UserDirectoryE2E, TypingTheStartOfANameInEitherCaseSelectsIt)
{
    int32_t id = 0;
    VDlgUserDirectory dialog(nullptr, &id, nullptr, VMessageTargetRef(), 0);
    dialog.show();
    VAdminTreeCtrl *tree = dialog.Tree();
    struct Case
    {
        const char *typed;
        QString expectedName;
    };
    const Case cases[] = {
        {"БУХ", QStringLiteral("Бухгалтерия")},
        {"кан", QStringLiteral("Канцелярия")},
        // A user inside a group whose members were never shown: the group
        // reads them and opens.
        {"ПЕТР", QStringLiteral("Петрова Анна Сергеевна")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // The field is emptied between cases; otherwise "кан" would be appended to "БУХ" and match
        // nothing.
        dialog.NameEdit()->clear();
        // Cyrillic letters are sent as text with an unknown key code, since the edit inserts the
        // event's text and needs no key for it.
        for (const QChar ch : QString::fromUtf8(c.typed))
            QTest::sendKeyEvent(QTest::Click, dialog.NameEdit(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
        // The search must not complete or recase what was typed: after "БУХ" the field still reads
        // "БУХ", although the selected group is spelled "Бухгалтерия".
        EXPECT_EQ(dialog.NameEdit()->text(), QString::fromUtf8(c.typed));
        ASSERT_NE(tree->currentItem(), nullptr);
        EXPECT_EQ(tree->currentItem()->text(0), c.expectedName);
    }
    dialog.reject();
}

// The sets are told apart by the data of the combo box entries, which is what the caller receives,
// and not by their position in the list.
TEST_F(UserDirectoryE2E, TheRightsVariantOffersTheFourSetsAndKeepsTheLastChosen)
{
    int32_t id = 0;
    int32_t rights = -1;
    {
        VDlgUserDirectory dialog(nullptr, &id, nullptr, VMessageTargetRef(), VDlgUserDirectory::WithRights, &rights);
        dialog.show();
        QComboBox *sets = dialog.RightsBox();
        ASSERT_NE(sets, nullptr);
        QStringList texts;
        for (int i = 0; i < sets->count(); ++i)
            texts.append(sets->itemText(i));
        EXPECT_EQ(texts, (QStringList{QStringLiteral("полные права"), QStringLiteral("просмотр и редактирование"),
                                      QStringLiteral("редактирование и управление"),
                                      QStringLiteral("только просмотр")}));
        // The caller's -1 names no set, and with a fresh kept state the dialog starts on the one
        // whose data is 2.
        EXPECT_EQ(sets->currentData().toInt(), 2);
        // Looking the entry up by its data keeps the test independent of the order. Were 4
        // missing, findData would give -1, the box would have no current entry, and the check of
        // rights below would fail.
        sets->setCurrentIndex(sets->findData(4));
        dialog.Tree()->SelectNode(VAdminTreeCtrl::NodeHandle(Node(dialog.Tree(), m_accounts)));
        dialog.accept();
    }
    EXPECT_EQ(id, m_accounts);
    EXPECT_EQ(rights, 4);
    VDlgUserDirectory again(nullptr, &id, nullptr, VMessageTargetRef(), VDlgUserDirectory::WithRights, &rights);
    again.show();
    EXPECT_EQ(again.RightsBox()->currentData().toInt(), 4);
    again.reject();
}

// The switch changes the tree's mode and fills it again, so nodes from before the click are not
// reused; the selection is compared by id.
TEST_F(UserDirectoryE2E, TheSwitchOfConnectedUsersRefillsTheTreeKeepingTheSelection)
{
    int32_t id = 0;
    VDlgUserDirectory dialog(nullptr, &id, nullptr, VMessageTargetRef(), 0);
    dialog.show();
    VAdminTreeCtrl *tree = dialog.Tree();
    // The administrators' group: its member is the one connected user.
    constexpr int32_t kAdministrators = 1;
    ASSERT_NE(Node(tree, kAdministrators), nullptr);
    // This group has to stay in the tree after the switch, or there would be no selection to keep.
    // It does, because the administrator logged in by SetUp is connected.
    tree->SelectNode(VAdminTreeCtrl::NodeHandle(Node(tree, kAdministrators)));
    // click() goes the way of a real press and sends the button's signals, so the dialog's own
    // handling of the switch runs.
    dialog.ConnectedOnlyBox()->click();
    EXPECT_TRUE(tree->GetMode() & VAdminTreeCtrl::ModeConnectedOnly);
    EXPECT_EQ(Selection(tree).first, kAdministrators);
    EXPECT_EQ(VDlgUserDirectory::KeptState().connectedOnly, 1);
    dialog.reject();
    // A caller that asks for all users starts with the switch off.
    VDlgUserDirectory all(nullptr, &id, nullptr, VMessageTargetRef(), 0, nullptr, true);
    all.show();
    EXPECT_FALSE(all.ConnectedOnlyBox()->isChecked());
    EXPECT_FALSE(all.Tree()->GetMode() & VAdminTreeCtrl::ModeConnectedOnly);
    all.reject();
}

// The static pickers block until their dialog closes, so every answer is scheduled before the call
// it belongs to and serves that one dialog.
TEST_F(UserDirectoryE2E, ThePickersOpenTheDirectoryModallyAndGiveWhatWasPicked)
{
    RecordingAnswerer answers;
    // The modal directory is answered from the event loop it runs.
    const auto answer = [&](std::function<void(VDlgUserDirectory &)> act) {
        // A zero timer fires once the event loop of the modal dialog runs. The action is captured
        // by value because this helper has returned by then; the test's locals that it refers to
        // are still alive, as the picker is called from the same function.
        QTimer::singleShot(0, [act] {
            auto *dialog = qobject_cast<VDlgUserDirectory *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            act(*dialog);
        });
    };
    int32_t id = 0;
    QString name;
    answer([&](VDlgUserDirectory &dialog) {
        dialog.Tree()->SelectNode(VAdminTreeCtrl::NodeHandle(Node(dialog.Tree(), m_accounts, m_petrova)));
        dialog.accept();
    });
    EXPECT_TRUE(VUserDirectory::PickOne(nullptr, id, name));
    EXPECT_EQ(id, m_petrova);
    EXPECT_FALSE(name.isEmpty());

    // The cancelled call comes first, so the same list then serves as input for the accepted one:
    // {ivanov} in, {ivanov, accounts} out.
    QList<int32_t> ids = {m_ivanov};
    answer([](VDlgUserDirectory &dialog) { dialog.reject(); });
    EXPECT_FALSE(VUserDirectory::PickMany(nullptr, ids));
    EXPECT_EQ(ids, QList<int32_t>{m_ivanov});
    answer([&](VDlgUserDirectory &dialog) {
        // The group becomes current first because the space acts on the current node. Checking it
        // adds the group's own id to the result, not the ids of its members.
        dialog.Tree()->setCurrentItem(Node(dialog.Tree(), m_accounts));
        QTest::keyClick(dialog.Tree(), Qt::Key_Space);
        dialog.accept();
    });
    EXPECT_TRUE(VUserDirectory::PickMany(nullptr, ids));
    std::sort(ids.begin(), ids.end());
    QList<int32_t> expected = {m_ivanov, m_accounts};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);

    // The rights variant gives the subject with the chosen set; the plain
    // one only the subject; Cancel leaves the caller's values alone.
    int rightsSet = 0;
    answer([&](VDlgUserDirectory &dialog) {
        ASSERT_NE(dialog.RightsBox(), nullptr);
        dialog.RightsBox()->setCurrentIndex(dialog.RightsBox()->findData(3));
        dialog.Tree()->SelectNode(VAdminTreeCtrl::NodeHandle(Node(dialog.Tree(), m_accounts, m_petrova)));
        dialog.accept();
    });
    // Cleared so that Petrova's id, left by PickOne, cannot pass for a result of the next picker.
    id = 0;
    EXPECT_TRUE(VUserDirectory::PickWithRights(nullptr, id, rightsSet));
    EXPECT_EQ(id, m_petrova);
    EXPECT_EQ(rightsSet, 3);
    answer([&](VDlgUserDirectory &dialog) {
        EXPECT_EQ(dialog.RightsBox(), nullptr);
        dialog.Tree()->SelectNode(VAdminTreeCtrl::NodeHandle(Node(dialog.Tree(), m_accounts)));
        dialog.accept();
    });
    EXPECT_TRUE(VUserDirectory::PickSubject(nullptr, id));
    EXPECT_EQ(id, m_accounts);
    // At this point id and rightsSet hold the accounts group and 3, and the cancelled call has to
    // leave both as they are.
    answer([](VDlgUserDirectory &dialog) { dialog.reject(); });
    EXPECT_FALSE(VUserDirectory::PickWithRights(nullptr, id, rightsSet));
    EXPECT_EQ(id, m_accounts);
    EXPECT_EQ(rightsSet, 3);
    EXPECT_TRUE(answers.texts.isEmpty()) << answers.texts.join(u'|').toStdString();
}

TEST_F(UserDirectoryE2E, AUserNodeSendsAMessageToThatUserAndShowsItsRights)
{
    struct Rights : VRightsDialogs
    {
        bool ObjectRights(const QString &, bool, int32_t) override { return false; }
        bool SubjectResources(int32_t subjectId) override
        {
            shown.append(subjectId);
            return false;
        }
        QList<int32_t> shown;
    } rights;
    // The instance and the sender below are global and point at locals of this test, so both are
    // taken back at its end, before those locals go.
    VRightsDialogs::SetInstance(&rights);
    QList<int32_t> addressed;
    SetAdminMessageSender([&](QWidget *, const QList<int32_t> &ids) { addressed = ids; });
    VAdminTreeCtrl tree;
    // Without the dialog, the test does its work itself: the mode is set, the roots are filled,
    // and the users root is opened before a node is looked for.
    tree.SetMode(VAdminTreeCtrl::kDefaultMode);
    tree.FillRoots();
    tree.UsersRootNode()->setExpanded(true);
    QTreeWidgetItem *petrova = Node(&tree, m_accounts, m_petrova);
    ASSERT_NE(petrova, nullptr);
    // The commands run below take no node, so they act on the current one; it has to be set before
    // OnCommand.
    tree.setCurrentItem(petrova);
    // The caller owns the built menu, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(tree.BuildContextMenu(petrova));
    ASSERT_NE(menu, nullptr);
    // The entry takes its text from the main menu's command, as the others.
    // The administrator (user 5) is offered the user's rights and work log too.
    for (const int command : {int(VAdminCmd::SendMessage), int(VAdminCmd::Rights), int(VAdminCmd::WorkLogs)}) {
        // Counting instead of searching also catches an entry that was added twice.
        int entries = 0;
        for (QAction *action : menu->actions())
            entries += action->data().toInt() == command ? 1 : 0;
        EXPECT_EQ(entries, 1) << command;
    }
    EXPECT_TRUE(tree.OnCommand(VAdminCmd::SendMessage));
    EXPECT_EQ(addressed, QList<int32_t>{m_petrova});
    EXPECT_TRUE(tree.OnCommand(VAdminCmd::Rights));
    EXPECT_EQ(rights.shown, QList<int32_t>{m_petrova});
    SetAdminMessageSender({});
    VRightsDialogs::SetInstance(nullptr);
}

// Groups inside groups load their members only when they are opened, after
// the id list was applied: the nodes loaded then take their marks from the
// list (as the user has changed it), a group checked while still closed
// passes its mark to what it loads, and ids of groups never opened come back
// as they were given.
TEST_F(UserDirectoryE2E, NodesLoadedAfterTheIdListTakeTheirMarksFromItAndNeverOpenedIdsAreKept)
{
    RecordingAnswerer answers;
    VRequestStatus status;
    int32_t revision = 0;
    int32_t audit = 0;
    int32_t sidorov = 0;
    // Бухгалтерия > Ревизия > {Аудит > {petrova}, sidorov}; every user is in
    // the everyone group as well.
    ASSERT_TRUE(m_session->CreateUserOrGroup(m_accounts, QStringLiteral("Ревизия"), 1, revision, status))
        << status.GetText().toStdString();
    ASSERT_TRUE(m_session->CreateUserOrGroup(revision, QStringLiteral("Аудит"), 1, audit, status));
    ASSERT_TRUE(m_session->CreateUserOrGroup(0, QStringLiteral("sidorov"), 0, sidorov, status));
    ASSERT_TRUE(m_session->AddGroupMember(sidorov, -1, revision, status)) << status.GetText().toStdString();
    ASSERT_TRUE(m_session->AddGroupMember(m_petrova, -1, audit, status)) << status.GetText().toStdString();
    // The groups and memberships were made directly through the session, so the caches are emptied
    // for the tree to read them from the server.
    ClearUserGroupCaches();

    // The child of a node with the id, loading the node's children first.
    const auto childOf = [](VAdminTreeCtrl *tree, QTreeWidgetItem *node, int32_t id) -> QTreeWidgetItem * {
        if (!node)
            return nullptr;
        tree->LoadNodeChildren(VAdminTreeCtrl::NodeHandle(node));
        for (int i = 0; i < node->childCount(); ++i) {
            const int32_t *identity = IdentityOf(tree, node->child(i));
            if (identity && *identity == id)
                return node->child(i);
        }
        return nullptr;
    };
    const auto sorted = [](QList<int32_t> ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    struct Case
    {
        const char *what;
        QList<int32_t> listed;
        std::function<void(VAdminTreeCtrl *, QTreeWidgetItem *revisionNode)> act;
        QList<int32_t> expected;
    };
    // The table has to stand after the groups are created: the lists copy the ids as they are at
    // this moment, while the actions refer to the variables.
    const Case cases[] = {
        {"opened later: the listed members come checked",
         {sidorov, audit},
         [&](VAdminTreeCtrl *tree, QTreeWidgetItem *node) {
             // Opening is what loads the members, and it happens after the dialog applied the
             // list, so the marks seen here were taken from the list at loading.
             node->setExpanded(true);
             EXPECT_EQ(childOf(tree, node, sidorov)->checkState(0), Qt::Checked);
             EXPECT_EQ(childOf(tree, node, audit)->checkState(0), Qt::Checked);
             // A refresh of the group loads them again with the same marks.
             tree->RefreshBranch(node);
             EXPECT_EQ(childOf(tree, node, audit)->checkState(0), Qt::Checked);
         },
         {sidorov, audit}},
        {"never opened: the listed group is kept",
         {audit},
         [&](VAdminTreeCtrl *tree, QTreeWidgetItem *node) {
             // Guards the premise of the case: finding this node loaded the accounts group's
             // children but not its own, so the listed audit group has no node when the dialog is
             // accepted.
             EXPECT_FALSE(tree->ItemOf(node)->m_flags & InfoItem::FlagChildrenLoaded);
         },
         {audit}},
        {"unchecked after it was opened: left out",
         {sidorov, audit},
         [&](VAdminTreeCtrl *tree, QTreeWidgetItem *node) {
             node->setExpanded(true);
             tree->setCurrentItem(childOf(tree, node, audit));
             QTest::keyClick(tree, Qt::Key_Space);
             // The closed group's member followed the uncheck.
             EXPECT_EQ(childOf(tree, childOf(tree, node, audit), m_petrova)->checkState(0), Qt::Unchecked);
         },
         {sidorov}},
        {"checked while closed: what it loads follows",
         {},
         [&](VAdminTreeCtrl *tree, QTreeWidgetItem *node) {
             tree->setCurrentItem(node);
             QTest::keyClick(tree, Qt::Key_Space);
             node->setExpanded(true);
             QTreeWidgetItem *auditNode = childOf(tree, node, audit);
             EXPECT_EQ(childOf(tree, node, sidorov)->checkState(0), Qt::Checked);
             EXPECT_EQ(auditNode->checkState(0), Qt::Checked);
             // The mark goes down two levels, yet the expected list holds the revision group
             // alone: marks inherited from a checked group are not returned as ids of their own.
             EXPECT_EQ(childOf(tree, auditNode, m_petrova)->checkState(0), Qt::Checked);
         },
         {revision}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case needs its groups closed at the start. With the state kept, the revision group
        // opened by the first case would be open again in the second, which is about a group never
        // opened.
        ClearUserGroupCaches();
        VDlgUserDirectory::KeptState() = VDlgUserDirectory::Kept();
        QList<int32_t> ids = c.listed;
        int32_t id = 0;
        VDlgUserDirectory dialog(nullptr, &id, nullptr, VMessageTargetRef(), 0, nullptr, false, &ids);
        dialog.show();
        VAdminTreeCtrl *tree = dialog.Tree();
        QTreeWidgetItem *revisionNode = Node(tree, m_accounts, revision);
        ASSERT_NE(revisionNode, nullptr);
        c.act(tree, revisionNode);
        // With an id list no current node is needed: the dialog has to close without the message
        // that the plain picker gives when nothing is selected.
        tree->setCurrentItem(nullptr);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(sorted(ids), sorted(c.expected));
    }
    EXPECT_TRUE(answers.texts.isEmpty()) << answers.texts.join(u'|').toStdString();
}

} // namespace

// An ordinary user's directory (the picker of message and assignment
// recipients) lists every user and knows who is connected, without an
// error on the way.
TEST_F(UserDirectoryE2E, AnOrdinaryUserSeesEveryoneAndWhoIsConnected)
{
    // Has to be looked up first: Id uses the administrator's session, which is deleted a few lines
    // below.
    const int32_t office = Id(QStringLiteral("Канцелярия"));
    auto ivanov = m_server.Login(kTcp, QStringLiteral("ivanov"));
    ASSERT_TRUE(ivanov->status.Succeeded()) << ivanov->status.GetText().toStdString();
    // The administrator's session goes first and ivanov's takes its place in the context together
    // with his user id. TearDown later deletes whichever session is there, so this one needs no
    // cleanup of its own.
    m_globals.Context().DeleteServerSession();
    m_globals.Context().SetUserId(ivanov->userId);
    m_globals.Context().SetServerSession(VAdoptOwned(ivanov->session.release()));
    // The tree has to be filled from what ivanov's session is given, not from anything cached
    // under the administrator.
    ClearUserGroupCaches();
    RecordingAnswerer answers;
    int32_t id = 0;
    VDlgUserDirectory dialog(nullptr, &id, nullptr, VMessageTargetRef(), 0, nullptr, true);
    dialog.show();
    VAdminTreeCtrl *tree = dialog.Tree();
    // Checked right after opening, so that an error raised while the tree was filled is told apart
    // from one raised by the switch below.
    EXPECT_EQ(answers.texts, QStringList());
    ASSERT_NE(tree->UsersRootNode(), nullptr);
    EXPECT_NE(Node(tree, m_accounts, m_petrova), nullptr);
    // Petrova is not connected, ivanov is: the switch leaves the accounts
    // group (petrova's) out and keeps ivanov in the office.
    dialog.ConnectedOnlyBox()->click();
    // Node reads the refilled tree from its root, so null here means that the whole group is gone,
    // not just its member.
    EXPECT_EQ(Node(tree, m_accounts), nullptr);
    EXPECT_NE(Node(tree, office, m_ivanov), nullptr);
    EXPECT_EQ(answers.texts, QStringList());
    dialog.reject();
}
