// The document server's start and its first folder list on a cold archive:
// the search benchmark's archive of N documents (--documents N, 100,000
// without; the scale run takes 10,000, 100,000 and 1,000,000, after
// bench_search has made each), every file of it dropped from the page cache
// before each round (posix_fadvise DONTNEED after a sync: it needs no root
// and works on any file this user may read, in CI as on a developer's
// machine; no process maps the archive meanwhile, so nothing keeps its
// pages).
//
// Each round, twenty times at 10,000 documents, ten at 100,000 and five at
// a million, in turn with its floors: the real server program is started
// cold on the archive and timed to its line saying it listens; then a
// client in this process logs in and lists the folder of the N documents
// (operation 242), timed from the request to the last record. The round
// judges the least of its starts and of its lists, each beside the least
// of its floor's: on a busy machine the mean of a few cold starts is
// mostly the luck of the scheduler and of the disk's other readers, while
// the least is the start when neither got in its way, on both sides alike.
// The floor of the start: a program of its own (bench_coldstart_floor, SQLite
// and the C library alone) that opens the same database and its texts,
// reads their schema and listens on a loopback port, timed the same way.
// The floor of the list: the same rows (the folder's documents, their
// versions, and those linked in) with the fields of their records, read by
// SQL written from the schema on a bare SQLite connection, cold too, each
// table read in the order its rows lie in the file and each value looked
// up once, timed from opening the database to the last row: the file read
// once from its start in large reads, then mapped as the server maps it.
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
#include <algorithm>
#include <vector>

