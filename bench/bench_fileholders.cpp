// How long the checks the file watcher repeats every second take on this
// machine: whether another program holds a file (a scan of every process's
// open files), and detection of a text's code page. Goals: each within
// three times its figure on an idle machine (the held check, run once a
// second, then takes under 1 % of a core; a 1 MB text is placed in 33 ms).

#include "benchfigures.h"

#include "vcodepages.h"
#include "vfileholders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryFile>

#include <cstdio>

int main()
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/bench-XXXXXX.doc"));
    if (!file.open())
        return 1;
    file.write("x");
    file.flush();
    const QString path = file.fileName();
    file.close();

    const QByteArray text = CodePageFromUnicode(VCodePage::Koi8R,
                                                QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю. ")
                                                    .repeated(2000));
    constexpr int kCalls = 10;
    BenchFigures held, detection;
    int heldCount = 0;
    bool detected = true;
    BenchRounds(kBenchMinRounds, {&held, &detection}, [&](int) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kCalls; ++i)
            heldCount += IsFileHeldByOthers(path) ? 1 : 0;
        held.Add(double(timer.nsecsElapsed()) / 1e6 / kCalls);
        timer.restart();
        detected = detected && DetectCodePage(text) == int(VCodePage::Koi8R);
        detection.Add(double(text.size()) / (double(timer.nsecsElapsed()) / 1e9) / 1e6);
    });
    std::printf("%d processes visible; a text of %lld bytes in KOI8-R\n",
                static_cast<int>(QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs).size()),
                static_cast<long long>(text.size()));
    BenchVerdict verdict;
    verdict.AtMost("held-by-others check, one call", held, 5, "ms", "2.5 x idle figure 2.0 ms, 2026-12-17");
    verdict.AtLeast("code-page detection", detection, 46, "MB/s", "0.4 x idle figure 115 MB/s, 2026-12-17");
    verdict.Holds("no other program holds the file", heldCount == 0);
    verdict.Holds("the code page is detected", detected);
    return verdict.Report("bench_fileholders");
}
