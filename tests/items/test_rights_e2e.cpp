/*
 * Tests access rights from the rules on a single record up to the dialogs and the server. The
 * first test stays on a local record; the others edit through the dialogs with clicks, keys and
 * messages and read the result back through a second session. A record has one set per right bit,
 * with entries that pair a subject with a mark: 1 allows, -1 denies, and no entry reads as 0. The
 * list columns 224 to 231 show bits 1 to 128. Lists are filled through a clock, so
 * m_clock.Settle() has to run after show() and before rows are read.
 */
#include "adminsupport.h"
#include "serverfixture.h"
#include "uitestsupport.h"
#include "vaskuser.h"

#include "vadminimages.h"
#include "vadminlistctrl.h"
#include "cflatheaderctrl.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vcontrolid.h"
#include "vdocumenticons.h"
#include "vdlgrightsonobject.h"
#include "vdlgusergrouprights.h"
#include "vdlgusergroups.h"
#include "vfolderrecords.h"
#include "vrightsitems.h"
#include "vurl.h"
#include "vusergroupcache.h"
#include "vuseritems.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

namespace {

constexpr TestTransport kTcp{"tcp", false, false};

// Marks of a record: the subject's mark in the set of a bit.
int MarkOf(const VAccessRights &rights, int32_t bit, int32_t subject)
{
    // A bit without a set and a subject without an entry both read as 0, so callers need not tell
    // the two apart. If a subject had two entries in a set, the first would decide.
    const VRightSet *set = rights.GetRightArray(bit);
    if (!set)
        return 0;
    for (const VRightEntry &entry : *set)
        if (entry.GetSubjectId() == subject)
            return entry.GetMark();
    return 0;
}

TEST(RightsRoot, TheRulesOfMarksAndSubjectsHoldOnARecordOfItsOwn)
{
    UiTest::App();
    RegisterClientMessages();
    int dirty = 0;
    // Takes the place of the window that is told about edits. It counts the messages saying that
    // the rights have changed and answers 0 to whatever arrives. It is declared before the root
    // that holds a reference to it and so outlives it.
    struct Counter : VMessageTarget
    {
        int *count;
        explicit Counter(int *c) : count(c) {}
        VLResult HandleWindowMessage(VMessageId id, VWParam, VLParam) override
        {
            if (id == RWM_ADMIN_IS_DIRTY_NOW)
                ++*count;
            return 0;
        }
    } counter(&dirty);
    YesAnswers answers;
    RightsWhileStandindOnFolderOrDocRoot root;
    // Init refuses an empty name, and the same object can then be set up with a proper one.
    ASSERT_FALSE(root.Init(false, QString(), 7, 7, counter.Ref()));
    ASSERT_TRUE(root.Init(false, QStringLiteral("Папка"), 7, 7, counter.Ref()));
    VAccessRights record;
    *record.GetRightArray(8) = {VRightEntry(7, 1)};
    // Subject 7 has one entry, an allow on bit 8. That makes it the last entry and the last
    // subject at once, which the two refusals below depend on.
    root.SetLocalRecord(record);
    EXPECT_EQ(root.Subjects(), QList<int32_t>{7});

    // The last entry and the last subject stay.
    EXPECT_FALSE(root.SetMark(7, RightBitToIndex(8), 0));
    EXPECT_FALSE(root.RemoveSubject(7));
    const QString last = QStringLiteral("Нельзя удалять из прав на объект {b}{4}последнего{n} пользователя!");
    // Each refusal shows the message once. The checks that follow make sure that it also left the
    // entry in place, sent no message and did not mark the record as changed.
    EXPECT_EQ(answers.texts, (QStringList{last, last}));
    EXPECT_EQ(root.CountEntries(), 1);
    EXPECT_EQ(dirty, 0);
    EXPECT_FALSE(root.IsChanged());

    // The same mark again changes nothing and tells nobody.
    EXPECT_TRUE(root.SetMark(7, RightBitToIndex(8), 1));
    EXPECT_EQ(dirty, 0);

    // Preset 1 gives all nine sets, the log set without a column included;
    // a subject there already is refused.
    EXPECT_TRUE(root.AddSubject(9, 1));
    for (int index = 0; index < VAccessRights::kRightCount; ++index)
        EXPECT_EQ(root.GetMark(9, index), 1) << index;
    EXPECT_TRUE(root.IsChanged());
    // The order is part of the check: subject 9 was added after 7 and is listed before it.
    EXPECT_EQ(root.Subjects(), (QList<int32_t>{9, 7}));
    EXPECT_FALSE(root.AddSubject(9, 2));
    EXPECT_EQ(answers.texts.last(), QStringLiteral("Этот пользователь/группа уже есть в правах на данный объект!"));
    // Preset 2 (and any unknown one): view and open only.
    EXPECT_EQ(PresetRightBits(2), (QList<int32_t>{8, 16}));
    EXPECT_EQ(PresetRightBits(42), (QList<int32_t>{8, 16}));
    // Preset 4 adds bits 4, 64 and 128 to view and open. The test of the child folders relies on
    // 64 and 128 being among them.
    EXPECT_EQ(PresetRightBits(4), (QList<int32_t>{4, 8, 16, 64, 128}));

    // Clearing a subject's only entry takes it out of the rows; deny then
    // allow cycles through one entry.
    EXPECT_TRUE(root.SetMark(7, RightBitToIndex(8), 0));
    // The same call was refused at the start of the test. It succeeds now because subject 9 has
    // entries, so the one of subject 7 is no longer the last.
    EXPECT_EQ(root.Subjects(), QList<int32_t>{9});
    EXPECT_TRUE(root.SetMark(9, RightBitToIndex(2), -1));
    // Preset 1 had put an allow for subject 9 into this set. Reading -1 shows that the deny took
    // its place, since MarkOf returns the first entry it meets.
    EXPECT_EQ(MarkOf(*root.GetAccessRights(), 2, 9), -1);
    EXPECT_GT(dirty, 0);
    // A local record is the caller's to store: saving sends nothing.
    EXPECT_EQ(root.SaveRights(), 1);
    EXPECT_EQ(root.MakeRightsLikeParent(), 0);
}

// Gives each test a server of its own. m_reader, logged in as admin, prepares folders and
// documents and reads rights back. The dialogs use the session in the client context, which a test
// puts there by calling LogIn with the user it is about.
class RightsE2E : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The application must exist before a widget is created, and the client's messages are
        // registered before a dialog or list sends one.
        UiTest::App();
        RegisterClientMessages();
    }
    void SetUp() override
    {
        ClearUserGroupCaches();
        m_reader = m_server.Login(kTcp, QStringLiteral("admin"));
        ASSERT_TRUE(m_reader->status.Succeeded());
        m_root = ArchiveRoot(*m_reader);
        ASSERT_TRUE(m_reader->session->FindUserByName(QStringLiteral("petrova"), m_petrova, m_reader->status));
        ASSERT_TRUE(m_reader->session->FindUserByName(QStringLiteral("ivanov"), m_ivanov, m_reader->status));
    }
    void TearDown() override
    {
        // The chooser is set for the whole process, and the lambdas given to it capture the test
        // object, so it has to be removed before that object goes.
        SetRightsSubjectChooser(nullptr);
        // Done while the login in m_logins that carries this session still exists.
        m_globals.Context().DeleteServerSession();
        ClearUserGroupCaches();
    }
    void LogIn(const QString &user)
    {
        auto me = m_server.Login(kTcp, user);
        ASSERT_TRUE(me->status.Succeeded());
        // The user id goes in together with the session, so the context does not pair one user's
        // session with another's id.
        m_globals.Context().SetUserId(me->userId);
        m_globals.Context().SetServerSession(VAdoptOwned(me->session.release()));
        ClearUserGroupCaches();
        // The transport stays while the session the context holds uses it.
        m_logins.push_back(std::move(me));
    }
    int32_t NewFolder(int32_t parent, const QString &name)
    {
        VFolderRecord folder;
        // Created through m_reader, so it works before LogIn and does not depend on the rights of
        // the user a test logs in.
        EXPECT_TRUE(m_reader->session->CreateFolder(parent, name, folder, m_reader->status))
            << m_reader->status.GetText().toStdString();
        return folder.GetHFolder();
    }
    VAccessRights RightsOf(const VURL &object)
    {
        int32_t classId = 0;
        VAccessRights rights;
        // Takes two steps, because an object names a security class and the rights belong to that
        // class; two objects with the same class id therefore have the same rights. Both requests
        // go to the server, past whatever a dialog is holding.
        EXPECT_TRUE(m_reader->session->GetObjectSecurityClass(object, classId, m_reader->status));
        EXPECT_TRUE(m_reader->session->GetAccessRights(classId, rights, m_reader->status));
        return rights;
    }
    bool Sees(TestClient &client, int32_t parent, int32_t folder)
    {
        VFolderRecordArray folders;
        VRequestStatus status;
        // The request is made as the given client, so the answer follows that user's rights. A
        // request that fails counts as not seen, just like a folder missing from the list.
        if (!client.session->GetSubFolders(parent, folders, status))
            return false;
        return std::any_of(folders.begin(), folders.end(),
                           [folder](const VFolderRecord &f) { return f.GetHFolder() == folder; });
    }
    // The row's display position and the column of a right, as the user
    // would click them.
    void ClickMark(VAdminListCtrl *list, int32_t subject, int32_t columnId)
    {
        int position = -1;
        // Walks display positions, because the mouse needs the place on the screen. RowAt turns a
        // position into the row number that RowItem expects.
        for (int p = 0; p < list->GetItemCount(); ++p) {
            InfoItem *item = list->RowItem(list->RowAt(p));
            if (item && item->GetIdentity() && *item->GetIdentity() == subject)
                position = p;
        }
        ASSERT_GE(position, 0) << "subject " << subject;
        int column = -1;
        // The column is found by its id, so the click does not depend on where the column stands.
        for (int c = 0; c < list->Columns().size(); ++c)
            if (list->Columns().at(c).columnId == columnId)
                column = c;
        ASSERT_GE(column, 0);
        const QRect cell = list->GetCellRect(position, column);
        // An invalid rectangle would put the click somewhere else, and the test would fail later
        // for a reason hard to see.
        ASSERT_TRUE(cell.isValid());
        // Sent to the viewport, because that is the widget that takes the mouse in a scrolling
        // list.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    }
    InfoItem *RowOf(VAdminListCtrl *list, int32_t subject)
    {
        // Goes by row number, since the item is wanted and not its place on the screen. The result
        // is null for a subject that is not listed. Tests ask again after the list has changed
        // instead of keeping the pointer.
        for (int row = 0; row < list->GetItemCount(); ++row)
            if (InfoItem *item = list->RowItem(row); item && item->GetIdentity() && *item->GetIdentity() == subject)
                return item;
        return nullptr;
    }
    void Click(QWidget *dialog, int id)
    {
        auto *button = FindControlAs<QPushButton>(dialog, id);
        ASSERT_NE(button, nullptr) << id;
        // A disabled button ignores a click silently, so this stops at the cause and not at a
        // later check. The test of the read-only dialog clicks without this helper because its
        // buttons are meant to be disabled.
        ASSERT_TRUE(button->isEnabled()) << id;
        QTest::mouseClick(button, Qt::LeftButton);
        // Lets messages posted by the click arrive before the test looks at the outcome.
        QCoreApplication::processEvents();
    }

    // Members are destroyed in reverse order, so the server outlasts the clients and the context
    // declared below it.
    ServerFixture m_server{false};
    VClientGlobals m_globals;
    std::unique_ptr<TestClient> m_reader;
    std::vector<std::unique_ptr<TestClient>> m_logins;
    int32_t m_root = -1;
    int32_t m_petrova = 0;
    int32_t m_ivanov = 0;
    // The dialogs get a pointer to this clock. They are locals of the tests and are gone before
    // the fixture and its clock.
    SettlingListClock m_clock;
};

