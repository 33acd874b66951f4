// The client session against the document server over real sockets: every
// case runs over TCP plain, TCP encrypted and the local socket.

#include "serverfixture.h"

#include "testenv.h"
#include "varchive.h"
#include "vpackedarraystream.h"
#include "vioexception.h"
#include "vuploadheader.h"
#include "vuserrecords.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QThread>

#include <sqlite3.h>

namespace {

// Entries give, in order, the name, whether to use the local socket and whether to ask for
// encryption. The name also becomes the suffix of the generated test names, so it must be unique
// and made of letters, digits or underscores.
const TestTransport kTransports[] = {
    {"TcpPlain", false, false},
    {"TcpEncrypted", false, true},
    {"Pipe", true, false},
};

// GoogleTest builds a new object of this class for each case and transport, so each starts with
// its own server fixture and with the encryption still unused. Clients live in the test bodies as
// locals and are therefore destroyed before the fixture they are connected to.
class SessionTest : public ::testing::TestWithParam<TestTransport>
{
protected:
    // The client's encryption library keeps its keys for the whole process,
    // so only the first client of a test encrypts.
    std::unique_ptr<TestClient> Login(const QString &user)
    {
        // GetParam() returns a reference to the shared parameter, so the downgrade below is made
        // on a copy.
        TestTransport transport = GetParam();
        // The order of these two lines matters: the decision reads the old value of the flag, then
        // the flag is raised. With TcpEncrypted the first call gives true and sets the flag, and
        // the second gives false. Nothing lowers the flag again, so a later client stays plain
        // even after the first one is gone.
        transport.encrypted = transport.encrypted && !m_encryptedInUse;
        m_encryptedInUse = m_encryptedInUse || transport.encrypted;
        auto client = m_fixture.Login(transport, user);
        // A function that returns a value cannot use the ASSERT macros, so a failed login is
        // recorded here and the client is still handed back. The caller runs on with a client that
        // is not logged in.
        EXPECT_TRUE(client->status.Succeeded()) << client->status.GetText().toStdString();
        return client;
    }

    // Creates the card of a document, without a file, and returns the record as the server stored
    // it. A refusal is recorded as a test failure, but the returned record is then not a usable
    // document.
    VDocumentRecord NewDocument(TestClient &client, int32_t folder, const QString &name)
    {
        VDocumentRecord given;
        given.SetName(name);
        given.SetExtension(QStringLiteral(".bin"));
        given.SetHFolder(folder);
        VDocumentRecord stored;
        EXPECT_TRUE(client.session->CreateDocument(given, stored, client.status)) << client.status.GetText().toStdString();
        return stored;
    }

    static QByteArray RandomBytes(qsizetype size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        // The buffer starts uninitialized, so the loop has to write each byte. The upper bound of
        // bounded() is exclusive, which gives the full range 0 to 255, and a size of 0 returns an
        // empty array.
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(QRandomGenerator::global()->bounded(256));
        return bytes;
    }

    // Uploads bytes as the document's file through a real file.
    bool Upload(TestClient &client, int32_t doc, const QByteArray &bytes, int32_t flags, const QString &comment = {})
    {
        QTemporaryFile file;
        EXPECT_TRUE(file.open());
        EXPECT_EQ(file.write(bytes), bytes.size());
        EXPECT_TRUE(file.flush());
        // The file is handed over still positioned at its end, so cases that compare the content
        // need the session to read it from the start. The result is returned, not checked here,
        // because several cases expect a refusal and then look at client.status.
        return client.session->PutDocumentFile(doc, file, comment, QDateTime(), flags, client.status);
    }

    // Fetches one version into a file that already has content and returns what the file holds
    // afterwards. Version 0 asks for the active version.
    QByteArray Download(TestClient &client, int32_t doc, int32_t version)
    {
        QTemporaryFile file;
        EXPECT_TRUE(file.open());
        // Old content longer than the download must not survive.
        file.write(QByteArray(300000, 'x'));
        if (!client.session->GetDocumentFile(doc, version, file, client.status))
            return QByteArray("<failed>");
        // The transfer leaves the file position wherever it stopped, so without this step
        // readAll() would miss the content. The marker returned above on failure keeps a refused
        // download apart from an empty file.
        file.seek(0);
        return file.readAll();
    }

