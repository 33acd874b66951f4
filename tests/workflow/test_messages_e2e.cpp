// The message windows against a real server: ivanov writes to petrova about
// a document, petrova's main window shows the message within its check and
// goes to the document; the history lists, filters and deletes; the
// transfer progress window follows an upload and always gives the session
// its progress back.

#include "clientview.h"
#include "diskfull.h"
#include "dlgmessage.h"
#include "dlgmessageshistory.h"
#include "dlgsendmessage.h"
#include "framefixture.h"
#include "serverfixture.h"
#include "testenv.h"
#include "uitestsupport.h"
#include "vclientmessages.h"
#include "vcontrolid.h"
#include "vdlgforwardprogress.h"
#include "vdoclinks.h"
#include "vdoclistrefill.h"
#include "vdocmanipulator.h"
#include "vfolderrecords.h"
#include "vforwardimportprogress.h"
#include "vhistorycombobox.h"
#include "vimagebutton.h"
#include "vmessagefile.h"
#include "vmessagesending.h"
#include "vmessagesui.h"
#include "vpanes.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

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
    void Settle()
    {
        for (int i = 0; i < 3; ++i)
            m_handler(VDocListRefill::kRefillTimer);
        QCoreApplication::processEvents();
    }

private:
    Handler m_handler;
};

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

void TypeCyrillic(QWidget *widget, const QString &text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), {});
}

QList<VMessageFileEntry> Kept(const QString &path)
{
    return VMessageFile(path).List();
}

class MessagesE2E : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }
    void SetUp() override
    {
        m_ivanov = m_server.Login({"tcp", false, false}, QStringLiteral("ivanov"));
        m_petrova = m_server.Login({"tcp", false, false}, QStringLiteral("petrova"));
        ASSERT_TRUE(m_ivanov->status.Succeeded()) << m_ivanov->status.GetText().toStdString();
        ASSERT_TRUE(m_petrova->status.Succeeded());
        m_ivanovId = m_ivanov->userId;
        m_petrovaId = m_petrova->userId;
        const QString folder = TestEnv::MakeDir(QStringLiteral("profile"));
        m_globals.Settings().m_clientIniPath = folder + QStringLiteral("/Client.ini");
        m_globals.Settings().m_firstStart = 1;
        m_ivanovFile = folder + QStringLiteral("/ivanov-Messages.dat");
        m_petrovaFile = folder + QStringLiteral("/petrova-Messages.dat");
        m_root = ArchiveRoot(*m_ivanov);
        VRequestStatus status;
        ASSERT_TRUE(m_ivanov->session->FindFolderByName(m_root, QStringLiteral("Входящие"), m_incoming, status));
        VDocumentRecordArray documents;
        ASSERT_TRUE(m_ivanov->session->GetFolderDocuments(m_incoming, 0, documents, status));
        for (const VDocumentRecord &document : documents) {
            if (document.GetName() == QStringLiteral("Запрос о поставке оборудования"))
                m_document = document;
        }
        ASSERT_GT(m_document.GetHDoc(), 0);
    }
    void TearDown() override
    {
        m_frame.reset();
        DlgSendMessage::SetRecipientChooser({});
        VPaneControls::Clear();
        m_globals.Context().DeleteServerSession();
    }

    // The program runs as this user from now on, with his own message file.
    void BecomeUser(TestClient &client, const QString &messageFile)
    {
        m_globals.Context().DeleteServerSession();
        m_globals.Context().SetUserId(client.userId);
        m_globals.Context().SetUserHandle(client.userHandle);
        m_globals.Context().SetServerSession(VAdoptOwned(client.session.release()));
        m_globals.Settings().m_messagesPath = messageFile;
    }

    // The main window with the folder tree and the document list, its
    // timers driven by the test.
    void ShowFrame()
    {
        VPaneControls::Register(kPaneRightView, [this](QWidget *parent) {
            auto *view = new ClientView(parent, &m_listClock);
            view->Initialize();
            return view;
        });
        m_clock = std::make_shared<FakeClock>();
        m_frame = std::make_unique<CMainFrame>(
            VFrameDesktop{std::make_shared<FakeScreen>(), m_clock, std::make_shared<FakeTray>()});
        m_frame->CreateAndShow(0);
        m_frame->resize(1200, 700);
        // The start-up waits for the list's first fill, which the list's
        // timer starts.
        m_listClock.Settle();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
        m_view = qobject_cast<ClientView *>(
            static_cast<VPaneView *>(m_frame->GetPaneWindow(kPaneRightView))->Control());
        ASSERT_NE(m_view, nullptr);
        m_listClock.Settle();
    }
    // The list shows a folder, as after a click in the tree.
    void ShowFolder(int32_t handle)
    {
        VFolderRecord folder;
        folder.SetHFolder(handle);
        m_frame->Broadcast(MakeMessage<&RWM_TREE_ITEM_SELECTED>(0, &folder));
        m_listClock.Settle();
    }

    ServerFixture m_server{false};
    VClientGlobals m_globals;
    ScriptedAnswerer m_answers;
    VMessagesUi m_messagesUi;
    std::unique_ptr<TestClient> m_ivanov;
    std::unique_ptr<TestClient> m_petrova;
    int32_t m_ivanovId = 0;
    int32_t m_petrovaId = 0;
    int32_t m_root = -1;
    int32_t m_incoming = -1;
    VDocumentRecord m_document;
    QString m_ivanovFile;
    QString m_petrovaFile;
    ListClock m_listClock;
    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<CMainFrame> m_frame;
    ClientView *m_view = nullptr;
};

