// The server against clients that die mid-transfer or send garbage, and the
// tessivo-server program itself.

#include "serverfixture.h"

#include "testenv.h"
#include "varchive.h"
#include "vconnectionprofile.h"
#include "vprofiletransport.h"
#include "vioexception.h"
#include "vsqlite.h"
#include "vuploadheader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QThread>

#include <functional>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In the tests below the client that breaks off or sends bad data comes over kTcp, while the
// bystander who must go on being served uses kPipe.
const TestTransport kTcp{"TcpPlain", false, false};
const TestTransport kPipe{"Pipe", true, false};

// Polls every 5 ms, testing the condition before the clock, so it runs at least once and gets a
// last try after the final sleep. The clock is read only between calls: a condition that itself
// blocks can overrun the limit by as long as it blocks.
bool WaitFor(const std::function<bool()> &condition, int milliseconds = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QThread::msleep(5);
    }
    return true;
}

// The connection was closed by the server.
bool ClosedByServer(VNetIO &io)
{
    // Tells closure by trying to read one word. A word that does arrive counts as an answer and is
    // consumed, so call this only when nothing more is due on the connection; an error with any
    // other code also gives false.
    try {
        int32_t word = 0;
        io.Get(word);
        return false;
    } catch (const VIOException &error) {
        return error.Code() == VIOErrors::ConnectionClosed;
    }
}

// Looks in the folder called folderName under the first root and hands that folder back through
// the last parameter. It uses EXPECT because gtest's ASSERT macros need a function returning void,
// so a failed lookup is recorded and the remaining steps still run.
int32_t FindDocument(TestClient &client, const QString &folderName, const QString &name, int32_t &folder)
{
    VFolderRecordArray roots;
    EXPECT_TRUE(client.session->GetSubFolders(-1, roots, client.status));
    int32_t contracts = -1;
    EXPECT_TRUE(client.session->FindFolderByName(roots.constFirst().GetHFolder(), folderName, contracts, client.status));
    folder = contracts;
    int32_t doc = -1;
    EXPECT_TRUE(client.session->FindDocumentByName(contracts, name, doc, client.status));
    return doc;
}

QByteArray Download(TestClient &client, int32_t doc)
{
    QTemporaryFile file;
    EXPECT_TRUE(file.open());
    EXPECT_TRUE(client.session->GetDocumentFile(doc, 0, file, client.status));
    // The download leaves the file position at its end, so without going back to the start readAll
    // would return nothing. The temporary file is deleted when it goes out of scope.
    file.seek(0);
    return file.readAll();
}

// Takes the document's record and content as a baseline, stops an upload part way, and compares
// both again through a second connection, once while the upload hangs and once after its
// connection is gone.
TEST(ServerRobustnessTest, AClientDyingMidUploadLeavesTheDocumentAsItWasWhileOthersAreServed)
{
    ServerFixture fixture;
    auto writer = fixture.Login(kTcp, QStringLiteral("admin"));
    ASSERT_TRUE(writer->status.Succeeded());
    auto reader = fixture.Login(kPipe, QStringLiteral("ivanov"));
    ASSERT_TRUE(reader->status.Succeeded());
    int32_t folder = -1;
    const int32_t doc = FindDocument(*reader, QStringLiteral("Приказы"), QStringLiteral("Приказ об отпусках"), folder);
    VDocumentRecord before;
    ASSERT_TRUE(reader->session->GetDocument(doc, 0, before, reader->status));
    const QByteArray contentBefore = Download(*reader, doc);

    // The writer announces a 1 MiB upload and sends two of its eight blocks.
    VNetIO &io = *writer->io;
    // The upload is spoken by hand on the raw transport, since a session call would run the whole
    // exchange and could not be stopped in the middle.
    VUploadHeader header;
    header.document.MakeDocument(doc, 0);
    // 8 * 131072 is 1048576 bytes. The two blocks sent below make 262144, so the server is still
    // owed 786432 when the connection goes away.
    header.total = 8 * 131072;
    io.Put(int32_t(212));
    io.Put(header);
    int32_t word = 0;
    // The server answers the header with 1 before the first block may follow; any other word means
    // the upload was not accepted and the rest of the test would prove nothing.
    io.Get(word);
    ASSERT_EQ(word, 1);
    const QByteArray block(131072, 'w');
    for (int i = 0; i < 2; ++i) {
        io.PutBytes(block.constData(), block.size());
        // Blocks go in lockstep, one acknowledgement for each. After the second 1 the server has
        // taken both blocks, so the upload is really under way when the reader's requests come.
        io.Get(word);
        ASSERT_EQ(word, 1);
    }
    const QString incoming = VArchive(fixture.DataFolder()).UploadFolder();

    // Meanwhile the others are served as usual.
    EXPECT_EQ(Download(*reader, doc), contentBefore);
    VDocumentRecordArray listed;
    ASSERT_TRUE(reader->session->GetFolderDocumentList(folder, listed, reader->status));
    EXPECT_FALSE(listed.isEmpty());

    // The writer dies: its socket closes under the server's feet.
    writer->io.reset();
    // The server notices the closed socket in its own time, so the emptying of the upload folder
    // is waited for rather than checked once. The comparisons that follow must come after this,
    // when the broken upload has been dealt with.
    ASSERT_TRUE(WaitFor([&] { return QDir(incoming).entryList(QDir::Files).isEmpty(); }));
    VDocumentRecord after;
    ASSERT_TRUE(reader->session->GetDocument(doc, 0, after, reader->status));
    EXPECT_TRUE(after.SameWireFields(before));
    EXPECT_EQ(Download(*reader, doc), contentBefore);
    QList<VVersionRecord> versions;
    ASSERT_TRUE(reader->session->GetVersions(doc, versions, reader->status));
    // A partial upload must not add a version: the document still has its three.
    EXPECT_EQ(versions.size(), 3);
}

