/*
 * Drives the security class branch of the admin tree, its subject list and its two dialogs, mostly
 * against a running test server. The server-backed tests hold two admin logins: one becomes the
 * session of the client context for the views, the other reads the server directly, so a result is
 * checked by what the server returns and not just by what a view shows. Commands go to the tree or
 * the list after a selection has been stepped through by hand. The last test needs no server and
 * checks just the layout of a text field.
 */
#include "adminsupport.h"
#include "serverfixture.h"
#include "testenv.h"
#include "uitestsupport.h"
#include "vaskuser.h"

#include "vadminlistctrl.h"
#include "vadmintreectrl.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vdlgsecurityclass.h"
#include "vfolderrecords.h"
#include "vinifile.h"
#include "vsecurityitems.h"
#include "vurl.h"
#include "vusergroupcache.h"
#include "vuseritems.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>

namespace {

constexpr TestTransport kTcp{"tcp", false, false};

// The deletion dialog answered by the test.
class ScriptedSecurityDialogs : public VSecurityDialogs
{
public:
    // Construction installs the object as the current dialogs and destruction clears that, so it
    // must be alive while a command that opens a dialog runs.
    ScriptedSecurityDialogs() { SetInstance(this); }
    ~ScriptedSecurityDialogs() override { SetInstance(nullptr); }
    // The id passed by reference is left as the caller set it; just the yes or no answer is
    // scripted.
    bool DeleteClass(int32_t &) override
    {
        ++deletions;
        return confirm;
    }
    bool ClassProperties(const VAccessRights &rights) override
    {
        // The name is copied out so that the test can compare it after the command has returned.
        shownName = rights.GetClassName();
        return true;
    }
    // Starts as a refusal, so a test has to opt in before a class is deleted.
    bool confirm = false;
    int deletions = 0;
    QString shownName;
};

// Holds the server, both logins and the two views; a test calls OpenViews itself, once its
// settings and server data are ready.
class SecurityE2E : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        UiTest::App();
        RegisterClientMessages();
    }
    void SetUp() override
    {
        ClearUserGroupCaches();
        m_reader = m_server.Login(kTcp, QStringLiteral("admin"));
        // A fatal failure here skips the test body, but TearDown still runs, so it has to cope
        // with views that were never made.
        ASSERT_TRUE(m_reader->status.Succeeded());
        auto me = m_server.Login(kTcp, QStringLiteral("admin"));
        m_globals.Context().SetUserId(me->userId);
        // The context takes over the session, so m_me keeps a client whose own session pointer is
        // null; requests made by the tests go through m_reader.
        m_globals.Context().SetServerSession(VAdoptOwned(me->session.release()));
        m_me = std::move(me);
        m_globals.Settings().m_clientIniPath = TestEnv::MakeDir(QStringLiteral("security")) + QStringLiteral("/Client.ini");
    }
    void TearDown() override
    {
        // The views go first, while the context still has its session, and the caches are emptied
        // last so that no entries pass to the next test.
        m_list.reset();
        m_tree.reset();
        m_globals.Context().DeleteServerSession();
        ClearUserGroupCaches();
    }
    void OpenViews()
    {
        // The list gets the stepped clock, which Select later ticks instead of waiting for real
        // time.
        m_list = std::make_unique<VAdminListCtrl>(nullptr, &m_clock);
        m_list->SetOwner(m_hub.Ref());
        m_list->Init();
        m_tree = std::make_unique<VAdminTreeCtrl>();
        m_tree->SetOwnerWindow(m_hub.Ref());
        m_tree->InitImages();
        m_tree->FillRoots();
    }
    QMap<QString, int32_t> Classes()
    {
        VNameList list;
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(m_reader->session->GetSecurityClasses(list, m_reader->status));
        // Keyed by name, so two classes with the same name would count once; value() on an absent
        // name gives 0.
        QMap<QString, int32_t> classes;
        for (const VNameListEntry &entry : list.Entries())
            classes.insert(entry.GetName(), entry.GetId());
        return classes;
    }
    QTreeWidgetItem *Child(QTreeWidgetItem *node, const QString &text)
    {
        // Expanding and then running pending events gives the branch a chance to fill before its
        // direct children are searched. The text must match exactly, so "Архивный" does not find
        // "Архивный (копия)".
        node->setExpanded(true);
        QCoreApplication::processEvents();
        for (int i = 0; i < node->childCount(); ++i)
            if (node->child(i)->text(0) == text)
                return node->child(i);
        return nullptr;
    }
    void Select(QTreeWidgetItem *node)
    {
        m_tree->SelectNode(VAdminTreeCtrl::NodeHandle(node));
        // Each tick is followed by a run of the event loop, so work posted by one tick is handled
        // before the next.
        for (int tick = 0; tick < 3; ++tick) {
            m_clock.Tick(VAdminListCtrl::kTimerId);
            QCoreApplication::processEvents();
        }
    }
    // Looks among the direct subfolders of the parent as the given client; a failed request gives
    // false, just like an absent folder.
    bool Sees(TestClient &client, int32_t parent, int32_t folder)
    {
        VFolderRecordArray folders;
        VRequestStatus status;
        if (!client.session->GetSubFolders(parent, folders, status))
            return false;
        return std::any_of(folders.begin(), folders.end(),
                           [folder](const VFolderRecord &f) { return f.GetHFolder() == folder; });
    }

    // Declared first and therefore destroyed last, after the clients and views that depend on it.
    ServerFixture m_server{false};
    VClientGlobals m_globals;
    std::unique_ptr<TestClient> m_reader;
    std::unique_ptr<TestClient> m_me;
    TestHub m_hub;
    SteppedClock m_clock;
    std::unique_ptr<VAdminListCtrl> m_list;
    std::unique_ptr<VAdminTreeCtrl> m_tree;
};

