// The start of the client against a bare Qt window, in one run.
//
// A sample archive is made by the real server program, its start folder
// ("Архив", empty in the sample) is given documents, and it is served on
// loopback; the real client program is started against it as the demo starts
// it (its own config home, a profile named on the command line, the password
// on standard input). The client says on its standard error when its main
// window has painted its folder tree and the start folder's document list,
// then when the window has settled: the last paint of anything in it (the
// tool bars' states, the preview pane's text, the status bar) before it
// stayed unchanged for two seconds; it then ends
// (TESSIVO_STARTUP_PAINTED=exit). Beside it, in alternate rounds, this
// program starts itself as a bare Qt window (a main window with a tree and a
// list of as many rows) and says the same of it. Both run on the same
// platform plugin: offscreen unless QT_QPA_PLATFORM says otherwise. Each
// figure is the time from starting the process to its line (the settled one
// taken as the painted line's time plus the interval the program measured
// between the two); the client's settled window is judged within three times
// the bare window's, and the painted panes are printed beside it.

#include "benchapp.h"
#include "benchfigures.h"
#include "benchsetup.h"

#include "varchive.h"
#include "vsqlite.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char *kProgram = "bench_startup";
constexpr int kRounds = 7;
// The client's settled window over the bare one's: 1.83 and 1.64 (rounds
// 1.1-2.6) at load 21-24, 2026-12-18, read as the lines come; a start twice
// as slow (3.3 at the least) fails.
constexpr double kGoalRatio = 3.0;
// The sample users' password in this run's archive.
constexpr const char *kPassword = "bench-startup-password";
constexpr const char *kBareOption = "--bare-window";
constexpr int kWaitMs = 30000;
// The documents of the start folder, and the bare window's rows.
constexpr int kStartFolderDocuments = 20;
// How long a window must stay unchanged to count as settled: the client's
// own measure (TESSIVO_STARTUP_PAINTED).
constexpr int kSettledQuietMs = 2000;

// Says on the standard error when the list's viewport was first painted and
// when the window then settled (its last paint before kSettledQuietMs without
// one), each in milliseconds from the program's start, as the client does;
// then ends the program.
class SettleWatch : public QObject
{
public:
    SettleWatch(QWidget *list, const QElapsedTimer &clock) : m_list(list), m_clock(clock)
    {
        m_quiet.setSingleShot(true);
        m_quiet.setInterval(kSettledQuietMs);
        connect(&m_quiet, &QTimer::timeout, this, [this] {
            std::fprintf(stderr, "bare: settled after %lld ms\n", static_cast<long long>(m_last));
            std::fflush(stderr);
            QCoreApplication::quit();
        });
        QCoreApplication::instance()->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() != QEvent::Paint || !widget || widget->window() != m_list->window())
            return false;
        m_last = m_clock.elapsed();
        if (m_painted) {
            m_quiet.start();
        } else if (watched == m_list) {
            m_painted = true;
            QTimer::singleShot(0, this, [this] {
                std::fprintf(stderr, "bare: painted after %lld ms\n", static_cast<long long>(m_clock.elapsed()));
                std::fflush(stderr);
                m_quiet.start();
            });
        }
        return false;
    }

private:
    QWidget *m_list;
    const QElapsedTimer &m_clock;
    QTimer m_quiet;
    bool m_painted = false;
    qint64 m_last = 0;
};

// The floor: a main window with a tree and a list of the start folder's
// rows, painted and settled.
int RunBareWindow(int argc, char **argv)
{
    QElapsedTimer clock;
    clock.start();
    QApplication application(argc, argv);
    QMainWindow window;
    auto *splitter = new QSplitter;
    auto *tree = new QTreeWidget;
    tree->setHeaderHidden(true);
    for (const char *name : {"Личная папка", "Архив"})
        new QTreeWidgetItem(tree, {QString::fromUtf8(name)});
    auto *list = new QTreeWidget;
    list->setHeaderLabels({QStringLiteral("Название"), QStringLiteral("Номер")});
    for (int i = 1; i <= kStartFolderDocuments; ++i)
        new QTreeWidgetItem(list, {QStringLiteral("Входящее письмо № %1").arg(i), QString::number(i)});
    splitter->addWidget(tree);
    splitter->addWidget(list);
    window.setCentralWidget(splitter);
    window.menuBar()->addMenu(QStringLiteral("Файл"));
    window.resize(1024, 700);
    SettleWatch watch(list->viewport(), clock);
    window.show();
    return application.exec();
}

// When a start was seen painted and settled, in milliseconds from starting
// the process (-1 when not seen).
struct StartTimes
{
    double painted = -1;
    double settled = -1;
};

