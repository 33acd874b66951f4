// The store's connection keeps finished statements for their next use, by
// their text or in the slot of a VSqlQuery: either way a kept statement must
// follow what other connections did meanwhile, to the schema and to the
// data, and a statement still in use is never handed out a second time.

#include "vsqlite.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QDir>

#include <chrono>
#include <functional>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const char kRowsById[] = "SELECT name FROM items WHERE id = ?1";
const char kAllColumns[] = "SELECT * FROM items WHERE id = ?1";
const VSqlQuery kRowsByIdQuery{QByteArray(kRowsById)};
const VSqlQuery kAllColumnsQuery{QByteArray(kAllColumns)};

enum class Kept { ByText, InSlot };

// Run once with statements kept by their text and once in slots.
class SqlStatementCacheTest : public ::testing::TestWithParam<Kept>
{
protected:
    VSqlStatement Prepare(VSqlDatabase &db, const char *text, const VSqlQuery &query)
    {
        return GetParam() == Kept::InSlot ? db.Prepare(query) : db.Prepare(text);
    }
    VSqlStatement RowsById() { return Prepare(m_reader, kRowsById, kRowsByIdQuery); }

    void SetUp() override
    {
        m_path = QDir(TestEnv::MakeDir(QStringLiteral("store"))).filePath(QStringLiteral("items.db"));
        const QString &path = m_path;
        m_reader.Open(path, true);
        m_reader.Exec("CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT NOT NULL)");
        m_reader.Exec("INSERT INTO items VALUES(1, 'один'), (2, 'два')");
        m_writer.Open(path, false);
    }

    // One request of the reader: its own snapshot, the kept statement.
    QString NameOf(int64_t id)
    {
        m_reader.BeginRead();
        VSqlStatement query = RowsById();
        query.Bind(1, id);
        const QString name = query.Step() ? query.Text(0) : QStringLiteral("<none>");
        m_reader.EndRead();
        return name;
    }

    int ColumnsOfRow(int64_t id)
    {
        m_reader.BeginRead();
        VSqlStatement query = Prepare(m_reader, kAllColumns, kAllColumnsQuery);
        query.Bind(1, id);
        const int columns = query.Step() ? query.ColumnCount() : -1;
        m_reader.EndRead();
        return columns;
    }

    QString m_path;
    VSqlDatabase m_reader;
    VSqlDatabase m_writer;
};

TEST_P(SqlStatementCacheTest, AKeptStatementFollowsTheChangesOfAnotherConnection)
{
    ASSERT_EQ(NameOf(1), QStringLiteral("один"));
    ASSERT_EQ(ColumnsOfRow(1), 2);
    struct Step
    {
        const char *what;
        const char *change; // run by the other connection
        int64_t id;
        QString name;
    };
    const Step steps[] = {
        {"a row changed", "UPDATE items SET name = 'первый' WHERE id = 1", 1, QStringLiteral("первый")},
        {"a row added", "INSERT INTO items VALUES(3, 'три')", 3, QStringLiteral("три")},
        {"an index made", "CREATE INDEX items_name ON items(name)", 2, QStringLiteral("два")},
        {"a column added", "ALTER TABLE items ADD COLUMN note TEXT DEFAULT 'x'", 1, QStringLiteral("первый")},
        {"the table made again", "DROP INDEX items_name; ALTER TABLE items RENAME TO old; "
                                  "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, note TEXT); "
                                  "INSERT INTO items SELECT id, name || '!', note FROM old; DROP TABLE old",
         3, QStringLiteral("три!")},
        {"a row removed", "DELETE FROM items WHERE id = 3", 3, QStringLiteral("<none>")},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        m_writer.Exec(step.change);
        EXPECT_EQ(NameOf(step.id), step.name);
    }
    // A kept "SELECT *" is made again for the columns there are now.
    EXPECT_EQ(ColumnsOfRow(1), 3);
}

TEST_P(SqlStatementCacheTest, AStatementLosingItsColumnFailsAsAStoreError)
{
    ASSERT_EQ(NameOf(2), QStringLiteral("два"));
    m_writer.Exec("ALTER TABLE items RENAME COLUMN name TO title");
    EXPECT_THROW(NameOf(2), VSqlError);
    // The connection goes on with statements that still fit.
    m_reader.BeginRead();
    VSqlStatement query = m_reader.Prepare("SELECT title FROM items WHERE id = 2");
    ASSERT_TRUE(query.Step());
    EXPECT_EQ(query.Text(0), QStringLiteral("два"));
}

TEST_P(SqlStatementCacheTest, AStatementInUseIsNotHandedOutAgain)
{
    // The same text run inside its own loop (rights worked out while a list
    // is read do this): each use needs a statement of its own.
    VSqlStatement outer = RowsById();
    outer.Bind(1, int64_t(1));
    ASSERT_TRUE(outer.Step());
    {
        VSqlStatement inner = RowsById();
        inner.Bind(1, int64_t(2));
        ASSERT_TRUE(inner.Step());
        EXPECT_EQ(inner.Text(0), QStringLiteral("два"));
    }
    EXPECT_EQ(outer.Text(0), QStringLiteral("один"));
    // Both went back to be kept; two later uses at once get both.
    VSqlStatement a = RowsById();
    VSqlStatement b = RowsById();
    a.Bind(1, int64_t(2));
    b.Bind(1, int64_t(1));
    ASSERT_TRUE(a.Step());
    ASSERT_TRUE(b.Step());
    EXPECT_EQ(a.Text(0), QStringLiteral("два"));
    EXPECT_EQ(b.Text(0), QStringLiteral("один"));
}

