#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QVarLengthArray>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A failure of the database itself (not of a request): disk full, locked too
// long, a damaged file.
class VSqlError : public std::runtime_error
{
public:
    explicit VSqlError(const QString &text, bool diskFull = false)
        : std::runtime_error(text.toStdString())
        , m_diskFull(diskFull)
    {
    }
    // The disk (or the file-size limit) refused to take more: the client is
    // told so, not of an internal fault.
    bool DiskFull() const { return m_diskFull; }

private:
    bool m_diskFull = false;
};

class VSqlStatement;

// The column names of a select, one after another; each column's entry
// holds where its name begins and how long it is, and whether another
// column has the same name.
struct VSqlColumnNames
{
    struct Name
    {
        int at;
        int size;
        bool shared;
    };
    QByteArray names;
    QVarLengthArray<Name, 40> columns;
};

// The text of a statement every request runs: each connection keeps its
// statements in a slot of their own, so one is handed out again without
// looking its text up. Defined once, as a static of the code that runs it.
class VSqlQuery
{
public:
    explicit VSqlQuery(QByteArray sql);
    const char *Text() const { return m_sql.constData(); }
    int Slot() const { return m_slot; }

private:
    QByteArray m_sql;
    int m_slot;
};

// One connection to the archive database. Each server thread owns its own;
// SQLite in WAL mode lets readers run beside the single writer.
class VSqlDatabase
{
public:
    VSqlDatabase() = default;
    ~VSqlDatabase();
    VSqlDatabase(const VSqlDatabase &) = delete;
    VSqlDatabase &operator=(const VSqlDatabase &) = delete;

    // Opens (create: also creates) the file and sets the connection up for
    // concurrent use: WAL, foreign keys, a busy timeout.
    void Open(const QString &path, bool create);
    // Opens another database file (which must exist) on this connection
    // under the schema name, set up as Open sets up the first. Outside a
    // transaction only.
    void Attach(const QString &path, const char *schema);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    bool InTransaction() const;

    void Exec(const char *sql);

    // A read transaction around one request: its statements share one
    // snapshot, and the request pays for one transaction instead of one per
    // statement. A write (a VSqlTransaction, a statement that changes
    // something, Exec) ends it first, so no change is made from an old
    // snapshot. EndRead does nothing outside one.
    void BeginRead();
    void EndRead();
    bool InRead() const { return m_reading; }
    // The read of the previous request serves the next one too while no
    // connection of this process has committed a change since it began and
    // it is younger than maxAge; otherwise a new one begins. Returns true
    // when the snapshot is new. Changes committed by other processes are
    // seen once the kept snapshot ages out, so a caller bounds maxAge and
    // ends a read that has aged (EndRead) without waiting for more work: a
    // snapshot held open stops checkpoints from emptying the write-ahead log.
    bool ResumeRead(std::chrono::milliseconds maxAge);
    // How long the open read may still be kept (zero outside one).
    std::chrono::milliseconds ReadTimeLeft(std::chrono::milliseconds maxAge) const;
    // Counts a committed change; every write through this class does.
    static void NoteCommit() { s_commits.fetch_add(1, std::memory_order_acq_rel); }
    // Changes committed by the connections of this process so far.
    static uint64_t Commits() { return s_commits.load(std::memory_order_acquire); }
    // Copies what the write-ahead logs hold into the database files (each
    // file attached, too) without waiting for readers or writers. True when
    // all of it is there now: reads that begin afterwards no longer look up
    // each page in a log.
    bool CheckpointPassive();
    // Statements are kept once finished and handed out again for the same
    // text: most requests run the same few queries.
    VSqlStatement Prepare(const char *sql);
    VSqlStatement Prepare(const VSqlQuery &query);
    int64_t LastInsertId() const;
    int Changes() const;
    QString ErrorText() const;
    // For registering functions of our own on this connection.
    sqlite3 *Handle() const { return m_db; }

private:
    friend class VSqlStatement;
    // WAL, full syncs and the shared mapping for one schema of the connection.
    void SetUp(const char *schema);
    void Recycle(sqlite3_stmt *statement, int slot);
    void Finalize(sqlite3_stmt *statement);
    const VSqlColumnNames &ColumnNamesOf(sqlite3_stmt *statement);