TEST_F(SecurityE2E, ClassesAreMadeRenamedDuplicatedAndDeletedFromTheirBranch)
{
    // The setting has to be in place before OpenViews, because the top-level nodes are filled
    // there and the test expects the class branch at index 0.
    VProfile::WriteInt(m_globals.Settings().m_clientIniPath, QStringLiteral("Main"),
                       QStringLiteral("ShowSecurityClasses"), 1);
    VProfile::DropCache();
    OpenViews();
    ASSERT_EQ(m_tree->topLevelItemCount(), 4);
    QTreeWidgetItem *root = m_tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("Классы безопасности"));
    EXPECT_NE(Child(root, QStringLiteral("Только чтение")), nullptr);

    YesAnswers answers;
    ScriptedSecurityDialogs dialogs;
    Select(root);
    ASSERT_TRUE(m_tree->OnCommand(VAdminCmd::Create));
    ASSERT_TRUE(Classes().contains(QStringLiteral("Новый класс безопасности")));
    // The id is kept to show that the later rename changes this class and does not make another
    // one.
    const int32_t made = Classes().value(QStringLiteral("Новый класс безопасности"));
    QTreeWidgetItem *node = Child(m_tree->topLevelItem(0), QStringLiteral("Новый класс безопасности"));
    ASSERT_NE(node, nullptr);
    auto *item = static_cast<SecurityInfoItem *>(m_tree->ItemOf(node));
    EXPECT_EQ(item->GetKey(), QStringLiteral("SecurityInfoItem#%1").arg(made));

    EXPECT_EQ(item->Rename(QStringLiteral("Архивный")), 1);
    EXPECT_EQ(Classes().value(QStringLiteral("Архивный")), made);
    // Counted after the rename, so the duplicate alone accounts for the difference of one.
    const int before = int(Classes().size());
    Select(node);
    m_tree->OnCommand(VAdminCmd::Duplicate);
    EXPECT_EQ(Classes().size(), before + 1);
    EXPECT_TRUE(Classes().contains(QStringLiteral("Архивный (копия)")));
    // The branch read again shows both.
    m_tree->RefreshBranch(m_tree->topLevelItem(0));
    EXPECT_NE(Child(m_tree->topLevelItem(0), QStringLiteral("Архивный (копия)")), nullptr);
    // The branch has been read again, so the node is looked up afresh instead of trusting the
    // earlier pointer.
    node = Child(m_tree->topLevelItem(0), QStringLiteral("Архивный"));
    ASSERT_NE(node, nullptr);
    Select(node);

    m_tree->OnCommand(VAdminCmd::Properties);
    EXPECT_EQ(dialogs.shownName, QStringLiteral("Архивный"));

    // A cancelled deletion sends nothing and keeps the node.
    node = Child(m_tree->topLevelItem(0), QStringLiteral("Архивный"));
    ASSERT_NE(node, nullptr);
    Select(node);
    // On a class node this command leads to the deletion dialog, which the counter below confirms.
    m_tree->OnCommand(VAdminCmd::RemoveFromGroup);
    EXPECT_EQ(dialogs.deletions, 1);
    EXPECT_TRUE(Classes().contains(QStringLiteral("Архивный")));
    EXPECT_NE(Child(m_tree->topLevelItem(0), QStringLiteral("Архивный")), nullptr);
    dialogs.confirm = true;
    // No new selection is needed: the refused deletion left the node in place and selected.
    m_tree->OnCommand(VAdminCmd::RemoveFromGroup);
    EXPECT_FALSE(Classes().contains(QStringLiteral("Архивный")));
    EXPECT_EQ(Child(m_tree->topLevelItem(0), QStringLiteral("Архивный")), nullptr);
}

