// The folder flags the server sets and keeps, seen over a real socket, and
// the upgrade that gives them to archives made before.

#include "serverfixture.h"

#include "testenv.h"
#include "varchive.h"
#include "varchiveschema.h"
#include "vcp1251.h"
#include "vsqlite.h"
#include "wirebytes.h"

#include "tasksearchcolumns.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const TestTransport kTcp{"TcpPlain", false, false};

constexpr int32_t kLink = 0x1;
constexpr int32_t kService = 0x2;
constexpr int32_t kUndeletable = 0x4;
constexpr int32_t kPersonal = 0x10;
constexpr int32_t kProject = 0x80;
constexpr int32_t kByDays = 0x100;

// A folder record as the bytes on the wire carry it.
struct RawFolder
{
    int32_t handle = -1;
    QString name;
    int32_t flags = 0;
};

int32_t ReadWord(VNetIO &io)
{
    QByteArray word(4, '\0');
    io.GetBytes(word.data(), 4);
    return Int32At(word, 0);
}

void WriteWord(VNetIO &io, int32_t value)
{
    const QByteArray bytes = WireBytes().I32(value);
    io.PutBytes(bytes.constData(), 4);
}

// Logs in and lists the folders of the user handle with nothing but the
// bytes the protocol describes: the 777-byte login record of operation 500
// and the 275-byte folder records of operation 106.
QList<RawFolder> FoldersOfUserHandle(VNetIO &io, const QString &user, const QString &password)
{
    const QByteArray login = WireBytes().Text(user, 255).Text(password, 255).I32(1).I32(260).Zeros(777 - 518);
    WriteWord(io, 500);
    io.PutBytes(login.constData(), int32_t(login.size()));
    EXPECT_EQ(ReadWord(io), 1) << "login refused";
    QByteArray answer(12, '\0');
    io.GetBytes(answer.data(), 12);
    const int32_t userHandle = Int32At(answer, 4);

    WriteWord(io, 106);
    WriteWord(io, userHandle);
    EXPECT_EQ(ReadWord(io), 1);
    const int32_t count = ReadWord(io);
    QList<RawFolder> folders;
    for (int32_t i = 0; i < count; ++i) {
        QByteArray record(275, '\0');
        io.GetBytes(record.data(), 275);
        RawFolder folder;
        folder.handle = Int32At(record, 0);
        folder.name = VCp1251::ToUnicode(record.mid(4, 255).left(record.mid(4, 255).indexOf('\0')));
        folder.flags = Int32At(record, 259);
        folders.append(folder);
    }
    return folders;
}

class FolderFlagsTest : public ::testing::Test
{
protected:
    int32_t Flags(TestClient &client, int32_t folder)
    {
        VFolderRecord record;
        EXPECT_TRUE(client.session->GetFolder(folder, record, client.status)) << client.status.GetText().toStdString();
        return record.GetFlags();
    }

    ServerFixture m_fixture;
};

TEST_F(FolderFlagsTest, AnIndependentClientFindsThePersonalFolderFlag)
{
    auto client = m_fixture.Connect(kTcp);
    const QList<RawFolder> folders = FoldersOfUserHandle(*client->io, QStringLiteral("ivanov"), ServerFixture::Password());
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(folders[0].name, QStringLiteral("Личное"));
    EXPECT_EQ(folders[0].flags & kPersonal, kPersonal);
    EXPECT_EQ(folders[0].flags & kUndeletable, kUndeletable);
}

