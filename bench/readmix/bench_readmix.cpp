// Twenty clients at once, each doing 5,000 mixed reads (document record,
// folder record, user name) against one document server over loopback TCP,
// as ordinary users whose rights the server works out. Prints the
// operations per second of all clients together and the latency
// percentiles. Target: at least 20,000 operations/s.

#include "varchive.h"
#include "vdocumentserver.h"
#include "vnetsocketio.h"
#include "vsamplearchive.h"
#include "vserversession.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace {

// Not constexpr, because main may replace it from the command line. It has to be final before the
// sessions, latency vectors and threads are made, since each of those loops runs up to it.
int kClients = 20;
constexpr int kOperationsPerClient = 5000;
constexpr int kFolders = 50;
constexpr int kDocumentsPerFolder = 40;
const QString kPassword = QStringLiteral("bench-password");

using Clock = std::chrono::steady_clock;

// The ids the clients draw from. Fill completes it before any thread starts and nothing changes it
// afterwards, so the threads read it without a lock.
struct Archive
{
    QList<int32_t> documents;
    QList<int32_t> folders;
    QList<int32_t> users;
};

Archive Fill(const QString &data)
{
    VArchive::Create(data, QStringLiteral("admin"), kPassword);
    VArchive archive(data);
    VSampleArchive::Fill(archive, kPassword);
    // The INSERT statements below write the same id, 5, as author_id.
    const VCaller admin{5, true};
    Archive made;
    const int32_t top = archive.CreateFolder(archive.RootFolder(), QStringLiteral("Канцелярия"), admin).id;
    VSqlDatabase &db = archive.Database();
    for (int f = 0; f < kFolders; ++f)
        made.folders.append(archive.CreateFolder(top, QStringLiteral("Дело %1").arg(f + 1), admin).id);
    // The documents go straight into the tables: requests would measure the
    // filling, not the reading.
    VSqlTransaction transaction(db);
    // Each document takes two rows, this one and its version number 1 below. With 50 folders of 40
    // documents that makes 4,000 inserts, all in one transaction.
    VSqlStatement document = db.Prepare(
        "INSERT INTO documents(folder_id, name, extension, author_id, created, reg_no, correspondent, category) "
        "VALUES(?1, ?2, '.doc', 5, '2024-01-02T03:04:05', ?3, 'ООО «Поставщик»', 1)");
    VSqlStatement version = db.Prepare(
        "INSERT INTO versions(document_id, number, parent_number, author_id, created, file_time, size, crc, edition) "
        "VALUES(?1, 1, 0, 5, '2024-01-02T03:04:05', '2024-01-02T03:04:05', 1000, 0, 0)");
    int n = 0;
    for (const int32_t folder : std::as_const(made.folders)) {
        for (int d = 0; d < kDocumentsPerFolder; ++d) {
            // Runs on across folders, so no name or registration number repeats: the second folder
            // starts at 41.
            ++n;
            document.Bind(1, folder).Bind(2, QStringLiteral("Письмо № %1").arg(n)).Bind(3, QString::number(n));
            document.Run();
            // SQLite takes new bindings only once a statement that has run is reset, and both
            // statements are reused for every document.
            document.Reset();
            // Read before the version row goes in, as that insert may move the connection's last
            // row id.
            const int32_t id = static_cast<int32_t>(db.LastInsertId());
            version.Bind(1, id);
            version.Run();
            version.Reset();
            made.documents.append(id);
        }
    }
    transaction.Commit();
    for (const VArchiveUser &user : archive.Users())
        made.users.append(user.id);
    return made;
}

