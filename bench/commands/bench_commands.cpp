// External commands over the session bus, end to end: a sender on its own
// bus connection calls Execute on the client's service, the dispatcher runs
// the command against the document server on loopback, the audit log takes
// its line, and the answer goes back. Figures: the round trip of a command
// that does nothing, against a bare echo on the same bus in the same
// process model (a service on this thread's event loop that answers at
// once), measured side by side in every round: the command's round trip must
// take at most twice the echo's. GetDocumentName of a 1,000-document
// folder's documents and GetDocumentList of that folder, call by call in
// turn with their floor: a bare service on the same bus that reads the same
// rows with bare SQLite and asks a bare loopback socket for the bytes of
// their records; the goals are ratios to it. The program runs itself inside
// a private bus (dbus-run-session) so it never touches the user's.

#include "benchfigures.h"
#include "benchfloors.h"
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

#include <sqlite3.h>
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

// The floor of a command that reads documents: a service where the command
// channel is served that answers GetDocumentName(id) and
// GetDocumentList(folder) as the commands do, from the same rows read with
// bare SQLite (the document's record, or the folder's documents' ids),
// after asking a bare loopback socket for as many bytes as the record, or
// the ids, take on the wire.
class BareCommands : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tessivo.BenchBareCommands")

public:
    BareCommands(const QString &database, int64_t recordBytes)
        : m_recordBytes(recordBytes)
    {
        if (sqlite3_open_v2(database.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            return;
        sqlite3_prepare_v2(m_db, "SELECT name, * FROM documents WHERE id = ?1", -1, &m_document, nullptr);
        sqlite3_prepare_v2(m_db, "SELECT id FROM documents WHERE folder_id = ?1 ORDER BY id", -1, &m_folder, nullptr);
    }
    ~BareCommands() override
    {
        sqlite3_finalize(m_document);
        sqlite3_finalize(m_folder);
        sqlite3_close(m_db);
    }
    bool Ready() const { return m_document && m_folder; }

public slots:
    Q_SCRIPTABLE QString Execute(const QString &command)
    {
        const qsizetype open = command.indexOf(u'(');
        const int id = command.mid(open + 1, command.size() - open - 2).toInt();
        const bool list = command.startsWith(QLatin1String("GetDocumentList"));
        sqlite3_stmt *statement = list ? m_folder : m_document;
        sqlite3_bind_int(statement, 1, id);
        QString answer = QStringLiteral("Ok.");
        int rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            if (list) {
                if (rows > 0)
                    answer += u',';
                answer += QString::number(sqlite3_column_int(statement, 0));
            } else {
                answer += QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)),
                    sqlite3_column_bytes(statement, 0));
            }
            ++rows;
        }
        sqlite3_reset(statement);
        // A name comes with its document's record; a list needs only the
        // documents' ids.
        m_socket.Request(rows * (list ? int64_t(sizeof(int32_t)) : m_recordBytes));
        return answer;
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_document = nullptr;
    sqlite3_stmt *m_folder = nullptr;
    int64_t m_recordBytes;
    BenchBareSocket m_socket;
};

constexpr const char *kBarePath = "/org/tessivo/BenchBareCommands";
constexpr const char *kBareInterface = "org.tessivo.BenchBareCommands";

constexpr int kDocuments = 1000;
constexpr int kRounds = 5;
constexpr int kNamesPerRound = 2000; // 10,000 in all
constexpr int kListsPerRound = 200;  // 1,000 in all
constexpr double kMostAboveEcho = 2.0;
// The most GetDocumentName and GetDocumentList may take over their floor
// (1.17 and 1.18 on a quiet run, 1.16 and 1.15 with the other processors
// busy).
constexpr double kNameGoal = 2.0;
constexpr double kListGoal = 2.0;

// One call: to the command channel (kind 0), to the echo (kind 1) or to the
// bare commands (kind 2).
struct Call
{
    int kind = 0;
    QString text;
};

// Sends count calls from a thread of its own while this thread's event loop
// serves them. The time of each call is added to its kind's; every answer
// must begin with "Ok." and pass check.
struct Burst
{
    double seconds[3] = {0, 0, 0};
    int calls[3] = {0, 0, 0};
    bool allOk = true;
    double PerSecond(int kind = 0) const { return seconds[kind] > 0 ? calls[kind] / seconds[kind] : 0; }
};

