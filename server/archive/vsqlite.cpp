#include "vsqlite.h"

#include "vsqlitemap.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxIdleStatements = 256;

// The library's small blocks, kept for reuse in lists of the thread that
// freed them. Every run of a statement copies each text column it returns
// into a block of its own and frees them all on reset: dozens per request,
// more than the general allocator's per-thread caches hold, so most would
// go through its slower shared paths. A block starts with a header holding
// its usable size.
namespace SmallBlocks {

constexpr int kHeader = 16;
constexpr int kGranule = 16;
constexpr int kClasses = 32; // usable sizes 16 .. 512
constexpr int kLargest = kGranule * kClasses;
// Kept per size and thread, enough for a request's churn; beyond it blocks
// go back to the allocator. At most about half a megabyte a thread.
constexpr uint16_t kKept = 64;

struct FreeBlock
{
    FreeBlock *next;
};

// Trivially destructible: usable, as an empty cache, while the thread ends.
struct Lists
{
    FreeBlock *head[kClasses];
    uint16_t count[kClasses];
    bool drained;
    bool registered;
};
thread_local Lists t_lists;

// Gives the blocks of a thread back when it ends; set up by its first
// kept block.
struct Drain
{
    ~Drain()
    {
        t_lists.drained = true;
        for (int c = 0; c < kClasses; ++c) {
            for (FreeBlock *block = t_lists.head[c]; block;) {
                FreeBlock *next = block->next;
                std::free(reinterpret_cast<char *>(block) - kHeader);
                block = next;
            }
            t_lists.head[c] = nullptr;
            t_lists.count[c] = 0;
        }
    }
};
thread_local Drain t_drain;

int Usable(int n)
{
    return n <= 0 ? kGranule : (n + kGranule - 1) / kGranule * kGranule;
}

void *Allocate(int n)
{
    const int usable = Usable(n);
    if (usable <= kLargest) {
        const int c = usable / kGranule - 1;
        if (FreeBlock *block = t_lists.head[c]) {
            t_lists.head[c] = block->next;
            --t_lists.count[c];
            return block;
        }
    }
    char *raw = static_cast<char *>(std::malloc(static_cast<size_t>(usable) + kHeader));
    if (!raw)
        return nullptr;
    std::memcpy(raw, &usable, sizeof usable);
    return raw + kHeader;
}

int Size(void *p)
{
    int usable = 0;
    std::memcpy(&usable, static_cast<char *>(p) - kHeader, sizeof usable);
    return usable;
}

void Free(void *p)
{
    const int usable = Size(p);
    if (usable <= kLargest && !t_lists.drained) {
        const int c = usable / kGranule - 1;
        if (t_lists.count[c] < kKept) {
            if (!t_lists.registered) {
                t_lists.registered = true;
                (void)&t_drain;
            }
            auto *block = static_cast<FreeBlock *>(p);
            block->next = t_lists.head[c];
            t_lists.head[c] = block;
            ++t_lists.count[c];
            return;
        }
    }
    std::free(static_cast<char *>(p) - kHeader);
}

void *Reallocate(void *p, int n)
{
    const int usable = Size(p);
    if (Usable(n) == usable)
        return p;
    void *moved = Allocate(n);
    if (!moved)
        return nullptr;
    std::memcpy(moved, p, static_cast<size_t>(std::min(usable, n)));
    Free(p);
    return moved;
}

int Roundup(int n)
{
    return Usable(n);
}

int Init(void *)
{
    return SQLITE_OK;
}

void Shutdown(void *) {}

} // namespace SmallBlocks

