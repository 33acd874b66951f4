/*
 * Runs the archive directly, with no server in front of it, and the password hash beside it. The
 * fixture creates an archive with an administrator and two plain users and keeps a caller for
 * each, so that a test can set one user against another. Refusals are compared as numbers: CodeOf
 * runs an action and turns a thrown VServerError into its code. Uploads skip the transfer: Upload
 * leaves the bytes where a finished transfer would, and CommitUpload then makes them document
 * content.
 */
#include "varchive.h"
#include "vpasswordhash.h"
#include "vsamplearchive.h"
#include "vservererror.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>

namespace {

// Cyrillic letters and spaces make hashing and login work on text beyond ASCII.
const QString kPassword = QStringLiteral("сложный пароль 1");

class ArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_data = TestEnv::MakeDir(QStringLiteral("data"));
        // Create has to come first, because the constructor on the next line opens what it wrote.
        VArchive::Create(m_data, QStringLiteral("admin"), kPassword);
        m_archive = std::make_unique<VArchive>(m_data);
        // The administrator flag of a caller is set by hand here and must agree with the account
        // that the id belongs to.
        m_a = {m_archive->AddUser(QStringLiteral("anna"), kPassword, QString(), false), false};
        m_b = {m_archive->AddUser(QStringLiteral("boris"), kPassword, QString(), false), false};
        m_admin = {m_archive->FindUser(QStringLiteral("admin"))->id, true};
    }

    // The document belongs to the root folder and is created by A. It starts with one version of
    // size 0, so the first upload needs firstFile set to fill that version.
    int32_t NewDocument(const QString &name = QStringLiteral("Отчёт"))
    {
        VArchiveDocument given;
        given.folderId = m_archive->RootFolder();
        given.name = name;
        given.extension = QStringLiteral(".txt");
        return m_archive->CreateDocument(given, m_a).id;
    }

    // A completed transfer: the bytes in a temporary file of the upload folder.
    VArchiveUpload Upload(int32_t document, const QByteArray &bytes)
    {
        VArchiveUpload upload;
        upload.documentId = document;
        // The counter is raised before use, giving t1, t2 and so on, so a second upload in the
        // same test does not overwrite the first. The flags firstFile and replaceActive are left
        // to the test.
        upload.tempPath = QDir(m_archive->UploadFolder()).filePath(QStringLiteral("t%1").arg(++m_uploads));
        EXPECT_TRUE(TestEnv::WriteFile(upload.tempPath, bytes));
        upload.size = bytes.size();
        return upload;
    }

    // Returns 0 when the action succeeds. An exception of another type is not caught, so it fails
    // the test instead of passing for a code.
    static int32_t CodeOf(const std::function<void()> &action)
    {
        try {
            action();
        } catch (const VServerError &error) {
            return error.Code();
        }
        return 0;
    }

    QString m_data;
    // Held by pointer so that a test can close the archive before opening the same folder again.
    std::unique_ptr<VArchive> m_archive;
    VCaller m_a, m_b, m_admin;
    int m_uploads = 0;
};

TEST(PasswordHashTest, SaltedSlowHashVerifiesOnlyTheRightPassword)
{
    const QString first = VPasswordHash::Make(kPassword, 1000);
    const QString second = VPasswordHash::Make(kPassword, 1000);
    // The salt makes two hashes of one password differ, so stored hashes can't be compared as
    // strings; Verify has to do it.
    EXPECT_NE(first, second);
    EXPECT_FALSE(first.contains(kPassword));
    EXPECT_TRUE(VPasswordHash::Verify(kPassword, first));
    EXPECT_FALSE(VPasswordHash::Verify(QStringLiteral("сложный пароль 2"), first));
    // Malformed records must give false and not throw: an empty one, one with a zero in its second
    // field, one without separators and one that lost its last four characters.
    for (const QString &broken : {QString(), QStringLiteral("pbkdf2-sha256$0$AA==$AA=="),
                                  QStringLiteral("plain"), first.left(first.size() - 4)})
        EXPECT_FALSE(VPasswordHash::Verify(kPassword, broken)) << broken.toStdString();
}

TEST_F(ArchiveTest, AuthenticatesKnownUsersWithTheirPasswordOnly)
{
    // The account was added as "anna", so this also shows that login names ignore case.
    EXPECT_TRUE(m_archive->Authenticate(QStringLiteral("ANNA"), kPassword).has_value());
    EXPECT_FALSE(m_archive->Authenticate(QStringLiteral("anna"), QStringLiteral("x")).has_value());
    EXPECT_FALSE(m_archive->Authenticate(QStringLiteral("nobody"), kPassword).has_value());
    const auto admin = m_archive->Authenticate(QStringLiteral("admin"), kPassword);
    // Stops the test here if the login failed, since the lines below dereference the result.
    ASSERT_TRUE(admin.has_value());
    EXPECT_TRUE(admin->isAdmin);
    // Every user has a personal folder inside the folder the login hands out.
    EXPECT_NE(m_archive->FindFolderByName(admin->homeFolder, QStringLiteral("Личное")), -1);
}

