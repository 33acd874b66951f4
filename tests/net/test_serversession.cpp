// The request frame and the framing of single operations, byte by byte,
// against a scripted peer.

#include "memoryio.h"
#include "vcp1251.h"
#include "vioerrors.h"
#include "vioexception.h"
#include "vparameter.h"
#include "vrequesthost.h"
#include "vserverrequest.h"
#include "vserversession.h"
#include "vuserrecords.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryFile>
#include <QTimer>

#include <functional>
#include <optional>

namespace {

// Little-endian wire bytes, built value by value.
struct Wire
{
    // Grows only at the end, so the order of the chained calls is the order on the wire.
    QByteArray bytes;
    // Copies the four bytes of the value as they lie in memory, so 201 becomes C9 00 00 00 on a
    // little-endian machine. Returning the object lets a whole message be written as one chain.
    Wire &I32(int32_t value)
    {
        bytes.append(reinterpret_cast<const char *>(&value), 4);
        return *this;
    }
    // Writes the length in encoded bytes, then the text without a terminator. The size is taken
    // after the conversion because that is the count a reader needs: the six letters of "Иванов"
    // give 6 and six bytes.
    Wire &Str(const QString &text)
    {
        const QByteArray encoded = VCp1251::FromUnicode(text);
        I32(static_cast<int32_t>(encoded.size()));
        bytes += encoded;
        return *this;
    }
    Wire &Raw(const QByteArray &raw)
    {
        bytes += raw;
        return *this;
    }
};

// Reads through memcpy because offsets such as 319 or 598 need not be aligned for an int32_t.
// There is no bounds check: the caller has to know that four bytes follow the offset.
int32_t IntAt(const QByteArray &bytes, qsizetype offset)
{
    int32_t value = 0;
    std::memcpy(&value, bytes.constData() + offset, 4);
    return value;
}

class RecordingHost : public VRequestHost
{
public:
    // Runs the Qt event loop for real. The single-shot timer of the waiting test fires from here,
    // while the second request is still blocked.
    void PumpEvents() override
    {
        ++pumps;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    // Answers true for counts 0 and 1 and false from 2 on, so a caller that repeats while it gets
    // true comes to an end.
    bool OnIdle(int32_t count) override
    {
        ++idles;
        return count < 2;
    }
    void ReportUnknownReply(const QString &text) override { reports.append(text); }
    // Counts the round first, then runs the hook if one is set. Calling an empty std::function
    // would throw, and most tests leave it empty.
    void KeepWindowsPainted() override
    {
        ++paintRounds;
        if (duringPaint)
            duringPaint();
    }

    int paintRounds = 0;
    // Runs inside the transfer that asked for painting. Whoever sets it with captured locals must
    // clear it before those locals go out of scope.
    std::function<void()> duringPaint;
    int pumps = 0;
    int idles = 0;
    QStringList reports;
};

class SessionFramingTest : public ::testing::Test
{
protected:
    // The host has to be in place before a request runs, because the sessions of this file report
    // and paint through it.
    void SetUp() override
    {
        VRequestHost::SetInstance(&m_host);
        m_session.SetProgressCallback([this](int32_t phase, int32_t value) { m_phases.append({phase, value}); });
    }
    // The host is a member of the fixture, so the global pointer is cleared while the object still
    // exists.
    void TearDown() override { VRequestHost::SetInstance(nullptr); }

    // Reply and request share one buffer: reads start at the front and writes land behind the
    // scripted bytes. The stored size is the border between them, so a new script also moves the
    // start of what Sent() returns.
    void Script(const Wire &reply)
    {
        m_io.SetData(reply.bytes);
        m_replySize = reply.bytes.size();
    }
    // What the session wrote after the scripted reply.
    QByteArray Sent() const { return m_io.Data().mid(m_replySize); }

    using Phases = QList<std::pair<int32_t, int32_t>>;