// The library's memory statistics take one process-wide lock on every
// allocation, which serialises all connections of the server; nothing here
// reads them. Its memory comes from SmallBlocks.
int ConfigureLibrary()
{
    static const sqlite3_mem_methods methods = {SmallBlocks::Allocate, SmallBlocks::Free, SmallBlocks::Reallocate,
                                                SmallBlocks::Size,     SmallBlocks::Roundup, SmallBlocks::Init,
                                                SmallBlocks::Shutdown, nullptr};
    // Refused once the library is in use (another part of the process got
    // there first): its own allocator then stays.
    sqlite3_config(SQLITE_CONFIG_MALLOC, &methods);
    return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

QString SqliteText(sqlite3 *db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("no database");
}

// A full disk, a used-up quota and the limit on a file's size all reach the
// library as SQLITE_FULL (the file layer maps the last two).
bool IsDiskFull(sqlite3 *db)
{
    return db && (sqlite3_extended_errcode(db) & 0xff) == SQLITE_FULL;
}

[[noreturn]] void ThrowFrom(sqlite3 *db, const QString &text)
{
    throw VSqlError(text, IsDiskFull(db));
}

} // namespace

std::atomic<uint64_t> VSqlDatabase::s_commits{0};

namespace {
std::atomic<int> s_querySlots{0};
} // namespace

VSqlQuery::VSqlQuery(QByteArray sql)
    : m_sql(std::move(sql)), m_slot(s_querySlots.fetch_add(1, std::memory_order_relaxed))
{
}

VSqlDatabase::~VSqlDatabase()
{
    Close();
}

void VSqlDatabase::Open(const QString &path, bool create)
{
    static const int configured = ConfigureLibrary();
    (void)configured;
    Close();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, VSqliteSharedMapVfs());
    if (rc != SQLITE_OK) {
        const QString text = SqliteText(db);
        sqlite3_close(db);
        throw VSqlError(QStringLiteral("%1: %2").arg(path, text));
    }
    m_db = db;
    sqlite3_busy_timeout(m_db, 10000);
    sqlite3_extended_result_codes(m_db, 1);
    Exec("PRAGMA foreign_keys=ON");
    SetUp("main");
}

void VSqlDatabase::SetUp(const char *schema)
{
    const QByteArray prefix = QByteArray("PRAGMA \"") + schema + "\".";
    Exec((prefix + "journal_mode=WAL").constData());
    // A change is on disk before its request is answered: a version the
    // client was told is stored must survive a power cut.
    Exec((prefix + "synchronous=FULL").constData());
    // Pages are read through the mapping of the file all connections share
    // (see VSqliteSharedMapVfs) instead of one system call and copy each;
    // every connection has its own page cache, so with many clients most
    // pages come from outside it. Writes still go through the journal.
    Exec((prefix + "mmap_size=1073741824").constData());
}

