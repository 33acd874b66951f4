// The client against a server that answers slowly: a proxy between them
// holds back every answer, then lets it through in pieces with pauses
// between, so the client must wait for each answer, read values that arrive
// split, and stay in step through uploads in large blocks and long lists.

#include "serverfixture.h"
#include "slowproxy.h"

#include "varchive.h"
#include "vciphersession.h"
#include "vsqlite.h"
#include "vuploadheader.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QTemporaryFile>

#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using std::chrono::milliseconds;

// The two delays go to the proxy in this order: the wait before an answer, then the pause between
// its pieces. Waiting adds up by answer, so four answers held one after another cost at least 400
// ms.
constexpr milliseconds kAnswerDelay{100};
constexpr milliseconds kPieceDelay{2};

// Gives null only when the connection can't be opened. A refused login still returns a client,
// with the reason in its status, so callers must check both the pointer and the status.
std::unique_ptr<TestClient> LogInThrough(const SlowProxy &proxy, bool encrypted)
{
    auto client = std::make_unique<TestClient>();
    auto io = std::make_unique<VNetSocketIO>();
    // The client's own cipher: the library keeps its keys for the process.
    io->SetCryptEngine(std::make_unique<VCipherSession>());
    if (io->Open(QStringLiteral("127.0.0.1"), proxy.Port(), encrypted ? 1 : 0) != 0)
        return nullptr;
    // The client must own the socket before the session is made, because the session is given only
    // a raw pointer, taken from client->io.
    client->io = std::move(io);
    client->session = std::make_unique<VServerSession>(client->io.get());
    client->session->Login(QStringLiteral("ivanov"), ServerFixture::Password(), 1, 260, client->userId,
                           client->userHandle, client->status);
    return client;
}

// The size is also the seed, so a given size produces the same bytes in every run and a failure
// can be repeated. The array starts uninitialized, and the loop must fill every byte, each from 0
// to 255.
QByteArray RandomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(static_cast<quint32>(size));
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(generator.bounded(256));
    return bytes;
}

// The parameter chooses the transport: true for an encrypted connection, false for a plain one.
class SlowServerTest : public ::testing::TestWithParam<bool>
{
protected:
    ServerFixture m_fixture;
    // Must stay declared after m_fixture: its initializer asks the running server for its port,
    // and members are destroyed in reverse order, so the proxy goes before the server.
    SlowProxy m_proxy{m_fixture.Server().Port(), kAnswerDelay, kPieceDelay};
};

TEST_P(SlowServerTest, UploadsInLargeBlocksAndDownloadsArriveWhole)
{
    auto client = LogInThrough(m_proxy, GetParam());
    ASSERT_TRUE(client && client->status.Succeeded()) << (client ? client->status.GetText().toStdString() : "");
    // Without this check the encrypted run could pass over a plain connection and prove nothing.
    ASSERT_EQ(client->io->IsSecure(), GetParam() ? 1 : 0);
    const int32_t personal = PersonalFolder(*client);
    ASSERT_NE(personal, -1);

    struct Case
    {
        uint32_t block;
        qsizetype size;
    };
    // The default block and a larger one, several blocks each.
    const Case cases[] = {
        {VServerSession::kDefaultUploadBlock, 3 * qsizetype(VServerSession::kDefaultUploadBlock) + 17},
        {4u * 1024 * 1024, 2 * 4 * 1024 * 1024 + 1},
    };
    // The content is checked over a direct connection: a download through
    // the proxy would wait for every one of its small blocks.
    auto direct = m_fixture.Login({"TcpPlain", false, false}, QStringLiteral("ivanov"));
    ASSERT_TRUE(direct->status.Succeeded());
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "block " << c.block << ", size " << c.size);
        client->session->SetUploadBlockSize(c.block);
        // The block count worked out below holds only if the session took the size exactly as
        // given.
        ASSERT_EQ(client->session->UploadBlockSize(), c.block);
        VDocumentRecord given;
        // The block size in the name keeps the two documents apart in the one folder.
        given.SetName(QStringLiteral("Скан %1").arg(c.block));
        given.SetExtension(QStringLiteral(".bin"));
        given.SetHFolder(personal);
        VDocumentRecord stored;
        ASSERT_TRUE(client->session->CreateDocument(given, stored, client->status))
            << client->status.GetText().toStdString();
        const QByteArray bytes = RandomBytes(c.size);
        QTemporaryFile upload;
        ASSERT_TRUE(upload.open());
        ASSERT_EQ(upload.write(bytes), bytes.size());
        // Pushes out what QTemporaryFile still buffers, so the file on disk is complete before the
        // upload starts.
        ASSERT_TRUE(upload.flush());
        // The counter runs for the whole life of the proxy and already includes the login and the
        // document's creation, so only the difference belongs to this upload.
        const int heldBefore = m_proxy.HeldAnswers();
        ASSERT_TRUE(client->session->PutDocumentFile(stored.GetHDoc(), upload, QString(), QDateTime(),
                                                     VUploadHeader::FlagFirstFile, client->status))
            << client->status.GetText().toStdString();
        // Every block was answered late.
        const int blocks = static_cast<int>((c.size + c.block - 1) / c.block);
        EXPECT_GE(m_proxy.HeldAnswers() - heldBefore, blocks);

        QTemporaryFile download;
        ASSERT_TRUE(download.open());
        ASSERT_TRUE(direct->session->GetDocumentFile(stored.GetHDoc(), 0, download, direct->status))
            << direct->status.GetText().toStdString();
        // Writing the download left the position at its end, and readAll starts from the current
        // position.
        download.seek(0);
        // Compared as a plain condition, so a mismatch doesn't print megabytes of bytes into the
        // test log.
        EXPECT_TRUE(download.readAll() == bytes);
        VDocumentRecord record;
        ASSERT_TRUE(client->session->GetDocument(stored.GetHDoc(), 0, record, client->status));
        EXPECT_EQ(record.GetSize(), c.size);
        EXPECT_EQ(record.GetCrc(), CalcCRC32(bytes.constData(), bytes.size(), 0));
    }
}

