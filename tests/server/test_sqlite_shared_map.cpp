// Every connection of the process reads a database file's pages from one
// mapping of the file: the mapping follows what other connections write,
// the file growing past it and shrinking under it, and goes with the last
// connection.

#include "vsqlite.h"
#include "vsqlitemap.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>
#include <vector>

namespace {

// Mappings of the file in the process, as the system lists them.
int MappingsOf(const QString &path)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name = QFileInfo(path).canonicalFilePath().toUtf8();
    int found = 0;
    for (const QByteArray &line : maps.readAll().split('\n'))
        found += line.endsWith(' ' + name) ? 1 : 0;
    return found;
}

// Kilobytes of the file's mapping entered in the process's page tables.
int64_t MappedKbOf(const QString &path)
{
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name = QFileInfo(path).canonicalFilePath().toUtf8();
    bool inside = false;
    int64_t kb = 0;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        if (line.endsWith(' ' + name))
            inside = true;
        else if (inside && line.startsWith("Rss:"))
            kb += line.mid(4).trimmed().split(' ').value(0).toLongLong();
        else if (inside && line.startsWith("VmFlags:"))
            inside = false;
    }
    return kb;
}

class SqliteSharedMapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_path = QDir(TestEnv::MakeDir(QStringLiteral("shared-map"))).filePath(QStringLiteral("pages.db"));
        m_writer.Open(m_path, true);
        m_writer.Exec("CREATE TABLE pages(id INTEGER PRIMARY KEY, body TEXT NOT NULL)");
        Insert(1, 200);
        Checkpoint();
    }
    void TearDown() override { VSqliteSetSharedMapHeadroom(1ll << 30); }

    // Rows whose text spans most of a page each, so every row is a page of
    // the file once checkpointed.
    void Insert(int first, int last)
    {
        VSqlTransaction transaction(m_writer);
        for (int id = first; id <= last; ++id) {
            VSqlStatement insert = m_writer.Prepare("INSERT INTO pages VALUES(?1, ?2)");
            insert.Bind(1, int64_t(id)).Bind(2, Body(id));
            insert.Step();
        }
        transaction.Commit();
    }
    static QString Body(int id) { return QStringLiteral("страница %1 ").arg(id).repeated(150); }
    void Checkpoint() { m_writer.Exec("PRAGMA wal_checkpoint(TRUNCATE)"); }

    // Reads every row in one snapshot: the number of rows, or -1 at the
    // first row whose text is not what was written.
    static int ReadAll(VSqlDatabase &db)
    {
        db.BeginRead();
        VSqlStatement all = db.Prepare("SELECT id, body FROM pages ORDER BY id");
        int rows = 0;
        while (all.Step()) {
            if (all.Text(1) != Body(all.Int(0))) {
                rows = -1;
                break;
            }
            ++rows;
        }
        db.EndRead();
        return rows;
    }

    QString m_path;
    VSqlDatabase m_writer;
};

TEST_F(SqliteSharedMapTest, ConnectionsShareOneMappingThatGoesWithTheLast)
{
    const int before = VSqliteSharedMappings();
    std::vector<std::unique_ptr<VSqlDatabase>> readers;
    for (int i = 0; i < 5; ++i) {
        readers.push_back(std::make_unique<VSqlDatabase>());
        readers.back()->Open(m_path, false);
        EXPECT_EQ(ReadAll(*readers.back()), 200) << "reader " << i;
    }
    EXPECT_EQ(MappingsOf(m_path), 1);
    EXPECT_EQ(VSqliteSharedMappings(), before + 1);

    // Another connection's change reaches every reader, and nobody maps
    // the file again for it.
    m_writer.Exec("UPDATE pages SET body = 'x' WHERE id = 7");
    Checkpoint();
    for (auto &reader : readers) {
        reader->BeginRead();
        VSqlStatement row = reader->Prepare("SELECT body FROM pages WHERE id = 7");
        ASSERT_TRUE(row.Step());
        EXPECT_EQ(row.Text(0), QStringLiteral("x"));
        reader->EndRead();
    }
    EXPECT_EQ(MappingsOf(m_path), 1);

    readers.clear();
    EXPECT_EQ(MappingsOf(m_path), 1) << "the writer still has the file open";
    m_writer.Close();
    EXPECT_EQ(MappingsOf(m_path), 0);
    EXPECT_EQ(VSqliteSharedMappings(), before);
}

