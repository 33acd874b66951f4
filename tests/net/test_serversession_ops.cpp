// The wire form of the message, search, assignment and report requests,
// byte by byte, against a scripted peer: what the session writes and how it
// reads the reply.

#include "memoryio.h"
#include "vmessage.h"
#include "vreportrecords.h"
#include "vsearchquery.h"
#include "vserversession.h"
#include "vtaskinfo.h"
#include "wirebytes.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace {

// A session over a scripted reply; Sent() is what the session wrote.
class ScriptedSession
{
public:
    explicit ScriptedSession(const QByteArray &reply) : m_io(reply), m_replySize(reply.size()) {}
    VServerSession &Session() { return m_session; }
    MemoryIO &IO() { return m_io; }
    QByteArray Sent() const { return m_io.Data().mid(m_replySize); }
    bool AllRead() const { return m_io.ReadPosition() == m_replySize; }

private:
    MemoryIO m_io;
    qsizetype m_replySize;
    VServerSession m_session{&m_io};
};

TEST(SessionOperationBytes, FindObjectSendsNameReferenceAndOneByteAndHidesTheServersReason)
{
    const VURL parent = VURL().MakeFolder(12);
    {
        ScriptedSession peer(WireBytes().I32(1).Url("D77").Bytes());
        VRequestStatus status;
        VURL found;
        ASSERT_TRUE(peer.Session().FindObject(QStringLiteral("Отчёт"), parent, 'D', found, status));
        EXPECT_EQ(found.GetText(), QStringLiteral("D77"));
        EXPECT_EQ(peer.Sent(), WireBytes().I32(909).Str(QStringLiteral("Отчёт")).Url("F12").I8('D').Bytes());
        // Each value is its own block, so an encrypted line pads the byte alone.
        EXPECT_EQ(peer.IO().PutBlocks(), (QList<int32_t>{4, 4, 5, 64, 1}));
        EXPECT_TRUE(peer.AllRead());
    }
    {
        ScriptedSession peer(WireBytes().I32(4).I32(201).Str(QStringLiteral("Нет такого объекта")).Bytes());
        VRequestStatus status;
        VURL found;
        EXPECT_FALSE(peer.Session().FindObject(QStringLiteral("x"), parent, 'F', found, status));
        EXPECT_EQ(status.Code(), -1);
        EXPECT_EQ(status.GetText(), QStringLiteral("Object not found"));
        EXPECT_FALSE(found.IsSet());
        EXPECT_TRUE(peer.AllRead());
    }
}

TEST(SessionOperationBytes, ReportPeriodTravelsRawForTheFirstReportAndAsABlobForTheOthers)
{
    const VReportPeriod period(VServerTime::FromFields(2025, 1, 1, 0, 0, 0), VServerTime::FromFields(2025, 3, 31, 0, 0, 0),
                               7);
    const QByteArray periodBytes =
        WireBytes().Time(2025, 1, 1, 0, 0, 0).Time(2025, 3, 31, 0, 0, 0).I32(7).Bytes();
    ASSERT_EQ(periodBytes.size(), 36);

    VRegistrationRow row;
    for (int i = 0; i < VRegistrationRow::kTextCount; ++i)
        row.SetText(i, QStringLiteral("т%1").arg(i));
    MemoryIO rows;
    rows.PutArray(QList<VRegistrationRow>{row, VRegistrationRow()});
    {
        ScriptedSession peer(WireBytes().I32(1).Raw(rows.Data()).Bytes());
        VRequestStatus status;
        QList<VRegistrationRow> got;
        ASSERT_TRUE(peer.Session().GetReport0(period, got, status));
        EXPECT_EQ(peer.Sent(), WireBytes().I32(3000).Raw(periodBytes).Bytes());
        ASSERT_EQ(got.size(), 2);
        EXPECT_EQ(got[0], row);
        EXPECT_TRUE(peer.AllRead());
    }
    {
        MemoryIO reply;
        reply.Put(int32_t(1));
        reply.PutArray(QList<VNamedFlag>{VNamedFlag(QStringLiteral("Иванов"), 1)});
        ScriptedSession peer(reply.Data());
        VRequestStatus status;
        QList<VNamedFlag> got;
        ASSERT_TRUE(peer.Session().GetReport3(period, got, status));
        EXPECT_EQ(peer.Sent(), WireBytes().I32(3003).I32(36).Raw(periodBytes).Bytes());
        ASSERT_EQ(got.size(), 1);
        EXPECT_EQ(got[0].GetFlag(), 1);
    }
    {
        // The fifth report opens with a record of its own before the rows.
        VExecutionTable totals;
        totals.SetName(QStringLiteral("Итого"));
        totals.SetTotal(0, 3);
        VExecutionTable person;
        person.SetName(QStringLiteral("Петрова"));
        person.SetLate(49, 2);
        MemoryIO reply;
        reply.Put(int32_t(1));
        totals.Put(reply);
        reply.PutArray(QList<VExecutionTable>{person});
        ScriptedSession peer(reply.Data());
        VRequestStatus status;
        VExecutionTable gotTotals;
        QList<VExecutionTable> got;
        ASSERT_TRUE(peer.Session().GetReport4(period, gotTotals, got, status));
        EXPECT_EQ(peer.Sent(), WireBytes().I32(3004).I32(36).Raw(periodBytes).Bytes());
        EXPECT_EQ(gotTotals, totals);
        ASSERT_EQ(got.size(), 1);
        EXPECT_EQ(got[0], person);
        EXPECT_TRUE(peer.AllRead());
    }
}

