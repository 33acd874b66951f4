// The one writer itself: what a replaced file keeps, what it refuses, and
// that every failing step leaves the old file whole.

#include "vconfinedfolder.h"
#include "vfilereader.h"
#include "vfilewriter.h"

#include "testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct stat StatOf(const QString &path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

// Removes the fault hook whatever way a test ends.
struct FaultScope
{
    explicit FaultScope(std::function<int(VFileStep, const QString &)> hook)
    {
        VFileWriter::SetFaultHookForTests(std::move(hook));
    }
    ~FaultScope() { VFileWriter::SetFaultHookForTests({}); }
};

class FileWriterTest : public ::testing::Test
{
protected:
    QString dir = TestEnv::MakeDir(QStringLiteral("writer"));
    QString Path(const QString &name) const { return dir + QLatin1Char('/') + name; }
    // Every name in the folder: a temporary file left behind shows here.
    QStringList Names() const
    {
        return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
};

// A team's copy in a shared folder: its mode and its group survive a
// rewrite (the writer runs as someone who may give the group); a new file
// gets the mode the caller asks for a new file, or the umask's.
TEST_F(FileWriterTest, AReplacedFileKeepsItsModeAndGroupANewOneGetsTheNewFileMode)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file a group of another needs root";
    const gid_t team = 4242;
    const QString shared = Path(QStringLiteral("team.txt"));
    ASSERT_TRUE(TestEnv::WriteFile(shared, "old"));
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), uid_t(-1), team), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 02770), 0);

    struct Case
    {
        const char *what;
        std::function<VWriteResult()> write;
    };
    const Case cases[] = {
        {"whole file by path", [&] { return VFileWriter::WriteFile(shared, "new"); }},
        {"piece by piece, new-file mode asked",
         [&] {
             VSafeFile file(shared);
             file.SetNewFileMode(0600);
             if (!file.open(QIODevice::WriteOnly))
                 return VWriteResult{file.Error()};
             file.write("ne");
             file.write("w");
             return file.Commit(VWriteDurability::Flushed);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.write().Ok());
        EXPECT_EQ(TestEnv::ReadFile(shared), QByteArray("new"));
        const struct stat info = StatOf(shared);
        EXPECT_EQ(info.st_gid, team);
        EXPECT_EQ(info.st_mode & 07777, 02770u);
    }

    // A group the user may not give: the file is still written, in the
    // user's own group.
    {
        FaultScope faults([](VFileStep step, const QString &) { return step == VFileStep::Chown ? EPERM : 0; });
        ASSERT_TRUE(VFileWriter::WriteFile(shared, "newer").Ok());
    }
    EXPECT_EQ(TestEnv::ReadFile(shared), QByteArray("newer"));
    EXPECT_EQ(StatOf(shared).st_gid, ::getegid());

    const QString fresh = Path(QStringLiteral("fresh.txt"));
    VSafeFile file(fresh);
    file.SetNewFileMode(0600);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.Commit().Ok());
    EXPECT_EQ(StatOf(fresh).st_mode & 07777, 0600u);
    ASSERT_TRUE(VFileWriter::WriteFile(Path(QStringLiteral("plain.txt")), "x").Ok());
    EXPECT_EQ(StatOf(Path(QStringLiteral("plain.txt"))).st_mode & 07777, VFileWriter::NewFileMode());
}

// A link put at the target is replaced by the file, never written through;
// a folder there, or a name that is a path, is refused.
TEST_F(FileWriterTest, ALinkAtTheTargetIsReplacedAndANameThatIsNotPlainIsRefused)
{
    const QString victim = TestEnv::MakeDir(QStringLiteral("victim")) + QStringLiteral("/keys");
    ASSERT_TRUE(TestEnv::WriteFile(victim, "victim"));
    const QString link = Path(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(victim, link));
    ASSERT_TRUE(VFileWriter::WriteFile(link, "mine").Ok());
    EXPECT_EQ(TestEnv::ReadFile(victim), QByteArray("victim"));
    EXPECT_TRUE(S_ISREG(StatOf(link).st_mode));
    EXPECT_EQ(TestEnv::ReadFile(link), QByteArray("mine"));

    ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("sub")));
    ASSERT_TRUE(TestEnv::WriteFile(Path(QStringLiteral("sub/inner.txt")), "inner"));
    VConfinedFolder folder;
    ASSERT_TRUE(folder.Open(dir, dir));
    struct Case
    {
        QString name;
        int error;
    };
    const Case cases[] = {
        {QStringLiteral("sub/inner.txt"), EINVAL},
        {QStringLiteral("../escape.txt"), EINVAL},
        {QStringLiteral(".."), EINVAL},
        {QStringLiteral("."), EINVAL},
        {QString(), ENOENT},
        {QStringLiteral("sub"), EISDIR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(VFileWriter::WriteFileAt(folder.Descriptor(), c.name, "x").error, c.error);
        EXPECT_EQ(folder.WriteFile(c.name, "x").error, c.error);
    }
    EXPECT_EQ(TestEnv::ReadFile(Path(QStringLiteral("sub/inner.txt"))), QByteArray("inner"));
    EXPECT_FALSE(QFile::exists(TestEnv::Root() + QStringLiteral("/escape.txt")));
}

