/*
 * These tests run the file functions on real files: deleting, trash, backups, renaming, folder
 * trees, comparing, wiping, file status, and whether another program holds a file. Each test gets
 * a folder of its own and an answerer that plays the user, handing out the prepared answers in
 * order and counting the questions. Several functions are steered by flags, by a process-wide
 * source for the backup setting, and by switches that make the trash, a rename or a disk sync fail
 * on demand. Those settings outlive a test, so they have to be put back. Most checks then read the
 * disk itself, since a true result alone does not show what became of the files.
 */
#include "vdiskspace.h"
#include "vfilecalls.h"
#include "vfilechanges.h"
#include "vfileexistence.h"
#include "vfileholders.h"
#include "vfilestatus.h"
#include "vfoldertree.h"

#include "vclientglobals.h"
#include "vclientsettings.h"

#include "scriptedanswerer.h"
#include "testenv.h"
#include "vfilewriter.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>

#include <cerrno>

namespace {

// Where the desktop's home trash keeps the files themselves, under the user's data folder. The
// tests look there to see that a file was moved and not destroyed.
QString TrashFiles()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files");
}

// Looks at the permission bits of owner, group and others rather than trying to write, because an
// administrator's account may write even without them. A path that cannot be examined counts as
// not read-only.
bool IsReadOnly(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && !(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH));
}

// Gives each test its own folder and answerer, so files and question counts start from nothing.
class FileOperations : public ::testing::Test
{
protected:
    void SetUp() override { m_dir = TestEnv::MakeDir(); }
    // The backup setting's source is not part of the fixture and would stay in force for later
    // tests, so it is emptied after each one.
    void TearDown() override { SetCreateBakOnRemoveSource({}); }

    QString Path(const QString &name) const { return m_dir + QLatin1Char('/') + name; }
    // Creates a file in the test's folder and gives back its full path. The tests also pass names
    // with folders in them, such as "tree/sub/f.txt", and rely on the missing folders being made.
    QString Make(const QString &name, const QByteArray &content = "content")
    {
        const QString path = Path(name);
        EXPECT_TRUE(TestEnv::WriteFile(path, content));
        return path;
    }

    QString m_dir;
    ScriptedAnswerer m_answerer;
};

TEST_F(FileOperations, DeletePath)
{
    const QString readOnly = Make(QStringLiteral("ro.txt"));
    ASSERT_TRUE(SetFileReadOnly(readOnly, true));
    EXPECT_TRUE(DeletePath(readOnly, 0)); // the flag is cleared first
    EXPECT_FALSE(QFileInfo::exists(readOnly));

    // A missing file, or one in a missing folder, is already as wanted: the call succeeds and asks
    // nothing, even with the flag that allows questions.
    EXPECT_TRUE(DeletePath(Path(QStringLiteral("missing.txt")), VFileFlags::Ask));
    EXPECT_TRUE(DeletePath(Path(QStringLiteral("no/such/folder.txt")), VFileFlags::Ask));
    EXPECT_EQ(m_answerer.Count(), 0);

    const QString padded = Make(QStringLiteral("a.txt"));
    // White space around the path is dropped before use.
    EXPECT_TRUE(DeletePath(QStringLiteral("  ") + padded + QStringLiteral(" \t"), 0));
    EXPECT_FALSE(QFileInfo::exists(padded));
    // A path of blanks alone names nothing and fails, unlike a path that names a missing file.
    EXPECT_FALSE(DeletePath(QStringLiteral("   "), 0));
}

TEST_F(FileOperations, DeleteIntoTrash)
{
    const QString file = Make(QStringLiteral("keep me.txt"), "x");
    EXPECT_TRUE(DeletePath(file, VFileFlags::Trash));
    EXPECT_FALSE(QFileInfo::exists(file));
    // The content is read back from the trash under the file's own name, which tells a move from a
    // deletion.
    EXPECT_EQ(TestEnv::ReadFile(TrashFiles() + QStringLiteral("/keep me.txt")), QByteArray("x"));

    const QString folder = Path(QStringLiteral("tree"));
    Make(QStringLiteral("tree/sub/f.txt"), "deep");
    // With the trash flag a whole folder can go, with everything in it; without it, deleting a
    // folder fails, as the next test shows.
    EXPECT_TRUE(DeletePath(folder, VFileFlags::Trash | VFileFlags::Ask));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(TestEnv::ReadFile(TrashFiles() + QStringLiteral("/tree/sub/f.txt")), QByteArray("deep"));
    EXPECT_EQ(m_answerer.Count(), 0);
}

