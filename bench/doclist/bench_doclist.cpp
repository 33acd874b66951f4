// Lists a folder of 100,000 documents (--documents N for another size; the
// scale run takes 10,000, 100,000 and 1,000,000) with operation 242 through
// VServerSession and the document server over loopback TCP, end to end, with
// the client in a process of its own (this program with --client), a new one
// every round, kept off the server's processor, and measures the time of
// each round, three lists a round at the least (more for a smaller
// archive). Beside each list, the floor: the least the same work costs, the
// same rows with the fields of their records read by SQL written from the
// archive's schema (SQLite's C interface on a connection of its own that
// maps the whole file, each value of each row looked up once and read,
// nothing packed) on the server's processor while the list's bytes are
// answered over a bare loopback socket to a reader off that processor, both
// at once as the server reads and sends. What the list takes above
// the floor is the design's share (the archive's reading, the rights, the
// packing of records, the protocol): printed beside it, with the rows walked
// by the archive's own VisitFolderDocumentRows for the reader's comparison.
//
// The server's memory is measured over a connection of its own per round,
// opened, logged in, listed and closed, with the memory the process freed
// given back to the system before and after, so that neither a buffer kept
// from an earlier list nor freed memory the allocator held hides what the
// list takes: the peak the list raises the resident memory by, against the
// rows' bytes held once, and what stays resident once the connection is
// gone, per listed document, the least of three a round (one at a million
// documents); the empty folder's the most of as many. Beside it in each round, the same for a connection that lists
// an empty folder: what a connection takes whatever it lists (its thread,
// its buffers, the login), which is a fifth of the rows of 10,000 documents
// held once.
//
// Goals, each set for the size of the archive: the list within a multiple
// of its floor that a list twice as slow fails; the peak within a multiple
// of that of the same connection listing an empty folder that a peak twice
// as high fails, as the rows are sent as they are read and never held;
// and what stays below a few bytes per listed document.

#include "benchfigures.h"
#include "benchfloors.h"
#include "benchmemory.h"
#include "benchsetup.h"
#include "benchsql.h"

#include "varchive.h"
#include "vdocumentserver.h"
#include "vnetsocketio.h"
#include "vserversession.h"
#include "vsqlite.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>

