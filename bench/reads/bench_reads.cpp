// Concurrent reads against one document server over loopback TCP, with the
// clients in processes of their own (this program started again with
// --client or --pair), each logged in as a user of its own so every request
// goes through the rights checks, against an archive of 100,000 documents.
//   1. The mix: get document, get folder, user name and now and then the
//      document list of a folder of 100; operations per second and the 99th
//      percentile latency, in interleaved rounds. Beside it in every round,
//      the same twenty clients asking the same things of an echo server in
//      a process of its own (this program started with --echo): the
//      document server's threads, transport and replies without the
//      archive; and of a reading echo server (the echo server that also
//      reads the rows each request reads, bare, before it replies: this
//      program started with --echo ... reading), the least a server of the
//      same threads and transport does for the same requests. The mix's
//      rate and its 99th percentile are judged against the reading echo
//      server's of the same round: what the machine and the thread model
//      allow is measured, not assumed. The rate itself, and its share of
//      the echo server's that reads nothing, are printed as information.
//   2. The server's CPU per get-document with one client and with twenty,
//      each against its floor measured at the same time: a bare server in a
//      process of its own (this program started with --floor) whose thread
//      receives each request, reads the same row with a bare SQLite point
//      read and sends the same reply. Every client process runs the same
//      client code against both, one request to each in turn, so whatever
//      the machine does meanwhile falls on both alike; each process's CPU
//      is its own. A lone client and its threads in both servers keep to
//      one processor, another each turn (a virtual machine's processors
//      differ in speed). The ratio of the two is judged. The floor's two
//      parts are also measured apart (the read in a tight loop, the loopback request
//      and reply by a bare server that reads nothing) and printed: with one
//      client their sum falls well short of the floor, as a thread that
//      wakes for every request reads on cold caches.
// Every refused request is counted and fails the run. Exits non-zero when a
// figure's median misses its goal.

#include "benchfigures.h"
#include "benchsetup.h"
#include "benchsql.h"

#include "varchive.h"
#include "vbufferio.h"
#include "vbytebuffer.h"
#include "vdocumentserver.h"
#include "vioexception.h"
#include "vnetlistener.h"
#include "vnetsocketio.h"
#include "vpackedarraystream.h"
#include "vprotocol.h"
#include "vserverconnection.h"
#include "vserverpolicy.h"
#include "vserversession.h"
#include "vserverwire.h"
#include "vsqlite.h"
#include "vsqlitemap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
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
#include <iterator>
#include <iostream>
#include <list>
#include <memory>
#include <random>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kClients = 20;
// The mix's operations per second must reach this share of the reading
// echo server's, measured with the same clients in the same round: the
// least a server of the same threads and transport does for the same
// requests, reading the same rows. Load on the machine falls on both alike:
// the share came at 1.04 quiet and 0.92-0.95 at load 10-27, each round
// spreading by 6-20 % (2026-12-18). The clients and the server fill the
// machine, so the rate follows the CPU of one operation, the clients' and
// the server's together: 21 and 44 us of one operation of 65, so the
// server's own time doubling brings the rate to 65 / 109 of itself, 0.62
// quiet and 0.55 busy, which misses this goal by more than the margin of
// noise.
constexpr double kLeastOfReadingEcho = 0.75;
// The share of the echo server's rate that the floors allow when the
// operation may cost this many times their sum: printed beside the rate
// against the echo server that reads nothing, to show where the rest goes.
constexpr double kOverFloor = 1.1;
// How far the server's CPU of one get-document (with one client or twenty)
// may lie above the bare server's measured at the same time: 1.08 to 1.10
// on a quiet run and with the other processors busy.
constexpr double kCostOverFloor = 1.2;
// How much more one get-document may cost with twenty clients than with
// one, beyond what the bare server's cost grows by in the same round (the
// growth itself follows the machine: 1.11 quiet, 1.46 with the other
// processors busy, where the bare server's grew as much).
constexpr double kGrowthOverFloors = 1.15;
// How far the mix's 99th percentile may lie above the reading echo server's
// of the same round. Against the echo server that reads nothing it came at
// 1.5 to 2.7 on quiet and busy runs, under a goal of 3.5 that a tail twice
// as long passed; against the reading one at 0.82-0.92 at load 2-23 and
// 0.98, 1.05, 1.06 and 1.31 at load 10-35 (eight runs, 2026-12-18), its
// rounds spreading by 16-56 %. The slowest passes this goal by a tenth, and
// a tail twice as long as the quickest (1.64) misses it by an eighth, more
// than the margin of noise.
constexpr double kMostP99OverEcho = 1.45;
constexpr int kFolders = 1000;
constexpr int kDocumentsPerFolder = 100;
constexpr int kFirstDocument = 100000;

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
        plan.users.append(archive.AddUser(UserName(i), kBenchPassword, QStringLiteral("Пользователь %1").arg(i), false));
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
        BenchDocumentRows rows(db);
        for (int i = 0; i < kFolders * kDocumentsPerFolder; ++i) {
            const int32_t id = kFirstDocument + i;
            rows.Add(id, folders[i / kDocumentsPerFolder], i, i, int32_t(1000 + i % 50000));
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
// "done <operations> <refused> <CPU seconds of the operations>" and one
// latency in microseconds per line.
void WaitForGo()
{
    std::printf("ready\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);
}

void ReportDone(int operations, int refused, double cpuSeconds, const std::vector<int32_t> &latencies)
{
    std::string out = "done " + std::to_string(operations) + " " + std::to_string(refused) + " " +
                      std::to_string(cpuSeconds) + "\n";
    for (const int32_t latency : latencies)
        out += std::to_string(latency) + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
}

double ProcessCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

int32_t MicrosecondsSince(std::chrono::steady_clock::time_point start)
{
    return static_cast<int32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
}

// How a client process works: the mix of operations, or get-documents only
// against a bare server, which needs no login.
enum class ClientMode { Mix, Bare };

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
    if (mode != ClientMode::Bare && !BenchSessionLogIn(session, user)) {
        std::printf("login refused\n");
        return 1;
    }
    const bool documentsOnly = mode == ClientMode::Bare;
    std::mt19937 random(static_cast<unsigned>(seed) * 7919u + 1u);
    // The first folder is closed to the users: nothing in it is asked for.
    const auto openFolder = [&] { return firstFolder + 1 + int32_t(random() % (kFolders - 1)); };
    const auto openDocument = [&] {
        return kFirstDocument + kDocumentsPerFolder + int32_t(random() % ((kFolders - 1) * kDocumentsPerFolder));
    };
    std::vector<int32_t> latencies;
    latencies.reserve(operations);
    WaitForGo();
    const double cpuBefore = ProcessCpuSeconds();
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
    ReportDone(operations, refused, ProcessCpuSeconds() - cpuBefore, latencies);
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

// The reads of the requests, written from the archive's schema: a
// document with its active version, a folder with the counts its record
// carries, a user's row, and a folder's list as its own documents and those
// linked into it, each in id order (?1 the folder, ?2 the id it goes on
// after).
const QByteArray kFloorDocumentRow = BenchActiveDocumentSelect() + "WHERE d.id = ?1";
const QByteArray kFloorFolderRow =
    "SELECT f.id, f.parent_id, f.name, f.flags, f.carried, f.owner_id, "
    "(SELECT COUNT(*) FROM documents d JOIN versions v ON v.document_id = d.id AND v.number = d.active_version "
    "WHERE d.folder_id = f.id) "
    "+ (SELECT COUNT(*) FROM document_links l JOIN documents d ON d.id = l.document_id "
    "JOIN versions v ON v.document_id = d.id AND v.number = d.active_version "
    "WHERE l.folder_id = f.id AND d.folder_id <> f.id), "
    "(SELECT COUNT(*) FROM folders c WHERE c.parent_id = f.id) "
    "+ (SELECT COUNT(*) FROM folder_links k WHERE k.parent_id = f.id) FROM folders f WHERE f.id = ?1";
const QByteArray kFloorSubjectRow = "SELECT id, kind, name, full_name, description, email, mail_address, icq, pager, "
                                    "paging_company, home_folder, is_admin, carried FROM subjects WHERE id = ?1";
const QByteArray kFloorHomedRows = BenchActiveDocumentSelect() + "WHERE d.folder_id = ?1 AND d.id > ?2 ORDER BY d.id";
const QByteArray kFloorLinkedRows =
    BenchActiveDocumentSelect("document_links l JOIN documents d ON d.id = l.document_id")
    + "WHERE l.folder_id = ?1 AND l.document_id > ?2 ORDER BY l.document_id";

// One connection of its own to the archive that reads the rows the
// server's requests read: the statements above, every column read, inside
// one read transaction kept open as the server keeps its snapshot. The
// server's file layer (pages read from the mapping the process shares,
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
        m_document = Prepare(kFloorDocumentRow);
        m_folder = Prepare(kFloorFolderRow);
        m_homed = Prepare(kFloorHomedRows);
        m_linked = Prepare(kFloorLinkedRows);
        m_subject = Prepare(kFloorSubjectRow);
        sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
    }
    ~PointReader()
    {
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        for (sqlite3_stmt *statement : {m_document, m_folder, m_homed, m_linked, m_subject})
            sqlite3_finalize(statement);
        sqlite3_close(m_db);
    }
    PointReader(const PointReader &) = delete;
    PointReader &operator=(const PointReader &) = delete;

    // Reads the document's row (a get-document); false when there is none.
    bool Read(int32_t id) { return Rows(m_document, id) == 1; }
    // A get-folder's row with its counts; false when there is none.
    bool ReadFolder(int32_t id) { return Rows(m_folder, id) == 1; }
    // A user's row, as a user name is read; false when there is none.
    bool ReadSubject(int32_t id) { return Rows(m_subject, id) == 1; }
    // The rows of a folder's document list, its own and those linked into
    // it; how many there were.
    int ReadList(int32_t folder)
    {
        sqlite3_bind_int(m_homed, 2, 0);
        sqlite3_bind_int(m_linked, 2, 0);
        return Rows(m_homed, folder) + Rows(m_linked, folder);
    }
    int64_t Bytes() const { return m_bytes; }

private:
    sqlite3_stmt *Prepare(const QByteArray &sql)
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v3(m_db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                               nullptr)
            != SQLITE_OK)
            throw std::runtime_error(std::string("floor: a statement cannot be prepared: ") + sqlite3_errmsg(m_db));
        return statement;
    }
    // Steps through every row of the statement for id (its first
    // parameter), reading every column.
    int Rows(sqlite3_stmt *statement, int32_t id)
    {
        sqlite3_bind_int(statement, 1, id);
        int rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ++rows;
            const int columns = sqlite3_column_count(statement);
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(statement, c) == SQLITE_TEXT)
                    m_bytes += sqlite3_column_bytes(statement, c) + (sqlite3_column_text(statement, c) ? 1 : 0);
                else
                    m_bytes += sqlite3_column_int64(statement, c);
            }
        }
        sqlite3_reset(statement);
        return rows;
    }

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_document = nullptr;
    sqlite3_stmt *m_folder = nullptr;
    sqlite3_stmt *m_homed = nullptr;
    sqlite3_stmt *m_linked = nullptr;
    sqlite3_stmt *m_subject = nullptr;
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

