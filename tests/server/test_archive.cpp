/*
 * Tests the archive directly, with no server or connection: passwords, rights, taken documents,
 * versions, ids and the packed document lists. Fixture cases start from a new archive with an
 * administrator and two ordinary users, and act on it as one of these callers. Expected refusals
 * are compared by error code, with 0 for success. The list cases reach one answer by two routes,
 * such as rows packed directly and records built from whole documents, and compare them byte for
 * byte. Cases about restarts and upgrades close the archive and open the same folder again.
 */
#include "varchive.h"
#include "varchiveschema.h"
#include "varchivequeries.h"
#include "vpasswordhash.h"
#include "vsamplearchive.h"
#include "vservererror.h"
#include "vserverwire.h"

#include "vbytebuffer.h"
#include "vdocumentrecord.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>

namespace {

// Cyrillic with spaces, so hashing and login are tried with text outside ASCII. The password test
// also tries the same words with another last digit, which must not pass.
const QString kPassword = QStringLiteral("сложный пароль 1");

// Holds an open archive and three callers: m_a and m_b are ordinary users, m_admin is the
// administrator made together with the archive. m_data stays known when m_archive is reset, which
// lets a case reopen the same folder as a restarted server would.
class ArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A test archive's passwords need not resist guessing: the full work
        // factor would take most of each case under the sanitizers.
        VPasswordHash::SetNewHashIterations(1000);
        // Create must come before the VArchive object, which opens what Create has laid down in
        // the folder. The callers' ids are taken from the archive and not assumed, and the flag
        // beside each id says whether the caller is an administrator.
        m_data = TestEnv::MakeDir(QStringLiteral("data"));
        VArchive::Create(m_data, QStringLiteral("admin"), kPassword);
        m_archive = std::make_unique<VArchive>(m_data);
        m_a = {m_archive->AddUser(QStringLiteral("anna"), kPassword, QString(), false), false};
        m_b = {m_archive->AddUser(QStringLiteral("boris"), kPassword, QString(), false), false};
        m_admin = {m_archive->FindUser(QStringLiteral("admin"))->id, true};
    }

    // Makes a document of Anna's in the root folder without any content. It already has version 1
    // at this point, and its size stays 0 until an upload is committed.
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
        // The counter grows before it is used, so the files of a case are t1, t2 and so on, and
        // two prepared uploads do not overwrite each other. Cases that need firstFile or
        // replaceActive set it on the result before committing.
        upload.tempPath = QDir(m_archive->UploadFolder()).filePath(QStringLiteral("t%1").arg(++m_uploads));
        EXPECT_TRUE(TestEnv::WriteFile(upload.tempPath, bytes));
        upload.size = bytes.size();
        return upload;
    }

    // Runs the action and turns its VServerError into a number, so that refusals fit into tables;
    // 0 means it returned normally. Another kind of exception is not caught and fails the test.
    // The cases below expect 201 for what is missing or hidden, 400 for a document held by someone
    // else and 405 for a lacking right.
    static int32_t CodeOf(const std::function<void()> &action)
    {
        try {
            action();
        } catch (const VServerError &error) {
            return error.Code();
        }
        return 0;
    }

    // The count and bytes of the folder's list as its rows pack.
    std::pair<int32_t, int64_t> PackedList(int32_t folder, const VCaller &caller)
    {
        VArchive::RequestScope scope(*m_archive);
        // A copy is refreshed because RefreshCaller changes the caller it is given, for instance
        // its administrator flag. The fixture's callers thus stay as SetUp made them.
        VCaller current = caller;
        EXPECT_TRUE(m_archive->RefreshCaller(current));
        int32_t count = 0;
        VByteBuffer packed;
        // The zero holds the place of the 32-bit value that stands before the rows. Without it
        // Position() would fall short of the length the archive tells, which covers the whole
        // list.
        packed.PutInt32(0);
        m_archive->VisitFolderDocumentRows(folder, current, [&](const VSqlStatement &row) {
            ++count;
            VArchive::PackDocumentRow(row, packed);
        });
        return {count, packed.Position()};
    }
    // Asks the archive for the count and length without walking the rows here. Cases hold the
    // result against PackedList, which gets the same two numbers by packing each row.
    VArchive::PackedListSize ToldSize(int32_t folder, const VCaller &caller)
    {
        VArchive::RequestScope scope(*m_archive);
        VCaller current = caller;
        EXPECT_TRUE(m_archive->RefreshCaller(current));
        return m_archive->FolderDocumentListSize(folder, current);
    }

    QString m_data;
    std::unique_ptr<VArchive> m_archive;
    VCaller m_a, m_b, m_admin;
    int m_uploads = 0;
};

TEST(PasswordHashTest, SaltedSlowHashVerifiesOnlyTheRightPassword)
{
    // The same password hashed twice gives different strings because of the salt. Stored hashes
    // can therefore not be compared as text; a password is checked by passing the stored hash to
    // Verify.
    const QString first = VPasswordHash::Make(kPassword, 1000);
    const QString second = VPasswordHash::Make(kPassword, 1000);
    EXPECT_NE(first, second);
    EXPECT_FALSE(first.contains(kPassword));
    EXPECT_TRUE(VPasswordHash::Verify(kPassword, first));
    EXPECT_FALSE(VPasswordHash::Verify(QStringLiteral("сложный пароль 2"), first));
    // Damaged stored hashes: an empty one, two that Make would not produce, and a good one cut
    // short by four characters. Each must give a plain false, not an exception, even with the
    // right password.
    for (const QString &broken : {QString(), QStringLiteral("pbkdf2-sha256$0$AA==$AA=="),
                                  QStringLiteral("plain"), first.left(first.size() - 4)})
        EXPECT_FALSE(VPasswordHash::Verify(kPassword, broken)) << broken.toStdString();
}

TEST_F(ArchiveTest, AuthenticatesKnownUsersWithTheirPasswordOnly)
{
    // The user was added in small letters, so the login name is matched without regard to case.
    // The wrong password and the unknown name below get the same empty result, which does not tell
    // the caller which of them was wrong.
    EXPECT_TRUE(m_archive->Authenticate(QStringLiteral("ANNA"), kPassword).has_value());
    EXPECT_FALSE(m_archive->Authenticate(QStringLiteral("anna"), QStringLiteral("x")).has_value());
    EXPECT_FALSE(m_archive->Authenticate(QStringLiteral("nobody"), kPassword).has_value());
    const auto admin = m_archive->Authenticate(QStringLiteral("admin"), kPassword);
    ASSERT_TRUE(admin.has_value());
    EXPECT_TRUE(admin->isAdmin);
    // Every user has a personal folder inside the folder the login hands out.
    EXPECT_NE(m_archive->FindFolderByName(admin->homeFolder, QStringLiteral("Личное")), -1);
}

TEST_F(ArchiveTest, RefusesAnArchiveOfANewerSchemaAndASecondInit)
{
    // 99 stands for a schema newer than this program knows. The archive is closed before the next
    // attempts, which open the folder afresh and have to read the changed number.
    m_archive->Database().Exec("PRAGMA user_version=99");
    m_archive.reset();
    EXPECT_THROW(VArchive{m_data}, std::runtime_error);
    // Create must refuse a folder that already holds an archive, since starting over would cost
    // the documents in it.
    EXPECT_THROW(VArchive::Create(m_data, QStringLiteral("admin"), kPassword), std::runtime_error);
}

