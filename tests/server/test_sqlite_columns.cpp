// The archive reads its rows by column name: the order of a select's columns
// must not matter, and a name the select lacks (a typo, a column renamed in
// the select but not in its reader) must be reported, never read as some
// other column.

#include "vsqlite.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <QDir>

#include <vector>

namespace {

class SqlColumnNameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString path = QDir(TestEnv::MakeDir(QStringLiteral("columns"))).filePath(QStringLiteral("items.db"));
        m_db.Open(path, true);
        m_db.Exec("CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT NOT NULL, size INTEGER, note TEXT, data BLOB)");
        m_db.Exec("INSERT INTO items VALUES(7, 'семь', 4096, NULL, x'0102')");
        m_db.Exec("CREATE TABLE tags(id INTEGER PRIMARY KEY, item_id INTEGER, name TEXT)");
        m_db.Exec("INSERT INTO tags VALUES(1, 7, 'метка')");
    }

    VSqlDatabase m_db;
};

TEST_F(SqlColumnNameTest, ReorderingTheSelectChangesNothingThatIsRead)
{
    const char *const orders[] = {
        "SELECT id, name, size, note, data FROM items",
        "SELECT data, note, size, name, id FROM items",
        "SELECT size, id, data, name, note FROM items",
        // Table prefixes and aliases give the names the readers use.
        "SELECT i.note, i.size * 1 AS size, i.name, i.data, i.id FROM items i",
        "SELECT 0 AS spare, i.* FROM items i",
    };
    for (const char *sql : orders) {
        SCOPED_TRACE(sql);
        // Twice: the second time the statement is a kept one handed out again.
        for (int pass = 0; pass < 2; ++pass) {
            VSqlStatement query = m_db.Prepare(sql);
            ASSERT_TRUE(query.Step());
            EXPECT_EQ(query.Int("id"), 7);
            EXPECT_EQ(query.Text("name"), QStringLiteral("семь"));
            EXPECT_EQ(query.TextBytes("name"), QByteArrayView("семь"));
            EXPECT_EQ(query.Int64("size"), 4096);
            EXPECT_TRUE(query.IsNull("note"));
            EXPECT_FALSE(query.IsNull("size"));
            EXPECT_EQ(query.Blob("data"), QByteArray("\x01\x02", 2));
            // The same column a second time, out of the select's order.
            EXPECT_EQ(query.Int("id"), 7);
            EXPECT_EQ(query.Text("name"), QStringLiteral("семь"));
        }
    }
}

TEST_F(SqlColumnNameTest, AMisspelledOrSharedNameIsReportedWithTheStatement)
{
    struct Case
    {
        const char *sql;
        const char *name;
        const char *says;
    };
    const Case cases[] = {
        {"SELECT id, name FROM items", "nmae", "no column is named nmae"},
        {"SELECT id, name FROM items", "Name", "no column is named Name"},
        {"SELECT id, name FROM items", "", "no column is named"},
        // An expression without an alias has no name a reader may use.
        {"SELECT COUNT(*) FROM items", "count", "no column is named count"},
        // Two columns answering to one name: neither is taken.
        {"SELECT i.id, t.id FROM items i JOIN tags t ON t.item_id = i.id", "id", "two columns are named id"},
        {"SELECT i.name, t.name FROM items i JOIN tags t ON t.item_id = i.id", "name", "two columns are named name"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        VSqlStatement query = m_db.Prepare(c.sql);
        ASSERT_TRUE(query.Step());
        try {
            query.Int(c.name);
            ADD_FAILURE() << "the name " << c.name << " was read";
        } catch (const VSqlError &error) {
            const QString text = QString::fromStdString(error.what());
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << text.toStdString();
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.sql))) << text.toStdString();
        }
    }
    // The other columns of a join stay readable by their own names.
    VSqlStatement query = m_db.Prepare("SELECT i.id, t.id AS tag_id, t.name FROM items i JOIN tags t ON t.item_id = i.id");
    ASSERT_TRUE(query.Step());
    EXPECT_EQ(query.Int("id"), 7);
    EXPECT_EQ(query.Int("tag_id"), 1);
    EXPECT_EQ(query.Text("name"), QStringLiteral("метка"));
}

// The names of a kept statement are read once and serve it again; they must
// never serve a different statement: one the library prepared again with
// other columns, or a new one that got the address of a statement dropped
// from the connection's keep.
TEST_F(SqlColumnNameTest, KeptNamesFollowTheirStatementOnly)
{
    const auto select = [](const char *prefix, int i) {
        return QByteArray("SELECT id AS ") + prefix + QByteArray::number(i) + " FROM items";
    };
    // More statements alive at once than a connection keeps: when they end,
    // some are finalized, and their memory is free for the next ones.
    for (const char *prefix : {"first_", "second_", "third_"}) {
        SCOPED_TRACE(prefix);
        std::vector<VSqlStatement> open;
        for (int i = 0; i < 400; ++i) {
            open.push_back(m_db.Prepare(select(prefix, i).constData()));
            ASSERT_TRUE(open.back().Step());
            EXPECT_EQ(open.back().Int((prefix + QByteArray::number(i)).constData()), 7);
        }
    }
    // A select of every column, kept, then the table grows a column: the
    // statement the library prepares again has it, and it is found by name.
    const char *const all = "SELECT * FROM items";
    {
        VSqlStatement query = m_db.Prepare(all);
        ASSERT_TRUE(query.Step());
        EXPECT_EQ(query.Int64("size"), 4096);
    }
    m_db.Exec("ALTER TABLE items ADD COLUMN pages INTEGER DEFAULT 12");
    VSqlStatement query = m_db.Prepare(all);
    ASSERT_TRUE(query.Step());
    EXPECT_EQ(query.Int("pages"), 12);
    EXPECT_EQ(query.Int64("size"), 4096);
}

} // namespace