// Sends each kind of bad input on a connection of its own and expects that connection to close,
// then has a steady client make a request to show that the server still serves others. Two
// requests that are merely refused come last, and there the connection has to survive.
TEST(ServerRobustnessTest, GarbageEndsOnlyTheConnectionThatSentIt)
{
    ServerFixture fixture;
    auto steady = fixture.Login(kPipe, QStringLiteral("ivanov"));
    ASSERT_TRUE(steady->status.Succeeded());

    // One way to break the protocol: the text labels a failure and the function writes the bytes
    // to a freshly opened transport.
    struct Case
    {
        const char *what;
        std::function<void(VNetIO &)> send;
    };
    // Logs in through a short-lived session and leaves the transport logged in, so the raw words
    // that follow are read as requests of a known user. An ASSERT here leaves only this lambda,
    // not the test.
    const auto login = [&](VNetIO &io) {
        VServerSession session(&io);
        int32_t id = 0, handle = 0;
        VRequestStatus status;
        ASSERT_TRUE(session.Login(QStringLiteral("petrova"), ServerFixture::Password(), 1, 260, id, handle, status));
    };
    const Case cases[] = {
        {"unknown operation", [](VNetIO &io) { io.Put(int32_t(77777)); }},
        {"negative echo length", [](VNetIO &io) { io.Put(int32_t(1)); io.Put(int32_t(-3)); }},
        {"huge echo length", [](VNetIO &io) { io.Put(int32_t(1)); io.Put(int32_t(0x7FFFFFFF)); }},
        {"absurd string length",
         [&](VNetIO &io) {
             login(io);
             io.Put(int32_t(104));
             io.Put(int32_t(1));
             // The length is 2147483632, just below the largest 32-bit signed value, so adding
             // even a small amount to it, such as 16, would overflow.
             io.Put(int32_t(0x7FFFFFF0));
         }},
        {"string larger than any request needs",
         [&](VNetIO &io) {
             login(io);
             io.Put(int32_t(104));
             io.Put(int32_t(1));
             // The 104857600 bytes never follow, so the server has to refuse on the length alone.
             // If it waited for them it would not close the connection and the check after the
             // send would not pass.
             io.Put(int32_t(100 * 1024 * 1024)); // announced, never sent
         }},
        {"negative array count",
         [&](VNetIO &io) {
             login(io);
             io.Put(int32_t(234));
             io.Put(int32_t(-1));
         }},
        {"list before login", [](VNetIO &io) { io.Put(int32_t(242)); io.Put(int32_t(1)); }},
        {"absurd count of a right's entries",
         [&](VNetIO &io) {
             login(io);
             io.Put(int32_t(605));
             io.Put(int32_t(1));
             // 3 is a valid index among the nine rights, which leaves the entry count after it as
             // the one thing wrong with the request. Compare the index 99 further down, which gets
             // a status instead.
             io.Put(int32_t(3));
             io.Put(int32_t(0x7FFFFFF0));
         }},
        {"negative count of rights rows",
         [&](VNetIO &io) {
             login(io);
             io.Put(int32_t(615));
             io.Put(int32_t(1));
             io.Put(int32_t(0));
             io.Put(int32_t(-1));
         }},
        {"download not acknowledged",
         [&](VNetIO &io) {
             login(io);
             io.Put(int32_t(203));
             io.Put(int32_t(1));
             io.Put(int32_t(0));
             int32_t word = 0, total = 0, blockSize = 0;
             io.Get(word);
             io.Get(total);
             io.Get(blockSize);
             // A file shorter than a block comes as one short block: with a total of 5000 and a
             // block size of 131072, 5000 bytes are read. The block must be read in full, or
             // ClosedByServer would take its leftover bytes for an answer.
             QByteArray block(static_cast<qsizetype>(qMin(total, blockSize)), '\0');
             io.GetBytes(block.data(), block.size());
             // Where the server waits for the acknowledgement of the block it gets 0 instead of 1.
             io.Put(int32_t(0));
         }},
    };
    // Fetched before any bad input is sent, so the loop has a folder known to exist to ask for
    // after each case.
    VFolderRecordArray roots;
    ASSERT_TRUE(steady->session->GetSubFolders(-1, roots, steady->status));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto hostile = fixture.Connect(kTcp);
        c.send(*hostile->io);
        // This comes before the steady client's request, so that request is made once the server
        // has finished with the bad connection.
        EXPECT_TRUE(ClosedByServer(*hostile->io));
        VFolderRecord folder;
        EXPECT_TRUE(steady->session->GetFolder(roots.constFirst().GetHFolder(), folder, steady->status));
    }

    // A refused upload is an answer, not a break: the connection goes on.
    auto client = fixture.Login(kTcp, QStringLiteral("petrova"));
    VNetIO &io = *client->io;
    VUploadHeader header;
    header.document.MakeDocument(1, 0);
    // Ten bytes cannot be cut into blocks of size zero, so the header itself is refused and no
    // block is sent after it.
    header.blockSize = 0;
    header.total = 10;
    io.Put(int32_t(212));
    io.Put(header);
    VRequestStatus status;
    // The request was written by hand, so its reply has to be read by hand too. Left unread, it
    // would be taken for the answer to the next request.
    client->session->ReadReplyStatus(status);
    EXPECT_EQ(status.Code(), 410);
    // So is a right named by an index outside the nine.
    io.Put(int32_t(605));
    io.Put(int32_t(1));
    io.Put(int32_t(99));
    // The entry count is zero, so nothing is left in the stream after the refused index and the
    // next request starts where the server expects it.
    io.Put(int32_t(0));
    client->session->ReadReplyStatus(status);
    EXPECT_EQ(status.Code(), 100);
    QString text;
    VRequestStatus next;
    // An ordinary call that gets a sensible answer shows that both sides are still in step after
    // two refusals.
    EXPECT_TRUE(client->session->GetServerText(0, text, next));
    EXPECT_FALSE(text.isEmpty());
}

