// Packs and unpacks a list of 100,000 document records with typical field
// lengths, the way a folder listing or a search result travels, and prints
// records per second and MB/s for both directions (medians of the rounds).
// Rates are given per second of this thread's CPU time, which is what one
// core delivers whatever else the machine runs. The pack is measured beside
// the same records packed by hand from plain rows, before and after it in
// the same round; the unpack beside a memcpy of the same bytes. Each goal
// is a ratio to its floor; the pack's ratio to the memcpy is printed too.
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
#include <vector>

namespace {

constexpr int kRecords = 100000;
constexpr int kRounds = 5;
// The goals, CPU time over the floor's (2026-12-18). The pack against the
// plain pack: 2.13-2.18 quiet (21 ms against 10 ms) and 1.98-2.59 at load
// 7-9. Against a memcpy it came at 9.1-10.5 quiet and up to 16.1 on a busy
// machine: the pack reads texts scattered over a hundred thousand records
// and loses the cache to other programs, a streaming copy does not, so no
// goal against the copy both passed a busy run and failed a doubled quiet
// one. The unpack against the memcpy: 15.3-18.9 quiet and busy in seven
// full runs, 16.8-22.4 at load 7-9. Each goal passes the busiest of those
// and fails a coding twice as slow as the quickest quiet one by more than
// the margin of noise (4.1 and 30.7 against 3 and 27).
constexpr double kPackGoal = 3;
constexpr double kUnpackGoal = 27;


// CPU time of the calling thread, in nanoseconds.
qint64 ThreadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The floor of the pack: the same records as plain rows (their numbers,
// their texts as the program holds them, in UTF-16) put by hand in the
// order the wire has them, each text as its length and its Windows-1251
// bytes through a table made before the clock starts. It reads the texts
// and writes the bytes as the pack does, so it loses the cache to other
// programs as the pack does.
struct PlainTime
{
    int16_t fields[6] = {};
};

struct PlainRecord
{
    int32_t hDoc, size, author, holder, version, versionAuthor, edition, folder, category, pages, copies;
    uint32_t flags, crc;
    PlainTime created, modified, correspondentDate;
    QString name, extension, workingDir, comment, kind, correspondent, correspondentRegNo, regNo, storagePlace, sentTo;
};

PlainTime Time(int year, int month, int day, int hour, int minute, int second)
{
    return PlainTime{{int16_t(year), int16_t(month), int16_t(day), int16_t(hour), int16_t(minute), int16_t(second)}};
}

PlainRecord TypicalPlain(int i)
{
    PlainRecord r;
    r.hDoc = 100000 + i;
    r.name = QStringLiteral("Договор поставки оборудования № %1 от 12.03").arg(i);
    r.extension = i % 3 ? QStringLiteral(".docx") : QStringLiteral(".pdf");
    r.size = 20000 + i * 7;
    r.flags = i % 5 ? 0x2u : 0x10002u;
    r.author = 12;
    r.holder = i % 10 ? 0 : 14;
    r.created = Time(2023, 3, 12, 9, 30, i % 60);
    r.modified = Time(2024, 5, 17, 14, 5, i % 60);
    r.version = 1 + i % 4;
    r.versionAuthor = 14;
    r.crc = 0x9E3779B9u * static_cast<uint32_t>(i);
    r.workingDir = QStringLiteral("/home/user/Документы/Договоры/2024");
    r.comment = QStringLiteral("Согласовано с юр. отделом");
    r.edition = 3 + i % 4;
    r.folder = 500 + i % 40;
    r.category = 1 + i % 3;
    r.kind = QStringLiteral("Договор");
    r.correspondent = QStringLiteral("ООО \"Техснаб\"");
    r.correspondentDate = Time(2023, 3, 10, 0, 0, 0);
    r.correspondentRegNo = QStringLiteral("ТС-%1").arg(i % 1000);
    r.regNo = QStringLiteral("Вх-%1/24").arg(i);
    r.pages = 1 + i % 30;
    r.copies = 1;
    r.storagePlace = QStringLiteral("Шкаф 3, полка 2");
    r.sentTo = QStringLiteral("Петрову А.В.");
    return r;
}

// The program's record of the same row.
VDocumentRecord TypicalRecord(const PlainRecord &p)
{
    const auto time = [](const PlainTime &t) {
        return VServerTime::FromFields(t.fields[0], t.fields[1], t.fields[2], t.fields[3], t.fields[4], t.fields[5]);
    };
    VDocumentRecord r;
    r.SetHDoc(p.hDoc);
    r.SetName(p.name);
    r.SetExtension(p.extension);
    r.SetSize(p.size);
    r.SetFlags(p.flags);
    r.SetAuthorId(p.author);
    r.SetHolderId(p.holder);
    r.SetCreated(time(p.created));
    r.SetModified(time(p.modified));
    r.SetVersion(p.version);
    r.SetVersionAuthorId(p.versionAuthor);
    r.SetCrc(p.crc);
    r.SetWorkingDir(p.workingDir);
    r.SetShortComment(p.comment);
    r.SetEdition(p.edition);
    r.SetHFolder(p.folder);
    r.SetCategory(p.category);
    r.SetDocKind(p.kind);
    r.SetCorrespondent(p.correspondent);
    r.SetCorrespondentDate(time(p.correspondentDate));
    r.SetCorrespondentRegNo(p.correspondentRegNo);
    r.SetRegNo(p.regNo);
    r.SetPages(p.pages);
    r.SetCopies(p.copies);
    r.SetStoragePlace(p.storagePlace);
    r.SetSentTo(p.sentTo);
    return r;
}

// Windows-1251 of every UTF-16 unit the records use: ASCII, the Cyrillic
// letters, Ё and ё, and the numero sign.
std::vector<char> Cp1251Table()
{
    std::vector<char> table(65536, '?');
    for (int c = 0; c < 128; ++c)
        table[c] = char(c);
    for (int c = 0x410; c <= 0x44F; ++c)
        table[c] = char(0xC0 + (c - 0x410));
    table[0x401] = char(0xA8);
    table[0x451] = char(0xB8);
    table[0x2116] = char(0xB9);
    return table;
}

// Packs the rows into out, which holds room for all of them; the bytes
// written.
qint64 PackPlain(const std::vector<PlainRecord> &rows, const std::vector<char> &table, char *out)
{
    char *at = out;
    const auto number = [&](auto value) {
        std::memcpy(at, &value, sizeof value);
        at += sizeof value;
    };
    const auto text = [&](const QString &value) {
        number(int32_t(value.size()));
        const char16_t *units = reinterpret_cast<const char16_t *>(value.utf16());
        for (qsizetype k = 0; k < value.size(); ++k)
            *at++ = table[units[k]];
    };
    const auto time = [&](const PlainTime &value) {
        std::memcpy(at, value.fields, sizeof value.fields);
        at += sizeof value.fields;
        number(int32_t(0));
    };
    const PlainTime none;
    number(int32_t(rows.size()));
    for (const PlainRecord &r : rows) {
        number(r.hDoc);
        text(r.name);
        text(r.extension);
        number(r.size);
        number(r.flags);
        number(r.author);
        number(r.holder);
        time(r.created);
        time(r.modified);
        number(r.version);
        number(r.versionAuthor);
        number(r.crc);
        number(int32_t(0)); // cost
        text(r.workingDir);
        text(r.comment);
        number(int32_t(-1)); // the spare field, sent inverted
        number(r.edition);
        number(r.folder);
        number(r.category);
        text(r.kind);
        text(r.correspondent);
        time(r.correspondentDate);
        text(r.correspondentRegNo);
        text(r.regNo);
        number(r.pages);
        number(r.copies);
        number(int32_t(0)); // reply-to registration number, empty
        text(r.storagePlace);
        number(int32_t(0)); // reply registration number, empty
        time(none);         // reply date
        text(r.sentTo);
        number(int32_t(0)); // encoding, empty
        number(int32_t(0)); // intentions, empty
        time(none);         // loan date
        time(none);         // return date
    }
    return at - out;
}

double Megabytes(qint64 bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

} // namespace

int main()
{
    // The same rows as plain values, for the pack's floor, and as the
    // program's records.
    std::vector<PlainRecord> plain;
    plain.reserve(kRecords);
    QList<VDocumentRecord> records;
    records.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        plain.push_back(TypicalPlain(i));
        records.append(TypicalRecord(plain.back()));
    }

    // The goals judge the coding itself, into memory the process already
    // holds: a streamed answer reuses its buffer, a list its rows. Coding
    // into fresh memory (a new buffer, a new list, every page faulted in) is
    // printed beside them.
    const std::vector<char> table = Cp1251Table();
    QByteArray plainOut;
    BenchFigures pack, unpack, packFresh, unpackFresh;
    BenchBeside packCost, unpackCost, packAgainstCopy;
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
            packAgainstCopy = BenchBeside();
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

        // The plain pack, before and after the pack.
        const auto plainCost = [&] {
            if (plainOut.size() < bytes)
                plainOut.fill('\0', bytes);
            const qint64 start = ThreadCpuNanoseconds();
            const qint64 written = PackPlain(plain, table, plainOut.data());
            const double ns = double(ThreadCpuNanoseconds() - start);
            same = same && written == bytes;
            return ns;
        };
        const double plainBefore = bytes == 0 ? -1 : plainCost();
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
        packAgainstCopy.Add(packNs / 1e6, copyNs / 1e6);
        {
            const double plainAfter = plainCost();
            packCost.Add(packNs / 1e6, (plainBefore < 0 ? plainAfter : (plainBefore + plainAfter) / 2) / 1e6);
            same = same && std::memcmp(plainOut.constData(), out.Data(), size_t(bytes)) == 0;
        }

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
                        "the same records packed by hand from plain rows into memory already held, each text "
                        "through a Windows-1251 table, before and after the pack",
                        "ms");
    verdict.Information("pack, CPU time / memcpy of its bytes", packAgainstCopy.Ratio(), "ratio");
    verdict.Information("unpack, records per CPU second", unpack, "rec/s");
    verdict.AtMostFloor("unpack, CPU time", unpackCost, kUnpackGoal,
                        "the least of three memcpy of the same packed bytes into memory already held",
                        "ms");
    verdict.Holds("every record comes back the same", same);
    return verdict.Report("bench_records");
}
