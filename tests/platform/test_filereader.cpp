/*
 * Fills one folder with regular files, a FIFO, links and a bound socket, then runs one table
 * through both ways of reading: the call that returns the bytes under a limit, and the call that
 * hands back an open file. The outcome expected of the first decides whether the second must open.
 * A wait on the FIFO or an endless read of /dev/zero would show as a test that hangs, not as a
 * failed comparison.
 */
#include "vfilereader.h"

#include "testenv.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Every kind of name a file from outside can turn out to be. Whatever it is,
// the call returns at once: a FIFO without a writer is never waited for and
// a device never read.
TEST(FileReaderTest, OnlyRegularFilesAreReadAndNothingElseIsWaitedFor)
{
    const QString folder = TestEnv::MakeDir(QStringLiteral("reader"));
    ASSERT_TRUE(TestEnv::WriteFile(folder + QStringLiteral("/page.htm"), "<p>страница</p>"));
    ASSERT_TRUE(TestEnv::WriteFile(folder + QStringLiteral("/empty.txt"), {}));
    ASSERT_TRUE(TestEnv::WriteFile(folder + QStringLiteral("/big.bin"), QByteArray(4097, 'x')));
    const QByteArray fifo = QFile::encodeName(folder + QStringLiteral("/fifo"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/page.htm"), folder + QStringLiteral("/link.htm")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), folder + QStringLiteral("/zero.htm")));
    // bind alone makes the socket's name in the folder; nothing has to listen on it, as the name
    // only has to exist.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(folder + QStringLiteral("/socket"));
    // sun_path is a short fixed array, so a long temporary path would overflow it in the memcpy
    // below. The strict comparison leaves room for the terminating zero, which the zeroed struct
    // supplies.
    ASSERT_LT(size_t(socketPath.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);

    // big.bin holds 4097 bytes, so a limit of 4097 takes it and 4096 does not: the limit itself is
    // allowed, and a file over it gives no bytes rather than its first 4096.
    const struct
    {
        QString path;
        qint64 limit;
        VReadResult::Outcome outcome;
        QByteArray bytes;
    } cases[] = {
        {folder + QStringLiteral("/page.htm"), 1024, VReadResult::Done, QByteArray("<p>страница</p>")},
        {folder + QStringLiteral("/empty.txt"), 1024, VReadResult::Done, {}},
        {folder + QStringLiteral("/big.bin"), 4097, VReadResult::Done, QByteArray(4097, 'x')},
        {folder + QStringLiteral("/big.bin"), 4096, VReadResult::TooLarge, {}},
        {folder + QStringLiteral("/fifo"), 1024, VReadResult::NotRegular, {}},
        {QStringLiteral("/dev/zero"), 1024, VReadResult::NotRegular, {}},
        {QStringLiteral("/dev/null"), 1024, VReadResult::NotRegular, {}},
        {folder + QStringLiteral("/socket"), 1024, VReadResult::NotRegular, {}},
        {folder, 1024, VReadResult::NotRegular, {}},
        // A link is not followed, whether to a regular file or to a device.
        {folder + QStringLiteral("/link.htm"), 1024, VReadResult::NotRegular, {}},
        {folder + QStringLiteral("/zero.htm"), 1024, VReadResult::NotRegular, {}},
        {folder + QStringLiteral("/missing"), 1024, VReadResult::Failed, {}},
        {QString(), 1024, VReadResult::Failed, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const VReadResult read = VFileReader::ReadRegularFile(c.path, c.limit);
        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.bytes, c.bytes);
        VReadResult why;
        const std::unique_ptr<QFile> file = VFileReader::OpenRegularFile(c.path, &why);
        // OpenRegularFile takes no limit, so a file too large for the read above still opens here.
        const bool opens = c.outcome == VReadResult::Done || c.outcome == VReadResult::TooLarge;
        EXPECT_EQ(file != nullptr, opens);
        EXPECT_EQ(why.Ok(), opens);
        if (file) {
            EXPECT_TRUE(file->isOpen());
            EXPECT_EQ(file->readAll().size(), QFile(c.path).size());
        }
    }
    EXPECT_EQ(VFileReader::ReadRegularFile(folder + QStringLiteral("/missing"), 10).error, ENOENT);
    ::close(listener);
}

} // namespace
