// The main window's menus as a person meets them: every command in its
// place with its text and keys, the keys reaching their commands, the
// commands whose windows come later shown disabled with the reason, and
// the frame's own commands against a real document server.

#include "framefixture.h"
#include "serverfixture.h"
#include "uitestsupport.h"
#include "vclientcontext.h"
#include "vdlgpasswords.h"
#include "vdlgprofiles.h"
#include "vfolderrecords.h"
#include "vmenubuilder.h"
#include "vmessagefile.h"
#include "vstatusbar.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The last value is the encrypted flag, which the padlock test reads back to know which picture to
// expect.
const TestTransport kTcp{"TcpPlain", false, false};
const TestTransport kTcpEncrypted{"TcpEncrypted", false, true};

// The title of the top-level menu that holds the command.
QString TopMenuOf(const QMenuBar &bar, int id)
{
    // The title comes back as the action stores it, with the ampersand of its access key, so
    // expected titles need it too. A command on no menu gives an empty string.
    for (QAction *top : bar.actions()) {
        if (top->menu() && FindMenuCommand(top->menu()->actions(), id))
            return top->text();
    }
    return {};
}

class FrameCommandsTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        Settings().m_Show3dEyeOnNextStart = 0;
        // Every menu the bar can show: the administrator's too.
        server->flags = VServerFlag::Administrator | VServerFlag::ExtendedRequests;
    }
    void TearDown() override
    {
        // The dialogs are set on the class and not on one frame, so a value left here could reach
        // the next test.
        CMainFrame::SetDialogs(nullptr);
        FrameTest::TearDown();
    }
    // Shortcuts work only in the active window, so a test that sends keys starts here. The
    // commands' enabled state is brought up to date before the frame is handed out.
    CMainFrame &ActiveFrame()
    {
        CMainFrame &f = StartFrame();
        QApplication::setActiveWindow(&f);
        // EXPECT and not ASSERT: a fatal check returns without a value, which a function returning
        // a reference cannot do.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
        f.UpdateCommandUi();
        return f;
    }
    // Needs a started frame, and gives null when the command is on no menu.
    QAction *Command(int id) { return FindMenuCommand(frame->menuBar()->actions(), id); }
};