TEST_F(SecurityE2E, TheNineRightsOfAClassListTheirSubjectsAndAnObjectFollowsTheClass)
{
    VProfile::WriteInt(m_globals.Settings().m_clientIniPath, QStringLiteral("Main"),
                       QStringLiteral("ShowSecurityClasses"), 1);
    VProfile::DropCache();
    const int32_t readOnly = Classes().value(QStringLiteral("Только чтение"));
    // Guards against the 0 that value() returns when the class is missing.
    ASSERT_GT(readOnly, 0);
    // A folder of that class, seen by petrova through her users group.
    VFolderRecord folder;
    ASSERT_TRUE(m_reader->session->CreateFolder(ArchiveRoot(*m_reader), QStringLiteral("Справочники"), folder,
                                                m_reader->status));
    ASSERT_TRUE(m_reader->session->SetObjectSecurityClass(VURL().MakeFolder(folder.GetHFolder()), readOnly,
                                                          m_reader->status));
    // This session stays open to the end, so the last check shows that a changed class also
    // affects a user who is already logged in.
    auto petrova = m_server.Login(kTcp, QStringLiteral("petrova"));
    ASSERT_TRUE(Sees(*petrova, ArchiveRoot(*m_reader), folder.GetHFolder()));

    OpenViews();
    QTreeWidgetItem *node = Child(m_tree->topLevelItem(0), QStringLiteral("Только чтение"));
    ASSERT_NE(node, nullptr);
    node->setExpanded(true);
    QStringList labels;
    for (int i = 0; i < node->childCount(); ++i)
        labels << node->child(i)->text(0);
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Создать новый"), QStringLiteral("Изменить класс безопасности"),
                                   QStringLiteral("Удалить"), QStringLiteral("Открыть"),
                                   QStringLiteral("Переименовать/Редактировать"), QStringLiteral("Просмотр"),
                                   QStringLiteral("Управление версиями"), QStringLiteral("Право подписи"),
                                   QStringLiteral("Протокол")}));
    // "Просмотр": the administrators and the users group.
    QTreeWidgetItem *view = node->child(5);
    EXPECT_EQ(m_tree->ItemOf(view)->GetKey(), QStringLiteral("SecurityTypeInfoItem#%1#8").arg(readOnly));
    EXPECT_TRUE(m_tree->ItemOf(view)->IsUndeletable());
    Select(view);
    ASSERT_EQ(m_list->GetItemCount(), 2);
    EXPECT_EQ(m_list->Columns().size(), 13);
    // The log right has no column in the object rights but a node here.
    Select(node->child(8));
    EXPECT_EQ(m_list->GetItemCount(), 2);

    // Taking the users group out of "Просмотр" stores the rest of the set,
    // and petrova no longer sees the folder of that class.
    Select(view);
    YesAnswers answers;
    int usersRow = -1;
    // Of the two subjects, the one whose identity is not 1 is taken as the users group.
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        if (*m_list->RowItem(row)->GetIdentity() != 1)
            usersRow = row;
    ASSERT_GE(usersRow, 0);
    // Read before the removal, since the row is gone afterwards.
    const int32_t users = *m_list->RowItem(usersRow)->GetIdentity();
    // RowAt turns position p into the row index that usersRow holds, so the right row is picked
    // even if the two orders differ. Passing 0 for it and 1 for the others leaves just the users
    // group selected.
    for (int p = 0; p < m_list->GetItemCount(); ++p)
        m_list->SelectItems(p, p, m_list->RowAt(p) == usersRow ? 0 : 1);
    m_list->OnCommand(VAdminCmd::RemoveFromGroup);
    // The removal is expected to raise no question; if one appears, its text is printed with the
    // failure.
    EXPECT_TRUE(answers.texts.isEmpty()) << answers.texts.join(u'|').toStdString();
    EXPECT_EQ(m_list->GetItemCount(), 1);
    VAccessRights stored;
    ASSERT_TRUE(m_reader->session->GetAccessRights(readOnly, stored, m_reader->status));
    // Fatal on a wrong size, because the next line reads element 0.
    ASSERT_EQ(stored.GetRightArray(8)->size(), 1);
    EXPECT_NE(stored.GetRightArray(8)->at(0).GetSubjectId(), users);
    // Right 16 still has both subjects, so storing the changed right did not disturb this one.
    EXPECT_EQ(stored.GetRightArray(16)->size(), 2);
    EXPECT_FALSE(Sees(*petrova, ArchiveRoot(*m_reader), folder.GetHFolder()));
}