TEST_F(RightsE2E, ADenySetInTheDialogRefusesThatUserOnTheServer)
{
    const int32_t folder = NewFolder(m_root, QStringLiteral("Секретно"));
    // Petrova logs in before the rights change and the same session is asked again at the end, so
    // the refusal has to work without a new login. The first question shows that she could see the
    // folder to begin with.
    auto petrova = m_server.Login(kTcp, QStringLiteral("petrova"));
    ASSERT_TRUE(Sees(*petrova, m_root, folder));

    LogIn(QStringLiteral("admin"));
    // Answers in place of the window that asks whom to add. Returning true means that a choice was
    // made; preset 2 gives view and open, bits 8 and 16.
    SetRightsSubjectChooser([this](QWidget *, int32_t &subject, int &preset) {
        subject = m_petrova;
        preset = 2;
        return true;
    });
    YesAnswers answers;
    VDlgRightsOnObject dialog(QStringLiteral("Секретно"), false, folder, nullptr, nullptr, nullptr, QString(), &m_clock);
    dialog.show();
    m_clock.Settle();
    EXPECT_EQ(dialog.TitleText(), QStringLiteral("Права на папку: Секретно"));
    EXPECT_FALSE(dialog.IsReadOnly());
    VAdminListCtrl *list = dialog.List();
    ASSERT_GT(list->GetItemCount(), 0);
    // One column names the subject and eight show rights.
    EXPECT_EQ(list->Columns().size(), 9);
    EXPECT_FALSE(FindControl(&dialog, VDlgRightsOnObject::kApplyId)->isEnabled());

    // Petrova joins with "только просмотр", then her view is denied.
    Click(&dialog, VDlgRightsOnObject::kAddId);
    ASSERT_NE(RowOf(list, m_petrova), nullptr);
    // Column 227 is the view right: 227 - 224 = 3 and 1 << 3 = 8, the bit that is read from the
    // server further down.
    EXPECT_EQ(RowOf(list, m_petrova)->GetColumnText(227), QStringLiteral("1"));
    EXPECT_TRUE(FindControl(&dialog, VDlgRightsOnObject::kApplyId)->isEnabled());
    // Nothing has gone to the server yet.
    EXPECT_EQ(MarkOf(RightsOf(VURL().MakeFolder(folder)), 8, m_petrova), 0);
    // The cell shows 1, and one click takes it on to -1.
    ClickMark(list, m_petrova, 227);
    EXPECT_EQ(RowOf(list, m_petrova)->GetColumnText(227), QStringLiteral("-1"));

    Click(&dialog, VDlgRightsOnObject::kApplyId);
    EXPECT_FALSE(FindControl(&dialog, VDlgRightsOnObject::kApplyId)->isEnabled());
    // A second session reads the deny back, and petrova no longer sees the
    // folder although her group may.
    EXPECT_EQ(MarkOf(RightsOf(VURL().MakeFolder(folder)), 8, m_petrova), -1);
    // Just the clicked right was turned into a deny; the open right from the preset is stored as
    // an allow.
    EXPECT_EQ(MarkOf(RightsOf(VURL().MakeFolder(folder)), 16, m_petrova), 1);
    EXPECT_FALSE(Sees(*petrova, m_root, folder));
    // The list shows what the server answered.
    m_clock.Settle();
    ASSERT_NE(RowOf(list, m_petrova), nullptr);
    EXPECT_EQ(RowOf(list, m_petrova)->GetColumnText(227), QStringLiteral("-1"));
    dialog.reject();
}