TEST_F(ArchiveTest, HolderRulesProtectATakenDocument)
{
    const int32_t doc = NewDocument();
    const int32_t root = m_archive->RootFolder();
    // The second folder exists only as a target for the move that Boris tries below.
    const int32_t other = m_archive->CreateFolder(root, QStringLiteral("Другая"), m_a).id;
    m_archive->TakeDocument(doc, QStringLiteral("правка"), QDateTime(), m_a);
    EXPECT_EQ(m_archive->Document(doc).holderId, m_a.userId);

    struct Case
    {
        const char *what;
        std::function<void()> action;
        int32_t code;
    };
    // The cases run in order on one document that Anna holds. Boris gets 400 whatever he tries.
    // Anna may take it again and upload, but deleting gets 403 even for her, as a taken document
    // has to be released first. The last case uses an id past the existing one and gets 201, which
    // shows that a missing document is told apart from a held one.
    const Case cases[] = {
        {"B takes", [&] { m_archive->TakeDocument(doc, QString(), QDateTime(), m_b); }, 400},
        {"B uploads", [&] { m_archive->CheckUpload(doc, false, m_b); }, 400},
        {"B releases", [&] { m_archive->ReleaseDocument(doc, m_b); }, 400},
        {"B renames", [&] { m_archive->RenameDocument(doc, 0, QStringLiteral("x"), m_b); }, 400},
        {"B moves", [&] { m_archive->MoveDocument(doc, root, other, m_b); }, 400},
        {"B deletes", [&] { m_archive->DeleteDocument(root, doc, m_b); }, 400},
        {"A deletes", [&] { m_archive->DeleteDocument(root, doc, m_a); }, 403},
        {"A takes again", [&] { m_archive->TakeDocument(doc, QString(), QDateTime(), m_a); }, 0},
        {"A uploads", [&] { m_archive->CheckUpload(doc, false, m_a); }, 0},
        {"missing document", [&] { m_archive->TakeDocument(doc + 100, QString(), QDateTime(), m_a); }, 201},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CodeOf(c.action), c.code) << c.what;

    // An upload that completes after someone else took the document is not stored.
    m_archive->ReleaseDocument(doc, m_admin);
    m_archive->TakeDocument(doc, QString(), QDateTime(), m_b);
    // CommitUpload looks at the holder again, since the document may change hands between the
    // check at the start of a transfer and its end. The refusal also removes the temporary file,
    // and the document keeps its one empty version.
    const VArchiveUpload late = Upload(doc, "late");
    EXPECT_EQ(CodeOf([&] { m_archive->CommitUpload(late, m_a); }), 400);
    EXPECT_FALSE(QFile::exists(late.tempPath));
    EXPECT_EQ(m_archive->Versions(doc).size(), 1);
    EXPECT_EQ(m_archive->Document(doc).size, 0);
}

TEST_F(ArchiveTest, UploadsMakeVersionsOrReplaceTheActiveOne)
{
    const int32_t doc = NewDocument();
    VArchiveUpload first = Upload(doc, "first");
    // Marks the content as the document's first file. It fills version 1, which the new document
    // already has; the next upload, without the mark, adds version 2.
    first.firstFile = true;
    m_archive->CommitUpload(first, m_a);
    VArchiveDocument record = m_archive->Document(doc);
    EXPECT_EQ(record.version, 1);
    EXPECT_EQ(record.size, 5);
    const int32_t firstEdition = record.edition;
    // Number 0 asks for the file of the active version, any other number for that version itself.
    // The path is kept to see later that version 1 still has its file.
    const QString firstFile = m_archive->File(doc, 0).path;

    m_archive->CommitUpload(Upload(doc, "second!"), m_a);
    record = m_archive->Document(doc);
    EXPECT_EQ(record.version, 2);
    EXPECT_EQ(record.size, 7);
    // The edition has to grow when new content is stored, beside the version number.
    EXPECT_GT(record.edition, firstEdition);
    EXPECT_TRUE(QFile::exists(firstFile)); // version 1 keeps its file

    VArchiveUpload replace = Upload(doc, "third");
    replace.replaceActive = true;
    // The path is read before the commit because a replacement stores its bytes in another file
    // and removes the old one. Read afterwards, it would name the new file and the check below
    // would prove nothing.
    const QString secondFile = m_archive->File(doc, 2).path;
    m_archive->CommitUpload(replace, m_a);
    record = m_archive->Document(doc);
    // Replacing keeps the number at 2: the content of the active version changes and no version is
    // added.
    EXPECT_EQ(record.version, 2);
    EXPECT_EQ(TestEnv::ReadFile(m_archive->File(doc, 0).path), QByteArray("third"));
    EXPECT_FALSE(QFile::exists(secondFile));

    const QList<VArchiveVersion> versions = m_archive->Versions(doc);
    ASSERT_EQ(versions.size(), 2);
    // The second entry is version 2, and its parent is version 1, from which it was made. The
    // replacement has not changed this.
    EXPECT_EQ(versions[1].parentNumber, 1);
    EXPECT_EQ(TestEnv::ReadFile(m_archive->File(doc, 1).path), QByteArray("first"));

    // Deleting the document leaves no content behind.
    const QStringList files = m_archive->DeleteDocument(m_archive->RootFolder(), doc, m_a);
    // The call returns the files that belonged to the document, one for each version: those
    // holding \"first\" and \"third\". The file of \"second!\" went when it was replaced, so it is
    // not among them.
    EXPECT_EQ(files.size(), 2);
}

TEST_F(ArchiveTest, DeletingAFolderTakesItsTreeUnlessADocumentInsideIsTaken)
{
    const int32_t root = m_archive->RootFolder();
    const int32_t top = m_archive->CreateFolder(root, QStringLiteral("Верх"), m_a).id;
    const int32_t inner = m_archive->CreateFolder(top, QStringLiteral("Низ"), m_a).id;
    // The names differ only in the case of a Cyrillic letter, so the clash is found only if case
    // is folded beyond ASCII.
    EXPECT_EQ(CodeOf([&] { m_archive->CreateFolder(top, QStringLiteral("низ"), m_a); }), 202);
    // Moving a folder below its own descendant would cut the whole branch off from the root, so it
    // is refused with a code of its own.
    EXPECT_EQ(CodeOf([&] { m_archive->MoveFolder(top, root, inner, m_a); }), 205);
    VArchiveDocument given;
    given.folderId = inner;
    given.name = QStringLiteral("Документ");
    const int32_t doc = m_archive->CreateDocument(given, m_a).id;
    VArchiveUpload upload = Upload(doc, "bytes");
    upload.firstFile = true;
    m_archive->CommitUpload(upload, m_a);
    m_archive->TakeDocument(doc, QString(), QDateTime(), m_b);
    // The document is two levels down and held by Boris, and this alone stops the deletion of the
    // whole tree. Once he releases it the same call goes through, so nothing was half deleted by
    // the refused attempt.
    EXPECT_EQ(CodeOf([&] { m_archive->DeleteFolder(top, root, m_a); }), 400);
    m_archive->ReleaseDocument(doc, m_b);
    const QStringList files = m_archive->DeleteFolder(top, root, m_a);
    // The one stored file of the tree is returned to the caller. The inner folder and its document
    // are then gone as well and answer 201 like ids that do not exist.
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(CodeOf([&] { m_archive->Folder(inner); }), 201);
    EXPECT_EQ(CodeOf([&] { m_archive->Document(doc); }), 201);
    // The root has no parent, hence the -1, and not even an administrator may delete it.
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
    // At least one document must have more than one version, so that the sample has a version
    // history to show.
    bool withVersions = false;
    for (const VArchiveDocument &d : documents) {
        withVersions = withVersions || d.version > 1;
        // The size kept in the record must equal the length of the stored file of the active
        // version.
        EXPECT_EQ(TestEnv::ReadFile(m_archive->File(d.id, 0).path).size(), d.size);
    }
    EXPECT_TRUE(withVersions);
    // Covers the users made by SetUp too, as Fill adds to the archive that is already there.
    for (const VArchiveUser &user : m_archive->Users()) {
        const int32_t personal = m_archive->FindFolderByName(user.homeFolder, QStringLiteral("Личное"));
        ASSERT_NE(personal, -1) << user.name.toStdString();
    }
    EXPECT_TRUE(m_archive->Authenticate(QStringLiteral("ivanov"), kPassword).has_value());
}