TEST(SessionOperationBytes, CreateTaskStampsTheStoreTimeAndSendsTheRecordAndTwoTexts)
{
    VTaskInfo task;
    task.SetDirective(QStringLiteral("Подготовить ответ"));
    task.SetExecutorId(26);
    ScriptedSession peer(WireBytes().I32(1).Bytes());
    VRequestStatus status;
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    ASSERT_TRUE(peer.Session().CreateTask(task, QStringLiteral("Полный текст"), QString(), status));
    const QDateTime stamped = task.GetStoreTime().GetUtcTime();
    EXPECT_TRUE(stamped >= before && stamped <= QDateTime::currentDateTimeUtc().addSecs(1)) << stamped.toString().toStdString();

    const QByteArray sent = peer.Sent();
    ASSERT_EQ(sent.size(), 4 + 973 + 4 + 12 + 4);
    EXPECT_EQ(Int32At(sent, 0), 1002);
    EXPECT_EQ(sent.mid(4, 973), ImageOf(task));
    EXPECT_EQ(Int32At(sent, 4 + 558), 26);
    EXPECT_EQ(sent.mid(4 + 973), WireBytes().Str(QStringLiteral("Полный текст")).I32(0).Bytes());
}

TEST(SessionOperationBytes, SearchResultsAreAPackedListFollowedByItsFragments)
{
    VDocumentRecord first;
    first.SetHDoc(3);
    first.SetName(QStringLiteral("Договор"));
    VDocumentRecord second;
    second.SetHDoc(9);
    MemoryIO reply;
    reply.Put(int32_t(1));
    reply.PutArray(VDocumentRecordArray{first, second});
    reply.PutStringArray({QStringLiteral("…поставки оборудования…"), QString()});
    ScriptedSession peer(reply.Data());
    VRequestStatus status;
    VDocumentRecordArray documents;
    QStringList fragments;
    ASSERT_TRUE(peer.Session().GetSearchResults(5, 10, 19, documents, fragments, status));
    EXPECT_EQ(peer.Sent(), WireBytes().I32(904).I32(5).I32(10).I32(19).Bytes());
    ASSERT_EQ(documents.size(), 2);
    EXPECT_EQ(documents[0].GetName(), QStringLiteral("Договор"));
    EXPECT_EQ(fragments, (QStringList{QStringLiteral("…поставки оборудования…"), QString()}));
    EXPECT_TRUE(peer.AllRead());

    VSearchQuery query;
    query.SetText(VSearchQuery::FullText, QStringLiteral("поставка"));
    MemoryIO blob;
    query.Put(blob);
    ScriptedSession start(WireBytes().I32(1).I32(5).I32(42).Bytes());
    int32_t handle = 0, hits = 0;
    ASSERT_TRUE(start.Session().StartSearch(query, handle, hits, status));
    EXPECT_EQ(handle, 5);
    EXPECT_EQ(hits, 42);
    EXPECT_EQ(start.Sent(), WireBytes().I32(906).Raw(blob.Data()).Bytes());
}

TEST(SessionOperationBytes, MessagesTravelInWireOrderWithTheDeliveryFlags)
{
    VMessage message;
    message.SetSenderId(5);
    message.SetRecipientId(26);
    message.SetTime(VServerTime::FromFields(2025, 2, 3, 4, 5, 6));
    message.SetText(QStringLiteral("Привет"));
    message.SetImportant(VMessage::Important);
    message.SetObject(VURL("D12"));
    ScriptedSession peer(WireBytes().I32(1).Bytes());
    VRequestStatus status;
    ASSERT_TRUE(peer.Session().SendMessage(message, 0x1 | 0x2, status));
    EXPECT_EQ(peer.Sent(), WireBytes()
                               .I32(800)
                               .I32(5)
                               .I32(26)
                               .Time(2025, 2, 3, 4, 5, 6)
                               .Str(QStringLiteral("Привет"))
                               .I32(1)
                               .Url("D12")
                               .I32(3)
                               .Bytes());

    // A refused receive reads nothing past the failure.
    ScriptedSession empty(WireBytes().I32(4).I32(201).Str(QStringLiteral("Нет новых сообщений.")).Bytes());
    VMessage received;
    EXPECT_FALSE(empty.Session().ReceiveMessage(received, status));
    EXPECT_EQ(status.Code(), 201);
    EXPECT_TRUE(empty.AllRead());
    EXPECT_EQ(empty.Sent(), WireBytes().I32(801).Bytes());
}

} // namespace
