#pragma once

// The bare SQL floor of the benchmarks: rows read through SQLite's own C
// interface on a connection of its own, with SQLite's own file layer and
// nothing of the archive's around it (no statement cache, no rights, no
// record built). Every column of every row is read as it is stored, as
// whoever sends the rows must read them.

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

// The fields of a document record as the archive's schema names them: the
// document's own (table alias d) and those of its version (alias v).
inline constexpr char kBenchDocumentFields[] =
    "d.id, d.name, d.extension, d.flags, d.author_id, d.holder_id, d.created, d.cost, d.working_dir, "
    "d.short_comment, d.spare, d.folder_id, d.category, d.doc_kind, d.correspondent, d.correspondent_date, "
    "d.correspondent_reg_no, d.reg_no, d.pages, d.copies, d.reply_to_reg_no, d.storage_place, d.reply_reg_no, "
    "d.reply_date, d.sent_to, d.encoding, d.intentions, d.loan_date, d.return_date, d.security_class";
inline constexpr char kBenchVersionFields[] = "v.number, v.author_id, v.created, v.file_time, v.size, v.crc, v.edition";

// The select of document records with their active versions, read from
// the tables of from (in which the documents are d), ahead of its WHERE.
inline QByteArray BenchActiveDocumentSelect(const QByteArray &from = "documents d")
{
    return QByteArray("SELECT ") + kBenchDocumentFields + ", " + kBenchVersionFields + " FROM " + from
         + " JOIN versions v ON v.document_id = d.id AND v.number = d.active_version ";
}

class BenchBareSql
{
public:
    // Opens the database read-only. mapBytes: how much of the file SQLite
    // maps into memory instead of reading pages with system calls (0: none).
    // A database that cannot be read leaves nothing to judge by: the program
    // ends with status 2.
    explicit BenchBareSql(const QString &path, int64_t mapBytes = int64_t(1) << 30)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK)
            Fail("cannot open the database");
        Exec(QByteArray("PRAGMA mmap_size=") + QByteArray::number(static_cast<long long>(mapBytes)));
    }
    ~BenchBareSql() { sqlite3_close(m_db); }
    BenchBareSql(const BenchBareSql &) = delete;
    BenchBareSql &operator=(const BenchBareSql &) = delete;

    struct Read
    {
        int64_t rows = 0;
        int64_t bytes = 0; // texts and blobs as their bytes, a number as 8
        double seconds = 0;
    };

    // sql prepared with the integers bound to ?1, ?2, ...
    sqlite3_stmt *Prepared(const QByteArray &sql, std::initializer_list<int64_t> parameters)
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK)
            Fail("a statement cannot be prepared");
        int index = 0;
        for (const int64_t value : parameters)
            sqlite3_bind_int64(statement, ++index, value);
        return statement;
    }

    // Runs sql with the integers bound to ?1, ?2, ... and reads every
    // column of every row it gives.
    Read Rows(const QByteArray &sql, std::initializer_list<int64_t> parameters)
    {
        const auto start = std::chrono::steady_clock::now();
        sqlite3_stmt *statement = Prepared(sql, parameters);
        Read read;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            ++read.rows;
            const int columns = sqlite3_column_count(statement);
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(statement, c)) {
                case SQLITE_TEXT:
                    sqlite3_column_text(statement, c);
                    read.bytes += sqlite3_column_bytes(statement, c);
                    break;
                case SQLITE_BLOB:
                    sqlite3_column_blob(statement, c);
                    read.bytes += sqlite3_column_bytes(statement, c);
                    break;
                default:
                    sqlite3_column_int64(statement, c);
                    read.bytes += 8;
                }
            }
        }
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE)
            Fail("reading the rows failed");
        read.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return read;
    }

    // The same with each column looked up once and its value read from
    // there, the least a reader of the row's values calls: a floor that
    // reads many columns of many rows.
    Read Values(const QByteArray &sql, std::initializer_list<int64_t> parameters)
    {
        const auto start = std::chrono::steady_clock::now();
        sqlite3_stmt *statement = Prepared(sql, parameters);
        Read read;
        const int columns = sqlite3_column_count(statement);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            ++read.rows;
            for (int c = 0; c < columns; ++c) {
                sqlite3_value *value = sqlite3_column_value(statement, c);
                switch (sqlite3_value_type(value)) {
                case SQLITE_TEXT:
                case SQLITE_BLOB:
                    sqlite3_value_blob(value);
                    read.bytes += sqlite3_value_bytes(value);
                    break;
                default:
                    sqlite3_value_int64(value);
                    read.bytes += 8;
                }
            }
        }
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE)
            Fail("reading the rows failed");
        read.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return read;
    }

private:
    void Exec(const QByteArray &sql)
    {
        if (sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            Fail("a pragma failed");
    }
    [[noreturn]] void Fail(const char *what)
    {
        std::fprintf(stderr, "the bare SQL floor: %s: %s\n", what, m_db ? sqlite3_errmsg(m_db) : "");
        std::exit(2);
    }

    sqlite3 *m_db = nullptr;
};
