// Renaming, the working folder, save as, removing the local copy, the card,
// the temporary download and the folder path text, against a document
// server on loopback with a real local file cache.

#include "docoperationfixture.h"
#include "scriptedanswerer.h"
#include "diskfull.h"

#include "vaskuser.h"
#include "vclientmessages.h"
#include "vconfinedfolder.h"
#include "vdocdialogs.h"
#include "vdocmanipulator.h"
#include "vfilecalls.h"
#include "vfilechanges.h"
#include "vfolderrecords.h"
#include "vrequeststatus.h"
#include "vsystemerrors.h"
#include "vurl.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// The windows above the operations: a scripted save dialog and copy-source
// choice, remembering what they were shown.
class ScriptedWindows : public VDocOperationWindows
{
public:
    ScriptedWindows() { VDocOperationWindows::SetInstance(this); }
    ~ScriptedWindows() override { VDocOperationWindows::SetInstance(nullptr); }

    int ChooseCopySource(const VDocumentRecord &, int &source) override
    {
        proposedSources.append(source);
        if (chosenSource >= 0)
            source = chosenSource;
        return chosenSource == -2 ? 0 : 1;
    }
    int ChooseSavePath(const QString &title, const QString &filter, const QString &folder, const QString &name,
                       QString &path) override
    {
        titles.append(title);
        filters.append(filter);
        folders.append(folder);
        names.append(name);
        if (savePath.isEmpty())
            return VMB::IdCancel;
        path = savePath;
        return VMB::IdOk;
    }
    void ShowBusy(const QString &text) override { busy.append(text); }

    QList<int> proposedSources;
    int chosenSource = -1; // -1 keep the proposal, -2 cancel
    QString savePath;
    QStringList titles, filters, folders, names, busy;
};

// The card dialogs, answering OK and remembering which one opened.
class RecordingCards : public VDocumentDialogs
{
public:
    RecordingCards() { VDocumentDialogs::SetInstance(this); }
    ~RecordingCards() override { VDocumentDialogs::SetInstance(nullptr); }

    int RegisterInternal(VDocumentRecord &, int &, QString &, VCardResult &, int mode) override
    {
        opened << QStringLiteral("internal %1").arg(mode);
        return VMB::IdOk;
    }
    int RegisterOutgoing(VDocumentRecord &, int &, QString &, VCardResult &, int mode) override
    {
        opened << QStringLiteral("outgoing %1").arg(mode);
        return VMB::IdOk;
    }
    int CardSheet(VDocumentRecord &, int &, QString &, VCardResult &) override
    {
        opened << QStringLiteral("sheet");
        return VMB::IdOk;
    }
    int ChooseNewDocumentKind(int &, int32_t, const QString &) override { return VMB::IdCancel; }
    int AddDocuments(VDocCreateParams &) override { return VMB::IdCancel; }
    bool ChooseFiles(QStringList &, const QString &) override { return false; }
    bool ChooseFolder(QString &) override { return false; }

    QStringList opened;
};

class DocRenameTest : public DocOperationFixture
{
protected:
    void SetUp() override
    {
        DocOperationFixture::SetUp();
        work = TestEnv::MakeDir(QStringLiteral("work"));
    }

    // The document's file fetched into the cache without starting a program.
    QString FetchCopy(VDocumentRecord &record)
    {
        VDocManipulator operation(Environment());
        QString path;
        EXPECT_EQ(operation.GetLatestVersion(record, &path, VDocManipulator::ModeGet, 1, nullptr, nullptr, 0), 1);
        return path;
    }

    VCacheEntry Entry(const VDocumentRecord &record)
    {
        VCacheEntry entry;
        EXPECT_TRUE(cache->PeekInfo({record.GetHDoc(), record.GetEdition()}, entry)) << record.GetHDoc();
        return entry;
    }

    QString work;
};