TEST_F(FileOperations, DeleteFailureAsksRetryOrCancel)
{
    // Deleting a folder directly fails whatever the rights.
    const QString folder = Path(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_FALSE(DeletePath(folder, 0));
    EXPECT_EQ(m_answerer.Count(), 0); // without flag 1 nothing is asked

    // The first answer repeats the delete, which fails again and asks again; the second ends it.
    // That makes exactly two questions.
    m_answerer.Answer(VMB::IdRetry);
    m_answerer.Answer(VMB::IdCancel);
    EXPECT_FALSE(DeletePath(folder, VFileFlags::Ask));
    ASSERT_EQ(m_answerer.Count(), 2);
    EXPECT_TRUE(m_answerer.LastText().startsWith(QStringLiteral("Ошибка при работе с файлом {b}\"") + folder));
    EXPECT_TRUE(m_answerer.LastText().endsWith(QStringLiteral("\nПовторить операцию или прервать?")));
    // The choice offered is between Retry and Cancel.
    EXPECT_EQ(m_answerer.Questions().last().style & 0xF, VMB::RetryCancel);

    // The user clears the way and retries: the step is repeated and succeeds.
    m_answerer.OnQuestion([&](const QString &) { QDir(folder).removeRecursively(); });
    m_answerer.Answer(VMB::IdRetry);
    QDir().mkpath(folder);
    // The question's hook removes the folder, so the repeated delete finds nothing there, and that
    // counts as success.
    EXPECT_TRUE(DeletePath(folder, VFileFlags::Ask));
    // The counter was at 2 from the part above, so this run asked once.
    EXPECT_EQ(m_answerer.Count(), 3);
}

TEST_F(FileOperations, ReadOnlyFlag)
{
    const QString file = Make(QStringLiteral("f.txt"));
    // Starts as true, so that the false expected below proves the function wrote to it.
    bool former = true;
    EXPECT_TRUE(SetFileReadOnly(file, true, &former));
    EXPECT_FALSE(former);
    EXPECT_TRUE(IsReadOnly(file));
    // Setting the flag twice is no error, and the former state now reports it as set.
    EXPECT_TRUE(SetFileReadOnly(file, true, &former));
    EXPECT_TRUE(former);
    EXPECT_TRUE(SetFileReadOnly(file, false, &former));
    EXPECT_TRUE(former);
    EXPECT_FALSE(IsReadOnly(file));
    EXPECT_TRUE(QFileInfo(file).permissions() & QFile::WriteOwner);
    // A missing file is passed over as success, with no question.
    EXPECT_TRUE(SetFileReadOnly(Path(QStringLiteral("missing")), true));
    EXPECT_EQ(m_answerer.Count(), 0);
}

// A link under a file's name is never followed: the file it leads to keeps
// its state whichever way the change goes, and with no question asked; a
// file readable by nobody is still changed; deleting the link removes only
// the link.
TEST_F(FileOperations, ReadOnlyFlagNeverFollowsALink)
{
    const QString target = Make(QStringLiteral("target.txt"));
    const QString link = Path(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(target, link));
    // Gives the permission bits of the file a path leads to, or -1 when it cannot be examined. It
    // follows links on purpose, because the target is what must not change.
    const auto modeOf = [](const QString &path) {
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
    };
    // One mode lacks the write bit and the other has it, so for each of them one of the two
    // requests below would alter the target if the link were followed.
    for (const int mode : {0400, 0600}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), mode_t(mode)), 0);
        for (const bool readOnly : {false, true}) {
            bool former = false;
            // The call on a link reports failure instead of pretending that something was changed.
            EXPECT_FALSE(SetFileReadOnly(link, readOnly, &former));
            EXPECT_EQ(modeOf(target), mode);
        }
    }
    EXPECT_EQ(m_answerer.Count(), 0);

    // With mode 0200 the owner has no right to read the file, so the change must not depend on
    // opening it for reading.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0200), 0);
    EXPECT_TRUE(SetFileReadOnly(target, true));
    // Only the write bit moves: it goes from 0200 to 0, and the call below brings it back without
    // adding any right to read.
    EXPECT_EQ(modeOf(target), 0);
    EXPECT_TRUE(SetFileReadOnly(target, false));
    EXPECT_EQ(modeOf(target), 0200);

    // Deleting a read-only file clears its flag first. With a link that step could reach the
    // target, so the target is made read-only here and must still be 0400 afterwards.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0400), 0);
    EXPECT_TRUE(DeletePath(link, 0));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(modeOf(target), 0400);
    EXPECT_EQ(m_answerer.Count(), 0);
}