// A read kept from one request to the next must end at any change this
// process commits, however it was made; a change from outside the process
// (written past this class, as another program would) is seen once the
// kept read ages out.
TEST_P(SqlStatementCacheTest, AKeptReadEndsWhenAChangeIsCommitted)
{
    using std::chrono::hours;
    using std::chrono::milliseconds;
    const auto nameInKeptRead = [&](int64_t id, std::chrono::milliseconds maxAge, bool *fresh = nullptr) {
        const bool started = m_reader.ResumeRead(maxAge);
        if (fresh)
            *fresh = started;
        VSqlStatement query = RowsById();
        query.Bind(1, id);
        return query.Step() ? query.Text(0) : QStringLiteral("<none>");
    };
    bool fresh = false;
    ASSERT_EQ(nameInKeptRead(1, hours(1), &fresh), QStringLiteral("один"));
    EXPECT_TRUE(fresh);
    ASSERT_EQ(nameInKeptRead(1, hours(1), &fresh), QStringLiteral("один"));
    EXPECT_FALSE(fresh) << "nothing changed: the read goes on";

    struct Change
    {
        const char *what;
        std::function<void()> make;
        QString name;
    };
    const Change changes[] = {
        {"a statement on its own",
         [&] { m_writer.Prepare("UPDATE items SET name = 'первый' WHERE id = 1").Run(); }, QStringLiteral("первый")},
        {"a statement reused with new values",
         [&] {
             VSqlStatement update = m_writer.Prepare("UPDATE items SET name = ?2 WHERE id = ?1");
             update.Bind(1, int64_t(1)).Bind(2, QStringLiteral("второй раз"));
             update.Run();
         },
         QStringLiteral("второй раз")},
        {"a transaction",
         [&] {
             VSqlTransaction transaction(m_writer);
             m_writer.Prepare("UPDATE items SET name = 'в транзакции' WHERE id = 1").Run();
             transaction.Commit();
         },
         QStringLiteral("в транзакции")},
        {"a script", [&] { m_writer.Exec("UPDATE items SET name = 'сценарий' WHERE id = 1"); },
         QStringLiteral("сценарий")},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        EXPECT_EQ(nameInKeptRead(1, hours(1), &fresh), change.name);
        EXPECT_TRUE(fresh);
    }

    // A transaction rolled back leaves the kept read as good as it was.
    {
        VSqlTransaction abandoned(m_writer);
        m_writer.Prepare("UPDATE items SET name = 'отменено' WHERE id = 1").Run();
    }
    EXPECT_EQ(nameInKeptRead(1, hours(1)), QStringLiteral("сценарий"));

    // Written from outside: the kept read does not see it until it ages out.
    ASSERT_EQ(nameInKeptRead(1, hours(1)), QStringLiteral("сценарий"));
    sqlite3 *outside = nullptr;
    ASSERT_EQ(sqlite3_open(m_path.toUtf8().constData(), &outside), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(outside, "UPDATE items SET name = 'снаружи' WHERE id = 1", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(outside);
    EXPECT_EQ(nameInKeptRead(1, hours(1), &fresh), QStringLiteral("сценарий"));
    EXPECT_FALSE(fresh);
    EXPECT_EQ(nameInKeptRead(1, milliseconds(0), &fresh), QStringLiteral("снаружи"));
    EXPECT_TRUE(fresh);

    // A write of the reader's own ends its read first, and the next one sees it.
    m_reader.Prepare("UPDATE items SET name = 'сам' WHERE id = 2").Run();
    EXPECT_FALSE(m_reader.InRead());
    EXPECT_EQ(nameInKeptRead(2, hours(1)), QStringLiteral("сам"));
    EXPECT_GT(m_reader.ReadTimeLeft(hours(1)).count(), 0);
    m_reader.EndRead();
    EXPECT_EQ(m_reader.ReadTimeLeft(hours(1)).count(), 0);
}

// One slot serves every connection, each with statements of its own; the
// texts of rows come through the store's own memory, in blocks kept per
// thread, whatever their size and whichever thread ends a connection.
TEST_P(SqlStatementCacheTest, ConnectionsOfManyThreadsKeepTheirOwnStatementsAndTexts)
{
    QString longName;
    for (int i = 0; i < 3000; ++i)
        longName += QChar(u'а' + i % 32);
    {
        VSqlStatement insert = m_writer.Prepare("INSERT INTO items VALUES(?1, ?2)");
        for (int id = 10; id < 200; ++id) {
            insert.Bind(1, int64_t(id)).Bind(2, longName.left(id * 7));
            insert.Run();
            insert.Reset();
        }
    }
    std::vector<std::unique_ptr<VSqlDatabase>> handedOver;
    std::mutex handing;
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            auto db = std::make_unique<VSqlDatabase>();
            db->Open(m_path, false);
            for (int round = 0; round < 3; ++round) {
                for (int id = 10; id < 200; ++id) {
                    db->BeginRead();
                    VSqlStatement query = Prepare(*db, kRowsById, kRowsByIdQuery);
                    query.Bind(1, int64_t(id));
                    if (!query.Step() || query.Text(0) != longName.left(id * 7))
                        ++wrong;
                    db->EndRead();
                }
            }
            // Half the connections are closed by another thread.
            if (t % 2) {
                std::lock_guard lock(handing);
                handedOver.push_back(std::move(db));
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(handedOver.size(), 2u);
    handedOver.clear();
    EXPECT_EQ(NameOf(199), longName.left(199 * 7));
}

INSTANTIATE_TEST_SUITE_P(Kept, SqlStatementCacheTest, ::testing::Values(Kept::ByText, Kept::InSlot),
                         [](const ::testing::TestParamInfo<Kept> &info) {
                             return info.param == Kept::InSlot ? "InSlot" : "ByText";
                         });

} // namespace