namespace {

constexpr int kDefaultDocuments = 100000;
constexpr int kRounds = 5;
// The lists a round makes, each beside its floor, at the least: one a
// round wandered by two times on a busy machine (rounds spread 210 %). A
// smaller archive lists more times, so a round's lists take about as long
// as listing this many documents (a list of 10,000 is a few hundredths of
// a second, where a wake-up a round late is a third of the figure).
constexpr int kListsPerRound = 3;
constexpr int kDocumentsListedPerRound = 300000;
// A fresh connection's peak is taken this many times a round, the least
// kept, below a million documents; at a million a list takes seconds and
// one peak a round stays within a tenth of the others.
constexpr int kPeaksPerRound = 3;
constexpr int kMillion = 1000000;
// The list over its floor (the rows of the records by SQL written from the
// schema, each value looked up once, while its bytes go over a bare
// socket), the median of a run, 2026-12-18: 1.14 and 1.20 at 10,000
// documents (thirty lists a round), 1.29, 1.43 and 1.44 at 100,000 (three),
// load 10-11; 1.43 at a million at load 10-12, 1.87 and 1.96 at load
// 24-28, where the client (its reading of a million records, in a process
// of its own on the busy processors) is what the list waits for, rounds
// 1.35-2.7. Each goal lies
// above every median seen at its size and below 1.8 times the least, so a
// list taking twice its time fails it. (Before: 2.3 below a million and
// 1.3 at a million against a floor that ran the server's own statements
// and read each value with two or three calls, 15-30 % slower than this
// one; against this floor a list twice as slow at 10,000 passed 2.3.)
constexpr BenchSizeGoals kFloorRatioGoals{2, 2, 2.2};
// The server's peak while a fresh connection lists, over the most the same
// connection took listing an empty folder (its thread, its buffers, the
// login) in the same run, the rows never held. The empty folder's
// connection takes 0.52 MB in most tries and 0.34 MB in some; the list's
// peak is 0.63 MB at 10,000 and 100,000 documents in every run, and at a
// million 0.27, 0.65 or 0.91 MB from one run to the next (two runs, one and
// one), 2026-12-18: the ratio 1.18-1.23 at 10,000 and 100,000, 0.50-1.73 at
// a million. Each goal passes every run seen and fails a peak twice as high
// in every run but those at a million where the list's peak lay at 0.27
// MB; a list holding a hundredth of its rows (2.5 MB at a million) fails at
// every size. (Before: 4 against each round's empty folder, 0.5-3.5, which
// a doubled peak passed; one round's empty folder once took 0.02 MB, a
// ratio of thirteen.)
constexpr BenchSizeGoals kPeakToEmptyGoals{1.6, 1.6, 2};
// What may stay resident per listed document after the connection closed.
constexpr double kKeptBytesPerDocumentGoal = 8;

// The list's rows as the archive's schema has them, written from it: each
// document of the folder with its active version, the fields of a document
// record and no more, then those linked into the folder from elsewhere.
const QByteArrayList kFloorSql{
    BenchActiveDocumentSelect() + "WHERE d.folder_id = ?1",
    BenchActiveDocumentSelect("document_links l JOIN documents d ON d.id = l.document_id")
        + "WHERE l.folder_id = ?1 AND d.folder_id <> ?1"};

// The floor's connection maps the whole file: the stock gigabyte stops
// short of a larger archive, whose pages past it are read with a system
// call and a copy each.
int64_t WholeFileBytes(const QString &path)
{
    return std::min<int64_t>(QFile(path).size() + (int64_t(64) << 20), 0x7fff0000);
}

// The peak mark starts again at the present size.
bool ResetPeak()
{
    QFile control(QStringLiteral("/proc/self/clear_refs"));
    return control.open(QIODevice::WriteOnly) && control.write("5") == 1;
}

// The resident size in kB once the memory the process freed is given back.
int64_t TrimmedRssKb()
{
    malloc_trim(0);
    return BenchStatusKb("VmRSS:");
}

// The client's answer to one line: seconds and number of records.
QList<QByteArray> Ask(QProcess &client, const char *line)
{
    client.write(line);
    client.waitForBytesWritten();
    QByteArray answer;
    while (!answer.contains('\n') && client.waitForReadyRead(120000))
        answer += client.readAll();
    return answer.trimmed().split(' ');
}

// Lists the folder once per line read from stdin and prints the seconds and
// the number of records: "list" over the session held since the start,
// "fresh" over a connection of its own, logged in and out around the list,
// "empty" the same with the empty folder.
int RunClient(int port, int32_t folder, int32_t emptyFolder)
{
    VNetSocketIO io;
    io.Open(QStringLiteral("127.0.0.1"), port, 0);
    VServerSession session(&io);
    VRequestStatus status;
    if (!BenchSessionLogIn(session)) {
        std::printf("login refused\n");
        return 1;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        const int32_t listed = line == "empty" ? emptyFolder : folder;
        const auto list = [&](VServerSession &over) {
            VDocumentRecordArray documents;
            const auto start = std::chrono::steady_clock::now();
            over.GetFolderDocumentList(listed, documents, status);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("%.6f %lld\n", seconds, static_cast<long long>(documents.size()));
        };
        if (line == "fresh" || line == "empty") {
            VNetSocketIO freshIo;
            freshIo.Open(QStringLiteral("127.0.0.1"), port, 0);
            VServerSession fresh(&freshIo);
            if (!BenchSessionLogIn(fresh)) {
                std::printf("login refused\n");
                return 1;
            }
            list(fresh);
            fresh.Logout(status);
        } else {
            list(session);
        }
        std::fflush(stdout);
    }
    session.Logout(status);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 6 && !std::strcmp(argv[1], "--client")) {
        BenchKeepOffProcessor(std::atoi(argv[5]));
        return RunClient(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    }
    const int documents = BenchDocumentsArgument(argc, argv, kDefaultDocuments, 1000, "bench_doclist");
    if (documents == 0)
        return 2;
    QTemporaryDir work;
    const QString data = BenchCreateArchive(work);
    int32_t folder = 0, emptyFolder = 0;
    {
        VArchive archive(data);
        const VCaller admin{archive.FindSubject(QStringLiteral("admin")), true};
        folder = archive.CreateFolder(archive.RootFolder(), QStringLiteral("Письма"), admin).id;
        emptyFolder = archive.CreateFolder(archive.RootFolder(), QStringLiteral("Пустая"), admin).id;
        // Filled straight into the tables: as many requests would measure
        // the filling, not the listing.
        VSqlDatabase &db = archive.Database();
        VSqlTransaction transaction(db);
        BenchDocumentRows rows(db);
        for (int i = 1; i <= documents; ++i) {
            const int32_t id = 1000 + i;
            rows.Add(id, folder, i, i, int32_t(1000 + i % 50000));
        }
        transaction.Commit();
    }
    // The server's threads and the floor keep to one processor, the client
    // to the others. Left to the system, the client and the thread serving
    // it often shared one processor and took turns at what otherwise runs
    // side by side: the list's time came in two levels, 0.145 s or 0.235 s
    // for 100,000 documents, the same for every round of one client process.
    const int serverProcessor = BenchKeepToOneProcessor();
    VDocumentServer::Options options = BenchServerOptions(data);
    VDocumentServer server(options);
    server.Start();

    // A client process of its own for every round. Its first list pays for
    // the new connection's thread and is not counted.
    std::unique_ptr<QProcess> client;
    const auto startClient = [&] {
        if (client) {
            client->closeWriteChannel();
            client->waitForFinished();
        }
        client = std::make_unique<QProcess>();
        client->start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--client"), QString::number(server.Port()), QString::number(folder),
                       QString::number(emptyFolder), QString::number(serverProcessor)});
        if (!client->waitForStarted()) {
            std::fprintf(stderr, "bench_doclist: the client did not start\n");
            std::exit(2);
        }
        return Ask(*client, "list\n").value(1).toLongLong() == documents;
    };
    // The archive's own walk of the rows, for comparison, through an archive
    // of its own as a server thread reads.
    VArchive walkArchive(data);
    const VCaller walkCaller{walkArchive.FindSubject(QStringLiteral("admin")), true};
    // The floor: the list's two selects (its own documents and those linked
    // in) on a bare connection, and the answer's bytes (the count and the
    // packed records) over a bare socket whose answering thread shares the
    // server's processor.
    const QString databasePath = VArchive::DatabasePath(data);
    BenchBareSql bareSql(databasePath, WholeFileBytes(databasePath));
    const QByteArrayList &listSql = kFloorSql;
    const int64_t answerBytes = walkArchive.FolderDocumentListSize(folder, walkCaller).bytes;
    BenchBareSocket bareSocket;
    std::printf("folder of %d documents, operation 242 end to end, client in its own process:\n", documents);
    if (serverProcessor >= 0)
        std::printf("  the server, the bare SQL and the bare socket's sender on processor %d, the client and the "
                    "bare socket's reader on the others\n",
                    serverProcessor);
    // The first list of the held session and the first of a connection
    // beside it leave what every later one finds (the server's threads and
    // their allocator's arenas, the archive's first reading): made once
    // before the rounds.
    bool complete = startClient();
    complete = complete && Ask(*client, "fresh\n").value(1).toLongLong() == documents;
    complete = complete && Ask(*client, "empty\n").value(1).toLongLong() == 0;
    // The rows held once: every value's stored bytes, a number as the eight
    // bytes it takes.
    int64_t rowsBytes = 0;
    for (const QByteArray &sql : listSql)
        rowsBytes += bareSql.Values(sql, {folder}).bytes;
    BenchFigures seconds, floor, sqlFloor, socketFloor, walk, ratio, share, peakShare, keptPerDocument, peakMb,
        emptyMb, aboveEmptyMb;
    std::vector<double> peaks, emptyPeaks; // each round's, MB
    bool measurable = true;
    const int listsPerRound = std::max(kListsPerRound, kDocumentsListedPerRound / documents);
    const int peaksPerRound = documents >= kMillion ? 1 : kPeaksPerRound;
    // The memory figures lie near zero, where their spread says nothing of
    // the noise: only the times decide whether the rounds are run again.
    BenchRounds(kRounds, {&seconds, &floor, &ratio}, [&](int round) {
        if (round == 0) {
            sqlFloor.Clear();
            socketFloor.Clear();
            walk.Clear();
            share.Clear();
        }
        if (round == 0) {
            peakShare.Clear();
            keptPerDocument.Clear();
            peakMb.Clear();
            emptyMb.Clear();
            aboveEmptyMb.Clear();
            peaks.clear();
            emptyPeaks.clear();
        }
        if (round > 0)
            complete = startClient() && complete;
        // Read once untimed first: SQLite's own mapping of the file is
        // dropped whenever another connection has written (the login of
        // the round), and the server's shared mapping stays; the floor is
        // the read from a mapping faulted in.
        for (const QByteArray &sql : listSql)
            bareSql.Values(sql, {folder});
        // The round lists listsPerRound times, each beside its floor in
        // turn, and judges the sums.
        double time = 0;
        double floorTime = 0;
        double sqlTime = 0;
        double socketTime = 0;
        long long records = 0;
        for (int i = 0; i < listsPerRound; ++i) {
            BenchInTurn(
                round + i,
                [&] {
                    const QList<QByteArray> fields = Ask(*client, "list\n");
                    time += fields.value(0).toDouble();
                    records = fields.value(1).toLongLong();
                    complete = complete && records == documents;
                },
                [&] {
                    // The rows read and the bytes sent at once, as the
                    // server sends the records of the rows it has read
                    // while it reads on: the floor ends when both have.
                    // (Added one after the other they made a floor the list
                    // "beat", 0.85-0.93.)
                    int64_t bareRows = 0;
                    const auto floorStart = std::chrono::steady_clock::now();
                    std::thread reader([&] {
                        BenchKeepOffProcessor(serverProcessor);
                        socketTime += bareSocket.Request(answerBytes);
                    });
                    for (const QByteArray &sql : listSql) {
                        const BenchBareSql::Read read = bareSql.Values(sql, {folder});
                        bareRows += read.rows;
                        sqlTime += read.seconds;
                    }
                    reader.join();
                    floorTime += std::chrono::duration<double>(std::chrono::steady_clock::now() - floorStart).count();
                    complete = complete && bareRows == documents;
                });
        }
        seconds.Add(time / listsPerRound);
        floor.Add(floorTime / listsPerRound);
        sqlFloor.Add(sqlTime / listsPerRound);
        socketFloor.Add(socketTime / listsPerRound);
        ratio.Add(floorTime > 0 ? time / floorTime : 99);
        share.Add(time > 0 ? std::max(0.0, time - floorTime) / time : 0);
        const auto walkStart = std::chrono::steady_clock::now();
        int64_t walked = 0;
        int64_t walkedBytes = 0;
        walkArchive.VisitFolderDocumentRows(folder, walkCaller, [&](const VSqlStatement &row) {
            // Each value as it is stored: texts as their bytes, numbers as
            // numbers.
            for (int c = 0; c < row.ColumnCount(); ++c)
                walkedBytes += row.StoredType(c) == SQLITE_TEXT ? row.TextBytes(c).size() : row.Int64(c) != 0;
            ++walked;
        });
        walk.Add(std::chrono::duration<double>(std::chrono::steady_clock::now() - walkStart).count());
        complete = complete && walked == documents && walkedBytes > 0;

        // A fresh connection's peak growth over the trimmed resident size,
        // and what stays once it is gone (kB); which folder it lists.
        struct Growth
        {
            int64_t peak = -1, kept = 0;
        };
        const auto fresh = [&](const char *line, long long expected) {
            Growth growth;
            const int64_t before = TrimmedRssKb();
            const bool peakReset = ResetPeak();
            const QList<QByteArray> answer = Ask(*client, line);
            const int64_t peak = peakReset ? BenchStatusKb("VmHWM:") : -1;
            complete = complete && answer.value(1).toLongLong() == expected;
            // The server's side of the closed connection ends on its own thread.
            int64_t after = TrimmedRssKb();
            for (int wait = 0; wait < 20 && after > before; ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                after = TrimmedRssKb();
            }
            measurable = measurable && peak >= 0 && before > 0;
            growth.peak = std::max<int64_t>(0, peak - before);
            growth.kept = after - before;
            return growth;
        };
        // kPeaksPerRound of each, which goes first alternating as for the
        // times. The list's least peak is kept, as what else the process
        // does meanwhile (its threads' stacks and arenas touched anew) only
        // ever adds to a peak; the empty folder's most, as its connection
        // takes 0.52 MB in most tries and 0.34 MB in some, and the floor is
        // what a connection takes whatever it lists.
        Growth listed, empty;
        for (int i = 0; i < peaksPerRound; ++i) {
            Growth oneListed, oneEmpty;
            BenchInTurn(
                round + i, [&] { oneListed = fresh("fresh\n", documents); }, [&] { oneEmpty = fresh("empty\n", 0); });
            listed.peak = i == 0 ? oneListed.peak : std::min(listed.peak, oneListed.peak);
            listed.kept = i == 0 ? oneListed.kept : std::min(listed.kept, oneListed.kept);
            empty.peak = i == 0 ? oneEmpty.peak : std::max(empty.peak, oneEmpty.peak);
        }
        const double peakBytes = double(listed.peak) * 1024;
        const double emptyBytes = double(empty.peak) * 1024;
        peakShare.Add(std::max(0.0, peakBytes - emptyBytes) / double(rowsBytes));
        keptPerDocument.Add(double(listed.kept) * 1024 / documents);
        peakMb.Add(peakBytes / 1048576);
        emptyMb.Add(emptyBytes / 1048576);
        aboveEmptyMb.Add(std::max(0.0, peakBytes - emptyBytes) / 1048576);
        peaks.push_back(peakBytes / 1048576);
        emptyPeaks.push_back(emptyBytes / 1048576);
        std::printf("  round %d: %6.3f s (floor %6.3f s), %lld records; fresh connection: server peak growth "
                    "%.2f MB (listing nothing %.2f MB), rows held once %.1f MB, kept %+.1f MB\n",
                    round + 1, seconds.Last(), floor.Last(), records, peakBytes / 1048576, emptyBytes / 1048576,
                    double(rowsBytes) / 1048576, double(listed.kept) / 1024);
    });
    client->closeWriteChannel();
    client->waitForFinished();
    server.Stop();

    BenchVerdict verdict;
    const double floorRatioGoal = kFloorRatioGoals.At(documents);
    verdict.AtMost("list time / bare SQL beside bare socket", ratio, floorRatioGoal, "ratio",
                   "ratio to its floor measured beside it: the same rows read by the bare SQL while the same "
                   "bytes go over a bare loopback socket");
    verdict.Information("list time", seconds, "s");
    verdict.Information("floor: bare SQL beside bare socket", floor, "s");
    verdict.Information("  the same rows by the bare SQL", sqlFloor, "s");
    verdict.Information("  the same bytes over a bare socket", socketFloor, "s");
    verdict.Information("the design's share of the list", share, "share");
    verdict.Information("rows walked by the archive's own reading", walk, "s");
    verdict.Information("server peak growth, fresh connection", peakMb, "MB");
    verdict.Information("the same, listing an empty folder", emptyMb, "MB");
    verdict.Information("the listed rows held once", double(rowsBytes) / 1048576, "MB");
    verdict.Holds("server memory measurable", measurable);
    // Each round's peak over the most the empty folder's connection took in
    // the run: a round whose empty folder's connection happened to take
    // next to nothing made a ratio of thirteen.
    BenchFigures peakToEmpty;
    const double emptyMost = peaks.empty() ? 0 : *std::max_element(emptyPeaks.begin(), emptyPeaks.end());
    for (const double peak : peaks)
        peakToEmpty.Add(emptyMost > 0 ? peak / emptyMost : 99);
    verdict.AtMost("server peak growth / an empty folder's", peakToEmpty, kPeakToEmptyGoals.At(documents), "ratio",
                   "ratio to the floor measured beside it: the most the same fresh connection took listing an "
                   "empty folder in the run");
    verdict.Information("server peak above an empty list's", aboveEmptyMb, "MB");
    verdict.Information("the same / the rows held once", peakShare, "share");
    verdict.AtMost("kept after the connection, per document", keptPerDocument, kKeptBytesPerDocumentGoal, "bytes",
                   "floor 0 (nothing stays); one allocation kept per listed document shows as 16 or more");
    verdict.Holds("every record listed", complete);
    // The scale run's table: name, documents, median seconds, floor, goal.
    std::printf("scale: bench_doclist|folder list|%d|%.4f|%.4f|%.2f x floor\n", documents, seconds.Median(),
                floor.Median(), floorRatioGoal);
    return verdict.Report("bench_doclist");
}