// Every step of a commit failing in turn (a counter picks the step):
// the old file stays byte for byte, no temporary file is left, and the
// caller gets the system's own reason. Past the last step the write holds.
TEST_F(FileWriterTest, AFailureAtAnyStepLeavesTheOldFileWholeAndTellsItsReason)
{
    const QString target = Path(QStringLiteral("data.bin"));
    for (const VWriteDurability durability : {VWriteDurability::Synced, VWriteDurability::Flushed}) {
        for (int failAt = 0;; ++failAt) {
            SCOPED_TRACE(failAt);
            ASSERT_TRUE(TestEnv::WriteFile(target, "old content"));
            // Another group, so that the group step is taken too (root
            // gives any; others may only have their own).
            if (::geteuid() == 0)
                ASSERT_EQ(::chown(QFile::encodeName(target).constData(), uid_t(-1), 4242), 0);
            int step = 0;
            QList<VFileStep> failed;
            VWriteResult result;
            {
                FaultScope faults([&](VFileStep at, const QString &) {
                    if (step++ != failAt)
                        return 0;
                    failed.append(at);
                    return at == VFileStep::Write ? ENOSPC : EIO;
                });
                VSafeFile file(target);
                if (file.open(QIODevice::WriteOnly)) {
                    file.write("new ");
                    file.write("content");
                }
                result = file.Commit(durability);
            }
            if (failed.isEmpty()) {
                ASSERT_TRUE(result.Ok());
                EXPECT_EQ(TestEnv::ReadFile(target), QByteArray("new content"));
                EXPECT_EQ(Names(), QStringList{QStringLiteral("data.bin")});
                // Open, two writes, group, mode, (sync,) close, rename.
                EXPECT_EQ(failAt, (::geteuid() == 0 ? 7 : 6) + (durability == VWriteDurability::Synced ? 1 : 0));
                break;
            }
            EXPECT_EQ(result.error, failed.first() == VFileStep::Write ? ENOSPC : EIO);
            EXPECT_EQ(TestEnv::ReadFile(target), QByteArray("old content"));
            EXPECT_EQ(Names(), QStringList{QStringLiteral("data.bin")});
            ASSERT_LT(failAt, 20);
        }
    }
}

// What some FAT drivers answer a change of mode with: the file is still
// written. A group refused the same way too.
TEST_F(FileWriterTest, AFileSystemThatRefusesModesStillTakesTheFile)
{
    const QString target = Path(QStringLiteral("fat.txt"));
    for (const int refusal : {EPERM, ENOSYS, EOPNOTSUPP}) {
        SCOPED_TRACE(refusal);
        ASSERT_TRUE(TestEnv::WriteFile(target, "old"));
        FaultScope faults([&](VFileStep step, const QString &) {
            return step == VFileStep::Chmod || step == VFileStep::Chown ? refusal : 0;
        });
        EXPECT_TRUE(VFileWriter::WriteFile(target, "new").Ok());
        EXPECT_EQ(TestEnv::ReadFile(target), QByteArray("new"));
        VSafeFile secret(Path(QStringLiteral("secret.txt")));
        secret.SetMode(0600);
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        // Made private from the start: nothing wider to refuse.
        EXPECT_TRUE(secret.Commit().Ok());
    }
}

// Synced is forced to the disk: a sync that fails fails the write; a
// flushed write never asks for one. A write dropped without its commit
// leaves nothing behind.
TEST_F(FileWriterTest, SyncedWritesAreForcedToTheDiskAndADroppedWriteLeavesNothing)
{
    const QString target = Path(QStringLiteral("key.bin"));
    ASSERT_TRUE(TestEnv::WriteFile(target, "old"));
    QList<VFileStep> steps;
    {
        FaultScope faults([&](VFileStep step, const QString &) {
            steps.append(step);
            return step == VFileStep::Sync ? EIO : 0;
        });
        EXPECT_EQ(VFileWriter::WriteFile(target, "new", VWriteDurability::Synced).error, EIO);
        EXPECT_EQ(TestEnv::ReadFile(target), QByteArray("old"));
        steps.clear();
        EXPECT_TRUE(VFileWriter::WriteFile(target, "new", VWriteDurability::Flushed).Ok());
        EXPECT_FALSE(steps.contains(VFileStep::Sync));
    }
    {
        VSafeFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("never committed");
        EXPECT_EQ(Names().size(), 2);
    }
    EXPECT_EQ(TestEnv::ReadFile(target), QByteArray("new"));
    EXPECT_EQ(Names(), QStringList{QStringLiteral("key.bin")});

    // A copy reports the reason of the read that failed, not a guess.
    VSafeFile copy(Path(QStringLiteral("copy.bin")));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    const int folder = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(copy.WriteFrom(folder), EISDIR);
    ::close(folder);
    EXPECT_EQ(copy.Commit().error, EISDIR);
}

