/*
 * Sends commands from a separate tessivo-send process over a private session bus to a command
 * channel living in the test process, then checks the answer, the exit status, the audit log and
 * the window handed the foreground. The fixture gives the channel an environment of callbacks over
 * its own fields, so a test changes what the channel sees by assigning a field. Command handlers
 * run in this process while Send() spins an event loop, which lets them use the fixture and even
 * send further commands.
 */
#include "bussend.h"
#include "docsfixture.h"
#include "qstringprinter.h"
#include "uitestsupport.h"
#include "vclientcontext.h"
#include "vcommandchannel.h"
#include "vforegroundwindows.h"
#include "vioexception.h"
#include "vrequesthost.h"
#include "vopeninterface.h"
#include "vscriptingui.h"
#include "vcreationdialogsui.h"
#include "vdocdialogs.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// Two digits, ExternalCommand before Quiet: "11" while a command runs, "00" outside one.
QString Flags()
{
    return QStringLiteral("%1%2").arg(VClientContext::ExternalCommand()).arg(VClientContext::Quiet());
}

// A foreground that records what the channel asks of it.
class RecordingForeground : public VForegroundWindows
{
public:
    // The window reported as being in front. Tests assign it; 1 is the client's own window, as the
    // fixture's frameWindow callback returns.
    uint64_t active = 0;
    // Every window passed to Activate(), in order, until a test clears it.
    std::vector<uint64_t> activated;
    uint64_t ActiveWindow() const override { return active; }
    void Activate(uint64_t window) override
    {
        activated.push_back(window);
        // The switch takes effect at once, so a later ActiveWindow() sees the window just
        // activated.
        active = window;
    }
    uint64_t WindowOf(const QWidget *) const override { return 0; }
};

// The client's command service on a private bus connection of the test,
// the real dispatcher and the commands the client registers, against a
// real server on loopback.
class ChannelE2E : public DocsE2E
{
protected:
    void SetUp() override
    {
        if (!OnPrivateBus())
            GTEST_SKIP() << "needs a private session bus (run through ctest)";
        UiTest::App();
        // Has to precede connectToBus() below, the connection this fixture opens for the channel.
        StartQtBusThread();
        DocsE2E::SetUp();
        VScriptingUi::Install();
        // The import's dialogs as the program has them; they end themselves
        // inside an external command.
        InstallDocumentDialogs();
        m_log = LocalPath(QStringLiteral("OpenInterface.log"));
        // A connection with its own name is separate from sessionBus(), so TearDown can close it
        // while the shared one stays open.
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("tessivo-channel-test")));
        VCommandChannel::Environment environment;
        // The callbacks look at the fixture when they are called, not when they are set: clearing
        // m_ready later changes the very next answer to --ready.
        environment.ready = [this] { return m_ready; };
        environment.addToRefresh = [this](int32_t folder) { m_refreshed << folder; };
        environment.foreground = &m_foreground;
        environment.frameWindow = [] { return uint64_t(1); };
        environment.auditLog = [this] { return m_log; };
        m_channel = std::make_unique<VCommandChannel>(std::move(environment));
        ASSERT_TRUE(m_channel->Start(*m_bus)) << m_channel->Problem().toStdString();
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when there is nothing to take down.
        if (!OnPrivateBus())
            return;
        // Handlers may have captured the fixture, so they must be gone before it is destroyed.
        for (const QString &name : std::as_const(m_added))
            OpenInterface::UnregisterCommand(name);
        // The channel goes before the connection it was started on, and the connection object
        // before disconnectFromBus(), which closes a connection only once nothing refers to it. A
        // test may have dropped m_bus already; the reset then does nothing.
        m_channel.reset();
        m_bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("tessivo-channel-test"));
        VScriptingUi::Uninstall();
        VDocumentDialogs::SetInstance(nullptr);
        DocsE2E::TearDown();
    }
    // Registers a command for the length of one test: the name is kept in m_added, from which
    // TearDown unregisters it.
    void Add(const QString &name, OpenInterface::Handler handler)
    {
        OpenInterface::RegisterCommand(name, std::move(handler));
        m_added << name;
    }
    // Reads the log afresh at each call. A missing file and an empty one both give an empty list.
    QStringList LogLines() const
    {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Declared ahead of m_channel, whose environment points to it, and therefore destroyed after
    // it.
    RecordingForeground m_foreground;
    std::unique_ptr<QDBusConnection> m_bus;
    std::unique_ptr<VCommandChannel> m_channel;
    QString m_log;
    bool m_ready = true;
    // Folder ids the channel passed on for a refresh, in order of arrival.
    QList<int32_t> m_refreshed;
    QStringList m_added;
};