    ServerFixture m_fixture;
    bool m_encryptedInUse = false;
};

TEST_P(SessionTest, LogsInWithTheRightPasswordOnly)
{
    // The two logins that must fail bypass the Login helper, which expects success, and stay
    // unencrypted. That leaves the one encrypted connection of the test to ivanov below.
    TestTransport plain = GetParam();
    plain.encrypted = false;
    auto wrong = m_fixture.Login(plain, QStringLiteral("ivanov"), QStringLiteral("не тот"));
    EXPECT_EQ(wrong->status.Code(), 101);
    EXPECT_FALSE(wrong->status.GetText().isEmpty());
    EXPECT_EQ(wrong->session->ServerFlags(), 0);

    auto unknown = m_fixture.Login(plain, QStringLiteral("nobody"));
    EXPECT_EQ(unknown->status.Code(), 101);
    // An unknown user and a wrong password get the same code and the same text, so the answer does
    // not tell which account names exist.
    EXPECT_EQ(unknown->status.GetText(), wrong->status.GetText());

    auto ivanov = Login(QStringLiteral("ivanov"));
    EXPECT_EQ(ivanov->session->ServerFlags(), VServerSession::kFlagExtendedRequests);
    EXPECT_EQ(ivanov->session->VersionAnswer1(), 2);
    EXPECT_GT(ivanov->userId, 0);
    // This is the first client made through the helper, so it is the one that gets encryption when
    // the transport asks for it.
    EXPECT_EQ(ivanov->io->IsSecure(), GetParam().encrypted ? 1 : 0);
    ivanov.reset();

    auto admin = Login(QStringLiteral("admin"));
    // Rows written straight into the store in the folder list case name this same user as their
    // author_id, so the number 5 has to stay in agreement there.
    EXPECT_EQ(admin->userId, 5);
    EXPECT_EQ(admin->session->ServerFlags(),
              VServerSession::kFlagExtendedRequests | VServerSession::kFlagAdministrator);
}

TEST_P(SessionTest, FindsThePersonalFolderAndManagesFolders)
{
    auto client = Login(QStringLiteral("ivanov"));
    const int32_t personal = PersonalFolder(*client);
    ASSERT_NE(personal, -1);

    VFolderRecord created;
    ASSERT_TRUE(client->session->CreateFolder(personal, QStringLiteral("Проекты"), created, client->status));
    EXPECT_EQ(created.GetName(), QStringLiteral("Проекты"));
    EXPECT_EQ(created.GetHParent(), personal);
    VFolderRecord second;
    ASSERT_TRUE(client->session->CreateFolder(personal, QStringLiteral("Архив проектов"), second, client->status));
    // The name differs from the first folder's only in letter case and is refused with 202, so
    // sibling names are compared without case, Cyrillic included. The record of the second folder
    // is passed as the output here and its handle is used further down, so a refused call must
    // leave it untouched.
    EXPECT_FALSE(client->session->CreateFolder(personal, QStringLiteral("проекты"), second, client->status));
    EXPECT_EQ(client->status.Code(), 202);

    ASSERT_TRUE(client->session->RenameFolder(created.GetHFolder(), QStringLiteral("Проекты 2025"), client->status));
    // The arguments are the folder, its present parent and its new parent.
    ASSERT_TRUE(client->session->MoveFolder(created.GetHFolder(), personal, second.GetHFolder(), client->status));
    VFolderRecord moved;
    ASSERT_TRUE(client->session->GetFolder(created.GetHFolder(), moved, client->status));
    EXPECT_EQ(moved.GetName(), QStringLiteral("Проекты 2025"));
    EXPECT_EQ(moved.GetHParent(), second.GetHFolder());
    // The search uses capitals for a name stored in mixed case, and looks under the new parent, so
    // it covers both the rename and the move.
    int32_t found = -1;
    ASSERT_TRUE(client->session->FindFolderByName(second.GetHFolder(), QStringLiteral("ПРОЕКТЫ 2025"), found,
                                                  client->status));
    EXPECT_EQ(found, created.GetHFolder());
    int32_t parent = 0;
    ASSERT_TRUE(client->session->GetParentFolder(created.GetHFolder(), parent, client->status));
    EXPECT_EQ(parent, second.GetHFolder());

    // The moved folder now lies inside the one being deleted. Asking for it afterwards must give
    // 201, which shows that a deletion takes the subfolders along.
    ASSERT_TRUE(client->session->DeleteFolder(second.GetHFolder(), personal, client->status));
    EXPECT_FALSE(client->session->GetFolder(created.GetHFolder(), moved, client->status));
    EXPECT_EQ(client->status.Code(), 201);
}

TEST_P(SessionTest, UploadedFilesComeBackByteForByte)
{
    auto client = Login(QStringLiteral("ivanov"));
    const int32_t personal = PersonalFolder(*client);
    // The classic block size and the session's larger default; the server
    // takes whatever the header announces.
    for (const uint32_t block : {uint32_t(131072), VServerSession::kDefaultUploadBlock}) {
        // The size set here stays with the session until the next call, so all four uploads of the
        // inner loop use it.
        client->session->SetUploadBlockSize(block);
        // The sizes cover no block at all, a block that is nearly empty, exactly one full block,
        // and three full blocks followed by a short one of 17 bytes.
        for (const qsizetype size :
             {qsizetype(0), qsizetype(1), qsizetype(block), qsizetype(3 * qsizetype(block) + 17)}) {
            SCOPED_TRACE(testing::Message() << "block " << block << ", size " << size);
            const VDocumentRecord doc = NewDocument(*client, personal, QStringLiteral("Файл %1-%2").arg(block).arg(size));
            const QByteArray bytes = RandomBytes(size);
            QList<std::pair<int32_t, int32_t>> phases;
            // The callback keeps a reference to the list of this iteration and drops the phases
            // that come before the transfer, so the counts below depend on the transfer alone.
            client->session->SetProgressCallback([&](int32_t phase, int32_t value) {
                if (phase >= VServerSession::PhaseTransferBegins)
                    phases.append({phase, value});
            });
            ASSERT_TRUE(Upload(*client, doc.GetHDoc(), bytes, VUploadHeader::FlagFirstFile))
                << client->status.GetText().toStdString();
            // Rounds up to whole blocks. For a block of 131072, size 0 gives 131071 / 131072 = 0,
            // size 1 gives 1, a full block gives 262143 / 131072 = 1, and 393233 bytes give 524304
            // / 131072 = 4.
            const int32_t blocks = static_cast<int32_t>((size + block - 1) / block);
            ASSERT_FALSE(phases.isEmpty());
            EXPECT_EQ(phases.first(), std::make_pair(5, blocks));
            // There is one report per block and two more, the first of which announces the number
            // of blocks. An empty file therefore still produces two reports.
            EXPECT_EQ(phases.size(), blocks + 2);
            // Removed before the download, so its progress is not added to the list, and before
            // the list that the callback refers to goes out of scope.
            client->session->SetProgressCallback({});

            EXPECT_EQ(Download(*client, doc.GetHDoc(), 0), bytes);
            VDocumentRecord stored;
            ASSERT_TRUE(client->session->GetDocument(doc.GetHDoc(), 0, stored, client->status));
            EXPECT_EQ(stored.GetSize(), size);
            EXPECT_EQ(stored.GetVersion(), 1);
            // The expected checksum is computed here from the original bytes with a start value of
            // 0, so it tests the stored value independently of the download.
            EXPECT_EQ(stored.GetCrc(), CalcCRC32(bytes.constData(), bytes.size(), 0));
        }
    }
}

TEST_P(SessionTest, HolderRulesVersionsAndDocumentLifecycle)
{
    // Two users work on one document in this case. On the encrypted transport anna logs in first
    // and gets the encrypted connection, while boris runs plain against the same server.
    auto anna = Login(QStringLiteral("ivanov"));
    auto boris = Login(QStringLiteral("petrova"));
    VFolderRecordArray roots;
    ASSERT_TRUE(anna->session->GetSubFolders(-1, roots, anna->status));
    // A parent of -1 lists the top folders. The shared folders are made under the first of them,
    // where both users can reach them, and not in a personal folder.
    const int32_t archive = roots.constFirst().GetHFolder();
    VFolderRecord folder;
    ASSERT_TRUE(anna->session->CreateFolder(archive, QStringLiteral("Общая"), folder, anna->status));
    VFolderRecord other;
    ASSERT_TRUE(anna->session->CreateFolder(archive, QStringLiteral("Другая"), other, anna->status));
    const int32_t doc = NewDocument(*anna, folder.GetHFolder(), QStringLiteral("Договор")).GetHDoc();
    ASSERT_TRUE(Upload(*anna, doc, "первая", VUploadHeader::FlagFirstFile));

    VTakeRecord take;
    // Version 0 in the address stands for whichever version is active.
    take.SetDocument(VURL().MakeDocument(doc, 0));
    take.SetIntentions(QStringLiteral("правка"));
    take.SetTakeTime(VServerTime::Now());
    ASSERT_TRUE(anna->session->TakeDocument(take, anna->status));
    VDocumentRecord record;
    ASSERT_TRUE(boris->session->GetDocument(doc, 0, record, boris->status));
    EXPECT_EQ(record.GetHolderId(), anna->userId);
    // The holder state is worked out for the user passed in: the document is held by anna, so for
    // boris it is OtherUser.
    EXPECT_EQ(record.GetHolderState(boris->userId), VDocumentRecord::HolderState::OtherUser);

    // While anna holds the document, boris can neither take it, upload to it nor release it, and
    // each attempt gives 400.
    EXPECT_FALSE(boris->session->TakeDocument(take, boris->status));
    EXPECT_EQ(boris->status.Code(), 400);
    EXPECT_FALSE(Upload(*boris, doc, "чужая", 0));
    EXPECT_EQ(boris->status.Code(), 400);
    EXPECT_FALSE(boris->session->ReleaseDocument(VURL().MakeDocument(doc, 0), boris->status));
    EXPECT_EQ(boris->status.Code(), 400);
    // Holding the document does not allow deleting it: even the holder is refused, with 403 and
    // not 400. The deletion near the end works once the document is released.
    EXPECT_FALSE(anna->session->DeleteDocument(folder.GetHFolder(), doc, anna->status));
    EXPECT_EQ(anna->status.Code(), 403);

    // The holder makes a new version, then replaces it.
    ASSERT_TRUE(Upload(*anna, doc, "вторая версия", 0, QStringLiteral("правка 1")));
    // The replace flag rewrites the active version in place, so the list below has two versions
    // and not three, and version 2 carries the corrected text.
    ASSERT_TRUE(Upload(*anna, doc, "вторая, исправленная", VUploadHeader::FlagReplaceActive));
    // The release has to come before boris changes the active version, renames and moves the
    // document further down.
    ASSERT_TRUE(anna->session->ReleaseDocument(VURL().MakeDocument(doc, 0), anna->status));
    QList<VVersionRecord> versions;
    ASSERT_TRUE(boris->session->GetVersions(doc, versions, boris->status));
    ASSERT_EQ(versions.size(), 2);
    EXPECT_EQ(versions[1].GetVersion(), 2);
    EXPECT_EQ(versions[1].GetParentVersion(), 1);
    EXPECT_EQ(Download(*boris, doc, 1), QByteArray("первая"));
    EXPECT_EQ(Download(*boris, doc, 0), QByteArray("вторая, исправленная"));
    // Making version 1 active again changes what version 0 refers to, so the next read with 0 must
    // report version 1.
    ASSERT_TRUE(boris->session->SetActiveVersion(doc, 1, boris->status));
    ASSERT_TRUE(boris->session->GetDocument(doc, 0, record, boris->status));
    EXPECT_EQ(record.GetVersion(), 1);
    // A holder id of 0 means that nobody holds the document.
    EXPECT_EQ(record.GetHolderId(), 0);

    ASSERT_TRUE(boris->session->RenameDocument(doc, 1, QStringLiteral("Договор №7"), boris->status));
    ASSERT_TRUE(boris->session->MoveDocument(doc, folder.GetHFolder(), other.GetHFolder(), boris->status));
    int32_t found = 0;
    ASSERT_TRUE(anna->session->FindDocumentByName(other.GetHFolder(), QStringLiteral("Договор №7"), found, anna->status));
    EXPECT_EQ(found, doc);
    VDocumentRecordArray listed;
    ASSERT_TRUE(anna->session->GetFolderDocumentList(other.GetHFolder(), listed, anna->status));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].GetName(), QStringLiteral("Договор №7"));

    // The document has been moved, so the deletion names the new folder. Afterwards the document
    // is gone for its author as well, with code 201.
    ASSERT_TRUE(anna->session->DeleteDocument(other.GetHFolder(), doc, anna->status));
    EXPECT_FALSE(anna->session->GetDocument(doc, 0, record, anna->status));
    EXPECT_EQ(anna->status.Code(), 201);
}