TEST_F(DocRenameTest, RenameCarriesTheLocalCopyAndItsEntryAndSendsOnlyWhatChanged)
{
    const QByteArray content = "квартальный отчёт\n";
    const int32_t hDoc = NewDocumentWithFile(*client, folder, QStringLiteral("Отчёт"), content);
    ASSERT_GT(hDoc, 0);
    VDocumentRecord record = Record(hDoc);
    const QString oldPath = FetchCopy(record);
    ASSERT_TRUE(QFileInfo::exists(oldPath));
    ScriptedAnswerer answers;

    requests.clear();
    VDocManipulator operation(Environment());
    ASSERT_EQ(operation.Rename(record, QStringLiteral("  Отчёт за май "), QStringLiteral("черновик")), 1);
    EXPECT_TRUE(requests.contains(VOperation::RenameDocument));
    EXPECT_TRUE(requests.contains(VOperation::SetDocumentProperty));
    EXPECT_TRUE(sent.contains(RWM_DOCMANIPULATOR_UPDATE_HANDLE));
    EXPECT_EQ(answers.Count(), 0) << answers.LastText().toStdString();

    const VDocumentRecord renamed = Record(hDoc);
    EXPECT_EQ(renamed.GetName(), QStringLiteral("Отчёт за май")) << "the typed name is trimmed";
    EXPECT_EQ(renamed.GetShortComment(), QStringLiteral("черновик"));
    const VCacheEntry entry = Entry(renamed);
    EXPECT_EQ(QFileInfo(entry.fullPath).fileName(), QStringLiteral("Отчёт за май.txt"));
    EXPECT_EQ(QFileInfo(entry.fullPath).absolutePath(), QFileInfo(oldPath).absolutePath());
    EXPECT_EQ(TestEnv::ReadFile(entry.fullPath), content);
    EXPECT_FALSE(QFileInfo::exists(oldPath));
    VCacheEntry checked;
    EXPECT_TRUE(cache->GetInfo({hDoc, renamed.GetEdition()}, checked)) << "the entry names a file that is there";

    // The same name with another comment only changes the comment.
    VDocumentRecord current = renamed;
    requests.clear();
    ASSERT_EQ(operation.Rename(current, current.GetName(), QStringLiteral("итог")), 1);
    EXPECT_FALSE(requests.contains(VOperation::RenameDocument));
    EXPECT_TRUE(requests.contains(VOperation::SetDocumentProperty));
    EXPECT_EQ(Record(hDoc).GetShortComment(), QStringLiteral("итог"));
    EXPECT_EQ(Entry(current).fullPath, entry.fullPath);
}

TEST_F(DocRenameTest, RenameRefusedByTheServerOrByTheNameLeavesTheCopyUnderItsOldName)
{
    const int32_t hDoc = NewDocumentWithFile(*client, folder, QStringLiteral("Смета"), "итого 100\n");
    ASSERT_GT(hDoc, 0);
    VDocumentRecord record = Record(hDoc);
    const QString oldPath = FetchCopy(record);
    ASSERT_TRUE(QFileInfo::exists(oldPath));

    // Another user takes the document: the server refuses the new name after
    // the copy was already renamed, and the copy gets its name back.
    VTakeRecord take;
    take.SetDocument(VURL().MakeDocument(hDoc, 0));
    ASSERT_TRUE(other->session->TakeDocument(take, other->status)) << other->status.GetText().toStdString();

    struct Case
    {
        const char *what;
        QString name;
        bool reachesServer;
    };
    const Case cases[] = {
        {"held by another user", QStringLiteral("Смета новая"), true},
        {"a name that is a path", QStringLiteral("../Смета"), false},
        {"an empty name", QStringLiteral("   "), false},
        {"a character Windows-1251 has not", QStringLiteral("Важный ★"), false},
        {"a hidden file", QStringLiteral(".bashrc"), false},
        {"a device name", QStringLiteral("aux"), false},
    };
    for (const Case &c : cases) {
        ScriptedAnswerer answers;
        requests.clear();
        VDocManipulator operation(Environment());
        EXPECT_EQ(operation.Rename(record, c.name, QStringLiteral("другой")), 0) << c.what;
        EXPECT_EQ(requests.contains(VOperation::RenameDocument), c.reachesServer) << c.what;
        EXPECT_FALSE(requests.contains(VOperation::SetDocumentProperty)) << c.what << ": nothing after a refusal";
        EXPECT_EQ(answers.Count(), 1) << c.what << ": the refusal is shown";
        EXPECT_TRUE(QFileInfo::exists(oldPath)) << c.what;
        EXPECT_EQ(Entry(record).fullPath, oldPath) << c.what;
        EXPECT_EQ(QDir(QFileInfo(oldPath).absolutePath()).entryList(QDir::Files).size(), 1) << c.what;
    }
    EXPECT_EQ(Record(hDoc).GetName(), QStringLiteral("Смета"));
    EXPECT_TRUE(Record(hDoc).GetShortComment().isEmpty());
}