void VSqlDatabase::Attach(const QString &path, const char *schema)
{
    EndRead();
    sqlite3_stmt *attach = nullptr;
    const QByteArray sql = QByteArray("ATTACH DATABASE ?1 AS \"") + schema + '"';
    if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &attach, nullptr) != SQLITE_OK)
        ThrowFrom(m_db, SqliteText(m_db));
    const QByteArray file = path.toUtf8();
    sqlite3_bind_text(attach, 1, file.constData(), static_cast<int>(file.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(attach);
    sqlite3_finalize(attach);
    if (rc != SQLITE_DONE)
        ThrowFrom(m_db, QStringLiteral("%1: %2").arg(path, SqliteText(m_db)));
    SetUp(schema);
}

bool VSqlDatabase::CheckpointPassive()
{
    // Asked for all files at once, the library tells no counts.
    bool complete = true;
    for (int i = 0; const char *schema = sqlite3_db_name(m_db, i); ++i) {
        if (!std::strcmp(schema, "temp"))
            continue;
        int logFrames = 0;
        int copiedFrames = 0;
        const int rc = sqlite3_wal_checkpoint_v2(m_db, schema, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copiedFrames);
        complete = complete && rc == SQLITE_OK && copiedFrames == logFrames;
    }
    return complete;
}

bool VSqlDatabase::InTransaction() const
{
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

void VSqlDatabase::Close()
{
    for (const QList<sqlite3_stmt *> &statements : std::as_const(m_idle)) {
        for (sqlite3_stmt *statement : statements)
            sqlite3_finalize(statement);
    }
    m_idle.clear();
    for (const std::vector<sqlite3_stmt *> &statements : m_slots) {
        for (sqlite3_stmt *statement : statements)
            sqlite3_finalize(statement);
    }
    m_slots.clear();
    m_columnNames.clear();
    m_idleCount = 0;
    m_reading = false;
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void VSqlDatabase::BeginRead()
{
    EndRead();
    if (InTransaction())
        return;
    // Taken before the snapshot, which the first read fixes later: a commit
    // in between makes the snapshot newer than the count says, never older.
    m_readCommits = s_commits.load(std::memory_order_acquire);
    m_readStart = std::chrono::steady_clock::now();
    static const VSqlQuery begin("BEGIN");
    Prepare(begin).Run();
    m_reading = true;
}

bool VSqlDatabase::ResumeRead(std::chrono::milliseconds maxAge)
{
    if (m_reading && InTransaction() && m_readCommits == s_commits.load(std::memory_order_acquire)
        && std::chrono::steady_clock::now() - m_readStart < maxAge)
        return false;
    BeginRead();
    return true;
}

std::chrono::milliseconds VSqlDatabase::ReadTimeLeft(std::chrono::milliseconds maxAge) const
{
    if (!m_reading)
        return std::chrono::milliseconds(0);
    const auto left = maxAge - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now()
                                                                                      - m_readStart);
    return std::max(left, std::chrono::milliseconds(0));
}

void VSqlDatabase::EndRead()
{
    if (!m_reading)
        return;
    m_reading = false;
    static const VSqlQuery commit("COMMIT");
    if (InTransaction())
        Prepare(commit).Run();
}

void VSqlDatabase::Exec(const char *sql)
{
    EndRead();
    char *message = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    // Whatever it was, a change it committed must end the snapshots other
    // connections keep (a rollback or a pragma counts needlessly but
    // harmlessly).
    if (sqlite3_get_autocommit(m_db))
        NoteCommit();
    if (rc != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : SqliteText(m_db);
        sqlite3_free(message);
        ThrowFrom(m_db, text);
    }
}

VSqlStatement VSqlDatabase::Prepare(const char *sql)
{
    const auto idle = m_idle.find(QByteArray::fromRawData(sql, static_cast<qsizetype>(std::strlen(sql))));
    if (idle != m_idle.end() && !idle->isEmpty()) {
        --m_idleCount;
        return VSqlStatement(m_db, idle->takeLast(), this);
    }
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
        ThrowFrom(m_db, SqliteText(m_db) + QStringLiteral(" in ") + QString::fromUtf8(sql));
    return VSqlStatement(m_db, statement, this);
}

VSqlStatement VSqlDatabase::Prepare(const VSqlQuery &query)
{
    const int slot = query.Slot();
    if (size_t(slot) < m_slots.size() && !m_slots[size_t(slot)].empty()) {
        std::vector<sqlite3_stmt *> &idle = m_slots[size_t(slot)];
        sqlite3_stmt *const statement = idle.back();
        idle.pop_back();
        --m_idleCount;
        return VSqlStatement(m_db, statement, this, slot);
    }
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_db, query.Text(), -1, &statement, nullptr) != SQLITE_OK)
        ThrowFrom(m_db, SqliteText(m_db) + QStringLiteral(" in ") + QString::fromUtf8(query.Text()));
    return VSqlStatement(m_db, statement, this, slot);
}

void VSqlDatabase::Recycle(sqlite3_stmt *statement, int slot)
{
    // A finished statement holds no read snapshot once reset.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (slot >= 0) {
        if (!m_db || m_idleCount >= kMaxIdleStatements) {
            Finalize(statement);
            return;
        }
        if (size_t(slot) >= m_slots.size())
            m_slots.resize(size_t(slot) + 1);
        m_slots[size_t(slot)].push_back(statement);
        ++m_idleCount;
        return;
    }
    const char *sql = sqlite3_sql(statement);
    if (!m_db || !sql || m_idleCount >= kMaxIdleStatements) {
        Finalize(statement);
        return;
    }
    // Looked up in place: only the first return of a text copies it.
    auto idle = m_idle.find(QByteArray::fromRawData(sql, static_cast<qsizetype>(std::strlen(sql))));
    if (idle == m_idle.end())
        idle = m_idle.insert(QByteArray(sql), {});
    idle->append(statement);
    ++m_idleCount;
}