TEST_P(SessionTest, ADocumentWithoutAFileIsVersionZeroAndItsFirstFileIsVersionOne)
{
    auto client = Login(QStringLiteral("ivanov"));
    const int32_t personal = PersonalFolder(*client);
    // The first file comes from a new document's own upload (flagged) or
    // later, written into the card (not flagged): version 1 either way.
    for (const int32_t firstFlags : {VUploadHeader::FlagFirstFile, int32_t(0)}) {
        SCOPED_TRACE(firstFlags);
        // The flag value is part of the name, so the two rounds create documents with different
        // names in the same folder.
        const VDocumentRecord created = NewDocument(*client, personal, QStringLiteral("Карточка %1").arg(firstFlags));
        EXPECT_EQ(created.GetVersion(), 0);
        VDocumentRecord record;
        ASSERT_TRUE(client->session->GetDocument(created.GetHDoc(), 0, record, client->status));
        EXPECT_EQ(record.GetVersion(), 0);
        VDocumentRecordArray listed;
        ASSERT_TRUE(client->session->GetFolderDocumentList(personal, listed, client->status));
        // The personal folder can hold other documents, among them the one from the previous
        // round, so the row is looked up by handle and not by position or count.
        bool found = false;
        for (const VDocumentRecord &row : listed) {
            if (row.GetHDoc() == created.GetHDoc()) {
                found = true;
                EXPECT_EQ(row.GetVersion(), 0);
            }
        }
        EXPECT_TRUE(found);

        ASSERT_TRUE(Upload(*client, created.GetHDoc(), "первая", firstFlags)) << client->status.GetText().toStdString();
        ASSERT_TRUE(client->session->GetDocument(created.GetHDoc(), 0, record, client->status));
        EXPECT_EQ(record.GetVersion(), 1);
        QList<VVersionRecord> versions;
        ASSERT_TRUE(client->session->GetVersions(created.GetHDoc(), versions, client->status));
        // The empty card does not count as a version of its own: after the first file there is
        // exactly one entry.
        EXPECT_EQ(versions.size(), 1);

        ASSERT_TRUE(Upload(*client, created.GetHDoc(), "вторая", 0)) << client->status.GetText().toStdString();
        ASSERT_TRUE(client->session->GetDocument(created.GetHDoc(), 0, record, client->status));
        EXPECT_EQ(record.GetVersion(), 2);
        // A second upload without the replace flag adds version 2 and must leave the content of
        // version 1 as it was.
        EXPECT_EQ(Download(*client, created.GetHDoc(), 1), QByteArray("первая"));
    }
}