// A key can appear in two places: after the tab in the text, where the menu only draws it, and in
// shortcuts(), where the window listens for it. The table keeps the two apart, so a row with a key
// in its text and an empty list says that the window must leave that key alone.
TEST_F(FrameCommandsTest, EveryCommandHasItsMenuPlaceTextAndKeys)
{
    using K = QList<QKeySequence>;
    const struct
    {
        int id;
        const char *menu;
        const char *text;
        K keys; // the keys the window listens to for it
    } cases[] = {
        // The document commands, their submenus and keys.
        {32772, "&Документ", "Внутренний\tCtrl-1", {QKeySequence(Qt::CTRL | Qt::Key_1)}},
        {32773, "&Документ", "Входящий\tCtrl-2", {QKeySequence(Qt::CTRL | Qt::Key_2)}},
        {32774, "&Документ", "Исходящий\tCtrl-3", {QKeySequence(Qt::CTRL | Qt::Key_3)}},
        {57637, "&Документ", "Вставить\tCtrl-V",
         {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)}},
        {32876, "&Документ", "Сохранить как...\tCtrl-E", {QKeySequence(Qt::CTRL | Qt::Key_E)}},
        {57607, "&Документ", "Печать\tCtrl-P", {QKeySequence(Qt::CTRL | Qt::Key_P)}},
        {32882, "&Документ", "Отправить по e-mail\tCtrl-M", {QKeySequence(Qt::CTRL | Qt::Key_M)}},
        {32862, "&Документ", "Карточка...\tAlt-Shift-Enter",
         {QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Enter)}},
        // Keys the list handles itself: shown, not taken from it.
        {32831, "&Документ", "Просмотр\tEnter", {}},
        {32809, "&Документ", "Удалить\tDel", {}},
        {32830, "&Документ", "Редактировать\tF4", {}},
        {32870, "&Документ", "Переименовать\tF2", {}},
        {32861, "&Документ", "Свойства...\tAlt-Enter", {}},
        {32805, "&Документ", "Копировать", {}},
        {32798, "&Документ", "Занять", {}},
        {32797, "&Документ", "Освободить", {}},
        {32872, "&Документ", "Заменить содержимое", {}},
        {32936, "&Документ", "Удалить из локального кеша", {}},
        {32839, "&Документ", "Каталог документа", {}},
        {32899, "&Документ", "Поставить", {}},
        {32914, "&Документ", "Структура", {}},
        {32776, "&Документ", "Добавить...", {}},
        {32822, "&Документ", "Приложения...", {}},
        {32883, "&Документ", "Отправить по Pelicast", {}},
        // The folder commands: the folder import and the link document.
        {32905, "&Папка", "Импорт каталога...", {}},
        {40014, "&Папка", "Создать ссылку на папку", {}},
        {32848, "&Папка", "Новая...", {}},
        {32904, "&Папка", "Экспорт папки в каталог...", {}},
        {32874, "&Документ", "Права доступа...", {}},
        {32871, "&Папка", "Переименовать\tF2", {}},
        {32810, "&Папка", "Удалить\tDel", {}},
        {32937, "&Папка", "Пометить папку", {}},
        {32939, "&Папка", "Переместить", {}},
        {32863, "&Папка", "Свойства...\tAlt-Enter", {}},
        // Assignments and search.
        {32907, "Поручения", "Поручения...", {}},
        {32849, "Поручения", "Новое...\tF7", {QKeySequence(Qt::Key_F7)}},
        {32845, "Поручения", "На сегодня...\tShift-F7", {QKeySequence(Qt::SHIFT | Qt::Key_F7)}},
        {32853, "Поручения", "На контроле...", {}},
        {32855, "Поручения", "Исходящие...", {}},
        {32922, "Поручения", "По документу...", {}},
        {332, "Поиск", "Документы...\tF3", {QKeySequence(Qt::Key_F3)}},
        {32879, "Поиск", "Папки...\tCtrl-F3", {QKeySequence(Qt::CTRL | Qt::Key_F3)}},
        {32877, "Поиск", "Поиск документов или папок", {}},
        // The frame's own commands.
        {32799, "Администратор", "Занятые документы...", {}},
        {32837, "Сервис", "Получить сообщение", {}},
        {32885, "Сервис", "Отправить сообщение...", {}},
        {40001, "Сервис", "Список всех сообщений", {}},
        {40002, "Сервис", "История открытий", {}},
        {32813, "Сервис", "Дайджест...\tCtrl-D", {QKeySequence(Qt::CTRL | Qt::Key_D)}},
        {32897, "Сервис", "Справочник пользователей...", {}},
        {32940, "Сервис", "Заказ автотранспорта", {}},
        {32941, "Сервис", "Доставка курьером", {}},
        {32991, "Сервис", "Параметры e-mail...", {}},
        {64217, "Сервис", "Получить почту из папки \"Входящие\"...", {}},
        {32900, "Сервис", "Запуск на выполнение скрипт-файла", {}},
        {32920, "Сервис", "Открыть в файловом менеджере", {}},
        {32795, "Сервис", "Смена пароля для входа в систему", {}},
        {32796, "Сервис", "Пароль для подписи", {}},
        {32859, "Сервис", "Профили...", {}},
        {32854, "Сервис", "Параметры...", {}},
        {32917, "Вид", "Настройка...", {}},
        {32846, "Сервис", "Информация о сервере", {}},
        {32865, "Вид", "Обновить\tF5", {}},
        {32866, "Вид", "Обновить все", {}},
        {32902, "Вид", "Стоп", {}},
        {32903, "Вид", "Переключение: закладки/дерево папок", {}},
        {32841, "Справка", "Вызов справки", {}},
    };
    CMainFrame &f = StartFrame();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        QAction *action = FindMenuCommand(f.menuBar()->actions(), c.id);
        // Fatal, since the checks below use the action; the first command that is missing ends the
        // test.
        ASSERT_NE(action, nullptr) << "on no menu";
        EXPECT_EQ(TopMenuOf(*f.menuBar(), c.id), QString::fromUtf8(c.menu));
        EXPECT_EQ(action->text(), QString::fromUtf8(c.text));
        // The lists are compared in order, so for 57637 Ctrl+V must come before Shift+Insert.
        EXPECT_EQ(action->shortcuts(), c.keys);
    }
    // "Занятые документы..." is for every user, not only in the
    // administrator's menu.
    server->flags = 0;
    // The second frame is started under the new flags. The reference f is dead from here on, so
    // the checks below go through the new one.
    frame.reset();
    CMainFrame &user = StartFrame();
    // With the administrator flag the same command was found under "Администратор", so its place
    // depends on the user.
    EXPECT_EQ(TopMenuOf(*user.menuBar(), 32799), QStringLiteral("Сервис"));
    // This one must be absent for an ordinary user, not just disabled.
    EXPECT_EQ(FindMenuCommand(user.menuBar()->actions(), 32779), nullptr);
}