TEST_P(SlowServerTest, LongListsArriveWhole)
{
    auto client = LogInThrough(m_proxy, GetParam());
    ASSERT_TRUE(client && client->status.Succeeded());
    const int32_t archive = ArchiveRoot(*client);
    ASSERT_NE(archive, -1);
    VFolderRecord folder;
    ASSERT_TRUE(client->session->CreateFolder(archive, QStringLiteral("Реестр"), folder, client->status));

    // Rows straight into the store: through requests this would take long.
    constexpr int kDocuments = 5000;
    {
        // A second connection to the server's data folder, confined to this block so that it is
        // closed before the client asks for the list.
        VArchive store(m_fixture.DataFolder());
        VSqlDatabase &db = store.Database();
        // One transaction spans all 10000 inserts; otherwise SQLite would commit each of them
        // separately.
        VSqlTransaction transaction(db);
        VSqlStatement maxId = db.Prepare("SELECT COALESCE(MAX(id), 0) FROM documents");
        ASSERT_TRUE(maxId.Step());
        // New ids follow the highest one in use. In an empty table COALESCE gives 0, so the first
        // id is 1.
        const int32_t first = maxId.Int(0) + 1;
        VSqlStatement document = db.Prepare(
            "INSERT INTO documents(id, folder_id, name, extension, author_id, created, reg_no, category) "
            "VALUES(?1, ?2, ?3, '.doc', 5, '2024-01-02T03:04:05', ?4, 1)");
        VSqlStatement version = db.Prepare(
            "INSERT INTO versions(document_id, number, parent_number, author_id, created, file_time, size, crc, "
            "edition) VALUES(?1, 1, 0, 5, '2024-01-02T03:04:05', '2024-01-02T03:04:05', ?2, 0, 1)");
        for (int i = 0; i < kDocuments; ++i) {
            document.Bind(1, first + i)
                .Bind(2, folder.GetHFolder())
                .Bind(3, QStringLiteral("Входящее письмо № %1").arg(i))
                .Bind(4, QString::number(i));
            document.Run();
            // SQLite refuses new values for a statement that has been stepped and not reset, so
            // both statements are reset on each round.
            document.Reset();
            // The size depends on the row, 100 for the first and 5099 for the last, so a value
            // read from the wrong place in the list shows up below.
            version.Bind(1, first + i).Bind(2, int32_t(100 + i));
            version.Run();
            version.Reset();
        }
        // Until this commit the server's own connections can't see the rows.
        transaction.Commit();
    }

    const int lotsBefore = m_proxy.Lots();
    VDocumentRecordArray listed;
    ASSERT_TRUE(client->session->GetFolderDocumentList(folder.GetHFolder(), listed, client->status))
        << client->status.GetText().toStdString();
    // The list came in many pieces, each after a pause.
    EXPECT_GE(m_proxy.Lots() - lotsBefore, 10);
    // Stops the test on a short list, before the indexes below could run past its end.
    ASSERT_EQ(listed.size(), kDocuments);
    // Samples both ends and the middle, rows 0, 1, 2500 and 4999, which also requires the list to
    // come in the order of insertion.
    for (int i : {0, 1, kDocuments / 2, kDocuments - 1}) {
        EXPECT_EQ(listed[i].GetName(), QStringLiteral("Входящее письмо № %1").arg(i));
        EXPECT_EQ(listed[i].GetSize(), 100 + i);
    }
    // The connection is still in step afterwards.
    VFolderRecord again;
    // Bytes of the list left unread, or read too far, would spoil the answer to this next request.
    ASSERT_TRUE(client->session->GetFolder(folder.GetHFolder(), again, client->status));
    EXPECT_EQ(again.GetName(), QStringLiteral("Реестр"));
}

INSTANTIATE_TEST_SUITE_P(Transports, SlowServerTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // each name must be unique.
                             return info.param ? std::string("Encrypted") : std::string("Plain");
                         });

} // namespace