TEST_P(SessionTest, TheHandleOfADeletedDocumentIsNeverGivenAgain)
{
    auto client = Login(QStringLiteral("ivanov"));
    const int32_t personal = PersonalFolder(*client);
    const int32_t first = NewDocument(*client, personal, QStringLiteral("Старый")).GetHDoc();
    // The newest document is deleted on purpose. A server that took the highest existing handle
    // plus one would now give the same handle again.
    ASSERT_TRUE(client->session->DeleteDocument(personal, first, client->status));
    const int32_t second = NewDocument(*client, personal, QStringLiteral("Новый")).GetHDoc();
    EXPECT_GT(second, first);
    // Deleting the second one too leaves neither handle in the store's live documents at the
    // restart, so the server must have kept the last handle elsewhere than in its memory or those
    // rows.
    ASSERT_TRUE(client->session->DeleteDocument(personal, second, client->status));
    // The connection belongs to the server that is about to be stopped, so it is closed first.
    // Only the folder and document handles are carried over the restart.
    client.reset();
    m_fixture.Restart();
    auto again = m_fixture.Login({"TcpPlain", false, false}, QStringLiteral("ivanov"));
    ASSERT_TRUE(again->status.Succeeded());
    EXPECT_GT(NewDocument(*again, personal, QStringLiteral("После перезапуска")).GetHDoc(), second);
}

// The check answers the reverse of what its name suggests: it succeeds when the number is already
// in use and fails with 427 when it is free.
TEST_P(SessionTest, RegistrationNumberCheckFailsWith427WhenFree)
{
    auto client = Login(QStringLiteral("ivanov"));
    VFolderRecordArray roots;
    ASSERT_TRUE(client->session->GetSubFolders(-1, roots, client->status));
    int32_t incoming = -1;
    ASSERT_TRUE(client->session->FindFolderByName(roots.constFirst().GetHFolder(), QStringLiteral("Входящие"),
                                                  incoming, client->status));
    const VURL folder = VURL().MakeFolder(incoming);
    QString number;
    // Asking for a number does not reserve it: the check that follows still finds it free. It
    // becomes used when a document carrying it is created below.
    ASSERT_TRUE(client->session->GetRegistrationNumber(folder, 1, number, client->status));
    EXPECT_FALSE(number.isEmpty());
    EXPECT_FALSE(client->session->CheckRegistrationNumber(folder, 1, number, client->status));
    EXPECT_EQ(client->status.Code(), 427);

    VDocumentRecord given;
    given.SetName(QStringLiteral("Входящее письмо"));
    given.SetHFolder(incoming);
    given.SetCategory(VDocumentRecord::CategoryIncoming);
    given.SetRegNo(number);
    VDocumentRecord stored;
    ASSERT_TRUE(client->session->CreateDocument(given, stored, client->status));
    EXPECT_EQ(stored.GetRegNo(), number);
    EXPECT_TRUE(client->session->CheckRegistrationNumber(folder, 1, number, client->status));
    QString next;
    ASSERT_TRUE(client->session->GetRegistrationNumber(folder, 1, next, client->status));
    // Now that a document holds the first number, the server has to propose a different one.
    EXPECT_NE(next, number);
}

// A connection busy reading keeps its view of the archive from request to
// request; what another connection changes must show in its very next one.
TEST_P(SessionTest, AChangeByAnotherConnectionShowsInTheNextRead)
{
    // Both connections use the same account, so the personal folder found through the reader is
    // also the one the writer works in.
    auto reader = Login(QStringLiteral("admin"));
    auto writer = Login(QStringLiteral("admin"));
    const int32_t folder = PersonalFolder(*reader);
    ASSERT_GT(folder, 0);
    const int32_t doc = NewDocument(*writer, folder, QStringLiteral("Черновик")).GetHDoc();
    VServerSession &s = *reader->session;
    VRequestStatus &st = reader->status;
    // Returns a marker when the server refuses the read, so a deletion shows up as a changed name.
    // The code stays in the shared status until the reader's next request.
    const auto nameOf = [&] {
        VDocumentRecord record;
        return s.GetDocument(doc, 0, record, st) ? record.GetName() : QStringLiteral("<refused>");
    };
    // The result of the call is not checked here. A refusal shows up in the comparison of the
    // names.
    const auto listed = [&] {
        VDocumentRecordArray documents;
        s.GetFolderDocumentList(folder, documents, st);
        QStringList names;
        for (const VDocumentRecord &document : std::as_const(documents))
            names.append(document.GetName());
        return names;
    };
    // Repeated reads get the reader into the state of a busy connection before anything changes.
    // Without them the later reads could pass merely because the reader had no earlier view.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(nameOf(), QStringLiteral("Черновик"));
    // The folder may hold documents of its own; only these two matter.
    const auto ours = [&] {
        QStringList names = listed();
        names.removeIf([](const QString &name) {
            return name != QStringLiteral("Черновик") && name != QStringLiteral("Итог") && name != QStringLiteral("Второй");
        });
        return names;
    };
    ASSERT_EQ(ours(), QStringList{QStringLiteral("Черновик")});

    ASSERT_TRUE(writer->session->RenameDocument(doc, 1, QStringLiteral("Итог"), writer->status))
        << writer->status.GetText().toStdString();
    EXPECT_EQ(nameOf(), QStringLiteral("Итог"));
    const int32_t second = NewDocument(*writer, folder, QStringLiteral("Второй")).GetHDoc();
    // One list must show both the rename and the new document, with the older document first.
    EXPECT_EQ(ours(), (QStringList{QStringLiteral("Итог"), QStringLiteral("Второй")}));
    ASSERT_TRUE(writer->session->DeleteDocument(folder, doc, writer->status));
    EXPECT_EQ(nameOf(), QStringLiteral("<refused>"));
    // This has to follow nameOf() directly, because ours() sends another request through the same
    // status and would overwrite the 201.
    EXPECT_EQ(st.Code(), 201);
    EXPECT_EQ(ours(), QStringList{QStringLiteral("Второй")});
    EXPECT_GT(second, doc);
}