TEST_F(ArchiveTest, RefusesAnArchiveOfANewerSchemaAndASecondInit)
{
    // SQLite keeps user_version in the database file, so the number is still there after the
    // archive is closed.
    m_archive->Database().Exec("PRAGMA user_version=99");
    m_archive.reset();
    // The braces matter: with parentheses the statement would declare a variable called m_data
    // instead of opening the archive.
    EXPECT_THROW(VArchive{m_data}, std::runtime_error);
    EXPECT_THROW(VArchive::Create(m_data, QStringLiteral("admin"), kPassword), std::runtime_error);
}

TEST_F(ArchiveTest, HolderRulesProtectATakenDocument)
{
    const int32_t doc = NewDocument();
    const int32_t root = m_archive->RootFolder();
    const int32_t other = m_archive->CreateFolder(root, QStringLiteral("Другая"), m_a).id;
    m_archive->TakeDocument(doc, QStringLiteral("правка"), QDateTime(), m_a);
    EXPECT_EQ(m_archive->Document(doc).holderId, m_a.userId);

    struct Case
    {
        const char *what;
        std::function<void()> action;
        int32_t code;
    };
    // The cases run in order on one document, so each must leave A as its holder. Another user
    // gets 400 for everything, while the holder may upload or take again but gets 403 for
    // deleting. The id doc + 100 was never given out, hence 201.
    const Case cases[] = {
        {"B takes", [&] { m_archive->TakeDocument(doc, QString(), QDateTime(), m_b); }, 400},
        {"B uploads", [&] { m_archive->CheckUpload(doc, m_b); }, 400},
        {"B releases", [&] { m_archive->ReleaseDocument(doc, m_b); }, 400},
        {"B renames", [&] { m_archive->RenameDocument(doc, 0, QStringLiteral("x"), m_b); }, 400},
        {"B moves", [&] { m_archive->MoveDocument(doc, root, other, m_b); }, 400},
        {"B deletes", [&] { m_archive->DeleteDocument(root, doc, m_b); }, 400},
        {"A deletes", [&] { m_archive->DeleteDocument(root, doc, m_a); }, 403},
        {"A takes again", [&] { m_archive->TakeDocument(doc, QString(), QDateTime(), m_a); }, 0},
        {"A uploads", [&] { m_archive->CheckUpload(doc, m_a); }, 0},
        {"missing document", [&] { m_archive->TakeDocument(doc + 100, QString(), QDateTime(), m_a); }, 201},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CodeOf(c.action), c.code) << c.what;

    // An upload that completes after someone else took the document is not stored.
    m_archive->ReleaseDocument(doc, m_admin);
    // The release above succeeds although A held the document, because the caller is an
    // administrator; the same call by B was refused in the table.
    m_archive->TakeDocument(doc, QString(), QDateTime(), m_b);
    const VArchiveUpload late = Upload(doc, "late");
    // A passed CheckUpload earlier, but CommitUpload checks the holder again. The refusal also
    // removes the temporary file and leaves the single empty version as it was.
    EXPECT_EQ(CodeOf([&] { m_archive->CommitUpload(late, m_a); }), 400);
    EXPECT_FALSE(QFile::exists(late.tempPath));
    EXPECT_EQ(m_archive->Versions(doc).size(), 1);
    EXPECT_EQ(m_archive->Document(doc).size, 0);
}

