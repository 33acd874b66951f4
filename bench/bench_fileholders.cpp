// Prints how long the checks the file watcher repeats every second take on
// this machine: whether another program holds a file (a scan of every
// process's open files), and detection of a text's code page.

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

    constexpr int kRounds = 50;
    QElapsedTimer timer;
    timer.start();
    int held = 0;
    for (int i = 0; i < kRounds; ++i)
        held += IsFileHeldByOthers(path) ? 1 : 0;
    std::printf("held-by-others check: %.2f ms per call (%d processes visible, held %d)\n",
                double(timer.nsecsElapsed()) / 1e6 / kRounds,
                static_cast<int>(QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs).size()),
                held);

    const QByteArray text = CodePageFromUnicode(VCodePage::Koi8R,
                                                QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю. ")
                                                    .repeated(2000));
    timer.restart();
    const int page = DetectCodePage(text);
    std::printf("code-page detection: %.1f MB/s (answer %d for %lld bytes)\n",
                double(text.size()) / (double(timer.nsecsElapsed()) / 1e9) / 1e6, page,
                static_cast<long long>(text.size()));
    return 0;
}