TEST_F(FileOperations, BakFileByFlagsAndSetting)
{
    // Setting off and no flag 4: nothing happens.
    const QString doc = Make(QStringLiteral("a.doc"), "new");
    EXPECT_TRUE(MakeBakFile(doc, VFileFlags::Ask));
    EXPECT_TRUE(QFileInfo::exists(doc));
    EXPECT_FALSE(QFileInfo::exists(doc + QStringLiteral(".BAK")));

    // Flag 8 wins over the setting and over flag 4.
    SetCreateBakOnRemoveSource([] { return true; });
    EXPECT_TRUE(MakeBakFile(doc, VFileFlags::NoBak | VFileFlags::KeepBak));
    EXPECT_FALSE(QFileInfo::exists(doc + QStringLiteral(".BAK")));
    // The setting is switched off again, so that flag 4 alone causes the backup below.
    SetCreateBakOnRemoveSource({});

    // Flag 4: an older backup goes to the trash, the file becomes the new
    // backup, read-only, keeping the time its content was written.
    const QString bak = Make(QStringLiteral("a.doc.BAK"), "old");
    // The older backup is normally read-only, and that must not stop it from being moved away.
    ASSERT_TRUE(SetFileReadOnly(bak, true));
    // A month back and with odd milliseconds, so that neither the current time nor a time cut to
    // whole seconds would pass the comparison below.
    const QDateTime written = QDateTime::currentDateTime().addDays(-30).addMSecs(-123);
    {
        QFile old(doc);
        // The file's time can be set only while it is open, and this mode keeps its content.
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        ASSERT_TRUE(old.setFileTime(written, QFileDevice::FileModificationTime));
    }
    EXPECT_TRUE(MakeBakFile(doc, VFileFlags::KeepBak | VFileFlags::Ask));
    EXPECT_FALSE(QFileInfo::exists(doc));
    EXPECT_EQ(TestEnv::ReadFile(bak), QByteArray("new"));
    EXPECT_TRUE(IsReadOnly(bak));
    // The backup carries the time the document was last written, not the time the backup was made.
    EXPECT_EQ(QFileInfo(bak).lastModified(), written);
    EXPECT_EQ(TestEnv::ReadFile(TrashFiles() + QStringLiteral("/a.doc.BAK")), QByteArray("old"));

    // With nothing to back up the call fails, and it does so without a question.
    EXPECT_FALSE(MakeBakFile(Path(QStringLiteral("missing.doc")), VFileFlags::KeepBak));
    EXPECT_FALSE(MakeBakFile(QString(), VFileFlags::KeepBak));
    EXPECT_EQ(m_answerer.Count(), 0);
}

TEST_F(FileOperations, BakFollowsTheClientSetting)
{
    const QString doc = Make(QStringLiteral("setting.doc"), "edit");
    // No source is set in this test, so the choice has to come from the settings held by this
    // object.
    VClientGlobals globals;
    globals.Settings().m_CreateBakOnRemove = 0;
    // With the option off the document is simply deleted and leaves no backup.
    EXPECT_TRUE(MakeBakAndDelete(doc, 0));
    EXPECT_FALSE(QFileInfo::exists(doc + QStringLiteral(".BAK")));

    // The first round removed the document, so it is written again for the second.
    Make(QStringLiteral("setting.doc"), "edit");
    globals.Settings().m_CreateBakOnRemove = 1;
    EXPECT_TRUE(MakeBakAndDelete(doc, 0));
    EXPECT_EQ(TestEnv::ReadFile(doc + QStringLiteral(".BAK")), QByteArray("edit"));
}

TEST_F(FileOperations, BakAndDelete)
{
    // A missing file is a failure here, while DeletePath treats it as done.
    EXPECT_FALSE(MakeBakAndDelete(Path(QStringLiteral("missing.doc")), VFileFlags::NoBak));

    const QString plain = Make(QStringLiteral("plain.doc"));
    EXPECT_TRUE(MakeBakAndDelete(plain, VFileFlags::NoBak));
    EXPECT_FALSE(QFileInfo::exists(plain));
    EXPECT_FALSE(QFileInfo::exists(plain + QStringLiteral(".BAK")));

    SetCreateBakOnRemoveSource([] { return true; });
    const QString kept = Make(QStringLiteral("kept.doc"), "edit");
    // The document has become the backup, so it is gone from its old name although nothing was
    // thrown away.
    EXPECT_TRUE(MakeBakAndDelete(kept, VFileFlags::Ask));
    EXPECT_FALSE(QFileInfo::exists(kept));
    EXPECT_EQ(TestEnv::ReadFile(kept + QStringLiteral(".BAK")), QByteArray("edit"));

    // A backup itself is never deleted outright, even when asked to.
    EXPECT_TRUE(DeletePath(kept + QStringLiteral(".BAK"), 0));
    // The backup is found in the trash although the call did not pass the trash flag.
    EXPECT_EQ(TestEnv::ReadFile(TrashFiles() + QStringLiteral("/kept.doc.BAK")), QByteArray("edit"));
}

