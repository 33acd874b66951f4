// Decoding an A4 page scanned at 600 dpi (4,960 x 7,016) as a 1-bit and a
// 24-bit BMP and as an 8-bit PCX, and painting it fitted into a preview
// pane. A BMP decode is judged against the least the same work costs,
// measured in turn with it in the same round: an image of the same format
// made and the file's rows copied into it bottom row first, as the format
// lays them out; a PCX decode against the same page's runs expanded
// straight into its image. Qt's own BMP reader of the same page is printed
// beside them for comparison.
#include "benchfigures.h"
#include "benchapp.h"
#include "vdib.h"
#include "vpcxdecoder.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr int kWidth = 4960;
constexpr int kHeight = 7016;
constexpr int kRounds = 9;
// The goals, ratios to the floors measured beside the figures. A BMP
// decode is its floor's own copy of the rows (1-bit 1.01-1.20, 24-bit
// 0.95-1.03); the PCX decode finds the colour table's place by a first pass
// over the runs and expands each line through a buffer (1.21-1.49): medians
// of nine runs at load 4-28, 2026-12-18. A decode twice as slow came to
// 1.98, 2.02 and 2.57, and fails each goal on every run by more than the
// margin of noise.
constexpr double kMonoGoal = 1.6;
constexpr double kColourGoal = 1.5;
constexpr double kPcxGoal = 1.9;
constexpr const char *kBmpFloor = "the same rows copied into an image of the same format; figure 1.01-1.20 x it "
                                  "(1-bit), 0.95-1.03 x (24-bit) at load 4-28, 2026-12-18";
constexpr const char *kPcxFloor = "the same runs expanded straight into an image of the same format; figure "
                                  "1.21-1.49 x it at load 4-28, 2026-12-18";

// A page with text-like stripes, so that neither reader meets a blank.
QByteArray BmpPage(int bits)
{
    VDib dib;
    dib.Create(kWidth, kHeight, bits);
    if (bits == 1) {
        uint8_t palette[8] = {0, 0, 0, 0, 255, 255, 255, 0};
        dib.SetPalette(palette);
    } else if (bits == 8) {
        uint8_t palette[1024];
        for (int i = 0; i < 256; ++i)
            palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = uint8_t(i), palette[4 * i + 3] = 0;
        dib.SetPalette(palette);
    }
    for (int y = 0; y < kHeight; ++y) {
        uint8_t *row = dib.RowPointer(y);
        const bool ink = (y / 12) % 3 == 0;
        std::memset(row, ink ? 0x5A : 0xFF, size_t(dib.GetStride()));
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    VPackedDib::WriteBmpFile(dib.ToGlobal(), buffer);
    return buffer.data();
}

// The same page as an 8-bit PCX with its palette.
QByteArray PcxPage()
{
    QByteArray pcx(128, '\0');
    pcx[0] = 10;
    pcx[1] = 5;
    pcx[2] = 1;
    pcx[3] = 8;
    const auto put16 = [&](int at, int value) {
        pcx[at] = char(value & 0xFF);
        pcx[at + 1] = char(value >> 8);
    };
    put16(8, kWidth - 1);
    put16(10, kHeight - 1);
    pcx[65] = 1;
    put16(66, kWidth);
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t value = (y / 12) % 3 == 0 ? 0x5A : 0xFF;
        for (int x = 0; x < kWidth;) {
            const int run = std::min(63, kWidth - x);
            pcx += char(0xC0 | run);
            pcx += char(value);
            x += run;
        }
    }
    pcx += char(12);
    for (int i = 0; i < 256; ++i)
        pcx += QByteArray(3, char(i));
    return pcx;
}

template <class F>
double Seconds(F &&work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

// The CPU time of this thread the work takes, in seconds: a decode is this
// thread's own work, and this does not grow while other programs wait for
// the machine's cores.
template <class F>
double ThreadSeconds(F &&work)
{
    timespec start{}, end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    work();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    return double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
}

// The floor of a BMP decode: the header's fields read where the format puts
// them, an image of the decoder's format made (1 bit with the file's two
// colours, or 24-bit blue-green-red), and each row copied from the file,
// the bottom row first.
QImage BareBmp(const QByteArray &file)
{
    const auto *bytes = reinterpret_cast<const uchar *>(file.constData());
    const auto field = [bytes](int at, int size) {
        uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = (value << 8) | bytes[at + i];
        return value;
    };
    const uint32_t pixels = field(10, 4);
    const int width = int(field(18, 4));
    const int height = int(field(22, 4));
    const int bits = int(field(28, 2));
    const qsizetype stride = ((qsizetype(width) * bits + 31) / 32) * 4;
    QImage image(width, height, bits == 1 ? QImage::Format_Mono : QImage::Format_BGR888);
    if (bits == 1) {
        const uchar *table = bytes + 14 + field(14, 4);
        image.setColorTable({qRgb(table[2], table[1], table[0]), qRgb(table[6], table[5], table[4])});
    }
    const qsizetype copied = std::min<qsizetype>(stride, image.bytesPerLine());
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), bytes + pixels + qsizetype(height - 1 - y) * stride, size_t(copied));
    return image;
}