// Runs the server executable as a separate process: Run for commands that finish by themselves,
// Serve for the long-running server, and Open to connect to the one Serve started.
class ServerProgramTest : public ::testing::Test
{
protected:
    // Starts the program serving data on a free loopback port and on the
    // local socket TessivoProgram; the port, or 0 when it did not start.
    static int Serve(QProcess &server, const QString &data)
    {
        // With both channels merged, the banner is found whichever one it is written to, and a
        // startup error shows up in the failure text.
        server.setProcessChannelMode(QProcess::MergedChannels);
        // Port 0 lets the system choose a free port, so the real number has to be read back from
        // the banner.
        server.start(QStringLiteral(TESSIVO_SERVER_EXE),
                     {QStringLiteral("--data"), data, QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
                      QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--pipe"),
                      QStringLiteral("TessivoProgram")});
        if (!server.waitForStarted())
            return 0;
        QByteArray banner;
        // QProcess takes in output only while it is waited on, as no event loop runs here. The
        // text may come in pieces, so it is collected until a first full line is there, for up to
        // 10 seconds.
        const bool started = WaitFor([&] {
            server.waitForReadyRead(50);
            banner += server.readAll();
            return banner.contains('\n');
        }, 10000);
        // A banner holding "port 43127" gives 43127. Without a match the result is 0, which
        // callers must check before they connect.
        const QRegularExpressionMatch port =
            QRegularExpression(QStringLiteral("port (\\d+)")).match(QString::fromUtf8(banner));
        EXPECT_TRUE(started && port.hasMatch()) << banner.constData();
        return port.hasMatch() ? port.captured(1).toInt() : 0;
    }
    // A transport to the program over TCP or the local socket.
    static std::unique_ptr<VNetIO> Open(int port, bool pipe, bool encrypted)
    {
        VConnectionProfile profile;
        // Both the port and the socket name are filled in whatever the choice; this field decides
        // which of them is used.
        profile.ConnectType = pipe ? VConnectionProfile::PipeConnection : VConnectionProfile::SocketConnection;
        profile.PipeName = QStringLiteral("TessivoProgram");
        profile.BuildPipePath();
        profile.SocketPort = port;
        profile.EncryptionEnabled = encrypted ? 1 : 0;
        int32_t code = 0;
        return OpenProfileTransport(profile, &code);
    }