// A kept file's pages entered into the mapping at once are those its
// connections then read, from the one mapping.
TEST_F(SqliteSharedMapTest, AKeptMappingPopulatedAtOnceIsTheOneConnectionsRead)
{
    const int64_t fileKb = QFileInfo(m_path).size() / 1024;
    ASSERT_GT(fileKb, 400);
    {
        VSqliteSharedMapKeep keep(m_path.toUtf8().constData());
        const std::atomic<bool> stop{false};
        keep.Populate(stop);
        EXPECT_EQ(MappingsOf(m_path), 1);
        EXPECT_GE(MappedKbOf(m_path), fileKb);
        VSqlDatabase reader;
        reader.Open(m_path, false);
        EXPECT_EQ(ReadAll(reader), 200);
        EXPECT_EQ(MappingsOf(m_path), 1);
    }
    m_writer.Close();
    EXPECT_EQ(MappingsOf(m_path), 0);
}

TEST_F(SqliteSharedMapTest, AKeptMappingOutlivesEveryConnection)
{
    const int before = VSqliteSharedMappings();
    {
        // Kept under another spelling of the same path: the keep and the
        // connections must meet on one mapping.
        const QString spelled = QFileInfo(m_path).absolutePath() + QStringLiteral("/../")
            + QFileInfo(QFileInfo(m_path).absolutePath()).fileName() + QStringLiteral("/pages.db");
        VSqliteSharedMapKeep keep(spelled.toUtf8().constData());
        for (int pass = 0; pass < 3; ++pass) {
            SCOPED_TRACE(pass);
            VSqlDatabase reader;
            reader.Open(m_path, false);
            EXPECT_EQ(ReadAll(reader), 200);
            reader.Close();
            m_writer.Close();
            // Nobody has the file open, yet its mapping stays for the next.
            EXPECT_EQ(MappingsOf(m_path), 1);
            EXPECT_EQ(VSqliteSharedMappings(), before + 1);
            m_writer.Open(m_path, false);
        }
        // What a connection wrote while the mapping was kept is read back.
        m_writer.Exec("UPDATE pages SET body = 'y' WHERE id = 9");
        Checkpoint();
        m_writer.Close();
        VSqlDatabase reader;
        reader.Open(m_path, false);
        VSqlStatement row = reader.Prepare("SELECT body FROM pages WHERE id = 9");
        ASSERT_TRUE(row.Step());
        EXPECT_EQ(row.Text(0), QStringLiteral("y"));
    }
    EXPECT_EQ(MappingsOf(m_path), 0);
    EXPECT_EQ(VSqliteSharedMappings(), before);
    // A file that cannot be opened is kept as nothing.
    VSqliteSharedMapKeep missing((m_path + QStringLiteral(".missing")).toUtf8().constData());
    EXPECT_EQ(VSqliteSharedMappings(), before);
}

TEST_F(SqliteSharedMapTest, TheFileGrowingPastTheMappingIsMappedAnewWhileOldSnapshotsStayReadable)
{
    VSqliteSetSharedMapHeadroom(0);
    VSqlDatabase reader;
    reader.Open(m_path, false);
    ASSERT_EQ(ReadAll(reader), 200);
    {
        // A snapshot held while the file grows twice keeps its 200 rows.
        reader.BeginRead();
        VSqlStatement count = reader.Prepare("SELECT count(*) FROM pages");
        ASSERT_TRUE(count.Step());
        EXPECT_EQ(count.Int(0), 200);
        count.Reset();
        Insert(201, 600);
        m_writer.Exec("PRAGMA wal_checkpoint(PASSIVE)");
        Insert(601, 900);
        ASSERT_TRUE(count.Step());
        EXPECT_EQ(count.Int(0), 200);
        count.Reset();
        reader.EndRead();
    }

    Checkpoint();
    EXPECT_EQ(ReadAll(reader), 900);
    EXPECT_EQ(ReadAll(m_writer), 900);
    EXPECT_GE(MappingsOf(m_path), 2) << "an outgrown mapping stays while the file is open";
    reader.Close();
    m_writer.Close();
    EXPECT_EQ(MappingsOf(m_path), 0);
}

TEST_F(SqliteSharedMapTest, PagesCutOffTheFileAreNotReadFromTheMapping)
{
    Insert(201, 800);
    Checkpoint();
    VSqlDatabase reader;
    reader.Open(m_path, false);
    ASSERT_EQ(ReadAll(reader), 800);
    const qint64 grown = QFileInfo(m_path).size();

    m_writer.Exec("DELETE FROM pages WHERE id > 100");
    m_writer.Exec("VACUUM");
    Checkpoint();
    ASSERT_LT(QFileInfo(m_path).size(), grown / 2);
    EXPECT_EQ(ReadAll(reader), 100);
    Insert(101, 300);
    Checkpoint();
    EXPECT_EQ(ReadAll(reader), 300);
}

} // namespace
