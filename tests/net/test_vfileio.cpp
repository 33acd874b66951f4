#include "vfileio.h"

#include "vbufferio.h"

#include "testenv.h"

#include <gtest/gtest.h>

#include <QList>

namespace {

class VFileIOTest : public ::testing::Test
{
protected:
    QString dir = TestEnv::MakeDir();
    QString Path(const char *name) const { return dir + QLatin1Char('/') + QLatin1String(name); }
};

TEST_F(VFileIOTest, ValuesWrittenAreReadBack)
{
    const QString path = Path("cache.bin");
    VBufferIO out;
    out.Put(int32_t(42));
    out.PutString(QStringLiteral("Сервер"));
    out.PutArray(QList<int32_t>{1, 2, 3});
    ASSERT_TRUE(TestEnv::WriteFile(path, out.Bytes()));
    VFileIO in;
    ASSERT_EQ(in.Open(path, VFileOpen::OpenExisting, VFileOpen::GenericRead, VFileOpen::ShareRead), 0);
    int32_t value = 0;
    QString text;
    QList<int32_t> list;
    in.Get(value);
    in.GetString(text);
    in.GetArray(list);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(text, QStringLiteral("Сервер"));
    EXPECT_EQ(list, (QList<int32_t>{1, 2, 3}));
    // The end of the file ends a list of records with this failure.
    in.SetThrowOnError(0);
    EXPECT_EQ(in.Get(value), VIOErrors::CantReceiveBlock);
}

TEST_F(VFileIOTest, ReadingPastTheEndFails)
{
    const QString path = Path("short.bin");
    ASSERT_TRUE(TestEnv::WriteFile(path, QByteArray("\x01\x02", 2)));
    VFileIO in;
    ASSERT_EQ(in.Open(path, VFileOpen::OpenExisting, VFileOpen::GenericRead, VFileOpen::ShareRead), 0);
    in.SetThrowOnError(0);
    int32_t value = 0;
    EXPECT_EQ(in.Get(value), VIOErrors::CantReceiveBlock);
    EXPECT_EQ(in.ErrorText(), QStringLiteral("VIO::Get( TClass )->VNetFileIO::Recv(): Can't receive data block"));
}

// The stream only reads: a file is never made nor written through it (the
// caches write theirs whole through the one writer).
TEST_F(VFileIOTest, TheStreamOnlyReadsAnExistingFile)
{
    const QString path = Path("kept.bin");
    ASSERT_TRUE(TestEnv::WriteFile(path, QByteArray("ABCDEFGH")));
    struct Case
    {
        uint32_t disposition;
        uint32_t access;
    };
    const Case refused[] = {
        {VFileOpen::OpenAlways, VFileOpen::GenericWrite},
        {VFileOpen::CreateAlways, VFileOpen::GenericWrite},
        {VFileOpen::TruncateExisting, VFileOpen::GenericRead | VFileOpen::GenericWrite},
        {VFileOpen::OpenExisting, VFileOpen::GenericWrite},
        {VFileOpen::CreateNew, VFileOpen::GenericRead},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.disposition);
        VFileIO file;
        file.SetThrowOnError(0);
        EXPECT_EQ(file.Open(path, c.disposition, c.access, 0), EINVAL);
        EXPECT_EQ(file.Open(Path("new.bin"), c.disposition, c.access, 0), EINVAL);
        EXPECT_FALSE(file.IsFileOpen());
    }
    EXPECT_EQ(TestEnv::ReadFile(path), QByteArray("ABCDEFGH"));
    EXPECT_FALSE(QFile::exists(Path("new.bin")));

    VFileIO file;
    file.SetThrowOnError(0);
    EXPECT_EQ(file.PutBytes("a", 1), VIOErrors::FileNotOpened);
    EXPECT_EQ(file.ErrorText(), QStringLiteral("VNetFileIO::Send(): File not opened"));
    int32_t waiting = -1;
    EXPECT_EQ(file.CheckData(&waiting), VIOErrors::FileNotOpened);
    EXPECT_EQ(file.ErrorText(), QStringLiteral("VNetFileIO::CheckData(): File not opened"));
    ASSERT_EQ(file.Open(path, VFileOpen::OpenExisting, VFileOpen::GenericRead, VFileOpen::ShareRead), 0);
    EXPECT_EQ(file.Open(path, VFileOpen::OpenExisting, VFileOpen::GenericRead, 0), VIOErrors::FileAlreadyOpened);
    EXPECT_EQ(file.ErrorText(), QStringLiteral("VNetFileIO::Open(): File already opened"));
    EXPECT_EQ(file.PutBytes("xy", 2), EBADF);
    EXPECT_EQ(file.CheckData(&waiting), 0);
    EXPECT_EQ(waiting, 1);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(file.Close(), VIOErrors::FileNotOpened);
    EXPECT_EQ(file.ErrorText(), QStringLiteral("VNetFileIO::Close(): File not opened"));
    EXPECT_EQ(TestEnv::ReadFile(path), QByteArray("ABCDEFGH"));

    ASSERT_TRUE(TestEnv::WriteFile(Path("empty.bin"), QByteArray()));
    ASSERT_EQ(file.Open(Path("empty.bin"), VFileOpen::OpenExisting, VFileOpen::GenericRead, 0), 0);
    EXPECT_EQ(file.CheckData(&waiting), 0);
    EXPECT_EQ(waiting, 0);
    file.Close();
    EXPECT_EQ(file.Open(Path("missing.bin"), VFileOpen::OpenExisting, VFileOpen::GenericRead, 0), ENOENT);
    EXPECT_EQ(file.ErrorText(), QStringLiteral("VNetFileIO::Open()->CreateFile(): No such file or directory"));
}

TEST_F(VFileIOTest, ProgressPhasesAroundEachRead)
{
    QList<int32_t> phases;
    ASSERT_TRUE(TestEnv::WriteFile(Path("p.bin"), QByteArray(4, '\1')));
    VFileIO file;
    file.SetProgressCallback([&](int32_t phase) { phases.append(phase); });
    file.Open(Path("p.bin"), VFileOpen::OpenExisting, VFileOpen::GenericRead, 0);
    int32_t value;
    file.Get(value);
    EXPECT_EQ(phases, (QList<int32_t>{5, 6}));
}

TEST_F(VFileIOTest, LengthsLargerThanTheRestOfTheFileFail)
{
    // A damaged cache file announcing a 100 MB string must not make us allocate it.
    const QString path = Path("damaged.bin");
    ASSERT_TRUE(TestEnv::WriteFile(path, QByteArray::fromHex("00e1f505") + QByteArray("abc")));
    VFileIO in;
    in.SetThrowOnError(0);
    ASSERT_EQ(in.Open(path, VFileOpen::OpenExisting, VFileOpen::GenericRead, 0), 0);
    QString text;
    EXPECT_EQ(in.GetString(text), VIOErrors::BadLength);
}

} // namespace