TEST_F(MessagesE2E, AMessageAboutADocumentReachesTheRecipientWhoGoesToTheDocument)
{
    BecomeUser(*m_ivanov, m_ivanovFile);
    QList<int32_t> offered;
    DlgSendMessage::SetRecipientChooser([&](QWidget *, QList<int32_t> &ids) {
        offered = ids;
        ids = {m_petrovaId};
        return true;
    });
    DlgSendMessage dialog(nullptr, &m_document, QString(), nullptr, false, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Отправка сообщения"));
    auto *attach = Control<QCheckBox>(&dialog, DlgSendMessage::kAttachId);
    ASSERT_NE(attach, nullptr);
    EXPECT_TRUE(attach->isVisible());
    EXPECT_TRUE(attach->isChecked());
    EXPECT_EQ(attach->text(), QStringLiteral("Документ: Запрос о поставке оборудования"));
    // The ways other than the archive wait for a recipient who has them.
    EXPECT_FALSE(Control<QCheckBox>(&dialog, DlgSendMessage::kEmailId)->isEnabled());
    EXPECT_TRUE(Control<QCheckBox>(&dialog, DlgSendMessage::kArchiveId)->isChecked());

    // The pick button is a picture of people with its own tip, not a caption.
    auto *pick = Control<VImageButton>(&dialog, DlgSendMessage::kPickId);
    ASSERT_NE(pick, nullptr);
    EXPECT_TRUE(pick->text().isEmpty()) << pick->text().toStdString();
    EXPECT_FALSE(pick->Icon().isNull());
    EXPECT_EQ(pick->toolTip(), QStringLiteral("Пользователи"));
    Click(&dialog, DlgSendMessage::kPickId);
    EXPECT_TRUE(offered.isEmpty());
    EXPECT_EQ(dialog.Recipients(), QList<int32_t>{m_petrovaId});
    EXPECT_EQ(dialog.RecipientsBox()->currentText(), QStringLiteral("Петрова Анна Сергеевна"));
    EXPECT_EQ(dialog.RecipientsBox()->ItemDataText(0), QStringLiteral("U%1").arg(m_petrovaId));

    auto *text = Control<QPlainTextEdit>(&dialog, DlgSendMessage::kTextId);
    text->setFocus();
    TypeCyrillic(text, QStringLiteral("Посмотрите, пожалуйста"));
    // Enter alone starts a new line, Ctrl+Enter sends.
    QTest::keyClick(text, Qt::Key_Return);
    TypeCyrillic(text, QStringLiteral("срочно"));
    Control<QCheckBox>(&dialog, DlgSendMessage::kImportantId)->setChecked(true);
    dialog.grab().save(UiTest::ScreenshotPath(QStringLiteral("send_message.png")));
    QTest::keyClick(text, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << m_answers.LastText().toStdString();
    EXPECT_FALSE(dialog.isVisible());

    // The sender's file keeps the sent copy, trimmed.
    const QList<VMessageFileEntry> sent = Kept(m_ivanovFile);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].IsSent());
    EXPECT_EQ(sent[0].message.GetRecipientId(), m_petrovaId);
    EXPECT_EQ(sent[0].message.GetSenderId(), m_ivanovId);
    EXPECT_EQ(sent[0].message.GetText(), QStringLiteral("Посмотрите, пожалуйста\r\nсрочно"));
    EXPECT_EQ(sent[0].message.GetObject().GetText(), QStringLiteral("D%1").arg(m_document.GetHDoc()));
    EXPECT_EQ(sent[0].message.GetImportant(), VMessage::Important);

    // Petrova's program: the check finds the message and opens its window.
    BecomeUser(*m_petrova, m_petrovaFile);
    m_globals.Settings().m_AutoDisplayOnLineUserMessage = 0;
    ShowFrame();
    ASSERT_FALSE(HasFatalFailure());
    m_frame->OnStartMessage();
    ShowFolder(m_root);
    // Waiting at the start without automatic display: the tray icon.
    EXPECT_TRUE(m_frame->IsTrayIconShown());
    ASSERT_TRUE(m_frame->MessageWindows().isEmpty());
    // The next check, with automatic display on, opens the message.
    m_globals.Settings().m_AutoDisplayOnLineUserMessage = 1;
    EXPECT_EQ(m_clock->Period(CMainFrame::kTimerMessages), 60000);
    m_clock->Tick(CMainFrame::kTimerMessages);
    EXPECT_FALSE(m_frame->IsTrayIconShown());
    ASSERT_EQ(m_frame->MessageWindows().size(), 1) << m_answers.LastText().toStdString();
    auto *window = qobject_cast<DlgMessage *>(m_frame->MessageWindows()[0]);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Сообщение"));
    EXPECT_EQ(Control<QLineEdit>(window, DlgMessage::kSenderId)->text(), QStringLiteral("ivanov"));
    EXPECT_EQ(Control<QLineEdit>(window, DlgMessage::kObjectTextId)->text(),
              QStringLiteral("Запрос о поставке оборудования"));
    EXPECT_EQ(Control<QPlainTextEdit>(window, DlgMessage::kTextId)->toPlainText(),
              QStringLiteral("Посмотрите, пожалуйста\nсрочно\n\n"));
    EXPECT_TRUE(FindControl(window, DlgMessage::kImportantId)->isVisible());
    window->grab().save(UiTest::ScreenshotPath(QStringLiteral("message_window.png")));

    // The recipient's file keeps it as received, once.
    const QList<VMessageFileEntry> received = Kept(m_petrovaFile);
    ASSERT_EQ(received.size(), 1);
    EXPECT_TRUE(received[0].IsReceived());
    EXPECT_EQ(received[0].message.GetSenderId(), m_ivanovId);
    EXPECT_EQ(received[0].message.GetObject().GetText(), QStringLiteral("D%1").arg(m_document.GetHDoc()));

    // "Перейти на документ": the list shows the document's folder with the
    // document selected.
    Click(window, DlgMessage::kGoToId);
    m_listClock.Settle();
    ASSERT_TRUE(UiTest::WaitFor([&] {
        m_listClock.Settle();
        return m_view->CurrentFolder() && m_view->CurrentFolder()->GetHFolder() == m_incoming
               && m_view->GetFirstSelectedItem() >= 0;
    })) << m_answers.LastText().toStdString();
    const DocumentListInfoItem *selected = m_view->ItemOf(m_view->GetFirstSelectedItem());
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->m_record.GetHDoc(), m_document.GetHDoc());

    // "Ok" ends the window; the frame no longer counts it as unread.
    Click(window, DlgMessage::kOkId);
    EXPECT_TRUE(UiTest::WaitFor([&] { return m_frame->MessageWindows().isEmpty(); }));
    m_clock->Tick(CMainFrame::kTimerMessages);
    EXPECT_TRUE(m_frame->MessageWindows().isEmpty());
    EXPECT_EQ(Kept(m_petrovaFile).size(), 1);
}