TEST_F(FileOperations, OlderBakStaysBesideTheFileWhereNoTrashCanBeHad)
{
    // Takes the trash away for the whole process, and so must be undone at the end of the test.
    SetTrashUnavailableForTests(true);
    SetCreateBakOnRemoveSource([] { return true; });

    const QString doc = Make(QStringLiteral("plan {b}.doc"), "third");
    const QString bak = Make(QStringLiteral("plan {b}.doc.BAK"), "second");
    ASSERT_TRUE(SetFileReadOnly(bak, true));
    // Number 1 is taken, so the older backup has to move on to number 2 instead of overwriting it.
    Make(QStringLiteral("plan {b}.doc.1.BAK"), "first");
    EXPECT_TRUE(MakeBakFile(doc, VFileFlags::Ask));
    EXPECT_EQ(m_answerer.Count(), 0);
    // The chain after the call: the document "third" is now the plain backup, "second" has moved
    // to number 2, and "first" is untouched.
    EXPECT_EQ(TestEnv::ReadFile(bak), QByteArray("third"));
    EXPECT_EQ(TestEnv::ReadFile(Path(QStringLiteral("plan {b}.doc.1.BAK"))), QByteArray("first"));
    EXPECT_EQ(TestEnv::ReadFile(Path(QStringLiteral("plan {b}.doc.2.BAK"))), QByteArray("second"));
    // The older backup keeps its read-only state under its new name.
    EXPECT_TRUE(IsReadOnly(Path(QStringLiteral("plan {b}.doc.2.BAK"))));

    // When the older backup can be neither moved nor kept: without flag 1
    // the call fails quietly; with it the user decides, and Cancel ends it.
    Make(QStringLiteral("plan {b}.doc"), "fourth");
    // Makes the next rename fail once with "busy". The setting is on, so a backup is attempted
    // even with no flags.
    SetRenameFailuresForTests(1, EBUSY);
    EXPECT_FALSE(MakeBakFile(doc, 0));
    EXPECT_EQ(m_answerer.Count(), 0);
    // Three failures are prepared, but Retry and then Cancel need only two.
    SetRenameFailuresForTests(3, EBUSY);
    m_answerer.Answer(VMB::IdRetry);
    m_answerer.Answer(VMB::IdCancel);
    EXPECT_FALSE(MakeBakFile(doc, VFileFlags::Ask));
    // Clears the failure left over, which would otherwise hit the next rename.
    SetRenameFailuresForTests(0, 0);
    EXPECT_EQ(m_answerer.Count(), 2);
    // The path's brace is shown as a brace, not taken for a code.
    EXPECT_TRUE(m_answerer.LastText().startsWith(QStringLiteral("Ошибка при работе с файлом {b}\"") +
                                                 m_dir + QStringLiteral("/plan {(}b{)}.doc.BAK\"{n}")))
        << m_answerer.LastText().toStdString();
    // After Cancel nothing is lost: the document and its backup still hold what they held before.
    EXPECT_EQ(TestEnv::ReadFile(doc), QByteArray("fourth"));
    EXPECT_EQ(TestEnv::ReadFile(bak), QByteArray("third"));

    // The trash is available again for the tests that follow.
    SetTrashUnavailableForTests(false);
}

TEST_F(FileOperations, BakRenameFailureAsks)
{
    const QString doc = Make(QStringLiteral("held.doc"), "edit");
    SetRenameFailuresForTests(1, EBUSY);
    // One failed rename is enough to end the call when questions are not allowed.
    EXPECT_FALSE(MakeBakFile(doc, VFileFlags::KeepBak));
    EXPECT_EQ(m_answerer.Count(), 0); // without flag 1 nothing is asked

    // Retry repeats only the rename, until it works or the user cancels.
    SetRenameFailuresForTests(2, EBUSY);
    m_answerer.Answer(VMB::IdRetry);
    m_answerer.Answer(VMB::IdRetry);
    EXPECT_TRUE(MakeBakFile(doc, VFileFlags::KeepBak | VFileFlags::Ask));
    EXPECT_EQ(m_answerer.Count(), 2);
    EXPECT_TRUE(m_answerer.LastText().startsWith(QStringLiteral("Ошибка при создании BAK-файла!\n\nФайл: ") + doc +
                                                 QStringLiteral(".BAK\r\nОшибка: ")));
    EXPECT_EQ(TestEnv::ReadFile(doc + QStringLiteral(".BAK")), QByteArray("edit"));

    const QString second = Make(QStringLiteral("second.doc"));
    // More failures than the test uses up, so that the rename cannot succeed behind the user's
    // back; the remainder is cleared below.
    SetRenameFailuresForTests(5, EBUSY);
    m_answerer.Answer(VMB::IdCancel);
    EXPECT_FALSE(MakeBakFile(second, VFileFlags::KeepBak | VFileFlags::Ask));
    SetRenameFailuresForTests(0, 0);
    // After Cancel the document is still there under its own name.
    EXPECT_TRUE(QFileInfo::exists(second));
}

