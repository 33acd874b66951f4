/*
 * Drives the administration tree and list for connections and checked-out documents against a test
 * server, and checks each effect in the views and on the server. A test first logs in clients and
 * takes documents, then OpenViews builds list and tree around one hub, and Show selects a root and
 * steps the clock until the rows are there. Commands then go to the list, while scripted objects
 * answer the questions and do the document work. Those objects register themselves as the current
 * instance, so they must exist before the command that needs them.
 */
#include "adminsupport.h"
#include "serverfixture.h"
#include "uitestsupport.h"
#include "vaskuser.h"

#include "vactivityitems.h"
#include "vadminimages.h"
#include "vadminlistctrl.h"
#include "vadmintreectrl.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vfolderrecords.h"
#include "vioexception.h"
#include "vurl.h"
#include "vusergroupcache.h"
#include "vuseritems.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QRegularExpression>
#include <QThread>

namespace {

// Two transports let the tests tell connections apart: the administrator's reads "TCP/IP" in the
// type column, a client on the other one "Named pipes".
constexpr TestTransport kTcp{"tcp", false, false};
constexpr TestTransport kPipe{"pipe", true, false};

// Answers every question with Yes (or a set answer) and keeps the texts.
class Answers : public VAskUser
{
public:
    // Registers itself on construction and leaves no instance behind on destruction, so its scope
    // must cover the command that asks. A second object alive at the same time would take over the
    // questions.
    Answers() { VAskUser::SetInstance(this); }
    ~Answers() override { VAskUser::SetInstance(nullptr); }
    int ShowMessageBox(const QString &text, const QString &, uint32_t style, int, const QList<VMessageBoxButton> &,
                       int) override
    {
        texts.append(text);
        // The low four bits of the style name the button set. The other bits are masked off so
        // that tests can compare with VMB::OkCancel directly.
        buttons.append(style & 0xF);
        if ((style & 0xF) == VMB::YesNo)
            return yes ? VMB::IdYes : VMB::IdNo;
        if ((style & 0xF) == VMB::OkCancel)
            return yes ? VMB::IdOk : VMB::IdCancel;
        // Any other button set gets OK, whatever the yes flag says.
        return VMB::IdOk;
    }
    int ShowInputBox(const QString &, const QString &, QString &, int) override { return VMB::IdCancel; }
    QStringList texts;
    QList<uint32_t> buttons;
    // Tests change this between two runs of the same command, first to refuse and then to agree.
    bool yes = true;
};

// The dialog a list of documents stands in: it answers for the root.
class RootHost : public QWidget, public VMessageTarget
{
public:
    explicit RootHost(InfoItem *root) : m_root(root) {}
    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override
    {
        // The string asked for is ignored: this host has a single root and gives it for every
        // lookup.
        if (ReadMessage<&RWM_ADMIN_GET_BASE_ITEM_FROM_STRING>(id, wParam, lParam))
            return MakeAnswer<&RWM_ADMIN_GET_BASE_ITEM_FROM_STRING>(m_root);
        return 0;
    }

private:
    // Not owned. The root has to outlive the host, which the test gets by declaring the root
    // first.
    InfoItem *m_root;
};

// The rows of documents as the document layer would do them: releasing
// undoes the check-out on the server.
class ReleasingActions : public VDocumentRowActions
{
public:
    ReleasingActions() { SetInstance(this); }
    ~ReleasingActions() override { SetInstance(nullptr); }
    QString CellText(int32_t columnId, DocumentListInfoItem &row) override
    {
        return columnId == 1 ? row.m_record.GetName() : QString();
    }
    int Release(VDocumentRecord &record) override
    {
        // Counted before the request goes out, so the number tells how often the list asked for a
        // release, not how often the server agreed. Tests check the server's side separately.
        ++releases;
        VRequestStatus status;
        // The request uses the current client session, not that of the user who holds the
        // document.
        return VClientContext::CurrentSession()->ReleaseDocument(VURL().MakeDocument(record.GetHDoc(), 0), status);
    }
    int EndEdit(VDocumentRecord &) override { return 0; }
    int ShowProperties(VDocumentRecord &) override { return 0; }
    int OpenDocument(VDocumentRecord &record, int access, int current, int callerFlag) override
    {
        // Nothing is opened. The arguments are kept in the order document, access, current, caller
        // flag, so a test can compare a whole call at once.
        opened.append({record.GetHDoc(), access, current, callerFlag});
        return 1;
    }
    // The card renames the document on the server.
    int ShowCard(VDocumentRecord &record) override
    {
        ++cards;
        VRequestStatus status;
        // cardName must be set before the card command is sent. The result is 1 when the server
        // took the new name and 0 when it did not.
        return VClientContext::CurrentSession()->RenameDocument(record.GetHDoc(), 0, cardName, status) ? 1 : 0;
    }
    int releases = 0;
    int cards = 0;
    QString cardName;
    QList<QList<int>> opened;
};

// Holds the server, the administrator's session and the two views for each test. Members are
// destroyed in reverse order, so the server, declared first, goes after the clients and views that
// talk to it.
class ActivityE2E : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Qt needs its application object before the first widget is built, and the views are
        // widgets.
        UiTest::App();
        RegisterClientMessages();
    }
    void SetUp() override
    {
        // The user and group caches outlive a single test, while each test has a server of its
        // own. They are cleared here and again in TearDown so that no user of one server shows up
        // with another.
        ClearUserGroupCaches();
        m_admin = m_server.Login(kTcp, QStringLiteral("admin"));
        ASSERT_TRUE(m_admin->status.Succeeded()) << m_admin->status.GetText().toStdString();
        m_globals.Context().SetUserId(m_admin->userId);
        // Ownership moves to the client context, so m_admin->session is empty from here on;
        // m_admin keeps its status and user id. Use Session() for requests as the administrator.
        m_globals.Context().SetServerSession(VAdoptOwned(m_admin->session.release()));
    }
    void TearDown() override
    {
        // The list goes before the tree whose rows it shows, and both go before the session
        // through which their items make requests.
        m_list.reset();
        m_tree.reset();
        m_globals.Context().DeleteServerSession();
        ClearUserGroupCaches();
    }
    VServerSession &Session() { return *m_globals.Context().ServerSession(); }
    void OpenViews()
    {
        // The list gets the stepped clock instead of a real timer, so its refill advances when a
        // test ticks it and not with the time that passes.
        m_list = std::make_unique<VAdminListCtrl>(nullptr, &m_clock);
        // List and tree are given the same hub as owner. It is the one link between them set up
        // here, so a node selected in the tree reaches the list through it.
        m_list->SetOwner(m_hub.Ref());
        m_list->Init();
        m_tree = std::make_unique<VAdminTreeCtrl>();
        m_tree->SetOwnerWindow(m_hub.Ref());
        m_tree->InitImages();
        m_tree->FillRoots();
    }
    // Selects the top-level node and lets the list fill.
    void Show(int topLevel)
    {
        // Among the top-level nodes, index 1 is the checked-out documents and index 2 the
        // connected users.
        m_tree->SelectNode(VAdminTreeCtrl::NodeHandle(m_tree->topLevelItem(topLevel)));
        // A refill takes three timer ticks. Events are processed after each one so that queued
        // work is done before the next; a tick for a stopped timer does nothing.
        for (int tick = 0; tick < 3; ++tick) {
            m_clock.Tick(VAdminListCtrl::kTimerId);
            QCoreApplication::processEvents();
        }
    }
    int RowNamed(const QString &name)
    {
        // Compares the name as the row shows it, so a document stored as "приказ" must be looked
        // up as "Приказ". The first match wins, and -1 means no such row.
        for (int row = 0; row < m_list->GetItemCount(); ++row)
            if (m_list->RowItem(row) && m_list->RowItem(row)->m_name == name)
                return row;
        return -1;
    }
    void SelectOnly(int row) { SelectRows(*m_list, {row}); }
    static void SelectRows(VAdminListCtrl &list, const QList<int> &rows)
    {
        // A last argument of 1 clears the selection and 0 sets it. Clearing the whole range first
        // leaves just the wanted rows selected.
        list.SelectItems(0, list.GetItemCount() - 1, 1);
        // Selection works on display positions while callers pass row numbers. RowAt translates
        // between them, which matters once the list's order differs from the row order.
        for (int position = 0; position < list.GetItemCount(); ++position)
            if (rows.contains(list.RowAt(position)))
                list.SelectItems(position, position, 0);
    }
    QList<int> MenuIds()
    {
        QList<int> ids;
        // The caller owns the built menu, so it is deleted here. No menu gives an empty list of
        // ids.
        std::unique_ptr<QMenu> menu(m_list->BuildContextMenu());
        // Entries without a command id in their data are left out; the order of the rest is kept,
        // since tests compare the whole sequence.
        if (menu)
            for (QAction *action : menu->actions())
                if (action->data().isValid())
                    ids.append(action->data().toInt());
        return ids;
    }
    int32_t HeldDocument(TestClient &client, const QString &name)
    {
        // The document is made in the client's own personal folder and then taken in the same
        // session, which makes that client's user its holder.
        const int32_t doc = NewDocumentWithFile(client, PersonalFolder(client), name, "текст");
        VTakeRecord take;
        take.SetDocument(VURL().MakeDocument(doc, 0));
        // ASSERT_TRUE would not compile here because it returns without a value. A failure is
        // recorded and the test goes on, so later checks may fail as a consequence.
        EXPECT_TRUE(client.session->TakeDocument(take, client.status)) << client.status.GetText().toStdString();
        return doc;
    }

    // ivanov holds "отчёт Иванова", the administrator (in a session of his
    // own) "приказ".
    struct Holders
    {
        // The clients are part of the result so that their sessions stay open as long as the test
        // keeps the struct.
        std::unique_ptr<TestClient> ivanov;
        std::unique_ptr<TestClient> admin;
        int32_t his = -1;
        int32_t mine = -1;
    };
    Holders HoldTwoDocuments()
    {
        Holders held;
        held.ivanov = m_server.Login(kTcp, QStringLiteral("ivanov"));
        EXPECT_TRUE(held.ivanov->status.Succeeded());
        held.his = HeldDocument(*held.ivanov, QStringLiteral("отчёт Иванова"));
        // A second login is needed because SetUp moved the session out of m_admin. The user is the
        // same, so the document still counts as the administrator's own.
        held.admin = m_server.Login(kTcp, QStringLiteral("admin"));
        held.mine = HeldDocument(*held.admin, QStringLiteral("приказ"));
        return held;
    }

    ServerFixture m_server{false};
    VClientGlobals m_globals;
    std::unique_ptr<TestClient> m_admin;
    TestHub m_hub;
    SteppedClock m_clock;
    std::unique_ptr<VAdminListCtrl> m_list;
    std::unique_ptr<VAdminTreeCtrl> m_tree;
};

