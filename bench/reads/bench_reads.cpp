// Concurrent reads against one document server over loopback TCP, with the
// clients in processes of their own (this program started again with
// --client), each logged in as a user of its own so every request goes
// through the rights checks, against an archive of 100,000 documents.
//   1. The mix: get document, get folder, user name and now and then the
//      document list of a folder of 100; operations per second and the 99th
//      percentile latency, in interleaved rounds.
//   2. The server's CPU per get-document with one client and with twenty,
//      each beside its floor measured right after it with as many client
//      processes: a bare server whose thread receives each request, reads
//      the same row with a bare SQLite point read and sends the same reply,
//      to clients that run the same client code. The ratio of the two is
//      judged. The floor's two parts are also measured apart (the read in a
//      tight loop, the loopback request and reply by a bare server that
//      reads nothing) and printed: with one client their sum falls well
//      short of the floor, as a thread that wakes for every request reads
//      on cold caches.
// Every refused request is counted and fails the run. Exits non-zero when a
// figure's median misses its goal.

#include "benchfigures.h"

#include "varchive.h"
#include "vbytebuffer.h"
#include "vdocumentserver.h"
#include "vnetsocketio.h"
#include "vprotocol.h"
#include "vserversession.h"
#include "vsqlite.h"
#include "vsqlitemap.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <pthread.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kClients = 20;
constexpr int kFolders = 1000;
constexpr int kDocumentsPerFolder = 100;
constexpr int kFirstDocument = 100000;
const QString kPassword = QStringLiteral("bench-password");

QString UserName(int i)
{
    return QStringLiteral("user%1").arg(i, 2, 10, QLatin1Char('0'));
}

struct Plan
{
    int32_t firstFolder = 0; // folders firstFolder .. firstFolder + kFolders - 1; the first is closed
    QList<int32_t> users;
};

// Folders three deep under the archive, so rights are inherited over a few
// levels; the documents go straight into the tables (filling through
// requests would take longer than the benchmark).
Plan Fill(const QString &data)
{
    Plan plan;
    VArchive archive(data);
    const VCaller admin{archive.FindSubject(QStringLiteral("admin")), true};
    for (int i = 0; i < kClients; ++i)
        plan.users.append(archive.AddUser(UserName(i), kPassword, QStringLiteral("Пользователь %1").arg(i), false));
    int32_t parent = archive.CreateFolder(archive.RootFolder(), QStringLiteral("Отделы"), admin).id;
    parent = archive.CreateFolder(parent, QStringLiteral("Канцелярия"), admin).id;
    QList<int32_t> folders;
    for (int f = 0; f < kFolders; ++f)
        folders.append(archive.CreateFolder(parent, QStringLiteral("Дело %1").arg(f), admin).id);
    for (int f = 1; f < kFolders; ++f) {
        if (folders[f] != folders[0] + f)
            throw std::runtime_error("folder ids are not consecutive");
    }
    plan.firstFolder = folders[0];
    VSqlDatabase &db = archive.Database();
    {
        VSqlTransaction transaction(db);
        VSqlStatement document = db.Prepare(
            "INSERT INTO documents(id, folder_id, name, extension, author_id, created, reg_no, correspondent, "
            "category) VALUES(?1, ?2, ?3, '.doc', 5, '2024-01-02T03:04:05', ?4, 'ООО «Поставщик»', 1)");
        VSqlStatement version = db.Prepare(
            "INSERT INTO versions(document_id, number, parent_number, author_id, created, file_time, size, crc, "
            "edition) VALUES(?1, 1, 0, 5, '2024-01-02T03:04:05', '2024-01-02T03:04:05', ?2, ?3, 1)");
        for (int i = 0; i < kFolders * kDocumentsPerFolder; ++i) {
            const int32_t id = kFirstDocument + i;
            document.Bind(1, id)
                .Bind(2, folders[i / kDocumentsPerFolder])
                .Bind(3, QStringLiteral("Входящее письмо № %1").arg(i))
                .Bind(4, QString::number(i));
            document.Run();
            document.Reset();
            version.Bind(1, id).Bind(2, int32_t(1000 + i % 50000)).Bind(3, uint32_t(0x9E3779B9u * i));
            version.Run();
            version.Reset();
        }
        transaction.Commit();
    }
    QHash<int32_t, VArchiveRightSet> closed;
    closed[VRight::See] = {{VArchive::kAdministratorsGroup, 1}};
    archive.SetObjectRights(QStringLiteral("F%1").arg(plan.firstFolder), closed, admin);
    return plan;
}