    // Runs one command to its end with the given input and returns its exit code. The output, when
    // asked for, is all of standard output followed by all of standard error, so the order between
    // the two is lost.
    int Run(const QStringList &arguments, const QByteArray &input = {}, QByteArray *output = nullptr)
    {
        QProcess process;
        process.start(QStringLiteral(TESSIVO_SERVER_EXE), arguments);
        EXPECT_TRUE(process.waitForStarted());
        process.write(input);
        // The command sees the end of its input after the given bytes. With the channel left open,
        // one that reads on would wait until the 30 seconds are over.
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(30000));
        const QByteArray all = process.readAllStandardOutput() + process.readAllStandardError();
        // Checked on every run, whatever the command, so a message that repeats the common test
        // password fails the test that caused it.
        EXPECT_FALSE(all.contains(ServerFixture::Password().toUtf8())) << "a password was printed";
        if (output)
            *output = all;
        return process.exitCode();
    }
};

// Builds an archive with the commands alone, then serves the same folder and logs in as the user
// they created, so the commands and the server are shown to agree on what is stored.
TEST_F(ServerProgramTest, AdminCommandsAndServingOverBothTransports)
{
    const QString data = TestEnv::MakeDir(QStringLiteral("program-data"));
    const QByteArray password = ServerFixture::Password().toUtf8();
    EXPECT_EQ(Run({QStringLiteral("sample"), QStringLiteral("--data"), data}, password + "\n"), 0);
    QByteArray output;
    // The folder already holds the sample archive, so init has to fail rather than start over in
    // it.
    EXPECT_NE(Run({QStringLiteral("init"), QStringLiteral("--data"), data}, password + "\n", &output), 0);
    EXPECT_NE(Run({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("--data"), data,
                   QStringLiteral("sidorov")}, QByteArray("\n")), 0); // an empty password is refused
    EXPECT_EQ(Run({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("--data"), data,
                   QStringLiteral("sidorov"), QStringLiteral("--full-name"), QStringLiteral("Сидоров")},
                  password + "\n"), 0);
    EXPECT_EQ(Run({QStringLiteral("user"), QStringLiteral("list"), QStringLiteral("--data"), data}, {}, &output), 0);
    EXPECT_TRUE(output.contains("sidorov"));
    // With values after the name the command stores the list; with the name alone, as in the next
    // call, it prints it.
    EXPECT_EQ(Run({QStringLiteral("valuelist"), QStringLiteral("--data"), data, QStringLiteral("Срочность"),
                   QStringLiteral("Обычная"), QStringLiteral("Срочно")}),
              0);
    EXPECT_EQ(Run({QStringLiteral("valuelist"), QStringLiteral("--data"), data, QStringLiteral("Срочность")}, {}, &output),
              0);
    // The whole output is compared, so the values must keep their order, one to a line, with
    // nothing else on either channel.
    EXPECT_EQ(QString::fromUtf8(output), QStringLiteral("Обычная\nСрочно\n"));

    QProcess server;
    const int port = Serve(server, data);
    ASSERT_NE(port, 0);

    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe);
        // Encryption is asked for over TCP and not over the local socket, which is why IsSecure is
        // checked for TCP alone.
        const std::unique_ptr<VNetIO> io = Open(port, pipe, !pipe);
        if (!pipe) {
            EXPECT_EQ(io->IsSecure(), 1);
        }
        VServerSession session(io.get());
        VRequestStatus status;
        int32_t id = 0, handle = 0;
        ASSERT_TRUE(session.Login(QStringLiteral("sidorov"), ServerFixture::Password(), 1, 260, id, handle, status))
            << status.GetText().toStdString();
        VFolderRecordArray roots;
        ASSERT_TRUE(session.GetSubFolders(handle, roots, status));
        // A newly added user sees a single root folder. This must be an ASSERT, since the next
        // line indexes the list.
        ASSERT_EQ(roots.size(), 1);
        EXPECT_EQ(roots[0].GetName(), QStringLiteral("Личное"));
        session.Logout(status);
        // Logging out ends the connection from the server's side, without the client closing its
        // transport.
        EXPECT_TRUE(ClosedByServer(*io));
    }
    // On Unix this sends SIGTERM. A process killed by the signal would be reported as CrashExit,
    // so the checks below require the server to catch it and leave with code 0.
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(10000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
}