// The CPU of the archive's part of one operation of the mix, in
// microseconds: the rows the mix's requests read (a document, a folder with
// its counts, a user, every sixteenth request the hundred rows of a
// folder's list), read straight from SQLite in tight loops by as many
// threads at once as the mix has clients, each with a connection of its
// own, asking for what the client of its number asks for, in the same order.
double SqliteMixMicros(const QString &data, const Plan &plan, int operations, int round)
{
    std::atomic<bool> found{true};
    std::mutex mutex;
    double seconds = 0;
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back([&, c] {
            PointReader reader(data);
            std::mt19937 random(static_cast<unsigned>(round * 100 + c) * 7919u + 1u);
            const auto openFolder = [&] { return plan.firstFolder + 1 + int32_t(random() % (kFolders - 1)); };
            const auto openDocument = [&] {
                return kFirstDocument + kDocumentsPerFolder +
                       int32_t(random() % ((kFolders - 1) * kDocumentsPerFolder));
            };
            const int32_t users = int32_t(plan.users.size());
            bool all = true;
            const double start = ThreadCpuSeconds();
            for (int i = 0; i < operations; ++i) {
                switch (i % 16) {
                case 0: case 3: case 6: case 9: case 12: all = reader.Read(openDocument()) && all; break;
                case 1: case 4: case 7: case 10: case 13: all = reader.ReadFolder(openFolder()) && all; break;
                case 15: all = reader.ReadList(openFolder()) == kDocumentsPerFolder && all; break;
                default: all = reader.ReadSubject(plan.users.first() + int32_t(random() % users)) && all; break;
                }
            }
            const double used = ThreadCpuSeconds() - start;
            if (!all || reader.Bytes() == 0)
                found = false;
            std::lock_guard lock(mutex);
            seconds += used;
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    if (!found)
        throw std::runtime_error("floor: a row of the mix was not found");
    return seconds / (double(operations) * kClients) * 1e6;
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

Cpu operator-(const Cpu &after, const Cpu &before)
{
    return {after.user - before.user, after.system - before.system, after.faults - before.faults,
            after.switches - before.switches};
}

Cpu operator+(const Cpu &a, const Cpu &b)
{
    return {a.user + b.user, a.system + b.system, a.faults + b.faults, a.switches + b.switches};
}

// The bytes of one get-document reply on the wire: the status and the
// record as a block. The bare servers send a real reply, so their clients
// do all a client of the document server does with it.
QByteArray GetDocumentReply(const QString &data)
{
    VArchive archive(data);
    const VCaller admin{archive.FindSubject(QStringLiteral("admin")), true};
    VByteBuffer packed;
    VArchive::PackDocumentRow(archive.SeenDocumentRow(kFirstDocument + kDocumentsPerFolder, 0, admin), packed);
    VByteBuffer wire;
    wire.PutInt32(VReplyStatus::Success);
    wire.PutInt32(packed.Position());
    wire.Put(packed.Data(), packed.Position());
    return wire.Written();
}

// What a get-document request takes on the wire: the operation, the
// document and the version.
constexpr int kRequestBytes = 3 * sizeof(int32_t);

// --- the echo server: the document server's threads without the archive ------------

// What the echo server sends back, made once from the archive before it
// serves anyone, with the server's own writers: each reply has the bytes
// the document server sends for that request. A document list is kept for
// every folder, so the clients' check of the list they read whole holds;
// every other reply is the same whatever was asked.
struct EchoReplies
{
    QByteArray login;
    QByteArray clientVersion;
    QByteArray document;
    QByteArray folder;
    QByteArray userName;
    QHash<int32_t, QByteArray> lists;
    QByteArray emptyList;
};

EchoReplies MakeEchoReplies(const QString &data, int32_t firstFolder, int32_t user)
{
    EchoReplies replies;
    VArchive archive(data);
    const VCaller admin{archive.FindSubject(QStringLiteral("admin")), true};
    const auto written = [](const std::function<void(VBufferIO &)> &write) {
        VBufferIO io;
        io.SetThrowOnError(1);
        write(io);
        return io.Bytes();
    };
    replies.login = written([&](VBufferIO &io) {
        io.Put(VReplyStatus::Success);
        VServerWire::PutLoginAnswer(io, user, archive.RootFolder(), VServerFlag::ExtendedRequests);
    });
    replies.clientVersion = written([&](VBufferIO &io) {
        VServerWire::ParameterList reply;
        reply.items = {{QString::fromLatin1(VExtendedKey::ServerVersionMajor), 1, VProtocolVersion::Major, {}},
                       {QString::fromLatin1(VExtendedKey::ServerVersionMinor), 1, VProtocolVersion::Minor, {}}};
        io.Put(VReplyStatus::Success);
        VServerWire::PutParameters(io, reply);
    });
    replies.document = GetDocumentReply(data);
    replies.folder = written([&](VBufferIO &io) {
        io.Put(VReplyStatus::Success);
        VServerWire::PutFolder(io, archive.Folder(firstFolder + 1, admin));
    });
    replies.userName = written([&](VBufferIO &io) {
        io.Put(VReplyStatus::Success);
        io.PutString(archive.Subject(user).name);
    });
    for (int32_t folder = firstFolder; folder < firstFolder + kFolders; ++folder) {
        replies.lists.insert(folder, written([&](VBufferIO &io) {
            const VArchive::PackedListSize size = archive.FolderDocumentListSize(folder, admin);
            VPackedArrayStream stream(io, size.count, size.bytes);
            archive.VisitFolderDocumentRows(folder, admin, [&](const VSqlStatement &row) {
                stream.Append(VArchive::PackedDocumentRow{row});
            });
            stream.Finish();
        }));
    }
    replies.emptyList = written([](VBufferIO &io) { VPackedArrayStream(io, 0, 4).Finish(); });
    return replies;
}

// A server with the document server's thread model and transport, which
// answers every request of the benchmark's clients with the reply the
// document server would send, without touching the archive: listened for
// and accepted the same way (VNetListener, one thread per connection,
// TCP_NODELAY), each connection set up and served as the document server
// serves it (handshake, read-ahead, a wait between requests, a deadline
// over each request, the reply batched and sent in one piece). What the
// document server spends beyond it is its own work on the request.
// Replies are the bytes of a plain connection: the clients ask for none.
// Given the archive, it also reads the rows each request reads before it
// replies, each connection with a connection of its own to the archive (a
// PointReader): the least a server with the document server's threads and
// transport must do to answer the same requests from the archive.
class EchoServer
{
public:
    explicit EchoServer(EchoReplies replies, QString data = {})
        : m_replies(std::move(replies))
        , m_data(std::move(data))
    {
        if (m_listener.ListenTcp(QStringLiteral("127.0.0.1"), 0) != 0)
            throw std::runtime_error("echo server: no listening socket");
        m_accepting = std::thread([this] { Accept(); });
    }
    ~EchoServer()
    {
        m_stopping = true;
        m_listener.Interrupt();
        m_accepting.join();
        std::list<Connection> serving;
        {
            std::lock_guard lock(m_mutex);
            for (const Connection &connection : m_serving) {
                if (connection.descriptor >= 0)
                    ::shutdown(connection.descriptor, SHUT_RDWR);
            }
            serving.swap(m_serving);
        }
        for (Connection &connection : serving)
            connection.thread.join();
    }
    EchoServer(const EchoServer &) = delete;
    EchoServer &operator=(const EchoServer &) = delete;

    int Port() const { return m_listener.Port(); }
    // Requests it could not answer and connections that broke: each fails
    // the run.
    int64_t Failures() const { return m_failures.load(); }

private:
    void Accept()
    {
        while (!m_stopping) {
            std::unique_ptr<VNetIO> transport = m_listener.AcceptTransport(-1);
            if (m_stopping)
                break;
            if (!transport)
                continue;
            std::lock_guard lock(m_mutex);
            Connection &connection = m_serving.emplace_back();
            connection.descriptor = transport->Descriptor();
            connection.thread = std::thread([this, &connection, moved = transport.release()] {
                Serve(connection, std::unique_ptr<VNetIO>(moved));
            });
        }
    }

    struct Connection
    {
        std::thread thread;
        int descriptor = -1; // under m_mutex; -1 once the connection closes
    };

    void Serve(Connection &connection, std::unique_ptr<VNetIO> transport)
    {
        ::pthread_setname_np(::pthread_self(), m_data.isEmpty() ? "bare echo" : "bare reading echo");
        VNetIO &io = *transport;
        const VServerPolicy policy;
        try {
            std::unique_ptr<PointReader> reader;
            if (!m_data.isEmpty())
                reader = std::make_unique<PointReader>(m_data);
            io.SetThrowOnError(1);
            io.SetMaxValueBytes(VServerConnection::kMaxBlockSize);
            io.SetReadTimeout(policy.requestMs);
            io.SetDeadline(policy.handshakeMs);
            io.AcceptEncryption(0);
            io.SetDeadline(0);
            io.SetReadAhead(true);
            while (io.WaitReadable(policy.idleMs) == 1) {
                io.SetDeadline(policy.requestMs);
                int32_t operation = 0;
                io.Get(operation);
                io.BeginBatch();
                const bool goOn = Answer(io, operation, reader.get());
                io.Flush();
                io.SetDeadline(0);
                if (!goOn)
                    break;
            }
        } catch (const VIOException &error) {
            if (error.Code() != VIOErrors::ConnectionClosed)
                ++m_failures;
        }
        {
            // The destructor may be shutting the descriptor down.
            std::lock_guard lock(m_mutex);
            connection.descriptor = -1;
        }
        VIOThrowGuard quiet(io, 0);
        io.Close();
    }

    // Reads the rest of the request as the document server reads it, the
    // rows it asks for when given a reader, and puts its reply; false once
    // the connection is to end.
    bool Answer(VNetIO &io, int32_t operation, PointReader *reader)
    {
        const auto found = [&](bool read) {
            if (!read)
                ++m_failures;
        };
        int32_t id = 0;
        switch (operation) {
        case VOperation::Login: {
            VServerWire::Login login;
            VServerWire::GetLogin(io, login);
            io.PutBytes(m_replies.login.constData(), int32_t(m_replies.login.size()));
            return true;
        }
        case VOperation::Extended: {
            VServerWire::ParameterList request;
            VServerWire::GetParameters(io, request);
            io.PutBytes(m_replies.clientVersion.constData(), int32_t(m_replies.clientVersion.size()));
            return true;
        }
        case VOperation::GetDocument: {
            int32_t version = 0;
            io.Get(id);
            io.Get(version);
            if (reader)
                found(reader->Read(id));
            io.PutBytes(m_replies.document.constData(), int32_t(m_replies.document.size()));
            return true;
        }
        case VOperation::GetFolder:
            io.Get(id);
            if (reader)
                found(reader->ReadFolder(id));
            io.PutBytes(m_replies.folder.constData(), int32_t(m_replies.folder.size()));
            return true;
        case VOperation::GetUserName:
            io.Get(id);
            if (reader)
                found(reader->ReadSubject(id));
            io.PutBytes(m_replies.userName.constData(), int32_t(m_replies.userName.size()));
            return true;
        case VOperation::GetFolderDocumentList: {
            io.Get(id);
            if (reader)
                found(reader->ReadList(id) == kDocumentsPerFolder);
            const auto list = m_replies.lists.constFind(id);
            const QByteArray &reply = list != m_replies.lists.cend() ? *list : m_replies.emptyList;
            io.PutBytes(reply.constData(), int32_t(reply.size()));
            return true;
        }
        case VOperation::Logout:
            return false;
        default:
            ++m_failures;
            return false;
        }
    }

    const EchoReplies m_replies;
    const QString m_data;
    VNetListener m_listener;
    std::atomic<bool> m_stopping{false};
    std::atomic<int64_t> m_failures{0};
    std::thread m_accepting;
    std::mutex m_mutex;
    std::list<Connection> m_serving;
};

// --- the floor and the echo in processes of their own, and the clients of both -----

// The process of a bare server: says "port <port>", then answers every
// "cpu" line on stdin with its CPU so far ("cpu <user> <system> <faults>
// <switches> <failures>") until stdin ends. Its main thread only waits for
// those lines, as the document server's process only waits for its clients.
template <class Server>
int ServeUntilStdinEnds(const Server &server)
{
    std::printf("port %d\n", server.Port());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line != "cpu")
            continue;
        const Cpu cpu = CpuSeconds();
        std::printf("cpu %.9f %.9f %lld %lld %lld\n", cpu.user, cpu.system, static_cast<long long>(cpu.faults),
                    static_cast<long long>(cpu.switches), static_cast<long long>(server.Failures()));
        std::fflush(stdout);
    }
    return 0;
}

int RunFloor(const QString &data)
{
    const BareServer reading(kRequestBytes, GetDocumentReply(data), data);
    return ServeUntilStdinEnds(reading);
}

// The echo server's process; its replies are made before it says its port.
// A reading one reads the rows of every request from the archive.
int RunEcho(const QString &data, int32_t firstFolder, int32_t user, bool reading)
{
    const EchoServer echo(MakeEchoReplies(data, firstFolder, user), reading ? data : QString());
    return ServeUntilStdinEnds(echo);
}

// A client of both servers at once: logged in to the document server,
// connected to the floor. Says "ready", then for every "go <n>" line makes
// n get-documents of each, one to each in turn (which goes first alternates),
// and says "done <n> <refused by the server> <refused by the floor>"; ends
// with stdin.
int RunPairClient(int serverPort, const QString &user, int floorPort, int seed)
{
    VNetSocketIO serverIO, floorIO;
    if (serverIO.Open(QStringLiteral("127.0.0.1"), serverPort, 0) != 0
        || floorIO.Open(QStringLiteral("127.0.0.1"), floorPort, 0) != 0) {
        std::printf("connect refused\n");
        return 1;
    }
    VServerSession server(&serverIO), floor(&floorIO);
    VRequestStatus status;
    if (!BenchSessionLogIn(server, user)) {
        std::printf("login refused\n");
        return 1;
    }
    // Each asks for documents of its own, so neither reads a row the other
    // has just brought into the caches.
    DocumentPicker serverDocuments(seed), floorDocuments(seed + 7777);
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line) && line.rfind("go ", 0) == 0) {
        const int operations = std::atoi(line.c_str() + 3);
        int64_t refusedByServer = 0, refusedByFloor = 0;
        const auto ask = [&](VServerSession &session, DocumentPicker &documents, int64_t &refused) {
            VDocumentRecord document;
            if (!session.GetDocument(documents.Next(), 0, document, status))
                ++refused;
        };
        for (int i = 0; i < operations; ++i) {
            if (i % 2 == 0) {
                ask(server, serverDocuments, refusedByServer);
                ask(floor, floorDocuments, refusedByFloor);
            } else {
                ask(floor, floorDocuments, refusedByFloor);
                ask(server, serverDocuments, refusedByServer);
            }
        }
        std::printf("done %d %lld %lld\n", operations, static_cast<long long>(refusedByServer),
                    static_cast<long long>(refusedByFloor));
        std::fflush(stdout);
    }
    server.Logout(status);
    return 0;
}