// Follows a key from the window through the shortcut and the command hub to a subscriber, which
// records the message it gets. The second half presses keys that belong to the panes and expects
// no message.
TEST_F(FrameCommandsTest, KeysReachTheirCommandsAndLeaveThePanesKeysAlone)
{
    CMainFrame &f = ActiveFrame();
    const struct
    {
        QKeySequence key;
        int id;
    } cases[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_1), 32772},
        {QKeySequence(Qt::CTRL | Qt::Key_2), 32773},
        {QKeySequence(Qt::CTRL | Qt::Key_3), 32774},
        {QKeySequence(Qt::CTRL | Qt::Key_V), 57637},
        {QKeySequence(Qt::SHIFT | Qt::Key_Insert), 57637},
        {QKeySequence(Qt::CTRL | Qt::Key_N), 32771},
        {QKeySequence(Qt::Key_Insert), 32771},
        {QKeySequence(Qt::CTRL | Qt::Key_E), 32876},
        {QKeySequence(Qt::CTRL | Qt::Key_P), 57607},
        {QKeySequence(Qt::CTRL | Qt::Key_M), 32882},
        {QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Return), 32862},
        {QKeySequence(Qt::Key_F7), 32849},
        {QKeySequence(Qt::SHIFT | Qt::Key_F7), 32845},
        {QKeySequence(Qt::CTRL | Qt::Key_F3), 32879},
    };
    Subscriber taker;
    QList<int> ids;
    for (const auto &c : cases) {
        // 57637 and 32771 have two keys each. Subscribing twice could deliver one key press twice
        // and upset the count of one call below.
        if (!ids.contains(c.id))
            ids << c.id;
    }
    for (int id : ids)
        f.Hub().SubscribeCommand(uint32_t(id), &taker);
    // The panes' own keys: a window-wide shortcut would take them.
    for (int id : {32809, 32831, 32830, 32870, 32865, 32861})
        f.Hub().SubscribeCommand(uint32_t(id), &taker);
    // The subscriptions came after the update in ActiveFrame, so the commands are updated again: a
    // disabled action ignores its shortcut.
    f.UpdateCommandUi();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key.toString().toStdString());
        taker.calls.clear();
        // Each sequence in the table is a single key press, so its first combination is the whole
        // of it.
        const QKeyCombination key = c.key[0];
        QTest::keyClick(&f, key.key(), key.keyboardModifiers());
        // Fatal, because the next lines read the first call. Exactly one call also rules out a key
        // that fires twice.
        ASSERT_EQ(taker.calls.size(), 1);
        EXPECT_EQ(taker.calls[0].id, kWmCommand);
        EXPECT_EQ(int(taker.calls[0].wParam), c.id);
    }
    taker.calls.clear();
    // The commands of these keys have a subscriber, so silence means that no window shortcut took
    // the key, not that nobody was listening.
    for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Return, Qt::Key_F2, Qt::Key_F4, Qt::Key_F5})
        QTest::keyClick(&f, key);
    QTest::keyClick(&f, Qt::Key_Return, Qt::AltModifier);
    EXPECT_TRUE(taker.calls.isEmpty());
    // The subscriber is a local object and the frame lives on after the test body, so the hub must
    // forget it first.
    f.Hub().UnsubscribeAll(&taker);
}