TEST_F(RightsE2E, LikeParentAndForAllChildrenChangeTheChildrenOnTheServer)
{
    const int32_t parent = NewFolder(m_root, QStringLiteral("Проекты"));
    const int32_t child = NewFolder(parent, QStringLiteral("Стройка"));
    // Three levels, so that the second half can show the change arriving below the direct
    // children.
    const int32_t grandChild = NewFolder(child, QStringLiteral("Смета"));
    LogIn(QStringLiteral("admin"));
    YesAnswers answers;

    // The child gets rights of its own: ivanov alone may see it.
    {
        VAccessRights own = RightsOf(VURL().MakeFolder(child));
        *own.GetRightArray(8) = {VRightEntry(m_ivanov, 1), VRightEntry(5, 1)};
        // Stored through the second session before the dialog opens, so the dialog reads a set
        // that names ivanov.
        ASSERT_TRUE(m_reader->session->SetObjectAccessRights(VURL().MakeFolder(child), own, m_reader->status));
    }
    {
        VDlgRightsOnObject dialog(QStringLiteral("Стройка"), false, child, nullptr, nullptr, nullptr, QString(),
                                  &m_clock);
        dialog.show();
        m_clock.Settle();
        ASSERT_NE(RowOf(dialog.List(), m_ivanov), nullptr);
        // This button changes the server at once, without "Применить", and therefore asks first.
        // YesAnswers agrees, and the text of the question is checked next.
        Click(&dialog, VDlgRightsOnObject::kLikeParentId);
        EXPECT_EQ(answers.texts.last(),
                  QStringLiteral("При нажатии этой кнопки произойдут немедленные модификации прав на сервере. "
                                 "Продолжить? "));
        // Equal class ids say more than equal marks: both folders now refer to the same set of
        // rights.
        EXPECT_EQ(RightsOf(VURL().MakeFolder(child)).GetClassId(), RightsOf(VURL().MakeFolder(parent)).GetClassId());
        m_clock.Settle();
        // Ivanov's entry was in the child's own set, so he disappears from the list together with
        // that set.
        EXPECT_EQ(RowOf(dialog.List(), m_ivanov), nullptr);
        dialog.reject();
    }

    // Edits of the parent, then "for all children": the edits are stored
    // first (611), then the children follow (617) and show them.
    {
        VAccessRights own = RightsOf(VURL().MakeFolder(grandChild));
        *own.GetRightArray(8) = {VRightEntry(5, 1)};
        // The grandchild gets a view set without ivanov, so his marks found there at the end must
        // have come from the parent.
        ASSERT_TRUE(m_reader->session->SetObjectAccessRights(VURL().MakeFolder(grandChild), own, m_reader->status));
    }
    // Preset 4 stands for bits 4, 8, 16, 64 and 128; the last two are looked for on the folders
    // below.
    SetRightsSubjectChooser([this](QWidget *, int32_t &subject, int &preset) {
        subject = m_ivanov;
        preset = 4;
        return true;
    });
    VDlgRightsOnObject dialog(QStringLiteral("Проекты"), false, parent, nullptr, nullptr, nullptr, QString(), &m_clock);
    dialog.show();
    m_clock.Settle();
    // A subject already in the rights is refused when added again, and his marks would then prove
    // nothing about the button, so the test gives up here.
    if (RowOf(dialog.List(), m_ivanov))
        GTEST_SKIP() << "ivanov has rights on the parent already";
    Click(&dialog, VDlgRightsOnObject::kAddId);
    Click(&dialog, VDlgRightsOnObject::kChildrenId);
    EXPECT_EQ(answers.texts.last(),
              QStringLiteral("Установка данных прав доступа для всех дочерних объектов произведена успешно!"));
    // "Применить" was not clicked in between, so it was the button for the children that stored
    // the parent's edits.
    EXPECT_EQ(MarkOf(RightsOf(VURL().MakeFolder(parent)), 128, m_ivanov), 1);
    for (int32_t below : {child, grandChild}) {
        const VAccessRights rights = RightsOf(VURL().MakeFolder(below));
        EXPECT_EQ(MarkOf(rights, 128, m_ivanov), 1) << below;
        EXPECT_EQ(MarkOf(rights, 64, m_ivanov), 1) << below;
    }
    // The edits were stored along the way, so nothing is left to apply.
    EXPECT_FALSE(FindControl(&dialog, VDlgRightsOnObject::kApplyId)->isEnabled());
    dialog.reject();
}

