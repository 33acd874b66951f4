// The start of the client against a bare Qt window, in one run.
//
// A sample archive is made by the real server program and served on
// loopback; the real client program is started against it as the demo starts
// it (its own config home, a profile named on the command line, the password
// on standard input) until its main window has painted its folder tree and
// the start folder's document list; the client says so on its standard error
// and ends (TESSIVO_STARTUP_PAINTED=exit). Beside it, in alternate rounds, this
// program starts itself as a bare Qt window (a main window with a tree and a
// list) until that window is painted. Both run on the same platform plugin:
// offscreen unless QT_QPA_PLATFORM says otherwise. Each figure is the time
// from starting the process to reading its line; the client's median must
// stay within three times the bare window's median.

#include "benchapp.h"
#include "benchfigures.h"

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

#include <cstdio>
#include <cstring>

namespace {

constexpr const char *kProgram = "bench_startup";
constexpr int kRounds = 7;
constexpr double kGoalRatio = 3.0;
// The sample users' password in this run's archive.
constexpr const char *kPassword = "bench-startup-password";
constexpr const char *kBareOption = "--bare-window";
constexpr int kWaitMs = 30000;

// The floor: a main window with a tree and a list of a few rows, painted.
int RunBareWindow(int argc, char **argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    auto *splitter = new QSplitter;
    auto *tree = new QTreeWidget;
    tree->setHeaderHidden(true);
    for (const char *name : {"Личная папка", "Архив"})
        new QTreeWidgetItem(tree, {QString::fromUtf8(name)});
    auto *list = new QTreeWidget;
    list->setHeaderLabels({QStringLiteral("Название"), QStringLiteral("Номер")});
    for (int i = 1; i <= 20; ++i)
        new QTreeWidgetItem(list, {QStringLiteral("Документ %1").arg(i), QString::number(i)});
    splitter->addWidget(tree);
    splitter->addWidget(list);
    window.setCentralWidget(splitter);
    window.menuBar()->addMenu(QStringLiteral("Файл"));
    window.resize(1024, 700);

    struct Painted : QObject
    {
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && !seen) {
                seen = true;
                QTimer::singleShot(0, [] {
                    std::fprintf(stderr, "bare: painted\n");
                    std::fflush(stderr);
                    QCoreApplication::quit();
                });
            }
            return false;
        }
        bool seen = false;
    } painted;
    list->viewport()->installEventFilter(&painted);
    window.show();
    return application.exec();
}

// Starts program with arguments and input, and returns the milliseconds
// until a line of its standard error holds marker (-1 when it never came or
// the program ended first). The program is then waited for, killed if it
// does not end by itself.
double TimeToLine(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                  const QByteArray &input, const QByteArray &marker, QByteArray *output)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForStarted(kWaitMs))
        return -1;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    QByteArray seen;
    double ms = -1;
    while (ms < 0 && clock.elapsed() < kWaitMs) {
        const bool ready = process.waitForReadyRead(100);
        seen += process.readAllStandardError();
        if (seen.contains(marker))
            ms = double(clock.nsecsElapsed()) / 1e6;
        else if (!ready && process.state() == QProcess::NotRunning)
            break;
    }
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    seen += process.readAllStandardError();
    if (output)
        *output = seen + process.readAllStandardOutput();
    return ms;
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
    const QByteArray clientLine("tessivo: start-up painted");

    std::printf("%s: %s platform; the client as ivanov against the sample archive on 127.0.0.1:%d\n", kProgram,
                qPrintable(system.value(QStringLiteral("QT_QPA_PLATFORM"))), server.port);
    std::fflush(stdout);

    // A first start of each, not judged: the client's first start has no
    // window layout yet and leaves its files (Client.ini, the cache) as a
    // user's later starts find them; both load their libraries once.
    QByteArray output;
    if (TimeToLine(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kBareOption)}, system, {},
                   "bare: painted", &output)
        < 0) {
        std::fprintf(stderr, "%s: the bare window never said it was painted:\n%s\n", kProgram, output.constData());
        return 2;
    }
    if (TimeToLine(QStringLiteral(TESSIVO_CLIENT_PROGRAM), clientArguments, client, password, clientLine, &output)
        < 0) {
        std::fprintf(stderr, "%s: the client never said it was painted:\n%s\n", kProgram, output.constData());
        return 2;
    }

    BenchFigures bare;
    BenchFigures started;
    bool failed = false;
    BenchRounds(kRounds, {&bare, &started}, [&](int) {
        const double bareMs = TimeToLine(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kBareOption)},
                                         system, {}, "bare: painted", nullptr);
        QByteArray clientOutput;
        const double clientMs =
            TimeToLine(QStringLiteral(TESSIVO_CLIENT_PROGRAM), clientArguments, client, password, clientLine,
                       &clientOutput);
        if (bareMs < 0 || clientMs < 0) {
            if (!failed)
                std::fprintf(stderr, "%s: a round did not end with its line:\n%s\n", kProgram,
                             clientOutput.constData());
            failed = true;
        }
        bare.Add(bareMs);
        started.Add(clientMs);
    });

    BenchVerdict verdict;
    verdict.Information("bare Qt window painted", bare, "ms");
    verdict.AtMost("client: main window, tree, list painted", started, kGoalRatio * bare.Median(), "ms",
                   "3 x the bare Qt window painted, measured beside it");
    std::printf("  client / bare window: %.2f (goal <= %.1f, the floor measured beside it)\n",
                bare.Median() > 0 ? started.Median() / bare.Median() : 0.0, kGoalRatio);
    verdict.Holds("every start painted and said so", !failed);
    return verdict.Report(kProgram);
}
