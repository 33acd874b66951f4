// A folder's document list taken as it arrives, against a scripted server
// that sends the list in pieces, holds it back, cuts it off, and answers a
// request after it: plain and encrypted.

#include "vdocumentlistreading.h"

#include "netpeer.h"
#include "vdocumentrecord.h"
#include "vioexception.h"
#include "vnetsocketio.h"
#include "vprotocol.h"
#include "vrequesthost.h"
#include "vserversession.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <future>
#include <optional>

namespace {

const QString kLoopback = QStringLiteral("127.0.0.1");
constexpr int32_t kFolder = 77;
constexpr int32_t kDocumentsInFolder = 5;

QList<VDocumentRecord> SampleRecords(int n)
{
    QList<VDocumentRecord> records;
    for (int i = 0; i < n; ++i) {
        VDocumentRecord r;
        r.SetHDoc(1000 + i);
        r.SetName(QStringLiteral("Письмо № %1").arg(i));
        r.SetExtension(QStringLiteral(".doc"));
        r.SetSize(100 + i);
        r.SetRegNo(QString::number(i));
        records.append(r);
    }
    return records;
}

// The packed form after the byte length: the count, then every record.
QByteArray Payload(const QList<VDocumentRecord> &records)
{
    VByteBuffer buffer;
    buffer.PutInt32(int32_t(records.size()));
    for (const VDocumentRecord &record : records)
        record.Pack(buffer);
    return buffer.Written();
}

// The server's side of one list: its bytes from `from` up to `to`, in
// pieces of whole cipher blocks but the last of the array.
void SendPart(VNetIO &io, const QByteArray &payload, qsizetype from, qsizetype to)
{
    constexpr qsizetype kPiece = 40;
    for (qsizetype at = from; at < to;) {
        const qsizetype n = std::min(kPiece, to - at);
        io.PutBytes(payload.constData() + at, int32_t(n));
        at += n;
    }
}

// How the scripted server goes through one list.
struct Script
{
    // The list is held back after this many bytes until the test lets it go
    // (-1: sent whole).
    qsizetype holdAt = -1;
    // The connection ends after this many bytes of the list (-1: never).
    qsizetype cutAt = -1;
    // A request 200 for kFolder is answered after the list.
    bool countAfter = true;
};

class Collector : public VDocumentListReading::Receiver
{
public:
    VDocumentRecord *NextRecord() override
    {
        if (dropAfter >= 0 && records.size() >= dropAfter)
            return nullptr;
        if (!pending)
            pending.emplace();
        return &*pending;
    }
    void RecordRead() override
    {
        records.append(*pending);
        pending.reset();
    }
    void RecordsArrived() override { ++turns; }
    void ListEnded(const VIOException *failure) override
    {
        ended = true;
        if (failure)
            failedWith = failure->Code();
        busyAtEnd = session ? session->BusyCount() : -1;
        // The receiver may let the reading go right here.
        if (owner)
            owner->reset();
    }