struct Round
{
    double seconds = 0;
    double serverCpu = 0;
    Cpu serverUsed; // the same in parts
    // The client processes' CPU over their operations.
    double clientCpu = 0;
    int64_t operations = 0;
    int64_t refused = 0;
    std::vector<int32_t> latencies;

    // Two measurements of the same kind as one.
    Round &operator+=(const Round &other)
    {
        seconds += other.seconds;
        serverCpu += other.serverCpu;
        serverUsed = serverUsed + other.serverUsed;
        clientCpu += other.clientCpu;
        operations += other.operations;
        refused += other.refused;
        std::vector<int32_t> merged;
        merged.reserve(latencies.size() + other.latencies.size());
        std::merge(latencies.begin(), latencies.end(), other.latencies.begin(), other.latencies.end(),
                   std::back_inserter(merged));
        latencies.swap(merged);
        return *this;
    }
};

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "bench_reads: %s\n", what);
    std::exit(2);
}

// A line from a process of this program; fails the run when none comes.
QByteArray ReadLineOf(QProcess &process, const char *what)
{
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(60000))
            Fail(what);
    }
    return process.readLine().trimmed();
}

// Waits for every client process to say it is connected (and logged in).
void AwaitReady(const std::vector<std::unique_ptr<QProcess>> &processes)
{
    for (const auto &process : processes) {
        if (ReadLineOf(*process, "a client did not start") != "ready")
            Fail("a client could not connect or log in");
    }
}