TEST_F(FrameCommandsTest, CommandsWhoseWindowsComeLaterAreDisabledWithTheReasonUntilTheyArrive)
{
    CMainFrame &f = ActiveFrame();
    const int later[] = {32845, 32855, 32853, 32849, 32907, 32846, 32854, 32917,
                         32885, 40001, 32897, 32813, 40002, 332,   32940, 32941, 32991, 64217};
    for (int id : later) {
        SCOPED_TRACE(id);
        QAction *action = Command(id);
        ASSERT_NE(action, nullptr);
        EXPECT_FALSE(action->isEnabled());
        EXPECT_EQ(action->toolTip(), VMenuTables::NotYetAvailableTip());
        // The tip is of use only if the menu shows it, and a QMenu hides the tips of its items by
        // default. So the check goes from the action to the menu it was added to.
        const QList<QObject *> shownIn = action->associatedObjects();
        ASSERT_FALSE(shownIn.isEmpty());
        auto *menu = qobject_cast<QMenu *>(shownIn.first());
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->toolTipsVisible());
    }
    // The window's own part registers it: the command is offered and runs.
    int runs = 0;
    // The handler is set on the class, and the menu follows at the next UpdateCommandUi. Both
    // steps are needed before the command can be triggered.
    CMainFrame::SetCommandHandler(32854, [&runs] { ++runs; });
    f.UpdateCommandUi();
    QAction *options = Command(32854);
    EXPECT_TRUE(options->isEnabled());
    EXPECT_NE(options->toolTip(), VMenuTables::NotYetAvailableTip());
    // Triggering a disabled action does nothing, so the count of 1 depends on the enabled state as
    // well as on the handler.
    options->trigger();
    EXPECT_EQ(runs, 1);
    // An empty function takes the handler away again. It refers to the local counter, so it must
    // not outlive this test.
    CMainFrame::SetCommandHandler(32854, {});
    f.UpdateCommandUi();
    EXPECT_FALSE(options->isEnabled());

    // The frame's commands that work now are offered.
    for (int id : {32799, 32837, 32866, 32902, 32795, 32796, 32859, 32920}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(Command(id)->isEnabled());
        EXPECT_NE(Command(id)->toolTip(), VMenuTables::NotYetAvailableTip());
    }
}

TEST_F(FrameCommandsTest, MessageWindowsAreKeptInTheMessageFileAndCascadeOverTheWindow)
{
    QTemporaryDir folder;
    // The directory is new and empty, so the entries found later can only have been written by
    // this test.
    Settings().m_messagesPath = folder.filePath(QStringLiteral("Messages.dat"));
    CMainFrame &f = StartFrame();
    // The messages begin to wait only once the frame is running, so it is the call below that
    // fetches them.
    server->waiting = 3;
    // The result is 1 with three messages waiting, so it is not their number.
    ASSERT_EQ(f.ShowOnlineMessages(1, -1), 1);
    // Read back from the path through a new object, so this checks what reached the file. The
    // entries keep the order of arrival, with message 1 at index 0.
    const QList<VMessageFileEntry> kept = VMessageFile(Settings().m_messagesPath).List();
    ASSERT_EQ(kept.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(kept[i].IsReceived());
        EXPECT_EQ(kept[i].message.GetText(), QStringLiteral("Сообщение %1").arg(i + 1));
    }
    // The first starts over the main window, each next one half a caption
    // lower and to the right.
    const QList<QWidget *> windows = f.MessageWindows();
    ASSERT_EQ(windows.size(), 3);
    const QPoint centre = f.frameGeometry().center();
    const QPoint first = windows[0]->pos();
    // The middle of the first window lies 25 pixels left of and above the middle of the frame. The
    // offsets below are both taken from the first window, so the steps are 10 and then 10 more.
    EXPECT_EQ(first + QPoint(windows[0]->width() / 2, windows[0]->height() / 2), centre + QPoint(-25, -25));
    EXPECT_EQ(windows[1]->pos() - first, QPoint(10, 10));
    EXPECT_EQ(windows[2]->pos() - first, QPoint(20, 20));
}