TEST(ActivityTexts, CodesOfAConnectionReadAsTheAdministratorExpects)
{
    // Each case names the function to call, so one loop covers the state, activity and type texts.
    struct Case
    {
        QString (*text)(int32_t);
        int32_t code;
        const char16_t *expected;
    };
    // Codes without a text of their own get the fallback of their function. For activities 10 is
    // known, while its neighbours 9 and 11 are not.
    const Case cases[] = {
        {ConnectionStateText, 1, u"Обработка команды"},
        {ConnectionStateText, 2, u"Поток 'завис'"},
        {ConnectionStateText, 3, u"Ожидание команды"},
        {ConnectionStateText, 0, u"Неизвестное состояние ..."},
        {ConnectionActivityText, 0, u"Неизвестное состояние"},
        {ConnectionActivityText, 4, u"Проверка безопасности операции"},
        {ConnectionActivityText, 8, u"Выполнение внутренних операций"},
        {ConnectionActivityText, 10, u"Нет"},
        {ConnectionActivityText, 9, u"Неизвестное состояние"},
        {ConnectionActivityText, 11, u"Неизвестное состояние"},
        {ConnectionTypeText, 0, u"Named pipes"},
        {ConnectionTypeText, 1, u"TCP/IP"},
        {ConnectionTypeText, 7, u"Неизвестный тип соединения"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.text(c.code), QString::fromUtf16(c.expected)) << c.code;
    // All parts but the year have one digit, so the result shows the padding to two digits as well
    // as the order of day before month.
    const VSystemTime time = VSystemTime::FromDateTime(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    EXPECT_EQ(ConnectionTimeText(time), QStringLiteral("04.03.2026 05:06:07"));
}

TEST_F(ActivityE2E, ConnectedUsersAreListedAndDisconnectingOneEndsItsSession)
{
    // The login comes before the views are opened, so the first fill already finds two
    // connections: this one and the administrator's from SetUp.
    auto ivanov = m_server.Login(kPipe, QStringLiteral("ivanov"));
    ASSERT_TRUE(ivanov->status.Succeeded());
    OpenViews();
    ASSERT_EQ(m_tree->topLevelItemCount(), 3);
    QTreeWidgetItem *connected = m_tree->topLevelItem(2);
    EXPECT_EQ(m_tree->ItemOf(connected)->GetKey(), QStringLiteral("WorkingUsersRootInfoItem"));
    Show(2);
    ASSERT_EQ(m_list->GetItemCount(), 2);
    EXPECT_EQ(connected->text(0), QStringLiteral("Подключенные пользователи (2)"));
    // Six columns shown at first, ten in all.
    EXPECT_EQ(m_list->Columns().size(), 10);
    EXPECT_EQ(m_list->ShownColumns().size(), 6);

    const int adminRow = RowNamed(QStringLiteral("admin"));
    const int ivanovRow = RowNamed(QStringLiteral("ivanov"));
    ASSERT_GE(adminRow, 0);
    ASSERT_GE(ivanovRow, 0);
    InfoItem *admin = m_list->RowItem(adminRow);
    InfoItem *other = m_list->RowItem(ivanovRow);
    EXPECT_EQ(admin->GetColumnText(215), QStringLiteral("TCP/IP"));
    EXPECT_EQ(other->GetColumnText(215), QStringLiteral("Named pipes"));
    // The administrator's connection is busy because it is the one that carries the request for
    // this very list.
    EXPECT_EQ(admin->GetColumnText(213), QStringLiteral("Обработка команды"));
    // The port is chosen anew for each connection, so just the address and the colon are compared.
    EXPECT_TRUE(admin->GetColumnText(216).startsWith(QStringLiteral("127.0.0.1:")));
    // The moment of login is not known to the test, so the format is checked and not the value.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$"))
                    .match(other->GetColumnText(217))
                    .hasMatch())
        << other->GetColumnText(217).toStdString();
    EXPECT_EQ(admin->GetColumnText(219), QStringLiteral("206"));
    // The row is identified by the user's id.
    EXPECT_EQ(*other->GetIdentity(), ivanov->userId);
    EXPECT_EQ(m_list->GetItemText(ivanovRow, 0), QStringLiteral("ivanov"));

    SelectOnly(ivanovRow);
    // "Права" only for the administrator himself (user 5).
    // Every administration list ends with its export and the refresh.
    QList<int> expected{VActivityCmd::Disconnect, VAdminCmd::SendMessage, VAdminCmd::WorkLogs, VAdminCmd::Properties,
                        ID_EXPORT_TO_EXCEL, VAdminCmd::Refresh};
    // Index 2 puts the entry after Disconnect and SendMessage and before WorkLogs.
    if (m_globals.Context().UserId() == VAdmin::kAdministrator)
        expected.insert(2, VAdminCmd::Rights);
    EXPECT_EQ(MenuIds(), expected);

    // "Отмена" keeps the connection and sends nothing.
    Answers answers;
    // The question has OK and Cancel, so a false flag answers it with IdCancel.
    answers.yes = false;
    ASSERT_TRUE(m_list->OnCommand(VActivityCmd::Disconnect));
    EXPECT_EQ(answers.texts, QStringList{QStringLiteral("Вы действительно хотите отключить пользователя: ivanov?")});
    EXPECT_EQ(answers.buttons, QList<uint32_t>{VMB::OkCancel});
    EXPECT_EQ(m_list->GetItemCount(), 2);
    VFolderRecordArray folders;
    // A request that still succeeds over ivanov's own session shows that the connection survived
    // the refusal.
    EXPECT_TRUE(ivanov->session->GetSubFolders(-1, folders, ivanov->status));

    answers.yes = true;
    m_list->OnCommand(VActivityCmd::Disconnect);
    // No tick was given since the command, so the row was removed directly and not by a refill.
    EXPECT_EQ(m_list->GetItemCount(), 1);
    // The call throws instead of returning false: the connection itself is gone, not merely the
    // request refused.
    EXPECT_THROW(ivanov->session->GetSubFolders(-1, folders, ivanov->status), VIOException);
    // The node counts the connections left.
    EXPECT_EQ(connected->text(0), QStringLiteral("Подключенные пользователи (1)"));
    // The list read again shows the administrator alone once the ended
    // connection's thread is done.
    QElapsedTimer waited;
    waited.start();
    const VListRecords *rows = nullptr;
    // Asks again every 10 ms for up to 3 seconds, because the server ends the connection in its
    // own time. The body runs before the condition is tested, so rows has been assigned by the
    // time it is checked below.
    do {
        rows = m_tree->ItemOf(connected)->GetListItems();
        if (rows->size() == 1)
            break;
        QThread::msleep(10);
    } while (waited.elapsed() < 3000);
    EXPECT_EQ(rows->size(), 1);
}

// A checked-out document is shown with the picture of its file type, as in
// the document list, not with an empty place where the picture belongs.
TEST_F(ActivityE2E, ACheckedOutDocumentShowsThePictureOfItsFileType)
{
    auto ivanov = m_server.Login(kTcp, QStringLiteral("ivanov"));
    ASSERT_TRUE(ivanov->status.Succeeded());
    HeldDocument(*ivanov, QStringLiteral("отчёт Иванова"));
    OpenViews();
    Show(1);
    const int row = RowNamed(QStringLiteral("Отчёт Иванова"));
    ASSERT_GE(row, 0);
    // The result is an index into the list's image list, checked step by step below before it is
    // used to fetch a picture.
    const int image = m_list->GetItemImage(row, 0);
    const VImageList *images = m_list->ImageList();
    ASSERT_NE(images, nullptr);
    ASSERT_GE(image, 0);
    // Stops the test here, since reading a picture past the end of the list would abort the whole
    // run.
    ASSERT_LT(image, images->Count());
    EXPECT_FALSE(images->images.at(image).isNull());
    // Not one of the list's own pictures of users, groups and marks.
    EXPECT_GE(image, int(AdminListImages().size()));
    // A second row of the same type shares the picture.
    HeldDocument(*ivanov, QStringLiteral("отчёт Петрова"));
    // The node is already selected, so the refill is started by the refresh command. It needs the
    // same three ticks as Show.
    m_list->OnCommand(VAdminCmd::Refresh);
    for (int tick = 0; tick < 3; ++tick) {
        m_clock.Tick(VAdminListCtrl::kTimerId);
        QCoreApplication::processEvents();
    }
    const int second = RowNamed(QStringLiteral("Отчёт Петрова"));
    ASSERT_GE(second, 0);
    // The first document's row is looked up again because the refill may have moved it. Equal
    // indexes mean that the picture was reused and not added twice.
    EXPECT_EQ(m_list->GetItemImage(second, 0), m_list->GetItemImage(RowNamed(QStringLiteral("Отчёт Иванова")), 0));
}

TEST_F(ActivityE2E, CheckedOutDocumentsShowWhoHoldsThemAndAskBeforeReleasing)
{
    const Holders held = HoldTwoDocuments();
    const std::unique_ptr<TestClient> &ivanov = held.ivanov;
    const int32_t his = held.his;
    const int32_t mine = held.mine;
    VUserInfo ivanovCard;
    ASSERT_TRUE(Session().GetUser(ivanov->userId, ivanovCard, ivanov->status));
    // The question below names the holder by full name, or by login name when the full name is
    // blank, so the expected text is built by the same rule.
    const QString ivanovName = ivanovCard.GetFullName().trimmed().isEmpty() ? ivanovCard.GetName()
                                                                            : ivanovCard.GetFullName();

    OpenViews();
    QTreeWidgetItem *locked = m_tree->topLevelItem(1);
    // The part after # tells the roots apart: "admin" for the node in the tree, "user" for a root
    // made for one user further down.
    EXPECT_EQ(m_tree->ItemOf(locked)->GetKey(), QStringLiteral("LockedDocumentsRootInfoItem#admin"));
    Show(1);
    // The administration node lists the documents of both holders, not just the administrator's.
    ASSERT_EQ(m_list->GetItemCount(), 2);
    EXPECT_EQ(locked->text(0), QStringLiteral("Занятые документы (2)"));
    EXPECT_EQ(m_list->Columns().size(), 18);
    EXPECT_EQ(m_list->ShownColumns().size(), 12);
    // The first letter of the name is made upper-case; own rows are bold,
    // the others' grey.
    const int hisRow = RowNamed(QStringLiteral("Отчёт Иванова"));
    const int myRow = RowNamed(QStringLiteral("Приказ"));
    ASSERT_GE(hisRow, 0);
    ASSERT_GE(myRow, 0);
    // Grey and bold follow who holds the document compared with the logged-in user, so ivanov's
    // row is grey and the administrator's bold.
    EXPECT_EQ(m_list->RowItem(hisRow)->m_grey, 1);
    EXPECT_EQ(m_list->RowItem(hisRow)->m_bold, 0);
    EXPECT_EQ(m_list->RowItem(myRow)->m_bold, 1);
    EXPECT_EQ(m_list->RowItem(myRow)->GetDocumentRecord()->GetHDoc(), mine);

    SelectOnly(hisRow);
    EXPECT_EQ(MenuIds(), (QList<int>{VAdminCmd::GotoObject, VActivityCmd::EndEdit, VActivityCmd::Release,
                                     VAdminCmd::WorkLogs, VActivityCmd::DocumentProperties, ID_EXPORT_TO_EXCEL,
                                     VAdminCmd::Refresh}));
    // Releasing another user's document says whose changes are lost;
    // "Отмена" releases nothing.
    ReleasingActions actions;
    Answers answers;
    answers.yes = false;
    m_list->OnCommand(VActivityCmd::Release);
    ASSERT_EQ(answers.texts.size(), 1);
    // The marks in braces belong to the text handed to the message box and are compared literally.
    EXPECT_EQ(answers.texts[0],
              QStringLiteral("Вы действительно хотите освободить редактируемый документ: {b}Отчёт Иванова{n}?\r\n"
                             "{b}Примечание: {n}{7}это приведет к потере изменений, которые сделал пользователь "
                             "{n}{b}%1{n}.")
                  .arg(ivanovName));
    // The question comes before the action: after a refusal the release function has not been
    // reached at all.
    EXPECT_EQ(actions.releases, 0);
    EXPECT_EQ(m_list->GetItemCount(), 2);

    answers.yes = true;
    m_list->OnCommand(VActivityCmd::Release);
    EXPECT_EQ(actions.releases, 1);
    EXPECT_EQ(m_list->GetItemCount(), 1);
    // The row's removal alone proves nothing about the server, so the server is asked what ivanov
    // still holds.
    QList<VIdPair> taken;
    ASSERT_TRUE(Session().GetTakenDocuments(ivanov->userId, taken, ivanov->status));
    EXPECT_TRUE(taken.isEmpty());

    EXPECT_EQ(locked->text(0), QStringLiteral("Занятые документы (1)"));

    // One's own document gets the short question; the default action has
    // the main window go to its folder.
    const int own = RowNamed(QStringLiteral("Приказ"));
    SelectOnly(own);
    EXPECT_EQ(m_list->RowItem(own)->GetDeleteQuestion(),
              QStringLiteral("Вы действительно хотите освободить редактируемый Вами документ: {b}Приказ{n}?"));
    GotoRecorder mainWindow;
    // The recorder takes the main window's place by subscribing at the hub, which passes on
    // messages to those who asked for them.
    SendMessageTo(m_hub.Ref(), MakeMessage<&RWM_BOSSWINDOW_SUBSCRIBE_MESSAGE>(RWM_GOTO_OBJECT, &mainWindow));
    m_list->RowItem(own)->DoDefaultAction();
    const VDocumentRecord *ownRecord = m_list->RowItem(own)->GetDocumentRecord();
    // The location carries both the folder and the document, with a flag for each, so the main
    // window can open the folder and find the document in it.
    EXPECT_EQ(mainWindow.targets,
              QList<VObjectLocation>{VObjectLocation(VObjectLocation::FolderGiven | VObjectLocation::DocumentGiven,
                                                     ownRecord->GetHFolder(), mine)});
    // The recorder is a local object and dies before m_hub. Without this the hub would keep a
    // pointer to it.
    SendMessageTo(m_hub.Ref(), MakeMessage<&RWM_BOSSWINDOW_UNSUBSCRIBE_MESSAGE>(RWM_GOTO_OBJECT, &mainWindow));
    Q_UNUSED(his);

    // Without a tree the root lists one user's documents and touches no node.
    LockedDocumentsRootInfoItem bare;
    // With no tree there is no node, so the returned handle is 0. The last argument limits the
    // root to one user's documents.
    EXPECT_EQ(bare.InsertIntoTree(nullptr, 0, QStringLiteral(""), ivanov->userId), 0u);
    EXPECT_EQ(bare.GetKey(), QStringLiteral("LockedDocumentsRootInfoItem#user"));
    // ivanov's one document was released above, so nothing is left for him, while the
    // administrator still holds "приказ" and gets one row below.
    EXPECT_EQ(bare.GetListItems()->size(), 0);
    LockedDocumentsRootInfoItem adminOnly;
    adminOnly.InsertIntoTree(nullptr, 0, QStringLiteral(""), m_globals.Context().UserId());
    EXPECT_EQ(adminOnly.GetListItems()->size(), 1);
    // The node in the tree keeps its count although two other roots of the same type have just
    // read their lists.
    EXPECT_EQ(locked->text(0), QStringLiteral("Занятые документы (1)"));
}

// Two or more rows: one question with OK and Cancel for them all, no
// question per row; Cancel ends the command with nothing done.
TEST_F(ActivityE2E, SeveralConnectionsAreDisconnectedAfterOneQuestion)
{
    auto ivanov = m_server.Login(kPipe, QStringLiteral("ivanov"));
    auto petrova = m_server.Login(kPipe, QStringLiteral("petrova"));
    ASSERT_TRUE(ivanov->status.Succeeded());
    ASSERT_TRUE(petrova->status.Succeeded());
    OpenViews();
    QTreeWidgetItem *connected = m_tree->topLevelItem(2);
    Show(2);
    // The administrator's own connection is the third row; it stays unselected and must survive
    // the command.
    ASSERT_EQ(m_list->GetItemCount(), 3);
    SelectRows(*m_list, {RowNamed(QStringLiteral("ivanov")), RowNamed(QStringLiteral("petrova"))});

    Answers answers;
    answers.yes = false;
    m_list->OnCommand(VActivityCmd::Disconnect);
    // With several rows the question is in the plural and names nobody.
    EXPECT_EQ(answers.texts, QStringList{QStringLiteral("Вы действительно хотите отключить пользователей?")});
    EXPECT_EQ(answers.buttons, QList<uint32_t>{VMB::OkCancel});
    EXPECT_EQ(m_list->GetItemCount(), 3);
    VFolderRecordArray folders;
    EXPECT_TRUE(ivanov->session->GetSubFolders(-1, folders, ivanov->status));

    answers.yes = true;
    // Emptied so that the count below covers the second command alone: one question for two
    // connections.
    answers.texts.clear();
    m_list->OnCommand(VActivityCmd::Disconnect);
    EXPECT_EQ(answers.texts.size(), 1);
    ASSERT_EQ(m_list->GetItemCount(), 1);
    EXPECT_EQ(m_list->RowItem(0)->m_name, QStringLiteral("admin"));
    EXPECT_EQ(connected->text(0), QStringLiteral("Подключенные пользователи (1)"));
    EXPECT_THROW(ivanov->session->GetSubFolders(-1, folders, ivanov->status), VIOException);
    EXPECT_THROW(petrova->session->GetSubFolders(-1, folders, petrova->status), VIOException);
}

TEST_F(ActivityE2E, SeveralCheckedOutDocumentsAreReleasedAfterOneQuestion)
{
    struct Case
    {
        // The wording depends on where the list stands and not on who holds the documents: ivanov
        // holds them in both cases, yet the dialog's text speaks of the user's own.
        bool inDialog;
        const char16_t *question;
    };
    const Case cases[] = {
        {false, u"Вы действительно хотите освободить редактируемые документы?\r\n{b}Примечание: {n}{7}это "
                u"приведет к потере изменений, сделанных пользователем, занявшим документ для редактирования."},
        {true, u"Вы действительно хотите освободить редактируемые Вами документы?"},
    };
    auto ivanov = m_server.Login(kTcp, QStringLiteral("ivanov"));
    ASSERT_TRUE(ivanov->status.Succeeded());
    ReleasingActions actions;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.inDialog ? "in a dialog" : "in the administration view");
        // Made anew in each pass, because the previous pass ended by releasing its two documents.
        HeldDocument(*ivanov, QStringLiteral("первый"));
        HeldDocument(*ivanov, QStringLiteral("второй"));
        // The checked-out documents of every user, shown by the
        // administration view or by a dialog.
        LockedDocumentsRootInfoItem bare;
        bare.InsertIntoTree(nullptr, 0, QStringLiteral(""), 0);
        // Declared after the root it points to, so it is destroyed first.
        RootHost host(&bare);
        std::unique_ptr<VAdminListCtrl> list;
        if (c.inDialog) {
            list = std::make_unique<VAdminListCtrl>(&host, &m_clock);
            // The mode is set before Init, as the list is to be set up for a dialog from the
            // start.
            list->SetMode(VAdminListCtrl::kModeInDialog);
            list->Init();
            // There is no tree or hub here, so the selection message is handed straight to the
            // list, with the root whose rows it should show.
            DeliverMessage(*list, MakeMessage<&RWM_ADMIN_TREE_ITEM_IN_DIALOG_SELECTED>(1, &bare));
        } else {
            OpenViews();
            Show(1);
        }
        // From here both cases run the same steps on whichever list was built.
        VAdminListCtrl &shown = c.inDialog ? *list : *m_list;
        for (int tick = 0; tick < 3; ++tick) {
            m_clock.Tick(VAdminListCtrl::kTimerId);
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(shown.GetItemCount(), 2);
        SelectRows(shown, {0, 1});

        Answers answers;
        answers.yes = false;
        // The counter runs on through both passes, so each pass measures from its own starting
        // value: from 0 to 2, then from 2 to 4.
        const int releases = actions.releases;
        shown.OnCommand(VActivityCmd::Release);
        EXPECT_EQ(answers.texts, QStringList{QString::fromUtf16(c.question)});
        EXPECT_EQ(answers.buttons, QList<uint32_t>{VMB::OkCancel});
        EXPECT_EQ(actions.releases, releases);
        EXPECT_EQ(shown.GetItemCount(), 2);

        answers.yes = true;
        answers.texts.clear();
        shown.OnCommand(VActivityCmd::Release);
        EXPECT_EQ(answers.texts.size(), 1);
        EXPECT_EQ(actions.releases, releases + 2);
        EXPECT_EQ(shown.GetItemCount(), 0);
        QList<VIdPair> taken;
        ASSERT_TRUE(Session().GetTakenDocuments(ivanov->userId, taken, ivanov->status));
        EXPECT_TRUE(taken.isEmpty());
        // SteppedClock keeps a single handler, so the list of this pass has to go before the next
        // pass attaches another one to the same clock.
        list.reset();
        m_list.reset();
        m_tree.reset();
    }
}

} // namespace