TEST_F(FileOperations, RenameLocalFile)
{
    const QString report = Make(QStringLiteral("report.doc"), "r");
    // Renaming a file to the name it has is a success.
    EXPECT_TRUE(RenameLocalFile(report, QStringLiteral("report.doc")));
    // Only the letter case changes: no question.
    EXPECT_TRUE(RenameLocalFile(report, QStringLiteral("REPORT.doc")));
    EXPECT_EQ(m_answerer.Count(), 0);
    const QString upper = Path(QStringLiteral("REPORT.doc"));
    EXPECT_EQ(TestEnv::ReadFile(upper), QByteArray("r"));
    // The old spelling is gone, so this was a rename and not a copy.
    EXPECT_FALSE(QFileInfo::exists(report));

    // Another file under the new name: asked first; No keeps both.
    const QString other = Make(QStringLiteral("other.doc"), "o");
    m_answerer.Answer(VMB::IdNo);
    // The answer No makes the call fail, and the file already under that name keeps its content.
    EXPECT_FALSE(RenameLocalFile(upper, QStringLiteral("other.doc")));
    EXPECT_TRUE(m_answerer.LastText().startsWith(QStringLiteral("Файл {b}\"") + upper));
    EXPECT_TRUE(m_answerer.LastText().contains(QStringLiteral("(") + other + QStringLiteral(") уже существует")));
    EXPECT_EQ(TestEnv::ReadFile(other), QByteArray("o"));
    m_answerer.Answer(VMB::IdYes);
    EXPECT_TRUE(RenameLocalFile(upper, QStringLiteral("other.doc")));
    // After Yes the file at that name holds the renamed content, and the former one has been
    // replaced.
    EXPECT_EQ(TestEnv::ReadFile(other), QByteArray("r"));
    EXPECT_FALSE(QFileInfo::exists(upper));

    // On a case-sensitive file system a name differing only in case is
    // another file, and it is not replaced without asking.
    const QString lower = Make(QStringLiteral("x.doc"), "lower");
    const QString capital = Make(QStringLiteral("X.doc"), "capital");
    m_answerer.Answer(VMB::IdNo);
    EXPECT_FALSE(RenameLocalFile(lower, QStringLiteral("X.doc")));
    EXPECT_EQ(TestEnv::ReadFile(capital), QByteArray("capital"));

    // A name that would leave the folder is refused.
    EXPECT_FALSE(RenameLocalFile(lower, QStringLiteral("../escape.doc")));
    EXPECT_TRUE(QFileInfo::exists(lower));
    // A source that does not exist cannot be renamed.
    EXPECT_FALSE(RenameLocalFile(Path(QStringLiteral("gone.doc")), QStringLiteral("new.doc")));
}

TEST_F(FileOperations, FolderTrees)
{
    Make(QStringLiteral("t/a/b/f.txt"));
    Make(QStringLiteral("t/top.txt"));
    Make(QStringLiteral("t/c/.hidden.txt"));
    const QString root = Path(QStringLiteral("t"));
    QStringList files;
    QStringList folders;
    EXPECT_TRUE(ListFolderTree(root, &files, &folders));
    // Folders come level by level, the root first: "/a" and "/c" stand before "/a/b". Each
    // therefore follows its parent, and going through the list backwards meets the deepest first.
    EXPECT_EQ(folders, (QStringList{root, root + QStringLiteral("/a"), root + QStringLiteral("/c"),
                                    root + QStringLiteral("/a/b")}));
    // Files follow the same order by level. A file whose name starts with a dot is listed, while a
    // folder with such a name is not, as the end of this test shows.
    EXPECT_EQ(files, (QStringList{root + QStringLiteral("/top.txt"), root + QStringLiteral("/c/.hidden.txt"),
                                  root + QStringLiteral("/a/b/f.txt")}));
    // Either caller's interest is enough: the folder list may be left out with a null pointer.
    EXPECT_TRUE(ListFolderTree(root, &files, nullptr));
    EXPECT_FALSE(ListFolderTree(Path(QStringLiteral("none")), &files, &folders));

    m_answerer.Answer(VMB::IdNo);
    // The question comes before any deletion, so after No even the deepest file is still there.
    EXPECT_FALSE(DeleteFolderTree(root, true));
    EXPECT_EQ(m_answerer.LastText(), QStringLiteral("Удалить каталог {b}%1{n}?").arg(root));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/a/b/f.txt")));
    m_answerer.Answer(VMB::IdYes);
    EXPECT_TRUE(DeleteFolderTree(root, true));
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_TRUE(DeleteFolderTree(root, true)); // already gone

    // A folder whose name begins with "." is not listed, so its parent stays.
    Make(QStringLiteral("u/.svn/entries"));
    const QString second = Path(QStringLiteral("u"));
    // Asked to work without confirmation, the call still reports the folder it could not remove.
    EXPECT_FALSE(DeleteFolderTree(second, false));
    EXPECT_TRUE(m_answerer.LastText().startsWith(QStringLiteral("Ошибка при удалении директории {b}") + second));
}

TEST_F(FileOperations, FilesInFolder)
{
    Make(QStringLiteral("a.tmp"));
    Make(QStringLiteral("b.TMP"));
    Make(QStringLiteral("c.txt"));
    Make(QStringLiteral(".d.tmp"));
    Make(QStringLiteral("sub/e.tmp"));
    // An entry is there beforehand to show that the files are added behind it.
    QStringList list{QStringLiteral("first")};
    // The result is the length of the whole list, so the one old entry and two new files give 3.
    // The mask ignores letter case, and hidden files and subfolders are left out.
    EXPECT_EQ(CollectFilesInFolder(list, m_dir, QStringLiteral("*.tmp")), 3);
    EXPECT_EQ(list, (QStringList{QStringLiteral("first"), Path(QStringLiteral("a.tmp")), Path(QStringLiteral("b.TMP"))}));
    list.clear();
    // The mask finds the three visible files of this folder itself; the hidden one and the one in
    // the subfolder still do not count.
    EXPECT_EQ(CollectFilesInFolder(list, m_dir, QStringLiteral("*.*")), 3);

    // A blank folder or an empty mask deletes nothing. This matters because either could otherwise
    // be read as a much wider selection.
    EXPECT_EQ(DeleteFilesInFolder(QStringLiteral("  "), QStringLiteral("*")), 0);
    EXPECT_EQ(DeleteFilesInFolder(m_dir, QString()), 0);
    // Here the result is the number of files deleted, with blanks around the folder's path
    // ignored.
    EXPECT_EQ(DeleteFilesInFolder(QStringLiteral(" ") + m_dir + QStringLiteral(" "), QStringLiteral("*.tmp")), 2);
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("a.tmp"))));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral(".d.tmp"))));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("sub/e.tmp"))));
}