// The frame against a real server: what the user holds, the padlock and
// the request picture, the password and profile dialogs.
class FrameServerTest : public FrameTest
{
protected:
    void TearDown() override
    {
        // The frame goes first, while the server and the session it works with still exist.
        frame.reset();
        FrameTest::TearDown();
    }
    // Logs in and hands the session over to the global context, which must be done before
    // StartRealFrame. A failed check returns only from this function, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void LoginAs(const QString &user, const TestTransport &transport = kTcp)
    {
        client = server.Login(transport, user);
        ASSERT_TRUE(client->status.Succeeded()) << client->status.GetText().toStdString();
        globals->Context().SetUserHandle(client->userHandle);
        globals->Context().SetUserId(client->userId);
        // The plain pointer is taken before release() empties client->session. From then on tests
        // reach the session through this pointer, while the client still supplies the status.
        session = client->session.get();
        globals->Context().SetServerSession(VAdoptOwned(client->session.release()));
    }
    // Uses VFrameServer in place of the server object that FrameTest offers, with the same screen,
    // clock and tray.
    CMainFrame &StartRealFrame()
    {
        frame = std::make_unique<CMainFrame>(VFrameDesktop{screen, clock, tray}, std::make_shared<VFrameServer>());
        frame->CreateAndShow(0);
        frame->OnStartMessage();
        return *frame;
    }
    // Takes a new document of the user's personal folder for editing (made
    // over a second connection of the same user).
    int32_t HoldNewDocument(const QString &name)
    {
        // The second connection is made on first use and kept for later documents. Its user is
        // fixed, so a test that calls this must itself be logged in as ivanov.
        if (!maker)
            maker = server.Login(kTcp, QStringLiteral("ivanov"));
        const int32_t folder = PersonalFolder(*maker);
        const int32_t doc = NewDocumentWithFile(*maker, folder, name, "текст");
        VTakeRecord take;
        take.SetDocument(VURL().MakeDocument(doc, 0));
        // Taken through the frame's own session, not the maker's, since it is this user's hold
        // that the frame has to count. The check is not fatal because the function returns a
        // value.
        EXPECT_TRUE(session->TakeDocument(take, client->status)) << client->status.GetText().toStdString();
        return doc;
    }

    // Hides the member of the same name in FrameTest. Members are destroyed in reverse order, so
    // standing before the clients it outlasts them.
    ServerFixture server;
    std::unique_ptr<TestClient> client;
    std::unique_ptr<TestClient> maker;
    // Does not own the session; it is set by LoginAs and is null before that.
    VServerSession *session = nullptr;
};

TEST_F(FrameServerTest, HeldDocumentsAreCountedListedAndAskedAboutAtClose)
{
    ASSERT_NO_FATAL_FAILURE(LoginAs(QStringLiteral("ivanov")));
    CMainFrame &f = StartRealFrame();
    // Nothing held: the menu command says so.
    f.OnCommand(32799);
    EXPECT_EQ(answers->LastText(), QStringLiteral("Нет документов, занятых Вами для редактирования."));

    HoldNewDocument(QStringLiteral("Черновик"));
    HoldNewDocument(QStringLiteral("Смета"));
    // The same number has to appear in the closing question below.
    EXPECT_EQ(VFrameDialogs().CheckedOutDocumentCount(), 2);
    QStringList listed;
    // Set up before the command, because the dialog is modal and OnCommand does not return until
    // something closes it. This callback reads the list and then presses the button that does so.
    UiTest::WhenModal([&](QWidget *dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Список занятых документов"));
        if (auto *list = dialog->findChild<QListWidget *>()) {
            for (int i = 0; i < list->count(); ++i)
                listed << list->item(i)->text();
        }
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Закрыть"))
                button->click();
    });
    // Earlier answers are already counted, so only a change from this number would mean a new
    // question.
    const int questions = answers->Count();
    f.OnCommand(32799);
    // Sorted, so the test does not depend on the order in which the server lists the documents.
    listed.sort();
    EXPECT_EQ(listed, QStringList({QStringLiteral("Смета.txt"), QStringLiteral("Черновик.txt")}));
    EXPECT_EQ(answers->Count(), questions) << "from the menu the list comes without a question";

    // Closing with the setting on: the question with the count; the list
    // closed by its close box keeps the program open.
    Settings().m_ShowCheckedDocsOnExit = 1;
    // The answer is laid down in advance: Yes leads on to the list, which the next callback then
    // rejects as its close box would.
    answers->Answer(VMB::IdYes);
    UiTest::WhenModal([](QWidget *dialog) { qobject_cast<QDialog *>(dialog)->reject(); });
    EXPECT_EQ(f.CanCloseClient(0), 1);
    EXPECT_EQ(answers->LastText(),
              QStringLiteral("Вы имеете документы (2 шт.), занятые Вами для редактирования. Показать список?"));
    // Staying open also means that the session is kept, so the user must not have been logged out
    // on the way.
    EXPECT_FALSE(f.IsLoggedOut());
}

