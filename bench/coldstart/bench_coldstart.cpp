// The document server's start and its first folder list on a cold archive:
// the search benchmark's archive of N documents (--documents N, 100,000
// without; the scale run takes 10,000, 100,000 and 1,000,000, after
// bench_search has made each), every file of it dropped from the page cache
// before each round (posix_fadvise DONTNEED after a sync: it needs no root
// and works on any file this user may read, in CI as on a developer's
// machine; no process maps the archive meanwhile, so nothing keeps its
// pages).
//
// Each round, in turn with its floors: the real server program is started
// on the archive and timed to its line saying it listens; then a client in
// this process logs in and lists the folder of the N documents (operation
// 242), timed from the request to the last record. The floor of the start: a
// program of its own (bench_coldstart_floor, SQLite and the C library alone)
// that opens the same database and its texts, reads their schema and
// listens on a loopback port, timed the same way. The floor of the list: the
// same rows (the folder's documents, their versions, and those linked in)
// read by SQL written from the schema on a bare SQLite connection, cold too,
// each table read in the order its rows lie in the file, timed from opening
// the database to the last row: the file read once from its start in large
// reads, then mapped as the server maps it.
//
// Then the same server started on a warm cache, five times: its first list
// beside the second one over the same connection, which finds whatever the
// first left (the shared mapping faulted in, statements prepared).
//
// Goals: the start to listening within a multiple of its floor (it reads
// nothing in proportion to the documents); the cold list within a multiple
// of its cold floor; the first list of a started server on a warm cache
// within 1.2 times its second one from a million documents on.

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
// Goals, each a ratio to its floor measured beside it in the same round,
// load 20-40 on 8 processors, 2026-12-18. The start: 3.2-3.9 times its
// floor at 10,000 documents, 2.3-2.9 at 100,000, 1.8 at a million (0.08-0.27
// s against 0.03-0.09 s, its rounds spread 100-300 %): a start taking twice
// its time fails 3.5 at a million and 5 below but for the quickest rounds
// at 100,000. The cold list: 0.54 of its floor at 10,000, 0.29-0.66 at 100,000
// (the server maps the file in while it lists, the floor reads it first),
// 1.20 at a million (3.7 s against 3.1 s; 12.4-16.1 s before the texts left
// the archive's file): a list taking twice its time fails 1.6 at a million
// and 1.0 below but for the quickest rounds at 100,000. A started server's
// first list on a warm cache: 0.97 of the second at a million (3.3 s); below,
// a first list still pays a few tens of milliseconds more (2.0 at 10,000,
// 1.3 at 100,000), so the goal holds from a million on.
constexpr double kStartRatioGoal = 5;
constexpr double kLargeStartRatioGoal = 3.5;
constexpr double kListRatioGoal = 1.0;
constexpr double kLargeListRatioGoal = 1.6;
constexpr double kWarmFirstGoal = 1.2;
constexpr int kLargeArchive = 1000000;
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

// Starts program with arguments and waits for its line naming the port it
// listens on: the port (0 when none came) and the seconds from the start.
int StartListening(QProcess &process, const QString &program, const QStringList &arguments, double &seconds)
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    const QRegularExpression portLine(QStringLiteral(" port (\\d+)"));
    QByteArray log;
    while (clock.elapsed() < kWaitMs && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(20);
        log += process.readAll();
        const QRegularExpressionMatch match = portLine.match(QString::fromUtf8(log));
        if (match.hasMatch()) {
            seconds = clock.nsecsElapsed() / 1e9;
            return match.captured(1).toInt();
        }
    }
    std::fprintf(stderr, "%s: %s did not start:\n%s\n", kProgram, qPrintable(program), log.constData());
    return 0;
}