TEST_F(ArchiveTest, SampleArchiveGivesEachGroupItsFolders)
{
    VSampleArchive::Fill(*m_archive, kPassword);
    const int32_t root = m_archive->RootFolder();
    // The sample makes these users, so their ids are looked up by name.
    VCaller ivanov{m_archive->FindSubject(QStringLiteral("ivanov")), false};
    VCaller petrova{m_archive->FindSubject(QStringLiteral("petrova")), false};
    ASSERT_TRUE(m_archive->RefreshCaller(ivanov));
    const int32_t contracts = m_archive->FindFolderByName(root, QStringLiteral("Договоры"));
    const int32_t orders = m_archive->FindFolderByName(root, QStringLiteral("Приказы"));
    const int32_t templates = m_archive->TemplatesFolder();
    EXPECT_FALSE(m_archive->CanReadFolder(contracts, ivanov));
    EXPECT_TRUE(m_archive->CanReadFolder(contracts, petrova));
    // The two users differ on the same folder: ivanov may create documents in it, petrova may only
    // see and open them. With the contracts folder it is the other way round, as ivanov cannot
    // read that one at all.
    EXPECT_TRUE(m_archive->HasFolderRight(orders, VRight::Create, ivanov));
    EXPECT_FALSE(m_archive->HasFolderRight(orders, VRight::Create, petrova));
    EXPECT_TRUE(m_archive->HasFolderRight(orders, VRight::See | VRight::Open, petrova));
    // Rights are bits and may be asked for together. Both users may see and open the templates,
    // but neither may change them or the rights of the root.
    for (const VCaller &user : {ivanov, petrova}) {
        EXPECT_TRUE(m_archive->HasFolderRight(templates, VRight::See | VRight::Open, user));
        EXPECT_FALSE(m_archive->HasFolderRight(templates, VRight::Modify, user));
        EXPECT_FALSE(m_archive->HasFolderRight(root, VRight::ChangeRights, user));
    }
    // A folder he cannot read must also be missing from the list of subfolders, as its name alone
    // would give away that it exists.
    const QList<VArchiveFolder> visible = m_archive->SubFolders(root, ivanov);
    EXPECT_FALSE(std::any_of(visible.cbegin(), visible.cend(), [&](const VArchiveFolder &f) { return f.id == contracts; }));
}