// First shows what the commands accept, then goes through a table of command lines that must fail
// with a given code and message, and finally checks that the archive is unchanged by them.
TEST_F(ServerProgramTest, EachCommandTakesItsOwnOptionsAndSaysWhatIsWrong)
{
    const QString data = TestEnv::MakeDir(QStringLiteral("program-options"));
    const QString password = ServerFixture::Password();
    QByteArray output;
    // init names its administrator with --admin; user add makes one with it,
    // and the password after it is the one the user gets.
    ASSERT_EQ(Run({QStringLiteral("init"), QStringLiteral("--data"), data, QStringLiteral("--admin"), QStringLiteral("chief"),
                   QStringLiteral("--password"), password}, {}, &output), 0) << output.constData();
    ASSERT_EQ(Run({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("--data"), data, QStringLiteral("boss"),
                   QStringLiteral("--admin"), QStringLiteral("--password"), password}, {}, &output), 0)
        << output.constData();
    EXPECT_TRUE(output.contains("as an administrator"));
    // Exactly at the limit of 255. The letter takes two bytes in UTF-8, 510 in all, so a limit
    // counted in UTF-8 bytes would refuse it; the table below adds one more letter and expects a
    // refusal.
    const QString longest(255, QChar(u'я'));
    EXPECT_EQ(Run({QStringLiteral("user"), QStringLiteral("passwd"), QStringLiteral("--data"), data,
                   QStringLiteral("chief"), QStringLiteral("--password"), longest}), 0);
    {
        // The block closes this archive before the refused commands run against the same folder.
        VArchive archive(data);
        const auto boss = archive.Authenticate(QStringLiteral("boss"), password);
        ASSERT_TRUE(boss);
        EXPECT_TRUE(boss->isAdmin);
        EXPECT_TRUE(archive.Authenticate(QStringLiteral("chief"), longest));
    }

    // Exit code 2 stands for a command line of the wrong form, such as an unknown option or a
    // missing name, and 1 for a well-formed one whose values or archive do not allow it. A line
    // without a command is taken as serve.
    const struct
    {
        QStringList arguments;
        int exitCode;
        const char *message;
    } refused[] = {
        {{"user", "add", "--data", data, "x", "--port", "5"}, 2, "user add: Unknown option 'port'"},
        {{"serve", "--data", data, "--password", "x"}, 2, "serve: Unknown option 'password'"},
        {{"--data", data, "--full-name", "x"}, 2, "serve: Unknown option 'full-name'"},
        {{"--data", data, "--login-timeout", "0"}, 1, "bad --idle-timeout, --login-timeout"},
        {{"init", "--password", "x"}, 2, "init: --data is required"},
        {{"user", "list"}, 2, "user list: --data is required"},
        {{"user", "add", "--data", data}, 2, "user add: a user name is needed"},
        {{"user", "add", "--data", data, "a", "b", "--password", "x"}, 2, "user add: unexpected argument b"},
        {{"valuelist", "--data", data}, 2, "valuelist: a list name is needed"},
        {{"frobnicate", "--data", data}, 2, "unknown command frobnicate"},
        {{"user", "--data", data}, 2, "user needs add, passwd or list"},
        {{"user", "rename", "--data", data}, 2, "unknown user command rename"},
        {{"user", "passwd", "--data", data, "nobody", "--password", "x"}, 1, "no user named nobody"},
        {{"user", "add", "--data", data, "boss", "--password", "x"}, 1, "a user or group named boss already exists"},
        {{"user", "add", "--data", data, " lead", "--password", "x"}, 1, "the name begins or ends with a space"},
        {{"user", "add", "--data", data, "trail ", "--password", "x"}, 1, "the name begins or ends with a space"},
        {{"user", "add", "--data", data, "tab\there", "--password", "x"}, 1, "the name holds control characters"},
        {{"user", "add", "--data", data, "a/b", "--password", "x"}, 1, "the name holds \"\\\" or \"/\""},
        {{"user", "add", "--data", data, "ok", "--full-name", "a\tb", "--password", "x"}, 1,
         "the full name holds control characters"},
        {{"user", "add", "--data", data, "名前", "--password", "x"}, 1, "outside the Windows-1251 code page"},
        {{"user", "add", "--data", data, QString(255, u'x'), "--password", "x"}, 1, "the name is longer than 254"},
        {{"user", "add", "--data", data, "long", "--password", longest + u'я'}, 1, "the password is longer than 255"},
        {{"user", "passwd", "--data", data, "boss", "--password", "smile ☺"}, 1,
         "the password holds characters outside the Windows-1251 code page"},
        {{"init", "--data", TestEnv::MakeDir(QStringLiteral("program-bad-admin")), "--admin", "a\\b", "--password", "x"},
         1, "bad administrator name"},
        {{"init", "--data", data, "--password", "x"}, 1, "already holds an archive"},
    };
    // Matches any character from U+0400 to U+04FF. Messages must stay free of them, so the row
    // with 256 Cyrillic letters as its password would also fail if the password were repeated in
    // the answer.
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    for (const auto &c : refused) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        // The input is empty and closed, so a command that wrongly went on to ask for a password
        // would meet the end of input instead of hanging.
        EXPECT_EQ(Run(c.arguments, {}, &output), c.exitCode);
        const QString text = QString::fromUtf8(output);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.message))) << output.constData();
        EXPECT_FALSE(text.contains(cyrillic)) << output.constData();
    }
    // Nothing of the refused commands reached the archive.
    VArchive archive(data);
    // Two refused rows tried to give boss another password; the first one must still work.
    EXPECT_TRUE(archive.Authenticate(QStringLiteral("boss"), password));
    QStringList names;
    for (const VArchiveUser &user : archive.Users())
        names << user.name;
    // Sorted so that the comparison does not depend on the order in which the archive lists its
    // users.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("boss"), QStringLiteral("chief")}));
}