TEST_F(RightsE2E, WithoutTheRightToChangeRightsTheDialogOnlyShowsThemAndSendsNothing)
{
    int32_t orders = -1;
    ASSERT_TRUE(m_reader->session->FindFolderByName(m_root, QStringLiteral("Приказы"), orders, m_reader->status));
    // The whole record is kept, so that the comparison at the end covers each right and not just
    // the one clicked.
    const VAccessRights before = RightsOf(VURL().MakeFolder(orders));
    LogIn(QStringLiteral("petrova"));
    YesAnswers answers;
    VDlgRightsOnObject dialog(QStringLiteral("Приказы"), false, orders, nullptr, nullptr, nullptr,
                              QString(), &m_clock);
    dialog.show();
    m_clock.Settle();
    EXPECT_TRUE(dialog.IsReadOnly());
    EXPECT_EQ(dialog.TitleText(), QStringLiteral("Права на папку: Приказы (только просмотр)"));
    EXPECT_TRUE(dialog.windowTitle().endsWith(QStringLiteral(" (только просмотр)")));
    for (int id : {VDlgRightsOnObject::kAddId, VDlgRightsOnObject::kRemoveId, VDlgRightsOnObject::kLikeParentId,
                   VDlgRightsOnObject::kChildrenId})
        EXPECT_FALSE(FindControl(&dialog, id)->isEnabled()) << id;
    VAdminListCtrl *list = dialog.List();
    ASSERT_GT(list->GetItemCount(), 0);
    // It does not matter which subject stands in the first row; the click goes to a mark that
    // exists, and its text is kept for comparison.
    const int32_t subject = *list->RowItem(list->RowAt(0))->GetIdentity();
    const QString mark = list->RowItem(list->RowAt(0))->GetColumnText(227);
    ClickMark(list, subject, 227);
    // value(0) gives an empty string when no box was shown, so the test then fails with a readable
    // message instead of an index error.
    EXPECT_EQ(answers.texts.value(0), QStringLiteral("У Вас нет {b}прав{n} на изменение {4}прав доступа{n} к этому "
                                                     "объекту!\nОбратитесь к администратору."));
    EXPECT_EQ(list->RowItem(list->RowAt(0))->GetColumnText(227), mark);
    // OK is accepted in this mode as in any other; the comparison with the earlier record shows
    // that it stored nothing.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(RightsOf(VURL().MakeFolder(orders)), before);
}