// --- a client process ----------------------------------------------------------

// What every client process tells the benchmark: "ready" once connected,
// then it waits for a line on stdin before its first operation; at the end
// "done <operations> <refused>" and one latency in microseconds per line.
void WaitForGo()
{
    std::printf("ready\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);
}

void ReportDone(int operations, int refused, const std::vector<int32_t> &latencies)
{
    std::string out = "done " + std::to_string(operations) + " " + std::to_string(refused) + "\n";
    for (const int32_t latency : latencies)
        out += std::to_string(latency) + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
}

int32_t MicrosecondsSince(std::chrono::steady_clock::time_point start)
{
    return static_cast<int32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
}

// How a client process works: the mix of operations, get-documents only,
// or get-documents only against a bare server, which needs no login.
enum class ClientMode { Mix, Documents, Bare };

// Runs the operations of a client.
int RunClient(int port, const QString &user, int operations, int seed, ClientMode mode, int32_t firstFolder,
              int32_t firstUser, int32_t users)
{
    VNetSocketIO io;
    if (io.Open(QStringLiteral("127.0.0.1"), port, 0) != 0) {
        std::printf("connect refused\n");
        return 1;
    }
    VServerSession session(&io);
    VRequestStatus status;
    int32_t id = 0, handle = 0;
    if (mode != ClientMode::Bare && !session.Login(user, kPassword, 1, 260, id, handle, status)) {
        std::printf("login refused\n");
        return 1;
    }
    const bool documentsOnly = mode != ClientMode::Mix;
    std::mt19937 random(static_cast<unsigned>(seed) * 7919u + 1u);
    // The first folder is closed to the users: nothing in it is asked for.
    const auto openFolder = [&] { return firstFolder + 1 + int32_t(random() % (kFolders - 1)); };
    const auto openDocument = [&] {
        return kFirstDocument + kDocumentsPerFolder + int32_t(random() % ((kFolders - 1) * kDocumentsPerFolder));
    };
    std::vector<int32_t> latencies;
    latencies.reserve(operations);
    WaitForGo();
    int refused = 0;
    bool listChecked = false;
    for (int i = 0; i < operations; ++i) {
        const auto start = std::chrono::steady_clock::now();
        bool ok = true;
        switch (documentsOnly ? 0 : i % 16) {
        case 0: case 3: case 6: case 9: case 12: {
            VDocumentRecord document;
            ok = session.GetDocument(openDocument(), 0, document, status);
            break;
        }
        case 1: case 4: case 7: case 10: case 13: {
            VFolderRecord folder;
            ok = session.GetFolder(openFolder(), folder, status);
            break;
        }
        case 15: {
            const int32_t folder = openFolder();
            if (!listChecked) {
                // The first list is read record by record and checked whole.
                listChecked = true;
                VDocumentRecordArray documents;
                session.GetFolderDocumentList(folder, documents, status);
                ok = documents.size() == kDocumentsPerFolder;
                for (const VDocumentRecord &document : std::as_const(documents))
                    ok = ok && document.GetHFolder() == folder &&
                         document.GetRegNo().toInt() / kDocumentsPerFolder == folder - firstFolder;
                break;
            }
            // The others are taken as bytes and only counted: unpacking a
            // hundred records would cost the client more than the server
            // spends on them, and the clients share the machine with it.
            io.BeginBatch();
            VByteBuffer list;
            int32_t count = -1;
            ok = io.Put(int32_t(VOperation::GetFolderDocumentList)) == 0 && io.Put(folder) == 0 &&
                 io.GetBlock(list) == 0 && list.GetInt32(count) && count == kDocumentsPerFolder;
            break;
        }
        default: {
            QString name;
            ok = session.GetUserName(firstUser + int32_t(random() % users), name, status);
            break;
        }
        }
        if (!ok)
            ++refused;
        latencies.push_back(MicrosecondsSince(start));
    }
    if (mode != ClientMode::Bare)
        session.Logout(status);
    ReportDone(operations, refused, latencies);
    return 0;
}

// --- the floor ---------------------------------------------------------------------

bool SendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= size_t(sent);
    }
    return true;
}