    RecordingHost m_host;
    MemoryIO m_io;
    // Declared after m_io because it holds that address: members are destroyed in reverse order,
    // so the session goes before its stream.
    VServerSession m_session{&m_io};
    Phases m_phases;
    qsizetype m_replySize = 0;
};

TEST_F(SessionFramingTest, StatusWordsDecideTheOutcome)
{
    const QString unknown = QStringLiteral("Неизвестный ответ от сервера.");
    struct Case
    {
        const char *what;
        Wire reply;
        int32_t code;
        QString text;
        int32_t phase; // 3, 4 or none (0)
        // Chooses between the two ways out: an exception with the stream closed, or a plain return
        // with the stream left open.
        bool closed;
    };
    // A refusal with code 0 must come out as -1, since 0 in the status means success. The text
    // sent with it is kept.
    const Case cases[] = {
        {"success", Wire().I32(1), 0, QString(), 3, false},
        {"failure", Wire().I32(4).I32(201).Str(QStringLiteral("Нет такого объекта")), 201,
         QStringLiteral("Нет такого объекта"), 4, false},
        {"failure with code 0", Wire().I32(4).I32(0).Str(QStringLiteral("сбой")), -1, QStringLiteral("сбой"), 4, false},
        {"unknown word", Wire().I32(7), -1, unknown, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The host outlives the loop, so reports of an earlier case would otherwise be counted
        // again.
        m_host.reports.clear();
        // The unknown word closes its stream, so every case gets its own stream and session.
        MemoryIO fresh(c.reply.bytes);
        VServerSession session(&fresh);
        Phases phases;
        session.SetProgressCallback([&](int32_t phase, int32_t value) { phases.append({phase, value}); });
        // Starts with an old error, so the success case proves that the code is reset to 0 and the
        // text emptied, not just left alone.
        VRequestStatus status(55, QStringLiteral("old"));
        // An answer that cannot be read ends the connection as a broken
        // stream does: the failure goes on to the reconnection.
        if (c.closed)
            EXPECT_THROW(session.DeleteFolder(7, 1, status), VIOException);
        else
            EXPECT_EQ(session.DeleteFolder(7, 1, status), c.code == 0);
        EXPECT_EQ(status.Code(), c.code);
        EXPECT_EQ(status.GetText(), c.text);
        EXPECT_EQ(fresh.ReadPosition(), c.reply.bytes.size()); // nothing read past the status
        EXPECT_EQ(fresh.Data().mid(c.reply.bytes.size()), Wire().I32(102).I32(7).I32(1).bytes);
        // Phase 1 opens and phase 2 closes the request, both with its code, and the outcome stands
        // between them. A refusal gives {1,102}, {4,0}, {2,102}; the unknown word gives no outcome
        // but still gets its closing phase.
        Phases expected{{1, 102}};
        if (c.phase)
            expected.append({c.phase, 0});
        expected.append({2, 102});
        EXPECT_EQ(phases, expected);
        EXPECT_EQ(fresh.IsOpen(), c.closed ? 0 : 1);
        EXPECT_EQ(m_host.reports, c.closed ? QStringList{unknown} : QStringList{});
        // Must hold after the exception too; a count left above 0 would make the next request on
        // this session wait.
        EXPECT_EQ(session.BusyCount(), 0);
    }
}

TEST_F(SessionFramingTest, OperationsWithoutStatusReadTheirReplyAtOnce)
{
    // One status serves all four operations below. The old code and text must survive them,
    // because these replies carry no status word to replace them.
    VRequestStatus status(55, QStringLiteral("как было"));
    Script(Wire().Str(QStringLiteral("Сервер 2.6")));
    QString text;
    ASSERT_TRUE(!m_session.GetServerText(0, text, status));
    EXPECT_EQ(text, QStringLiteral("Сервер 2.6"));
    EXPECT_EQ(Sent(), Wire().I32(807).I32(0).bytes);

    // Elsewhere a 4 opens a refusal with a code and a text. Here the reply ends after the 0, and
    // the status still has to read 55 at the end.
    Script(Wire().I32(4).I32(0));
    // Filled with three records beforehand, so an empty result shows that the list is replaced and
    // not appended to.
    VDocumentRecordArray documents(3);
    m_session.GetFolderDocumentList(9, documents, status);
    EXPECT_TRUE(documents.isEmpty());
    EXPECT_EQ(Sent(), Wire().I32(242).I32(9).bytes);

    VServerInfoRecord info;
    Script(Wire().Raw(QByteArray(VServerInfoRecord::kWireSize, '\0')));
    m_session.GetServerInfo(info, status);
    // The position equals the record size exactly, so no status word was taken from in front of
    // the record.
    EXPECT_EQ(m_io.ReadPosition(), VServerInfoRecord::kWireSize);

    Script(Wire());
    m_session.Logout(status);
    EXPECT_EQ(Sent(), Wire().I32(501).bytes);
    // Logout writes its code and returns without reading an answer.
    EXPECT_EQ(m_io.ReadPosition(), 0);
    EXPECT_EQ(status.Code(), 55);
    EXPECT_EQ(status.GetText(), QStringLiteral("как было"));
}

TEST_F(SessionFramingTest, ExtendedRequestWithoutServerFlagSendsNothing)
{
    // This session never logged in, so it holds no server flags. The refusal comes before the
    // request starts: the status is set, but no byte is written and no phase is announced.
    Script(Wire());
    VRequestStatus status;
    int32_t state = 0, strategy = 0;
    EXPECT_FALSE(m_session.GetRecognitionState(1, 1, state, strategy, status));
    EXPECT_EQ(status.Code(), -1);
    EXPECT_EQ(status.GetText(), QStringLiteral("Несовместимость версии сервера и клиентской части Tessivo."));
    EXPECT_TRUE(m_io.Data().isEmpty());
    EXPECT_TRUE(m_phases.isEmpty());
}

TEST_F(SessionFramingTest, LoginSendsItsRecordAndAnnouncesTheVersionOnlyWhenTheServerTakesIt)
{
    VParameterList versions;
    versions.Add(VParameter(3, QStringLiteral("a")));
    versions.Add(VParameter(1, QStringLiteral("b")));
    // The list is encoded by its own Put, so the script follows its format without repeating it
    // here.
    MemoryIO encoded;
    versions.Put(encoded);

    // Bit 0x8000 decides whether the version exchange follows. The extra 0x0001 shows that the
    // flags are stored whole: 0x8001 must come back unchanged.
    for (const int32_t flags : {0, 0x8000 | 0x0001}) {
        SCOPED_TRACE(flags);
        Wire reply = Wire().I32(1).I32(26).I32(40).I32(flags);
        // The version exchange is a second request with its own reply: a status word, then the
        // list. Without the bit these bytes must not be scripted, as nobody would read them.
        if (flags & 0x8000)
            reply.I32(1).Raw(encoded.Data());
        MemoryIO io(reply.bytes);
        VServerSession session(&io);
        VRequestStatus status;
        int32_t userId = 0, userHandle = 0;
        ASSERT_TRUE(session.Login(QStringLiteral("Иванов"), QString(255, QLatin1Char('p')), 1, 260, userId, userHandle,
                                  status));
        EXPECT_EQ(userId, 26);
        EXPECT_EQ(userHandle, 40);
        EXPECT_EQ(session.ServerFlags(), flags);
        const QByteArray sent = io.Data().mid(reply.bytes.size());
        ASSERT_GE(sent.size(), 4 + 777);
        EXPECT_EQ(IntAt(sent, 0), 500);
        // The record is 777 bytes: two text fields of 255, integers at 510 and 514, then 259 zero
        // bytes from 518 to the end. The 255 letters of the password fill their field to the last
        // byte.
        const QByteArray record = sent.mid(4, 777);
        EXPECT_EQ(record.left(6), VCp1251::FromUnicode(QStringLiteral("Иванов")));
        EXPECT_EQ(record.at(6), '\0');
        EXPECT_EQ(record.mid(255, 255), QByteArray(255, 'p')); // a full field has no terminator
        EXPECT_EQ(IntAt(record, 510), 1);
        EXPECT_EQ(IntAt(record, 514), 260);
        EXPECT_EQ(record.mid(518), QByteArray(259, '\0'));
        if (flags & 0x8000) {
            EXPECT_EQ(IntAt(sent, 4 + 777), 2000);
            EXPECT_EQ(session.VersionAnswer1(), 3);
            EXPECT_EQ(session.VersionAnswer2(), 1);
        } else {
            EXPECT_EQ(sent.size(), 4 + 777);
            EXPECT_EQ(session.VersionAnswer1(), 0);
        }
    }
}

TEST_F(SessionFramingTest, DownloadsAcknowledgeEveryBlockAndTheRemainder)
{
    struct Case
    {
        uint32_t total;
        int acknowledgements;
        Phases phases;
    };
    // Phase 5 carries the number of whole blocks, phase 6 the index of each one, phase 7 ends the
    // transfer. 131075 bytes make one whole block and 3 bytes over: {5,1}, {6,0}, {7,0} and two
    // acknowledgements. An exact multiple such as 262144 gets none for an empty remainder.
    const Case cases[] = {
        {262144, 2, {{5, 2}, {6, 0}, {6, 1}, {7, 0}}},
        {5, 1, {{5, 0}, {7, 0}}},
        {131072 + 3, 2, {{5, 1}, {6, 0}, {7, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.total);
        QByteArray content(static_cast<qsizetype>(c.total), '\0');
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>(i * 7);
        // Status, total size, block size, the content without any framing between blocks, and a
        // final status.
        const Wire reply = Wire().I32(1).I32(static_cast<int32_t>(c.total)).I32(131072).Raw(content).I32(1);
        MemoryIO io(reply.bytes);
        VServerSession session(&io);
        Phases phases;
        session.SetProgressCallback([&](int32_t phase, int32_t value) {
            if (phase >= 5)
                phases.append({phase, value});
        });
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        VRequestStatus status;
        ASSERT_TRUE(session.GetDocumentFile(12, 0, file, status));
        file.seek(0);
        EXPECT_EQ(file.readAll(), content);
        EXPECT_EQ(phases, c.phases);
        Wire acks = Wire().I32(203).I32(12).I32(0);
        for (int i = 0; i < c.acknowledgements; ++i)
            acks.I32(1);
        EXPECT_EQ(io.Data().mid(reply.bytes.size()), acks.bytes);
    }
}

TEST_F(SessionFramingTest, DownloadWithAnAbsurdBlockSizeFailsInsteadOfDividingByZero)
{
    // Zero would be a divisor and -1 would give a negative block count. Both must end as a broken
    // stream does: an exception, status -1, a closed connection and a busy count back at 0.
    for (const int32_t blockSize : {0, -1}) {
        SCOPED_TRACE(blockSize);
        MemoryIO io(Wire().I32(1).I32(10).I32(blockSize).bytes);
        VServerSession session(&io);
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        VRequestStatus status;
        EXPECT_THROW(session.GetDocumentFile(1, 0, file, status), VIOException);
        EXPECT_EQ(status.Code(), -1);
        EXPECT_EQ(io.IsOpen(), 0);
        EXPECT_EQ(session.BusyCount(), 0);
    }
}

TEST_F(SessionFramingTest, UploadsSendTheHeaderAndStopAtAFailingBlock)
{
    // An empty file: no block at all, straight to the final status.
    {
        // The first word accepts the header, the second is the final status. Together they are 8
        // bytes, which is where the sent data begins.
        MemoryIO io(Wire().I32(1).I32(1).bytes);
        VServerSession session(&io);
        Phases phases;
        session.SetProgressCallback([&](int32_t phase, int32_t value) {
            if (phase >= 5)
                phases.append({phase, value});
        });
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        VRequestStatus status;
        const QDateTime when(QDate(2024, 3, 5), QTime(10, 20, 30));
        ASSERT_TRUE(session.PutDocumentFile(9, file, QString(300, QLatin1Char('c')), when, 2, status));
        EXPECT_EQ(phases, (Phases{{5, 0}, {7, 0}}));
        const QByteArray sent = io.Data().mid(8);
        ASSERT_EQ(sent.size(), 4 + 610);
        EXPECT_EQ(IntAt(sent, 0), 212);
        const QByteArray header = sent.mid(4);
        // The length is given because the literal holds a zero byte: the target text has to be
        // terminated inside its field.
        EXPECT_EQ(header.left(3), QByteArray("D9\0", 3));
        EXPECT_EQ(header.mid(64, file.fileName().size()), file.fileName().toLocal8Bit());
        EXPECT_EQ(IntAt(header, 319), -1);
        EXPECT_EQ(header.mid(323, 255), QByteArray(255, 'c')); // cut to the field, no terminator
        EXPECT_EQ(IntAt(header, 594), 0);
        // The header carries the session's block size, larger than the
        // classic one unless the setting asks otherwise.
        EXPECT_EQ(IntAt(header, 598), int32_t(VServerSession::kDefaultUploadBlock));
        EXPECT_EQ(IntAt(header, 602), 2);
        EXPECT_EQ(IntAt(header, 606), 0);
    }
    // The server refuses the first block: nothing more is sent or read.
    {
        // The header is accepted, then the first block is refused with code and text. No final
        // status is scripted, so an attempt to read one would run past the reply.
        const Wire reply = Wire().I32(1).I32(4).I32(400).Str(QStringLiteral("занят"));
        MemoryIO io(reply.bytes);
        VServerSession session(&io);
        session.SetUploadBlockSize(131072);
        Phases phases;
        session.SetProgressCallback([&](int32_t phase, int32_t value) {
            if (phase >= 5)
                phases.append({phase, value});
        });
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        file.write(QByteArray(200000, 'z'));
        VRequestStatus status;
        EXPECT_FALSE(session.PutDocumentFile(9, file, QString(), QDateTime(), 0, status));
        EXPECT_EQ(status.Code(), 400);
        // An upload counts the last partial piece in phase 5: 200000 bytes are 131072 and 68928,
        // so 2. No phase 6 appears because no block was accepted, yet phase 7 still closes the
        // transfer.
        EXPECT_EQ(phases, (Phases{{5, 2}, {7, 0}}));
        EXPECT_EQ(io.Data().size() - reply.bytes.size(), 4 + 610 + 131072);
        EXPECT_EQ(IntAt(io.Data().mid(reply.bytes.size() + 4), 598), 131072);
        EXPECT_EQ(io.ReadPosition(), reply.bytes.size());
    }
}

// The windows are painted between the blocks of a transfer, both ways. A
// request started from there cannot wait for the transfer underneath it: it
// is refused before a byte is written, and the transfer goes on in step.
TEST_F(SessionFramingTest, TransfersLetTheWindowsPaintAndRefuseARequestStartedThere)
{
    // Two whole blocks and 10 bytes over, so the remainder is exercised in both directions.
    const QByteArray content(2 * 131072 + 10, 'k');
    struct Case
    {
        const char *what;
        Wire reply;
        std::function<bool(VServerSession &, QTemporaryFile &, VRequestStatus &)> transfer;
        // Left empty for the upload, whose header holds the name of the temporary file; size and
        // content are compared there instead.
        Wire sent;
        int rounds; // one when the blocks begin, one after each whole block
    };
    // The download paints at the start and after two whole blocks, 3 rounds, and its 10 last bytes
    // add none. The upload reads five words, for the header, three pieces and the end, and paints
    // 4 times, its short piece included.
    const Case cases[] = {
        {"download", Wire().I32(1).I32(int32_t(content.size())).I32(131072).Raw(content).I32(1),
         [](VServerSession &session, QTemporaryFile &file, VRequestStatus &status) {
             return session.GetDocumentFile(12, 0, file, status);
         },
         Wire().I32(203).I32(12).I32(0).I32(1).I32(1).I32(1), 3},
        {"upload", Wire().I32(1).I32(1).I32(1).I32(1).I32(1),
         [&](VServerSession &session, QTemporaryFile &file, VRequestStatus &status) {
             file.write(content);
             file.flush();
             session.SetUploadBlockSize(131072);
             return session.PutDocumentFile(9, file, QString(), QDateTime(), 0, status);
         },
         Wire(), 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MemoryIO io(c.reply.bytes);
        VServerSession session(&io);
        int refusals = 0;
        m_host.paintRounds = 0;
        // Starts a request on the very session whose transfer is running. It uses a status of its
        // own, so the refusal cannot touch that of the transfer. A request that was not refused
        // would leave the counter short of the expected rounds.
        m_host.duringPaint = [&] {
            EXPECT_TRUE(session.IsTransferring());
            VRequestStatus status;
            try {
                session.DeleteFolder(7, 1, status);
            } catch (const VIOException &exception) {
                EXPECT_EQ(exception.Code(), VIOErrors::SessionBusy);
                ++refusals;
            }
        };
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        VRequestStatus status;
        EXPECT_TRUE(c.transfer(session, file, status)) << status.GetText().toStdString();
        // The hook refers to the session and counter of this round of the loop, and the request
        // further down must run without it.
        m_host.duringPaint = {};
        EXPECT_EQ(m_host.paintRounds, c.rounds);
        EXPECT_EQ(refusals, c.rounds);
        EXPECT_EQ(session.RefusedRequests(), c.rounds);
        EXPECT_FALSE(session.IsTransferring());
        EXPECT_EQ(session.BusyCount(), 0);
        EXPECT_EQ(io.ReadPosition(), c.reply.bytes.size()) << "the whole answer read, in step";
        const QByteArray sent = io.Data().mid(c.reply.bytes.size());
        if (c.sent.bytes.isEmpty()) {
            // The header, then the three pieces of the file; no code of the refused request.
            EXPECT_EQ(sent.size(), 4 + 610 + content.size());
            EXPECT_EQ(sent.mid(4 + 610), content);
        } else {
            EXPECT_EQ(sent, c.sent.bytes);
            file.seek(0);
            EXPECT_EQ(file.readAll(), content);
        }
        // The session serves the next request as usual.
        io.SetData(Wire().I32(1).bytes);
        EXPECT_TRUE(session.DeleteFolder(7, 1, status));
        // The new script is one word, so the request starts at byte 4.
        EXPECT_EQ(io.Data().mid(4), Wire().I32(102).I32(7).I32(1).bytes);
    }
}

TEST_F(SessionFramingTest, ARequestWaitsWhileAnotherRunsAndKeepsEventsFlowing)
{
    int argc = 1;
    char name[] = "test";
    // QCoreApplication keeps referring to argc and argv, so both must outlive it.
    char *argv[] = {name};
    QCoreApplication app(argc, argv);
    // One status word is enough: the outer request never reads an answer, so the word is left for
    // DeleteFolder.
    Script(Wire().I32(1));
    // Held in an optional so that the timer can end the request at a chosen moment, by destroying
    // it.
    std::optional<VServerRequest> outer;
    outer.emplace(m_session, m_io, 1);
    EXPECT_EQ(m_session.BusyCount(), 1);
    QByteArray sentWhileWaiting;
    int idlesWhileWaiting = 0;
    // Fires while DeleteFolder waits below. What was sent is saved before the outer request is
    // released, since from then on the waiting one may write.
    QTimer::singleShot(50, [&] {
        sentWhileWaiting = Sent();
        idlesWhileWaiting = m_host.idles;
        outer.reset();
    });
    VRequestStatus status;
    // Everything runs on one thread, so this call can return only if its wait lets the timer run.
    ASSERT_TRUE(m_session.DeleteFolder(7, 1, status));
    // Just the code of the outer request: the waiting one had not written a byte yet.
    EXPECT_EQ(sentWhileWaiting, Wire().I32(1).bytes);
    EXPECT_GT(m_host.pumps, 0);
    EXPECT_GT(idlesWhileWaiting, 0);
    EXPECT_EQ(Sent(), Wire().I32(1).I32(102).I32(7).I32(1).bytes);
    EXPECT_EQ(m_session.BusyCount(), 0);
}

} // namespace