    QList<VDocumentRecord> records;
    std::optional<VDocumentRecord> pending;
    int dropAfter = -1;
    int turns = 0;
    bool ended = false;
    int32_t failedWith = 0;
    int32_t busyAtEnd = -1;
    VServerSession *session = nullptr;
    std::unique_ptr<VDocumentListReading> *owner = nullptr;
};

class FailureHost : public VRequestHost
{
public:
    FailureHost() { VRequestHost::SetInstance(this); }
    ~FailureHost() override { VRequestHost::SetInstance(nullptr); }
    void ConnectionFailed(const VIOException &failure) override { failures.append(failure.Code()); }
    QList<int32_t> failures;
};

class DocumentListReadingTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_listener.ListenTcp(kLoopback, 0), 0) << m_listener.ErrorText().toStdString();
        static int argc = 1;
        static char name[] = "test";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            m_app.emplace(argc, argv);
    }
    void TearDown() override
    {
        // A test that stopped early must not leave the server waiting.
        try {
            m_letGo.set_value();
        } catch (const std::future_error &) {
        }
        // What a reading let go of is deleted before the application goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    int32_t Mode() const { return GetParam() ? 1 : 0; }

    // Starts the scripted server for the records and connects to it.
    void Serve(const QList<VDocumentRecord> &records, const Script &script)
    {
        const QByteArray payload = Payload(records);
        m_payloadSize = payload.size();
        m_peer.emplace(m_listener, [this, payload, script](VNetIO &io) {
            io.AcceptEncryption(Mode());
            int32_t operation = 0, folder = 0;
            io.Get(operation);
            io.Get(folder);
            if (operation != VOperation::GetFolderDocumentList || folder != kFolder)
                return;
            io.Put(int32_t(payload.size()));
            qsizetype end = payload.size();
            if (script.cutAt >= 0)
                end = script.cutAt;
            qsizetype at = 0;
            // Whole cipher blocks before the pause, as a server sends them.
            const qsizetype hold = (script.holdAt + 7) & ~qsizetype(7);
            if (script.holdAt >= 0 && hold < end) {
                SendPart(io, payload, 0, hold);
                m_letGo.get_future().wait();
                at = hold;
            }
            SendPart(io, payload, at, end);
            if (script.cutAt >= 0)
                return; // the connection ends with the body
            if (script.countAfter) {
                io.Get(operation);
                io.Get(folder);
                io.Put(VReplyStatus::Success);
                io.Put(operation == VOperation::GetDocumentCount ? kDocumentsInFolder : -1);
            }
        });
        ASSERT_EQ(m_client.Open(kLoopback, m_listener.Port(), Mode()), 0);
        m_client.SetReadTimeout(10000);
        m_session = std::make_unique<VServerSession>(&m_client);
        m_collector.session = m_session.get();
    }

    // Runs the event loop until the list has ended.
    void RunUntilEnded()
    {
        QElapsedTimer limit;
        limit.start();
        while (!m_collector.ended && limit.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        ASSERT_TRUE(m_collector.ended);
    }

    // The request after the list finds the stream in step.
    void ExpectNextRequestInStep()
    {
        int32_t count = 0;
        VRequestStatus status;
        EXPECT_TRUE(m_session->GetDocumentCount(kFolder, count, status));
        EXPECT_EQ(count, kDocumentsInFolder);
    }

    std::optional<QCoreApplication> m_app;
    VNetListener m_listener;
    std::promise<void> m_letGo;
    std::optional<PeerThread> m_peer;
    VNetSocketIO m_client;
    std::unique_ptr<VServerSession> m_session;
    Collector m_collector;
    qsizetype m_payloadSize = 0;
};

TEST_P(DocumentListReadingTest, TheFirstRecordsAreHandedOverBeforeTheRestIsSentAndTheRestComesFromTheEventLoop)
{
    const QList<VDocumentRecord> sent = SampleRecords(300);
    // Held back after the bytes of a little more than the first ten records.
    const qsizetype tenRecords = Payload(sent.mid(0, 11)).size();
    Serve(sent, {tenRecords, -1, true});
    auto reading = std::make_unique<VDocumentListReading>(*m_session, kFolder, m_collector);
    EXPECT_EQ(reading->Count(), 300);
    EXPECT_EQ(m_session->BusyCount(), 1);
    reading->ReadRecords(10);
    EXPECT_EQ(reading->Received(), 10) << "ten records in, while the server still holds the rest";
    EXPECT_FALSE(reading->AtEnd());

    m_collector.owner = &reading;
    reading->Continue();
    m_letGo.set_value();
    RunUntilEnded();
    EXPECT_TRUE(reading == nullptr) << "the receiver let the reading go at the end";
    EXPECT_EQ(m_collector.failedWith, 0);
    EXPECT_EQ(m_collector.busyAtEnd, 0) << "the session is free when the list ends";
    ASSERT_EQ(m_collector.records.size(), sent.size());
    for (int i = 0; i < sent.size(); ++i)
        ASSERT_TRUE(m_collector.records.at(i).SameWireFields(sent.at(i))) << i;
    ExpectNextRequestInStep();
    EXPECT_EQ(m_peer->Failure(), "");
}

TEST_P(DocumentListReadingTest, ARequestMadeWhileTheListArrivesWaitsForItsEnd)
{
    const QList<VDocumentRecord> sent = SampleRecords(200);
    Serve(sent, {Payload(sent.mid(0, 3)).size(), -1, true});
    auto reading = std::make_unique<VDocumentListReading>(*m_session, kFolder, m_collector);
    reading->ReadRecords(2);
    reading->Continue();
    // The request starts while the server still holds the list back; its
    // wait keeps the events flowing, and the list arrives under it.
    bool endedBeforeCount = false;
    QTimer::singleShot(30, [this] { m_letGo.set_value(); });
    int32_t count = 0;
    VRequestStatus status;
    EXPECT_TRUE(m_session->GetDocumentCount(kFolder, count, status));
    endedBeforeCount = m_collector.ended;
    EXPECT_TRUE(endedBeforeCount);
    EXPECT_EQ(count, kDocumentsInFolder);
    EXPECT_EQ(m_collector.records.size(), 200);
    EXPECT_TRUE(reading->AtEnd());
    EXPECT_EQ(m_peer->Failure(), "");
}

TEST_P(DocumentListReadingTest, AReceiverThatWantsNoMoreHasTheRestReadAndDropped)
{
    const QList<VDocumentRecord> sent = SampleRecords(400);
    // The rest is held back until the receiver has said it wants no more,
    // so it is dropped as it arrives, not read with the first records.
    Serve(sent, {Payload(sent.mid(0, 10)).size(), -1, true});
    auto reading = std::make_unique<VDocumentListReading>(*m_session, kFolder, m_collector);
    m_collector.dropAfter = 5;
    reading->ReadRecords(50);
    EXPECT_EQ(m_collector.records.size(), 5);
    ASSERT_FALSE(reading->AtEnd());
    m_letGo.set_value();
    reading->Continue();
    RunUntilEnded();
    EXPECT_EQ(m_collector.records.size(), 5);
    EXPECT_TRUE(reading->AtEnd());
    ExpectNextRequestInStep();
}

TEST_P(DocumentListReadingTest, ALetGoReadingReadsTheRestFirstSoTheNextRequestIsInStep)
{
    const QList<VDocumentRecord> sent = SampleRecords(250);
    Serve(sent, {Payload(sent.mid(0, 2)).size(), -1, true});
    auto reading = std::make_unique<VDocumentListReading>(*m_session, kFolder, m_collector);
    reading->ReadRecords(1);
    reading->Continue();
    m_letGo.set_value();
    reading.reset();
    EXPECT_EQ(m_session->BusyCount(), 0);
    EXPECT_FALSE(m_collector.ended) << "a reading let go tells nobody";
    ExpectNextRequestInStep();
}

TEST_P(DocumentListReadingTest, AListCutOffByTheServerEndsWithTheFailureAndClosesTheConnection)
{
    FailureHost host;
    const QList<VDocumentRecord> sent = SampleRecords(300);
    const qsizetype cut = Payload(sent.mid(0, 100)).size() + 3;
    Serve(sent, {-1, cut, false});
    auto reading = std::make_unique<VDocumentListReading>(*m_session, kFolder, m_collector);
    reading->ReadRecords(4);
    reading->Continue();
    RunUntilEnded();
    EXPECT_NE(m_collector.failedWith, 0);
    EXPECT_EQ(m_collector.busyAtEnd, 0);
    EXPECT_EQ(host.failures, QList<int32_t>{m_collector.failedWith}) << "the program hears of the broken connection";
    EXPECT_GE(m_collector.records.size(), 4);
    EXPECT_LE(m_collector.records.size(), 100);
    EXPECT_EQ(m_client.IsOpen(), 0);
    VRequestStatus status;
    int32_t count = 0;
    EXPECT_THROW(m_session->GetDocumentCount(kFolder, count, status), VIOException);
}

TEST_P(DocumentListReadingTest, AListCutOffWhileTheFirstRecordsAreAwaitedThrowsAndFreesTheSession)
{
    const QList<VDocumentRecord> sent = SampleRecords(50);
    Serve(sent, {-1, Payload(sent.mid(0, 2)).size(), false});
    auto reading = std::make_unique<VDocumentListReading>(*m_session, kFolder, m_collector);
    EXPECT_THROW(reading->ReadRecords(10), VIOException);
    EXPECT_EQ(m_session->BusyCount(), 0);
    EXPECT_TRUE(reading->AtEnd());
    EXPECT_EQ(m_collector.records.size(), 2);
}

TEST_P(DocumentListReadingTest, AListOfNoMoreRecordsThanAskedForEndsWithoutTheEventLoop)
{
    for (const int n : {0, 6}) {
        SCOPED_TRACE(n);
        Serve(SampleRecords(n), {});
        auto reading = std::make_unique<VDocumentListReading>(*m_session, kFolder, m_collector);
        EXPECT_EQ(reading->Count(), n);
        reading->ReadRecords(6);
        EXPECT_TRUE(reading->AtEnd());
        EXPECT_EQ(m_collector.records.size(), n);
        EXPECT_EQ(m_session->BusyCount(), 0);
        ExpectNextRequestInStep();
        EXPECT_EQ(m_peer->Failure(), "");
        // The next round connects again.
        m_peer.reset();
        m_session.reset();
        m_client.Close();
        m_collector = Collector();
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, DocumentListReadingTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Encrypted" : "Plain");
                         });

} // namespace