void Stop(QProcess &process)
{
    process.closeWriteChannel();
    process.terminate();
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

QStringList ServerArguments(const QString &data)
{
    return {QStringLiteral("--data"), data, QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
            QStringLiteral("--port"), QStringLiteral("0")};
}

struct ServerRound
{
    double start = -1; // seconds to listening
    double list = -1;  // seconds of the first list
    double second = -1; // seconds of the second list (warm rounds)
    int64_t records = -1;
};

// Starts the server program on data (cold: dropped from the page cache
// first) and lists folder once, or twice.
ServerRound RunServer(const QString &data, int32_t folder, bool cold, int lists)
{
    ServerRound round;
    if (cold)
        BenchFiles::DropFromPageCache(data);
    QProcess server;
    const int port = StartListening(server, QStringLiteral(TESSIVO_SERVER_PROGRAM), ServerArguments(data), round.start);
    if (port != 0) {
        VNetSocketIO io;
        io.Open(QStringLiteral("127.0.0.1"), port, 0);
        VServerSession session(&io);
        if (BenchSessionLogIn(session)) {
            for (int i = 0; i < lists; ++i) {
                VDocumentRecordArray documents;
                VRequestStatus status;
                QElapsedTimer listed;
                listed.start();
                session.GetFolderDocumentList(folder, documents, status);
                (i == 0 ? round.list : round.second) = listed.nsecsElapsed() / 1e9;
                round.records = i == 0 || round.records == documents.size() ? documents.size() : -1;
            }
            VRequestStatus status;
            session.Logout(status);
        }
    }
    Stop(server);
    return round;
}

// Reads the whole file from its start in reads of a few megabytes: the
// least a cold reader pays for its pages.
void ReadInOrder(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray buffer(4 << 20, Qt::Uninitialized);
    while (file.read(buffer.data(), buffer.size()) > 0) {
    }
}

// The rows of the folder's list as the schema has them, each table read in
// the order its rows lie: the documents at home in the folder, the versions
// of those documents, and the documents linked into it with their versions.
// The first and the last give one row a listed document.
const char *const kFloorDocumentsSql = "SELECT * FROM documents NOT INDEXED WHERE folder_id = ?1";
const char *const kFloorVersionsSql = "SELECT * FROM versions NOT INDEXED WHERE document_id IN "
                                      "(SELECT id FROM documents WHERE folder_id = ?1)";
const char *const kFloorLinkedSql = "SELECT d.*, v.* FROM document_links l JOIN documents d ON d.id = l.document_id "
                                    "JOIN versions v ON v.document_id = d.id AND v.number = d.active_version "
                                    "WHERE l.folder_id = ?1 AND d.folder_id <> ?1";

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
    std::printf("%s: the search archive of %d documents, cold before every round; the first list of its folder\n",
                kProgram, documents);
    std::fflush(stdout);

    BenchFigures start, startFloor, startRatio, list, bare, ratio;
    bool complete = true;
    BenchRounds(5, {&startRatio, &list, &bare, &ratio}, [&](int round) {
        ServerRound server;
        double floorStart = -1;
        double bareSeconds = 0;
        int64_t bareRows = 0;
        BenchInTurn(
            round, [&] { server = RunServer(data, folder, true, 1); },
            [&] {
                BenchFiles::DropFromPageCache(data);
                QProcess floorServer;
                StartListening(floorServer, QStringLiteral(TESSIVO_FLOOR_SERVER_PROGRAM), {data}, floorStart);
                Stop(floorServer);
                BenchFiles::DropFromPageCache(data);
                QElapsedTimer clock;
                clock.start();
                // The database's file read from the disk once in the order
                // it lies, in large reads, then its rows from the mapping
                // as the server maps it.
                ReadInOrder(VArchive::DatabasePath(data));
                BenchBareSql sql(VArchive::DatabasePath(data));
                bareRows += sql.Rows(kFloorDocumentsSql, {folder}).rows;
                const int64_t versions = sql.Rows(kFloorVersionsSql, {folder}).rows;
                bareRows += sql.Rows(kFloorLinkedSql, {folder}).rows;
                bareRows = versions >= bareRows ? bareRows : -1;
                bareSeconds = clock.nsecsElapsed() / 1e9;
            });
        complete = complete && server.records == documents && bareRows == documents && floorStart > 0;
        start.Add(server.start);
        startFloor.Add(floorStart);
        startRatio.Add(floorStart > 0 && server.start > 0 ? server.start / floorStart : 99);
        list.Add(server.list);
        bare.Add(bareSeconds);
        ratio.Add(bareSeconds > 0 && server.list > 0 ? server.list / bareSeconds : 99);
        std::printf("  round %d: start to listening %.3f s (floor %.3f s), first list %.3f s (%lld records); "
                    "bare SQL %.3f s\n",
                    round + 1, server.start, floorStart, server.list, static_cast<long long>(server.records),
                    bareSeconds);
        std::fflush(stdout);
    });

    // A started server's first list on a warm cache: the archive read once
    // before the rounds by a server's own list.
    RunServer(data, folder, false, 1);
    BenchFigures warmFirst, warmSecond, warmRatio;
    BenchRounds(5, {&warmRatio}, [&](int round) {
        const ServerRound server = RunServer(data, folder, false, 2);
        complete = complete && server.records == documents;
        warmFirst.Add(server.list);
        warmSecond.Add(server.second);
        warmRatio.Add(server.list > 0 && server.second > 0 ? server.list / server.second : 99);
        std::printf("  warm round %d: first list %.3f s, second %.3f s\n", round + 1, server.list, server.second);
        std::fflush(stdout);
    });

    BenchVerdict verdict;
    const double startGoal = documents >= kLargeArchive ? kLargeStartRatioGoal : kStartRatioGoal;
    verdict.AtMostFloor("start to listening, cold", startRatio, startGoal,
                        "a process that opens the same database and its texts, reads their schema and listens on a "
                        "loopback port, cold too",
                        start, startFloor, "s");
    const double listGoal = documents >= kLargeArchive ? kLargeListRatioGoal : kListRatioGoal;
    verdict.AtMostFloor("first list, cold", ratio, listGoal,
                        "the database's file read in order, then the same rows by SQL written from the schema, each "
                        "table read in the order its rows lie, on a cold connection of its own",
                        list, bare, "s");
    if (documents >= kLargeArchive) {
        verdict.AtMostFloor("a started server's first list, warm", warmRatio, kWarmFirstGoal,
                            "the second list of the same connection", warmFirst, warmSecond, "s");
    } else {
        verdict.Information("a started server's first list, warm / the second", warmRatio, "ratio");
        verdict.Information("a started server's first list, warm", warmFirst, "s");
        verdict.Information("the second list of the same connection", warmSecond, "s");
    }
    verdict.Holds("every record listed", complete);
    std::printf("scale: %s|cold first list|%d|%.4f|%.4f|%.1f x floor\n", kProgram, documents, list.Median(),
                bare.Median(), listGoal);
    std::printf("scale: %s|start to listening, cold|%d|%.4f|%.4f|%.1f x floor\n", kProgram, documents,
                start.Median(), startFloor.Median(), startGoal);
    std::printf("scale: %s|first list, warm start|%d|%.4f|%.4f|%s\n", kProgram, documents, warmFirst.Median(),
                warmSecond.Median(), documents >= kLargeArchive ? "1.2 x floor" : "-");
    return verdict.Report(kProgram);
}