// The number in "<prefix> after N ms" of a line of output, -1 when none.
double SaidMs(const QByteArray &output, const char *prefix)
{
    const QRegularExpression line(QStringLiteral("%1 after (\\d+) ms").arg(QString::fromLatin1(prefix)));
    const QRegularExpressionMatch match = line.match(QString::fromUtf8(output));
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

// Starts program with arguments and input, and takes the time until a line
// of its standard error says "<prefix> painted" (-1 when it never came or the
// program ended first); the settled time is that time plus the interval the
// program measured from that line to its "<prefix> settled" line. The
// program is then waited for, killed if it does not end by itself.
StartTimes TimeStart(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                     const QByteArray &input, const char *prefix, QByteArray *output)
{
    StartTimes times;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // The lines come on the standard error: waiting for the standard output
    // would wake only at each time-out, and round every time up to it.
    process.setReadChannel(QProcess::StandardError);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForStarted(kWaitMs))
        return times;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    const QByteArray painted = QByteArray(prefix) + " painted";
    QByteArray seen;
    while (times.painted < 0 && clock.elapsed() < kWaitMs) {
        const bool ready = process.waitForReadyRead(100);
        seen += process.readAllStandardError();
        if (seen.contains(painted))
            times.painted = double(clock.nsecsElapsed()) / 1e6;
        else if (!ready && process.state() == QProcess::NotRunning)
            break;
    }
    if (!process.waitForFinished(kWaitMs)) {
        process.kill();
        process.waitForFinished(5000);
    }
    seen += process.readAllStandardError();
    const QByteArray prefixed(prefix);
    const double paintedSaid = SaidMs(seen, (prefixed + " painted").constData());
    const double settledSaid = SaidMs(seen, (prefixed + " settled").constData());
    // The last paint may have begun in the same millisecond as the one the
    // painted line names, or just before it: the window settled with it.
    if (times.painted >= 0 && paintedSaid >= 0 && settledSaid >= 0)
        times.settled = times.painted + std::max(0.0, settledSaid - paintedSaid);
    if (output)
        *output = seen + process.readAllStandardOutput();
    return times;
}

struct DemoServer
{
    ~DemoServer()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished(5000);
    }
    QProcess process;
    int port = 0;
    QString key;
    QString fingerprint;
};

// Makes the sample archive in data and serves it on loopback.
bool StartServer(const QString &serverProgram, const QString &data, DemoServer *server)
{
    QProcess sample;
    sample.setProcessChannelMode(QProcess::MergedChannels);
    sample.start(serverProgram, {QStringLiteral("sample"), QStringLiteral("--data"), data});
    sample.write(QByteArray(kPassword) + '\n');
    sample.closeWriteChannel();
    if (!sample.waitForFinished(120000) || sample.exitCode() != 0) {
        std::fprintf(stderr, "%s: the sample archive was not made:\n%s\n", kProgram, sample.readAll().constData());
        return false;
    }
    // The start folder holds documents, as a user's usually does.
    try {
        VArchive archive(data);
        VSqlTransaction transaction(archive.Database());
        BenchDocumentRows rows(archive.Database());
        for (int i = 1; i <= kStartFolderDocuments; ++i)
            rows.Add(900000 + i, archive.RootFolder(), i, i, 1000 + i);
        transaction.Commit();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s: the start folder was not filled: %s\n", kProgram, error.what());
        return false;
    }
    server->process.setProcessChannelMode(QProcess::MergedChannels);
    server->process.start(serverProgram, {QStringLiteral("--data"), data, QStringLiteral("--listen"),
                                          QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QStringLiteral("0"),
                                          QStringLiteral("--pipe"), QStringLiteral("TessivoBenchStartup%1")
                                              .arg(QCoreApplication::applicationPid())});
    QByteArray log;
    QElapsedTimer clock;
    clock.start();
    const QRegularExpression portLine(QStringLiteral(" port (\\d+)"));
    const QRegularExpression keyLine(QStringLiteral("^tessivo-server: server public key ([A-Za-z0-9+/=]+)$"),
                                     QRegularExpression::MultilineOption);
    const QRegularExpression fingerprintLine(QStringLiteral("^tessivo-server: server key fingerprint (.+)$"),
                                             QRegularExpression::MultilineOption);
    while (clock.elapsed() < kWaitMs && server->process.state() != QProcess::NotRunning) {
        server->process.waitForReadyRead(100);
        log += server->process.readAll();
        const QString text = QString::fromUtf8(log);
        const auto port = portLine.match(text);
        const auto key = keyLine.match(text);
        const auto fingerprint = fingerprintLine.match(text);
        if (port.hasMatch() && key.hasMatch() && fingerprint.hasMatch()) {
            server->port = port.captured(1).toInt();
            server->key = key.captured(1);
            server->fingerprint = fingerprint.captured(1).trimmed();
            return true;
        }
    }
    std::fprintf(stderr, "%s: the server did not start:\n%s\n", kProgram, log.constData());
    return false;
}