// Lets a process of this program end with its stdin, as each does.
void Finish(QProcess &process)
{
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        process.kill();
}

// Runs clients processes of this program with the arguments of each, and
// the server's CPU over the time they work (serverCpu: the process's CPU
// so far; by default this process's, where the document server runs).
Round RunProcesses(int clients, const std::function<QStringList(int)> &arguments,
                   const std::function<Cpu()> &serverCpu = [] { return CpuSeconds(); })
{
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int c = 0; c < clients; ++c) {
        auto process = std::make_unique<QProcess>();
        process->start(QCoreApplication::applicationFilePath(), arguments(c));
        processes.push_back(std::move(process));
    }
    AwaitReady(processes);
    Round round;
    const Cpu cpu = serverCpu();
    const auto start = std::chrono::steady_clock::now();
    for (auto &process : processes)
        process->write("go\n");
    for (auto &process : processes)
        process->waitForBytesWritten();
    for (auto &process : processes)
        process->waitForFinished(600000);
    round.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Cpu used = serverCpu();
    round.serverUsed = used - cpu;
    round.serverCpu = round.serverUsed.Total();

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
        round.clientCpu += counts.value(3).toDouble();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (!lines[i].isEmpty())
                round.latencies.push_back(lines[i].toInt());
        }
    }
    std::sort(round.latencies.begin(), round.latencies.end());
    return round;
}

