// The document server's start and its first folder list on a cold archive:
// the search benchmark's archive of N documents (--documents N, 100,000
// without; the scale run takes 10,000, 100,000 and 1,000,000, after
// bench_search has made each), every file of it dropped from the page cache
// before each round (posix_fadvise DONTNEED after a sync: it needs no root
// and works on any file this user may read, in CI as on a developer's
// machine; no process maps the archive meanwhile, so nothing keeps its
// pages).
//
// Each round, in turn with its floor: the real server program is started on
// the archive and timed to its line saying it listens; then a client in this
// process logs in and lists the folder of the N documents (operation 242),
// timed from the request to the last record. Its floor: the same rows read by
// the list's own two selects on a bare SQLite connection, cold too, timed
// from opening the database to the last row, pages read with system calls as
// SQLite does by itself.
//
// Goals: the start to listening within 2 s whatever the archive's size (it
// reads nothing in proportion to the documents); the cold list within twice
// its cold bare SQL.

#include "benchfigures.h"
#include "benchfiles.h"
#include "benchsetup.h"
#include "benchsql.h"

#include "varchive.h"
#include "vnetsocketio.h"
#include "vserversession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <sqlite3.h>

#include <cstdio>

namespace {

constexpr const char *kProgram = "bench_coldstart";
constexpr int kDefaultDocuments = 100000;
constexpr double kStartGoalSeconds = 2;
constexpr double kListRatioGoal = 2;
constexpr int kWaitMs = 600000;

// The archive bench_search keeps beside the programs for this size; empty
// when it has not been made.
QString SearchArchive(int documents)
{
    QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_search_archive");
    if (documents != kDefaultDocuments)
        folder += QStringLiteral("_%1").arg(documents);
    QFile mark(folder + QStringLiteral("/bench-archive-ready"));
    return mark.open(QIODevice::ReadOnly) && mark.readAll().contains(" documents") ? folder : QString();
}

// The folder holding the documents ("Письма"), read on a bare connection
// that maps nothing; 0 when none.
int32_t LettersFolder(const QString &data)
{
    sqlite3 *db = nullptr;
    int32_t folder = 0;
    if (sqlite3_open_v2(VArchive::DatabasePath(data).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt *query = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT id FROM folders WHERE name = 'Письма'", -1, &query, nullptr) == SQLITE_OK
            && sqlite3_step(query) == SQLITE_ROW)
            folder = sqlite3_column_int(query, 0);
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return folder;
}

struct ServerRound
{
    double start = -1; // seconds to listening
    double list = -1;  // seconds of the first list
    int64_t records = -1;
};

// Starts the server program on data, cold, and lists folder once.
ServerRound ColdServer(const QString &data, int32_t folder)
{
    ServerRound round;
    BenchFiles::DropFromPageCache(data);
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    server.start(QStringLiteral(TESSIVO_SERVER_PROGRAM),
                 {QStringLiteral("--data"), data, QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
                  QStringLiteral("--port"), QStringLiteral("0")});
    const QRegularExpression portLine(QStringLiteral(" port (\\d+)"));
    QByteArray log;
    int port = 0;
    while (port == 0 && clock.elapsed() < kWaitMs && server.state() != QProcess::NotRunning) {
        server.waitForReadyRead(20);
        log += server.readAll();
        const QRegularExpressionMatch match = portLine.match(QString::fromUtf8(log));
        if (match.hasMatch()) {
            port = match.captured(1).toInt();
            round.start = clock.nsecsElapsed() / 1e9;
        }
    }
    if (port != 0) {
        VNetSocketIO io;
        io.Open(QStringLiteral("127.0.0.1"), port, 0);
        VServerSession session(&io);
        if (BenchSessionLogIn(session)) {
            VDocumentRecordArray documents;
            VRequestStatus status;
            QElapsedTimer listed;
            listed.start();
            session.GetFolderDocumentList(folder, documents, status);
            round.list = listed.nsecsElapsed() / 1e9;
            round.records = documents.size();
            session.Logout(status);
        }
    } else {
        std::fprintf(stderr, "%s: the server did not start:\n%s\n", kProgram, log.constData());
    }
    server.terminate();
    if (!server.waitForFinished(30000)) {
        server.kill();
        server.waitForFinished(5000);
    }
    return round;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int documents = BenchDocumentsArgument(argc, argv, kDefaultDocuments, 1000, kProgram);
    if (documents == 0)
        return 2;
    const QString data = SearchArchive(documents);
    const int32_t folder = data.isEmpty() ? 0 : LettersFolder(data);
    if (folder == 0) {
        std::fprintf(stderr, "%s: no archive of %d documents beside the program: run bench_search --documents %d "
                             "first\n",
                     kProgram, documents, documents);
        return 2;
    }
    const QByteArrayList listSql = VArchive::FolderDocumentRowsSql();
    std::printf("%s: the search archive of %d documents, cold before every round; the first list of its folder\n",
                kProgram, documents);
    std::fflush(stdout);

    BenchFigures start, list, bare, ratio;
    bool complete = true;
    // The start lies far below its goal, where its spread says nothing of
    // the noise: only the lists decide whether the rounds are run again.
    BenchRounds(5, {&list, &bare, &ratio}, [&](int round) {
        if (round == 0)
            start.Clear();
        ServerRound server;
        double bareSeconds = 0;
        int64_t bareRows = 0;
        BenchInTurn(
            round, [&] { server = ColdServer(data, folder); },
            [&] {
                BenchFiles::DropFromPageCache(data);
                QElapsedTimer clock;
                clock.start();
                BenchBareSql sql(VArchive::DatabasePath(data), 0);
                for (const QByteArray &text : listSql)
                    bareRows += sql.Rows(text, {folder, 0}).rows;
                bareSeconds = clock.nsecsElapsed() / 1e9;
            });
        complete = complete && server.records == documents && bareRows == documents;
        start.Add(server.start);
        list.Add(server.list);
        bare.Add(bareSeconds);
        ratio.Add(bareSeconds > 0 && server.list > 0 ? server.list / bareSeconds : 99);
        std::printf("  round %d: start to listening %.3f s, first list %.3f s (%lld records); bare SQL %.3f s\n",
                    round + 1, server.start, server.list, static_cast<long long>(server.records), bareSeconds);
        std::fflush(stdout);
    });

    BenchVerdict verdict;
    verdict.AtMost("start to listening, cold", start, kStartGoalSeconds, "s",
                   "2 s at any size: nothing read in proportion to the documents");
    verdict.AtMostFloor("first list, cold", ratio, kListRatioGoal,
                        "the same rows by the bare SQL on a cold connection of its own", list, bare, "s");
    verdict.Holds("every record listed", complete);
    std::printf("scale: %s|cold first list|%d|%.4f|%.4f|%.1f x floor\n", kProgram, documents, list.Median(),
                bare.Median(), kListRatioGoal);
    std::printf("scale: %s|start to listening, cold|%d|%.4f|0|%.0f s\n", kProgram, documents, start.Median(),
                kStartGoalSeconds);
    return verdict.Report(kProgram);
}