void VSqlDatabase::Finalize(sqlite3_stmt *statement)
{
    // A statement prepared later may get the same address.
    m_columnNames.erase(statement);
    sqlite3_finalize(statement);
}

int64_t VSqlDatabase::LastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int VSqlDatabase::Changes() const
{
    return sqlite3_changes(m_db);
}

QString VSqlDatabase::ErrorText() const
{
    return SqliteText(m_db);
}

VSqlStatement::~VSqlStatement()
{
    if (!m_statement)
        return;
    if (m_writing) {
        // A change left unfinished commits (or rolls back) on this reset.
        sqlite3_reset(m_statement);
        if (sqlite3_get_autocommit(m_db))
            VSqlDatabase::NoteCommit();
    }
    if (m_owner)
        m_owner->Recycle(m_statement, m_slot);
    else
        sqlite3_finalize(m_statement);
}

VSqlStatement::VSqlStatement(VSqlStatement &&other) noexcept
    : m_db(other.m_db), m_statement(other.m_statement), m_owner(other.m_owner), m_slot(other.m_slot),
      m_writing(other.m_writing)
{
    other.m_statement = nullptr;
    other.m_writing = false;
}

void VSqlStatement::Fail(const char *what) const
{
    ThrowFrom(m_db, QStringLiteral("%1: %2").arg(QLatin1String(what), SqliteText(m_db)));
}

VSqlStatement &VSqlStatement::Bind(int index, int64_t value)
{
    if (sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK)
        Fail("bind");
    return *this;
}