// The administration list as the main window's active pane: the main menu's
// "Просмотр", "Редактировать", "Карточка..." and "Освободить" reach it and
// act on the document of its first selected row; the row's own menu stays
// as it is.
TEST_F(ActivityE2E, TheMainMenusDocumentCommandsActOnTheSelectedCheckedOutDocument)
{
    const Holders held = HoldTwoDocuments();
    const int32_t mine = held.mine;
    ReleasingActions actions;
    OpenViews();
    QTreeWidgetItem *locked = m_tree->topLevelItem(1);
    Show(1);
    ASSERT_EQ(m_list->GetItemCount(), 2);

    const int commands[] = {VDocumentRowCmd::View, VDocumentRowCmd::Edit, VDocumentRowCmd::Card,
                            VDocumentRowCmd::CheckIn};
    // Filling may leave a row selected, so the selection is cleared before the commands are
    // checked without one.
    m_list->SelectItems(0, m_list->GetItemCount() - 1, 1);
    for (const int command : commands)
        EXPECT_EQ(m_list->OnUpdateCmd(command), 0) << command << " without a selected row";
    SelectOnly(RowNamed(QStringLiteral("Приказ")));
    for (const int command : commands) {
        EXPECT_EQ(m_list->OnUpdateCmd(command), 1) << command;
        // The commands are available to the main menu without being offered in the row's own menu.
        EXPECT_FALSE(MenuIds().contains(command)) << command;
    }

    // Opening, as the document list opens: to view, and for editing.
    struct Opening
    {
        int command;
        QList<int> call; // document, access, current, caller flag
    };
    // The two calls differ in the access value alone: 1 to view and 2 to edit.
    for (const Opening &c : {Opening{VDocumentRowCmd::View, {mine, 1, 1, 0}},
                             Opening{VDocumentRowCmd::Edit, {mine, 2, 1, 0}}}) {
        // Emptied for each command, so the comparison also proves that the document was opened
        // exactly once.
        actions.opened.clear();
        EXPECT_TRUE(m_list->OnCmdMsg(c.command));
        EXPECT_EQ(actions.opened, QList<QList<int>>{c.call}) << c.command;
    }

    // The card stored a new name: the row shows it.
    actions.cardName = QStringLiteral("приказ № 7");
    EXPECT_TRUE(m_list->OnCmdMsg(VDocumentRowCmd::Card));
    EXPECT_EQ(actions.cards, 1);
    // The server stores the name in lower case and the row shows it with a capital. No tick was
    // given, so the row was updated without a refill.
    EXPECT_GE(RowNamed(QStringLiteral("Приказ № 7")), 0);

    // "Освободить" returns another user's document at once; its row goes
    // and the node counts the rest.
    SelectOnly(RowNamed(QStringLiteral("Отчёт Иванова")));
    EXPECT_EQ(m_list->OnUpdateCmd(VDocumentRowCmd::CheckIn), 1);
    // Present to catch any question: the list of texts must stay empty, unlike with
    // VActivityCmd::Release, which asks first.
    Answers answers;
    EXPECT_TRUE(m_list->OnCmdMsg(VDocumentRowCmd::CheckIn));
    EXPECT_TRUE(answers.texts.isEmpty());
    EXPECT_EQ(actions.releases, 1);
    ASSERT_EQ(m_list->GetItemCount(), 1);
    // The row that stays is the administrator's own document, so the command acted on the selected
    // row alone.
    EXPECT_EQ(m_list->RowItem(0)->GetDocumentRecord()->GetHDoc(), mine);
    EXPECT_EQ(locked->text(0), QStringLiteral("Занятые документы (1)"));
    QList<VIdPair> taken;
    // Confirms on the server that ivanov's document is free, apart from what the list shows.
    ASSERT_TRUE(Session().GetTakenDocuments(held.ivanov->userId, taken, held.ivanov->status));
    EXPECT_TRUE(taken.isEmpty());
}