// Drives the password prompt through a pseudo-terminal: one pair that differs, then one that
// matches, and only the matching password may end up in the archive.
TEST_F(ServerProgramTest, TwoPasswordsThatDifferAtThePromptAreAskedAgain)
{
    const QString data = TestEnv::MakeDir(QStringLiteral("program-prompt"));
    ASSERT_EQ(Run({QStringLiteral("init"), QStringLiteral("--data"), data}, ServerFixture::Password().toUtf8() + "\n"), 0);
    // The prompt reads from a terminal, as an operator types.
    int terminal = -1;
    // The child gets the new terminal as its standard input, output and error, while the parent
    // holds the other end: what it writes there is typed, what it reads is the screen.
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        const QByteArray program = TESSIVO_SERVER_EXE;
        const QByteArray folder = QFile::encodeName(data);
        execl(program.constData(), program.constData(), "user", "add", "--data", folder.constData(), "sidorov",
              static_cast<char *>(nullptr));
        // Reached only if execl failed. _exit skips the exit handlers and buffers copied from the
        // test process, and the status 127 makes the check after waitpid fail.
        _exit(127);
    }
    // What the terminal showed; each wait looks past what was found before.
    QByteArray seen;
    // The same prompt appears twice, so a search from the start would find the old one. If
    // "Password of sidorov: " is found at 0, the mark moves to 21 and the second wait needs a new
    // prompt.
    qsizetype mark = 0;
    const auto readUntil = [&](const QByteArray &wanted) {
        QElapsedTimer timer;
        timer.start();
        while (seen.indexOf(wanted, mark) < 0 && timer.elapsed() < 20000) {
            pollfd p{terminal, POLLIN, 0};
            // Waits at most 100 ms at a time, so the 20-second limit is looked at even when the
            // program prints nothing.
            if (::poll(&p, 1, 100) > 0) {
                char buffer[256];
                const ssize_t n = ::read(terminal, buffer, sizeof buffer);
                // On Linux, reading fails once the child has ended and its side of the terminal is
                // closed. That ends the loop, and the text gathered so far is still searched
                // below.
                if (n <= 0)
                    break;
                seen.append(buffer, n);
            }
        }
        const qsizetype at = seen.indexOf(wanted, mark);
        if (at < 0)
            return false;
        mark = at + wanted.size();
        return true;
    };
    const auto type = [&](const QByteArray &line) {
        EXPECT_EQ(::write(terminal, line.constData(), size_t(line.size())), ssize_t(line.size()));
    };
    ASSERT_TRUE(readUntil("Password of sidorov: ")) << seen.constData();
    type("first\n");
    ASSERT_TRUE(readUntil("Repeat the password: ")) << seen.constData();
    type("second\n");
    ASSERT_TRUE(readUntil("differ")) << seen.constData();
    ASSERT_TRUE(readUntil("Password of sidorov: ")) << seen.constData();
    type("third\n");
    ASSERT_TRUE(readUntil("Repeat the password: ")) << seen.constData();
    type("third\n");
    // An EXPECT, so that the child is still waited for and the terminal closed when the message
    // does not come.
    EXPECT_TRUE(readUntil("User sidorov added")) << seen.constData();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(seen.contains("no password given")) << seen.constData();
    // Text typed with echo on would come back through the terminal and be in what was read, so its
    // absence shows that echo was off.
    EXPECT_FALSE(seen.contains("third")) << "the password was echoed";
    VArchive archive(data);
    EXPECT_TRUE(archive.Authenticate(QStringLiteral("sidorov"), QStringLiteral("third")));
}