TEST_F(DocRenameTest, WorkingFolderMovesTheCopyThereAndBackIntoTheCache)
{
    const QByteArray content = "план работ\n";
    const int32_t hDoc = NewDocumentWithFile(*client, folder, QStringLiteral("План"), content);
    ASSERT_GT(hDoc, 0);
    VDocumentRecord record = Record(hDoc);
    const QString cached = FetchCopy(record);
    ASSERT_TRUE(cached.startsWith(folders.config.cacheFolder));
    const QString target = work + QStringLiteral("/Проекты/2026");

    VDocManipulator operation(Environment());
    ASSERT_EQ(operation.SetWorkingDir(record, QStringLiteral("  ") + target + QStringLiteral(" ")), 1);
    EXPECT_EQ(Record(hDoc).GetWorkingDir(), target);
    VCacheEntry entry = Entry(record);
    EXPECT_EQ(entry.fullPath, target + QStringLiteral("/План.txt"));
    EXPECT_EQ(entry.ShortPath, entry.fullPath) << "a file outside the cache folder is named by its full path";
    EXPECT_EQ(TestEnv::ReadFile(entry.fullPath), content);
    EXPECT_FALSE(QFileInfo::exists(cached));
    const QString emptied = QFileInfo(cached).absolutePath() + u'/';
    if (emptied != folders.config.cacheFolder) {
        EXPECT_FALSE(QFileInfo::exists(emptied)) << "the emptied cache sub-folder goes";
    }
    EXPECT_TRUE(sent.contains(RWM_LIST_ITEMSELCHANGED));

    // An empty folder brings the copy back to a place of its own in the cache.
    ASSERT_EQ(operation.SetWorkingDir(record, QString()), 1);
    EXPECT_TRUE(Record(hDoc).GetWorkingDir().isEmpty());
    entry = Entry(record);
    EXPECT_TRUE(entry.fullPath.startsWith(folders.config.cacheFolder)) << entry.fullPath.toStdString();
    EXPECT_TRUE(LocalFileManager::IsInCacheFolder(entry.ShortPath));
    EXPECT_EQ(TestEnv::ReadFile(entry.fullPath), content);
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/План.txt")));
}