Round RunRound(int port, const Plan &plan, int clients, int operations, int seed,
               const std::function<Cpu()> &serverCpu = [] { return CpuSeconds(); })
{
    return RunProcesses(
        clients,
        [&](int c) {
            return QStringList{QStringLiteral("--client"), QString::number(port), UserName(c),
                               QString::number(operations), QString::number(seed * 100 + c), QStringLiteral("mix"),
                               QString::number(plan.firstFolder), QString::number(plan.users.first()),
                               QString::number(plan.users.size())};
        },
        serverCpu);
}

Round RunBareRound(int port, int clients, int operations, int seed)
{
    return RunProcesses(clients, [&](int c) {
        return QStringList{QStringLiteral("--client"), QString::number(port), QStringLiteral("-"),
                           QString::number(operations), QString::number(seed * 100 + c), QStringLiteral("bare"),
                           QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")};
    });
}

// The process of a bare server (the floor, the echo) started with
// arguments, asked for its CPU around every measurement.
class BareProcess
{
public:
    explicit BareProcess(const QStringList &arguments)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), arguments);
        const QByteArray line = ReadLineOf(m_process, "a bare server did not start");
        if (!line.startsWith("port "))
            Fail("a bare server did not start");
        m_port = line.mid(5).toInt();
    }
    ~BareProcess() { Finish(m_process); }
    BareProcess(const BareProcess &) = delete;
    BareProcess &operator=(const BareProcess &) = delete;

    int Port() const { return m_port; }
    qint64 Pid() const { return m_process.processId(); }
    // Rows not found, requests not answered and connections failed, as of
    // the last Used().
    int64_t Failures() const { return m_failures; }
    Cpu Used()
    {
        m_process.write("cpu\n");
        m_process.waitForBytesWritten();
        const QList<QByteArray> fields = ReadLineOf(m_process, "a bare server does not answer").split(' ');
        if (fields.size() != 6 || fields[0] != "cpu")
            Fail("a bare server answers what is not its CPU");
        m_failures = fields[5].toLongLong();
        return {fields[1].toDouble(), fields[2].toDouble(), fields[3].toLongLong(), fields[4].toLongLong()};
    }

private:
    QProcess m_process;
    int m_port = 0;
    int64_t m_failures = 0;
};

// Client processes of both servers (RunPairClient) that stay for every round,
// so a round measures nothing but requests.
class PairClients
{
public:
    PairClients(int clients, int serverPort, int floorPort, int seedBase)
    {
        for (int c = 0; c < clients; ++c) {
            auto process = std::make_unique<QProcess>();
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->start(QCoreApplication::applicationFilePath(),
                           {QStringLiteral("--pair"), QString::number(serverPort), UserName(c),
                            QString::number(floorPort), QString::number(seedBase + c)});
            m_processes.push_back(std::move(process));
        }
        AwaitReady(m_processes);
    }
    ~PairClients()
    {
        for (auto &process : m_processes)
            Finish(*process);
    }
    PairClients(const PairClients &) = delete;
    PairClients &operator=(const PairClients &) = delete;

    std::vector<qint64> Pids() const
    {
        std::vector<qint64> pids;
        for (const auto &process : m_processes)
            pids.push_back(process->processId());
        return pids;
    }