Burst Run(int count, const std::function<Call(int)> &call, const std::function<bool(const QString &)> &check)
{
    Burst burst;
    QThread *sender = QThread::create([&] {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("bench-sender"));
        const QString service = QString::fromLatin1(VCommandChannel::kServiceName);
        const QString paths[3] = {QString::fromLatin1(VCommandChannel::kObjectPath), QString::fromLatin1(kEchoPath),
                                  QString::fromLatin1(kBarePath)};
        const QString interfaces[3] = {QString::fromLatin1(VCommandChannel::kInterfaceName),
                                       QString::fromLatin1(kEchoInterface), QString::fromLatin1(kBareInterface)};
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
    BareCommands bare(VArchive::DatabasePath(data), BenchDocumentRecordBytes(kDocuments));
    if (!bare.Ready()
        || !QDBusConnection::sessionBus().registerObject(QString::fromLatin1(kEchoPath), &echo,
                                                         QDBusConnection::ExportScriptableSlots)
        || !QDBusConnection::sessionBus().registerObject(QString::fromLatin1(kBarePath), &bare,
                                                         QDBusConnection::ExportScriptableSlots)) {
        std::printf("bench_commands: the floors' archive or object paths cannot be had\n");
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
    // Each command and its floor take turns call by call, so that both meet
    // the same load; the ratio of their times in a round is judged.
    const auto commandBeside = [&](const QString &name, int calls, const std::function<QString(int)> &command,
                                   const std::function<bool(const QString &)> &check, double goal,
                                   const std::string &floor, const char *unit) {
        BenchBeside beside;
        BenchFigures rate;
        bool allOk = true;
        BenchRounds(kRounds, {beside.Rounds()}, [&](int round) {
            if (round == 0)
                rate.Clear();
            const Burst burst = Run(2 * calls, [&](int i) { return Call{(i + round) % 2 ? 2 : 0, command(i / 2)}; },
                                    check);
            beside.Add(burst.seconds[0] / std::max(1, burst.calls[0]) * 1e3,
                       burst.seconds[2] / std::max(1, burst.calls[2]) * 1e3);
            rate.Add(burst.PerSecond(0));
            allOk = allOk && burst.allOk;
        });
        verdict.Information(name.toStdString(), rate, unit);
        verdict.AtMostFloor(name.toStdString() + ", one call", beside, goal,
                            floor,
                            "ms");
        return allOk;
    };
    if (haveName) {
        const bool allOk = commandBeside(
            QStringLiteral("GetDocumentName"), kNamesPerRound,
            [](int i) { return QStringLiteral("GetDocumentName(%1)").arg(1001 + i % kDocuments); },
            [](const QString &answer) { return answer.startsWith(QStringLiteral("Ok.Входящее письмо")); }, kNameGoal,
            "a bare service on the same bus reading the document's row with bare SQLite and asking a bare loopback "
            "socket for its record's bytes, call by call in turn; held close to it: 1.1 x it at load 27, 2026-12-17",
            "cmd/s");
        verdict.Holds("every name answered", allOk);
    } else {
        verdict.Holds("GetDocumentName registered in this build", false);
    }
    if (haveList) {
        const QString command = QStringLiteral("GetDocumentList(%1)").arg(folder);
        const bool allOk = commandBeside(
            QStringLiteral("GetDocumentList of 1,000 documents"), kListsPerRound, [&](int) { return command; },
            [](const QString &answer) { return answer.count(u',') == kDocuments - 1; }, kListGoal,
            "a bare service on the same bus reading the folder's documents' ids with bare SQLite and asking a bare "
            "loopback socket for their bytes, call by call in turn; 1.5 x it at load 27, 2026-12-17",
            "lists/s");
        verdict.Holds("every list complete", allOk);
    } else {
        verdict.Holds("GetDocumentList registered in this build", false);
    }
    QDBusConnection::sessionBus().unregisterObject(QString::fromLatin1(kEchoPath));
    QDBusConnection::sessionBus().unregisterObject(QString::fromLatin1(kBarePath));
    channel.Stop();
    VScriptingUi::Uninstall();
    globals.Context().DeleteServerSession();
    server.Stop();
    return verdict.Report("bench_commands");
}

#include "bench_commands.moc"