// Opened without the right to change rights, the dialog is a view: no key,
// button, command or message of its list changes a row, enables "Применить"
// or lets OK send the rights. Those that would change say why they do not.
TEST_F(RightsE2E, AReadOnlyDialogLetsNoKeyOrButtonChangeTheRecordOrSendIt)
{
    int32_t orders = -1;
    ASSERT_TRUE(m_reader->session->FindFolderByName(m_root, QStringLiteral("Приказы"), orders, m_reader->status));
    const VAccessRights before = RightsOf(VURL().MakeFolder(orders));
    LogIn(QStringLiteral("petrova"));
    YesAnswers answers;
    VDlgRightsOnObject dialog(QStringLiteral("Приказы"), false, orders, nullptr, nullptr, nullptr, QString(), &m_clock);
    dialog.show();
    m_clock.Settle();
    ASSERT_TRUE(dialog.IsReadOnly());
    VAdminListCtrl *list = dialog.List();
    ASSERT_GT(list->GetItemCount(), 0);
    // Makes one string per displayed row out of the subject's id and the marks in columns 224 to
    // 231. Comparing two such lists reveals a changed mark, a missing row and a changed order
    // alike.
    const auto rows = [list] {
        QStringList texts;
        for (int p = 0; p < list->GetItemCount(); ++p) {
            InfoItem *item = list->RowItem(list->RowAt(p));
            QString text = QString::number(item && item->GetIdentity() ? *item->GetIdentity() : 0);
            for (int32_t column = 224; column <= 231; ++column)
                text += u' ' + (item ? item->GetColumnText(column) : QString());
            texts.append(text);
        }
        return texts;
    };
    const QStringList shown = rows();
    const QString refused = QStringLiteral("У Вас нет {b}прав{n} на изменение {4}прав доступа{n} к этому объекту!\n"
                                           "Обратитесь к администратору.");
    // This helper and the two after it return an action instead of running it, so the table of
    // cases can hold them and the loop can run each from a prepared state. They capture the list
    // or the dialog, which must therefore outlive the table.
    const auto key = [list](Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
        return [list, k, modifiers] { QTest::keyClick(list, k, modifiers); };
    };
    const auto button = [&dialog](int id) {
        // Does not ask whether the button is enabled: here a click on a disabled button has to be
        // without effect.
        return [&dialog, id] { QTest::mouseClick(FindControl(&dialog, id), Qt::LeftButton); };
    };
    const auto command = [list](int id) { return [list, id] { list->RunListCommand(id); }; };
    struct Case
    {
        const char *what;
        std::function<void()> act;
        // True expects the refusal exactly once, false expects no box at all.
        bool saysWhy;
    };
    const Case cases[] = {
        {"Delete", key(Qt::Key_Delete), true},
        {"Shift+Delete", key(Qt::Key_Delete, Qt::ShiftModifier), true},
        {"Backspace", key(Qt::Key_Backspace), false},
        {"Insert", key(Qt::Key_Insert), false},
        {"Space", key(Qt::Key_Space), false},
        {"F2", key(Qt::Key_F2), false},
        {"Ctrl+X", key(Qt::Key_X, Qt::ControlModifier), false},
        {"Ctrl+V", key(Qt::Key_V, Qt::ControlModifier), false},
        {"Добавить", button(VDlgRightsOnObject::kAddId), false},
        {"Удалить", button(VDlgRightsOnObject::kRemoveId), false},
        {"Как у родительской папки", button(VDlgRightsOnObject::kLikeParentId), false},
        {"Для всех дочерних объектов", button(VDlgRightsOnObject::kChildrenId), false},
        {"Применить", button(VDlgRightsOnObject::kApplyId), false},
        {"the remove message",
         [list] { SendTyped<&RWM_ADMIN_REMOVE_USERGROUP_FROM_LIST>(list->Ref()); }, true},
        {"Удалить из группы", command(VAdminCmd::RemoveFromGroup), true},
        {"Удалить полностью", command(VAdminCmd::DeleteCompletely), true},
        {"Создать", command(VAdminCmd::Create), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every row selected, as a user would before deleting.
        list->SelectItems(0, list->GetItemCount() - 1, 0);
        // Emptied for each case, so that a box shown by one action is not counted for the next.
        answers.texts.clear();
        c.act();
        // The answer to a key or message may be posted and not given at once, so the event loop
        // runs before the state is compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(answers.texts, c.saysWhy ? QStringList{refused} : QStringList());
        EXPECT_EQ(rows(), shown);
        EXPECT_FALSE(FindControl(&dialog, VDlgRightsOnObject::kApplyId)->isEnabled());
        EXPECT_FALSE(dialog.Root()->IsChanged());
        // No action may close the dialog, since the next case and the final OK still need it.
        EXPECT_TRUE(dialog.isVisible());
    }
    // OK closes without a request: nothing is refused, nothing changed.
    answers.texts.clear();
    // Control 1 is the OK button, as the result checked below confirms.
    QTest::mouseClick(FindControl(&dialog, 1), Qt::LeftButton);
    EXPECT_EQ(answers.texts, QStringList());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(RightsOf(VURL().MakeFolder(orders)), before);
}

// The header of the rights list names each right and explains it in the
// column's tool tip: the text after the at sign of its string.
TEST_F(RightsE2E, TheRightsColumnsExplainTheirRightInTheHeaderTip)
{
    const int32_t folder = NewFolder(m_root, QStringLiteral("Подсказки"));
    LogIn(QStringLiteral("admin"));
    VDlgRightsOnObject dialog(QStringLiteral("Подсказки"), false, folder, nullptr, nullptr, nullptr, QString(), &m_clock);
    dialog.show();
    m_clock.Settle();
    // The key is the visible header text, so the test does not depend on the order of the columns.
    // The number of columns has to agree as well, which catches one added without an entry here.
    const QMap<QString, QString> expected = {
        {QStringLiteral("Пользователи"), QStringLiteral("Список пользователей/групп, имеющих права на данный документ/папку")},
        {QStringLiteral("Создать новый"), QStringLiteral("Право на создание нового документа или подпапки внутри данной папки")},
        {QStringLiteral("Удалить"), QStringLiteral("Право удалить данную папку или документ")},
        {QStringLiteral("Редактировать/Переименовать"),
         QStringLiteral("Право занимать, брать на редактирование, обновлять на сервер документ, переименовывать документ/папку")},
        {QStringLiteral("Просмотр"), QStringLiteral("Право видеть название док-та/папки в дереве/списке")},
        {QStringLiteral("Открыть"), QStringLiteral("Право открывать документ на чтение")},
        {QStringLiteral("Изменить набор прав"), QStringLiteral("Право на изменение прав доступа к документу/папке")},
        {QStringLiteral("Управление версиями"), QStringLiteral("Удаление версий, изменение активной версии")},
        {QStringLiteral("Право подписи"), QStringLiteral("Право подписывания документов")},
    };
    CFlatHeaderCtrl *header = dialog.List()->Header();
    ASSERT_EQ(header->GetItemCount(), expected.size());
    for (int i = 0; i < header->GetItemCount(); ++i) {
        VHeaderItem item;
        ASSERT_TRUE(header->GetItem(i, &item));
        SCOPED_TRACE(item.text.toStdString());
        ASSERT_TRUE(expected.contains(item.text));
        EXPECT_EQ(header->ToolTipText(i), expected.value(item.text));
    }
    dialog.reject();
}

TEST_F(RightsE2E, TheLocalModeEditsTheCallersRecordAndNeverWrites)
{
    const int32_t folder = NewFolder(m_root, QStringLiteral("Черновики"));
    const VAccessRights before = RightsOf(VURL().MakeFolder(folder));
    LogIn(QStringLiteral("admin"));
    YesAnswers answers;
    // Preset 3 has to contain bits 4 and 8, because both are read from the caller's record at the
    // end.
    SetRightsSubjectChooser([this](QWidget *, int32_t &subject, int &preset) {
        subject = m_petrova;
        preset = 3;
        return true;
    });
    VAccessRights callers;
    *callers.GetRightArray(8) = {VRightEntry(5, 1)};
    // Starts at a value that is neither 0 nor 1, so the 0 found after construction shows that the
    // dialog set it.
    int changed = 7;
    {
        // Passing a record and a flag, which the other tests leave null, puts the dialog into its
        // local mode: the edits stay inside until OK writes them to the caller's record.
        VDlgRightsOnObject dialog(QStringLiteral("Новый документ"), false, folder, nullptr, &callers, &changed,
                                  QString(), &m_clock);
        EXPECT_EQ(changed, 0);
        dialog.show();
        m_clock.Settle();
        EXPECT_EQ(dialog.TitleText(), QStringLiteral("Новый документ"));
        EXPECT_FALSE(FindControl(&dialog, VDlgRightsOnObject::kLikeParentId)->isEnabled());
        EXPECT_FALSE(FindControl(&dialog, VDlgRightsOnObject::kChildrenId)->isEnabled());
        // The single row is subject 5 from the caller's record, so the list was filled from there
        // and not from the rights the folder has on the server.
        ASSERT_EQ(dialog.List()->GetItemCount(), 1);
        Click(&dialog, VDlgRightsOnObject::kAddId);
        // The flag is raised by the edit itself and does not wait for OK.
        EXPECT_EQ(changed, 1);
        // "Применить" stays off although an edit is pending, because in this mode there is nothing
        // to send to the server.
        EXPECT_FALSE(FindControl(&dialog, VDlgRightsOnObject::kApplyId)->isEnabled());
        // Cancel leaves the caller's record as it was.
        dialog.reject();
        EXPECT_EQ(MarkOf(callers, 4, m_petrova), 0);
    }
    VDlgRightsOnObject dialog(QStringLiteral("Новый документ"), false, folder, nullptr, &callers, &changed, QString(),
                              &m_clock);
    dialog.show();
    m_clock.Settle();
    Click(&dialog, VDlgRightsOnObject::kAddId);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // OK has copied the edits into the record that the caller passed in.
    EXPECT_EQ(MarkOf(callers, 4, m_petrova), 1);
    EXPECT_EQ(MarkOf(callers, 8, m_petrova), 1);
    // The dialog was given the id of a real folder, and yet that folder's rights on the server are
    // the same as at the start.
    EXPECT_EQ(RightsOf(VURL().MakeFolder(folder)), before);
}

TEST_F(RightsE2E, TheResourcesOfAUserListTheObjectsWithHisRights)
{
    const int32_t folder = NewFolder(m_root, QStringLiteral("Отчёты"));
    VAccessRights own = RightsOf(VURL().MakeFolder(folder));
    // Adds a deny for petrova to the set for opening and keeps the entries already in it. Bit 16
    // is 1 << 4, so the mark is expected in column 224 + 4 = 228.
    own.GetRightArray(16)->append(VRightEntry(m_petrova, -1));
    ASSERT_TRUE(m_reader->session->SetObjectAccessRights(VURL().MakeFolder(folder), own, m_reader->status));
    LogIn(QStringLiteral("admin"));
    VDlgUserGroupRights dialog(m_petrova, nullptr, &m_clock);
    dialog.show();
    m_clock.Settle();
    // The user was given by id, and the header shows the full name instead of the login name.
    EXPECT_EQ(dialog.TitleText(), QStringLiteral("Ресурсы, доступные пользователю/группе: Петрова Анна Сергеевна"));
    VAdminListCtrl *list = dialog.List();
    ASSERT_GT(list->GetItemCount(), 0);
    // Groups come first while the groups are not opened.
    bool seenOther = false;
    bool groupAfterOther = false;
    InfoItem *reports = nullptr;
    for (int p = 0; p < list->GetItemCount(); ++p) {
        InfoItem *item = list->RowItem(list->RowAt(p));
        const bool group = item->GetFolderRightsRecord()->GetKind() == VFolderRightsRow::kKindNoMarks;
        // One pass is enough: seenOther stays true from the first row that is no group, and a
        // group found after that breaks the order for good.
        groupAfterOther = groupAfterOther || (group && seenOther);
        seenOther = seenOther || !group;
        if (item->GetFolderRightsRecord()->GetHFolder() == folder && !group)
            reports = item;
    }
    EXPECT_FALSE(groupAfterOther);
    // Found outside the groups, under the folder's own id, so the marks checked below belong to
    // that object.
    ASSERT_NE(reports, nullptr);
    EXPECT_EQ(reports->GetColumnText(VRightsColumn::Name), QStringLiteral("Отчёты"));
    EXPECT_EQ(reports->GetColumnText(228), QStringLiteral("-1"));
    EXPECT_EQ(list->Columns().size(), 10);

    // Opening the groups asks again in the server's order.
    auto *expand = FindControl(&dialog, VDlgUserGroupRights::kExpandGroupsId);
    QTest::mouseClick(expand, Qt::LeftButton);
    // The click makes the dialog fill its list again, and that runs through the clock just as the
    // first filling did.
    m_clock.Settle();
    EXPECT_FALSE(dialog.Root()->GroupsFirst());
    EXPECT_GT(list->GetItemCount(), 0);
    dialog.reject();
}

// The server walks the archive under the busy notice; a document row shows
// the picture of its file type, a folder row the folder's.
TEST_F(RightsE2E, TheResourcesAreGatheredUnderTheBusyNoticeAndADocumentShowsItsFileType)
{
    const int32_t folder = NewFolder(m_root, QStringLiteral("Сметы"));
    const int32_t doc = NewDocumentWithFile(*m_reader, folder, QStringLiteral("Смета"), "текст", QStringLiteral(".txt"));
    ASSERT_GT(doc, 0);
    // The folder and the document inside it each get an entry for petrova, so that both turn up as
    // rows of hers.
    for (const VURL &object : {VURL().MakeFolder(folder), VURL().MakeDocument(doc, 0)}) {
        VAccessRights own = RightsOf(object);
        own.GetRightArray(16)->append(VRightEntry(m_petrova, 1));
        ASSERT_TRUE(m_reader->session->SetObjectAccessRights(object, own, m_reader->status))
            << m_reader->status.GetText().toStdString();
    }
    LogIn(QStringLiteral("admin"));
    // Created before the dialog, so that it catches the notice shown during the first filling.
    BusyNotices busy;
    VDlgUserGroupRights dialog(m_petrova, nullptr, &m_clock);
    dialog.show();
    m_clock.Settle();
    EXPECT_EQ(busy.texts.value(0), QStringLiteral("Подождите. Идет сбор информации о правах безопасности на папки и "
                                                  "документы сервера. Эта операция может занять несколько минут..."));
    // Counts the notices still open: what was shown for the request must be taken down again once
    // the list is filled.
    EXPECT_EQ(busy.open, 0);
    VAdminListCtrl *list = dialog.List();
    int documentRow = -1;
    int folderRow = -1;
    // Runs over row numbers, not display positions, because GetItemImage is asked with the same
    // number below.
    for (int row = 0; row < list->GetItemCount(); ++row) {
        const VFolderRightsRow *record = list->RowItem(row)->GetFolderRightsRecord();
        if (record->GetKind() == VFolderRightsRow::kKindDocument && record->GetHDoc() == doc)
            documentRow = row;
        if (record->GetKind() == 0 && record->GetHFolder() == folder)
            folderRow = row;
    }
    ASSERT_GE(documentRow, 0);
    ASSERT_GE(folderRow, 0);
    EXPECT_EQ(list->GetItemImage(folderRow, 0), VAdminImage::ListFolder);
    // The list's own pictures take the first indexes, as many as AdminListImages() returns. An
    // index from there on belongs to a picture added later.
    const int image = list->GetItemImage(documentRow, 0);
    // Not one of the list's own pictures (the plain page among them).
    ASSERT_GE(image, int(AdminListImages().size()));
    // The index also has to lie inside the list before images.at() may be called with it.
    ASSERT_LT(image, list->ImageList()->Count());
    EXPECT_FALSE(list->ImageList()->images.at(image).isNull());
    dialog.reject();
}

TEST_F(RightsE2E, ALongNameInTheHeadersOfTheUserAndRightsDialogsIsShownFromItsBeginning)
{
    LogIn(QStringLiteral("admin"));
    VServerSession *session = m_globals.Context().ServerSession();
    VRequestStatus status;
    int32_t sidorov = 0;
    ASSERT_TRUE(session->CreateUserOrGroup(0, QStringLiteral("sidorov"), 0, sidorov, status));
    VUserInfo card;
    // The card is read first and sent back with a new name, so its other fields stay as the server
    // had set them.
    ASSERT_TRUE(session->GetUser(sidorov, card, status));
    const QString fullName = QStringLiteral("Сидоров Пётр Александрович, заместитель начальника отдела "
                                            "стратегического планирования и развития филиальной сети");
    card.SetFullName(fullName);
    ASSERT_TRUE(session->SetUser(sidorov, card, status)) << status.GetText().toStdString();
    const QString folderName = QStringLiteral("Договоры поставки оборудования, запасных частей и расходных "
                                              "материалов для филиалов за второе полугодие");
    const int32_t folder = NewFolder(m_root, folderName);

    struct Case
    {
        const char *dialog;
        // The dialog is made when its case runs, so just one is open at a time. The lambdas refer
        // to the names and ids above, which live until the end of the test.
        std::function<std::unique_ptr<QDialog>()> open;
        int header;
        QString start;
        bool listed = true; // fills a list through the clock
    };
    const Case cases[] = {
        {"groups of a user",
         [&] { return std::make_unique<VDlgUserGroups>(nullptr, sidorov, fullName); },
         VDlgUserGroups::kHeaderId, QStringLiteral("Пользователь: Сидоров"), false},
        {"resources of a user",
         [&] { return std::make_unique<VDlgUserGroupRights>(sidorov, nullptr, &m_clock); },
         VDlgUserGroupRights::kTitleId, QStringLiteral("Ресурсы, доступные пользователю/группе: Сидоров")},
        {"rights on a folder",
         [&] {
             return std::make_unique<VDlgRightsOnObject>(folderName, false, folder, nullptr, nullptr, nullptr,
                                                         QString(), &m_clock);
         },
         VDlgRightsOnObject::kTitleId, QStringLiteral("Права на папку: Договоры")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dialog);
        std::unique_ptr<QDialog> dialog = c.open();
        dialog->show();
        // The dialog with a user's groups takes no clock, so there is nothing to settle for it.
        if (c.listed)
            m_clock.Settle();
        QCoreApplication::processEvents();
        auto *header = FindControlAs<QLineEdit>(dialog.get(), c.header);
        ASSERT_NE(header, nullptr);
        ASSERT_TRUE(header->text().startsWith(c.start)) << header->text().toStdString();
        // Makes sure that the text really is too wide for its field. QLineEdit scrolls to keep the
        // cursor in sight, so the cursor position checked next decides which end of a long text is
        // seen.
        ASSERT_GT(header->fontMetrics().horizontalAdvance(header->text()), header->width());
        // The header begins with what the dialog is about, not with the
        // last words of the name.
        EXPECT_EQ(header->cursorPosition(), 0);
        dialog->reject();
    }
}

TEST_F(RightsE2E, TheRightsOfADocumentShowThePictureOfItsFileType)
{
    const int32_t folder = NewFolder(m_root, QStringLiteral("Сметы"));
    const int32_t doc = NewDocumentWithFile(*m_reader, folder, QStringLiteral("Смета"), "текст", QStringLiteral(".txt"));
    ASSERT_GT(doc, 0);
    LogIn(QStringLiteral("admin"));
    // Describes a document with the same extension and version 1. With an empty path the extension
    // is what tells the file type.
    VDocumentIconInfo info;
    info.extension = QStringLiteral(".txt");
    info.version = 1;
    // Turned into QImage because images can be compared by content, while QPixmap offers no such
    // comparison. The size matches the picture that the dialog puts on its label.
    const QImage expected = GetDocumentIcon(&info, QString()).pixmap(32, 32).toImage();
    // The picture of the type, not the plain page every document would get.
    ASSERT_NE(expected, GetDefaultDocumentIcon().pixmap(32, 32).toImage());

    // The second argument is true for a document; the tests that pass the id of a folder give
    // false.
    VDlgRightsOnObject dialog(QStringLiteral("Смета"), true, doc, nullptr, nullptr, nullptr, QString(), &m_clock);
    dialog.show();
    m_clock.Settle();
    auto *icon = FindControlAs<QLabel>(&dialog, VDlgRightsOnObject::kIconId);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->pixmap().toImage(), expected);
    dialog.reject();
}

} // namespace