    struct Result
    {
        int64_t operations = 0; // of each server
        int64_t refused = 0;    // by either
    };
    // Every client makes operations get-documents of each server.
    Result Run(int operations)
    {
        const QByteArray go = "go " + QByteArray::number(operations) + "\n";
        for (auto &process : m_processes)
            process->write(go);
        for (auto &process : m_processes)
            process->waitForBytesWritten();
        Result result;
        for (auto &process : m_processes) {
            const QList<QByteArray> fields = ReadLineOf(*process, "a client did not finish").split(' ');
            if (fields.size() != 4 || fields[0] != "done")
                Fail("a client failed");
            result.operations += fields[1].toLongLong();
            result.refused += fields[2].toLongLong() + fields[3].toLongLong();
        }
        return result;
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// One measurement of both servers at once: each process's CPU over the
// time the clients worked.
struct PairRound
{
    Cpu server;
    Cpu floor;
    int64_t operations = 0; // of each server
    int64_t refused = 0;

    PairRound &operator+=(const PairRound &other)
    {
        server = server + other.server;
        floor = floor + other.floor;
        operations += other.operations;
        refused += other.refused;
        return *this;
    }
};

// The threads of a process of this machine.
std::vector<pid_t> ThreadsOf(qint64 pid)
{
    std::vector<pid_t> threads;
    const QStringList names =
        QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names)
        threads.push_back(pid_t(name.toInt()));
    std::sort(threads.begin(), threads.end());
    return threads;
}

// The threads of now that were not among those of before.
std::vector<pid_t> NewThreads(const std::vector<pid_t> &before, const std::vector<pid_t> &now)
{
    std::vector<pid_t> added;
    std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(added));
    return added;
}

// Keeps each thread to the processor; false when any could not be.
bool KeepToProcessor(const std::vector<pid_t> &threads, int processor)
{
    bool all = true;
    for (const pid_t thread : threads)
        all = BenchKeepThreadTo(thread, processor) && all;
    return all;
}

