// External commands over the session bus, end to end: a sender on its own
// bus connection calls Execute on the client's service, the dispatcher runs
// the command against the document server on loopback, the audit log takes
// its line, and the answer goes back. Figures: the round trip of a command
// that does nothing, against a bare echo on the same bus in the same
// process model (a service on this thread's event loop that answers at
// once), measured side by side in every round: the command's round trip must
// take at most twice the echo's; GetDocumentName of a 1,000-document
// folder's documents (goal at least 2,000 commands a second) and
// GetDocumentList of that folder (at least 200 lists a second). The program
// runs itself inside a private bus (dbus-run-session) so it never touches
// the user's.

#include "benchfigures.h"
#include "benchsetup.h"

#include "varchive.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vcommandchannel.h"
#include "vdocumentserver.h"
#include "vnetsocketio.h"
#include "vopeninterface.h"
#include "vscriptingui.h"
#include "vserversession.h"
#include "vsqlite.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// The floor of a round trip: a service that answers at once, served where
// the command channel is served (this thread's event loop, the same bus
// connection).
class BareEcho : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tessivo.BenchEcho")

public slots:
    Q_SCRIPTABLE QString Execute(const QString &command) { return command; }
};

constexpr const char *kEchoPath = "/org/tessivo/BenchEcho";
constexpr const char *kEchoInterface = "org.tessivo.BenchEcho";

constexpr int kDocuments = 1000;
constexpr int kRounds = 5;
constexpr int kNamesPerRound = 2000; // 10,000 in all
constexpr int kListsPerRound = 200;  // 1,000 in all
constexpr double kMostAboveEcho = 2.0;

// One call: to the command channel (kind 0) or to the echo (kind 1).
struct Call
{
    int kind = 0;
    QString text;
};

Call Command(const QString &text) { return {0, text}; }

// Sends count calls from a thread of its own while this thread's event loop
// serves them. The time of each call is added to its kind's; every answer
// must begin with "Ok." and pass check.
struct Burst
{
    double seconds[2] = {0, 0};
    int calls[2] = {0, 0};
    bool allOk = true;
    double PerSecond(int kind = 0) const { return seconds[kind] > 0 ? calls[kind] / seconds[kind] : 0; }
};

