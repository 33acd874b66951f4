// An upload's commit stopped dead or failed at each of its steps: after a
// restart every version the client was told is stored downloads byte for
// byte, the document still has whole content, and no file is left that no
// version names.

#include "serverfixture.h"
#include "testenv.h"

#include "varchive.h"
#include "vioexception.h"
#include "vnetsocketio.h"
#include "vserversession.h"
#include "vsqlite.h"
#include "vuploadheader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>

namespace {

// Exit code the test expects of a fault server that was told to "kill" and reached its step; the
// program behind TESSIVO_FAULT_SERVER_EXE has to end with this same number.
const int kKilled = 86;

// The fault server as a process of its own; closing its input stops it.
class FaultServer
{
public:
    // Starts the server on a data folder with the step to strike at, passed as the enum's number,
    // and the mode, then waits until it has printed its port, so a client can connect as soon as
    // the constructor returns.
    FaultServer(const QString &data, VCommitStep step, const char *mode)
    {
        m_process.start(QStringLiteral(TESSIVO_FAULT_SERVER_EXE),
                        {data, QString::number(static_cast<int>(step)), QString::fromLatin1(mode)});
        EXPECT_TRUE(m_process.waitForStarted());
        QByteArray banner;
        // The banner may arrive in pieces, so it is gathered up to its first line end; twenty
        // seconds without output, or the process ending, also leaves the loop, and the port check
        // below then fails with what was printed.
        while (!banner.contains('\n') && m_process.waitForReadyRead(20000))
            banner += m_process.readAllStandardOutput();
        const QRegularExpressionMatch port =
            QRegularExpression(QStringLiteral("port (\\d+)")).match(QString::fromLatin1(banner));
        EXPECT_TRUE(port.hasMatch()) << banner.constData() << m_process.readAllStandardError().constData();
        m_port = port.captured(1).toInt();
    }
    // Covers the tests that leave early through an ASSERT. After an explicit call a second Stop
    // finds the process not running and only gives the exit code again.
    ~FaultServer() { Stop(); }

    int Port() const { return m_port; }
    // Ends the process (if it still runs) and gives its exit code.
    int Stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            // The end of its input asks the server to finish. A process that has already died may
            // still count as running here, since QProcess takes note of the end inside
            // waitForFinished.
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(30000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
        return m_process.exitCode();
    }

private:
    QProcess m_process;
    int m_port = 0;
};

// A logged-in administrator connection. The session keeps a pointer to io, so io is declared
// first: it is built before the session and destroyed after it.
struct Client
{
    explicit Client(int port)
    {
        io.Open(QStringLiteral("127.0.0.1"), port, 0);
        int32_t id = 0, handle = 0;
        EXPECT_TRUE(session.Login(QStringLiteral("admin"), ServerFixture::Password(), 1, 260, id, handle, status))
            << status.GetText().toStdString();
    }
    VNetSocketIO io;
    VServerSession session{&io};
    VRequestStatus status;
};

// Makes repeatable bytes from a seed, so that contents can be compared whole and two seeds tell
// the old file from the new one.
QByteArray Pattern(qsizetype size, uint32_t seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    uint32_t x = seed;
    for (char &c : bytes) {
        // The unsigned arithmetic wraps at 32 bits by design, and bits 23 to 30 are taken because
        // the low bits of such a generator repeat quickly. Seed 1 gives x = 1103527590 and a first
        // byte of 0x83.
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 23);
    }
    return bytes;
}

// A data folder with one document whose first version holds `content`.
int32_t MakeArchive(const QString &data, const QByteArray &content)
{
    VArchive::Create(data, QStringLiteral("admin"), ServerFixture::Password());
    // Opened directly, without a server; the object ends when the function returns, so the archive
    // is closed before a fault server opens the same folder.
    VArchive archive(data);
    const VCaller admin{archive.FindSubject(QStringLiteral("admin")), true};
    VArchiveDocument given;
    given.folderId = archive.RootFolder();
    given.name = QStringLiteral("Договор");
    given.extension = QStringLiteral(".bin");
    const int32_t id = archive.CreateDocument(given, admin).id;
    // The content is first written into the archive's own upload folder, and CommitUpload is then
    // given that path, as it would be for a received file.
    const QString temp = QDir(archive.UploadFolder()).filePath(QStringLiteral("first"));
    EXPECT_TRUE(TestEnv::WriteFile(temp, content));
    VArchiveUpload upload;
    upload.documentId = id;
    upload.tempPath = temp;
    upload.size = content.size();
    upload.firstFile = true;
    archive.CommitUpload(upload, admin);
    return id;
}

// Content files and the editions the rows name, as "bucket/name".
void StoredFiles(const QString &data, QSet<QString> &files, QSet<QString> &named, QStringList &incoming)
{
    // Opens the archive itself, so call it only after the server on this folder has stopped.
    // Document 1234 with edition 2 is expected as "1/1234-2": the bucket is the id divided by
    // 1000.
    VArchive archive(data);
    VSqlStatement query = archive.Database().Prepare("SELECT document_id, edition FROM versions WHERE edition > 0");
    while (query.Step())
        named.insert(QStringLiteral("%1/%2-%3").arg(query.Int(0) / 1000).arg(query.Int(0)).arg(query.Int(1)));
    const QDir content(archive.ContentFolder());
    for (const QString &bucket : content.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Hidden files are listed too, so that a leftover with a dot name cannot go unnoticed.
        const QStringList names = QDir(content.filePath(bucket)).entryList(QDir::Files | QDir::Hidden);
        if (bucket == QLatin1String("incoming")) {
            incoming = names;
            continue;
        }
        for (const QString &name : names)
            files.insert(bucket + QLatin1Char('/') + name);
    }
}