TEST_P(SessionTest, LogoutEndsTheConnection)
{
    auto client = Login(QStringLiteral("ivanov"));
    client->session->Logout(client->status);
    EXPECT_TRUE(client->status.Succeeded());
    int32_t word = 0;
    // After the logout the read must end with an exception, since the server closes its side. If a
    // word arrived instead, FAIL() would report it and leave the test.
    try {
        client->io->Get(word);
        FAIL() << "the server kept the connection";
    } catch (const VIOException &error) {
        EXPECT_EQ(error.Code(), VIOErrors::ConnectionClosed);
    }
}

// One connection goes through the remaining requests in sequence, and the steps build on each
// other: handles found early are used to the end, and signatures, links and versions are added
// before they are read and removed. A fatal failure ends the whole sequence.
TEST_P(SessionTest, ServesEveryOtherOperation)
{
    auto client = Login(QStringLiteral("admin"));
    VRequestStatus &st = client->status;
    VServerSession &s = *client->session;

    ASSERT_TRUE(s.Echo(QByteArray(1000, 'e'), st));
    QByteArray received;
    ASSERT_TRUE(s.TestReceive(70000, received, st));
    EXPECT_EQ(received.size(), 70000);
    ASSERT_TRUE(s.TestSend(QByteArray(5000, 's'), st));
    VServerInfoRecord info;
    ASSERT_TRUE(s.GetServerInfo(info, st));
    EXPECT_FALSE(info.GetText().isEmpty());
    const int32_t archive = info.GetHRootFolder();
    const int32_t templates = info.GetHTemplatesFolder();
    QString text;
    ASSERT_TRUE(s.GetServerText(0, text, st));
    EXPECT_FALSE(text.isEmpty());

    // Folder properties.
    ASSERT_TRUE(s.SetFolderWorkingDir(archive, QStringLiteral("/srv/архив"), st));
    QString dir;
    ASSERT_TRUE(s.GetFolderWorkingDir(archive, dir, st));
    EXPECT_EQ(dir, QStringLiteral("/srv/архив"));
    VServerTime dirTime;
    ASSERT_TRUE(s.GetFolderWorkingDirTime(archive, dirTime, st));
    EXPECT_TRUE(dirTime.IsValid());
    ASSERT_TRUE(s.SetFolderFlags(archive, 0x40, st));
    VFolderRecord folder;
    ASSERT_TRUE(s.GetFolder(archive, folder, st));
    // The root keeps what the server says of it: undeletable, and a project
    // folder while it has a working folder.
    EXPECT_EQ(folder.GetFlags(), 0x40 | 0x80 | 0x4);
    ASSERT_TRUE(s.GetFolderStatistics(archive, QString(), text, st));
    EXPECT_TRUE(text.contains(QStringLiteral("Документов")));
    int32_t hFound = 0, total = 0, returned = 0;
    QList<int32_t> found;
    // The search text is in lower case and has to give exactly one folder, which is returned both
    // as hFound and as the only entry of the list.
    ASSERT_TRUE(s.FindFolder(QStringLiteral("договор"), 0, 4096, hFound, total, returned, found, st));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(hFound, found[0]);
    const int32_t contracts = hFound;
    VFolderRecordArray subs;
    ASSERT_TRUE(s.GetSubFolders(contracts, subs, st));
    ASSERT_EQ(subs.size(), 2);
    const int32_t year = subs[0].GetHFolder();
    int32_t count = 0;
    ASSERT_TRUE(s.GetDocumentCount(year, count, st));
    // The same folder is now counted in several ways, by number, by ids and by full records, and
    // all of them must agree on two.
    EXPECT_EQ(count, 2);
    QList<int32_t> ids;
    ASSERT_TRUE(s.GetDocumentIds(year, ids, st));
    EXPECT_EQ(ids.size(), 2);
    ASSERT_TRUE(s.GetFolderDocumentIds(year, 0, ids, st));
    EXPECT_EQ(ids.size(), 2);
    VDocumentRecordArray documents;
    ASSERT_TRUE(s.GetFolderDocuments(year, 0, documents, st));
    ASSERT_EQ(documents.size(), 2);
    // The handles are copied out now because the list is reused for the archive folder a few lines
    // below.
    const int32_t doc = documents[0].GetHDoc();
    const int32_t part = documents[1].GetHDoc();
    const VURL url = VURL().MakeDocument(doc, 0);

    // Links of folders and documents.
    ASSERT_TRUE(s.LinkFolder(year, archive, st));
    ASSERT_TRUE(s.LinkDocument(part, archive, st));
    ASSERT_TRUE(s.GetFolderDocumentList(archive, documents, st));
    // Only the linked document counts here. The folder linked just before it does not appear among
    // the documents.
    EXPECT_EQ(documents.size(), 1);

    // Properties, flags, statistics, signatures.
    ASSERT_TRUE(s.SetDocumentProperty(doc, 0, QStringLiteral("ShortComment"), QStringLiteral("кратко"), st));
    ASSERT_TRUE(s.SetDocumentProperty(doc, 0, QStringLiteral("KeyWords"), QStringLiteral("договор, поставка"), st));
    ASSERT_TRUE(s.GetDocumentProperty(doc, 0, QStringLiteral("KeyWords"), text, st));
    EXPECT_EQ(text, QStringLiteral("договор, поставка"));
    ASSERT_TRUE(s.SetVersionComment(doc, 0, QStringLiteral("итог"), st));
    // The comment set through its own request is read back as a property, so both requests must
    // reach the same stored value.
    ASSERT_TRUE(s.GetDocumentProperty(doc, 0, QStringLiteral("VersionComment"), text, st));
    EXPECT_EQ(text, QStringLiteral("итог"));
    ASSERT_TRUE(s.SetDocumentFlags(url, VDocumentRecord::FlagImportant, 0, st));
    VDocumentStatistics statistics;
    ASSERT_TRUE(s.GetDocumentStatistics(url, statistics, st));
    EXPECT_GT(statistics.GetSizeInBytes(), 0);
    ASSERT_TRUE(s.SignDocument(url, QStringLiteral("Согласовано"), QStringLiteral("без замечаний"), st));
    VDocumentState state;
    ASSERT_TRUE(s.GetDocumentState(url, state, st));
    EXPECT_EQ(state.GetSignerId(), client->userId);
    EXPECT_EQ(state.GetText(), QStringLiteral("Согласовано"));
    VDocumentRecordArray byUrl;
    // One of the two addresses names a document that does not exist. It is left out of the answer
    // and does not make the request fail, so one record comes back for two addresses.
    ASSERT_TRUE(s.GetDocumentsByVURL({url, VURL().MakeDocument(99999, 0)}, byUrl, st));
    ASSERT_EQ(byUrl.size(), 1);
    EXPECT_TRUE(byUrl[0].IsSigned());
    EXPECT_TRUE(byUrl[0].IsImportant());
    EXPECT_EQ(byUrl[0].GetShortComment(), QStringLiteral("кратко"));
    ASSERT_TRUE(s.RemoveSignature(url, QString(), st));

    // Compound documents.
    VCompoundLink link;
    link.SetHMaster(doc);
    link.SetHPart(part);
    link.SetFileName(QStringLiteral("часть.txt"));
    ASSERT_TRUE(s.AddSubordinateDocument(link, st));
    QList<VCompoundLink> links;
    ASSERT_TRUE(s.GetSubordinateDocuments(doc, links, st));
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0].GetFileName(), QStringLiteral("часть.txt"));
    ASSERT_TRUE(s.RemoveSubordinateDocument(doc, part, st));

    // Resolutions.
    VResolution resolution;
    resolution.SetDocument(url);
    resolution.SetText(QStringLiteral("В работу"));
    ASSERT_TRUE(s.SetResolution(resolution, st));
    VResolution read;
    // The resolution that was just stored also serves as the key for reading it back.
    ASSERT_TRUE(s.GetResolution(resolution, read, st));
    EXPECT_EQ(read.GetText(), QStringLiteral("В работу"));
    QList<VResolution> approvals;
    ASSERT_TRUE(s.GetApprovals(url, approvals, st));
    ASSERT_EQ(approvals.size(), 1);

    // Recognition state and the recognised file.
    ASSERT_TRUE(s.SetRecognitionState(doc, 1, 3, 7, st));
    int32_t ocr = 0, strategy = 0;
    ASSERT_TRUE(s.GetRecognitionState(doc, 1, ocr, strategy, st));
    EXPECT_EQ(ocr, 3);
    EXPECT_EQ(strategy, 7);
    QTemporaryFile recognised;
    ASSERT_TRUE(recognised.open());
    ASSERT_TRUE(s.GetRecognizedFile(doc, 0, recognised, st));
    EXPECT_GT(recognised.size(), 0);

    // Templates and versions.
    VDocumentRecordArray templateDocs;
    ASSERT_TRUE(s.GetFolderDocumentList(templates, templateDocs, st));
    ASSERT_FALSE(templateDocs.isEmpty());
    VDocumentRecord given;
    given.SetName(QStringLiteral("Записка по шаблону"));
    given.SetHFolder(year);
    VDocumentRecord fromTemplate;
    // The given record has only a name and a folder. The extension and the file must come from the
    // template, as the three checks below show.
    ASSERT_TRUE(s.CreateDocumentFromTemplate(VURL().MakeDocument(templateDocs[0].GetHDoc(), 0), given, fromTemplate, st));
    EXPECT_EQ(fromTemplate.GetSize(), templateDocs[0].GetSize());
    EXPECT_EQ(fromTemplate.GetExtension(), templateDocs[0].GetExtension());
    EXPECT_EQ(Download(*client, fromTemplate.GetHDoc(), 0).size(), templateDocs[0].GetSize());
    QList<VVersionRecord> versions;
    ASSERT_TRUE(s.GetVersions(doc, versions, st));
    // Version 2 of this document is the active one, and the refusals below name it once by its
    // number and once as 0.
    ASSERT_EQ(versions.size(), 2);
    // The active version stays, however it is named.
    for (const int32_t active : {2, 0}) {
        EXPECT_FALSE(s.DeleteVersion(doc, active, st));
        EXPECT_EQ(st.GetText(), QStringLiteral("Нельзя удалить активную версию документа."));
    }
    // Activating version 1 is what makes version 2 deletable. Version 1 is then both active and
    // the last one left, so deleting it must fail too.
    ASSERT_TRUE(s.SetActiveVersion(doc, 1, st));
    ASSERT_TRUE(s.DeleteVersion(doc, 2, st));
    ASSERT_TRUE(s.GetVersions(doc, versions, st));
    EXPECT_EQ(versions.size(), 1);
    EXPECT_FALSE(s.DeleteVersion(doc, 1, st));
}

