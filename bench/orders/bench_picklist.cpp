// The order form's pick list of organisations and addresses with 60,000
// rows (about 4 MB of "ZOZE.INI"): reading it, as opening the list or
// sending an order does, and saving it again, as OK in the list or a new
// entry does, over several rounds, each beside its floor in the same round
// (the same file's bytes read in one go, its lines found and the same rows
// decoded from them; the same file read, the same rows written out as its
// lines in its code page and the bytes written, synced and renamed with
// bare system calls), each timed by the CPU of its thread.
// The medians of the ratios are printed beside their goals; a miss makes
// the exit status non-zero.

#include "benchbarefiles.h"
#include "benchfigures.h"
#include "vorderfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

constexpr int kRows = 60000;
constexpr int kRounds = 9;
// The goals, ratios to the floors measured beside the figures. The load
// goes through the profile engine, which reads every line of the file and
// decodes each as UTF-8 or Windows-1251: 4.2-5.0 x its floor (medians of
// five runs of nine rounds at load 8-29, 2026-12-18). A load twice as slow
// comes to 8.4 at the least (9.7 when tried) and fails the goal on every
// run by more than the margin of noise.
constexpr double kLoadGoal = 7;
// The save reads the whole file through the same engine and writes it out
// again in its code page, both sides timed by the CPU of their thread in
// turns: 4.8-5.8 x its floor (six runs of nine rounds at load 2-10,
// 2026-12-18, the floor encoding through a table as the file is written).
// A save twice as slow comes to 9.6 at the least and fails the goal on
// every run by more than the margin of noise.
constexpr double kSaveGoal = 7;

bool WritePickList(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray text = "[Main]\r\nSorted=0\r\n\r\n[ADDRESS]\r\n";
    for (int i = 0; i < kRows; ++i) {
        text += "org" + QByteArray::number(i) + "=\xce\xce\xce \"\xd2\xe5\xf5\xf1\xed\xe0\xe1 " + QByteArray::number(i)
                + "\"\r\n";
        text += "adr" + QByteArray::number(i) + "=\xe3. \xcc\xee\xf1\xea\xe2\xe0, \xf3\xeb. \xcb\xe5\xf1\xed\xe0\xff, "
                + QByteArray::number(i % 300) + "\r\n";
    }
    return file.write(text) == text.size();
}

