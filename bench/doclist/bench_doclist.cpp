// Lists a folder of 100,000 documents (--documents N for another size; the
// scale run takes 10,000, 100,000 and 1,000,000) with operation 242 through
// VServerSession and the document server over loopback TCP, end to end, with
// the client in a process of its own (this program with --client), and
// measures the time of each round and how far the server's resident memory
// rises above where it stood before the request. Beside each round, the
// floor: the same rows read straight from SQLite by the archive in this
// process, every column of each taken, nothing packed or sent. Goals: the
// list within 1.3 times its floor, and the server's peak growth under
// 50 MB.

#include "benchfigures.h"
#include "benchsetup.h"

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

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

constexpr int kDefaultDocuments = 100000;
constexpr int kRounds = 5;
// The list may take this many times the bare read of its rows.
constexpr double kFloorRatio = 1.3;

// A field of /proc/self/status in kB.
int64_t StatusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The peak mark starts again at the present size.
bool ResetPeak()
{
    QFile control(QStringLiteral("/proc/self/clear_refs"));
    return control.open(QIODevice::WriteOnly) && control.write("5") == 1;
}

// Lists the folder once per line read from stdin; prints the seconds and the
// number of records.
int RunClient(int port, int32_t folder)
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
        VDocumentRecordArray documents;
        const auto start = std::chrono::steady_clock::now();
        session.GetFolderDocumentList(folder, documents, status);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%.6f %lld\n", seconds, static_cast<long long>(documents.size()));
        std::fflush(stdout);
    }
    session.Logout(status);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && !std::strcmp(argv[1], "--client"))
        return RunClient(std::atoi(argv[2]), std::atoi(argv[3]));
    const int documents = BenchDocumentsArgument(argc, argv, kDefaultDocuments, 1000, "bench_doclist");
    if (documents == 0)
        return 2;
    QTemporaryDir work;
    const QString data = BenchCreateArchive(work);
    int32_t folder = 0;
    {
        VArchive archive(data);
        const VCaller admin{archive.FindSubject(QStringLiteral("admin")), true};
        folder = archive.CreateFolder(archive.RootFolder(), QStringLiteral("Письма"), admin).id;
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
    VDocumentServer::Options options = BenchServerOptions(data);
    VDocumentServer server(options);
    server.Start();

    QProcess client;
    client.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--client"), QString::number(server.Port()), QString::number(folder)});
    if (!client.waitForStarted()) {
        std::fprintf(stderr, "bench_doclist: the client did not start\n");
        return 2;
    }
    // The floor reads through an archive of its own, as a server thread does.
    VArchive floorArchive(data);
    const VCaller floorCaller{floorArchive.FindSubject(QStringLiteral("admin")), true};
    std::printf("folder of %d documents, operation 242 end to end, client in its own process:\n", documents);
    BenchFigures seconds, growth, floor, ratio;
    bool complete = true;
    BenchRounds(kRounds, {&seconds, &growth, &floor, &ratio}, [&](int round) {
        const int64_t before = StatusKb("VmRSS:");
        const bool peakReset = ResetPeak();
        client.write("list\n");
        client.waitForBytesWritten();
        QByteArray answer;
        while (!answer.contains('\n') && client.waitForReadyRead(120000))
            answer += client.readAll();
        const int64_t peak = peakReset ? StatusKb("VmHWM:") : -1;
        const QList<QByteArray> fields = answer.trimmed().split(' ');
        const double time = fields.value(0).toDouble();
        const long long records = fields.value(1).toLongLong();
        complete = complete && records == documents;
        seconds.Add(time);
        const auto floorStart = std::chrono::steady_clock::now();
        int64_t floorRows = 0, floorBytes = 0;
        floorArchive.VisitFolderDocumentRows(folder, floorCaller, [&](const VSqlStatement &row) {
            // Each value as it is stored: texts as their bytes, numbers as
            // numbers.
            for (int c = 0; c < row.ColumnCount(); ++c)
                floorBytes += row.StoredType(c) == SQLITE_TEXT ? row.TextBytes(c).size() : row.Int64(c) != 0;
            ++floorRows;
        });
        const double floorTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - floorStart).count();
        complete = complete && floorRows == documents && floorBytes > 0;
        floor.Add(floorTime);
        ratio.Add(floorTime > 0 ? time / floorTime : 99);
        if (peak >= 0)
            growth.Add((peak - before) / 1024.0);
        std::printf("  round %d: %6.3f s (floor %6.3f s), %lld records, server peak growth %s\n", round + 1, time,
                    floorTime, records,
                    peak >= 0 ? qPrintable(QStringLiteral("%1 MB").arg((peak - before) / 1024.0, 0, 'f', 1))
                              : "not measurable here");
    });
    client.closeWriteChannel();
    client.waitForFinished();
    server.Stop();

    BenchVerdict verdict;
    verdict.AtMost("list time / its rows read from SQLite", ratio, kFloorRatio, "ratio");
    verdict.Information("list time", seconds, "s");
    verdict.Information("its rows read from SQLite (the floor)", floor, "s");
    if (!growth.Empty())
        verdict.AtMost("server peak memory growth", growth, 50, "MB");
    else
        verdict.Holds("server peak memory growth measurable", false);
    verdict.Holds("every record listed", complete);
    // The scale run's table: name, documents, median seconds, floor, goal.
    std::printf("scale: bench_doclist|folder list|%d|%.4f|%.4f|%.2f x floor\n", documents, seconds.Median(),
                floor.Median(), kFloorRatio);
    return verdict.Report("bench_doclist");
}