// A message file the program cannot write (here a folder planted under its
// name): the window still shows the message and says it was not kept.
TEST_F(MessagesE2E, AMessageTheFileCannotKeepIsShownAndReported)
{
    BecomeUser(*m_petrova, m_petrovaFile);
    QFile::remove(m_petrovaFile);
    ASSERT_TRUE(QDir().mkpath(m_petrovaFile));
    VMessage message;
    message.SetSenderId(m_ivanovId);
    message.SetRecipientId(m_petrovaId);
    message.SetText(QStringLiteral("Проверка"));
    DlgMessage window(nullptr, message, true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(Control<QPlainTextEdit>(&window, DlgMessage::kTextId)->toPlainText(), QStringLiteral("Проверка"));
    EXPECT_TRUE(m_answers.LastText().startsWith(QStringLiteral("Сообщение не сохранено в файле сообщений")))
        << m_answers.LastText().toStdString();
    EXPECT_TRUE(m_answers.LastText().contains(m_petrovaFile));
    QDir(m_petrovaFile).removeRecursively();
}

// The server marks a message delivered as it hands it over: one that
// arrives while the disk is full is held by the program, the exit says what
// would be lost, and the first check that finds room writes it, once.
TEST_F(MessagesE2E, AMessageReceivedOnAFullDiskReachesTheFileOnceThereIsRoom)
{
    VMessage note;
    note.SetSenderId(m_ivanovId);
    note.SetRecipientId(m_petrovaId);
    note.SetText(QStringLiteral("Совещание перенесено на 15:00"));
    VRequestStatus status;
    ASSERT_TRUE(m_ivanov->session->SendMessage(note, VMessageDelivery::ThroughArchive, status))
        << status.GetText().toStdString();

    // The limit is the whole process's, the server's too: the message file
    // is made larger than any file of the server, so that only its growth
    // meets the limit.
    qint64 largest = 0;
    for (QDirIterator it(m_server.DataFolder(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        largest = std::max(largest, QFileInfo(it.next()).size());
    const QString bulk(256 * 1024, QLatin1Char('x'));
    while (QFileInfo(m_petrovaFile).size() < std::max<qint64>(6 * 1024 * 1024, largest + 4 * 1024 * 1024)) {
        VMessage old;
        old.SetSenderId(m_ivanovId);
        old.SetRecipientId(m_petrovaId);
        old.SetText(bulk);
        ASSERT_TRUE(VMessageFile(m_petrovaFile).Append(old, VMessage::kMagicReceived));
    }
    const QByteArray before = TestEnv::ReadFile(m_petrovaFile);
    const qsizetype oldRecords = Kept(m_petrovaFile).size();

    BecomeUser(*m_petrova, m_petrovaFile);
    m_globals.Settings().m_AutoDisplayOnLineUserMessage = 0;
    ShowFrame();
    ASSERT_FALSE(HasFatalFailure());
    QAction *receive = FindMenuCommand(m_frame->menuBar()->actions(), 32837);
    ASSERT_NE(receive, nullptr);
    {
        DiskFull full(uint64_t(before.size()));
        receive->trigger();
        ASSERT_EQ(m_frame->MessageWindows().size(), 1) << m_answers.LastText().toStdString();
        auto *window = qobject_cast<DlgMessage *>(m_frame->MessageWindows()[0]);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(Control<QPlainTextEdit>(window, DlgMessage::kTextId)->toPlainText(),
                  QStringLiteral("Совещание перенесено на 15:00"));
        EXPECT_TRUE(m_answers.LastText().startsWith(QStringLiteral("Сообщение не сохранено в файле сообщений")))
            << m_answers.LastText().toStdString();
        EXPECT_TRUE(m_answers.LastText().contains(QStringLiteral("хранится в программе")))
            << m_answers.LastText().toStdString();
        Click(window, DlgMessage::kOkId);
        ASSERT_TRUE(UiTest::WaitFor([&] { return m_frame->MessageWindows().isEmpty(); }));

        // Still no room: the check tries quietly, and leaving asks first,
        // naming the file; "Нет" keeps the program open.
        const int told = m_answers.Count();
        m_clock->Tick(CMainFrame::kTimerMessages);
        EXPECT_EQ(m_answers.Count(), told) << m_answers.LastText().toStdString();
        m_answers.Answer(VMB::IdNo);
        m_frame->close();
        ASSERT_EQ(m_answers.Count(), told + 1);
        EXPECT_TRUE(m_answers.LastText().startsWith(QStringLiteral("Сообщения (1 шт.) не удалось записать в файл "
                                                                   "сообщений {b}%1{n}")
                                                        .arg(m_petrovaFile)))
            << m_answers.LastText().toStdString();
        EXPECT_TRUE(m_frame->isVisible());
        EXPECT_EQ(TestEnv::ReadFile(m_petrovaFile), before);
    }

    // Room again: the next check writes it after the records before it.
    m_clock->Tick(CMainFrame::kTimerMessages);
    QList<VMessageFileEntry> kept = Kept(m_petrovaFile);
    ASSERT_EQ(kept.size(), oldRecords + 1);
    EXPECT_TRUE(TestEnv::ReadFile(m_petrovaFile).startsWith(before));
    EXPECT_TRUE(kept.last().IsReceived());
    EXPECT_EQ(kept.last().message.GetSenderId(), m_ivanovId);
    EXPECT_EQ(kept.last().message.GetText(), QStringLiteral("Совещание перенесено на 15:00"));

    // The server has nothing more, and the file keeps the message once.
    receive->trigger();
    EXPECT_EQ(m_answers.LastText(), QStringLiteral("Нет новых сообщений!"));
    EXPECT_EQ(Kept(m_petrovaFile).size(), oldRecords + 1);
}

TEST_F(MessagesE2E, AServerMessageAndAnAssignmentReferenceAreShownAsText)
{
    BecomeUser(*m_petrova, m_petrovaFile);
    VMessage fromServer;
    fromServer.SetSenderId(0);
    fromServer.SetRecipientId(m_petrovaId);
    fromServer.SetText(QStringLiteral("<b>{b}жирный?{n}</b>"));
    DlgMessage window(nullptr, fromServer, true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(Control<QLineEdit>(&window, DlgMessage::kSenderId)->text().startsWith(QStringLiteral("Сервер ")));
    // Markup from outside stays text.
    EXPECT_EQ(Control<QPlainTextEdit>(&window, DlgMessage::kTextId)->toPlainText(),
              QStringLiteral("<b>{b}жирный?{n}</b>"));
    EXPECT_FALSE(FindControl(&window, DlgMessage::kImportantId)->isVisible());
    EXPECT_FALSE(FindControl(&window, DlgMessage::kGoToId)->isVisible());
    EXPECT_EQ(Kept(m_petrovaFile).size(), 1);

    // An assignment that cannot be had: the error, then no buttons.
    VMessage aboutTask;
    aboutTask.SetSenderId(m_ivanovId);
    aboutTask.SetObject(VURL("T999999"));
    DlgMessage taskWindow(nullptr, aboutTask, false);
    taskWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&taskWindow));
    EXPECT_FALSE(m_answers.LastText().isEmpty());
    EXPECT_FALSE(FindControl(&taskWindow, DlgMessage::kGoToId)->isVisible());
    EXPECT_FALSE(FindControl(&taskWindow, DlgMessage::kOpenId)->isVisible());
    EXPECT_EQ(Kept(m_petrovaFile).size(), 1);
}

TEST_F(MessagesE2E, TheHistoryListsNewestFirstFiltersByUserAndDeletes)
{
    BecomeUser(*m_ivanov, m_ivanovFile);
    const auto keep = [&](int32_t magic, int32_t from, int32_t to, const QString &text) {
        VMessage message;
        message.SetSenderId(from);
        message.SetRecipientId(to);
        message.SetText(text);
        ASSERT_TRUE(VMessageFile(m_ivanovFile).Append(message, magic));
    };
    keep(VMessage::kMagicReceived, m_petrovaId, m_ivanovId, QStringLiteral("р1"));
    keep(VMessage::kMagicSent, m_ivanovId, m_petrovaId, QStringLiteral("о1"));
    keep(VMessage::kMagicReceived, 1, m_ivanovId, QStringLiteral("р2"));
    keep(VMessage::kMagicReceived, m_petrovaId, m_ivanovId, QStringLiteral("р3"));

    DlgMessagesHistory::LastMode() = MessagesReceived;
    DlgMessagesHistory dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(DlgMessagesHistory::OpenWindow(), &dialog);
    const auto texts = [&] {
        QStringList list;
        for (int position = 0; position < dialog.List()->GetItemCount(); ++position)
            list << dialog.RowRecord(dialog.List()->RowAt(position))->message.GetText();
        return list;
    };
    EXPECT_EQ(texts(), (QStringList{"р3", "р2", "р1"}));
    EXPECT_EQ(dialog.List()->GetItemText(0, 1), QStringLiteral("Входящее"));
    EXPECT_EQ(dialog.List()->GetItemText(0, 2), QStringLiteral("petrova"));
    dialog.grab().save(UiTest::ScreenshotPath(QStringLiteral("messages_history.png")));

    QTest::mouseClick(Control<QRadioButton>(&dialog, DlgMessagesHistory::kAllId), Qt::LeftButton);
    EXPECT_EQ(texts(), (QStringList{"р3", "р2", "о1", "р1"}));
    EXPECT_EQ(DlgMessagesHistory::LastMode(), MessagesAll);
    // Every cell of a row, made when the list first needs it.
    const int sentRow = dialog.List()->RowAt(2);
    EXPECT_EQ(dialog.List()->GetItemText(sentRow, 0), QStringLiteral("Обычное"));
    EXPECT_EQ(dialog.List()->GetItemImage(sentRow, 0), -1);
    EXPECT_EQ(dialog.List()->GetItemText(sentRow, 1), QStringLiteral("Исходящее"));
    EXPECT_EQ(dialog.List()->GetItemText(sentRow, 2), QStringLiteral("petrova"));
    EXPECT_FALSE(dialog.List()->GetItemText(sentRow, 3).isEmpty());
    EXPECT_TRUE(dialog.List()->GetItemText(sentRow, 4).isEmpty());
    EXPECT_NE(dialog.List()->GetItemImage(sentRow, 1), dialog.List()->GetItemImage(dialog.List()->RowAt(0), 1));
    VReportItemInfo rowText;
    rowText.row = sentRow;
    rowText.mask = RCIF_PREVIEWTEXT;
    ASSERT_TRUE(dialog.List()->GetItem(rowText));
    EXPECT_EQ(rowText.previewText, QStringLiteral("о1"));

    // The user box offers everyone met; choosing Petrova filters.
    QComboBox *users = dialog.UserBox();
    EXPECT_EQ(users->itemText(0), QStringLiteral("<все пользователи>"));
    const int petrova = users->findData(m_petrovaId);
    ASSERT_GE(petrova, 0);
    users->setCurrentIndex(petrova);
    dialog.OnUserChosen(petrova);
    EXPECT_TRUE(dialog.FilterOn());
    EXPECT_EQ(texts(), (QStringList{"р3", "о1", "р1"}));

    // Deleting the selected row marks it in the file; the row that takes
    // its place is selected after the reload.
    dialog.List()->SelectItems(0, dialog.List()->GetItemCount() - 1, 1);
    dialog.List()->SelectItems(1, 1, 0);
    dialog.RunCommand(DlgMessagesHistory::kDeleteId);
    EXPECT_EQ(texts(), (QStringList{"р3", "р1"}));
    EXPECT_EQ(dialog.List()->GetFirstSelectedItem(), 1);
    QList<VMessageFileEntry> all = VMessageFile(m_ivanovFile).List(true);
    ASSERT_EQ(all.size(), 4);
    EXPECT_TRUE(all[1].IsDeleted());

    // Petrova's messages all gone: the filter switches itself off.
    dialog.List()->SelectItems(0, 1, 0);
    dialog.RunCommand(DlgMessagesHistory::kDeleteId);
    EXPECT_FALSE(dialog.FilterOn());
    EXPECT_EQ(texts(), (QStringList{"р2"}));
    EXPECT_EQ(users->currentText(), QStringLiteral("<все пользователи>"));

    // A message kept while the history is open appears at the top.
    keep(VMessage::kMagicSent, m_ivanovId, m_petrovaId, QStringLiteral("новое"));
    EXPECT_TRUE(VMessagesHistoryRefresh::Refresh(1));
    EXPECT_EQ(texts(), (QStringList{"новое", "р2"}));

    // Received mode, filter on a user with nothing: the empty text says so.
    QTest::mouseClick(Control<QRadioButton>(&dialog, DlgMessagesHistory::kSentId), Qt::LeftButton);
    EXPECT_FALSE(VMessagesHistoryRefresh::Refresh(0));
    EXPECT_EQ(dialog.List()->GetEmptyText(), QStringLiteral("Нет отправленных сообщений"));

    // The context menu offers what the row refers to.
    EXPECT_EQ(dialog.ContextCommands(),
              (QList<int>{DlgMessagesHistory::kReplyId, DlgMessagesHistory::kNewId, 0, DlgMessagesHistory::kDeleteId, 0,
                          DlgMessagesHistory::kExportId}));
    dialog.reject();
    EXPECT_EQ(DlgMessagesHistory::OpenWindow(), nullptr);
    EXPECT_FALSE(VMessagesHistoryRefresh::IsSet());
}

TEST_F(MessagesE2E, TheProgressWindowFollowsAnUploadAndGivesTheCallbackBack)
{
    BecomeUser(*m_ivanov, m_ivanovFile);
    VServerSession &session = *VClientContext::Instance()->ServerSession();
    QList<int32_t> heard;
    session.SetProgressCallback([&heard](int32_t phase, int32_t) { heard << phase; });
    const auto restored = [&] {
        heard.clear();
        VSessionProgressCallback current = session.SetProgressCallback({});
        if (current)
            current(99, 0);
        session.SetProgressCallback(current);
        return heard == QList<int32_t>{99};
    };
    auto owner = std::make_unique<QWidget>();
    struct Frame : VMainFrameInterface
    {
        QWidget *widget = nullptr;
        QObject *FrameObject() override { return widget; }
        bool CreateAndShow(int) override { return true; }
        bool RequestClose() override { return true; }
        void PlayCommandLine() override {}
        void SetCurrentFolder(int32_t) override {}
    } frame;
    frame.widget = owner.get();
    Subscriber hub;
    VClientContext::Instance()->SetMainWindow(&frame, &hub);
    owner->show();

    // The steps of the document operations: four blocks, then three files.
    {
        VDlgForwardProgress window(false);
        EXPECT_FALSE(owner->isEnabled());
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(window.CancelButton()->isVisible());
        QStringList percents;
        window.Process({VForwardStep::SetRange, 4, QStringLiteral("/tmp/папка/письмо.txt"), VForwardStep::UpperBar});
        EXPECT_EQ(window.DocumentText(), QStringLiteral("письмо.txt"));
        EXPECT_EQ(window.FolderText(), QStringLiteral("/tmp/папка"));
        for (int block = 1; block <= 4; ++block) {
            EXPECT_EQ(window.Process({VForwardStep::SetPosition, block, {}, VForwardStep::UpperBar}),
                      VDlgForwardProgress::kGoOn);
            percents << window.PercentText();
        }
        EXPECT_EQ(percents, (QStringList{"25%", "50%", "75%", "100%"}));
        window.Process({VForwardStep::ResetBar, 0, {}, VForwardStep::UpperBar});
        EXPECT_EQ(window.PercentText(), QString());
        QStringList counters;
        window.Process({VForwardStep::SetRange, 3, {}, VForwardStep::LowerBar});
        window.Process({VForwardStep::SetStepSize, 1, {}, VForwardStep::LowerBar});
        for (int file = 0; file < 3; ++file) {
            window.Process({VForwardStep::StepForward, 0, {}, VForwardStep::LowerBar});
            counters << window.CounterText();
        }
        EXPECT_EQ(counters, (QStringList{"1 из 3", "2 из 3", "3 из 3"}));
        // A folder of thousands of files: the counter is read whole.
        window.Process({VForwardStep::SetRange, 12000, {}, VForwardStep::LowerBar});
        window.Process({VForwardStep::SetStepSize, 11999, {}, VForwardStep::LowerBar});
        window.Process({VForwardStep::StepForward, 0, {}, VForwardStep::LowerBar});
        EXPECT_EQ(window.CounterText(), QStringLiteral("12000 из 12000"));
        EXPECT_EQ(UiTest::ClippedTexts(&window), QStringList());

        // The session's block progress moves the upper bar; other phases go
        // to the listener that was there before.
        QList<int> positions;
        QObject::connect(window.UpperBar(), &QProgressBar::valueChanged, [&](int value) { positions << value; });
        session.SetUploadBlockSize(4096);
        heard.clear();
        VDocumentRecord card;
        card.SetHFolder(m_incoming);
        card.SetName(QStringLiteral("Отчёт"));
        card.SetExtension(QStringLiteral(".txt"));
        VDocumentRecord stored;
        VRequestStatus status;
        ASSERT_TRUE(session.CreateDocument(card, stored, status)) << status.GetText().toStdString();
        const QString file = TestEnv::MakeDir(QStringLiteral("upload")) + QStringLiteral("/Отчёт.txt");
        ASSERT_TRUE(TestEnv::WriteFile(file, QByteArray(4 * 4096, 'x')));
        ASSERT_TRUE(UploadDocumentFile(session, stored.GetHDoc(), file, QString(), QDateTime(), 0, status))
            << status.GetText().toStdString();
        EXPECT_EQ(positions.mid(0, 4), (QList<int>{1, 2, 3, 4}));
        EXPECT_EQ(window.PercentText(), QString());
        EXPECT_FALSE(heard.contains(5));
        EXPECT_TRUE(heard.contains(1));
    }
    EXPECT_TRUE(owner->isEnabled());
    EXPECT_TRUE(restored());

    // Cancel: after Yes every step answers 9; the callback comes back too.
    {
        VDlgForwardProgress window(true);
        EXPECT_FALSE(window.LowerBar()->isVisible());
        window.Process({VForwardStep::ShowCancel, 0, {}, VForwardStep::NoBar});
        EXPECT_TRUE(window.CancelButton()->isVisible());
        m_answers.Answer(VMB::IdNo);
        QTest::mouseClick(window.CancelButton(), Qt::LeftButton);
        EXPECT_EQ(window.Process({0, 0, {}, VForwardStep::NoBar}), VDlgForwardProgress::kGoOn);
        m_answers.Answer(VMB::IdYes);
        QTest::mouseClick(window.CancelButton(), Qt::LeftButton);
        EXPECT_TRUE(m_answers.LastText().startsWith(QStringLiteral("Прервать пересылку документов")));
        EXPECT_EQ(window.Process({0, 0, {}, VForwardStep::NoBar}), VDlgForwardProgress::kCancelled);
        EXPECT_EQ(window.Process({VForwardStep::SetPosition, 1, {}, VForwardStep::UpperBar}),
                  VDlgForwardProgress::kCancelled);
    }
    EXPECT_TRUE(owner->isEnabled());
    EXPECT_TRUE(restored());

    // An error that ends the transfer early still puts everything back.
    try {
        VDlgForwardProgress window(false);
        throw std::runtime_error("connection lost");
    } catch (const std::runtime_error &) {
    }
    EXPECT_TRUE(owner->isEnabled());
    EXPECT_TRUE(restored());

    // The import of several files uses it: the files counted on the lower
    // bar, a cancel stopping the import.
    InstallForwardImportProgress();
    std::unique_ptr<VImportProgress> progress = VImportProgress::Make();
    auto *forward = dynamic_cast<VForwardImportProgress *>(progress.get());
    ASSERT_NE(forward, nullptr);
    forward->Begin(3);
    ASSERT_NE(forward->Window(), nullptr);
    EXPECT_TRUE(forward->Window()->CancelButton()->isVisible());
    EXPECT_TRUE(forward->Stored(1));
    EXPECT_EQ(forward->Window()->CounterText(), QStringLiteral("1 из 3"));
    m_answers.Answer(VMB::IdYes);
    forward->Window()->OnCancelTransfer();
    EXPECT_FALSE(forward->Stored(2));
    forward->End();
    EXPECT_EQ(forward->Window(), nullptr);
    EXPECT_TRUE(owner->isEnabled());
    EXPECT_TRUE(restored());
    InstallForwardImportProgress(false);
    EXPECT_EQ(VImportProgress::Make(), nullptr);
    VClientContext::Instance()->SetMainWindow(nullptr, nullptr);
}

} // namespace

namespace {

TEST_F(MessagesE2E, TheDeliveryBoxesKeepOneWayAndTheHistoryGivesItsRecipientsBack)
{
    BecomeUser(*m_ivanov, m_ivanovFile);
    {
        QFile ini(m_globals.Settings().m_clientIniPath);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[ListUsersMulti]\nStr0=Без данных\nStr1=[+] Иванов, Петрова\nDat1=U%1  U%2\n")
                      .arg(m_ivanovId)
                      .arg(m_petrovaId)
                      .toUtf8());
    }
    const int32_t petrova = m_petrovaId;
    DlgSendMessage dialog(nullptr, nullptr, QStringLiteral("Ответ"), &petrova, true, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Ответ на сообщение"));
    EXPECT_FALSE(FindControl(&dialog, DlgSendMessage::kAttachId)->isVisible());
    VHistoryComboBox *box = dialog.RecipientsBox();
    // The entry without data is gone; the initial recipient is on top.
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(0), QStringLiteral("Петрова Анна Сергеевна"));
    EXPECT_EQ(box->itemText(1), QStringLiteral("[+] Иванов, Петрова"));
    EXPECT_EQ(dialog.Recipients(), QList<int32_t>{m_petrovaId});

    // Choosing the entry of two takes its users and moves it to the top.
    box->setCurrentIndex(1);
    dialog.OnRecipientChosen(1);
    EXPECT_EQ(dialog.Recipients(), (QList<int32_t>{m_ivanovId, m_petrovaId}));
    EXPECT_EQ(box->itemText(0), QStringLiteral("[+] Иванов, Петрова"));

    // Clicks on the ways: at least one stays chosen.
    auto *archive = Control<QCheckBox>(&dialog, DlgSendMessage::kArchiveId);
    auto *email = Control<QCheckBox>(&dialog, DlgSendMessage::kEmailId);
    auto *pager = Control<QCheckBox>(&dialog, DlgSendMessage::kPagerId);
    for (QCheckBox *box : {archive, email, pager})
        box->setEnabled(true);
    struct Step
    {
        QCheckBox *clicked;
        bool archive, email, pager;
    };
    const Step steps[] = {
        {email, false, true, false},  {email, true, false, false},  {pager, false, false, true},
        {archive, true, false, true}, {pager, true, false, false}, {archive, true, false, false},
    };
    int step = 0;
    for (const Step &s : steps) {
        QTest::mouseClick(s.clicked, Qt::LeftButton);
        EXPECT_EQ(archive->isChecked(), s.archive) << step;
        EXPECT_EQ(email->isChecked(), s.email) << step;
        EXPECT_EQ(pager->isChecked(), s.pager) << step;
        ++step;
    }
    // Checking e-mail warns about each recipient without an address.
    const int before = m_answers.Count();
    QTest::mouseClick(email, Qt::LeftButton);
    ASSERT_EQ(m_answers.Count(), before + 2);
    EXPECT_EQ(m_answers.Questions()[before + 1].text,
              QStringLiteral("В свойствах пользователя {b}Петрова Анна Сергеевна{n} не указан e-mail. Отправка этому "
                             "пользователю не будет совершена."));
    // Nobody has an address: the ways fall back to the archive alone.
    dialog.UpdateDeliveryOptions();
    EXPECT_TRUE(archive->isChecked());
    EXPECT_FALSE(email->isChecked());
    EXPECT_FALSE(email->isEnabled());
    dialog.reject();
}

} // namespace
