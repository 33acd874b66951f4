// The order form's pick list of organisations and addresses with 60,000
// rows (about 4 MB of "ZOZE.INI"): reading it, as opening the list or
// sending an order does, and saving it again, as OK in the list or a new
// entry does, over several rounds. The medians are printed beside their
// goals; a miss makes the exit status non-zero.

#include "benchfigures.h"
#include "vorderfile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kRows = 60000;
constexpr double kGoalSeconds = 0.2;
constexpr int kRounds = 5;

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

    BenchFigures loads;
    BenchFigures saves;
    bool complete = true;
    bool saved = true;
    BenchRounds(kRounds, {&loads, &saves}, [&](int) {
        VOrderPickList list(VOrderPickList::Kind::Address, path);
        QElapsedTimer clock;
        clock.start();
        const bool loaded = list.Load();
        loads.Add(clock.nsecsElapsed() / 1e9);
        complete = complete && loaded && list.Count() == kRows && list.Second().last().endsWith(QStringLiteral("299"));

        clock.restart();
        saved = list.Save() && saved;
        saves.Add(clock.nsecsElapsed() / 1e9);
        VOrderPickList back(VOrderPickList::Kind::Address, path);
        saved = saved && back.Load() && back.First() == list.First() && back.Second() == list.Second();
    });
    BenchVerdict verdict;
    verdict.AtMost("load 60,000 rows, seconds", loads, 0.1, "s", "2.5 x idle figure 0.04 s, 2026-12-17");
    verdict.AtMost("save 60,000 rows, seconds", saves, kGoalSeconds, "s", "1.9 x idle figure 0.107 s, 2026-12-17");
    verdict.Holds("every row read", complete);
    verdict.Holds("every row saved and read back in order", saved);
    return verdict.Report("bench_picklist");
}