TEST_F(ChannelE2E, CommandsAnswerThroughTheSenderWithItsExitStatus)
{
    // Gives back only the first argument, so the two words "Echo(Привет," and "мир)" are answered
    // with "Ok.Привет".
    Add(QStringLiteral("Echo"), [](const QString &text) {
        return QStringLiteral("Ok.") + OpenInterface::SplitArguments(text, 1).trimmed();
    });
    const int32_t target = NewFolder(QStringLiteral("Приёмная"));
    // Source of the import further down: one top folder with a folder and a file below it, which
    // must make exactly one new folder directly under target.
    ASSERT_TRUE(QDir().mkpath(LocalPath(QStringLiteral("Счета/Март"))));
    WriteFile(QStringLiteral("Счета/Март/счёт №1.txt"), "сумма: 100");
    const QString tree = LocalPath(QStringLiteral("Счета"));

    const struct
    {
        QStringList arguments;
        // Exit code of tessivo-send: 0 with an "Ok." answer or a served option, 1 with an "Error."
        // answer. The value 2, seen in later checks, goes with an unknown option or with no answer
        // at all.
        int status;
        QString answer;
    } cases[] = {
        // Cyrillic both ways, words of the command joined by blanks.
        {{QStringLiteral("Echo(Привет,"), QStringLiteral("мир)")}, 0, QStringLiteral("Ok.Привет")},
        {{QStringLiteral("echo(Ёжик «в тумане»)")}, 0, QStringLiteral("Ok.Ёжик «в тумане»")},
        {{QStringLiteral("Сделай(1)")}, 1, QStringLiteral("Error.Неизвестная команда (Сделай)")},
        {{QString()}, 1, QStringLiteral("Error.Неизвестная команда ()")},
        {{QStringLiteral("ImportCatalog(x, /tmp)")}, 1, QStringLiteral("Error.Неверно указана папка.")},
        {{QStringLiteral("ImportCatalog(%1)").arg(target)}, 1, QStringLiteral("Error.Необходимо указать полный путь.")},
        // Without a main window the client cannot be closed.
        {{QStringLiteral("CloseClient()")}, 1, QStringLiteral("Error.Клиент не закрыт")},
        {{QStringLiteral("--ready")}, 0, QStringLiteral("1")},
    };
    for (const auto &c : cases) {
        const SendResult sent = Send(c.arguments);
        EXPECT_EQ(sent.status, c.status) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(sent.out, c.answer) << c.arguments.join(u' ').toStdString();
    }

    // A directory import: the answer names the new folder, whose contents
    // came in, and the target folder waits for its refresh.
    const SendResult imported = Send({QStringLiteral("ImportCatalog(%1, %2)").arg(target).arg(tree)});
    EXPECT_EQ(imported.status, 0) << imported.out.toStdString();
    const VFolderRecordArray made = SubFolders(target);
    // Fatal on a wrong count, because at(0) below needs an element.
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made.at(0).GetName(), QStringLiteral("Счета"));
    EXPECT_EQ(imported.out, QStringLiteral("Ok.%1").arg(made.at(0).GetHFolder()));

    // The sender's own help and a mistyped option reach no client.
    const SendResult help = Send({QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Использование: tessivo-send"))) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("--refresh"))) << help.out.toStdString();
    const SendResult mistyped = Send({QStringLiteral("--hepl")});
    EXPECT_EQ(mistyped.status, 2);
    // Send() collects standard output only, so a complaint on the error stream would not appear
    // here.
    EXPECT_EQ(mistyped.out, QString());

    m_ready = false;
    EXPECT_EQ(Send({QStringLiteral("--ready")}).out, QStringLiteral("0"));
    // The id -1 must arrive as the value of --refresh although it starts with a dash like an
    // option.
    EXPECT_EQ(Send({QStringLiteral("--refresh"), QStringLiteral("-1")}).status, 0);
    EXPECT_EQ(m_refreshed, QList<int32_t>{-1});
    EXPECT_EQ(Flags(), QStringLiteral("00"));
}

// Three event loops are stacked here: the outer Send() waits in the first, AskUser's dialog runs
// the second, and the inner Send() the third, in which Probe arrives. Probe therefore sees depth
// 2. The outer "11" is read after Probe has ended, so it shows that leaving the inner command did
// not clear the flags of the one still running.
TEST_F(ChannelE2E, ACommandArrivingInsideAModalDialogRunsNestedAndTheOuterKeepsItsFlags)
{
    Add(QStringLiteral("Probe"), [](const QString &) {
        return QStringLiteral("Ok.%1 depth %2").arg(Flags()).arg(OpenInterface::CommandDepth());
    });
    Add(QStringLiteral("AskUser"), [](const QString &) {
        QDialog dialog;
        SendResult inner;
        // Fires once exec() below is processing events. Capturing locals by reference works
        // because exec() does not return before accept() is called here.
        QTimer::singleShot(0, &dialog, [&] {
            // Another program sends a command while the dialog is open.
            inner = Send({QStringLiteral("Probe()")});
            dialog.accept();
        });
        dialog.exec();
        return QStringLiteral("Ok.inner %1 [%2] outer %3").arg(inner.status).arg(inner.out, Flags());
    });
    const SendResult outer = Send({QStringLiteral("AskUser()")});
    EXPECT_EQ(outer.status, 0);
    EXPECT_EQ(outer.out, QStringLiteral("Ok.inner 0 [Ok.11 depth 2] outer 11"));
    EXPECT_EQ(Flags(), QStringLiteral("00"));
    EXPECT_EQ(OpenInterface::CommandDepth(), 0);
}

TEST_F(ChannelE2E, EveryCommandIsLoggedWithItsCallerAndTheFirstLineOfItsAnswer)
{
    // An answer of two lines, of which the log may hold only "Ok.первая".
    Add(QStringLiteral("Lines"), [](const QString &) { return QStringLiteral("Ok.первая\r\nвторая"); });
    Add(QStringLiteral("Login"), [](const QString &) { return QStringLiteral("Ok.Клиентская часть Tessivo загружена."); });
    const QStringList commands = {QStringLiteral("Lines()"), QStringLiteral("Нет(такой)"),
                                  QStringLiteral("LoginAs(user=admin;password=секрет)"),
                                  QStringLiteral("Lines(a\nЗапись от поддельная)")};
    QList<qint64> pids;
    // Each Send() returns before the next one starts, so line i of the log belongs to command i
    // and to pids[i].
    for (const QString &command : commands)
        pids << Send({command}).pid;
    const QStringList lines = LogLines();
    // Four commands must give four lines, even with a line break inside the last one. Fatal, since
    // the loop below uses one index for all three lists.
    ASSERT_EQ(lines.size(), commands.size()) << lines.join(u'|').toStdString();
    const QStringList expected = {
        QStringLiteral("Lines() -> Ok.первая"),
        QStringLiteral("Нет(такой) -> Error.Неизвестная команда (Нет)"),
        // The connection parameters of a login stay out of the log.
        QStringLiteral("LoginAs -> Ok.Клиентская часть Tessivo загружена."),
        // A line break in a command cannot make a line of its own.
        QStringLiteral("Lines(a\\nЗапись от поддельная) -> Ok.первая"),
    };
    // Matches the head of a line: the time stamp, then the caller's unique bus name in the form
    // ":1.42" as capture 1 and its process id as capture 2. What follows the head is compared as a
    // whole with the expected text.
    const QRegularExpression head(QStringLiteral("^Запись от \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d : (:\\d+\\.\\d+) pid (\\d+) : "));
    for (int i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = head.match(lines.at(i));
        ASSERT_TRUE(match.hasMatch()) << lines.at(i).toStdString();
        EXPECT_EQ(match.captured(2).toLongLong(), pids.at(i)) << lines.at(i).toStdString();
        EXPECT_EQ(lines.at(i).mid(match.capturedLength()), expected.at(i));
    }
    EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("секрет")));

    // The log stays open between commands: one removed or replaced meanwhile
    // is started anew, not written where nobody reads.
    ASSERT_TRUE(QFile::remove(m_log));
    Send({QStringLiteral("Lines()")});
    ASSERT_EQ(LogLines().size(), 1);
    // The renamed file is still the one that was open, while the new file merely has its path. The
    // next line must land in the new one.
    ASSERT_TRUE(QFile::rename(m_log, m_log + QStringLiteral(".old")));
    WriteFile(QStringLiteral("OpenInterface.log"), "");
    Send({QStringLiteral("Нет()")});
    ASSERT_EQ(LogLines().size(), 1);
    EXPECT_TRUE(LogLines().at(0).endsWith(QStringLiteral("Нет() -> Error.Неизвестная команда (Нет)")));
}