TEST_F(ArchiveTest, UploadsMakeVersionsOrReplaceTheActiveOne)
{
    const int32_t doc = NewDocument();
    VArchiveUpload first = Upload(doc, "first");
    // Fills the version made with the document, so the number stays 1 and the size becomes 5.
    // Without the flag the upload would add a version, as the next one does.
    first.firstFile = true;
    m_archive->CommitUpload(first, m_a);
    VArchiveDocument record = m_archive->Document(doc);
    EXPECT_EQ(record.version, 1);
    EXPECT_EQ(record.size, 5);
    const int32_t firstEdition = record.edition;
    // Version number 0 asks for the active version; 1 and 2 below ask for a fixed one.
    const QString firstFile = m_archive->File(doc, 0).path;

    m_archive->CommitUpload(Upload(doc, "second!"), m_a);
    record = m_archive->Document(doc);
    EXPECT_EQ(record.version, 2);
    EXPECT_EQ(record.size, 7);
    EXPECT_GT(record.edition, firstEdition);
    EXPECT_TRUE(QFile::exists(firstFile)); // version 1 keeps its file

    VArchiveUpload replace = Upload(doc, "third");
    replace.replaceActive = true;
    // The path must be read before the commit, which stores "third" in another file and deletes
    // this one.
    const QString secondFile = m_archive->File(doc, 2).path;
    m_archive->CommitUpload(replace, m_a);
    record = m_archive->Document(doc);
    EXPECT_EQ(record.version, 2);
    EXPECT_EQ(TestEnv::ReadFile(m_archive->File(doc, 0).path), QByteArray("third"));
    EXPECT_FALSE(QFile::exists(secondFile));

    const QList<VArchiveVersion> versions = m_archive->Versions(doc);
    ASSERT_EQ(versions.size(), 2);
    EXPECT_EQ(versions[1].parentNumber, 1);
    EXPECT_EQ(TestEnv::ReadFile(m_archive->File(doc, 1).path), QByteArray("first"));

    // Deleting the document leaves no content behind.
    const QStringList files = m_archive->DeleteDocument(m_archive->RootFolder(), doc, m_a);
    // Three uploads leave two files, one for each version, because the replaced file is already
    // gone.
    EXPECT_EQ(files.size(), 2);
}

TEST_F(ArchiveTest, DeletingAFolderTakesItsTreeUnlessADocumentInsideIsTaken)
{
    const int32_t root = m_archive->RootFolder();
    const int32_t top = m_archive->CreateFolder(root, QStringLiteral("Верх"), m_a).id;
    const int32_t inner = m_archive->CreateFolder(top, QStringLiteral("Низ"), m_a).id;
    // The names differ only in case, which is enough to count as a duplicate within one parent.
    EXPECT_EQ(CodeOf([&] { m_archive->CreateFolder(top, QStringLiteral("низ"), m_a); }), 202);
    // Moving a folder into its own descendant would cut the branch off from the root, so it is
    // refused.
    EXPECT_EQ(CodeOf([&] { m_archive->MoveFolder(top, root, inner); }), 205);
    VArchiveDocument given;
    given.folderId = inner;
    given.name = QStringLiteral("Документ");
    const int32_t doc = m_archive->CreateDocument(given, m_a).id;
    VArchiveUpload upload = Upload(doc, "bytes");
    upload.firstFile = true;
    m_archive->CommitUpload(upload, m_a);
    m_archive->TakeDocument(doc, QString(), QDateTime(), m_b);
    // A document held two levels down blocks the whole deletion. Nothing is removed by the
    // refusal: the release and the second attempt still find the tree, and its one file is
    // returned.
    EXPECT_EQ(CodeOf([&] { m_archive->DeleteFolder(top, root, m_a); }), 400);
    m_archive->ReleaseDocument(doc, m_b);
    const QStringList files = m_archive->DeleteFolder(top, root, m_a);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(CodeOf([&] { m_archive->Folder(inner); }), 201);
    EXPECT_EQ(CodeOf([&] { m_archive->Document(doc); }), 201);
    // The root can't be deleted even by an administrator.
    EXPECT_EQ(CodeOf([&] { m_archive->DeleteFolder(root, -1, m_admin); }), 405);
}

TEST_F(ArchiveTest, SampleArchiveHasRussianFoldersPersonalFoldersAndVersions)
{
    VSampleArchive::Fill(*m_archive, kPassword);
    const int32_t root = m_archive->RootFolder();
    const int32_t orders = m_archive->FindFolderByName(root, QStringLiteral("Приказы"));
    ASSERT_NE(orders, -1);
    const QList<VArchiveDocument> documents = m_archive->FolderDocuments(orders);
    ASSERT_FALSE(documents.isEmpty());
    bool withVersions = false;
    for (const VArchiveDocument &d : documents) {
        withVersions = withVersions || d.version > 1;
        // The size in the folder listing must equal the bytes stored for the active version.
        EXPECT_EQ(TestEnv::ReadFile(m_archive->File(d.id, 0).path).size(), d.size);
    }
    EXPECT_TRUE(withVersions);
    // Covers the three users of the fixture as well as those the sample adds.
    for (const VArchiveUser &user : m_archive->Users()) {
        const int32_t personal = m_archive->FindFolderByName(user.homeFolder, QStringLiteral("Личное"));
        ASSERT_NE(personal, -1) << user.name.toStdString();
    }
    EXPECT_TRUE(m_archive->Authenticate(QStringLiteral("ivanov"), kPassword).has_value());
}

} // namespace
