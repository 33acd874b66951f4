#include "vfileio.h"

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
    {
        VFileIO out;
        ASSERT_EQ(out.Open(path, VFileOpen::CreateAlways, VFileOpen::GenericWrite, VFileOpen::ShareRead), 0);
        out.Put(int32_t(42));
        out.PutString(QStringLiteral("Сервер"));
        out.PutArray(QList<int32_t>{1, 2, 3});
        EXPECT_EQ(out.Close(), 0);
    }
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

TEST_F(VFileIOTest, OpenAlwaysKeepsTheOldTail)
{
    const QString path = Path("tail.bin");
    ASSERT_TRUE(TestEnv::WriteFile(path, QByteArray("ABCDEFGH")));
    VFileIO out;
    ASSERT_EQ(out.Open(path, VFileOpen::OpenAlways, VFileOpen::GenericWrite, VFileOpen::ShareRead), 0);
    out.PutBytes("xy", 2);
    out.Close();
    EXPECT_EQ(TestEnv::ReadFile(path), QByteArray("xyCDEFGH"));

    VFileIO created;
    ASSERT_EQ(created.Open(Path("new.bin"), VFileOpen::OpenAlways, VFileOpen::GenericWrite, 0), 0);
    created.Close();
    EXPECT_TRUE(QFile::exists(Path("new.bin")));
}

TEST_F(VFileIOTest, StateErrorsAndTheirTexts)
{
    VFileIO file;
    file.SetThrowOnError(0);
    int32_t waiting = -1;
    EXPECT_EQ(file.CheckData(&waiting), VIOErrors::FileNotOpened);
    EXPECT_EQ(file.ErrorText(), QStringLiteral("VNetFileIO::CheckData(): File not opened"));
    EXPECT_EQ(file.PutBytes("a", 1), VIOErrors::FileNotOpened);
    EXPECT_EQ(file.ErrorText(), QStringLiteral("VNetFileIO::Send(): File not opened"));

    const QString path = Path("empty.bin");
    ASSERT_EQ(file.Open(path, VFileOpen::CreateNew, VFileOpen::GenericRead | VFileOpen::GenericWrite, 0), 0);
    EXPECT_EQ(file.Open(path, VFileOpen::OpenExisting, VFileOpen::GenericRead, 0), VIOErrors::FileAlreadyOpened);
    EXPECT_EQ(file.ErrorText(), QStringLiteral("VNetFileIO::Open(): File already opened"));
    EXPECT_EQ(file.CheckData(&waiting), 0);
    EXPECT_EQ(waiting, 0);
    file.PutBytes("a", 1);
    EXPECT_EQ(file.CheckData(&waiting), 0);
    EXPECT_EQ(waiting, 1);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(file.Close(), VIOErrors::FileNotOpened);
    EXPECT_EQ(file.ErrorText(), QStringLiteral("VNetFileIO::Close(): File not opened"));

    EXPECT_EQ(file.Open(Path("missing.bin"), VFileOpen::OpenExisting, VFileOpen::GenericRead, 0), ENOENT);
    EXPECT_EQ(file.ErrorText(), QStringLiteral("VNetFileIO::Open()->CreateFile(): No such file or directory"));
    EXPECT_EQ(file.Open(path, VFileOpen::CreateNew, VFileOpen::GenericWrite, 0), EEXIST);
}

TEST_F(VFileIOTest, ProgressPhasesAroundEachTransfer)
{
    QList<int32_t> phases;
    VFileIO file;
    file.SetProgressCallback([&](int32_t phase) { phases.append(phase); });
    ASSERT_EQ(file.Open(Path("p.bin"), VFileOpen::CreateAlways, VFileOpen::GenericRead | VFileOpen::GenericWrite, 0), 0);
    file.Put(int32_t(1));
    EXPECT_EQ(phases, (QList<int32_t>{7, 8}));
    file.Close();
    file.Open(Path("p.bin"), VFileOpen::OpenExisting, VFileOpen::GenericRead, 0);
    int32_t value;
    file.Get(value);
    EXPECT_EQ(phases, (QList<int32_t>{7, 8, 5, 6}));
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