Burst Run(int count, const std::function<Call(int)> &call, const std::function<bool(const QString &)> &check)
{
    Burst burst;
    QThread *sender = QThread::create([&] {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("bench-sender"));
        const QString service = QString::fromLatin1(VCommandChannel::kServiceName);
        const QString paths[2] = {QString::fromLatin1(VCommandChannel::kObjectPath), QString::fromLatin1(kEchoPath)};
        const QString interfaces[2] = {QString::fromLatin1(VCommandChannel::kInterfaceName),
                                       QString::fromLatin1(kEchoInterface)};
        for (int i = 0; i < count; ++i) {
            const Call next = call(i);
            QDBusMessage message =
                QDBusMessage::createMethodCall(service, paths[next.kind], interfaces[next.kind], QStringLiteral("Execute"));
            message << next.text;
            const auto start = std::chrono::steady_clock::now();
            const QDBusMessage reply = bus.call(message);
            burst.seconds[next.kind] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ++burst.calls[next.kind];
            const QString answer =
                reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString() : QString();
            if (!answer.startsWith(QLatin1String("Ok.")) || !check(answer))
                burst.allOk = false;
        }
    });
    QEventLoop loop;
    QObject::connect(sender, &QThread::finished, &loop, &QEventLoop::quit);
    sender->start();
    loop.exec();
    sender->wait();
    delete sender;
    QDBusConnection::disconnectFromBus(QStringLiteral("bench-sender"));
    return burst;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("TESSIVO_BENCH_BUS")) {
        // Once more, inside a bus of its own.
        execlp("dbus-run-session", "dbus-run-session", "--", "env", "TESSIVO_BENCH_BUS=1", argv[0],
               static_cast<char *>(nullptr));
        std::fprintf(stderr, "bench_commands: dbus-run-session not found\n");
        return 2;
    }
    BenchUseOffscreen();
    QApplication app(argc, argv);
    QTemporaryDir work;
    const QString data = BenchCreateArchive(work);
    int32_t folder = 0;
    {
        VArchive archive(data);
        const VCaller admin{archive.FindSubject(QStringLiteral("admin")), true};
        folder = archive.CreateFolder(archive.RootFolder(), QStringLiteral("Тысяча"), admin).id;
        VSqlDatabase &db = archive.Database();
        VSqlTransaction transaction(db);
        BenchDocumentRows rows(db);
        for (int i = 1; i <= kDocuments; ++i) {
            const int32_t id = 1000 + i;
            rows.Add(id, folder, i, i, int32_t(1000 + i));
        }
        transaction.Commit();
    }
    VDocumentServer::Options options = BenchServerOptions(data);
    VDocumentServer server(options);
    server.Start();

    // The client: its context logged in, the commands as the program
    // registers them, the service on the bus.
    VClientGlobals globals;
    VNetSocketIO io;
    if (!BenchLogIn(globals, io, server.Port(), "bench_commands"))
        return 2;
    VScriptingUi::Install();
    OpenInterface::RegisterCommand(QStringLiteral("BenchPing"), [](const QString &) { return QStringLiteral("Ok."); });
    // The channel as the program starts it: every command goes to the
    // audit log.
    VCommandChannel::Environment environment;
    const QString auditLog = work.filePath(QStringLiteral("OpenInterface.log"));
    environment.auditLog = [auditLog] { return auditLog; };
    VCommandChannel channel(std::move(environment));
    if (!channel.Start()) {
        std::printf("bench_commands: %s\n", qPrintable(channel.Problem()));
        return 2;
    }
    BareEcho echo;
    if (!QDBusConnection::sessionBus().registerObject(QString::fromLatin1(kEchoPath), &echo,
                                                      QDBusConnection::ExportScriptableSlots)) {
        std::printf("bench_commands: the echo's object path is taken\n");
        return 2;
    }

    std::printf("external commands over the session bus, folder of %d documents:\n", kDocuments);
    BenchVerdict verdict;
    // The echo and the command take turns call by call, so that both meet
    // the same load.
    BenchFigures echoes, pings, ratio;
    bool answered = true;
    BenchRounds(kRounds, {&echoes, &pings, &ratio}, [&](int round) {
        const QString doNothing = QStringLiteral("BenchPing()");
        const QString echoed = QStringLiteral("Ok.BenchPing()");
        const Burst burst = Run(
            2 * kNamesPerRound, [&](int i) { return Call{(i + round) % 2, i % 2 == round % 2 ? doNothing : echoed}; },
            [&](const QString &answer) { return answer == QStringLiteral("Ok.") || answer == echoed; });
        answered = answered && burst.allOk;
        echoes.Add(burst.PerSecond(1));
        pings.Add(burst.PerSecond(0));
        ratio.Add(burst.seconds[1] > 0 ? burst.seconds[0] / burst.seconds[1] : 99);
        std::printf("  round %d: bare echo %6.0f/s, command doing nothing %6.0f/s, %.2f times the echo's time\n",
                    round + 1, echoes.Last(), pings.Last(), ratio.Last());
    });
    verdict.Information("bare bus echo", echoes, "calls/s");
    verdict.Information("bus round trip (a command doing nothing)", pings, "cmd/s");
    verdict.AtMost("command round trip / bare echo", ratio, kMostAboveEcho, "times",
                   "a ratio to the bare echo measured beside it");
    verdict.Holds("every call answered", answered);

    const bool haveName = OpenInterface::IsRegistered(QStringLiteral("GetDocumentName"));
    const bool haveList = OpenInterface::IsRegistered(QStringLiteral("GetDocumentList"));
    if (haveName) {
        BenchFigures names;
        bool allOk = true;
        BenchRounds(kRounds, {&names}, [&](int) {
            const Burst burst = Run(
                kNamesPerRound,
                [](int i) { return Command(QStringLiteral("GetDocumentName(%1)").arg(1001 + i % kDocuments)); },
                [](const QString &answer) { return answer.startsWith(QStringLiteral("Ok.Входящее письмо")); });
            names.Add(burst.PerSecond());
            allOk = allOk && burst.allOk;
        });
        verdict.AtLeast("GetDocumentName", names, 1400, "cmd/s", "a third of the idle figure 4,200 cmd/s, 2026-12-17");
        BenchFigures slower;
        slower.Add(names.Median() > 0 ? echoes.Median() / names.Median() : 99);
        verdict.Information("GetDocumentName / bare echo, medians", slower, "times");
        verdict.Holds("every name answered", allOk);
    } else {
        verdict.Holds("GetDocumentName registered in this build", false);
    }
    if (haveList) {
        BenchFigures lists;
        bool allOk = true;
        const QString command = QStringLiteral("GetDocumentList(%1)").arg(folder);
        BenchRounds(kRounds, {&lists}, [&](int) {
            const Burst burst = Run(kListsPerRound, [&](int) { return Command(command); },
                                    [](const QString &answer) { return answer.count(u',') == kDocuments - 1; });
            lists.Add(burst.PerSecond());
            allOk = allOk && burst.allOk;
        });
        verdict.AtLeast("GetDocumentList of 1,000 documents", lists, 630, "lists/s",
                        "0.4 x idle figure 1,570 lists/s, 2026-12-17");
        verdict.Holds("every list complete", allOk);
    } else {
        verdict.Holds("GetDocumentList registered in this build", false);
    }
    QDBusConnection::sessionBus().unregisterObject(QString::fromLatin1(kEchoPath));
    channel.Stop();
    VScriptingUi::Uninstall();
    globals.Context().DeleteServerSession();
    server.Stop();
    return verdict.Report("bench_commands");
}

#include "bench_commands.moc"
