// Packs and unpacks a list of 100,000 document records with typical field
// lengths, the way a folder listing or a search result travels, and prints
// records per second and MB/s for both directions (best of several rounds).
// Rates are given per second of this thread's CPU time, which is what one
// core delivers whatever else the machine runs, and per second of wall time.
#include "vbytebuffer.h"
#include "vdocumentrecord.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <cstdio>
#include <cstring>
#include <ctime>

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

// CPU time of the calling thread, in nanoseconds.
qint64 ThreadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Timing
{
    qint64 cpu = -1;
    qint64 wall = -1;

    void Keep(qint64 cpuNs, qint64 wallNs)
    {
        cpu = cpu < 0 ? cpuNs : qMin(cpu, cpuNs);
        wall = wall < 0 ? wallNs : qMin(wall, wallNs);
    }
};

double Megabytes(qint64 bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

void Report(const char *what, const Timing &timing, qint64 bytes)
{
    const double cpu = static_cast<double>(timing.cpu) / 1e9;
    const double wall = static_cast<double>(timing.wall) / 1e9;
    std::printf("%-7s %10.0f records/s  %7.1f MB/s  per CPU second   (%10.0f records/s, %7.1f MB/s wall)\n", what,
                kRecords / cpu, Megabytes(bytes) / cpu, kRecords / wall, Megabytes(bytes) / wall);
}

} // namespace

int main()
{
    QList<VDocumentRecord> records;
    records.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i)
        records.append(TypicalRecord(i));

    Timing packTiming;
    Timing unpackTiming;
    qint64 bytes = 0;
    int checked = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        qint64 cpu = ThreadCpuNanoseconds();
        VByteBuffer out;
        out.PutInt32(kRecords);
        for (const VDocumentRecord &record : records)
            record.Pack(out);
        packTiming.Keep(ThreadCpuNanoseconds() - cpu, timer.nsecsElapsed());
        bytes = out.Position();

        VByteBuffer in;
        in.SetSize(out.Position());
        std::memcpy(in.Data(), out.Data(), static_cast<size_t>(out.Position()));
        timer.restart();
        cpu = ThreadCpuNanoseconds();
        int32_t count = 0;
        in.GetInt32(count);
        QList<VDocumentRecord> back;
        back.resize(count);
        bool ok = true;
        for (VDocumentRecord &record : back)
            ok = record.Unpack(in) && ok;
        unpackTiming.Keep(ThreadCpuNanoseconds() - cpu, timer.nsecsElapsed());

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
    }

    std::printf("%d document records, %.1f MB packed (%lld bytes per record), best of %d rounds\n", kRecords,
                Megabytes(bytes), static_cast<long long>(bytes / kRecords), kRounds);
    Report("pack", packTiming, bytes);
    Report("unpack", unpackTiming, bytes);
    return checked > 0 ? 0 : 1;
}
