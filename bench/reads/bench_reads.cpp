// Concurrent reads against one document server over loopback TCP, with the
// clients in processes of their own (this program started again with
// --client), each logged in as a user of its own so every request goes
// through the rights checks, against an archive of 100,000 documents.
//   1. The mix: get document, get folder, user name and now and then the
//      document list of a folder of 100; operations per second and the 99th
//      percentile latency, in interleaved rounds.
//   2. The server's CPU per get-document with one client and with twenty,
//      beside its floor measured in the same round: a bare SQLite point read
//      of the same row plus a bare loopback request and reply of the same
//      sizes (a server thread that only receives and sends), with as many
//      client processes. The ratio of the two is judged.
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

// Runs the operations of a client of the mix (or get-documents only).
int RunClient(int port, const QString &user, int operations, int seed, bool documentsOnly, int32_t firstFolder,
              int32_t firstUser, int32_t users)
{
    VNetSocketIO io;
    io.Open(QStringLiteral("127.0.0.1"), port, 0);
    VServerSession session(&io);
    VRequestStatus status;
    int32_t id = 0, handle = 0;
    if (!session.Login(user, kPassword, 1, 260, id, handle, status)) {
        std::printf("login refused\n");
        return 1;
    }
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

// The bare request and reply: a client process sends requestBytes and waits
// for replyBytes, as many times as a client of the mix asks for documents.
int RunBareClient(int port, int operations, int requestBytes, int replyBytes)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        std::printf("connect refused\n");
        return 1;
    }
    NoDelay(fd);
    std::vector<char> request(size_t(requestBytes), 'r');
    std::vector<char> reply(static_cast<size_t>(replyBytes));
    std::vector<int32_t> latencies;
    latencies.reserve(operations);
    WaitForGo();
    int refused = 0;
    for (int i = 0; i < operations; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!SendAll(fd, request.data(), request.size()) || !ReceiveAll(fd, reply.data(), reply.size()))
            ++refused;
        latencies.push_back(MicrosecondsSince(start));
    }
    ::close(fd);
    ReportDone(operations, refused, latencies);
    return 0;
}

// A loopback server that does nothing but receive each request whole and
// send its reply, one blocking thread per connection as the document server
// has.
class BareServer
{
public:
    BareServer(int requestBytes, int replyBytes)
        : m_requestBytes(requestBytes)
        , m_replyBytes(replyBytes)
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

private:
    void Accept()
    {
        while (!m_stopping) {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                break;
            NoDelay(fd);
            std::lock_guard lock(m_mutex);
            m_serving.emplace_back([this, fd] { Serve(fd); });
        }
    }
    void Serve(int fd)
    {
        std::vector<char> request(static_cast<size_t>(m_requestBytes));
        std::vector<char> reply(size_t(m_replyBytes), 'a');
        while (ReceiveAll(fd, request.data(), request.size()) && SendAll(fd, reply.data(), reply.size())) {
        }
        ::close(fd);
    }

    int m_requestBytes;
    int m_replyBytes;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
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

// The CPU of one bare SQLite point read of the row a get-document packs,
// in microseconds: the server's own statement text on a plain connection
// to the same file, every column read, the documents the clients ask for.
double SqlitePointReadMicros(const QString &data, int reads, int seed)
{
    sqlite3 *db = nullptr;
    // SQLite's own file layer, waiting for a writer like the server does.
    if (sqlite3_open_v2(VArchive::DatabasePath(data).toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
        != SQLITE_OK)
        throw std::runtime_error("floor: the archive cannot be opened");
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA mmap_size=1073741824", nullptr, nullptr, nullptr);
    sqlite3_stmt *statement = nullptr;
    const QByteArray &sql = VArchive::ActiveDocumentRowSql();
    if (sqlite3_prepare_v3(db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr)
        != SQLITE_OK)
        throw std::runtime_error(std::string("floor: the statement cannot be prepared: ") + sqlite3_errmsg(db));
    std::mt19937 random(static_cast<unsigned>(seed) * 7919u + 1u);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    int64_t bytes = 0;
    int found = 0;
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < reads; ++i) {
        const int32_t id =
            kFirstDocument + kDocumentsPerFolder + int32_t(random() % ((kFolders - 1) * kDocumentsPerFolder));
        sqlite3_bind_int(statement, 1, id);
        if (sqlite3_step(statement) == SQLITE_ROW) {
            ++found;
            const int columns = sqlite3_column_count(statement);
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(statement, c) == SQLITE_TEXT)
                    bytes += sqlite3_column_bytes(statement, c) + (sqlite3_column_text(statement, c) ? 1 : 0);
                else
                    bytes += sqlite3_column_int64(statement, c);
            }
        }
        sqlite3_reset(statement);
    }
    const double seconds = ThreadCpuSeconds() - start;
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    if (found != reads || bytes == 0)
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

