// Decoding an A4 page scanned at 600 dpi (4,960 x 7,016) as a 1-bit and a
// 24-bit BMP and as an 8-bit PCX, against Qt's own BMP reader on the same
// page in the same run, and painting it fitted into a preview pane.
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

#include <cstdio>
#include <cstring>

namespace {

constexpr int kWidth = 4960;
constexpr int kHeight = 7016;
constexpr int kRounds = 5;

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

} // namespace

int main(int argc, char **argv)
{
    BenchUseOffscreen();
    QGuiApplication application(argc, argv);
    QImageReader::setAllocationLimit(0);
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
    } cases[] = {{"1-bit BMP", &mono, false, &mono}, {"24-bit BMP", &colour, false, &colour},
                 {"8-bit PCX", &pcx, true, &grey}};
    QImage last;
    for (const Case &c : cases) {
        BenchFigures ratio, ours, qt;
        bool decoded = true;
        BenchRounds(kRounds, {&ratio}, [&](int round) {
            if (round == 0) {
                ours.Clear();
                qt.Clear();
            }
            QImage mine, theirs;
            const double a = Seconds([&] {
                if (c.isPcx)
                    mine = VPcxDecoder::Decode(*c.ours).image;
                else
                    mine = VPackedDib::ReadBmpImage(*c.ours);
            });
            const double b = Seconds([&] { theirs.loadFromData(*c.qtSame, "BMP"); });
            if (mine.isNull() || theirs.isNull() || mine.size() != theirs.size())
                decoded = false;
            ours.Add(a * 1000);
            qt.Add(b * 1000);
            ratio.Add(a / std::max(b, 1e-9));
            last = mine;
        });
        if (!decoded) {
            std::printf("%s: decoding failed\n", c.name);
            return 1;
        }
        std::printf("%-10s decode %7.1f ms, Qt's BMP reader %7.1f ms\n", c.name, ours.Median(), qt.Median());
        verdict.AtMost(std::string(c.name) + " decode / Qt's BMP reader", ratio, 2.0, "ratio",
                       "a ratio to Qt's own BMP reader measured beside it");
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