TEST_F(FrameServerTest, ThePadlockAndTheRequestPictureFollowTheConnection)
{
    for (const TestTransport &transport : {kTcp, kTcpEncrypted}) {
        SCOPED_TRACE(transport.name);
        ASSERT_NO_FATAL_FAILURE(LoginAs(QStringLiteral("ivanov"), transport));
        // A listener that was there before the frame keeps hearing, after
        // the frame has drawn the state.
        QList<int> pictures;
        QList<int> transferStates;
        // Set before the frame starts, so the frame has to pass progress on to a listener it finds
        // there. The callback reads the pane at that moment, so the frame must draw first and pass
        // the call on second; the other way round the old picture would be recorded.
        session->SetProgressCallback([&](int32_t phase, int32_t) {
            if (phase == 1 || phase == 2)
                pictures << frame->StatusBar()->PaneBitmap(VStatusBar::kPaneRequest);
        });
        session->Transport()->SetProgressCallback([&](int32_t phase) {
            if (phase == 1 || phase == 3)
                transferStates << frame->StatusBar()->PaneState(VStatusBar::kPaneTransfer);
        });
        CMainFrame &f = StartRealFrame();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        EXPECT_EQ(f.StatusBar()->PaneBitmap(VStatusBar::kPaneEncrypted), transport.encrypted ? 399 : 0);

        // Starting the frame can cause requests of its own. The lists are emptied so that they
        // hold the traces of the one request below.
        pictures.clear();
        transferStates.clear();
        int32_t count = -1;
        VRequestStatus status;
        ASSERT_TRUE(session->GetMessageCount(count, status));
        // An exact match: one request gives one picture on and one off. The transfer states are
        // only searched for, so their number and order are left open.
        EXPECT_EQ(pictures, QList<int>({397, 0})) << "green while the request runs, then empty";
        EXPECT_TRUE(transferStates.contains(5)) << "sending";
        EXPECT_TRUE(transferStates.contains(4)) << "receiving";
        // The callbacks refer to lists that end with this pass and to the frame, so they are
        // cleared before the next login.
        frame.reset();
        session->SetProgressCallback({});
        session->Transport()->SetProgressCallback({});
    }
}

TEST_F(FrameServerTest, PasswordsAndProfilesOpenTheirDialogs)
{
    ASSERT_NO_FATAL_FAILURE(LoginAs(QStringLiteral("ivanov")));
    CMainFrame &f = StartRealFrame();
    // Both commands lead to the same dialog class and title; only that is checked here, not which
    // password would be changed.
    for (int id : {32795, 32796}) {
        SCOPED_TRACE(id);
        bool seen = false;
        UiTest::WhenModal([&](QWidget *dialog) {
            // The cast gives null for another kind of dialog, and the flag also stays false if
            // none opens. Either way the check after the command fails.
            seen = qobject_cast<VDlgChangePassword *>(dialog) != nullptr;
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Смена пароля"));
            qobject_cast<QDialog *>(dialog)->reject();
        });
        // Returns once the callback has rejected the dialog. A cancelled dialog still counts as a
        // handled command, so the result is true.
        EXPECT_TRUE(f.OnCommand(VWParam(id)));
        EXPECT_TRUE(seen);
    }
    bool profiles = false;
    UiTest::WhenModal([&](QWidget *dialog) {
        profiles = qobject_cast<VDlgProfiles *>(dialog) != nullptr;
        qobject_cast<QDialog *>(dialog)->reject();
    });
    EXPECT_TRUE(f.OnCommand(32859));
    EXPECT_TRUE(profiles);
}

} // namespace
