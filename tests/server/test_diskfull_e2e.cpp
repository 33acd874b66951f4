// The server's disk refusing every write: each operation that changes the
// archive answers that the disk is full, changes nothing, and works again
// once there is room. The client meets the server over loopback TCP.

#include "diskfull.h"
#include "serverfixture.h"

#include "varchive.h"
#include "vmessage.h"
#include "vsqlite.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

const TestTransport kFullDiskTcp{"TcpPlain", false, false};
// Compared with the whole status text, not a part of it, so any change to the server's wording
// must be repeated here.
const QString kDiskFull = QStringLiteral("Недостаточно места на диске сервера.");

// The fixture object, and with it the server, is made anew for each TEST_F. Clients are locals of
// the test body, so they are gone before m_fixture is destroyed.
class ServerDiskFullTest : public ::testing::Test
{
protected:
    // EXPECT is used because gtest's ASSERT macros need a void function. A refused login is
    // therefore reported but the client is still returned, and the test runs on with it.
    std::unique_ptr<TestClient> Login(const QString &user)
    {
        auto client = m_fixture.Login(kFullDiskTcp, user);
        EXPECT_TRUE(client->status.Succeeded()) << user.toStdString() << ": " << client->status.GetText().toStdString();
        return client;
    }

    // Reads the database file directly instead of asking the server. SQLite answers a sound
    // database with the single row "ok"; the fallback text differs from that, so a missing row
    // fails the comparison too.
    QString IntegrityCheck() const
    {
        VSqlDatabase db;
        db.Open(VArchive::DatabasePath(m_fixture.DataFolder()), false);
        VSqlStatement check = db.Prepare("PRAGMA integrity_check");
        return check.Step() ? check.Text(0) : QStringLiteral("<no answer>");
    }

    ServerFixture m_fixture{false};
};

// Each row's change runs twice through the same lambda: first under DiskFull, where it must fail,
// then with room, where it must succeed. The rows share one archive and leave their changes in
// place.
TEST_F(ServerDiskFullTest, EveryChangeOnAFullDiskSaysSoChangesNothingAndWorksOnceThereIsRoom)
{
    auto admin = Login(QStringLiteral("admin"));
    auto ivanov = Login(QStringLiteral("ivanov"));
    const int32_t root = ArchiveRoot(*ivanov);
    ASSERT_GT(root, 0);
    const int32_t doc = NewDocumentWithFile(*ivanov, root, QStringLiteral("Договор"), "текст договора");
    ASSERT_GT(doc, 0);

    struct Row
    {
        const char *what;
        std::function<bool(VRequestStatus &)> change;
        // What the archive shows of the change, read with room on the disk.
        std::function<bool()> happened;
    };
    VServerSession &s = *ivanov->session;
    // A failed read gives an empty name, which counts as "not renamed".
    const auto documentName = [&] {
        VDocumentRecord record;
        VRequestStatus status;
        return s.GetDocument(doc, 0, record, status) ? record.GetName() : QString();
    };
    const auto folderNamed = [&](const QString &name) {
        int32_t folder = 0;
        VRequestStatus status;
        return s.FindFolderByName(root, name, folder, status) && folder > 0;
    };
    const auto userNamed = [&](const QString &name) {
        int32_t id = 0;
        VRequestStatus status;
        return admin->session->FindUserByName(name, id, status) && id > 0;
    };
    // Set anew by each attempt to send, so the count is compared with the one just before the
    // latest attempt: 0 > 0 is false after a refusal, 1 > 0 is true after the retry.
    int32_t messagesBefore = 0;
    const auto messagesOfAdmin = [&] {
        int32_t count = 0;
        VRequestStatus status;
        admin->session->GetMessageCount(count, status);
        return count;
    };
    const Row rows[] = {
        {"the card of a document",
         [&](VRequestStatus &st) { return s.RenameDocument(doc, 0, QStringLiteral("Договор поставки"), st); },
         [&] { return documentName() == QStringLiteral("Договор поставки"); }},
        {"a message",
         [&](VRequestStatus &st) {
             VMessage message;
             message.SetRecipientId(admin->userId);
             message.SetText(QStringLiteral("Полный диск"));
             // On the first run this count is read while the disk is full.
             messagesBefore = messagesOfAdmin();
             return s.SendMessage(message, 0x1, st);
         },
         [&] { return messagesOfAdmin() > messagesBefore; }},
        {"a new folder",
         [&](VRequestStatus &st) {
             VFolderRecord folder;
             return s.CreateFolder(root, QStringLiteral("Новая папка"), folder, st);
         },
         [&] { return folderNamed(QStringLiteral("Новая папка")); }},
        {"taking a document",
         [&](VRequestStatus &st) {
             VTakeRecord take;
             take.SetDocument(VURL().MakeDocument(doc, 0));
             return s.TakeDocument(take, st);
         },
         [&] {
             VDocumentRecord record;
             VRequestStatus status;
             return s.GetDocument(doc, 0, record, status) && record.GetHolderId() == ivanov->userId;
         }},
        {"a new account",
         [&](VRequestStatus &st) {
             int32_t user = 0;
             return admin->session->CreateUserOrGroup(0, QStringLiteral("sidorov"), 0, user, st);
         },
         [&] { return userNamed(QStringLiteral("sidorov")); }},
        {"a login",
         [&](VRequestStatus &st) {
             auto client = m_fixture.Login(kFullDiskTcp, QStringLiteral("petrova"));
             // Copied out because the client ends with this lambda.
             st = client->status;
             return client->status.Succeeded();
         },
         [] { return true; }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        VRequestStatus status;
        // Starts as true so that only a change that returns false passes the check below.
        bool done = true;
        {
            // The block ends before the checks, so they read the archive with room again.
            DiskFull full;
            done = row.change(status);
        }
        EXPECT_FALSE(done);
        EXPECT_EQ(status.GetText(), kDiskFull) << status.GetText().toStdString();
        // The login row's happened is constantly true and would fail here after a refusal.
        // Wrapping in std::string compares the text, not the pointers.
        if (row.happened != nullptr && std::string(row.what) != "a login")
            EXPECT_FALSE(row.happened());
        EXPECT_EQ(IntegrityCheck(), QStringLiteral("ok"));
        // With room again the same change goes through.
        VRequestStatus again;
        EXPECT_TRUE(row.change(again)) << again.GetText().toStdString();
        EXPECT_TRUE(row.happened());
    }
    // The check in the loop comes before the retry, so the last row's retry is covered only here.
    EXPECT_EQ(IntegrityCheck(), QStringLiteral("ok"));
}

} // namespace