// What a process holds open now: the targets of its descriptors.
QStringList OpenDescriptors(qint64 pid)
{
    QStringList targets;
    // Sockets and pipes appear here as links whose targets are not real paths. Qt leaves such
    // entries out unless System is given, and they are the ones this listing is needed for.
    QDirIterator it(QStringLiteral("/proc/%1/fd").arg(pid), QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext())
        targets << QFile::symLinkTarget(it.next());
    targets.sort();
    return targets;
}

// Counts the server's open descriptors before any client has come, sends many short connections,
// and waits for the count to fall back to that level.
TEST_F(ServerProgramTest, ConnectionsGiveTheirDescriptorsBackWhenTheyEnd)
{
    const QString data = TestEnv::MakeDir(QStringLiteral("program-descriptors"));
    ASSERT_EQ(Run({QStringLiteral("sample"), QStringLiteral("--data"), data}, ServerFixture::Password().toUtf8() + "\n"), 0);
    QProcess server;
    const int port = Serve(server, data);
    ASSERT_NE(port, 0);
    const qint64 pid = server.processId();
    const QStringList idle = OpenDescriptors(pid);

    int32_t doc = -1;
    {
        // The finder lives in its own block, so its connection is gone before the waves begin and
        // does not count against the idle level.
        TestClient finder;
        finder.io = Open(port, false, false);
        finder.session = std::make_unique<VServerSession>(finder.io.get());
        ASSERT_TRUE(finder.session->Login(QStringLiteral("ivanov"), ServerFixture::Password(), 1, 260, finder.userId,
                                          finder.userHandle, finder.status));
        int32_t folder = -1;
        doc = FindDocument(finder, QStringLiteral("Приказы"), QStringLiteral("Приказ об отпусках"), folder);
        ASSERT_GT(doc, 0);
    }

    // Waves of clients over both transports, side by side, each reading the
    // archive; some log in and fetch a document's file. Half of them say
    // goodbye, half just go.
    const auto wave = [&](int clients, bool pipe) {
        // Sessions point at transports they do not own. Declared in this order, the sessions are
        // destroyed first if an ASSERT leaves the lambda early.
        std::vector<std::unique_ptr<VNetIO>> transports;
        std::vector<std::unique_ptr<VServerSession>> sessions;
        for (int i = 0; i < clients; ++i) {
            transports.push_back(Open(port, pipe, false));
            sessions.push_back(std::make_unique<VServerSession>(transports.back().get()));
            VServerSession &session = *sessions.back();
            VRequestStatus status;
            VServerInfoRecord info;
            ASSERT_TRUE(session.GetServerInfo(info, status));
            // In a wave of ten, clients 0 and 5 log in and download. Client 0 is even and logs out
            // later, client 5 just goes, so both ways of leaving are tried after a download.
            if (i % 5 != 0)
                continue;
            int32_t id = 0, handle = 0;
            ASSERT_TRUE(session.Login(QStringLiteral("ivanov"), ServerFixture::Password(), 1, 260, id, handle, status))
                << status.GetText().toStdString();
            QTemporaryFile file;
            ASSERT_TRUE(file.open());
            ASSERT_TRUE(session.GetDocumentFile(doc, 0, file, status)) << status.GetText().toStdString();
        }
        for (int i = 0; i < clients; ++i) {
            if (i % 2 == 0) {
                VRequestStatus status;
                sessions[size_t(i)]->Logout(status);
            }
            // The session goes before the transport it uses.
            sessions[size_t(i)].reset();
            transports[size_t(i)].reset();
        }
    };
    // Once the clients have gone the server holds what it held before the
    // first one came, however many there were.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Fewer at a time than one address may hold before logging in.
        for (int i = 0; i < 10; ++i) {
            wave(10, i % 2 == 1);
            // An ASSERT inside the lambda returns from the lambda alone, so the failure has to be
            // looked for here to stop the test. The two rounds make 2 * 10 * 10 = 200 connections,
            // half over each transport.
            if (HasFatalFailure())
                return;
        }
        // Declared outside the condition so that the last listing is still there for the failure
        // text.
        QStringList open;
        EXPECT_TRUE(WaitFor([&] {
            open = OpenDescriptors(pid);
            // Sizes are compared, not the lists themselves, because a socket's link target carries
            // a number that differs from one socket to the next.
            return open.size() <= idle.size();
        }, 10000)) << "before the first connection:\n" << idle.join(u'\n').toStdString() << "\nnow:\n"
                   << open.join(u'\n').toStdString();
    }
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(10000));
}

