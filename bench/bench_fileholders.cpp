// How long the checks the file watcher repeats every second take on this
// machine, each beside its floor in the same round: whether another program
// holds a file (a scan of every process's open files and of the kernel's
// locks) beside the same scan and lock query made with bare system calls,
// and detection of a text's code page beside one pass counting the same
// bytes' pairs and each page scoring the pairs counted. The goals are ratios to those floors.

#include "benchfigures.h"

#include "vcodepages.h"
#include "vfileholders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <vector>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The goals, ratios to the floors measured beside the figures, about 1.5
// times the larger of a quiet run and one with the other processors busy
// (held-by-others 0.91 and 0.88, detection 5.8 and 7.2).
constexpr double kHeldGoal = 1.5;
constexpr double kDetectionGoal = 11;

// The floor of the held check: every other process's open files read by
// readlink, the kernel's list of locks read whole, a lock query of the file
// itself and the status of its editors' lock files; whether any names the
// file.
bool BareHeldQuery(const std::string &canonical, const std::string &folder, const std::string &name)
{
    bool found = false;
    const std::string self = std::to_string(::getpid());
    if (DIR *proc = ::opendir("/proc")) {
        while (const dirent *entry = ::readdir(proc)) {
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9' || self == entry->d_name)
                continue;
            const std::string fdFolder = std::string("/proc/") + entry->d_name + "/fd";
            DIR *fds = ::opendir(fdFolder.c_str());
            if (!fds)
                continue;
            while (const dirent *fd = ::readdir(fds)) {
                char link[4096];
                const ssize_t length = ::readlinkat(::dirfd(fds), fd->d_name, link, sizeof link);
                found = found
                     || (length == ssize_t(canonical.size())
                         && std::memcmp(link, canonical.data(), canonical.size()) == 0);
            }
            ::closedir(fds);
        }
        ::closedir(proc);
    }
    if (const int locks = ::open("/proc/locks", O_RDONLY | O_CLOEXEC); locks >= 0) {
        char block[16384];
        while (::read(locks, block, sizeof block) > 0) {
        }
        ::close(locks);
    }
    if (const int fd = ::open(canonical.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        struct flock lock{};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        found = (::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) || found;
        ::close(fd);
    }
    for (const std::string &lockFile :
         {folder + ".~lock." + name + "#", folder + "~$" + name, folder + "." + name + ".swp", folder + ".#" + name}) {
        struct stat status{};
        found = ::lstat(lockFile.c_str(), &status) == 0 || found;
    }
    return found;
}

// The floor of the detection: one pass over the bytes counting each pair
// of neighbours, then every code page's score of the pairs counted from its
// table of 256 x 256 scores; the best page.
int BarePairScores(const QByteArray &text, const std::vector<std::vector<int8_t>> &scores)
{
    static uint32_t pairs[256 * 256];
    std::fill(std::begin(pairs), std::end(pairs), 0u);
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.constData());
    for (qsizetype i = 1; i < text.size(); ++i)
        ++pairs[size_t(bytes[i - 1]) * 256 + bytes[i]];
    int best = 0;
    long bestTotal = 0;
    for (size_t page = 0; page < scores.size(); ++page) {
        long total = 0;
        for (size_t pair = 0; pair < 256 * 256; ++pair)
            total += long(pairs[pair]) * scores[page][pair];
        if (page == 0 || total > bestTotal) {
            best = int(page);
            bestTotal = total;
        }
    }
    return best;
}

} // namespace

int main()
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/bench-XXXXXX.doc"));
    if (!file.open())
        return 1;
    file.write("x");
    file.flush();
    const QString path = file.fileName();
    file.close();
    const QFileInfo info(path);
    const std::string canonical = QFile::encodeName(info.canonicalFilePath()).toStdString();
    const std::string folder = QFile::encodeName(info.path() + QLatin1Char('/')).toStdString();
    const std::string name = QFile::encodeName(info.fileName()).toStdString();

    const QByteArray text = CodePageFromUnicode(VCodePage::Koi8R,
                                                QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю. ")
                                                    .repeated(2000));
    std::vector<std::vector<int8_t>> scores(VCodePage::Count, std::vector<int8_t>(256 * 256));
    for (int page = 0; page < VCodePage::Count; ++page) {
        for (size_t i = 0; i < 256 * 256; ++i)
            scores[size_t(page)][i] = int8_t(CodePagePairScore(page, uint8_t(i >> 8), uint8_t(i)));
    }
    constexpr int kCalls = 10;
    BenchBeside held, detection;
    int heldCount = 0;
    bool detected = true;
    bool bareDetected = true;
    BenchRounds(kBenchMinRounds, {held.Rounds(), detection.Rounds()}, [&](int round) {
        QElapsedTimer timer;
        double heldMs = 0, heldFloorMs = 0;
        BenchInTurn(
            round,
            [&] {
                timer.start();
                for (int i = 0; i < kCalls; ++i)
                    heldCount += IsFileHeldByOthers(path) ? 1 : 0;
                heldMs = double(timer.nsecsElapsed()) / 1e6 / kCalls;
            },
            [&] {
                timer.start();
                for (int i = 0; i < kCalls; ++i)
                    heldCount += BareHeldQuery(canonical, folder, name) ? 1 : 0;
                heldFloorMs = double(timer.nsecsElapsed()) / 1e6 / kCalls;
            });
        held.Add(heldMs, heldFloorMs);
        timer.restart();
        bareDetected = BarePairScores(text, scores) == int(VCodePage::Koi8R) && bareDetected;
        const double floorSeconds = double(timer.nsecsElapsed()) / 1e9;
        timer.restart();
        detected = detected && DetectCodePage(text) == int(VCodePage::Koi8R);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        // As times, so that the ratio is the detection's cost over its floor's.
        detection.Add(seconds * 1e3, floorSeconds * 1e3);
    });
    std::printf("%d processes visible; a text of %lld bytes in KOI8-R (the floor %s it); detection %.0f MB/s, its "
                "floor %.0f MB/s\n",
                static_cast<int>(QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs).size()),
                static_cast<long long>(text.size()), bareDetected ? "detects" : "does not detect",
                double(text.size()) / 1e3 / detection.Figure().Median(),
                double(text.size()) / 1e3 / detection.Floor().Median());
    BenchVerdict verdict;
    verdict.AtMostFloor("held-by-others check, one call", held, kHeldGoal,
                        "every process's open files read by readlink, /proc/locks read, an F_GETLK query and the "
                        "editors' lock files looked up with bare system calls; held close to it: figure 0.87-1.07 "
                        "x it at load 34-50, 2026-12-17",
                        "ms");
    verdict.AtMostFloor("code-page detection", detection, kDetectionGoal,
                        "one pass counting the same bytes' pairs into a 256 x 256 table, then each of the five "
                        "code pages scoring the pairs counted; figure 5.9-8.0 x it at load 34-50, 2026-12-17",
                        "ms");
    verdict.Holds("no other program holds the file", heldCount == 0);
    verdict.Holds("the code page is detected", detected);
    return verdict.Report("bench_fileholders");
}