    sqlite3 *m_db = nullptr;
    QHash<QByteArray, QList<sqlite3_stmt *>> m_idle;
    // The statements of VSqlQuery texts, by slot.
    std::vector<std::vector<sqlite3_stmt *>> m_slots;
    int m_idleCount = 0;
    // The column names of the kept statements, mapped once each: a kept
    // statement serves the same select request after request. Only the
    // connection's own thread reads them, so no lock guards them.
    std::unordered_map<const sqlite3_stmt *, VSqlColumnNames> m_columnNames;
    bool m_reading = false;
    // The commit count of the process when the open read began, and when.
    uint64_t m_readCommits = 0;
    std::chrono::steady_clock::time_point m_readStart;
    static std::atomic<uint64_t> s_commits;
};

// A prepared statement; parameters are numbered from 1, columns from 0.
class VSqlStatement
{
public:
    VSqlStatement(sqlite3 *db, sqlite3_stmt *statement, VSqlDatabase *owner = nullptr, int slot = -1)
        : m_db(db), m_statement(statement), m_owner(owner), m_slot(slot)
    {
    }
    ~VSqlStatement();
    VSqlStatement(VSqlStatement &&other) noexcept;
    VSqlStatement(const VSqlStatement &) = delete;
    VSqlStatement &operator=(const VSqlStatement &) = delete;
    VSqlStatement &operator=(VSqlStatement &&) = delete;

    VSqlStatement &Bind(int index, int64_t value);
    VSqlStatement &Bind(int index, int32_t value) { return Bind(index, int64_t(value)); }
    VSqlStatement &Bind(int index, uint32_t value) { return Bind(index, int64_t(value)); }
    VSqlStatement &Bind(int index, const QString &value);
    VSqlStatement &Bind(int index, const QByteArray &value);
    // UTF-8 bytes bound as text (Bind of a QByteArray binds a blob).
    VSqlStatement &BindText(int index, const QByteArray &utf8);
    VSqlStatement &BindNull(int index);

    // Next row: true while there is one.
    bool Step();
    // Runs a statement that returns no rows.
    void Run();
    void Reset();

    int ColumnCount() const;
    int64_t Int64(int column) const;
    int32_t Int(int column) const { return static_cast<int32_t>(Int64(column)); }
    double Double(int column) const;
    bool IsNull(int column) const;
    // How SQLite holds the column's value in this row (SQLITE_INTEGER,
    // SQLITE_TEXT and the rest).
    int StoredType(int column) const;
    QString Text(int column) const;
    // The column's UTF-8 bytes as stored, valid until the next Step.
    QByteArrayView TextBytes(int column) const;
    QByteArray Blob(int column) const;

    // The same by the name the select gives a column (its alias, else the
    // table column's own name), so a select can be reordered or widened
    // without its readers counting again. A name the select lacks, or gives
    // two columns, throws VSqlError naming it.
    int Column(const char *name) const;
    int64_t Int64(const char *name) const { return Int64(Column(name)); }
    int32_t Int(const char *name) const { return Int(Column(name)); }
    double Double(const char *name) const { return Double(Column(name)); }
    bool IsNull(const char *name) const { return IsNull(Column(name)); }
    QString Text(const char *name) const { return Text(Column(name)); }
    QByteArrayView TextBytes(const char *name) const { return TextBytes(Column(name)); }
    QByteArray Blob(const char *name) const { return Blob(Column(name)); }

private:
    [[noreturn]] void Fail(const char *what) const;
    void MapColumnNames() const;

    // The select's column names, found on the first lookup: those the
    // owning connection keeps, or m_ownNames for a statement without one.
    mutable const VSqlColumnNames *m_names = nullptr;
    mutable std::unique_ptr<VSqlColumnNames> m_ownNames;
    // Readers mostly go through the columns in order: a lookup starts past
    // the previous hit.
    mutable int m_lastColumn = -1;

    sqlite3 *m_db;
    sqlite3_stmt *m_statement;
    VSqlDatabase *m_owner;
    // The slot of its VSqlQuery, or -1 when kept by its text.
    int m_slot;
    // Stepped while it changes something: its commit is counted.
    bool m_writing = false;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back when left without Commit. Taking
// the write lock at the start keeps check-then-change sequences (the holder
// of a document) atomic across connections. Inside another transaction it
// is a savepoint, so composed changes stay one unit.
class VSqlTransaction
{
public:
    explicit VSqlTransaction(VSqlDatabase &db);
    ~VSqlTransaction();
    VSqlTransaction(const VSqlTransaction &) = delete;
    VSqlTransaction &operator=(const VSqlTransaction &) = delete;
    void Commit();

private:
    VSqlDatabase &m_db;
    bool m_nested;
    bool m_done = false;
};