bool ReceiveAll(int fd, char *data, size_t size)
{
    while (size > 0) {
        const ssize_t received = ::recv(fd, data, size, 0);
        if (received <= 0)
            return false;
        data += received;
        size -= size_t(received);
    }
    return true;
}

void NoDelay(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// One connection of its own to the archive that reads the row a
// get-document packs: the server's own statement text, every column read,
// inside one read transaction kept open as the server keeps its snapshot.
// The server's file layer (pages read from the mapping the process shares,
// which the running server keeps), without the library's per-connection
// lock (the connection serves one thread), waiting for a writer like the
// server does.
class PointReader
{
public:
    explicit PointReader(const QString &data)
    {
        if (sqlite3_open_v2(VArchive::DatabasePath(data).toUtf8().constData(), &m_db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, VSqliteSharedMapVfs())
            != SQLITE_OK)
            throw std::runtime_error("floor: the archive cannot be opened");
        sqlite3_busy_timeout(m_db, 5000);
        sqlite3_exec(m_db, "PRAGMA mmap_size=1073741824", nullptr, nullptr, nullptr);
        const QByteArray &sql = VArchive::ActiveDocumentRowSql();
        if (sqlite3_prepare_v3(m_db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &m_statement,
                               nullptr)
            != SQLITE_OK)
            throw std::runtime_error(std::string("floor: the statement cannot be prepared: ") + sqlite3_errmsg(m_db));
        sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
    }
    ~PointReader()
    {
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(m_statement);
        sqlite3_close(m_db);
    }
    PointReader(const PointReader &) = delete;
    PointReader &operator=(const PointReader &) = delete;

    // Reads the document's row; false when there is none.
    bool Read(int32_t id)
    {
        sqlite3_bind_int(m_statement, 1, id);
        const bool found = sqlite3_step(m_statement) == SQLITE_ROW;
        if (found) {
            const int columns = sqlite3_column_count(m_statement);
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(m_statement, c) == SQLITE_TEXT)
                    m_bytes += sqlite3_column_bytes(m_statement, c) + (sqlite3_column_text(m_statement, c) ? 1 : 0);
                else
                    m_bytes += sqlite3_column_int64(m_statement, c);
            }
        }
        sqlite3_reset(m_statement);
        return found;
    }
    int64_t Bytes() const { return m_bytes; }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    int64_t m_bytes = 0;
};

// The documents the clients ask for, in a random order of the seed's.
class DocumentPicker
{
public:
    explicit DocumentPicker(int seed) : m_random(static_cast<unsigned>(seed) * 7919u + 1u) {}
    int32_t Next()
    {
        return kFirstDocument + kDocumentsPerFolder + int32_t(m_random() % ((kFolders - 1) * kDocumentsPerFolder));
    }

private:
    std::mt19937 m_random;
};

// A loopback server that does nothing but receive each request whole and
// send the same reply to it, one blocking thread per connection as the
// document server has, to clients that run the document server's own
// client code. Given the archive, it also reads a document's row for every
// request before it replies: the least a server that answers a
// get-document from the archive must do, paid the way the document server
// pays it, in the thread that wakes for the request.
class BareServer
{
public:
    BareServer(int requestBytes, QByteArray reply, QString data = {})
        : m_requestBytes(requestBytes)
        , m_reply(std::move(reply))
        , m_data(std::move(data))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_listen, 64) != 0
            || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("bare server: no listening socket");
        m_port = ntohs(address.sin_port);
        m_accepting = std::thread([this] { Accept(); });
    }
    ~BareServer()
    {
        m_stopping = true;
        ::shutdown(m_listen, SHUT_RDWR);
        m_accepting.join();
        ::close(m_listen);
        std::lock_guard lock(m_mutex);
        for (std::thread &thread : m_serving)
            thread.join();
    }
    int Port() const { return m_port; }
    // Rows that were not found, and connections that failed, since the
    // start: each fails the run.
    int64_t Failures() const { return m_failures.load(); }