TEST_F(SecurityE2E, TheDeletionDialogOffersTheClassesWithClassOneChosen)
{
    // An arbitrary marker that shows whether the dialog has written to the variable.
    int32_t chosen = 77;
    {
        VDlgDeleteSecurityClass dialog(chosen, nullptr);
        auto *classes = FindControlAs<QComboBox>(&dialog, VDlgDeleteSecurityClass::kClassesId);
        ASSERT_NE(classes, nullptr);
        EXPECT_EQ(classes->count(), Classes().size());
        // Both outcomes are accepted: class 1 is preselected if the server has it, otherwise
        // nothing is, which a combo box reports as index -1.
        if (Classes().values().contains(1))
            EXPECT_EQ(classes->currentData().toInt(), 1);
        else
            EXPECT_EQ(classes->currentIndex(), -1);
        // Rejecting must leave 77 alone; the same dialog object is then accepted, and just that
        // writes the chosen id back.
        dialog.reject();
        EXPECT_EQ(chosen, 77);
        classes->setCurrentIndex(classes->findText(QStringLiteral("Только чтение")));
        dialog.accept();
        EXPECT_EQ(chosen, Classes().value(QStringLiteral("Только чтение")));
    }
    VAccessRights rights;
    rights.SetClassId(12);
    rights.SetClassName(QStringLiteral("Бухгалтерия"));
    VDlgSecurityClassProperties properties(rights, nullptr);
    EXPECT_EQ(FindControlAs<QLineEdit>(&properties, VDlgSecurityClassProperties::kHandleId)->text(), QStringLiteral("12"));
    EXPECT_EQ(FindControlAs<QLineEdit>(&properties, VDlgSecurityClassProperties::kNameId)->text(),
              QStringLiteral("Бухгалтерия"));
}

TEST(SecurityClassProperties, ALongNameIsShownFromItsBeginning)
{
    UiTest::App();
    VAccessRights rights;
    rights.SetClassId(16);
    const QString name = QStringLiteral("Договоры с поставщиками оборудования и подрядчиками филиалов");
    rights.SetClassName(name);
    VDlgSecurityClassProperties properties(rights, nullptr);
    // Shown and laid out first, so that the field has its real width when it is measured below.
    properties.show();
    QCoreApplication::processEvents();
    auto *field = FindControlAs<QLineEdit>(&properties, VDlgSecurityClassProperties::kNameId);
    ASSERT_EQ(field->text(), name);
    // A precondition: if the whole name fitted, the cursor position would say nothing about which
    // end is visible.
    ASSERT_GT(field->fontMetrics().horizontalAdvance(name), field->width());
    // QLineEdit puts the cursor at the end after setText and scrolls to it, so position 0 is what
    // keeps the start of a long name in view.
    EXPECT_EQ(field->cursorPosition(), 0);
    properties.reject();
}

} // namespace