TEST_F(FileOperations, CrcCoversTheWholeFile)
{
    const QString digits = Make(QStringLiteral("digits.txt"), "123456789");
    uint32_t crc = 1;
    EXPECT_TRUE(CalcFileCRC(digits, &crc));
    // This is the well-known check value of CRC-32 for the nine digits, so it settles the
    // polynomial, the start value and the final inversion at once.
    EXPECT_EQ(crc, 0xCBF43926u);
    const QString large = Make(QStringLiteral("large.bin"), QByteArray(200000, 'z'));
    EXPECT_TRUE(CalcFileCRC(large, &crc));
    EXPECT_NE(crc, 0u);
    EXPECT_FALSE(CalcFileCRC(Path(QStringLiteral("missing")), &crc));
    // On failure the result is set to 0, so a checksum from an earlier call cannot be mistaken for
    // this file's.
    EXPECT_EQ(crc, 0u);
}

TEST_F(FileOperations, ExistenceChecks)
{
    const QString digits = Make(QStringLiteral("digits.txt"), "123456789");
    EXPECT_TRUE(FileExists(digits));
    // A folder counts for this check but not for IsExistingFile below, which asks for a file.
    EXPECT_TRUE(FileExists(m_dir));
    EXPECT_FALSE(FileExists(Path(QStringLiteral("missing"))));
    EXPECT_FALSE(FileExists(QString()));
    EXPECT_TRUE(IsExistingFile(digits));
    EXPECT_FALSE(IsExistingFile(m_dir));
}

TEST_F(FileOperations, SizeOfTheFirstFileAMaskFinds)
{
    const QString digits = Make(QStringLiteral("digits.txt"), "123456789");
    Make(QStringLiteral("large.bin"), QByteArray(200000, 'z'));
    int64_t size = 0;
    EXPECT_TRUE(GetFileSizeByFind(digits, &size));
    EXPECT_EQ(size, 9);
    // The last part of the path may be a mask, and the size comes from the file that it finds.
    EXPECT_TRUE(GetFileSizeByFind(Path(QStringLiteral("lar*.bin")), &size));
    EXPECT_EQ(size, 200000);
    // A mask that matches nothing is a failure, not a size of 0.
    EXPECT_FALSE(GetFileSizeByFind(Path(QStringLiteral("*.none")), &size));
}

TEST_F(FileOperations, ContentsCompareByteForByte)
{
    const QString digits = Make(QStringLiteral("digits.txt"), "123456789");
    QByteArray big(200000, 'z');
    const QString large = Make(QStringLiteral("large.bin"), big);
    bool equal = false;
    const QString copy = Make(QStringLiteral("copy.bin"), big);
    // The return value says whether the comparison could be made; whether the contents are equal
    // is told through the pointer.
    EXPECT_TRUE(CompareFileContents(large, copy, &equal));
    EXPECT_TRUE(equal);
    // One byte far into the file is changed while the length stays the same, so only reading that
    // far can tell the two apart.
    big[150000] = 'y';
    const QString changed = Make(QStringLiteral("changed.bin"), big);
    EXPECT_TRUE(CompareFileContents(large, changed, &equal));
    EXPECT_FALSE(equal);
    EXPECT_TRUE(CompareFileContents(large, digits, &equal));
    EXPECT_FALSE(equal);
    // A file that cannot be read makes the call fail, which differs from finding a difference.
    EXPECT_FALSE(CompareFileContents(large, Path(QStringLiteral("missing")), &equal));
}

TEST_F(FileOperations, AppendThenDeleteTheSource)
{
    const QString head = Make(QStringLiteral("head.txt"), "head-");
    const QString tail = Make(QStringLiteral("tail.txt"), QByteArray(300000, 't'));
    EXPECT_TRUE(AppendFileAndDelete(head, tail));
    // The old content stays in front and the appended file follows in full.
    EXPECT_EQ(TestEnv::ReadFile(head), QByteArray("head-") + QByteArray(300000, 't'));
    EXPECT_FALSE(QFileInfo::exists(tail));
    EXPECT_FALSE(AppendFileAndDelete(Path(QStringLiteral("none")), head));

    // The source goes only once its last block is forced to the disk: a
    // sync refused (as a network file system reports a lost write) keeps
    // it, and the target is as it was.
    const QString more = Make(QStringLiteral("more.txt"), QByteArray(200000, 'm'));
    const QByteArray before = TestEnv::ReadFile(head);
    // The hook is asked at each writing step and gives the error that step should meet, 0 for
    // none. Here just the sync to disk fails.
    VFileWriter::SetFaultHookForTests([](VFileStep step, const QString &) { return step == VFileStep::Sync ? EIO : 0; });
    EXPECT_FALSE(AppendFileAndDelete(head, more));
    VFileWriter::SetFaultHookForTests({});
    // The cause has to survive the clean-up inside the call. It is checked before the file reads
    // below, which could change errno themselves.
    EXPECT_EQ(errno, EIO);
    // What had already been appended is taken off again, so a later attempt would not double it.
    EXPECT_EQ(TestEnv::ReadFile(head), before);
    EXPECT_EQ(TestEnv::ReadFile(more), QByteArray(200000, 'm'));
}