private:
    void Accept()
    {
        while (!m_stopping) {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                break;
            NoDelay(fd);
            std::lock_guard lock(m_mutex);
            const int seed = int(m_serving.size());
            m_serving.emplace_back([this, fd, seed] { Serve(fd, seed); });
        }
    }
    void Serve(int fd, int seed)
    {
        // Named apart from the document server's threads for profiles.
        ::pthread_setname_np(::pthread_self(), m_data.isEmpty() ? "bare loopback" : "bare floor");
        std::vector<char> request(static_cast<size_t>(m_requestBytes));
        std::unique_ptr<PointReader> reader;
        if (!m_data.isEmpty())
            reader = std::make_unique<PointReader>(m_data);
        DocumentPicker documents(seed);
        // The client's connection handshake, once set up: the client is
        // ready when it is done.
        VNetSocketIO io(VAcceptedConnection{fd});
        if (io.AcceptEncryption(0) != 0) {
            ++m_failures;
            return;
        }
        while (ReceiveAll(fd, request.data(), request.size())) {
            if (reader && !reader->Read(documents.Next()))
                ++m_failures;
            if (!SendAll(fd, m_reply.constData(), size_t(m_reply.size())))
                break;
        }
    }

    int m_requestBytes;
    QByteArray m_reply;
    QString m_data;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int64_t> m_failures{0};
    std::thread m_accepting;
    std::mutex m_mutex;
    std::vector<std::thread> m_serving;
};

double ThreadCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The CPU of one SQLite point read of the row a get-document packs, in
// microseconds, taken in a tight loop of reads.
double SqlitePointReadMicros(const QString &data, int reads, int seed)
{
    PointReader reader(data);
    DocumentPicker documents(seed);
    int found = 0;
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < reads; ++i)
        found += reader.Read(documents.Next()) ? 1 : 0;
    const double seconds = ThreadCpuSeconds() - start;
    if (found != reads || reader.Bytes() == 0)
        throw std::runtime_error("floor: a document was not found");
    return seconds / reads * 1e6;
}

// --- the server side -------------------------------------------------------------

// The server process's CPU: user and system (the system part also carries
// the loopback delivery of every reply to its client).
// Page faults and context switches are counted too: they are where the
// system time goes besides the receive and the send.
struct Cpu
{
    double user = 0;
    double system = 0;
    int64_t faults = 0;
    int64_t switches = 0;
    double Total() const { return user + system; }
};

Cpu CpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return {usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6, usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6,
            usage.ru_minflt + usage.ru_majflt, usage.ru_nvcsw + usage.ru_nivcsw};
}

struct Round
{
    double seconds = 0;
    double serverCpu = 0;
    double serverSystem = 0;
    int64_t serverFaults = 0;
    int64_t serverSwitches = 0;
    int64_t operations = 0;
    int64_t refused = 0;
    std::vector<int32_t> latencies;
};