TEST_F(ChannelE2E, TheForegroundIsHandedBackUnlessTheCommandBroughtTheClientForward)
{
    Add(QStringLiteral("Probe"), [this](const QString &) {
        m_foreground.active = 1; // the command showed the client
        return QStringLiteral("Ok.");
    });
    Add(QStringLiteral("BringClientToTop"), [this](const QString &) {
        // Moves the foreground exactly as Probe does; only the command's name differs, and the
        // last case expects no hand-back for it.
        m_foreground.active = 1;
        return QStringLiteral("Ok.");
    });
    // Window 77 is the one to return to when the client itself was in front. It serves once: the
    // second case uses it up and the third gets nothing, so the order of the cases matters.
    m_channel->SetStartupForeground(77);
    const struct
    {
        const char *what;
        uint64_t before;
        QString command;
        // Windows the channel must activate after the command. With 42 in front, Probe sets active
        // to 1 and Activate(42) has to follow.
        std::vector<uint64_t> activated;
    } cases[] = {
        {"another program was in front", 42, QStringLiteral("Probe()"), {42}},
        {"the client itself was in front: the starting program, once", 1, QStringLiteral("Probe()"), {77}},
        {"and not again", 1, QStringLiteral("Probe()"), {}},
        {"the client was asked to come forward", 42, QStringLiteral("BringClientToTop()"), {}},
    };
    for (const auto &c : cases) {
        // Set anew for each case, because the handler and the hand-back both change it.
        m_foreground.active = c.before;
        m_foreground.activated.clear();
        EXPECT_EQ(Send({c.command}).out, QStringLiteral("Ok.")) << c.what;
        EXPECT_EQ(m_foreground.activated, c.activated) << c.what;
    }
}

