// The order form's pick list of organisations and addresses with 60,000
// rows (about 4 MB of "ZOZE.INI"): reading it, as opening the list or
// sending an order does, and saving it again, as OK in the list or a new
// entry does, over several rounds, each beside its floor in the same round
// (the same file read line by line into the same rows; the same file read,
// the same rows written out as its lines and the bytes written, synced and
// renamed with bare system calls).
// The medians of the ratios are printed beside their goals; a miss makes
// the exit status non-zero.

#include "benchbarefiles.h"
#include "benchfigures.h"
#include "vorderfile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kRows = 60000;
constexpr int kRounds = 5;
// The goals, ratios to the floors measured beside the figures.
constexpr double kLoadGoal = 2.5;
constexpr double kSaveGoal = 5;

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

// The floor of a load: the file read line by line, each line's text as
// Qt's own single-byte decoding gives it, and the values of the section's
// lines kept as rows of two texts.
qsizetype BareLoad(const QString &path, QStringList &first, QStringList &second)
{
    first.clear();
    second.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    while (!file.atEnd()) {
        const QString line = QString::fromLatin1(file.readLine()).trimmed();
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        if (line.startsWith(QLatin1String("org")))
            first.append(line.mid(equals + 1));
        else if (line.startsWith(QLatin1String("adr")))
            second.append(line.mid(equals + 1));
    }
    return first.size();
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
    BenchRounds(kRounds, {loads.Rounds(), saves.Rounds()}, [&](int round) {
        VOrderPickList list(VOrderPickList::Kind::Address, path);
        QElapsedTimer clock;
        double load = 0, loadFloor = 0;
        BenchInTurn(
            round,
            [&] {
                clock.start();
                const bool loaded = list.Load();
                load = clock.nsecsElapsed() / 1e9;
                complete = complete && loaded && list.Count() == kRows
                        && list.Second().last().endsWith(QStringLiteral("299"));
            },
            [&] {
                clock.start();
                complete = BareLoad(path, bareFirst, bareSecond) == kRows && complete;
                loadFloor = clock.nsecsElapsed() / 1e9;
            });
        loads.Add(load, loadFloor);

        clock.restart();
        saved = list.Save() && saved;
        const double save = clock.nsecsElapsed() / 1e9;
        // The floor: the file read, the same rows written out as its
        // numbered lines by Qt's single-byte encoding after the rest of the
        // file, and the bytes written, synced and renamed.
        clock.restart();
        QByteArray bytes = BenchBareRead(path);
        const qsizetype section = bytes.indexOf("[ADDRESS]");
        bytes.truncate(section < 0 ? bytes.size() : section);
        bytes += "[ADDRESS]\r\n";
        for (qsizetype i = 0; i < list.First().size(); ++i) {
            const QByteArray number = QByteArray::number(i);
            bytes += "org" + number + '=' + list.First().at(i).toLatin1() + "\r\n";
            bytes += "adr" + number + '=' + list.Second().at(i).toLatin1() + "\r\n";
        }
        saved = BenchBareDurableWrite(path + QStringLiteral(".bare"), bytes) && saved;
        saves.Add(save, clock.nsecsElapsed() / 1e9);
        VOrderPickList back(VOrderPickList::Kind::Address, path);
        saved = saved && back.Load() && back.First() == list.First() && back.Second() == list.Second();
    });
    BenchVerdict verdict;
    verdict.AtMostFloor("load 60,000 rows", loads, kLoadGoal,
                        "the same file read line by line by QFile, each line decoded by Qt and its value kept as a "
                        "row; figure 1.0-1.06 x it at load 27-50, 2026-12-17",
                        "s");
    verdict.AtMostFloor("save 60,000 rows", saves, kSaveGoal,
                        "the file read, the same rows written out as its numbered lines by QString::toLatin1, and "
                        "the bytes written to a temporary file, synced and renamed with bare system calls; figure "
                        "2.9 x it at load 27, 2026-12-17",
                        "s");
    verdict.Holds("every row read", complete);
    verdict.Holds("every row saved and read back in order", saved);
    return verdict.Report("bench_picklist");
}