// An append holds the file locked until its record is down or cut back, so
// another appender's record never goes with a cut; a failed or unsynced
// record is cut back whole.
TEST_F(FileWriterTest, AnAppendHoldsTheFileLockedAndCutsBackOnlyItsOwnRecord)
{
    const QString log = Path(QStringLiteral("audit.log"));
    ASSERT_TRUE(TestEnv::WriteFile(log, "first\n"));
    int other = -1;
    bool lockedOut = false;
    {
        FaultScope faults([&](VFileStep step, const QString &) {
            if (step != VFileStep::Write)
                return 0;
            other = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
            lockedOut = ::flock(other, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            ::close(other);
            return 0;
        });
        ASSERT_TRUE(VFileWriter::AppendToFile(log, "second\n").Ok());
    }
    EXPECT_TRUE(lockedOut);
    EXPECT_EQ(TestEnv::ReadFile(log), QByteArray("first\nsecond\n"));

    for (const VFileStep failing : {VFileStep::Write, VFileStep::Sync}) {
        FaultScope faults([&](VFileStep step, const QString &) { return step == failing ? ENOSPC : 0; });
        EXPECT_EQ(VFileWriter::AppendToFile(log, "third\n", VWriteDurability::Synced).error, ENOSPC);
        EXPECT_EQ(TestEnv::ReadFile(log), QByteArray("first\nsecond\n"));
    }
}

class ConfinedFolderTest : public FileWriterTest
{
protected:
    void TearDown() override { VConfinedFolder::SetOpenat2RefusalForTests(0); }
};

// The folder opened with the kernel's own walk and, where a sandbox or an
// older kernel refuses that call, one part at a time: a link on the way
// and a folder not beneath the root are refused either way, and missing
// folders are made on the way when asked.
TEST_F(ConfinedFolderTest, ALinkOnTheWayOrAWayOutIsRefusedWithOrWithoutTheKernelsWalk)
{
    const QString root = Path(QStringLiteral("root"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/a/b")));
    const QString outside = TestEnv::MakeDir(QStringLiteral("outside"));
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/a/link")));

    for (const int refusal : {0, ENOSYS, EPERM, E2BIG}) {
        SCOPED_TRACE(refusal);
        VConfinedFolder::SetOpenat2RefusalForTests(refusal);
        VConfinedFolder folder;
        EXPECT_TRUE(folder.Open(root, root + QStringLiteral("/a/b")));
        EXPECT_TRUE(folder.WriteFile(QStringLiteral("f.txt"), "x").Ok());

        EXPECT_FALSE(folder.Open(root, root + QStringLiteral("/a/link")));
        // The part-by-part walk meets the link as a name that is no folder.
        EXPECT_EQ(folder.Error(), refusal == 0 ? ELOOP : ENOTDIR);
        EXPECT_TRUE(VConfinedFolder::IsLeadingOut(folder.Error()));
        EXPECT_FALSE(folder.Open(root, root + QStringLiteral("/a/link/deeper"), true));
        EXPECT_TRUE(VConfinedFolder::IsLeadingOut(folder.Error()));
        EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("/deeper")));
        EXPECT_FALSE(folder.Open(root, outside));
        EXPECT_EQ(folder.Error(), EXDEV);
        EXPECT_FALSE(folder.Open(root, root + QStringLiteral("/../outside")));
        EXPECT_EQ(folder.Error(), EXDEV);
        // A root reached through a link was not given as checked.
        EXPECT_FALSE(folder.Open(root + QStringLiteral("/a/link"), root + QStringLiteral("/a/link")));
        EXPECT_TRUE(VConfinedFolder::IsLeadingOut(folder.Error()));

        const QString made = root + QStringLiteral("/new%1/x/y").arg(refusal);
        EXPECT_TRUE(folder.Open(root, made, true));
        EXPECT_TRUE(QFileInfo(made).isDir());
    }
}

// A file below the folder opened (a picture a page names beside it) is
// read only where no link lies on the way and the name climbs nowhere,
// with the kernel's walk or without it.
TEST_F(ConfinedFolderTest, AFileBelowIsReadOnlyWhereNoLinkLiesOnTheWayAndNoNameClimbsOut)
{
    const QString root = Path(QStringLiteral("page"));
    ASSERT_TRUE(TestEnv::WriteFile(root + QStringLiteral("/f.txt"), "page"));
    ASSERT_TRUE(TestEnv::WriteFile(root + QStringLiteral("/sub/deep/inner.txt"), "inner"));
    const QString outside = TestEnv::MakeDir(QStringLiteral("users-own"));
    ASSERT_TRUE(TestEnv::WriteFile(outside + QStringLiteral("/own.txt"), "own"));
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/sub/link")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/own.txt"), root + QStringLiteral("/own.txt")));
    struct Case
    {
        const char *relative;
        VReadResult::Outcome outcome;
        const char *bytes;
    };
    const Case cases[] = {
        {"f.txt", VReadResult::Done, "page"},
        {"sub/deep/inner.txt", VReadResult::Done, "inner"},
        {"./sub//deep/inner.txt", VReadResult::Done, "inner"},
        {"own.txt", VReadResult::NotRegular, ""},
        {"sub/link/own.txt", VReadResult::NotRegular, ""},
        {"sub/deep", VReadResult::NotRegular, ""},
        {"../users-own/own.txt", VReadResult::Failed, ""},
        {"sub/../f.txt", VReadResult::Failed, ""},
        {"missing.txt", VReadResult::Failed, ""},
    };
    for (const int refusal : {0, ENOSYS}) {
        VConfinedFolder::SetOpenat2RefusalForTests(refusal);
        VConfinedFolder folder;
        ASSERT_TRUE(folder.Open(dir, root));
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.relative << " " << refusal);
            const VReadResult read = VFileReader::ReadRegularFileIn(folder, QString::fromLatin1(c.relative), 100);
            EXPECT_EQ(read.outcome, c.outcome) << read.error;
            EXPECT_EQ(read.bytes, QByteArray(c.bytes));
        }
        int error = 0;
        EXPECT_LT(folder.OpenFileBelowForReading(outside + QStringLiteral("/own.txt"), &error), 0);
        EXPECT_EQ(error, EXDEV);
    }
}