TEST_F(ChannelE2E, ACommandThatEndsTheClientLeavesTheSenderWithoutAnAnswer)
{
    Add(QStringLiteral("Vanish"), [this](const QString &) {
        // From here on the returned "Ok." counts for nothing: the sender gets no text, and the log
        // says "(без ответа)" in its place.
        OpenInterface::EndWithoutAnswer();
        // The client goes away as the program would after CloseClient(1).
        QTimer::singleShot(0, [this] {
            // Left to the event loop so that the channel is not stopped while it is still running
            // this handler. The connection object must be released before the disconnect can close
            // the connection.
            m_channel->Stop();
            m_bus.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("tessivo-channel-test"));
        });
        return QStringLiteral("Ok.");
    });
    const SendResult sent = Send({QStringLiteral("Vanish(1)")});
    EXPECT_EQ(sent.status, 2);
    EXPECT_TRUE(sent.out.isEmpty()) << sent.out.toStdString();
    // And nobody answers afterwards.
    EXPECT_EQ(Send({QStringLiteral("Help")}).status, 2);
    // value(0) turns an empty log into an empty string, so the check fails instead of reading past
    // the end.
    EXPECT_TRUE(LogLines().value(0).endsWith(QStringLiteral("Vanish(1) -> (без ответа)"))) << LogLines().value(0).toStdString();
}

