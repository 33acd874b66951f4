#pragma once

// Floors of the archive's reads: the same rows read with bare SQLite, on a
// read-only connection of the floor's own, with nothing of the archive's
// code (rights, records, ranking) around them.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>

class BenchBareSql
{
public:
    // A floor that cannot be measured leaves nothing to judge by: the
    // program ends with status 2.
    explicit BenchBareSql(const QString &database)
    {
        if (sqlite3_open_v2(database.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            Fail("the archive cannot be opened");
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~BenchBareSql()
    {
        for (sqlite3_stmt *statement : std::as_const(m_statements))
            sqlite3_finalize(statement);
        sqlite3_close(m_db);
    }
    BenchBareSql(const BenchBareSql &) = delete;
    BenchBareSql &operator=(const BenchBareSql &) = delete;

    // Runs sql (prepared once) with ?1, ?2 ... bound to values, reads every
    // column of every row as an answer would, hands each row to row when
    // given, and answers how many rows there were.
    int Rows(const char *sql, std::initializer_list<int64_t> values = {},
             const std::function<void(sqlite3_stmt *)> &row = {})
    {
        sqlite3_stmt *&statement = m_statements[QByteArray(sql)];
        if (!statement
            && sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
            Fail(sqlite3_errmsg(m_db));
        int index = 0;
        for (const int64_t value : values)
            sqlite3_bind_int64(statement, ++index, value);
        int rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const int columns = sqlite3_column_count(statement);
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(statement, c) == SQLITE_TEXT)
                    m_bytes += sqlite3_column_bytes(statement, c);
            }
            if (row)
                row(statement);
            ++rows;
        }
        sqlite3_reset(statement);
        return rows;
    }
    // Column c of the row as text.
    static QString Text(sqlite3_stmt *statement, int c)
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, c)),
                                 sqlite3_column_bytes(statement, c));
    }
    // The bytes of text read so far (keeps the reads from being left out).
    int64_t TextBytes() const { return m_bytes; }

private:
    [[noreturn]] static void Fail(const char *why)
    {
        std::fprintf(stderr, "the bare SQLite floor failed: %s\n", why);
        std::exit(2);
    }
    sqlite3 *m_db = nullptr;
    QHash<QByteArray, sqlite3_stmt *> m_statements;
    int64_t m_bytes = 0;
};