// The server sends a short list whole once it is read and a long one while
// it is read, going on after the records it packed first: lists on both
// sides of that limit, and well past it, arrive whole, in order, each
// document once, without the documents the user may not see, and the
// connection stays in step.
TEST_P(SessionTest, FolderListsOnBothSidesOfTheWholeListLimitArriveComplete)
{
    auto admin = Login(QStringLiteral("admin"));
    auto ivanov = Login(QStringLiteral("ivanov"));
    const int32_t root = ArchiveRoot(*admin);
    ASSERT_NE(root, -1);
    // Every name and number as long as the others, so every record packs to
    // the same bytes and the limit falls between two known counts.
    const auto nameOf = [](int i) { return QStringLiteral("Входящее письмо № %1").arg(i, 6, 10, QLatin1Char('0')); };
    // Opens the data folder of the running server a second time from inside the test, so rows can
    // be written without going through requests.
    VArchive store(m_fixture.DataFolder());
    VSqlDatabase &db = store.Database();
    const VCaller storeAdmin{store.FindSubject(QStringLiteral("admin")), true};
    int32_t nextId = 0;
    {
        VSqlStatement maxId = db.Prepare("SELECT COALESCE(MAX(id), 0) FROM documents");
        ASSERT_TRUE(maxId.Step());
        // The rows below need explicit ids. They continue after the highest one in the table so
        // that they do not collide with documents already there.
        nextId = maxId.Int(0) + 1;
    }
    // Rows straight into the store (through requests this would take long);
    // every fifth one in a class only administrators see.
    int32_t hiddenClass = -1;
    // Adds documents until the wanted number of visible ones is reached, and returns the ids of
    // those in the order of insertion. Hidden rows come on top of that number and are not
    // returned. Each document gets one version row.
    const auto fill = [&](int32_t folder, int visible) {
        QList<int32_t> shown;
        // One transaction covers all rows, which spares a separate commit per row and shows the
        // server either the whole folder or nothing of it.
        VSqlTransaction transaction(db);
        VSqlStatement document = db.Prepare(
            "INSERT INTO documents(id, folder_id, name, extension, author_id, created, reg_no, category, "
            "security_class) VALUES(?1, ?2, ?3, '.doc', 5, '2024-01-02T03:04:05', ?4, 1, ?5)");
        VSqlStatement version = db.Prepare(
            "INSERT INTO versions(document_id, number, parent_number, author_id, created, file_time, size, crc, "
            "edition) VALUES(?1, 1, 0, 5, '2024-01-02T03:04:05', '2024-01-02T03:04:05', 100, 0, 1)");
        // The loop counts visible rows, not rounds, so a hidden row does not use up a place, and
        // the last row written is a visible one.
        for (int i = 0; shown.size() < visible; ++i) {
            const int32_t id = nextId++;
            // The class is still -1 during the first call, which makes the sample document, so
            // nothing is hidden there. Later calls hide the rounds 4, 9, 14 and so on.
            const bool hidden = hiddenClass > 0 && i % 5 == 4;
            document.Bind(1, id).Bind(2, folder).Bind(3, nameOf(id)).Bind(4, QString::number(100000 + id));
            if (hidden)
                document.Bind(5, hiddenClass);
            else
                document.BindNull(5);
            // SQLite does not accept new bindings on a statement that has been stepped until it is
            // reset, so each run is followed by a reset before the next round.
            document.Run();
            document.Reset();
            version.Bind(1, id);
            version.Run();
            version.Reset();
            if (!hidden)
                shown.append(id);
        }
        transaction.Commit();
        return shown;
    };
    const auto newFolder = [&](const QString &name) {
        VFolderRecord folder;
        EXPECT_TRUE(admin->session->CreateFolder(root, name, folder, admin->status))
            << admin->status.GetText().toStdString();
        return folder.GetHFolder();
    };
    // The class that hides, and the bytes of one record.
    const int32_t sample = newFolder(QStringLiteral("Образец"));
    const int32_t sampleDocument = fill(sample, 1).constFirst();
    // Granting See to the administrators' group alone puts the sample document into a security
    // class. The class is then read back from its row and reused for the hidden documents.
    QHash<int32_t, VArchiveRightSet> administratorsOnly;
    administratorsOnly[VRight::See] = {{VArchive::kAdministratorsGroup, 1}};
    store.SetObjectRights(QStringLiteral("D%1").arg(sampleDocument), administratorsOnly, storeAdmin);
    {
        VSqlStatement classOf = db.Prepare("SELECT security_class FROM documents WHERE id = ?1");
        classOf.Bind(1, sampleDocument);
        ASSERT_TRUE(classOf.Step());
        hiddenClass = classOf.Int(0);
    }
    ASSERT_GT(hiddenClass, 0);
    int64_t recordBytes = 0;
    {
        VArchive::RequestScope scope(store);
        // The sample folder holds one document, so taking off the 4 bytes in front of the records
        // leaves the size of one record. The administrator has to ask, because the sample has just
        // been hidden from others.
        recordBytes = store.FolderDocumentListSize(sample, storeAdmin).bytes - 4;
    }
    // The size is a divisor in the next step, so it must not be 0. That step rounds up: with a
    // limit of 1000 and records of 100 bytes it gives (996 + 99) / 100 = 10, since nine records
    // end at byte 904 and the tenth brings the list to 1004.
    ASSERT_GT(recordBytes, 0);
    // The most records that are all packed before the list reaches its limit.
    const int fits = int((VPackedArrayStream::kPiece - 4 + recordBytes - 1) / recordBytes);

    // The counts are an empty list, one below the limit, exactly at it, one above it, and one that
    // needs several further portions.
    for (const int visible : {0, fits - 1, fits, fits + 1, 3 * fits + 7}) {
        SCOPED_TRACE(visible);
        const int32_t folder = newFolder(QStringLiteral("Реестр %1").arg(visible));
        const QList<int32_t> shown = fill(folder, visible);
        VDocumentRecordArray listed;
        ASSERT_TRUE(ivanov->session->GetFolderDocumentList(folder, listed, ivanov->status))
            << ivanov->status.GetText().toStdString();
        VDocumentRecordArray withStatus;
        ASSERT_TRUE(ivanov->session->GetFolderDocuments(folder, 0, withStatus, ivanov->status))
            << ivanov->status.GetText().toStdString();
        for (const VDocumentRecordArray *list : {&listed, &withStatus}) {
            QList<int32_t> ids;
            bool named = true;
            for (const VDocumentRecord &record : *list) {
                ids.append(record.GetHDoc());
                // The results are gathered into one flag, so a broken list gives a single failure
                // and not one for each record.
                named = named && record.GetName() == nameOf(record.GetHDoc()) && record.GetHFolder() == folder;
            }
            // Comparing the whole sequence catches a missing, doubled, misplaced or wrongly shown
            // document in one check.
            EXPECT_EQ(ids, shown);
            EXPECT_TRUE(named);
        }
        // The administrator sees the hidden ones too.
        VDocumentRecordArray all;
        ASSERT_TRUE(admin->session->GetFolderDocumentList(folder, all, admin->status));
        // A hidden row follows each group of four visible ones if more visible ones come after it.
        // For 9 visible rows the hidden rounds are 4 and 9, so there are 11 rows in all: 9 + 8 /
        // 4.
        EXPECT_EQ(all.size(), visible == 0 ? 0 : visible + (visible - 1) / 4);
        VFolderRecord again;
        // A further request on the same connection would read leftover bytes as its answer if a
        // list had been sent or read with the wrong length.
        ASSERT_TRUE(ivanov->session->GetFolder(folder, again, ivanov->status));
        EXPECT_EQ(again.GetName(), QStringLiteral("Реестр %1").arg(visible));
    }
}