// Holds the archive busy so that the command stays alive after reading its password, looks at its
// command line from outside, then lets it finish and checks that the user got that password.
TEST_F(ServerProgramTest, APasswordOnTheCommandLineLeavesTheProcessListAtOnce)
{
    const QString data = TestEnv::MakeDir(QStringLiteral("program-cmdline"));
    ASSERT_EQ(Run({QStringLiteral("init"), QStringLiteral("--data"), data}, ServerFixture::Password().toUtf8() + "\n"), 0);
    const QString secret = QStringLiteral("Секрет-в-строке-7Q");
    const struct
    {
        // Three spellings of the same option: as two arguments, joined by an equals sign, and with
        // a single dash. Each form adds a user of its own, since a name already taken is refused.
        const char *user;
        QStringList password;
    } forms[] = {
        {"sidorov", {QStringLiteral("--password"), secret}},
        {"kozlov", {QStringLiteral("--password=") + secret}},
        {"popov", {QStringLiteral("-password"), secret}},
    };
    for (const auto &form : forms) {
        SCOPED_TRACE(form.user);
        const QString user = QString::fromLatin1(form.user);
        QProcess process;
        // Makes waitForReadyRead below wait for standard error, where the warning is printed,
        // rather than for standard output.
        process.setReadChannel(QProcess::StandardError);
        QByteArray cmdline;
        {
            // The archive stays busy with a change of the test's own until
            // the command line has been looked at, so the command is still
            // running then, past the point where it read its password.
            VSqlDatabase holder;
            holder.Open(VArchive::DatabasePath(data), false);
            // Ends with the block, before the database it was opened on is closed, and so frees
            // the archive for the waiting command.
            VSqlTransaction busy(holder);
            process.start(QStringLiteral(TESSIVO_SERVER_EXE),
                          QStringList{QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("--data"), data, user}
                              + form.password);
            ASSERT_TRUE(process.waitForStarted());
            QByteArray warning;
            // The warning is the sign that the command has dealt with its password; a look at the
            // command line before then could come too early.
            ASSERT_TRUE(WaitFor([&] {
                process.waitForReadyRead(50);
                warning += process.readAllStandardError();
                return warning.contains("warning");
            }, 10000)) << warning.constData();
            // Read as any other local user would.
            QFile proc(QStringLiteral("/proc/%1/cmdline").arg(process.processId()));
            ASSERT_TRUE(proc.open(QIODevice::ReadOnly));
            cmdline = proc.readAll();
        }
        // Must stay outside the block: while the test's own transaction is open the command cannot
        // complete its change.
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAll().constData();
        // Finding the user name proves that the command line was really read. Otherwise an empty
        // result would pass the check for the password.
        EXPECT_TRUE(cmdline.contains(user.toUtf8())) << cmdline.constData();
        EXPECT_FALSE(cmdline.contains(secret.toUtf8())) << cmdline.constData();
        // The hidden password is still the one the user got.
        VArchive archive(data);
        EXPECT_TRUE(archive.Authenticate(user, secret));
    }
}

// The hint needs both the refusal's code and a low port: code 10013 with port 60 gets it, code
// 10048 with port 60 and code 10013 with port 6060 do not.
TEST(ServerListen, APrivilegedPortThatIsRefusedPointsAtThePortOption)
{
    const QString denied = QStringLiteral("VNetListener::ListenTcp()->bind(): Permission denied");
    const QString hint = VDocumentServer::ListenFailureText(denied, 10013, 60);
    // The transport's own text stays whole on the first line and the advice follows below it.
    EXPECT_TRUE(hint.startsWith(denied + u'\n'));
    EXPECT_TRUE(hint.contains(QStringLiteral("ports below 1024")));
    EXPECT_TRUE(hint.contains(QStringLiteral("--port")));
    // Other failures and other ports keep the transport's text alone.
    EXPECT_EQ(VDocumentServer::ListenFailureText(QStringLiteral("in use"), 10048, 60), QStringLiteral("in use"));
    EXPECT_EQ(VDocumentServer::ListenFailureText(denied, 10013, 6060), denied);
}

} // namespace