TEST_F(FileOperations, FreeSpaceIsReadForTheFolder)
{
    EXPECT_GT(GetDiskFreeBytes(m_dir), 0);
}

TEST_F(FileOperations, WipeOverwritesUnderAnotherNameThenDeletes)
{
    const QString secret = Make(QStringLiteral("secret.txt"), QByteArray(3000, 's'));
    EXPECT_TRUE(WipeAndDeleteFile(secret, true));
    EXPECT_FALSE(QFileInfo::exists(secret));
    // The file is renamed before it is overwritten, so the whole folder is checked: nothing may be
    // left under any other name.
    EXPECT_TRUE(QDir(m_dir).entryList(QDir::Files).isEmpty());
    const QString plain = Make(QStringLiteral("plain.txt"));
    EXPECT_TRUE(WipeAndDeleteFile(plain, false));
    // A second call finds no file and fails, where DeletePath would report success.
    EXPECT_FALSE(WipeAndDeleteFile(plain, false));
}

// A link under the name is removed itself: what it leads to (another of
// the user's files) is neither overwritten nor removed.
TEST_F(FileOperations, WipeOfALinkLeavesWhatItLeadsToWhole)
{
    // The target lies in a subfolder, so the check for an empty folder below does not see it.
    const QString own = Make(QStringLiteral("own/id_ed25519"), QByteArray("private key"));
    // Both ways are tried, since overwriting would reach the target through the link even if the
    // deletion did not.
    for (const bool wipe : {true, false}) {
        SCOPED_TRACE(wipe ? "wiped" : "deleted");
        const QString link = Path(QStringLiteral("secret.txt"));
        ASSERT_TRUE(QFile::link(own, link));
        EXPECT_TRUE(WipeAndDeleteFile(link, wipe));
        EXPECT_FALSE(QFileInfo(link).isSymLink());
        EXPECT_EQ(TestEnv::ReadFile(own), QByteArray("private key"));
        // The listing includes hidden entries and, through the system filter, broken links, so
        // nothing left behind could go unnoticed.
        EXPECT_EQ(QDir(m_dir).entryList(QDir::Files | QDir::System | QDir::Hidden), QStringList());
    }
}

TEST_F(FileOperations, SimpleBakAlwaysKeepsAReadOnlyCopy)
{
    const QString doc = Make(QStringLiteral("s.doc"), "edit");
    // No backup setting is switched on and no flag is passed in this test, and the backup is made
    // all the same.
    EXPECT_TRUE(MakeBakFileSimple(doc, true));
    EXPECT_EQ(TestEnv::ReadFile(doc + QStringLiteral(".BAK")), QByteArray("edit"));
    EXPECT_TRUE(IsReadOnly(doc + QStringLiteral(".BAK")));
    EXPECT_FALSE(MakeBakFileSimple(doc, true));
}

TEST_F(FileOperations, FileStatus)
{
    const QString file = Make(QStringLiteral("st.txt"), "12345");
    VFileStatus status;
    ASSERT_TRUE(GetFileStatusOrReport(file, status));
    EXPECT_EQ(status.size, 5);
    // An ordinary writable file has no attribute bits set.
    EXPECT_EQ(status.attributes, 0u);
    EXPECT_EQ(status.fullName, file);

    status.modified = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6));
    status.attributes = VFileStatus::ReadOnly;
    ASSERT_TRUE(SetFileStatusOrReport(file, status));
    // A second object is filled from the disk, so the comparison does not merely see the values
    // that were set above.
    VFileStatus again;
    ASSERT_TRUE(GetFileStatusOrReport(file, again));
    // The date survives although the same call also makes the file read-only.
    EXPECT_EQ(again.modified, status.modified);
    EXPECT_EQ(again.attributes, VFileStatus::ReadOnly);

    // A missing file is reported to the user as well as returned as a failure.
    EXPECT_FALSE(GetFileStatusOrReport(Path(QStringLiteral("missing")), status));
    EXPECT_TRUE(m_answerer.LastText().startsWith(QStringLiteral("Ошибка при работе с файлом {b}\"")));
    EXPECT_FALSE(SetFileStatusOrReport(Path(QStringLiteral("missing")), status));
}