// Table of sets: who is in which group, which entries the set holds, and
// whether the user gets the right. A deny for the user or any of its groups
// wins; the first entry of a subject speaks for it; no grant, no right.
TEST_F(ArchiveTest, ADenyOfAnyGroupWinsAndARightNeedsAGrant)
{
    const VCaller admin = m_admin;
    // Anna is in the inner group and the inner group is in the outer one, so she belongs to the
    // outer group through one step. Nobody is added to the third group, whose entries must have no
    // effect on her.
    const int32_t inner = m_archive->CreateSubject(true, QStringLiteral("Внутренняя"), 0, admin);
    const int32_t outer = m_archive->CreateSubject(true, QStringLiteral("Внешняя"), 0, admin);
    const int32_t stranger = m_archive->CreateSubject(true, QStringLiteral("Чужая"), 0, admin);
    m_archive->AddMember(inner, m_a.userId, admin);
    m_archive->AddMember(outer, inner, admin); // groups inside groups count
    const int32_t folder = m_archive->CreateFolder(m_archive->RootFolder(), QStringLiteral("Проба"), admin).id;
    const QString ref = QStringLiteral("F%1").arg(folder);
    const int32_t user = m_a.userId;
    struct Case
    {
        const char *what;
        VArchiveRightSet set;
        bool granted;
    };
    // The mark 1 grants, -1 denies and 0 does neither, yet a 0 still counts as the subject's first
    // entry. So {user 0, user 1} gives no right because the second entry is not looked at, while
    // {user 1, user -1} grants it. Between different subjects the order does not matter: a group's
    // deny wins before or after the user's grant.
    const Case cases[] = {
        {"empty set", {}, false},
        {"user granted", {{user, 1}}, true},
        {"only mark 0", {{user, 0}}, false},
        {"group granted", {{inner, 1}}, true},
        {"outer group granted", {{outer, 1}}, true},
        {"stranger granted", {{stranger, 1}}, false},
        {"user granted, group denied", {{user, 1}, {inner, -1}}, false},
        {"group denied, user granted", {{inner, -1}, {user, 1}}, false},
        {"outer denied, user granted", {{user, 1}, {outer, -1}}, false},
        {"stranger denied, user granted", {{stranger, -1}, {user, 1}}, true},
        {"first entry of the user speaks", {{user, 1}, {user, -1}}, true},
        {"first entry 0 then grant", {{user, 0}, {user, 1}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QHash<int32_t, VArchiveRightSet> sets;
        sets[VRight::See] = c.set;
        // Each pass sets the folder's rights anew, so a case does not build on the one before it.
        m_archive->SetObjectRights(ref, sets, admin);
        EXPECT_EQ(m_archive->CanReadFolder(folder, m_a), c.granted);
        // Without the right to see it the folder answers 201, the same code as for an id that does
        // not exist. A caller can thus not find out hidden folders by trying ids.
        EXPECT_EQ(CodeOf([&] { m_archive->RequireFolderRight(folder, VRight::See, m_a); }), c.granted ? 0 : 201);
    }
    // Seen but without the right: refused as denied, not as missing.
    QHash<int32_t, VArchiveRightSet> sets;
    sets[VRight::See] = {{user, 1}};
    m_archive->SetObjectRights(ref, sets, admin);
    EXPECT_EQ(CodeOf([&] { m_archive->RequireFolderRight(folder, VRight::Delete, m_a); }), 405);
    EXPECT_EQ(CodeOf([&] { m_archive->RequireFolderRight(987654, VRight::See, m_a); }), 201);
}

TEST_F(ArchiveTest, TheRightOverAFolderDoesNotOpenWhatAChildKeepsClosed)
{
    const int32_t top = m_archive->CreateFolder(m_archive->RootFolder(), QStringLiteral("Верх"), m_admin).id;
    const int32_t child = m_archive->CreateFolder(top, QStringLiteral("Закрытая"), m_admin).id;
    QHash<int32_t, VArchiveRightSet> topRights;
    // Each right is a single bit, so doubling from 1 up to the full mask visits them one by one.
    // Anna gets each of them on the top folder.
    for (int32_t bit = 1; bit <= VRight::All; bit <<= 1)
        topRights[bit] = {{m_a.userId, 1}};
    m_archive->SetObjectRights(QStringLiteral("F%1").arg(top), topRights, m_admin);
    QHash<int32_t, VArchiveRightSet> childRights;
    // On the child she gets the right to see it and nothing else. The child is therefore visible
    // to her, and the refusals below come as 405 and not as 201.
    childRights[VRight::See] = {{m_a.userId, 1}};
    m_archive->SetObjectRights(QStringLiteral("F%1").arg(child), childRights, m_admin);
    ASSERT_TRUE(m_archive->HasFolderRight(top, VRight::ChangeRights, m_a));
    ASSERT_FALSE(m_archive->HasFolderRight(child, VRight::Delete, m_a));

    // Two ways to replace the child's own rights with those of the parent, where Anna holds all of
    // them: pushing them down from the top, or letting the child follow its parent. Either would
    // hand her the right to delete the child, so both must be refused and leave the child's rights
    // as they were.
    for (const auto &change : {std::function<void()>([&] { m_archive->InheritRightsBelow(top, m_a); }),
                               std::function<void()>([&] {
                                   m_archive->FollowParentRights(QStringLiteral("F%1").arg(child), m_a);
                               })}) {
        EXPECT_EQ(CodeOf(change), 405);
        EXPECT_FALSE(m_archive->HasFolderRight(child, VRight::Delete, m_a));
    }
    // Nor does deleting the folder take the child along.
    EXPECT_EQ(CodeOf([&] { m_archive->DeleteFolder(top, m_archive->RootFolder(), m_a); }), 405);
    EXPECT_NO_THROW(m_archive->Folder(child));
    // An administrator may.
    m_archive->InheritRightsBelow(top, m_admin);
    EXPECT_TRUE(m_archive->HasFolderRight(child, VRight::Delete, m_a));
    EXPECT_TRUE(m_archive->SecurityClasses().size() == 1); // the own rights of the child went with them
}

TEST_F(ArchiveTest, DeletedUsersLeaveTheirIdsAndTheirTreesBehind)
{
    const int32_t id = m_archive->CreateSubject(false, QStringLiteral("ушедший"), 0, m_admin);
    const VArchiveSubject gone = m_archive->Subject(id);
    VArchiveDocument given;
    // The document goes into the personal folder of the user who is about to be deleted, and he
    // also takes it. The deletion then has to deal with both a tree and a held document.
    given.folderId = m_archive->FindFolderByName(gone.homeFolder, QStringLiteral("Личное"));
    given.name = QStringLiteral("Наследие");
    const VCaller leaving{id, false};
    const int32_t doc = m_archive->CreateDocument(given, leaving).id;
    m_archive->TakeDocument(doc, QString(), QDateTime(), leaving);
    m_archive->DeleteSubject(id, m_admin);

    const int32_t next = m_archive->CreateSubject(false, QStringLiteral("новый"), 0, m_admin);
    // Ids stay in rights and records after their owner is gone. If the newcomer got the old
    // number, he would inherit whatever still refers to it.
    EXPECT_GT(next, id);
    // The tree stays, free and for administrators only.
    EXPECT_EQ(m_archive->Document(doc).holderId, 0);
    EXPECT_TRUE(m_archive->CanReadDocument(doc, m_admin));
    // Tried for an old user and for the one just created, since neither may step into the place of
    // the deleted one.
    for (const VCaller &user : {m_a, VCaller{next, false}})
        EXPECT_FALSE(m_archive->CanReadFolder(gone.homeFolder, user));
    EXPECT_EQ(CodeOf([&] { m_archive->Subject(id); }), 201);
    // A caller kept from before the deletion, as an open session would have it. Refreshing must
    // give false, so that the session cannot go on under an id without a user.
    VCaller stale = leaving;
    EXPECT_FALSE(m_archive->RefreshCaller(stale));
}

TEST_F(ArchiveTest, AnIdOfADeletedRowIsNeverGivenAgainNotEvenAfterARestart)
{
    // Each table whose ids clients keep: make a row, delete it (it is the
    // newest, so the table's highest id goes with it), reopen the archive as
    // a restarted server does, and make another.
    struct Case
    {
        const char *table;
        std::function<int32_t()> make;
        std::function<void(int32_t)> remove;
    };
    const int32_t root = m_archive->RootFolder();
    // Counts across the tables and goes into the names, so that no two rows clash by name.
    // Assignments need none, as they are made with the same text each time.
    int made = 0;
    const Case cases[] = {
        {"documents", [&] { return NewDocument(QStringLiteral("Черновик %1").arg(++made)); },
         [&](int32_t id) { m_archive->DeleteDocument(root, id, m_a); }},
        {"folders", [&] { return m_archive->CreateFolder(root, QStringLiteral("Папка %1").arg(++made), m_a).id; },
         [&](int32_t id) { m_archive->DeleteFolder(id, root, m_a); }},
        {"users", [&] { return m_archive->CreateSubject(false, QStringLiteral("гость%1").arg(++made), 0, m_admin); },
         [&](int32_t id) { m_archive->DeleteSubject(id, m_admin); }},
        {"groups", [&] { return m_archive->CreateSubject(true, QStringLiteral("отдел%1").arg(++made), 0, m_admin); },
         [&](int32_t id) { m_archive->DeleteSubject(id, m_admin); }},
        {"assignments",
         [&] {
             VArchiveTask task;
             task.info.SetDirective(QStringLiteral("Проверить"));
             task.info.SetExecutorId(m_b.userId);
             return m_archive->StoreTask(task, m_a);
         },
         [&](int32_t id) { m_archive->DeleteTask(id, m_a); }},
        {"security classes",
         [&] { return m_archive->CreateSecurityClass(QStringLiteral("Набор %1").arg(++made), m_admin); },
         [&](int32_t id) { m_archive->DeleteSecurityClass(id, m_admin); }},
    };
    // The first pair checks reuse within one run. Then the newest row is removed and the archive
    // reopened: with ids 7 and 8 given so far, the next must be 9 or more. If the next id were
    // taken from the highest row left in the table, it would come out as 8 or lower.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        const int32_t first = c.make();
        c.remove(first);
        const int32_t second = c.make();
        EXPECT_GT(second, first);
        c.remove(second);
        // The old object is closed before the folder is opened again. The lambdas reach the
        // archive through the fixture's member, so they work on the new object from here on.
        m_archive.reset();
        m_archive = std::make_unique<VArchive>(m_data);
        EXPECT_GT(c.make(), second);
    }
}

TEST_F(ArchiveTest, GroupMembershipMakesAdministrators)
{
    // The flag belongs to the copy that is refreshed and follows the groups as they are at that
    // moment. Being added to the group changes nothing in a caller until its next refresh.
    VCaller anna = m_a;
    ASSERT_TRUE(m_archive->RefreshCaller(anna));
    EXPECT_FALSE(anna.isAdmin);
    m_archive->AddMember(VArchive::kAdministratorsGroup, m_a.userId, m_admin);
    ASSERT_TRUE(m_archive->RefreshCaller(anna));
    EXPECT_TRUE(anna.isAdmin);
    // An ordinary user may not delete a user, not even himself. Anna's refreshed copy may, as it
    // now carries the administrator's flag; m_a still holds the old one.
    EXPECT_EQ(CodeOf([&] { m_archive->DeleteSubject(m_b.userId, m_b); }), 405);
    m_archive->DeleteSubject(m_b.userId, anna);
}

TEST_F(ArchiveTest, TheAuthorGivesANewDocumentItsFirstFileWithTheRightToCreate)
{
    const int32_t inbox = m_archive->CreateFolder(m_archive->RootFolder(), QStringLiteral("Приём"), m_admin).id;
    QHash<int32_t, VArchiveRightSet> sets;
    // All users may see, open and create here, but nobody is granted the right to modify. What
    // Anna may do with her document below thus rests on her being its author.
    for (const int32_t right : {VRight::See, VRight::Open, VRight::Create})
        sets[right] = {{VArchive::kUsersGroup, 1}};
    m_archive->SetObjectRights(QStringLiteral("F%1").arg(inbox), sets, m_admin);
    VArchiveDocument given;
    given.folderId = inbox;
    given.name = QStringLiteral("Заявление");
    const int32_t doc = m_archive->CreateDocument(given, m_a).id;

    EXPECT_EQ(CodeOf([&] { m_archive->CheckUpload(doc, true, m_b); }), 405); // not the author
    // The same author without the first-file mark is asked for the right to modify, which she
    // lacks.
    EXPECT_EQ(CodeOf([&] { m_archive->CheckUpload(doc, false, m_a); }), 405);
    VArchiveUpload first = Upload(doc, "первый");
    first.firstFile = true;
    EXPECT_EQ(CodeOf([&] { m_archive->CheckUpload(doc, true, m_a); }), 0);
    m_archive->CommitUpload(first, m_a);
    // Once it has a file, changing it takes the right to modify.
    VArchiveUpload again = Upload(doc, "второй");
    // The mark alone is not enough: CommitUpload looks at what the document holds by now. A second
    // upload that calls itself the first is treated as a change and refused, and the stored bytes
    // stay those of the first.
    again.firstFile = true;
    EXPECT_EQ(CodeOf([&] { m_archive->CommitUpload(again, m_a); }), 405);
    EXPECT_EQ(TestEnv::ReadFile(m_archive->File(doc, 0).path), QByteArray("первый"));
}

// A document goes out packed straight from its row; the bytes must be those
// of the record made from the document as read, whatever the row holds:
// texts in and out of the code page, malformed ones, odd dates, integers
// wider than their wire fields.
TEST_F(ArchiveTest, ADocumentPackedFromItsRowMatchesItsRecord)
{
    const int32_t id = NewDocument();
    struct Row
    {
        const char *what;
        QByteArray text;
        QByteArray date;
    };
    // The range from U+0410 to U+044F holds the 64 letters from А to я. Ё and ё lie outside it and
    // are added by hand.
    QString alphabet = QStringLiteral("Ёё ");
    for (char16_t letter = 0x410; letter <= 0x44F; ++letter)
        alphabet += QChar(letter);
    // The second column varies the dates: 29 February exists in 2024 but not in 2023, and others
    // have hour 24, a letter in the seconds, fullwidth digits, a missing zero or a stray byte at
    // the end. The test does not fix what a bad value turns into, only that both ways of packing
    // make the same of it.
    const Row rows[] = {
        {"empty", "", ""},
        {"the whole Cyrillic alphabet", alphabet.toUtf8(), "2024-01-02T03:04:05"},
        {"plain", "Report 7", "2024-01-02T03:04:05"},
        {"Cyrillic and marks", "Входящее письмо № 5 «ООО» — €, “…”", "1999-12-31T23:59:59"},
        {"outside the code page", "漢字 and ∞", "2024-02-29T12:00:00"},
        {"four-byte character", "smile \xF0\x9F\x98\x80!", "2023-02-29T12:00:00"},
        {"byte-order mark", "\xEF\xBB\xBFtext", "0000-01-01T00:00:00"},
        {"a lone lead byte", "a\xC3" "b", "2024-01-02 03:04:05"},
        {"a cut sequence at the end", "ab\xD0", "2024-01-02T24:00:00"},
        {"overlong", "\xC0\xAF\xE0\x80\xAF", "2024-01-02T03:04:5x"},
        {"surrogate", "\xED\xA0\x80", "２０２４-01-02T03:04:05"},
        {"control and high ASCII", "\t\x01\x7F", "2024-1-02T03:04:05"},
        {"longer than a line", QByteArray(300, 'x') + "ж", "2024-01-02T03:04:05\xC3"},
        {"long Cyrillic", QString(200, QChar(0x416)).toUtf8(), "9999-12-31T23:59:59"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // The values are bound as raw bytes and cast to text, so malformed sequences reach the
        // text columns as they are. Going through QString would have replaced them before they
        // were stored.
        VSqlStatement update = m_archive->Database().Prepare(
            "UPDATE documents SET name = CAST(?1 AS TEXT), short_comment = CAST(?1 AS TEXT), "
            "intentions = CAST(?1 AS TEXT), correspondent_date = CAST(?2 AS TEXT), loan_date = CAST(?2 AS TEXT), "
            "flags = ?3, cost = ?4, spare = ?5 WHERE id = ?6");
        // Numbers that do not fit a signed 32-bit field, and a negative one. Cut to 32 bits,
        // 0xFFFFFFF0 becomes -16 and 1 << 40 becomes 0; both ways of packing have to narrow them
        // alike.
        update.Bind(1, row.text).Bind(2, row.date).Bind(3, int64_t(0xFFFFFFF0u)).Bind(4, int64_t(-5));
        update.Bind(5, int64_t(1) << 40).Bind(6, id);
        update.Run();
        VByteBuffer direct;
        VArchive::PackDocumentRow(m_archive->SeenDocumentRow(id, 0, m_admin), direct);
        VByteBuffer record;
        VServerWire::DocumentRecord(m_archive->Document(id)).Pack(record);
        // Compared as spaced hex, so that a failure shows which byte differs.
        EXPECT_EQ(QByteArray(direct.Data(), direct.Position()).toHex(' '),
                  QByteArray(record.Data(), record.Position()).toHex(' '));
    }
}

// A folder counts the documents the caller may see: its own without a class
// of their own always, those with one and those linked in from elsewhere as
// their rights say, whether or not any document of the archive has a class.
TEST_F(ArchiveTest, AFolderCountsOnlyTheDocumentsTheCallerSees)
{
    const int32_t root = m_archive->RootFolder();
    const int32_t shown = m_archive->CreateFolder(root, QStringLiteral("Видимая"), m_admin).id;
    const int32_t closed = m_archive->CreateFolder(root, QStringLiteral("Закрытая"), m_admin).id;
    const int32_t open = m_archive->CreateFolder(root, QStringLiteral("Открытая"), m_admin).id;
    const auto documentIn = [&](int32_t folder, const QString &name) {
        VArchiveDocument given;
        given.folderId = folder;
        given.name = name;
        given.extension = QStringLiteral(".txt");
        return m_archive->CreateDocument(given, m_admin).id;
    };
    const int32_t plain = documentIn(shown, QStringLiteral("Первый"));
    documentIn(shown, QStringLiteral("Второй"));
    // The link shows the document in a second folder while it still belongs to its own. The rights
    // of its own folder go on deciding who sees it, which is why the two links below count
    // differently.
    m_archive->LinkDocument(documentIn(closed, QStringLiteral("Из закрытой")), shown, m_admin);
    m_archive->LinkDocument(documentIn(open, QStringLiteral("Из открытой")), shown, m_admin);
    QHash<int32_t, VArchiveRightSet> administratorsOnly;
    administratorsOnly[VRight::See] = {{VArchive::kAdministratorsGroup, 1}};
    m_archive->SetObjectRights(QStringLiteral("F%1").arg(closed), administratorsOnly, m_admin);
    const auto counted = [&](const VCaller &caller) {
        VArchive::RequestScope scope(*m_archive);
        VCaller current = caller;
        EXPECT_TRUE(m_archive->RefreshCaller(current));
        return m_archive->Folder(shown, current).documentCount;
    };
    // Two own and two linked documents make 4 for the administrator. Anna loses the one linked
    // from the closed folder, which leaves 3.
    EXPECT_EQ(counted(m_admin), 4);
    EXPECT_EQ(counted(m_a), 3) << "the link from the closed folder is not counted";
    // A class of its own on a document of the folder hides it too.
    m_archive->SetObjectRights(QStringLiteral("D%1").arg(plain), administratorsOnly, m_admin);
    EXPECT_EQ(counted(m_admin), 4);
    // The own class takes away one more: the other own document and the link from the open folder
    // remain, so 2 for each ordinary user.
    EXPECT_EQ(counted(m_a), 2);
    EXPECT_EQ(counted(m_b), 2);
    // Granted to her by name, it counts for her alone.
    QHash<int32_t, VArchiveRightSet> alsoAnna = administratorsOnly;
    // The administrators' entry is kept and Anna is added beside it. Her count goes back to 3
    // while that of Boris stays at 2, so the count depends on the caller and cannot be one number
    // kept for the folder.
    alsoAnna[VRight::See].append(std::make_pair(m_a.userId, 1));
    m_archive->SetObjectRights(QStringLiteral("D%1").arg(plain), alsoAnna, m_admin);
    EXPECT_EQ(counted(m_a), 3);
    EXPECT_EQ(counted(m_b), 2);
}

// A folder's list holds its own documents and those linked into it, in id
// order, each once, only those the caller may see, from any id on.
TEST_F(ArchiveTest, AFolderListsItsOwnAndLinkedDocumentsInIdOrder)
{
    const int32_t root = m_archive->RootFolder();
    const int32_t listed = m_archive->CreateFolder(root, QStringLiteral("Список"), m_admin).id;
    const int32_t closed = m_archive->CreateFolder(root, QStringLiteral("Закрытая"), m_admin).id;
    const int32_t open = m_archive->CreateFolder(root, QStringLiteral("Открытая"), m_admin).id;
    const auto documentIn = [&](int32_t folder) {
        VArchiveDocument given;
        given.folderId = folder;
        given.name = QStringLiteral("Документ");
        given.extension = QStringLiteral(".txt");
        return m_archive->CreateDocument(given, m_admin).id;
    };
    // Own and linked documents interleave by id.
    const int32_t linkedOpen1 = documentIn(open);
    const int32_t own1 = documentIn(listed);
    const int32_t linkedClosed = documentIn(closed);
    const int32_t own2 = documentIn(listed);
    const int32_t linkedOpen2 = documentIn(open);
    const int32_t own3 = documentIn(listed);
    for (const int32_t id : {linkedOpen1, linkedClosed, linkedOpen2})
        m_archive->LinkDocument(id, listed, m_admin);
    // A link into the document's own folder, as an older archive may hold.
    m_archive->Database().Prepare("INSERT INTO document_links(document_id, folder_id) VALUES(?1, ?2)")
        .Bind(1, own2)
        .Bind(2, listed)
        .Run();
    QHash<int32_t, VArchiveRightSet> administratorsOnly;
    administratorsOnly[VRight::See] = {{VArchive::kAdministratorsGroup, 1}};
    m_archive->SetObjectRights(QStringLiteral("F%1").arg(closed), administratorsOnly, m_admin);
    // Gathers the ids in the order of the walk; column 0 of a row is the document's id. The walk
    // starts behind the id given as after, so the document with that id is not part of the result.
    const auto ids = [&](const VCaller &caller, int32_t after) {
        VArchive::RequestScope scope(*m_archive);
        VCaller current = caller;
        EXPECT_TRUE(m_archive->RefreshCaller(current));
        QList<int32_t> seen;
        m_archive->VisitFolderDocumentRows(
            listed, current, [&](const VSqlStatement &row) { seen.append(row.Int(0)); }, after);
        return seen;
    };
    // All six are here, and own2 stands once although it is both in the folder and linked into it.
    // Anna's list below lacks only the one from the closed folder.
    EXPECT_EQ(ids(m_admin, 0), (QList<int32_t>{linkedOpen1, own1, linkedClosed, own2, linkedOpen2, own3}));
    EXPECT_EQ(ids(m_a, 0), (QList<int32_t>{linkedOpen1, own1, own2, linkedOpen2, own3}));
    EXPECT_EQ(ids(m_a, own1), (QList<int32_t>{own2, linkedOpen2, own3}));
    EXPECT_EQ(ids(m_a, own2), (QList<int32_t>{linkedOpen2, own3}));
    EXPECT_EQ(ids(m_a, own3), QList<int32_t>{});
    // Taken only up to a point, the list goes on from where it stopped: the
    // rows taken, then the rest, are the whole list, whatever row (a hidden
    // one, a link, the link into the own folder) lies at the seam.
    for (const VCaller &caller : {m_admin, m_a}) {
        const QList<int32_t> whole = ids(caller, 0);
        // Stops after each possible number of rows, from none to the whole list, so that each
        // place in it becomes the seam once.
        for (qsizetype stop = 0; stop <= whole.size(); ++stop) {
            SCOPED_TRACE("caller " + std::to_string(caller.userId) + ", " + std::to_string(stop) + " taken");
            VArchive::RequestScope scope(*m_archive);
            VCaller current = caller;
            ASSERT_TRUE(m_archive->RefreshCaller(current));
            QList<int32_t> taken;
            // A false from the callback ends the walk, and the row it refused counts as not taken.
            // The result is the id of the last row taken, or 0 if there was none. For ids 2, 3 and
            // 5 with two taken it is 3, and the walk behind 3 then gives 5.
            const std::optional<int32_t> goOn =
                m_archive->TakeFolderDocumentRows(listed, current, [&](const VSqlStatement &row) {
                    if (taken.size() == stop)
                        return false;
                    taken.append(row.Int(0));
                    return true;
                });
            EXPECT_EQ(taken, whole.first(stop));
            // With the whole list taken the callback has refused no row, so there is no point to
            // go on from and the result is empty.
            if (stop == whole.size()) {
                EXPECT_FALSE(goOn.has_value());
                continue;
            }
            ASSERT_TRUE(goOn.has_value());
            EXPECT_EQ(*goOn, stop > 0 ? whole[stop - 1] : 0);
            QList<int32_t> rest;
            m_archive->VisitFolderDocumentRows(
                listed, current, [&](const VSqlStatement &row) { rest.append(row.Int(0)); }, *goOn);
            EXPECT_EQ(taken + rest, whole);
        }
    }
    // The summing query tells the same count, and the bytes the rows pack to.
    for (const VCaller &caller : {m_admin, m_a}) {
        const auto [count, bytes] = PackedList(listed, caller);
        const VArchive::PackedListSize told = ToldSize(listed, caller);
        EXPECT_EQ(told.count, count);
        EXPECT_EQ(told.bytes, bytes);
    }
}

// Every folder's list, walked row by row for the wire, holds what the list
// built from whole documents holds, for every caller: the same documents in
// the same order, each packed as its record, with the count and length told
// beforehand. The folders mix own documents, links from open and closed
// folders, documents with a class of their own, a link into the document's
// own folder and a document whose active version row is gone. The folder's
// record counts what its list holds.
TEST_F(ArchiveTest, TheWireListOfEveryFolderMatchesItsDocumentsForEveryCaller)
{
    const int32_t root = m_archive->RootFolder();
    const int32_t listed = m_archive->CreateFolder(root, QStringLiteral("Список"), m_admin).id;
    const int32_t closed = m_archive->CreateFolder(root, QStringLiteral("Закрытая"), m_admin).id;
    const int32_t open = m_archive->CreateFolder(root, QStringLiteral("Открытая"), m_admin).id;
    const int32_t empty = m_archive->CreateFolder(root, QStringLiteral("Пустая"), m_admin).id;
    int serial = 0;
    const auto documentIn = [&](int32_t folder) {
        VArchiveDocument given;
        given.folderId = folder;
        // The running number goes into the name and into several other fields, from 1 to 18.
        // Records that were swapped or packed from the wrong row would show up in the bytes.
        given.name = QStringLiteral("Документ №%1").arg(++serial);
        given.extension = QStringLiteral(".txt");
        given.correspondent = QStringLiteral("ООО «Поставщик»");
        given.regNo = QString::number(1000 + serial);
        given.cost = serial * 7;
        given.pages = serial;
        return m_archive->CreateDocument(given, m_admin).id;
    };
    QList<int32_t> inListed, inClosed, inOpen;
    // The documents are made in turn in the three folders, so that own and linked ids alternate in
    // the mixed list and its order is really tested.
    for (int i = 0; i < 6; ++i) {
        inOpen.append(documentIn(open));
        inListed.append(documentIn(listed));
        inClosed.append(documentIn(closed));
    }
    // The first document of the mixed folder already lies there, so it is linked into the open
    // folder instead. The other four are linked into the mixed one.
    for (const int32_t id : {inOpen[0], inOpen[3], inClosed[1], inClosed[4], inListed[0]})
        m_archive->LinkDocument(id, listed == m_archive->Document(id).folderId ? open : listed, m_admin);
    m_archive->LinkDocument(inListed[5], closed, m_admin);
    // A link into the document's own folder, as an older archive may hold.
    m_archive->Database().Prepare("INSERT INTO document_links(document_id, folder_id) VALUES(?1, ?2)")
        .Bind(1, inListed[2])
        .Bind(2, listed)
        .Run();
    QHash<int32_t, VArchiveRightSet> administratorsOnly;
    administratorsOnly[VRight::See] = {{VArchive::kAdministratorsGroup, 1}};
    m_archive->SetObjectRights(QStringLiteral("F%1").arg(closed), administratorsOnly, m_admin);
    // Classes of their own: one hidden from everybody but administrators,
    // one granted to Anna by name, one in the closed folder shown to her.
    m_archive->SetObjectRights(QStringLiteral("D%1").arg(inListed[1]), administratorsOnly, m_admin);
    QHash<int32_t, VArchiveRightSet> alsoAnna = administratorsOnly;
    alsoAnna[VRight::See].append(std::make_pair(m_a.userId, 1));
    m_archive->SetObjectRights(QStringLiteral("D%1").arg(inListed[4]), alsoAnna, m_admin);
    m_archive->SetObjectRights(QStringLiteral("D%1").arg(inClosed[4]), alsoAnna, m_admin);
    // A document whose active version row is missing is listed nowhere.
    m_archive->Database().Prepare("DELETE FROM versions WHERE document_id = ?1").Bind(1, inListed[3]).Run();

    const struct
    {
        const char *who;
        VCaller caller;
    } callers[] = {{"administrator", m_admin}, {"anna", m_a}, {"boris", m_b}};
    const struct
    {
        const char *what;
        int32_t folder;
    } folders[] = {{"own and linked", listed}, {"closed", closed}, {"open", open}, {"empty", empty}};
    for (const auto &who : callers) {
        for (const auto &folder : folders) {
            SCOPED_TRACE(std::string(who.who) + ", " + folder.what);
            VArchive::RequestScope scope(*m_archive);
            VCaller current = who.caller;
            ASSERT_TRUE(m_archive->RefreshCaller(current));
            QList<int32_t> expected;
            VByteBuffer expectedBytes;
            expectedBytes.PutInt32(0);
            // FolderDocuments throws for a folder that the caller may not see. This is remembered,
            // and the walk by rows must then refuse too.
            bool visible = true;
            try {
                for (const VArchiveDocument &document : m_archive->FolderDocuments(folder.folder, current)) {
                    expected.append(document.id);
                    VServerWire::DocumentRecord(document).Pack(expectedBytes);
                }
            } catch (const VServerError &) {
                visible = false;
            }
            QList<int32_t> walked;
            VByteBuffer walkedBytes;
            walkedBytes.PutInt32(0);
            VArchive::PackedListSize told;
            // The size is asked for first, as when a list is sent. For a refused folder it throws
            // before a row is walked, so both lists stay empty and the comparisons below still
            // hold.
            const int32_t refused = CodeOf([&] {
                told = m_archive->FolderDocumentListSize(folder.folder, current);
                m_archive->VisitFolderDocumentRows(folder.folder, current, [&](const VSqlStatement &row) {
                    walked.append(row.Int(0));
                    VArchive::PackDocumentRow(row, walkedBytes);
                });
            });
            EXPECT_EQ(refused != 0, !visible);
            EXPECT_EQ(walked, expected);
            EXPECT_EQ(QByteArray(walkedBytes.Data(), walkedBytes.Position()).toHex(' '),
                      QByteArray(expectedBytes.Data(), expectedBytes.Position()).toHex(' '));
            if (visible) {
                EXPECT_EQ(told.count, expected.size());
                EXPECT_EQ(told.bytes, expectedBytes.Position());
                // The count the trees show beside the folder's name.
                EXPECT_EQ(m_archive->Folder(folder.folder, current).documentCount, expected.size());
            }
        }
    }
    // What the callers see of the mixed folder, spelled out.
    const auto seenIn = [&](const VCaller &caller) {
        VArchive::RequestScope scope(*m_archive);
        VCaller current = caller;
        EXPECT_TRUE(m_archive->RefreshCaller(current));
        QList<int32_t> seen;
        m_archive->VisitFolderDocumentRows(listed, current, [&](const VSqlStatement &row) { seen.append(row.Int(0)); });
        return seen;
    };
    // Five own documents, since the one without a version row is left out, and four linked ones
    // make nine for the administrator.
    EXPECT_EQ(seenIn(m_admin), (QList<int32_t>{inOpen[0], inListed[0], inListed[1], inClosed[1], inListed[2], inOpen[3],
                                               inListed[4], inClosed[4], inListed[5]}));
    // Anna loses the document kept for administrators and one from the closed folder. The other
    // from that folder stays, because its own class names her and goes before the rights of its
    // folder: 9 - 2 = 7.
    EXPECT_EQ(seenIn(m_a),
              (QList<int32_t>{inOpen[0], inListed[0], inListed[2], inOpen[3], inListed[4], inClosed[4], inListed[5]}));
    // Boris is not named in either of the classes made for Anna, so he loses those two as well and
    // sees five.
    EXPECT_EQ(seenIn(m_b), (QList<int32_t>{inOpen[0], inListed[0], inListed[2], inOpen[3], inListed[5]}));
}

// The length the list is announced with before its first row is read must
// be the bytes the rows pack to, whatever a stored text holds: else the
// answer is cut off or runs over.
TEST_F(ArchiveTest, TheToldListSizeIsWhatTheRowsPackToForAnyStoredText)
{
    const int32_t folder = m_archive->CreateFolder(m_archive->RootFolder(), QStringLiteral("Тексты"), m_admin).id;
    VArchiveDocument given;
    given.folderId = folder;
    given.name = QStringLiteral("Документ");
    given.extension = QStringLiteral(".txt");
    const int32_t id = m_archive->CreateDocument(given, m_admin).id;
    // The letter takes two bytes in UTF-8, so 300 letters are stored as 600 bytes. A size taken
    // simply from the stored bytes or simply from the number of characters can differ here from
    // what is packed.
    const QByteArray longCyrillic = QStringLiteral("Ж").repeated(300).toUtf8();
    const struct
    {
        const char *what;
        QByteArray stored;
    } cases[] = {
        {"empty", QByteArray("")},
        {"ascii", QByteArray("plain.txt")},
        {"cyrillic and marks", QStringLiteral("Акт №5 «итог» — ёж").toUtf8()},
        {"long cyrillic", longCyrillic},
        {"outside the plane", QStringLiteral("a\U0001F600b").toUtf8()},
        {"byte-order mark", QByteArray("\xEF\xBB\xBFname")},
        {"broken sequence", QByteArray("a\xD0")},
        {"stray continuation", QByteArray("\x80\x81x")},
        {"overlong", QByteArray("\xC0\xAF\xE0\x80\xAF")},
        {"surrogate", QByteArray("\xED\xA0\x80z")},
        {"five-byte form", QByteArray("\xF8\x88\x80\x80\x80")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A parameter can stand for a value but not for a column, so the name is put into the
        // statement itself. It comes only from this fixed list. Writing the three columns one by
        // one gives the kept size three changes to follow.
        for (const char *column : {"name", "correspondent", "intentions"}) {
            m_archive->Database()
                .Prepare(QByteArray("UPDATE documents SET ").append(column).append(" = CAST(?1 AS TEXT) WHERE id = ?2")
                             .constData())
                .Bind(1, c.stored)
                .Bind(2, id)
                .Run();
        }
        const auto [count, bytes] = PackedList(folder, m_admin);
        const VArchive::PackedListSize told = ToldSize(folder, m_admin);
        // The folder holds a single document, so an error in its size is not hidden by an opposite
        // one in another row.
        EXPECT_EQ(count, 1);
        EXPECT_EQ(told.count, count);
        EXPECT_EQ(told.bytes, bytes);
    }
    // A number kept in a text column is sent as its text.
    m_archive->Database().Prepare("UPDATE documents SET reg_no = 12345 WHERE id = ?1").Bind(1, id).Run();
    EXPECT_EQ(ToldSize(folder, m_admin).bytes, PackedList(folder, m_admin).second);
}

// An archive made before the documents kept the bytes of their list records
// gets them on opening, and they follow every later change of a text: the
// told size of a list stays the bytes its rows pack to.
TEST_F(ArchiveTest, AnArchiveMadeBeforeTheKeptRecordSizesTellsItsListsAfterOpening)
{
    const int32_t root = m_archive->RootFolder();
    const int32_t folder = m_archive->CreateFolder(root, QStringLiteral("Реестр"), m_admin).id;
    const int32_t other = m_archive->CreateFolder(root, QStringLiteral("Другая"), m_admin).id;
    QList<int32_t> ids;
    // Texts with marks, plain ASCII and a character outside the basic plane, each repeated three
    // times below. The records thus differ in length, and a size that is wrong for one kind of
    // text changes the sum.
    for (const QString &comment : {QStringLiteral("Акт №5 «итог»"), QStringLiteral("plain"), QStringLiteral("a\U0001F600b")}) {
        VArchiveDocument given;
        given.folderId = folder;
        given.name = QStringLiteral("Документ %1").arg(ids.size() + 1);
        given.extension = QStringLiteral(".txt");
        given.shortComment = comment.repeated(3);
        ids.append(m_archive->CreateDocument(given, m_admin).id);
    }
    VArchiveDocument elsewhere;
    elsewhere.folderId = other;
    elsewhere.name = QStringLiteral("Приказ о переводе");
    elsewhere.extension = QStringLiteral(".doc");
    // This document lives in another folder and is only linked here. Its size must be worked out
    // on opening as well, or the list would come out short.
    const int32_t linked = m_archive->CreateDocument(elsewhere, m_admin).id;
    m_archive->LinkDocument(linked, folder, m_admin);
    // As the version before left the table.
    m_archive->Database().Exec("DROP TRIGGER documents_list_bytes_insert; DROP TRIGGER documents_list_bytes_update; "
                               "DROP TRIGGER versions_list_bytes_insert; DROP TRIGGER versions_list_bytes_delete; "
                               "DROP TRIGGER versions_list_bytes_update; DROP INDEX documents_list; "
                               "ALTER TABLE documents DROP COLUMN list_bytes; PRAGMA user_version=7");
    // The archive is closed and opened again, and opening brings the schema from 7 to the current
    // version. This has to add the column and fill it for the rows that are already there.
    m_archive.reset();
    m_archive = std::make_unique<VArchive>(m_data);
    EXPECT_EQ(VArchiveSchema::Version(m_archive->Database()), VArchiveSchema::kVersion);
    // Checks the told count and length against the packed rows, and both against the number of
    // documents expected. The last part matters because two empty lists would also agree with each
    // other.
    const auto expectTold = [&](int32_t count) {
        const auto [packedCount, bytes] = PackedList(folder, m_admin);
        const VArchive::PackedListSize told = ToldSize(folder, m_admin);
        EXPECT_EQ(packedCount, count);
        EXPECT_EQ(told.count, packedCount);
        EXPECT_EQ(told.bytes, bytes);
    };
    {
        SCOPED_TRACE("upgraded");
        // Three documents of the folder and the linked one.
        expectTold(4);
    }
    {
        SCOPED_TRACE("renamed, taken, a card stored, one more made");
        // The changes go through different methods and touch different texts: the name, the note
        // left on taking, the correspondent and the storage place. The card belongs to the linked
        // document, so a change made in another folder has to reach this list too.
        m_archive->RenameDocument(ids[1], 0, QStringLiteral("Переименованный документ"), m_admin);
        m_archive->TakeDocument(ids[0], QStringLiteral("Правка реквизитов"), QDateTime(), m_admin);
        VArchiveDocument card = m_archive->Document(linked);
        card.correspondent = QStringLiteral("ООО «Север»");
        card.storagePlace = QStringLiteral("Шкаф 3");
        m_archive->StoreDocumentCard(card, m_admin);
        VArchiveDocument given;
        given.folderId = folder;
        given.name = QStringLiteral("Новый");
        given.extension = QStringLiteral(".rtf");
        m_archive->CreateDocument(given, m_admin);
        // The document just made is the fifth. It also shows that rows added after the upgrade get
        // their size, not only those converted by it.
        expectTold(5);
    }
}

} // namespace