// Windows-1251's upper half as the code page defines it (0x98 has no
// character and stays a control code).
constexpr char16_t kUpperHalf[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

QString FromWindows1251(const char *bytes, qsizetype size)
{
    QString text(size, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[i] = b < 0x80 ? char16_t(b) : b >= 0xC0 ? char16_t(0x0410 + (b - 0xC0)) : kUpperHalf[b - 0x80];
    }
    return text;
}

// The floor's save writes each value in Windows-1251, as the list's file is
// written: a byte for every character, looked up in a table made once from
// the code page above before anything is timed ('?' for a character the
// code page has none of).
const std::vector<char> &Windows1251Bytes()
{
    static const std::vector<char> bytes = [] {
        std::vector<char> table(0x10000, '?');
        for (char16_t c = 0; c < 0x80; ++c)
            table[c] = char(c);
        for (int b = 0x80; b < 0x100; ++b)
            table[b < 0xC0 ? kUpperHalf[b - 0x80] : char16_t(0x0410 + (b - 0xC0))] = char(b);
        return table;
    }();
    return bytes;
}

void AppendWindows1251(QByteArray &out, const QString &text)
{
    const char *table = Windows1251Bytes().data();
    const qsizetype at = out.size();
    out.resize(at + text.size());
    char *to = out.data() + at;
    for (const QChar c : text)
        *to++ = table[c.unicode()];
}

// The floor of a load, the least the same work costs: the file's bytes read
// in one go with bare system calls, its lines found, and the values of the
// section's "org" and "adr" lines decoded from Windows-1251, the file's
// code page, and kept as rows of two texts.
qsizetype BareLoad(const QString &path, QStringList &first, QStringList &second)
{
    first.clear();
    second.clear();
    const QByteArray bytes = BenchBareRead(path);
    const char *p = bytes.constData();
    const char *const end = p + bytes.size();
    bool inSection = false;
    while (p < end) {
        const char *newline = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *lineEnd = newline ? newline : end;
        const char *next = newline ? newline + 1 : end;
        if (lineEnd > p && lineEnd[-1] == '\r')
            --lineEnd;
        const qsizetype length = lineEnd - p;
        if (length > 0 && *p == '[') {
            inSection = length == 9 && std::memcmp(p, "[ADDRESS]", 9) == 0;
        } else if (inSection && length > 3) {
            const char *equals = static_cast<const char *>(std::memchr(p, '=', size_t(length)));
            if (equals) {
                QStringList *rows = std::memcmp(p, "org", 3) == 0 ? &first : std::memcmp(p, "adr", 3) == 0 ? &second
                                                                                                           : nullptr;
                if (rows)
                    rows->append(FromWindows1251(equals + 1, lineEnd - equals - 1));
            }
        }
        p = next;
    }
    return first.size();
}

// The CPU time of this thread in seconds: a load is the thread's own work
// (its read comes from the page cache), and this does not grow while other
// programs wait for the machine's cores.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ZOZE.INI"));
    if (!WritePickList(path)) {
        std::printf("bench_picklist: the pick list could not be written\n");
        return 2;
    }
    std::printf("pick list of %d rows, %.1f MB\n", kRows, QFile(path).size() / (1024.0 * 1024.0));

    BenchBeside loads;
    BenchBeside saves;
    bool complete = true;
    bool saved = true;
    QStringList bareFirst, bareSecond;
    Windows1251Bytes();
    BenchRounds(kRounds, {loads.Rounds(), saves.Rounds()}, [&](int round) {
        VOrderPickList list(VOrderPickList::Kind::Address, path);
        double load = 0, loadFloor = 0;
        BenchInTurn(
            round,
            [&] {
                const double start = ThreadSeconds();
                const bool loaded = list.Load();
                load = ThreadSeconds() - start;
                complete = complete && loaded && list.Count() == kRows
                        && list.Second().last().endsWith(QStringLiteral("299"));
            },
            [&] {
                const double start = ThreadSeconds();
                complete = BareLoad(path, bareFirst, bareSecond) == kRows && complete;
                loadFloor = ThreadSeconds() - start;
            });
        // The floor read the same texts.
        complete = complete && bareFirst == list.First() && bareSecond == list.Second();
        loads.Add(load, loadFloor);

        double save = 0, saveFloor = 0;
        BenchInTurn(
            round,
            [&] {
                const double start = ThreadSeconds();
                saved = list.Save() && saved;
                save = ThreadSeconds() - start;
            },
            [&] {
                // The file read, the same rows written out as its numbered
                // lines in the file's code page after the rest of the file,
                // and the bytes written, synced and renamed.
                const double start = ThreadSeconds();
                QByteArray bytes = BenchBareRead(path);
                const qsizetype section = bytes.indexOf("[ADDRESS]");
                bytes.truncate(section < 0 ? bytes.size() : section);
                bytes += "[ADDRESS]\r\n";
                for (qsizetype i = 0; i < list.First().size(); ++i) {
                    const QByteArray number = QByteArray::number(i);
                    bytes += "org" + number + '=';
                    AppendWindows1251(bytes, list.First().at(i));
                    bytes += "\r\nadr" + number + '=';
                    AppendWindows1251(bytes, list.Second().at(i));
                    bytes += "\r\n";
                }
                saved = BenchBareDurableWrite(path + QStringLiteral(".bare"), bytes) && saved;
                saveFloor = ThreadSeconds() - start;
            });
        saves.Add(save, saveFloor);
        VOrderPickList back(VOrderPickList::Kind::Address, path);
        saved = saved && back.Load() && back.First() == list.First() && back.Second() == list.Second();
    });
    BenchVerdict verdict;
    verdict.AtMostFloor("load 60,000 rows", loads, kLoadGoal,
                        "the same file's bytes read in one go with bare system calls, its lines found and the "
                        "section's values decoded from Windows-1251 as rows; figure 4.2-5.0 x it at load 8-29, "
                        "2026-12-18",
                        "s");
    verdict.AtMostFloor("save 60,000 rows", saves, kSaveGoal,
                        "the file read, the same rows written out as its numbered lines in Windows-1251 by a "
                        "table, and the bytes written to a temporary file, synced and renamed with bare system "
                        "calls, each timed by its thread's CPU; figure 4.8-5.8 x it at load 2-10, 2026-12-18",
                        "s");
    verdict.Holds("every row read", complete);
    verdict.Holds("every row saved and read back in order", saved);
    return verdict.Report("bench_picklist");
}