TEST_F(FileOperations, PathComponentsAndShortForm)
{
    const struct
    {
        QString path;
        QStringList parts;
    } cases[] = {
        {QStringLiteral("/a/b/c.doc"), {QStringLiteral("/"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c.doc")}},
        {QStringLiteral("//a\\b//"), {QStringLiteral("/"), QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("rel/x"), {QStringLiteral("rel"), QStringLiteral("x")}},
        {QString(), {}},
    };
    for (const auto &c : cases) {
        QStringList list{QStringLiteral("kept")};
        // The parts are added to the list and the result is its new length, so the entry already
        // there makes it one more than the number of parts.
        EXPECT_EQ(SplitPathComponents(c.path, list), c.parts.size() + 1);
        // Separators at the front form a single root part, doubled ones count once, a backslash
        // divides like a slash, and one at the end adds nothing.
        EXPECT_EQ(list.mid(1), c.parts) << c.path.toStdString();
    }

    Make(QStringLiteral("Program Files/App/x.doc"));
    QString target;
    EXPECT_TRUE(GetShortPathForm(Path(QStringLiteral("Program Files/App/x.doc")), target));
    // For an existing file the result is its full path with the long names kept.
    EXPECT_EQ(target, Path(QStringLiteral("Program Files/App/x.doc")));
    EXPECT_TRUE(GetShortPathForm(Path(QStringLiteral("Program Files/Gone/x.doc")), target));
    // "Gone" does not exist, so the result stops at the last folder that does, with its separator,
    // and the call still succeeds.
    EXPECT_EQ(target, Path(QStringLiteral("Program Files/")));
    EXPECT_FALSE(GetShortPathForm(QStringLiteral("/x.doc"), target));
}

// --- whether another program holds a file ----------------------------------------------

class FileHolders : public FileOperations
{
protected:
    void TearDown() override
    {
        // A failed ASSERT leaves a test early, with the helper possibly still asleep. It is
        // stopped and waited for here, before the process object is destroyed.
        if (m_helper.state() != QProcess::NotRunning) {
            m_helper.kill();
            m_helper.waitForFinished();
        }
        FileOperations::TearDown();
    }

    QProcess m_helper;
};

TEST_F(FileHolders, FreeFile)
{
    EXPECT_EQ(CanOpenExclusively(Make(QStringLiteral("free.doc"))), VFileHold::Free);
}

TEST_F(FileHolders, FileOpenInAnotherProcess)
{
    const QString file = Make(QStringLiteral("held.doc"));
    // The helper holds the file as its standard input while it sleeps.
    m_helper.setStandardInputFile(file);
    m_helper.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    // Waiting is needed because the file is held only once the helper really runs.
    ASSERT_TRUE(m_helper.waitForStarted());
    EXPECT_EQ(CanOpenExclusively(file), VFileHold::Sharing);
    EXPECT_TRUE(IsFileHeldByOthers(file));
    m_helper.kill();
    // The file is released when the process has ended, not when the signal is sent, so the test
    // waits before it looks again.
    m_helper.waitForFinished();
    EXPECT_EQ(CanOpenExclusively(file), VFileHold::Free);
}

TEST_F(FileHolders, EditorLockFileBeside)
{
    const QString file = Make(QStringLiteral("report.odt"));
    // The names come from the file's own name, in its own folder. They are computed whether or not
    // such files exist; at this point none does.
    const QStringList locks = EditorLockFilesFor(file);
    EXPECT_EQ(locks, (QStringList{Path(QStringLiteral(".~lock.report.odt#")), Path(QStringLiteral("~$report.odt")),
                                  Path(QStringLiteral(".report.odt.swp")), Path(QStringLiteral(".#report.odt"))}));
    // Each lock is tried alone and removed again, so every form must be recognised by itself.
    for (const QString &lock : locks) {
        Make(QFileInfo(lock).fileName(), "lock");
        EXPECT_EQ(CanOpenExclusively(file), VFileHold::Sharing) << lock.toStdString();
        QFile::remove(lock);
        EXPECT_EQ(CanOpenExclusively(file), VFileHold::Free);
    }
    // An editor's lock that is a dangling link counts as well.
    ASSERT_TRUE(QFile::link(QStringLiteral("user@host.1234"), Path(QStringLiteral(".#report.odt"))));
    // The link points nowhere, so a plain existence check, which follows links, would miss it.
    EXPECT_EQ(CanOpenExclusively(file), VFileHold::Sharing);
}

TEST_F(FileHolders, ProgramStartedForTheFileStillRuns)
{
    const QString file = Make(QStringLiteral("started.doc"));
    // The helper is not given the file, so only the registration below can connect the two.
    m_helper.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(m_helper.waitForStarted());
    // Ties the process number to the file; from then on the file counts as held while that process
    // runs.
    RegisterStartedProgram(file, m_helper.processId());
    EXPECT_EQ(CanOpenExclusively(file), VFileHold::Sharing);
    m_helper.kill();
    m_helper.waitForFinished();
    // Once the process has ended, its registration no longer holds the file.
    EXPECT_EQ(CanOpenExclusively(file), VFileHold::Free);
}

TEST_F(FileHolders, MissingFileIsRetriedOnceThenFree)
{
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(CanOpenExclusively(Path(QStringLiteral("missing.doc"))), VFileHold::Free);
    // The lower limit shows that the call paused before giving its answer and did not settle for
    // the first failed look.
    EXPECT_GE(timer.elapsed(), 900);
}

} // namespace