bool WriteFile(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

// The client's homes and profile, as the demo writes them: the server's key is
// trusted without a question.
bool WriteClientFiles(const QString &root, const DemoServer &server)
{
    const QString config = root + QStringLiteral("/config");
    const QString work = root + QStringLiteral("/work/");
    if (!QDir().mkpath(config + QStringLiteral("/Tessivo")) || !QDir().mkpath(work)
        || !QDir().mkpath(root + QStringLiteral("/share")))
        return false;
    return WriteFile(config + QStringLiteral("/Tessivo/win.ini"), QStringLiteral("[TESSIVO1]\nWorkDir=%1\n").arg(work))
        && WriteFile(work + QStringLiteral("Profiles.ini"),
                     QStringLiteral("[Profiles]\nProfile0=Демо\nUserName0=ivanov\nPipeServer0=.\nPipeName0=\n"
                                    "SocketServer0=127.0.0.1\nWorkDir0=\nSocketPort0=%1\nLanguage0=1\nConnectType0=1\n"
                                    "Compressed0=0\nEncryptionEnabled0=1\nPrevNTLoginUserName0=\n")
                         .arg(server.port))
        && WriteFile(config + QStringLiteral("/Tessivo/ServerKeys.ini"),
                     QStringLiteral("[Демо]\nKey=%1\nFingerprint=%2\n").arg(server.key, server.fingerprint));
}

} // namespace

int main(int argc, char **argv)
{
    BenchUseOffscreen();
    if (argc > 1 && std::strcmp(argv[1], kBareOption) == 0)
        return RunBareWindow(argc, argv);
    QCoreApplication application(argc, argv);

    QTemporaryDir root;
    if (!root.isValid())
        return 2;
    DemoServer server;
    if (!StartServer(QStringLiteral(TESSIVO_SERVER_PROGRAM), root.filePath(QStringLiteral("archive")), &server)
        || !WriteClientFiles(root.path(), server))
        return 2;

    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment client = system;
    client.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    client.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("share")));
    client.insert(QStringLiteral("TESSIVO_STARTUP_PAINTED"), QStringLiteral("exit"));
    const QStringList clientArguments{QStringLiteral("/Profile"), root.filePath(QStringLiteral("work/Profiles.ini")),
                                      QStringLiteral("/Password"), QStringLiteral("-"),
                                      QStringLiteral("/Connection"), QStringLiteral("Demo")};
    const QByteArray password = QByteArray(kPassword) + '\n';
    constexpr const char *kClientPrefix = "tessivo: start-up";
    constexpr const char *kBarePrefix = "bare:";

    std::printf("%s: %s platform; the client as ivanov against the sample archive on 127.0.0.1:%d, its start "
                "folder holding %d documents\n",
                kProgram, qPrintable(system.value(QStringLiteral("QT_QPA_PLATFORM"))), server.port,
                kStartFolderDocuments);
    std::fflush(stdout);

    // A first start of each, not judged: the client's first start has no
    // window layout yet and leaves its files (Client.ini, the cache) as a
    // user's later starts find them; both load their libraries once.
    QByteArray output;
    if (TimeStart(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kBareOption)}, system, {},
                  kBarePrefix, &output)
            .settled
        < 0) {
        std::fprintf(stderr, "%s: the bare window never said it was painted and settled:\n%s\n", kProgram,
                     output.constData());
        return 2;
    }
    if (TimeStart(QStringLiteral(TESSIVO_CLIENT_PROGRAM), clientArguments, client, password, kClientPrefix, &output)
            .settled
        < 0) {
        std::fprintf(stderr, "%s: the client never said it was painted and settled:\n%s\n", kProgram,
                     output.constData());
        return 2;
    }

    BenchFigures barePainted, bareSettled, painted, settled, ratio;
    bool failed = false;
    BenchRounds(kRounds, {&bareSettled, &settled, &ratio}, [&](int round) {
        if (round == 0) {
            barePainted.Clear();
            painted.Clear();
        }
        StartTimes bare, started;
        QByteArray clientOutput;
        BenchInTurn(
            round,
            [&] {
                bare = TimeStart(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kBareOption)}, system,
                                 {}, kBarePrefix, nullptr);
            },
            [&] {
                started = TimeStart(QStringLiteral(TESSIVO_CLIENT_PROGRAM), clientArguments, client, password,
                                    kClientPrefix, &clientOutput);
            });
        if (bare.settled < 0 || started.settled < 0) {
            if (!failed)
                std::fprintf(stderr, "%s: a round did not end with its lines:\n%s\n", kProgram,
                             clientOutput.constData());
            failed = true;
        }
        barePainted.Add(bare.painted);
        bareSettled.Add(bare.settled);
        painted.Add(started.painted);
        settled.Add(started.settled);
        ratio.Add(bare.settled > 0 ? started.settled / bare.settled : 99);
        std::printf("  round %d: client painted %.0f ms, settled %.0f ms; bare window painted %.0f ms, settled "
                    "%.0f ms\n",
                    round + 1, started.painted, started.settled, bare.painted, bare.settled);
        std::fflush(stdout);
    });

    BenchVerdict verdict;
    verdict.AtMostFloor("client: window settled", ratio, kGoalRatio,
                        "the bare Qt window of as many rows, settled, started in turn with it", settled, bareSettled,
                        "ms");
    verdict.Information("client: tree and list painted", painted, "ms");
    verdict.Information("bare Qt window painted", barePainted, "ms");
    verdict.Holds("every start painted, settled and said so", !failed);
    return verdict.Report(kProgram);
}
