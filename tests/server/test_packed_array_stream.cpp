// Lists sent record by record arrive as the one packed array a client reads,
// over plain and encrypted connections, at any length.

#include "vpackedarraystream.h"

#include "vciphersession.h"
#include "vdocumentrecord.h"
#include "vioexception.h"
#include "vnetlistener.h"
#include "vnetsocketio.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

VDocumentRecord Record(int i)
{
    VDocumentRecord record;
    record.SetHDoc(1000 + i);
    // Names of every length, so record sizes fall on every cipher offset.
    record.SetName(QStringLiteral("Документ %1 ").arg(i) + QString(i % 37, QChar(u'ж')));
    record.SetRegNo(QString::number(i * 7));
    return record;
}

} // namespace

TEST(PackedArrayStreamTest, ARecordByRecordListReadsAsOnePackedArray)
{
    // keep: how much of the list the first pass holds (none, some, all).
    for (const int32_t mode : {0, 1}) {
        for (const auto &[count, keep] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{1, 1 << 20}, std::pair{250, 0},
                                          std::pair{5000, 0}, std::pair{5000, 100000}, std::pair{5000, 1 << 24}}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << count << " records, keep " << keep);
            VNetListener listener;
            ASSERT_EQ(listener.ListenTcp(QStringLiteral("127.0.0.1"), 0), 0);
            std::string failure;
            std::thread server([&, count = count, keep = keep] {
                int32_t code = 0;
                std::unique_ptr<VNetIO> io = listener.AcceptTransport(5000, &code);
                if (!io) {
                    failure = "accept failed";
                    return;
                }
                try {
                    io->SetCryptEngine(std::make_unique<VCipherSession>());
                    io->AcceptEncryption(1);
                    io->BeginBatch();
                    VPackedArraySize size(keep);
                    int kept = 0;
                    for (int i = 0; i < count; ++i)
                        kept += size.Add(Record(i)) ? 1 : 0;
                    if (kept != size.KeptCount() || (keep >= (1 << 24) && kept != count))
                        throw std::runtime_error("kept records miscounted");
                    VPackedArrayStream stream(*io, size);
                    for (int i = kept; i < count; ++i)
                        stream.Append(Record(i));
                    stream.Finish();
                    io->Put(int32_t(77)); // what follows the list stays in step
                    io->Flush();
                } catch (const std::exception &error) {
                    failure = error.what();
                }
            });
            VNetSocketIO client;
            ASSERT_EQ(client.Open(QStringLiteral("127.0.0.1"), listener.Port(), mode), 0);
            ASSERT_EQ(client.IsSecure(), mode);
            VDocumentRecordArray records;
            client.GetArray(records);
            int32_t after = 0;
            client.Get(after);
            server.join();
            EXPECT_EQ(failure, "");
            EXPECT_EQ(after, 77);
            ASSERT_EQ(records.size(), count);
            for (int i = 0; i < count; ++i) {
                EXPECT_EQ(records[i].GetHDoc(), 1000 + i);
                EXPECT_EQ(records[i].GetName(), Record(i).GetName());
            }
        }
    }
}

TEST(PackedArrayStreamTest, RecordsOtherThanTheMeasuredOnesAreRefused)
{
    // The length is out before the records: a list that changed between the
    // passes cannot be sent in step, and says so instead of lying.
    VNetSocketIO unopened;
    unopened.SetThrowOnError(0);
    VPackedArraySize size;
    size.Add(Record(1));
    VPackedArrayStream stream(unopened, size);
    stream.Append(Record(1));
    stream.Append(Record(2));
    EXPECT_THROW(stream.Finish(), std::runtime_error);
}