QByteArray Download(Client &client, int32_t document, int32_t version)
{
    QTemporaryFile file;
    EXPECT_TRUE(file.open());
    // A failure comes back as text that equals neither pattern, so the caller's comparison fails
    // and the size it prints is that of this message.
    if (!client.session.GetDocumentFile(document, version, file, client.status))
        return QByteArray("<failed: ") + client.status.GetText().toUtf8() + '>';
    file.seek(0);
    return file.readAll();
}

} // namespace

// Two modes, two flag values and seven steps make 28 runs, each in a data folder of its own:
// upload against a faulty server, restart normally, check through a client, then check the files
// on disk.
TEST(UploadDurabilityTest, EveryAcknowledgedVersionSurvivesAStopOrADiskFailureAtEveryStepOfTheCommit)
{
    const QByteArray first = Pattern(300001, 1);
    const QByteArray second = Pattern(3 * 1024 * 1024 + 77, 2);
    const VCommitStep steps[] = {VCommitStep::Received,     VCommitStep::FileSynced,   VCommitStep::FilePlaced,
                                 VCommitStep::FolderSynced, VCommitStep::RowCommitted, VCommitStep::Acknowledged,
                                 VCommitStep::OldFileRemoved};
    int run = 0;
    for (const char *mode : {"kill", "fail"}) {
        for (const int32_t flags : {0, VUploadHeader::FlagReplaceActive}) {
            for (const VCommitStep step : steps) {
                SCOPED_TRACE(testing::Message() << mode << " at step " << static_cast<int>(step) << ", flags " << flags);
                const QString data = TestEnv::MakeDir(QStringLiteral("durability%1").arg(++run));
                const int32_t document = MakeArchive(data, first);
                // Only a replacement has an old file to remove.
                const bool reached = step != VCommitStep::OldFileRemoved || flags == VUploadHeader::FlagReplaceActive;
                bool acknowledged = false;
                {
                    FaultServer server(data, step, mode);
                    {
                        Client client(server.Port());
                        QTemporaryFile file;
                        ASSERT_TRUE(file.open());
                        ASSERT_EQ(file.write(second), second.size());
                        ASSERT_TRUE(file.flush());
                        // A server that dies breaks the connection, which surfaces as
                        // VIOException; one that only fails answers with a refusal. Both count as
                        // not acknowledged.
                        try {
                            acknowledged = client.session.PutDocumentFile(document, file, QString(), QDateTime(), flags,
                                                                          client.status);
                        } catch (const VIOException &) {
                            acknowledged = false;
                        }
                    }
                    // The client's scope has ended by now, so its connection is closed before the
                    // server is asked to stop.
                    const int exitCode = server.Stop();
                    if (reached && QByteArray(mode) == "kill") {
                        EXPECT_EQ(exitCode, kKilled);
                    }
                }
                // Success is expected only when the fault struck after the reply or was never
                // reached. A stop at RowCommitted may leave the new version stored though the
                // client was not told, which is why either content is accepted below.
                EXPECT_EQ(acknowledged, !reached || step == VCommitStep::Acknowledged);

                // A normal start recovers; then every version must be whole.
                {
                    FaultServer server(data, VCommitStep::Received, "none");
                    Client client(server.Port());
                    QList<VVersionRecord> versions;
                    ASSERT_TRUE(client.session.GetVersions(document, versions, client.status));
                    ASSERT_FALSE(versions.isEmpty());
                    for (const VVersionRecord &version : versions) {
                        const QByteArray got = Download(client, document, version.GetVersion());
                        EXPECT_TRUE(got == first || got == second) << "version " << version.GetVersion() << " holds "
                                                                   << got.size() << " bytes of something else";
                    }
                    const QByteArray active = Download(client, document, 0);
                    if (acknowledged) {
                        EXPECT_TRUE(active == second) << "an acknowledged upload is lost";
                    } else {
                        EXPECT_TRUE(active == first || active == second);
                    }
                    // Without the replace flag an acknowledged upload adds a version beside the
                    // first; a replacement, or an upload not acknowledged, leaves the count open.
                    if (flags == 0 && acknowledged) {
                        EXPECT_EQ(versions.size(), 2);
                    }
                    client.session.Logout(client.status);
                }
                QSet<QString> files, named;
                QStringList incoming;
                StoredFiles(data, files, named, incoming);
                // Equality works both ways: a file no version names and a version whose file is
                // gone both fail here. The server has stopped at the end of the scope above.
                EXPECT_EQ(files, named) << "content files and versions differ";
                EXPECT_TRUE(incoming.isEmpty()) << incoming.join(u' ').toStdString();
            }
        }
    }
}