TEST_F(FolderFlagsTest, TheServerSetsItsFlagsAndKeepsThemAgainstClients)
{
    auto admin = m_fixture.Login(kTcp, QStringLiteral("admin"));
    ASSERT_TRUE(admin->status.Succeeded());
    auto ivanov = m_fixture.Login(kTcp, QStringLiteral("ivanov"));
    ASSERT_TRUE(ivanov->status.Succeeded());
    VServerSession &s = *ivanov->session;
    VRequestStatus &st = ivanov->status;

    const int32_t root = ArchiveRoot(*admin);
    EXPECT_EQ(Flags(*admin, root), kUndeletable);
    int32_t templates = -1;
    ASSERT_TRUE(admin->session->FindFolderByName(root, QStringLiteral("Шаблоны"), templates, admin->status));
    EXPECT_EQ(Flags(*admin, templates), kService | kUndeletable);
    EXPECT_EQ(Flags(*ivanov, ivanov->userHandle), kUndeletable);

    const int32_t personal = PersonalFolder(*ivanov);
    ASSERT_NE(personal, -1);
    EXPECT_EQ(Flags(*ivanov, personal), kPersonal | kUndeletable);

    // The flags a client may set change; the server's own stay whatever a
    // client sends.
    ASSERT_TRUE(s.SetFolderFlags(personal, kByDays, st)) << st.GetText().toStdString();
    EXPECT_EQ(Flags(*ivanov, personal), kPersonal | kUndeletable | kByDays);
    ASSERT_TRUE(s.SetFolderFlags(personal, kService | kProject, st));
    EXPECT_EQ(Flags(*ivanov, personal), kPersonal | kUndeletable);

    // The personal folder is found by its name under the user handle: it
    // can be neither renamed, moved nor deleted, nor can its tree's root.
    VFolderRecord made;
    ASSERT_TRUE(s.CreateFolder(ivanov->userHandle, QStringLiteral("Проект"), made, st));
    const int32_t project = made.GetHFolder();
    EXPECT_EQ(made.GetFlags(), 0);
    struct Case
    {
        const char *what;
        std::function<bool()> request;
    };
    const Case refused[] = {
        {"rename", [&] { return s.RenameFolder(personal, QStringLiteral("Моё"), st); }},
        {"move", [&] { return s.MoveFolder(personal, ivanov->userHandle, project, st); }},
        {"delete", [&] { return s.DeleteFolder(personal, ivanov->userHandle, st); }},
        {"delete the root", [&] { return s.DeleteFolder(ivanov->userHandle, -1, st); }},
        {"delete templates", [&] { return admin->session->DeleteFolder(templates, root, st); }},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.what);
        st.Clear();
        EXPECT_FALSE(c.request());
        EXPECT_EQ(st.Code(), 405);
        EXPECT_EQ(Flags(*ivanov, personal), kPersonal | kUndeletable);
    }
    st.Clear();
    // An ordinary folder inside it comes and goes as before.
    ASSERT_TRUE(s.CreateFolder(personal, QStringLiteral("Черновики"), made, st));
    EXPECT_TRUE(s.DeleteFolder(made.GetHFolder(), personal, st)) << st.GetText().toStdString();

    // Bound to a working folder, a folder is a project folder; unbound, no more.
    ASSERT_TRUE(s.SetFolderWorkingDir(project, QStringLiteral("/home/ivanov/project"), st));
    EXPECT_EQ(Flags(*ivanov, project), kProject);
    ASSERT_TRUE(s.SetFolderFlags(project, 0, st));
    EXPECT_EQ(Flags(*ivanov, project), kProject);
    ASSERT_TRUE(s.SetFolderWorkingDir(project, QString(), st));
    EXPECT_EQ(Flags(*ivanov, project), 0);

    // A folder listed under a link's parent says it is a link there, and
    // only there.
    ASSERT_TRUE(s.LinkFolder(project, personal, st)) << st.GetText().toStdString();
    VFolderRecordArray under;
    ASSERT_TRUE(s.GetSubFolders(personal, under, st));
    ASSERT_EQ(under.size(), 1);
    EXPECT_EQ(under[0].GetFlags(), kLink);
    ASSERT_TRUE(s.GetSubFolders(ivanov->userHandle, under, st));
    for (const VFolderRecord &folder : under)
        EXPECT_EQ(folder.GetFlags() & kLink, 0) << folder.GetName().toStdString();
}

TEST(FolderFlagsUpgrade, AnArchiveOfAnEarlierVersionGetsTheFlags)
{
    ServerFixture::Password(); // the test work factor for the passwords made here
    const QString data = TestEnv::MakeDir(QStringLiteral("earlier"));
    VArchive::Create(data, QStringLiteral("admin"), QStringLiteral("пароль"));
    {
        VArchive archive(data);
        archive.AddUser(QStringLiteral("ivanov"), QStringLiteral("пароль"), QString(), false);
        const auto ivanov = archive.FindUser(QStringLiteral("ivanov"));
        ASSERT_TRUE(ivanov);
        VCaller caller;
        caller.userId = ivanov->id;
        const VArchiveFolder folder = archive.CreateFolder(ivanov->homeFolder, QStringLiteral("Проект"), caller);
        archive.SetFolderWorkingDir(folder.id, QStringLiteral("/home/ivanov/project"), caller);
        VCaller admin;
        admin.userId = 5;
        admin.isAdmin = true;
        archive.CreateFolder(archive.RootFolder(), QStringLiteral("Личное"), admin);
        // As a server of the version before wrote it: no flags at all.
        archive.Database().Exec("UPDATE folders SET flags = 0");
        // Nor the rights counter of the version after.
        QList<QByteArray> later;
        {
            VSqlStatement query = archive.Database().Prepare(
                "SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'rights\\_%' ESCAPE '\\'");
            while (query.Step())
                later.append("DROP TRIGGER " + query.Text(0).toUtf8());
        }
        later.append("DROP TABLE rights_generation");
        // Nor the name index of the version after that.
        for (const char *drop : {"DROP TRIGGER document_names_insert", "DROP TRIGGER document_names_delete",
                                 "DROP TRIGGER document_names_update", "DROP TABLE document_names"})
            later.append(drop);
        for (const QByteArray &drop : std::as_const(later))
            archive.Database().Exec(drop.constData());
        // Nor the searched assignment columns of the version after that.
        archive.Database().Exec(kDropTaskSearchColumns);
        archive.Database().Exec("PRAGMA user_version=3");
    }
    VArchive archive(data);
    EXPECT_EQ(VArchiveSchema::Version(archive.Database()), VArchiveSchema::kVersion);
    const auto ivanov = archive.FindUser(QStringLiteral("ivanov"));
    ASSERT_TRUE(ivanov);
    EXPECT_EQ(archive.Folder(archive.RootFolder()).flags, kUndeletable);
    EXPECT_EQ(archive.Folder(archive.TemplatesFolder()).flags, kService | kUndeletable);
    EXPECT_EQ(archive.Folder(ivanov->homeFolder).flags, kUndeletable);
    for (const VArchiveFolder &folder : archive.SubFolders(ivanov->homeFolder)) {
        const int32_t expected = folder.name == QStringLiteral("Личное") ? kPersonal | kUndeletable : kProject;
        EXPECT_EQ(folder.flags, expected) << folder.name.toStdString();
    }
    // A folder merely named so, elsewhere, is no one's personal folder.
    for (const VArchiveFolder &folder : archive.SubFolders(archive.RootFolder())) {
        if (folder.name == QStringLiteral("Личное")) {
            EXPECT_EQ(folder.flags, 0);
        }
    }
}

} // namespace