// Stands for the application: records the lost connections it is handed to
// reconnect.
class ReconnectingHost : public VRequestHost
{
public:
    // Installs itself as the request host for its own lifetime, so a test creates it before it
    // breaks the connection.
    ReconnectingHost() { VRequestHost::SetInstance(this); }
    ~ReconnectingHost() override { VRequestHost::SetInstance(nullptr); }
    void ConnectionFailed(const VIOException &failure) override { lost.append(failure.Code()); }
    QList<int32_t> lost;
};

TEST_F(ChannelE2E, ACommandThatLosesTheServerAnswersWhyInRussian)
{
    ReconnectingHost application;
    // With the server stopped, the request behind FindFolder fails. The sender must get an error
    // text, and the host must be told of the lost connection exactly once.
    m_server.Stop();
    const SendResult sent = Send({QStringLiteral("FindFolder(Отчёты)")});
    // The host may hear of the loss later than the sender gets its answer, so events are processed
    // until it does.
    EXPECT_TRUE(UiTest::WaitFor([&] { return !application.lost.isEmpty(); }));
    EXPECT_EQ(application.lost.size(), 1);
    EXPECT_EQ(sent.status, 1);
    EXPECT_TRUE(sent.out.startsWith(QStringLiteral("Error."))) << sent.out.toStdString();
    // A Cyrillic letter right after "Error." and no Latin letter up to the end: digits and
    // punctuation pass, an English system message does not.
    static const QRegularExpression russian(QStringLiteral("^Error\\.[А-Яа-яЁё][^A-Za-z]*$"));
    EXPECT_TRUE(russian.match(sent.out).hasMatch()) << sent.out.toStdString();
    EXPECT_TRUE(LogLines().value(0).endsWith(QStringLiteral("FindFolder(Отчёты) -> ") + sent.out))
        << LogLines().value(0).toStdString();
    m_server.Restart();
}

} // namespace

namespace {

// A second client of the same user (started with "Новую") finds the bus name
// taken: it serves no commands, and says why.
TEST_F(ChannelE2E, ASecondClientLeavesTheBusNameToTheFirstAndSaysWhy)
{
    const QString name = QStringLiteral("tessivo-channel-second");
    {
        // Another named connection counts as another client on the bus, although both live in this
        // process.
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        VCommandChannel::Environment environment;
        // The other callbacks stay unset: without the bus name no command reaches this channel.
        environment.foreground = &m_foreground;
        VCommandChannel second(std::move(environment));
        EXPECT_FALSE(second.Start(bus));
        EXPECT_EQ(second.Problem(), QStringLiteral("bus name org.tessivo.Client not obtained: another client of "
                                                   "this user holds it and serves the external commands"));
    }
    // The block above has already destroyed the channel and its connection object, so the
    // connection closes here.
    QDBusConnection::disconnectFromBus(name);
    // The failed attempt must not have disturbed the first client, which still answers.
    const SendResult sent = Send({QStringLiteral("Help")});
    EXPECT_EQ(sent.status, 0) << sent.out.toStdString();
}

} // namespace