// The floor of a PCX decode: an 8-bit picture of one plane expanded run by
// run straight into an image of the decoder's format (8-bit with the
// colour table that follows the data), the fields read where the format
// puts them.
QImage BarePcx(const QByteArray &file)
{
    const auto *bytes = reinterpret_cast<const uchar *>(file.constData());
    const auto field = [bytes](int at) { return int(bytes[at] | bytes[at + 1] << 8); };
    const int width = field(8) - field(4) + 1;
    const int height = field(10) - field(6) + 1;
    const int perLine = field(66);
    QImage image(width, height, QImage::Format_Indexed8);
    const uchar *table = bytes + file.size() - 768;
    QList<QRgb> colours(256);
    for (int i = 0; i < 256; ++i)
        colours[i] = qRgb(table[3 * i], table[3 * i + 1], table[3 * i + 2]);
    image.setColorTable(colours);
    const uchar *in = bytes + 128;
    const uchar *const end = table - 1;
    for (int y = 0; y < height; ++y) {
        uchar *out = image.scanLine(y);
        for (int x = 0; x < perLine && in < end;) {
            const uchar b = *in++;
            const int run = (b & 0xC0) == 0xC0 && in < end ? b & 0x3F : 1;
            const uchar value = run == 1 && (b & 0xC0) != 0xC0 ? b : *in++;
            if (x < width)
                std::memset(out + x, value, size_t(std::min(run, width - x)));
            x += run;
        }
    }
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    BenchUseOffscreen();
    QGuiApplication application(argc, argv);
    QImageReader::setAllocationLimit(0);
    // Every image is made in memory the process keeps once it has had it:
    // a page of a hundred megabytes taken fresh from the system each time
    // costs more in the system's own work than the copy of its rows, the
    // same on both sides, and that work wanders with the machine's traffic.
    ::mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    const QByteArray mono = BmpPage(1);
    const QByteArray colour = BmpPage(24);
    const QByteArray grey = BmpPage(8);
    const QByteArray pcx = PcxPage();
    BenchVerdict verdict;
    struct Case
    {
        const char *name;
        const QByteArray *ours;
        bool isPcx;
        const QByteArray *qtSame;
        double goal;
        const char *floor;
    } cases[] = {{"1-bit BMP", &mono, false, &mono, kMonoGoal, kBmpFloor},
                 {"24-bit BMP", &colour, false, &colour, kColourGoal, kBmpFloor},
                 {"8-bit PCX", &pcx, true, &grey, kPcxGoal, kPcxFloor}};
    QImage last;
    for (const Case &c : cases) {
        BenchBeside decode;
        BenchFigures qt;
        bool decoded = true;
        const auto ours = [&c] {
            return c.isPcx ? VPcxDecoder::Decode(*c.ours).image : VPackedDib::ReadBmpImage(*c.ours);
        };
        // Once each before the clock: the first image of a size takes the
        // memory it is made in from the system.
        (void)ours();
        (void)(c.isPcx ? BarePcx(*c.ours) : BareBmp(*c.ours));
        // A page is decoded in a few milliseconds (the 1-bit one in a
        // quarter of one): ten decodes beside ten of the floor's (forty of
        // the 1-bit page), each pair in turn, make a figure that neither the
        // clock's grain nor a stray interruption moves.
        const int kTimes = c.ours == &mono ? 40 : 10;
        BenchRounds(kRounds, {decode.Rounds()}, [&](int round) {
            if (round == 0)
                qt.Clear();
            QImage mine, bare, theirs;
            double a = 0, b = 0;
            for (int i = 0; i < kTimes; ++i) {
                // Each image made is given back before the next one is made.
                mine = bare = theirs = QImage();
                BenchInTurn(
                    round + i, [&] { a += ThreadSeconds([&] { mine = ours(); }) / kTimes; },
                    [&] {
                        b += ThreadSeconds([&] { bare = c.isPcx ? BarePcx(*c.ours) : BareBmp(*c.ours); }) / kTimes;
                    });
            }
            // Qt's own BMP reader of the same page, for the reader's comparison.
            qt.Add(ThreadSeconds([&] { theirs.loadFromData(*c.qtSame, "BMP"); }) * 1000);
            decoded = decoded && mine == bare;
            if (mine.isNull() || theirs.isNull() || mine.size() != theirs.size())
                decoded = false;
            decode.Add(a * 1000, b * 1000);
            last = mine;
        });
        if (!decoded) {
            std::printf("%s: decoding failed\n", c.name);
            return 1;
        }
        verdict.AtMostFloor(std::string(c.name) + " decode", decode, c.goal, c.floor, "ms");
        verdict.Information(std::string(c.name) + ": Qt's BMP reader of the page", qt, "ms");
    }
    BenchFigures paint;
    QImage pane(800, 1100, QImage::Format_RGB32);
    BenchRounds(kRounds, {&paint}, [&](int) {
        paint.Add(Seconds([&] {
                      QPainter painter(&pane);
                      painter.setRenderHint(QPainter::SmoothPixmapTransform);
                      painter.drawImage(QRect(0, 0, 778, 1100), last);
                  })
                  * 1000);
    });
    // Qt's own painter scaling the decoded page: nothing of the program's is
    // in it, so there is no floor to set it beside, and it is information.
    verdict.Information("paint fitted into 800 x 1100 (Qt's painter)", paint, "ms");
    return verdict.Report("bench_images");
}
