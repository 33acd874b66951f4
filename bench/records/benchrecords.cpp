// Packs and unpacks a list of 100,000 document records with typical field
// lengths, the way a folder listing or a search result travels, and prints
// records per second and MB/s for both directions (best of several rounds).
#include "vbytebuffer.h"
#include "vdocumentrecord.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kRecords = 100000;
constexpr int kRounds = 5;

VDocumentRecord TypicalRecord(int i)
{
    VDocumentRecord r;
    r.SetHDoc(100000 + i);
    r.SetName(QStringLiteral("Договор поставки оборудования № %1 от 12.03").arg(i));
    r.SetExtension(i % 3 ? QStringLiteral(".docx") : QStringLiteral(".pdf"));
    r.SetSize(20000 + i * 7);
    r.SetFlags(i % 5 ? 0x2u : 0x10002u);
    r.SetAuthorId(12);
    r.SetHolderId(i % 10 ? 0 : 14);
    r.SetCreated(VServerTime::FromFields(2023, 3, 12, 9, 30, i % 60));
    r.SetModified(VServerTime::FromFields(2024, 5, 17, 14, 5, i % 60));
    r.SetVersion(1 + i % 4);
    r.SetVersionAuthorId(14);
    r.SetCrc(0x9E3779B9u * static_cast<uint32_t>(i));
    r.SetWorkingDir(QStringLiteral("/home/user/Документы/Договоры/2024"));
    r.SetShortComment(QStringLiteral("Согласовано с юр. отделом"));
    r.SetEdition(3 + i % 4);
    r.SetHFolder(500 + i % 40);
    r.SetCategory(1 + i % 3);
    r.SetDocKind(QStringLiteral("Договор"));
    r.SetCorrespondent(QStringLiteral("ООО \"Техснаб\""));
    r.SetCorrespondentDate(VServerTime::FromFields(2023, 3, 10, 0, 0, 0));
    r.SetCorrespondentRegNo(QStringLiteral("ТС-%1").arg(i % 1000));
    r.SetRegNo(QStringLiteral("Вх-%1/24").arg(i));
    r.SetPages(1 + i % 30);
    r.SetCopies(1);
    r.SetStoragePlace(QStringLiteral("Шкаф 3, полка 2"));
    r.SetSentTo(QStringLiteral("Петрову А.В."));
    return r;
}

double Megabytes(qint64 bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

void Report(const char *what, qint64 nanoseconds, qint64 bytes)
{
    const double seconds = static_cast<double>(nanoseconds) / 1e9;
    std::printf("%-7s %10.0f records/s  %8.1f MB/s  (%.1f ms for %d records)\n", what, kRecords / seconds,
                Megabytes(bytes) / seconds, seconds * 1000.0, kRecords);
}

} // namespace

int main()
{
    QList<VDocumentRecord> records;
    records.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i)
        records.append(TypicalRecord(i));

    qint64 bestPack = -1;
    qint64 bestUnpack = -1;
    qint64 bytes = 0;
    int checked = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        VByteBuffer out;
        out.PutInt32(kRecords);
        for (const VDocumentRecord &record : records)
            record.Pack(out);
        const qint64 pack = timer.nsecsElapsed();
        bytes = out.Position();

        VByteBuffer in;
        in.SetSize(out.Position());
        std::memcpy(in.Data(), out.Data(), static_cast<size_t>(out.Position()));
        timer.restart();
        int32_t count = 0;
        in.GetInt32(count);
        QList<VDocumentRecord> back;
        back.resize(count);
        bool ok = true;
        for (VDocumentRecord &record : back)
            ok = record.Unpack(in) && ok;
        const qint64 unpack = timer.nsecsElapsed();

        if (!ok || back.size() != records.size()) {
            std::fprintf(stderr, "unpacking failed\n");
            return 1;
        }
        for (int i = 0; i < kRecords; i += 997, ++checked) {
            if (!back[i].SameWireFields(records[i])) {
                std::fprintf(stderr, "record %d differs after the round trip\n", i);
                return 1;
            }
        }
        bestPack = bestPack < 0 ? pack : qMin(bestPack, pack);
        bestUnpack = bestUnpack < 0 ? unpack : qMin(bestUnpack, unpack);
    }

    std::printf("%d document records, %.1f MB packed (%lld bytes per record), best of %d rounds\n", kRecords,
                Megabytes(bytes), static_cast<long long>(bytes / kRecords), kRounds);
    Report("pack", bestPack, bytes);
    Report("unpack", bestUnpack, bytes);
    return checked > 0 ? 0 : 1;
}