namespace {

constexpr const char *kProgram = "bench_coldstart";
constexpr int kDefaultDocuments = 100000;
// Goals, each a ratio to its floor measured beside it in the same round,
// 2026-12-18; each lies above every median seen at its size and below 1.8
// times the least (a median twice the least, missing by more than the 10 %
// of noise a verdict forgives, fails). The start, the least of a round's
// starts beside the least of its floor's: 2.56-3.05 times its floor at
// every size quiet (24-26 ms against 8-10 ms; four runs); beside a CI run
// and another benchmark run, 2.05-3.19 at 10,000, 3.05-3.68 at 100,000
// (56-104 ms against 10-33 ms: the server, the larger program, loses more
// to a busy machine) and 2.43-2.74 at a million. Judged by the means of
// five it came at 2.2-3.7, and once, at a million on a busy machine, at
// 3.63 against the 3.5 it then had: a mean of five cold starts carries
// whichever of them waited behind another program. The cold list, the
// least of a round's against a floor that reads the fields of the records
// with each value looked up once: 0.83-0.93 at 10,000 quiet and 0.79-0.84
// busy (with five a round it came at 0.65 in one busy run and 1.28 in
// another, hence twenty there); 1.06-1.17 at 100,000 quiet and 0.93-1.07
// busy; 1.21-1.23 at a million quiet (1.53-1.58 s against 1.25-1.30 s)
// and 1.20-1.22 busy, 1.81 once at load 13-18 (the client's building of a
// million records in this process is what the list waits for on a busy
// machine); by the means of five, 0.64-1.19 at 10,000, 0.88-1.21 at
// 100,000 and 1.39-1.91 at a million.
// A started server's first list on a warm cache: 0.89-1.05 of the second
// at a million (3.3 s), 0.92 and 0.95 at load 10-28; below, a first list
// still pays a few tens of milliseconds more (1.4-2.2 at 10,000, 1.2-1.7
// at 100,000), so the goal holds from a million on.
constexpr int kLargeArchive = 1000000;
constexpr BenchSizeGoals kStartRatioGoals{3.6, 4, 4};
constexpr BenchSizeGoals kListRatioGoals{1.15, 1.5, 2.1};
constexpr double kWarmFirstGoal = 1.2;
// A start is a few hundredths of a second, and so is its floor's: one of
// each is mostly the luck of the scheduler on a busy machine (their ratio
// 1.5 to 5.3 from one run to the next), so a round starts each this many
// times, cold, in turn, and judges the least of each. The list of 10,000
// is itself a few hundredths (17-36 ms beside a CI run, its floor 20-31
// ms): with five a round its ratio still came at 0.65 in one busy run and
// 1.28 in another, so the smaller archives take more.
constexpr BenchSizeGoals kStartsPerRound{20, 10, 5};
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

// The least of the seconds; negative when one of them did not come (a
// start that never listened, a list that failed).
double Least(const std::vector<double> &seconds)
{
    double least = -1;
    for (const double one : seconds) {
        if (one <= 0)
            return -1;
        least = least < 0 ? one : std::min(least, one);
    }
    return least;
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

// The rows of the folder's list as the schema has them, the fields of its
// records and no more, each table read in the order its rows lie: the
// documents at home in the folder, the versions of those documents, and
// the documents linked into it with their versions. The first and the last
// give one row a listed document.
const QByteArray kFloorDocumentsSql =
    QByteArray("SELECT ") + kBenchDocumentFields + " FROM documents d NOT INDEXED WHERE d.folder_id = ?1";
const QByteArray kFloorVersionsSql = QByteArray("SELECT ") + kBenchVersionFields
    + " FROM versions v NOT INDEXED WHERE v.document_id IN (SELECT id FROM documents WHERE folder_id = ?1)";
const QByteArray kFloorLinkedSql = QByteArray("SELECT ") + kBenchDocumentFields + ", " + kBenchVersionFields
    + " FROM document_links l JOIN documents d ON d.id = l.document_id "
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

    const int startsPerRound = static_cast<int>(kStartsPerRound.At(documents));
    BenchFigures start, startFloor, startRatio, list, bare, ratio;
    bool complete = true;
    BenchRounds(5, {&startRatio, &list, &bare, &ratio}, [&](int round) {
        // The server started cold and its first list, and the floor's start
        // and cold reading, in turn, startsPerRound times: the round judges
        // the least of each.
        std::vector<double> serverStarts, floorStarts, serverLists, floorLists;
        for (int i = 0; i < startsPerRound; ++i) {
            BenchInTurn(
                round + i,
                [&] {
                    const ServerRound server = RunServer(data, folder, true, 1);
                    complete = complete && server.records == documents && server.list > 0;
                    serverStarts.push_back(server.start);
                    serverLists.push_back(server.list);
                },
                [&] {
                    BenchFiles::DropFromPageCache(data);
                    QProcess floorServer;
                    double floorStart = -1;
                    StartListening(floorServer, QStringLiteral(TESSIVO_FLOOR_SERVER_PROGRAM), {data}, floorStart);
                    Stop(floorServer);
                    floorStarts.push_back(floorStart);
                    BenchFiles::DropFromPageCache(data);
                    QElapsedTimer clock;
                    clock.start();
                    // The database's file read from the disk once in the
                    // order it lies, in large reads, then its rows from the
                    // mapping as the server maps it.
                    ReadInOrder(VArchive::DatabasePath(data));
                    BenchBareSql sql(VArchive::DatabasePath(data));
                    int64_t bareRows = sql.Values(kFloorDocumentsSql, {folder}).rows;
                    const int64_t versions = sql.Values(kFloorVersionsSql, {folder}).rows;
                    bareRows += sql.Values(kFloorLinkedSql, {folder}).rows;
                    floorLists.push_back(clock.nsecsElapsed() / 1e9);
                    complete = complete && versions >= bareRows && bareRows == documents;
                });
        }
        // The round's least start and list beside their floors' least.
        const double starts = Least(serverStarts);
        const double floors = Least(floorStarts);
        const double lists = Least(serverLists);
        const double bareSeconds = Least(floorLists);
        complete = complete && starts > 0 && floors > 0 && lists > 0 && bareSeconds > 0;
        start.Add(starts > 0 ? starts : 99);
        startFloor.Add(floors > 0 ? floors : 99);
        startRatio.Add(starts > 0 && floors > 0 ? starts / floors : 99);
        list.Add(lists > 0 ? lists : 99);
        bare.Add(bareSeconds > 0 ? bareSeconds : 99);
        ratio.Add(bareSeconds > 0 && lists > 0 ? lists / bareSeconds : 99);
        std::printf("  round %d: start to listening %.3f s (floor %.3f s), first list %.3f s (bare SQL %.3f s); "
                    "the least of %d cold starts\n",
                    round + 1, start.Last(), startFloor.Last(), list.Last(), bare.Last(), startsPerRound);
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
    const double startGoal = kStartRatioGoals.At(documents);
    verdict.AtMostFloor("start to listening, cold", startRatio, startGoal,
                        "a process that opens the same database and its texts, reads their schema and listens on a "
                        "loopback port, cold too",
                        start, startFloor, "s");
    const double listGoal = kListRatioGoals.At(documents);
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
    std::printf("scale: %s|cold first list|%d|%.4f|%.4f|%g x floor\n", kProgram, documents, list.Median(),
                bare.Median(), listGoal);
    std::printf("scale: %s|start to listening, cold|%d|%.4f|%.4f|%g x floor\n", kProgram, documents,
                start.Median(), startFloor.Median(), startGoal);
    std::printf("scale: %s|first list, warm start|%d|%.4f|%.4f|%s\n", kProgram, documents, warmFirst.Median(),
                warmSecond.Median(), documents >= kLargeArchive ? "1.2 x floor" : "-");
    return verdict.Report(kProgram);
}