// Runs clients processes of this program with the arguments of each, and
// the server's CPU (this process) over the time they work.
Round RunProcesses(int clients, const std::function<QStringList(int)> &arguments)
{
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int c = 0; c < clients; ++c) {
        auto process = std::make_unique<QProcess>();
        process->start(QCoreApplication::applicationFilePath(), arguments(c));
        processes.push_back(std::move(process));
    }
    for (auto &process : processes) {
        if (!process->waitForStarted() || !process->waitForReadyRead(60000) ||
            !process->readLine().startsWith("ready")) {
            std::fprintf(stderr, "bench_reads: a client did not start\n");
            std::exit(2);
        }
    }
    Round round;
    const Cpu cpu = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto &process : processes)
        process->write("go\n");
    for (auto &process : processes)
        process->waitForBytesWritten();
    for (auto &process : processes)
        process->waitForFinished(600000);
    round.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Cpu used = CpuSeconds();
    round.serverCpu = used.Total() - cpu.Total();
    round.serverSystem = used.system - cpu.system;
    round.serverFaults = used.faults - cpu.faults;
    round.serverSwitches = used.switches - cpu.switches;
    for (auto &process : processes) {
        const QList<QByteArray> lines = process->readAllStandardOutput().split('\n');
        if (lines.isEmpty() || !lines.first().startsWith("done ")) {
            std::fprintf(stderr, "bench_reads: a client failed: %s\n", lines.value(0).constData());
            ++round.refused;
            continue;
        }
        const QList<QByteArray> counts = lines.first().split(' ');
        round.operations += counts.value(1).toLongLong();
        round.refused += counts.value(2).toLongLong();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (!lines[i].isEmpty())
                round.latencies.push_back(lines[i].toInt());
        }
    }
    std::sort(round.latencies.begin(), round.latencies.end());
    return round;
}

Round RunRound(int port, const Plan &plan, int clients, int operations, bool documentsOnly, int seed)
{
    return RunProcesses(clients, [&](int c) {
        return QStringList{QStringLiteral("--client"), QString::number(port), UserName(c), QString::number(operations),
                           QString::number(seed * 100 + c),
                           documentsOnly ? QStringLiteral("documents") : QStringLiteral("mix"),
                           QString::number(plan.firstFolder), QString::number(plan.users.first()),
                           QString::number(plan.users.size())};
    });
}

Round RunBareRound(int port, int clients, int operations, int seed)
{
    return RunProcesses(clients, [&](int c) {
        return QStringList{QStringLiteral("--client"), QString::number(port), QStringLiteral("-"),
                           QString::number(operations), QString::number(seed * 100 + c), QStringLiteral("bare"),
                           QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")};
    });
}

// The machine's load average over the last minute: figures taken while
// other work runs are not comparable with those of a quiet machine.
double LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readLine().split(' ').value(0).toDouble() : -1;
}

