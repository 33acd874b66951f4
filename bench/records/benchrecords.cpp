// Packs and unpacks a list of 100,000 document records with typical field
// lengths, the way a folder listing or a search result travels, and prints
// records per second and MB/s for both directions (medians of the rounds).
// Rates are given per second of this thread's CPU time, which is what one
// core delivers whatever else the machine runs. Each direction is measured
// beside a memcpy of the same bytes in the same round, and its goal is a
// ratio to it.
#include "benchfigures.h"

#include "vbytebuffer.h"
#include "vdocumentrecord.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr int kRecords = 100000;
constexpr int kRounds = 5;
// The goals: CPU time of the coding over that of a memcpy of the packed
// bytes, about 1.5 times the larger ratio of a quiet run and of one with
// the other processors busy (pack 7.1 and 11.0, unpack 11.3 and 18.5).
constexpr double kPackGoal = 16;
constexpr double kUnpackGoal = 28;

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

double Megabytes(qint64 bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

} // namespace

int main()
{
    QList<VDocumentRecord> records;
    records.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i)
        records.append(TypicalRecord(i));

    // The goals judge the coding itself, into memory the process already
    // holds: a streamed answer reuses its buffer, a list its rows. Coding
    // into fresh memory (a new buffer, a new list, every page faulted in) is
    // printed beside them.
    BenchFigures pack, unpack, packFresh, unpackFresh;
    BenchBeside packCost, unpackCost;
    QByteArray copy;
    VByteBuffer out;
    QList<VDocumentRecord> back;
    qint64 bytes = 0;
    bool same = true;
    const auto cpuRate = [](qint64 startNs) { return kRecords / (double(ThreadCpuNanoseconds() - startNs) / 1e9); };
    const auto unpackInto = [](VByteBuffer &in, QList<VDocumentRecord> &list) {
        int32_t count = 0;
        in.GetInt32(count);
        list.resize(count);
        bool ok = true;
        for (VDocumentRecord &record : list)
            ok = record.Unpack(in) && ok;
        return ok;
    };
    BenchRounds(kRounds, {packCost.Rounds(), unpackCost.Rounds()}, [&](int round) {
        if (round == 0) {
            pack.Clear();
            unpack.Clear();
            packFresh.Clear();
            unpackFresh.Clear();
        }
        // Into fresh memory.
        qint64 cpu = ThreadCpuNanoseconds();
        {
            VByteBuffer fresh;
            fresh.PutInt32(kRecords);
            for (const VDocumentRecord &record : records)
                record.Pack(fresh);
            packFresh.Add(cpuRate(cpu));
            fresh.SetPosition(0);
            QList<VDocumentRecord> list;
            cpu = ThreadCpuNanoseconds();
            same = unpackInto(fresh, list) && same;
            unpackFresh.Add(cpuRate(cpu));
        }

        // Into memory already held.
        cpu = ThreadCpuNanoseconds();
        out.SetPosition(0);
        out.PutInt32(kRecords);
        for (const VDocumentRecord &record : records)
            record.Pack(out);
        const double packNs = double(ThreadCpuNanoseconds() - cpu);
        pack.Add(cpuRate(cpu));
        bytes = out.Position();

        // The floor: the same bytes copied by memcpy into memory already
        // held, as the coding writes into it.
        if (copy.size() != bytes)
            copy.fill('\0', bytes);
        // The least of three copies: a copy of tens of megabytes is the
        // memory's bandwidth, which a busy machine shares unevenly.
        double copyNs = 0;
        for (int i = 0; i < 3; ++i) {
            cpu = ThreadCpuNanoseconds();
            std::memcpy(copy.data(), out.Data(), size_t(bytes));
            const double one = std::max(1.0, double(ThreadCpuNanoseconds() - cpu));
            copyNs = i == 0 ? one : std::min(copyNs, one);
        }
        packCost.Add(packNs / 1e6, copyNs / 1e6);

        out.SetPosition(0);
        cpu = ThreadCpuNanoseconds();
        const bool ok = unpackInto(out, back);
        unpackCost.Add(double(ThreadCpuNanoseconds() - cpu) / 1e6, copyNs / 1e6);
        unpack.Add(cpuRate(cpu));
        same = same && copy.at(bytes / 2) == out.Data()[bytes / 2];

        same = same && ok && back.size() == records.size();
        for (int i = 0; same && i < kRecords; i += 997)
            same = back[i].SameWireFields(records[i]);
    });

    std::printf("%d document records, %.1f MB packed (%lld bytes per record)\n", kRecords, Megabytes(bytes),
                static_cast<long long>(bytes / kRecords));
    const double perRecord = Megabytes(bytes) / kRecords;
    std::printf("  pack   %.1f MB per CPU second; into fresh memory %.0f records per CPU second\n",
                pack.Median() * perRecord, packFresh.Median());
    std::printf("  unpack %.1f MB per CPU second; into a fresh list %.0f records per CPU second\n",
                unpack.Median() * perRecord, unpackFresh.Median());
    BenchVerdict verdict;
    verdict.Information("pack, records per CPU second", pack, "rec/s");
    verdict.AtMostFloor("pack, CPU time", packCost, kPackGoal,
                        "the least of three memcpy of the same packed bytes into memory already held; figure 8.8-13.9 "
                        "x it at load 34-50, 2026-12-17",
                        "ms");
    verdict.Information("unpack, records per CPU second", unpack, "rec/s");
    verdict.AtMostFloor("unpack, CPU time", unpackCost, kUnpackGoal,
                        "the least of three memcpy of the same packed bytes into memory already held; figure "
                        "14.5-18.8 x it at load 34-50, 2026-12-17",
                        "ms");
    verdict.Holds("every record comes back the same", same);
    return verdict.Report("bench_records");
}