// A working folder on another file system than the cache: the copy moved
// there is copied with its time and its read-only mark, so it is still the
// server's version, and the next fetch asks nothing about the program's own
// file.
TEST_F(DocRenameTest, WorkingFolderOnAnotherFileSystemKeepsTheCopysTimeAndMark)
{
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/tessivo-test-XXXXXX"));
    ASSERT_TRUE(elsewhere.isValid()) << "a folder on the memory file system";
    struct stat cacheFolder {};
    struct stat shm {};
    ASSERT_EQ(::stat(QFile::encodeName(folders.config.cacheFolder).constData(), &cacheFolder), 0);
    ASSERT_EQ(::stat(QFile::encodeName(elsewhere.path()).constData(), &shm), 0);
    ASSERT_NE(cacheFolder.st_dev, shm.st_dev) << "the move must cross file systems";

    const QByteArray content = "смета\n";
    const int32_t hDoc = NewDocumentWithFile(*client, folder, QStringLiteral("Смета"), content);
    ASSERT_GT(hDoc, 0);
    VDocumentRecord record = Record(hDoc);
    const QString cached = FetchCopy(record);
    ASSERT_FALSE(IsWritable(cached)) << "a copy for viewing is read-only";
    const QDateTime time = QFileInfo(cached).lastModified();
    ASSERT_EQ(time.toSecsSinceEpoch(), record.GetModified().GetLocalTime().toSecsSinceEpoch());

    ScriptedAnswerer answers;
    VDocEnvironment environment = Environment();
    environment.allowedFolders.append(elsewhere.path());
    VDocManipulator operation(environment);
    ASSERT_EQ(operation.SetWorkingDir(record, elsewhere.path()), 1);
    EXPECT_EQ(answers.Count(), 0) << answers.LastText().toStdString();
    const QString moved = elsewhere.path() + QStringLiteral("/Смета.txt");
    EXPECT_EQ(Entry(record).fullPath, moved);
    EXPECT_EQ(TestEnv::ReadFile(moved), content);
    EXPECT_EQ(QFileInfo(moved).lastModified(), time);
    EXPECT_FALSE(IsWritable(moved));
    EXPECT_FALSE(QFileInfo::exists(cached));
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Смета.txt")});

    // Fetched again: the copy there is the server's version, and no
    // question about it.
    VDocumentRecord again = Record(hDoc);
    QString path;
    EXPECT_EQ(operation.GetLatestVersion(again, &path, VDocManipulator::ModeGet, 1, nullptr, nullptr, 0), 1);
    EXPECT_EQ(path, moved);
    EXPECT_EQ(answers.Count(), 0) << answers.LastText().toStdString();
    QFile::setPermissions(moved, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(DocRenameTest, WorkingFolderVetoRefusalAndFailedMoveKeepTheCopyWhereItIs)
{
    const int32_t hDoc = NewDocumentWithFile(*client, folder, QStringLiteral("Акт"), "акт сверки\n");
    ASSERT_GT(hDoc, 0);
    VDocumentRecord record = Record(hDoc);
    const QString cached = FetchCopy(record);
    ScriptedAnswerer answers;

    // A veto of the main window: nothing happens at all.
    vetoes.append(RWM_DOCMANIPULATOR_BEFORE_END_DOCUMENT_EDIT);
    requests.clear();
    {
        VDocManipulator operation(Environment());
        EXPECT_EQ(operation.SetWorkingDir(record, work), 0);
    }
    EXPECT_FALSE(requests.contains(VOperation::SetDocumentProperty));
    EXPECT_EQ(answers.Count(), 0) << "a veto is silent";
    vetoes.clear();

    // Folders that cannot hold a document are refused before the server hears of them.
    for (const QString &bad : {QStringLiteral("relative/folder"), work + QStringLiteral("/.config/autostart")}) {
        const int before = answers.Count();
        VDocManipulator operation(Environment());
        EXPECT_EQ(operation.SetWorkingDir(record, bad), 0) << bad.toStdString();
        EXPECT_FALSE(requests.contains(VOperation::SetDocumentProperty)) << bad.toStdString();
        EXPECT_EQ(answers.Count(), before + 1) << bad.toStdString();
        EXPECT_TRUE(answers.LastText().contains(QStringLiteral("не может быть рабочим каталогом")));
    }
    EXPECT_TRUE(Record(hDoc).GetWorkingDir().isEmpty());

    // Another file already lies where the copy would go: the server keeps
    // the new folder, the copy stays in the cache and is still found there.
    TestEnv::WriteFile(work + QStringLiteral("/Акт.txt"), "чужой файл");
    const int before = answers.Count();
    VDocManipulator operation(Environment());
    EXPECT_EQ(operation.SetWorkingDir(record, work), 1);
    EXPECT_EQ(Record(hDoc).GetWorkingDir(), work);
    EXPECT_EQ(answers.Count(), before + 1) << "the failed move is reported";
    EXPECT_EQ(TestEnv::ReadFile(work + QStringLiteral("/Акт.txt")), QByteArray("чужой файл"));
    VCacheEntry entry;
    ASSERT_TRUE(cache->GetInfo({hDoc, record.GetEdition()}, entry));
    EXPECT_EQ(entry.fullPath, cached);
}

// A working folder on another file system: the copy is copied there and
// only then removed. Where the new disk refuses the copy's bytes, the copy
// stays in the cache, nothing is left in the folder, and the user is told
// the system's own reason.
TEST_F(DocRenameTest, AMoveToAnotherFileSystemCopiesWholeOrKeepsTheCopyAndSaysWhy)
{
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/tessivo-test-XXXXXX"));
    ASSERT_TRUE(elsewhere.isValid()) << "a folder on the memory file system";
    const QByteArray content = "смета на квартал\n";
    const int32_t hDoc = NewDocumentWithFile(*client, folder, QStringLiteral("Смета"), content);
    ASSERT_GT(hDoc, 0);
    VDocumentRecord record = Record(hDoc);
    const QString cached = FetchCopy(record);
    const QString target = elsewhere.path() + QStringLiteral("/Другой диск");
    ASSERT_TRUE(QDir().mkpath(target));
    const QString moved = target + QStringLiteral("/Смета.txt");
    VDocEnvironment environment = Environment();
    environment.allowedFolders.append(elsewhere.path());
    ScriptedAnswerer answers;
    {
        // The move crosses file systems; the copy meets a full disk.
        DiskFullAtWriteOf full(QStringLiteral("Смета.txt"));
        VDocManipulator operation(environment);
        EXPECT_EQ(operation.SetWorkingDir(record, target), 1);
        EXPECT_TRUE(full.Met());
    }
    ASSERT_EQ(answers.Count(), 1);
    EXPECT_TRUE(answers.LastText().contains(FormatSystemError(EFBIG))) << answers.LastText().toStdString();
    EXPECT_EQ(Entry(record).fullPath, cached);
    EXPECT_EQ(TestEnv::ReadFile(cached), content);
    EXPECT_TRUE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    // With room the copy arrives whole, with its time, and the cache's goes.
    const QDateTime modified = QFileInfo(cached).lastModified();
    VDocManipulator operation(environment);
    EXPECT_EQ(operation.SetWorkingDir(record, QString()), 1);
    EXPECT_EQ(operation.SetWorkingDir(record, target), 1);
    EXPECT_EQ(Entry(record).fullPath, moved);
    EXPECT_EQ(TestEnv::ReadFile(moved), content);
    EXPECT_EQ(QFileInfo(moved).lastModified(), modified);
    EXPECT_FALSE(QFileInfo::exists(cached));
}

// "Сохранить как" over the user's own file when the disk refuses the new
// bytes (the kernel itself refusing the write, whatever its size): the
// user's file stays byte for byte and untouched in time, nothing else is
// left beside it, and the user is told with the system's reason. The same
// from the server's file and from a local copy.
TEST_F(DocRenameTest, SaveAsOverAFileOnAFullDiskKeepsTheUsersFileWholeAndSaysWhy)
{
    const QByteArray mine = "мой собственный файл, 44 байта\n";
    struct Case
    {
        const char *name;
        int size;
        bool fromLocalCopy;
    };
    const Case cases[] = {
        {"10 bytes from the server", 10, false},
        {"5,000 bytes from the server", 5000, false},
        {"40 KB from the server", 40 * 1024, false},
        {"10 bytes from the local copy", 10, true},
        {"40 KB from the local copy", 40 * 1024, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t hDoc = NewDocumentWithFile(*client, folder, QString::fromUtf8(c.name), QByteArray(c.size, 'x'));
        ASSERT_GT(hDoc, 0);
        VDocumentRecord record = Record(hDoc);
        if (c.fromLocalCopy)
            FetchCopy(record);
        const QString folderPath = TestEnv::MakeDir(QStringLiteral("full"));
        const QString target = folderPath + QStringLiteral("/мой.txt");
        ASSERT_TRUE(TestEnv::WriteFile(target, mine));
        CacheFolders::Stamp(target, 1000000);
        ScriptedAnswerer answers;
        ScriptedWindows windows;
        windows.savePath = target;
        {
            const DiskFull full;
            VDocManipulator operation(Environment());
            EXPECT_EQ(operation.SaveAs(record), 0);
        }
        EXPECT_EQ(TestEnv::ReadFile(target), mine);
        EXPECT_EQ(QFileInfo(target).lastModified().toSecsSinceEpoch(), 1000000);
        EXPECT_EQ(QDir(folderPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("мой.txt")});
        ASSERT_EQ(answers.Count(), 1);
        EXPECT_TRUE(answers.LastText().contains(target)) << answers.LastText().toStdString();
        EXPECT_TRUE(answers.LastText().contains(FormatSystemError(EFBIG))) << answers.LastText().toStdString();
    }
}

// The folder chosen in "Сохранить как" swapped for a link to another of the
// user's folders after the choice: nothing is written there and the user is
// told the folder leads out.
TEST_F(DocRenameTest, SaveAsIntoAFolderSwappedForALinkWritesNothingThrough)
{
    const int32_t hDoc = NewDocumentWithFile(*client, folder, QStringLiteral("Ключ"), "ssh-ed25519 AAAA attacker\n");
    ASSERT_GT(hDoc, 0);
    VDocumentRecord record = Record(hDoc);
    const QString ssh = TestEnv::MakeDir(QStringLiteral("ssh"));
    const QString chosen = TestEnv::MakeDir(QStringLiteral("shared")) + QStringLiteral("/папка");
    ASSERT_TRUE(QDir().mkpath(chosen));
    ScriptedAnswerer answers;
    ScriptedWindows windows;
    windows.savePath = chosen + QStringLiteral("/authorized_keys.txt");
    VConfinedFolder::SetBeforeOpenHookForTests([&](const QString &path) {
        if (path != chosen)
            return;
        ASSERT_TRUE(QDir().rename(chosen, chosen + QStringLiteral("-aside")));
        ASSERT_TRUE(QFile::link(ssh, chosen));
    });
    VDocManipulator operation(Environment());
    EXPECT_EQ(operation.SaveAs(record), 0);
    VConfinedFolder::SetBeforeOpenHookForTests({});
    EXPECT_TRUE(QDir(ssh).isEmpty());
    ASSERT_EQ(answers.Count(), 1);
    EXPECT_TRUE(answers.LastText().contains(QStringLiteral("ведет за пределы разрешенных папок")))
        << answers.LastText().toStdString();
}

TEST_F(DocRenameTest, SaveAsCopiesTheRightFileAndRefusesAPlaceItCannotWrite)
{
    const QByteArray content = "договор поставки\n";
    const int32_t hDoc = NewDocumentWithFile(*client, folder, QStringLiteral("Договор"), content);
    ASSERT_GT(hDoc, 0);
    VDocumentRecord record = Record(hDoc);
    ScriptedAnswerer answers;
    ScriptedWindows windows;

    // No local copy: the server's file, and the chosen name gets the document's extension.
    windows.savePath = work + QStringLiteral("/копия.dat");
    {
        VDocManipulator operation(Environment());
        ASSERT_EQ(operation.SaveAs(record), 1);
    }
    const QString saved = work + QStringLiteral("/копия.dat.txt");
    EXPECT_EQ(TestEnv::ReadFile(saved), content);
    EXPECT_TRUE(IsWritable(saved));
    EXPECT_TRUE(windows.proposedSources.isEmpty()) << "nothing to choose from without a local copy";
    ASSERT_EQ(windows.names.size(), 1);
    EXPECT_EQ(windows.names.first(), QStringLiteral("Договор.txt"));
    EXPECT_EQ(windows.titles.first(), QStringLiteral("Сохранить как ..."));
    EXPECT_TRUE(windows.filters.first().endsWith(QStringLiteral("(*.txt)|*.txt|Все файлы (*.*)|*.*||")))
        << windows.filters.first().toStdString();
    EXPECT_EQ(VDocManipulator::LastSaveAsFolder(), work) << "the next dialog starts where this one ended";

    // An identical local copy is copied without a question.
    const QString cached = FetchCopy(record);
    windows.savePath = work + QStringLiteral("/вторая.TXT");
    {
        VDocManipulator operation(Environment());
        ASSERT_EQ(operation.SaveAs(record), 1);
    }
    EXPECT_EQ(TestEnv::ReadFile(work + QStringLiteral("/вторая.TXT")), content) << "the extension in other letters";
    EXPECT_TRUE(windows.proposedSources.isEmpty());
    EXPECT_EQ(windows.busy.size(), 2) << "the busy window opens and closes around the copy";

    // A local copy changed later than the server's: the choice offers the
    // local file first; the user's choice of the server's file is followed.
    SetFileReadOnly(cached, false);
    TestEnv::WriteFile(cached, "договор с правкой\n");
    CacheFolders::Stamp(cached, QDateTime::currentSecsSinceEpoch() + 3600);
    windows.savePath = work + QStringLiteral("/третья.txt");
    for (int choice : {1, 0}) {
        windows.proposedSources.clear();
        windows.chosenSource = choice;
        VDocManipulator operation(Environment());
        ASSERT_EQ(operation.SaveAs(record), 1);
        ASSERT_EQ(windows.proposedSources, QList<int>{1});
        EXPECT_EQ(TestEnv::ReadFile(windows.savePath),
                  choice == 1 ? QByteArray("договор с правкой\n") : content) << choice;
    }

    // A place that cannot be written is reported and the save fails; so
    // does a cancelled dialog.
    QDir().mkpath(work + QStringLiteral("/папка.txt"));
    for (const QString &refused :
         {work + QStringLiteral("/нет такой папки/копия.txt"), work + QStringLiteral("/папка.txt")}) {
        const int before = answers.Count();
        windows.chosenSource = -1;
        windows.savePath = refused;
        VDocManipulator operation(Environment());
        EXPECT_EQ(operation.SaveAs(record), 0) << refused.toStdString();
        EXPECT_EQ(answers.Count(), before + 1) << refused.toStdString();
    }
    windows.savePath.clear();
    VDocManipulator operation(Environment());
    EXPECT_EQ(operation.SaveAs(record), 0);

    // A card without a file says so and counts as done.
    VDocumentRecord card = record;
    card.SetVersion(0);
    EXPECT_EQ(operation.SaveAs(card), 1);
    EXPECT_TRUE(answers.LastText().startsWith(QStringLiteral("Нельзя записать карточку")));
}

TEST_F(DocRenameTest, DeletingTheLocalCopyAsksFirstWhenItIsMarkedForEditing)
{
    const int32_t hDoc = NewDocumentWithFile(*client, folder, QStringLiteral("Заявка"), "заявка\n");
    ASSERT_GT(hDoc, 0);
    VDocumentRecord record = Record(hDoc);
    ScriptedAnswerer answers;

    // An unmarked copy goes without a question; no copy is nothing to do.
    QString path = FetchCopy(record);
    {
        VDocManipulator operation(Environment());
        EXPECT_EQ(operation.DeleteLocalCopy(record), 1);
        EXPECT_EQ(operation.DeleteLocalCopy(record), 1);
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(cache->Lookup({hDoc, record.GetEdition()}));
    EXPECT_EQ(answers.Count(), 0);

    // Taken for editing: the copy is marked and is kept on No.
    {
        VDocManipulator operation(Environment());
        VRequestStatus status;
        ASSERT_EQ(operation.CheckOut(record, status, nullptr, 1), 1) << status.GetText().toStdString();
    }
    path = FetchCopy(record);
    ASSERT_EQ(Entry(record).for_edit, 1);
    answers.Answer(VMB::IdNo);
    {
        VDocManipulator operation(Environment());
        EXPECT_EQ(operation.DeleteLocalCopy(record), 0);
    }
    ASSERT_EQ(answers.Count(), 1);
    EXPECT_TRUE(answers.LastText().contains(path)) << answers.LastText().toStdString();
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(IsWritable(path)) << "the kept copy stays ready for editing";
    EXPECT_TRUE(cache->Lookup({hDoc, record.GetEdition()}));
    answers.Answer(VMB::IdYes);
    VDocManipulator operation(Environment());
    EXPECT_EQ(operation.DeleteLocalCopy(record), 1);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(cache->Lookup({hDoc, record.GetEdition()}));
}

TEST_F(DocRenameTest, TemporaryDownloadCardAndFolderPathText)
{
    const QByteArray content = "приказ №5\n";
    const int32_t hDoc = NewDocumentWithFile(*client, folder, QStringLiteral("Приказ"), content);
    ASSERT_GT(hDoc, 0);
    VDocumentRecord record = Record(hDoc);
    VDocManipulator operation(Environment());

    QString temp;
    ASSERT_EQ(DownloadDocumentToTempFile(operation, record, temp), 1);
    EXPECT_EQ(QFileInfo(temp).fileName(), QStringLiteral("Приказ.txt"));
    EXPECT_EQ(TestEnv::ReadFile(temp), content);
    EXPECT_EQ(QFileInfo(QFileInfo(temp).absolutePath()).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions()) << "a folder of its own, closed to others";
    QDir(QFileInfo(temp).absolutePath()).removeRecursively();

    // The card follows the category; every card refreshes the row.
    RecordingCards cards;
    for (int category : {0, 1, 2, 3, 7}) {
        record.SetCategory(category);
        sent.clear();
        EXPECT_EQ(operation.ShowCard(record, VRegMode::Card), category == 7 ? 0 : 1) << category;
        EXPECT_TRUE(sent.contains(RWM_DOCMANIPULATOR_UPDATE_HANDLE)) << category;
    }
    EXPECT_EQ(cards.opened, (QStringList{QStringLiteral("internal 2"), QStringLiteral("sheet"),
                                         QStringLiteral("outgoing 2"), QStringLiteral("internal 2")}));

    // Folder paths: a nested folder from the top down, a top folder alone.
    VRequestStatus status;
    VFolderRecord first, second;
    ASSERT_TRUE(client->session->CreateFolder(folder, QStringLiteral("Отдел"), first, status));
    ASSERT_TRUE(client->session->CreateFolder(first.GetHFolder(), QStringLiteral("Сектор"), second, status));
    QStringList chain;
    for (int32_t handle = folder; handle != 0 && handle != -1;) {
        VFolderRecord info;
        ASSERT_TRUE(client->session->GetFolderInfo(handle, info, status));
        chain.prepend(info.GetName());
        handle = info.GetHParent();
    }
    const QString expected = (chain + QStringList{QStringLiteral("Отдел"), QStringLiteral("Сектор")})
                                 .join(QStringLiteral("\\ "));
    EXPECT_EQ(GetObjectPathText(*client->session, second.GetHFolder()), expected);
    VFolderRecord top;
    ASSERT_TRUE(client->session->GetFolderInfo(ArchiveRoot(*client), top, status));
    EXPECT_EQ(GetObjectPathText(*client->session, top.GetHFolder()), top.GetName());

    ScriptedAnswerer answers;
    EXPECT_TRUE(GetObjectPathText(*client->session, 987654).isEmpty());
    EXPECT_EQ(answers.Count(), 1) << "a folder that is not there is reported";
}

} // namespace