PairRound RunPairs(PairClients &clients, BareProcess &floor, int operations)
{
    const Cpu serverBefore = CpuSeconds();
    const Cpu floorBefore = floor.Used();
    const PairClients::Result result = clients.Run(operations);
    const Cpu floorAfter = floor.Used();
    const Cpu serverAfter = CpuSeconds();
    return {serverAfter - serverBefore, floorAfter - floorBefore, result.operations, result.refused};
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
        const ClientMode mode = !std::strcmp(argv[6], "mix") ? ClientMode::Mix : ClientMode::Bare;
        return RunClient(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                         mode, std::atoi(argv[7]), std::atoi(argv[8]), std::atoi(argv[9]));
    }
    if (argc == 6 && !std::strcmp(argv[1], "--pair"))
        return RunPairClient(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    if (argc == 3 && !std::strcmp(argv[1], "--floor"))
        return RunFloor(QString::fromLocal8Bit(argv[2]));
    if ((argc == 5 || (argc == 6 && !std::strcmp(argv[5], "reading"))) && !std::strcmp(argv[1], "--echo"))
        return RunEcho(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), argc == 6);
    // BenchRounds takes at least kBenchMinRounds, whatever is asked for.
    int rounds = kBenchMinRounds;
    int operations = 5000;
    // --cost: only the CPU per get-document; --mix: only the mix beside the
    // echo server; for profiling the server.
    bool costOnly = false;
    bool mixOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--cost"))
            costOnly = true;
        else if (!std::strcmp(argv[i], "--mix"))
            mixOnly = true;
        else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::max(kBenchMinRounds, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--operations") && i + 1 < argc)
            operations = std::max(100, std::atoi(argv[++i]));
    }
    QTemporaryDir work;
    const QString data = BenchCreateArchive(work);
    const Plan plan = Fill(data);

    VDocumentServer::Options options = BenchServerOptions(data);
    // Every client comes from the loopback address and all of them log in at
    // once: the production limits per address would turn most away.
    options.policy.maxPerAddress = 4 * kClients;
    options.policy.maxUnauthenticatedPerAddress = 2 * kClients;
    VDocumentServer server(options);
    server.Start();

    const QByteArray reply = GetDocumentReply(data);
    const int replyBytes = int(reply.size());
    BareServer bare(kRequestBytes, reply);
    BareProcess floor({QStringLiteral("--floor"), data});
    BareProcess echo({QStringLiteral("--echo"), data, QString::number(plan.firstFolder),
                      QString::number(plan.users.first())});
    BareProcess readingEcho({QStringLiteral("--echo"), data, QString::number(plan.firstFolder),
                             QString::number(plan.users.first()), QStringLiteral("reading")});
    // A lone client makes five times the operations of each of the twenty,
    // in turns: its figure wanders with where the processes happen to run,
    // and that stays for as long as their connections do. Each turn is a
    // client of its own, with connections of its own to both; one runs at
    // a time.
    const int alone = operations * kClients / 4;
    constexpr int kLoneTurns = 5;
    std::vector<std::unique_ptr<PairClients>> lone;
    std::unique_ptr<PairClients> twenty;
    // Each lone client, the thread that serves it in the document server and
    // the one in the floor are kept to one processor, turn by turn another:
    // the processors of a virtual machine differ in speed by up to three
    // times, each from minute to minute, and the CPU of a request on a slow
    // one beside its floor on a fast one compared those.
    bool loneKept = !mixOnly;
    if (!mixOnly) {
        const int processors = std::max(1, QThread::idealThreadCount());
        for (int turn = 0; turn < kLoneTurns; ++turn) {
            const std::vector<pid_t> serverBefore = ThreadsOf(QCoreApplication::applicationPid());
            const std::vector<pid_t> floorBefore = ThreadsOf(floor.Pid());
            lone.push_back(std::make_unique<PairClients>(1, server.Port(), floor.Port(), 1000 + turn));
            const std::vector<pid_t> serving = NewThreads(serverBefore, ThreadsOf(QCoreApplication::applicationPid()));
            const std::vector<pid_t> flooring = NewThreads(floorBefore, ThreadsOf(floor.Pid()));
            const int processor = turn % processors;
            loneKept = loneKept && serving.size() == 1 && flooring.size() == 1 && KeepToProcessor(serving, processor)
                && KeepToProcessor(flooring, processor)
                && KeepToProcessor(ThreadsOf(lone.back()->Pids().front()), processor);
        }
        twenty = std::make_unique<PairClients>(kClients, server.Port(), floor.Port(), 2000);
    }

    const double loadBefore = BenchLoadAverage();
    BenchFigures throughput, p99, costOne, costMany, systemOne, systemMany, faultsOne, faultsMany, switchesOne,
        switchesMany, ratio, floorOne, floorMany, floorSystemOne, floorSystemMany, floorFaultsOne, floorSwitchesOne,
        floorSwitchesMany, floorRatioOne, floorRatioMany, sqliteRead, bareOne, bareMany, echoThroughput, echoRatio,
        readingThroughput, readingRatio, echoP99, readingP99, mixCpu, echoCpu, mixSystem, echoSystem, mixSwitches,
        echoSwitches, mixClients, echoClients,
        cpuAllows, mixReads, floorAllows, p99Ratio, growthOverFloor;
    int64_t refused = 0;
    int64_t total = 0;
    // A total over a count of operations; for seconds, in microseconds.
    const auto perOperationOf = [](double total, int64_t operations) {
        return total / double(std::max<int64_t>(1, operations));
    };
    const auto perOperation = [&](double seconds, int64_t operations) {
        return perOperationOf(seconds, operations) * 1e6;
    };
    const auto echoCpuSoFar = [&] { return echo.Used(); };
    BenchRounds(rounds, {&readingRatio, &p99Ratio, &costOne, &costMany, &ratio, &floorRatioOne, &floorRatioMany,
                         &growthOverFloor},
                [&](int r) {
        // The figures printed without a goal show the run that is judged.
        if (r == 0) {
            for (BenchFigures *f : {&throughput, &p99, &systemOne, &systemMany, &faultsOne, &faultsMany, &switchesOne,
                                    &switchesMany,
                                    &floorOne, &floorMany, &floorSystemOne, &floorSystemMany, &floorFaultsOne,
                                    &floorSwitchesOne, &floorSwitchesMany, &sqliteRead, &bareOne, &bareMany,
                                    &echoThroughput, &readingThroughput, &echoRatio, &echoP99, &readingP99, &mixCpu,
                                    &echoCpu, &mixSystem, &echoSystem,
                                    &mixSwitches, &echoSwitches, &mixClients, &echoClients, &cpuAllows,
                                    &mixReads, &floorAllows})
                f->Clear();
        }
        if (!costOnly) {
            // The mix against the document server, against the echo server
            // and against the reading echo server, with the same clients
            // asking the same things, each twice, the second time in the
            // reverse order of the first (which goes first moves from round
            // to round), and the archive's reads of the same rows before and
            // after: what the machine drifts through during a round falls on
            // all of them alike.
            const double readsBefore = SqliteMixMicros(data, plan, operations, r);
            Round mix, echoed, readEchoed;
            const std::function<void(int)> servers[] = {
                [&](int half) { mix += RunRound(server.Port(), plan, kClients, operations, 2 * r + half); },
                [&](int half) {
                    echoed += RunRound(echo.Port(), plan, kClients, operations, 2 * r + half, echoCpuSoFar);
                },
                [&](int half) {
                    readEchoed += RunRound(readingEcho.Port(), plan, kClients, operations, 2 * r + half,
                                           [&] { return readingEcho.Used(); });
                },
            };
            constexpr int kServers = int(std::size(servers));
            for (int k = 0; k < kServers; ++k)
                servers[(r + k) % kServers](0);
            for (int k = kServers - 1; k >= 0; --k)
                servers[(r + k) % kServers](1);
            throughput.Add(mix.operations / mix.seconds);
            echoThroughput.Add(echoed.operations / echoed.seconds);
            echoRatio.Add(throughput.Last() / echoThroughput.Last());
            readingThroughput.Add(readEchoed.operations / readEchoed.seconds);
            readingRatio.Add(throughput.Last() / readingThroughput.Last());
            p99.Add(Percentile(mix.latencies, 0.99));
            echoP99.Add(Percentile(echoed.latencies, 0.99));
            readingP99.Add(Percentile(readEchoed.latencies, 0.99));
            p99Ratio.Add(readingP99.Last() > 0 ? p99.Last() / readingP99.Last() : 99);
            mixCpu.Add(perOperation(mix.serverCpu, mix.operations));
            echoCpu.Add(perOperation(echoed.serverCpu, echoed.operations));
            mixSystem.Add(perOperation(mix.serverUsed.system, mix.operations));
            echoSystem.Add(perOperation(echoed.serverUsed.system, echoed.operations));
            mixClients.Add(perOperation(mix.clientCpu, mix.operations));
            echoClients.Add(perOperation(echoed.clientCpu, echoed.operations));
            // The rate against the echo's that the CPU of one operation,
            // the clients' and the server's, allows on a machine they fill.
            cpuAllows.Add((echoClients.Last() + echoCpu.Last()) / (mixClients.Last() + mixCpu.Last()));
            // What the floors of the same round allow: the echo's operation
            // with the archive's reads of the mix added, kOverFloor times.
            mixReads.Add((readsBefore + SqliteMixMicros(data, plan, operations, r)) / 2);
            const double floorOperation = echoClients.Last() + echoCpu.Last() + mixReads.Last();
            floorAllows.Add((echoClients.Last() + echoCpu.Last()) / (kOverFloor * floorOperation));
            mixSwitches.Add(perOperationOf(double(mix.serverUsed.switches), mix.operations));
            echoSwitches.Add(perOperationOf(double(echoed.serverUsed.switches), echoed.operations));
            for (const Round *round : {&mix, &echoed, &readEchoed}) {
                refused += round->refused;
                total += round->operations;
            }
        }
        if (mixOnly)
            return;
        // Each cost at the same time as its floor, with the same clients.
        PairRound one;
        for (const auto &client : lone)
            one += RunPairs(*client, floor, alone / kLoneTurns);
        const PairRound many = RunPairs(*twenty, floor, operations);
        costOne.Add(perOperation(one.server.Total(), one.operations));
        systemOne.Add(perOperation(one.server.system, one.operations));
        faultsOne.Add(perOperationOf(double(one.server.faults), one.operations));
        switchesOne.Add(perOperationOf(double(one.server.switches), one.operations));
        costMany.Add(perOperation(many.server.Total(), many.operations));
        systemMany.Add(perOperation(many.server.system, many.operations));
        faultsMany.Add(perOperationOf(double(many.server.faults), many.operations));
        switchesMany.Add(perOperationOf(double(many.server.switches), many.operations));
        floorOne.Add(perOperation(one.floor.Total(), one.operations));
        floorSystemOne.Add(perOperation(one.floor.system, one.operations));
        floorFaultsOne.Add(perOperationOf(double(one.floor.faults), one.operations));
        floorSwitchesOne.Add(perOperationOf(double(one.floor.switches), one.operations));
        floorSwitchesMany.Add(perOperationOf(double(many.floor.switches), many.operations));
        floorMany.Add(perOperation(many.floor.Total(), many.operations));
        floorSystemMany.Add(perOperation(many.floor.system, many.operations));
        // Side by side in one round: the cost with many clients to the cost
        // with one, and each cost to its floor.
        ratio.Add(costMany.Last() / costOne.Last());
        growthOverFloor.Add(ratio.Last() / (floorMany.Last() / floorOne.Last()));
        floorRatioOne.Add(costOne.Last() / floorOne.Last());
        floorRatioMany.Add(costMany.Last() / floorMany.Last());

        // The floor's parts apart: the read on warm caches, the loopback
        // without the read.
        sqliteRead.Add(SqlitePointReadMicros(data, operations, r));
        const Round bareRoundOne = RunBareRound(bare.Port(), 1, alone, r);
        const Round bareRoundMany = RunBareRound(bare.Port(), kClients, operations, r);
        bareOne.Add(perOperation(bareRoundOne.serverCpu, bareRoundOne.operations));
        bareMany.Add(perOperation(bareRoundMany.serverCpu, bareRoundMany.operations));
        for (const PairRound *round : std::initializer_list<const PairRound *>{&one, &many}) {
            refused += round->refused;
            total += 2 * round->operations;
        }
        for (const Round *round : {&bareRoundOne, &bareRoundMany}) {
            refused += round->refused;
            total += round->operations;
        }
    });
    server.Stop();

    // The rounds of the run that was judged (BenchRounds may have measured
    // them all once more).
    const int judged = costOnly ? costOne.Count() : throughput.Count();
    std::printf("%d documents in %d folders; %d client processes x %d reads (mix: get document, get folder, user name,\n"
                "document list of a folder of %d); %d rounds judged; medians with the spread of the rounds\n",
                kFolders * kDocumentsPerFolder, kFolders, kClients, operations, kDocumentsPerFolder, judged);
    std::printf("  machine load (1 minute average): %.2f before, %.2f after, on %d processors\n", loadBefore,
                BenchLoadAverage(), QThread::idealThreadCount());
    BenchVerdict verdict;
    if (!costOnly) {
        // The rate itself moves with the machine: its share of the reading
        // echo server's rate of the same rounds is judged below.
        verdict.Information("operations per second, 20 clients", throughput, "ops/s");
        verdict.Information("the echo server, the same clients", echoThroughput, "ops/s");
        verdict.Information("the reading echo server, the same clients", readingThroughput, "ops/s");
        verdict.AtLeast("operations per second / floor", readingRatio, kLeastOfReadingEcho, "ratio",
                        "as a ratio to the floor measured beside it: the reading echo server's rate, the same "
                        "clients asking the same things in the same round");
        // Against the echo server that reads nothing: what the archive's
        // reads take of the rate, beside the share their CPU allows.
        const double echoOperation = echoClients.Median() + echoCpu.Median();
        const double floorOperation = echoOperation + mixReads.Median();
        std::printf("  one operation of the mix: the clients %.2f us + the echo server %.2f us + the SQLite reads of\n"
                    "  the same rows %.2f us = %.2f us, against %.2f us measured (the clients %.2f + the document\n"
                    "  server %.2f)\n",
                    echoClients.Median(), echoCpu.Median(), mixReads.Median(), floorOperation,
                    mixClients.Median() + mixCpu.Median(), mixClients.Median(), mixCpu.Median());
        verdict.Information("operations per second / echo server's", echoRatio, "ratio");
        verdict.Information("the share the reads allow", floorAllows, "ratio");
        verdict.AtMostFloor("99th percentile latency", p99Ratio, kMostP99OverEcho,
                            "the reading echo server's 99th percentile, the same clients asking the same things in "
                            "the same round",
                            p99, readingP99, "ms");
        verdict.Information("99th percentile latency: echo server", echoP99, "ms");
        std::printf("  server CPU per operation of the mix: %.2f us (system %.2f, %.2f context switches); the echo\n"
                    "  server's %.2f us (system %.2f, %.2f context switches)\n",
                    mixCpu.Median(), mixSystem.Median(), mixSwitches.Median(), echoCpu.Median(), echoSystem.Median(),
                    echoSwitches.Median());
        std::printf("  the client processes' CPU per operation: %.2f us against the document server, %.2f us against\n"
                    "  the echo server\n",
                    mixClients.Median(), echoClients.Median());
        verdict.Information("the rate against the echo's its CPU allows", cpuAllows, "ratio");
    }
    if (mixOnly) {
        std::printf("  refused requests: %lld of %lld\n", static_cast<long long>(refused), static_cast<long long>(total));
        verdict.Holds("no request refused", refused == 0 && echo.Failures() == 0 && readingEcho.Failures() == 0);
        return verdict.Report("bench_reads");
    }
    // The CPU of one request in microseconds is the machine's as much as
    // the server's: on a loaded machine the floor alone costs more than
    // 25 us, with one client or with twenty. Each cost is judged against its
    // floor, measured at the same time below.
    std::printf("  server CPU per get-document: %.2f us with 1 client, %.2f us with 20\n", costOne.Median(),
                costMany.Median());
    std::printf(loneKept ? "    (each lone client on one processor with its threads in the server and the floor)\n"
                         : "    (the lone clients and their threads on whichever processors the system gives them)\n");
    std::printf("    of which system: %.2f us with 1 client, %.2f us with 20\n", systemOne.Median(), systemMany.Median());
    std::printf("    per get-document: %.2f page faults and %.2f context switches with 1 client, %.2f and %.2f with 20\n",
                faultsOne.Median(), switchesOne.Median(), faultsMany.Median(), switchesMany.Median());
    verdict.Information("cost at 20 clients / cost at 1", ratio, "ratio");
    verdict.AtMost("cost at 20 clients / cost at 1, over the floor's", growthOverFloor, kGrowthOverFloors, "ratio",
                   "ratio to the floor's own growth: the bare server's cost at 20 clients over its cost at 1, "
                   "measured at the same time");
    std::printf("  floor, a bare server that receives, reads the row and replies (%d bytes out, %d back), measured\n"
                "  at the same time: %.2f us with 1 client (system %.2f, %.2f page faults, %.2f context switches),\n"
                "  %.2f us with 20 (system %.2f, %.2f context switches)\n",
                kRequestBytes, replyBytes, floorOne.Median(), floorSystemOne.Median(), floorFaultsOne.Median(),
                floorSwitchesOne.Median(), floorMany.Median(), floorSystemMany.Median(), floorSwitchesMany.Median());
    std::printf("  its parts apart: the SQLite point read of the row in a loop %.2f us; the bare loopback request\n"
                "  and reply %.2f us with 1 client, %.2f us with 20\n",
                sqliteRead.Median(), bareOne.Median(), bareMany.Median());
    verdict.AtMost("get-document CPU / floor, 1 client", floorRatioOne, kCostOverFloor, "ratio",
                   "a ratio to the floor measured at the same time");
    verdict.AtMost("get-document CPU / floor, 20 clients", floorRatioMany, kCostOverFloor, "ratio",
                   "a ratio to the floor measured at the same time");
    std::printf("  refused requests: %lld of %lld\n", static_cast<long long>(refused), static_cast<long long>(total));
    verdict.Holds("no request refused",
                  refused == 0 && bare.Failures() == 0 && floor.Failures() == 0 && echo.Failures() == 0
                      && readingEcho.Failures() == 0);
    return verdict.Report("bench_reads");
}