VSqlStatement &VSqlStatement::Bind(int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    if (sqlite3_bind_text(m_statement, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        Fail("bind");
    return *this;
}

VSqlStatement &VSqlStatement::Bind(int index, const QByteArray &value)
{
    if (sqlite3_bind_blob(m_statement, index, value.constData(), static_cast<int>(value.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        Fail("bind");
    return *this;
}

VSqlStatement &VSqlStatement::BindText(int index, const QByteArray &utf8)
{
    if (sqlite3_bind_text(m_statement, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        Fail("bind");
    return *this;
}

VSqlStatement &VSqlStatement::BindNull(int index)
{
    if (sqlite3_bind_null(m_statement, index) != SQLITE_OK)
        Fail("bind");
    return *this;
}

bool VSqlStatement::Step()
{
    if (!m_writing && !sqlite3_stmt_busy(m_statement) && !sqlite3_stmt_readonly(m_statement)) {
        m_writing = true;
        if (m_owner && m_owner->m_reading)
            m_owner->EndRead();
    }
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (m_writing) {
        // Outside a transaction the change is committed once the statement
        // is done; inside one the transaction's COMMIT counts it.
        m_writing = false;
        if (sqlite3_get_autocommit(m_db))
            VSqlDatabase::NoteCommit();
    }
    if (rc == SQLITE_DONE)
        return false;
    Fail("step");
}

void VSqlStatement::Run()
{
    while (Step()) {
    }
}

void VSqlStatement::Reset()
{
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    if (m_writing) {
        m_writing = false;
        if (sqlite3_get_autocommit(m_db))
            VSqlDatabase::NoteCommit();
    }
}

int VSqlStatement::ColumnCount() const
{
    return sqlite3_column_count(m_statement);
}

int64_t VSqlStatement::Int64(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

double VSqlStatement::Double(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

int VSqlStatement::StoredType(int column) const
{
    return sqlite3_column_type(m_statement, column);
}

bool VSqlStatement::IsNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

QString VSqlStatement::Text(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    const int bytes = sqlite3_column_bytes(m_statement, column);
    return text ? QString::fromUtf8(text, bytes) : QString();
}

QByteArrayView VSqlStatement::TextBytes(int column) const
{
    // One lookup of the column, then its text and length: lists read
    // millions of texts, and each column call pays for the lookup again.
    sqlite3_value *value = sqlite3_column_value(m_statement, column);
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    return text ? QByteArrayView(text, sqlite3_value_bytes(value)) : QByteArrayView();
}

QByteArray VSqlStatement::Blob(int column) const
{
    const void *data = sqlite3_column_blob(m_statement, column);
    const int bytes = sqlite3_column_bytes(m_statement, column);
    return data ? QByteArray(static_cast<const char *>(data), bytes) : QByteArray();
}

namespace {
void ReadColumnNames(sqlite3_stmt *statement, VSqlColumnNames &into)
{
    const int count = sqlite3_column_count(statement);
    into.columns.clear();
    into.names.clear();
    for (int column = 0; column < count; ++column) {
        const char *name = sqlite3_column_name(statement, column);
        const QByteArrayView view(name ? name : "");
        bool shared = false;
        for (VSqlColumnNames::Name &earlier : into.columns) {
            if (view == QByteArrayView(into.names.constData() + earlier.at, earlier.size))
                earlier.shared = shared = true;
        }
        into.columns.append({int(into.names.size()), int(view.size()), shared});
        into.names.append(view);
    }
}
} // namespace

const VSqlColumnNames &VSqlDatabase::ColumnNamesOf(sqlite3_stmt *statement)
{
    VSqlColumnNames &names = m_columnNames[statement];
    // A statement the library prepared again after a change of the schema
    // may have other columns.
    if (names.columns.size() != sqlite3_column_count(statement))
        ReadColumnNames(statement, names);
    return names;
}

void VSqlStatement::MapColumnNames() const
{
    if (m_owner) {
        m_names = &m_owner->ColumnNamesOf(m_statement);
        return;
    }
    if (!m_ownNames)
        m_ownNames = std::make_unique<VSqlColumnNames>();
    ReadColumnNames(m_statement, *m_ownNames);
    m_names = m_ownNames.get();
}

int VSqlStatement::Column(const char *name) const
{
    if (!m_names)
        MapColumnNames();
    const int count = int(m_names->columns.size());
    const QByteArrayView wanted(name);
    for (int step = 1; step <= count; ++step) {
        const int column = (m_lastColumn + step) % count;
        const VSqlColumnNames::Name &entry = m_names->columns[column];
        if (entry.size != wanted.size()
            || std::memcmp(m_names->names.constData() + entry.at, wanted.data(), size_t(entry.size)) != 0)
            continue;
        if (entry.shared)
            throw VSqlError(QStringLiteral("two columns are named %1 in: %2")
                                .arg(QLatin1String(name), QString::fromUtf8(sqlite3_sql(m_statement))));
        m_lastColumn = column;
        return column;
    }
    throw VSqlError(QStringLiteral("no column is named %1 in: %2")
                        .arg(QLatin1String(name), QString::fromUtf8(sqlite3_sql(m_statement))));
}

namespace {
bool NestedIn(VSqlDatabase &db)
{
    db.EndRead();
    return db.InTransaction();
}
} // namespace

VSqlTransaction::VSqlTransaction(VSqlDatabase &db) : m_db(db), m_nested(NestedIn(db))
{
    m_db.Exec(m_nested ? "SAVEPOINT nested" : "BEGIN IMMEDIATE");
}

VSqlTransaction::~VSqlTransaction()
{
    if (!m_done) {
        try {
            if (m_nested)
                m_db.Exec("ROLLBACK TO nested; RELEASE nested");
            else
                m_db.Exec("ROLLBACK");
        } catch (const VSqlError &) {
            // Nothing more can be done; the connection rolls back when closed.
        }
    }
}

void VSqlTransaction::Commit()
{
    m_db.Exec(m_nested ? "RELEASE nested" : "COMMIT");
    m_done = true;
}