// Takes the value at index p * size, rounded down and held to the last element: of 100,000 samples
// the median is the one at index 50,000. The samples must be sorted in ascending order and there
// must be at least one.
double Percentile(std::vector<double> &sorted, double p)
{
    const size_t at = std::min(sorted.size() - 1, static_cast<size_t>(p * sorted.size()));
    return sorted[at];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A different number of clients may be given, to see how the server scales.
    if (argc > 1)
        kClients = std::max(1, atoi(argv[1]));
    QTemporaryDir work;
    const QString data = work.filePath(QStringLiteral("archive"));
    const Archive archive = Fill(data);

    VDocumentServer::Options options;
    options.dataFolder = data;
    options.listenAddress = QStringLiteral("127.0.0.1");
    // Port 0 lets the system choose a free port; the clients ask server.Port() for it after Start.
    options.port = 0;
    VDocumentServer server(options);
    server.Start();

    // Every client logs in first; the clock starts when all are ready.
    std::vector<std::unique_ptr<VNetSocketIO>> transports;
    // Declared after the transports so that it is destroyed before them: each session is built on
    // a raw pointer to its transport.
    std::vector<std::unique_ptr<VServerSession>> sessions;
    for (int c = 0; c < kClients; ++c) {
        auto io = std::make_unique<VNetSocketIO>();
        io->Open(QStringLiteral("127.0.0.1"), server.Port(), 0);
        auto session = std::make_unique<VServerSession>(io.get());
        VRequestStatus status;
        int32_t id = 0, handle = 0;
        // Odd clients share one account and even ones the other, ten each with twenty clients.
        const QString user = c % 2 ? QStringLiteral("ivanov") : QStringLiteral("petrova");
        if (!session->Login(user, kPassword, 1, 260, id, handle, status)) {
            std::fprintf(stderr, "login: %s\n", qPrintable(status.GetText()));
            return 1;
        }
        // Moving the unique_ptr leaves the transport at the same address, so the session's pointer
        // to it still holds.
        transports.push_back(std::move(io));
        sessions.push_back(std::move(session));
    }

    // One vector per client, all made before the threads start. Each thread appends to its own
    // only, so no lock is needed and the references stay valid.
    std::vector<std::vector<double>> latencies(kClients);
    std::atomic<int> failures{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back([&, c] {
            // A fixed seed per client repeats the same choices on every run, while differing from
            // client to client.
            std::mt19937 random(1234u + c);
            VServerSession &session = *sessions[c];
            std::vector<double> &mine = latencies[c];
            // Reserved up front so that growing the vector does not disturb the run.
            mine.reserve(kOperationsPerClient);
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < kOperationsPerClient; ++i) {
                VRequestStatus status;
                const auto start = Clock::now();
                bool ok = false;
                // The three kinds take turns: of 5,000 operations, 1,667 are documents, 1,667
                // folders and 1,666 user names.
                switch (i % 3) {
                case 0: {
                    VDocumentRecord document;
                    ok = session.GetDocument(archive.documents[random() % archive.documents.size()], 0, document, status);
                    break;
                }
                case 1: {
                    VFolderRecord folder;
                    ok = session.GetFolder(archive.folders[random() % archive.folders.size()], folder, status);
                    break;
                }
                default: {
                    QString name;
                    ok = session.GetUserName(archive.users[random() % archive.users.size()], name, status);
                    break;
                }
                }
                // Recorded for failed requests too, so they count in the rate and the percentiles
                // as well as in failures.
                mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
                if (!ok)
                    ++failures;
            }
        });
    }
    // Taken before the flag is raised, so no request can start outside the measured time.
    const auto begin = Clock::now();
    go = true;
    for (std::thread &thread : threads)
        thread.join();
    // Ends with the slowest client. The joins also make every latency vector complete before it is
    // read below.
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();

    std::vector<double> all;
    for (const auto &mine : latencies)
        all.insert(all.end(), mine.begin(), mine.end());
    std::sort(all.begin(), all.end());
    const double total = static_cast<double>(all.size());
    std::printf("%d clients x %d mixed reads (document, folder, user name), %lld documents in %d folders:\n",
                kClients, kOperationsPerClient, static_cast<long long>(archive.documents.size()), kFolders);
    std::printf("  %.0f operations in %.3f s: %.0f operations/s\n", total, seconds, total / seconds);
    std::printf("  latency: median %.0f us, 99th percentile %.0f us, worst %.0f us\n", Percentile(all, 0.5),
                Percentile(all, 0.99), all.back());
    std::printf("  failed operations: %d\n", failures.load());
    std::printf("target: at least 20000 operations/s\n");

    // The sessions log out while the server still runs to answer them.
    for (auto &session : sessions) {
        VRequestStatus status;
        session->Logout(status);
    }
    server.Stop();
    // Only failed requests affect the exit status; the rate is printed beside its target for the
    // reader to compare.
    return failures.load() == 0 ? 0 : 1;
}