double Percentile(const std::vector<int32_t> &sorted, double p)
{
    if (sorted.empty())
        return 0;
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(sorted.size() * p))] / 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 10 && !std::strcmp(argv[1], "--client")) {
        const ClientMode mode = !std::strcmp(argv[6], "mix")         ? ClientMode::Mix
                                : !std::strcmp(argv[6], "documents") ? ClientMode::Documents
                                                                     : ClientMode::Bare;
        return RunClient(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                         mode, std::atoi(argv[7]), std::atoi(argv[8]), std::atoi(argv[9]));
    }
    int rounds = 3;
    int operations = 5000;
    // --cost: only the CPU per get-document, for profiling the server.
    bool costOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--cost"))
            costOnly = true;
        else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--operations") && i + 1 < argc)
            operations = std::max(100, std::atoi(argv[++i]));
    }
    QTemporaryDir work;
    const QString data = work.filePath(QStringLiteral("archive"));
    VArchive::Create(data, QStringLiteral("admin"), kPassword);
    const Plan plan = Fill(data);

    VDocumentServer::Options options;
    options.dataFolder = data;
    options.listenAddress = QStringLiteral("127.0.0.1");
    options.port = 0;
    // Every client comes from the loopback address and all of them log in at
    // once: the production limits per address would turn most away.
    options.policy.maxPerAddress = 4 * kClients;
    options.policy.maxUnauthenticatedPerAddress = 2 * kClients;
    VDocumentServer server(options);
    server.Start();

    // The bytes of one get-document on the wire: the operation, the document
    // and the version; the status and the record as a block. The bare
    // servers send a real reply, so their clients do all a client of the
    // document server does with it.
    QByteArray reply;
    {
        VArchive archive(data);
        const VCaller admin{archive.FindSubject(QStringLiteral("admin")), true};
        VByteBuffer packed;
        VArchive::PackDocumentRow(archive.SeenDocumentRow(kFirstDocument + kDocumentsPerFolder, 0, admin), packed);
        VByteBuffer wire;
        wire.PutInt32(VReplyStatus::Success);
        wire.PutInt32(packed.Position());
        wire.Put(packed.Data(), packed.Position());
        reply = wire.Written();
    }
    const int replyBytes = int(reply.size());
    constexpr int kRequestBytes = 3 * sizeof(int32_t);
    BareServer bare(kRequestBytes, reply);
    BareServer reading(kRequestBytes, reply, data);

    const double loadBefore = LoadAverage();
    BenchFigures throughput, p99, costOne, costMany, systemOne, systemMany, faultsOne, faultsMany, switchesOne,
        switchesMany, ratio, floorOne, floorMany, floorSystemOne, floorSystemMany, floorFaultsOne, floorRatioOne,
        floorRatioMany, sqliteRead, bareOne, bareMany;
    int64_t refused = 0;
    int64_t total = 0;
    // A round's total over its operations; for seconds, in microseconds.
    const auto perOperationOf = [](double total, const Round &round) {
        return total / double(std::max<int64_t>(1, round.operations));
    };
    const auto perOperation = [&](double seconds, const Round &round) { return perOperationOf(seconds, round) * 1e6; };
    BenchRounds(rounds, {&throughput, &p99, &costOne, &costMany, &ratio, &floorRatioOne, &floorRatioMany}, [&](int r) {
        // The figures printed without a goal show the run that is judged.
        if (r == 0) {
            for (BenchFigures *f : {&systemOne, &systemMany, &faultsOne, &faultsMany, &switchesOne, &switchesMany,
                                    &floorOne, &floorMany, &floorSystemOne, &floorSystemMany, &floorFaultsOne,
                                    &sqliteRead, &bareOne, &bareMany})
                f->Clear();
        }
        const Round mix = costOnly ? Round{} : RunRound(server.Port(), plan, kClients, operations, false, r);
        if (!costOnly) {
            throughput.Add(mix.operations / mix.seconds);
            p99.Add(Percentile(mix.latencies, 0.99));
        }
        // Each cost right beside its floor, with as many client processes,
        // the one first in even rounds and the other in odd ones: whatever
        // a phase leaves behind for the next falls on both alike.
        // A lone client makes five times the operations of each of the
        // twenty: its figure wanders with where the two processes happen to
        // run, and a longer run evens that out.
        const int alone = operations * kClients / 4;
        const auto pair = [&](const std::function<Round()> &cost, const std::function<Round()> &floor) {
            if (r % 2 == 0) {
                Round first = cost();
                return std::pair{first, floor()};
            }
            Round first = floor();
            return std::pair{cost(), first};
        };
        const auto [one, floorRoundOne] = pair([&] { return RunRound(server.Port(), plan, 1, alone, true, r); },
                                               [&] { return RunBareRound(reading.Port(), 1, alone, r); });
        const auto [many, floorRoundMany] =
            pair([&] { return RunRound(server.Port(), plan, kClients, operations, true, r); },
                 [&] { return RunBareRound(reading.Port(), kClients, operations, r); });
        costOne.Add(perOperation(one.serverCpu, one));
        systemOne.Add(perOperation(one.serverSystem, one));
        faultsOne.Add(perOperationOf(double(one.serverFaults), one));
        switchesOne.Add(perOperationOf(double(one.serverSwitches), one));
        costMany.Add(perOperation(many.serverCpu, many));
        systemMany.Add(perOperation(many.serverSystem, many));
        faultsMany.Add(perOperationOf(double(many.serverFaults), many));
        switchesMany.Add(perOperationOf(double(many.serverSwitches), many));
        floorOne.Add(perOperation(floorRoundOne.serverCpu, floorRoundOne));
        floorSystemOne.Add(perOperation(floorRoundOne.serverSystem, floorRoundOne));
        floorFaultsOne.Add(perOperationOf(double(floorRoundOne.serverFaults), floorRoundOne));
        floorMany.Add(perOperation(floorRoundMany.serverCpu, floorRoundMany));
        floorSystemMany.Add(perOperation(floorRoundMany.serverSystem, floorRoundMany));
        // Side by side in one round: the cost with many clients to the cost
        // with one, and each cost to its floor.
        ratio.Add(costMany.Last() / costOne.Last());
        floorRatioOne.Add(costOne.Last() / floorOne.Last());
        floorRatioMany.Add(costMany.Last() / floorMany.Last());

        // The floor's parts apart: the read on warm caches, the loopback
        // without the read.
        sqliteRead.Add(SqlitePointReadMicros(data, operations, r));
        const Round bareRoundOne = RunBareRound(bare.Port(), 1, alone, r);
        const Round bareRoundMany = RunBareRound(bare.Port(), kClients, operations, r);
        bareOne.Add(perOperation(bareRoundOne.serverCpu, bareRoundOne));
        bareMany.Add(perOperation(bareRoundMany.serverCpu, bareRoundMany));
        for (const Round *round :
             {&mix, &one, &many, &floorRoundOne, &floorRoundMany, &bareRoundOne, &bareRoundMany}) {
            refused += round->refused;
            total += round->operations;
        }
    });
    server.Stop();

    std::printf("%d documents in %d folders; %d client processes x %d reads (mix: get document, get folder, user name,\n"
                "document list of a folder of %d); %d rounds; medians with the spread of the rounds\n",
                kFolders * kDocumentsPerFolder, kFolders, kClients, operations, kDocumentsPerFolder, rounds);
    std::printf("  machine load (1 minute average): %.2f before, %.2f after, on %d processors\n", loadBefore,
                LoadAverage(), QThread::idealThreadCount());
    BenchVerdict verdict;
    if (!costOnly) {
        verdict.AtLeast("operations per second, 20 clients", throughput, 80000, "ops/s");
        verdict.AtMost("99th percentile latency", p99, 2.0, "ms");
    }
    // With one client the floor itself costs more than this goal on a
    // machine that wakes a sleeping thread slowly: that cost is judged
    // against the floor only.
    std::printf("  server CPU per get-document, 1 client: %.2f us\n", costOne.Median());
    verdict.AtMost("server CPU per get-document, 20", costMany, 25, "us");
    std::printf("    of which system: %.2f us with 1 client, %.2f us with 20\n", systemOne.Median(), systemMany.Median());
    std::printf("    per get-document: %.2f page faults and %.2f context switches with 1 client, %.2f and %.2f with 20\n",
                faultsOne.Median(), switchesOne.Median(), faultsMany.Median(), switchesMany.Median());
    verdict.AtMost("cost at 20 clients / cost at 1", ratio, 1.3, "ratio");
    std::printf("  floor, a bare server that receives, reads the row and replies (%d bytes out, %d back):\n"
                "  %.2f us with 1 client (system %.2f, %.2f page faults), %.2f us with 20 (system %.2f)\n",
                kRequestBytes, replyBytes, floorOne.Median(), floorSystemOne.Median(), floorFaultsOne.Median(),
                floorMany.Median(), floorSystemMany.Median());
    std::printf("  its parts apart: the SQLite point read of the row in a loop %.2f us; the bare loopback request\n"
                "  and reply %.2f us with 1 client, %.2f us with 20\n",
                sqliteRead.Median(), bareOne.Median(), bareMany.Median());
    verdict.AtMost("get-document CPU / floor, 1 client", floorRatioOne, 1.1, "ratio");
    verdict.AtMost("get-document CPU / floor, 20 clients", floorRatioMany, 1.1, "ratio");
    std::printf("  refused requests: %lld of %lld\n", static_cast<long long>(refused), static_cast<long long>(total));
    verdict.Holds("no request refused", refused == 0 && bare.Failures() == 0 && reading.Failures() == 0);
    return verdict.Report("bench_reads");
}