Round RunBareRound(int port, int clients, int operations, int requestBytes, int replyBytes)
{
    return RunProcesses(clients, [&](int) {
        return QStringList{QStringLiteral("--bare-client"), QString::number(port), QString::number(operations),
                           QString::number(requestBytes), QString::number(replyBytes)};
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
    if (argc == 10 && !std::strcmp(argv[1], "--client"))
        return RunClient(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                         !std::strcmp(argv[6], "documents"), std::atoi(argv[7]), std::atoi(argv[8]), std::atoi(argv[9]));
    if (argc == 6 && !std::strcmp(argv[1], "--bare-client"))
        return RunBareClient(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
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
    // and the version; the status and the record as a block.
    int replyBytes = 0;
    {
        VArchive archive(data);
        const VCaller admin{archive.FindSubject(QStringLiteral("admin")), true};
        VByteBuffer packed;
        VArchive::PackDocumentRow(archive.SeenDocumentRow(kFirstDocument + kDocumentsPerFolder, 0, admin), packed);
        replyBytes = int(sizeof(int32_t) + sizeof(int32_t) + packed.Position());
    }
    constexpr int kRequestBytes = 3 * sizeof(int32_t);
    BareServer bare(kRequestBytes, replyBytes);

    const double loadBefore = LoadAverage();
    BenchFigures throughput, p99, costOne, costMany, systemOne, systemMany, faultsOne, faultsMany, switchesOne,
        switchesMany, ratio, sqliteRead, bareOne, bareMany, floorRatioOne, floorRatioMany;
    int64_t refused = 0;
    int64_t total = 0;
    BenchRounds(rounds, {&throughput, &p99, &costOne, &costMany, &ratio, &floorRatioOne, &floorRatioMany}, [&](int r) {
        // The figures printed without a goal show the run that is judged.
        if (r == 0) {
            for (BenchFigures *f : {&systemOne, &systemMany, &faultsOne, &faultsMany, &switchesOne, &switchesMany})
                f->Clear();
        }
        const Round mix = costOnly ? Round{} : RunRound(server.Port(), plan, kClients, operations, false, r);
        if (!costOnly) {
            throughput.Add(mix.operations / mix.seconds);
            p99.Add(Percentile(mix.latencies, 0.99));
        }
        const Round one = RunRound(server.Port(), plan, 1, operations, true, r);
        costOne.Add(one.serverCpu / std::max<int64_t>(1, one.operations) * 1e6);
        systemOne.Add(one.serverSystem / std::max<int64_t>(1, one.operations) * 1e6);
        faultsOne.Add(double(one.serverFaults) / std::max<int64_t>(1, one.operations));
        switchesOne.Add(double(one.serverSwitches) / std::max<int64_t>(1, one.operations));
        const Round many = RunRound(server.Port(), plan, kClients, operations, true, r);
        costMany.Add(many.serverCpu / std::max<int64_t>(1, many.operations) * 1e6);
        systemMany.Add(many.serverSystem / std::max<int64_t>(1, many.operations) * 1e6);
        faultsMany.Add(double(many.serverFaults) / std::max<int64_t>(1, many.operations));
        switchesMany.Add(double(many.serverSwitches) / std::max<int64_t>(1, many.operations));
        refused += mix.refused + one.refused + many.refused;
        total += mix.operations + one.operations + many.operations;
        // Side by side in one round: the cost with many clients to the cost
        // with one.
        ratio.Add(many.serverCpu / std::max<int64_t>(1, many.operations)
                  / (one.serverCpu / std::max<int64_t>(1, one.operations)));

        // The floor in the same round, with as many client processes.
        const double read = SqlitePointReadMicros(data, operations, r);
        const Round bareRoundOne = RunBareRound(bare.Port(), 1, operations, kRequestBytes, replyBytes);
        const Round bareRoundMany = RunBareRound(bare.Port(), kClients, operations, kRequestBytes, replyBytes);
        const double loopOne = bareRoundOne.serverCpu / std::max<int64_t>(1, bareRoundOne.operations) * 1e6;
        const double loopMany = bareRoundMany.serverCpu / std::max<int64_t>(1, bareRoundMany.operations) * 1e6;
        refused += bareRoundOne.refused + bareRoundMany.refused;
        sqliteRead.Add(read);
        bareOne.Add(loopOne);
        bareMany.Add(loopMany);
        floorRatioOne.Add(costOne.Last() / (read + loopOne));
        floorRatioMany.Add(costMany.Last() / (read + loopMany));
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
    verdict.AtMost("server CPU per get-document, 1", costOne, 25, "us");
    verdict.AtMost("server CPU per get-document, 20", costMany, 25, "us");
    std::printf("    of which system: %.2f us with 1 client, %.2f us with 20\n", systemOne.Median(), systemMany.Median());
    std::printf("    per get-document: %.2f page faults and %.2f context switches with 1 client, %.2f and %.2f with 20\n",
                faultsOne.Median(), switchesOne.Median(), faultsMany.Median(), switchesMany.Median());
    verdict.AtMost("cost at 20 clients / cost at 1", ratio, 1.3, "ratio");
    std::printf("  floor: SQLite point read of the row %.2f us; bare loopback request and reply %.2f us with 1 client,\n"
                "  %.2f us with 20 (%d bytes out, %d back)\n",
                sqliteRead.Median(), bareOne.Median(), bareMany.Median(), kRequestBytes, replyBytes);
    verdict.AtMost("get-document CPU / floor, 1 client", floorRatioOne, 1.1, "ratio");
    verdict.AtMost("get-document CPU / floor, 20 clients", floorRatioMany, 1.1, "ratio");
    std::printf("  refused requests: %lld of %lld\n", static_cast<long long>(refused), static_cast<long long>(total));
    verdict.Holds("no request refused", refused == 0);
    return verdict.Report("bench_reads");
}