// The calls on one name take a name, never a path: a separator would reach
// past the folder opened.
TEST_F(ConfinedFolderTest, EveryCallOnANameRefusesASeparator)
{
    ASSERT_TRUE(TestEnv::WriteFile(Path(QStringLiteral("sub/inner.txt")), "inner"));
    ASSERT_TRUE(TestEnv::WriteFile(Path(QStringLiteral("own.txt")), "own"));
    VConfinedFolder folder;
    ASSERT_TRUE(folder.Open(dir, dir));
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1000000000);
    for (const QString &name : {QStringLiteral("sub/inner.txt"), QStringLiteral("../writer/own.txt"),
                                QStringLiteral("./own.txt")}) {
        SCOPED_TRACE(name.toStdString());
        int error = 0;
        EXPECT_EQ(folder.Mode(name, &error), 0u);
        EXPECT_EQ(error, EINVAL);
        EXPECT_FALSE(folder.FileStatus(name));
        EXPECT_EQ(folder.SetReadOnly(name, true), EINVAL);
        EXPECT_EQ(folder.SetModified(name, when), EINVAL);
        EXPECT_EQ(folder.Rename(name, QStringLiteral("moved.txt")), EINVAL);
        EXPECT_EQ(folder.Rename(QStringLiteral("own.txt"), name), EINVAL);
        EXPECT_EQ(folder.Link(name, QStringLiteral("linked.txt")), EINVAL);
        EXPECT_EQ(folder.Remove(name), EINVAL);
    }
    EXPECT_EQ(TestEnv::ReadFile(Path(QStringLiteral("sub/inner.txt"))), QByteArray("inner"));
    EXPECT_EQ(TestEnv::ReadFile(Path(QStringLiteral("own.txt"))), QByteArray("own"));
    EXPECT_NE(StatOf(Path(QStringLiteral("own.txt"))).st_mode & S_IWUSR, 0u);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("own.txt")});

    // Plain names work, and the mark given back follows the new-file rule.
    EXPECT_EQ(folder.SetReadOnly(QStringLiteral("own.txt"), true), 0);
    EXPECT_EQ(StatOf(Path(QStringLiteral("own.txt"))).st_mode & 0777, 0444u & VFileWriter::NewFileMode());
    EXPECT_EQ(folder.SetReadOnly(QStringLiteral("own.txt"), false), 0);
    EXPECT_EQ(StatOf(Path(QStringLiteral("own.txt"))).st_mode & 0777, VFileWriter::NewFileMode());
    EXPECT_EQ(folder.Link(QStringLiteral("own.txt"), QStringLiteral("own.BAK")), 0);
    EXPECT_EQ(StatOf(Path(QStringLiteral("own.BAK"))).st_ino, StatOf(Path(QStringLiteral("own.txt"))).st_ino);
}

} // namespace