// Runs each case of the suite once per entry of the table, with the transport's name at the end of
// the test name in place of an index.
INSTANTIATE_TEST_SUITE_P(Transports, SessionTest, ::testing::ValuesIn(kTransports),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// A connection that read and then went quiet must not keep the archive's
// write-ahead log from being emptied into the database.
TEST(SessionSnapshots, AQuietReaderHoldsBackNoCheckpoint)
{
    ServerFixture fixture;
    const TestTransport tcp{"TcpPlain", false, false};
    auto reader = fixture.Login(tcp, QStringLiteral("ivanov"));
    auto writer = fixture.Login(tcp, QStringLiteral("admin"));
    ASSERT_TRUE(reader->status.Succeeded());
    ASSERT_TRUE(writer->status.Succeeded());
    const int32_t root = ArchiveRoot(*reader);
    ASSERT_GT(root, 0);
    VFolderRecord folder;
    // This read has to come before the writer's change, so that any view the reader still holds is
    // older than what the log contains.
    ASSERT_TRUE(reader->session->GetFolder(root, folder, reader->status));
    ASSERT_GT(NewDocumentWithFile(*writer, PersonalFolder(*writer), QStringLiteral("Запись"), "данные"), 0);

    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(VArchive::DatabasePath(fixture.DataFolder()).toUtf8().constData(), &db), SQLITE_OK);
    // The connection learns the journal mode at its first read.
    ASSERT_EQ(sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_OK);
    // Whoever holds an old snapshot makes a truncating checkpoint report
    // "busy"; the quiet reader's must go without any further request.
    bool emptied = false;
    // Allows about ten seconds, 1000 attempts with pauses of 10 ms, because the server lets go of
    // the snapshot in its own time.
    for (int attempt = 0; attempt < 1000 && !emptied; ++attempt) {
        int log = -1, done = -1;
        // SQLite reports a log of 0 frames after a successful truncation, and -1 if the database
        // does not use a write-ahead log. The second condition therefore also rejects a database
        // in another journal mode.
        emptied = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log, &done) == SQLITE_OK
            && log == 0;
        if (!emptied)
            QThread::msleep(10);
    }
    // The test's own handle is closed before the result is judged, so it is released on failure as
    // well.
    sqlite3_close(db);
    EXPECT_TRUE(emptied);
    // And the reader goes on reading.
    EXPECT_TRUE(reader->session->GetFolder(root, folder, reader->status));
}

// A change reaches the database file itself soon, with no further request:
// while the write-ahead log holds anything, every read looks each page up
// there first.
TEST(SessionSnapshots, AChangeIsCopiedIntoTheDatabaseFileSoon)
{
    ServerFixture fixture;
    auto writer = fixture.Login({"TcpPlain", false, false}, QStringLiteral("admin"));
    ASSERT_TRUE(writer->status.Succeeded());
    // The random number makes the name unlike anything the fixture put into the database, so
    // finding its bytes proves that this document was copied.
    const QString name = QStringLiteral("Отметка-%1").arg(QRandomGenerator::global()->generate());
    ASSERT_GT(NewDocumentWithFile(*writer, PersonalFolder(*writer), name, "данные"), 0);

    // The file is read as plain bytes and not through SQLite, which would also find the row in the
    // log and could copy the log into the database itself when closing.
    QFile database(VArchive::DatabasePath(fixture.DataFolder()));
    bool copied = false;
    // Waits about five seconds at most, plus the time for reading. The file is opened anew in each
    // round so that it is read from its beginning.
    for (int attempt = 0; attempt < 500 && !copied; ++attempt) {
        ASSERT_TRUE(database.open(QIODevice::ReadOnly));
        copied = database.readAll().contains(name.toUtf8());
        database.close();
        if (!copied)
            QThread::msleep(10);
    }
    EXPECT_TRUE(copied) << "the new document is still only in the write-ahead log";
}

// A profile that asks for encryption against a server that will not encrypt:
// the connection stays usable, but the password is never sent over it.
TEST(SessionSecrets, NoPasswordGoesOutWhenTheServerRefusesEncryption)
{
    // The argument sets up a server that does not agree to encryption.
    ServerFixture fixture(false);
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "pipe" : "tcp");
        auto client = fixture.Connect({"Refused", pipe, true});
        EXPECT_EQ(client->io->EncryptionOutcome(), VEncryptionOutcome::NotAgreed);
        // Taken after the connection is set up, so the bytes of the negotiation are already
        // included and any growth comes from the calls below.
        const uint64_t sentBefore = client->io->BytesSent();
        client->session->Login(QStringLiteral("ivanov"), ServerFixture::Password(), 1, 260, client->userId,
                               client->userHandle, client->status);
        // The code -1 is set on the client's side: the byte count checked below shows that no
        // request went out for the server to answer.
        EXPECT_EQ(client->status.Code(), -1);
        EXPECT_TRUE(client->status.GetText().startsWith(QStringLiteral("Сервер не согласился шифровать")));
        EXPECT_EQ(client->io->BytesSent(), sentBefore) << "nothing of the login left the machine";
        // Changing the password would also send secrets, so it is held back in the same way as the
        // login.
        EXPECT_FALSE(client->session->ChangePassword(1, QStringLiteral("a"), QStringLiteral("b"), client->status));
        EXPECT_EQ(client->io->BytesSent(), sentBefore);
    }
    auto plain = fixture.Login({"Plain", false, false}, QStringLiteral("ivanov"));
    EXPECT_TRUE(plain->status.Succeeded()) << "a profile that does not ask still logs in";
}

} // namespace
