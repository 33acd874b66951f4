#include "testenv.h"
#include "vtwain.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QObject>

#include <gtest/gtest.h>

#include <algorithm>

#include <dlfcn.h>
#include <link.h>

#include <climits>
#include <cmath>

namespace {

// The library's test backend alone, with two devices and a known page:
// 8-bit grey at 50 dpi over 51 x 77 mm.
void UseTestBackend()
{
    static const QString dir = [] {
        const QString path = TestEnv::MakeDir(QStringLiteral("sane"));
        TestEnv::WriteFile(path + QStringLiteral("/dll.conf"), "test\n");
        TestEnv::WriteFile(path + QStringLiteral("/test.conf"),
                           "number_of_devices 2\nmode Gray\ndepth 8\nresolution 50\n"
                           "tl_x 0.0\ntl_y 0.0\nbr_x 51\nbr_y 77\n");
        return path;
    }();
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(dir));
}

// The library unloads its backends when it closes, and the test backend
// keeps a few buffers to the end of the process: kept mapped, they are
// named after it and the leak checker passes them over as the library's.
void KeepTestBackendMapped()
{
    void *library = dlopen("libsane.so.1", RTLD_NOW | RTLD_NOLOAD);
    char origin[PATH_MAX] = {};
    if (library && dlinfo(library, RTLD_DI_ORIGIN, origin) == 0)
        dlopen((QByteArray(origin) + "/sane/libsane-test.so.1").constData(), RTLD_NOW | RTLD_NODELETE);
    if (library)
        dlclose(library);
}

// The pixels of a length in millimetres at a resolution: a part of a
// pixel at the edge is not scanned.
int Pixels(double mm, int dpi)
{
    return int(std::floor(mm / 25.4 * dpi));
}

// A host that counts what the batch hands it and answers the transfer
// question from a list (0 when the list runs out).
class Host : public VTwain
{
public:
    QList<int> decisions;
    QList<VImageInfo> offered;
    QList<QByteArray> images;
    int finished = 0;

protected:
    int ShouldTransfer(const VImageInfo &info) override
    {
        offered.append(info);
        return decisions.isEmpty() ? 0 : decisions.takeFirst();
    }
    void CopyImage(const QByteArray &dib, const VImageInfo &) override { images.append(dib); }
    void TransfersFinished() override { ++finished; }
};

class TwainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VTwain::SetLibraryName(QStringLiteral("libsane.so.1"));
        UseTestBackend();
        if (!host.InitTwain(&window))
            GTEST_SKIP() << "the scanning library (libsane.so.1) cannot be loaded here";
        KeepTestBackendMapped();
    }
    void TearDown() override { host.ReleaseTwain(); }

    QObject window;
    Host host;
};

TEST_F(TwainTest, ListsTheTestDevicesAndScansAPageOfTheConfiguredSizeIntoABitmapFile)
{
    ASSERT_TRUE(host.IsValidDriver());
    EXPECT_FALSE(host.DSMOpen()); // opened on first use
    const QList<VScanSource> sources = host.Sources();
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(sources[0].name, QStringLiteral("test:0"));
    EXPECT_EQ(sources[1].name, QStringLiteral("test:1"));
    EXPECT_TRUE(host.DSMOpen());
    EXPECT_TRUE(host.SelectSource());
    EXPECT_EQ(host.SelectedSource(), QStringLiteral("test:0"));

    const QString grey = TestEnv::MakeDir(QStringLiteral("scans")) + QStringLiteral("/grey.bmp");
    ASSERT_TRUE(host.AcquireToFile(grey, QStringLiteral("test:1"))) << host.StatusText().toStdString();
    EXPECT_EQ(host.SelectedSource(), QStringLiteral("test:1"));
    QImage image(grey);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(Pixels(51.0, 50), Pixels(77.0, 50)));
    EXPECT_TRUE(image.isGrayscale());
    EXPECT_FALSE(host.IsSourceEnabled());

    // Colour at twice the resolution: a 24-bit bitmap twice the size.
    ASSERT_TRUE(host.SetOption(QStringLiteral("mode"), QStringLiteral("Color")));
    ASSERT_TRUE(host.SetOption(QStringLiteral("resolution"), 100));
    const QString colour = QFileInfo(grey).dir().filePath(QStringLiteral("colour.bmp"));
    ASSERT_TRUE(host.AcquireToFile(colour));
    image.load(colour);
    EXPECT_EQ(image.size(), QSize(Pixels(51.0, 100), Pixels(77.0, 100)));
    EXPECT_EQ(image.depth(), 32); // loaded from 24-bit rows
    EXPECT_FALSE(host.SetOption(QStringLiteral("no-such-option"), 1));
}

TEST_F(TwainTest, TheSourcesOwnOptionListsAreRead)
{
    VScanOptionChoices choices;
    ASSERT_TRUE(host.OptionChoices(QStringLiteral("test:1"), choices)) << host.StatusText().toStdString();
    EXPECT_EQ(host.SelectedSource(), QStringLiteral("test:1"));
    // The test device lists its modes and paper sources and takes any
    // resolution in a range: the usual steps inside it are offered.
    EXPECT_TRUE(choices.modes.contains(QStringLiteral("Gray")));
    EXPECT_TRUE(choices.modes.contains(QStringLiteral("Color")));
    EXPECT_TRUE(choices.sources.contains(QStringLiteral("Flatbed")));
    EXPECT_TRUE(choices.sources.contains(QStringLiteral("Automatic Document Feeder")));
    EXPECT_TRUE(choices.resolutions.contains(200));
    EXPECT_TRUE(choices.resolutions.contains(600));
    EXPECT_TRUE(std::is_sorted(choices.resolutions.begin(), choices.resolutions.end()));
    // Every value read is one the device then takes.
    for (const QString &mode : std::as_const(choices.modes))
        EXPECT_TRUE(host.SetOption(QStringLiteral("mode"), mode)) << mode.toStdString();
    EXPECT_FALSE(host.OptionChoices(QStringLiteral("test:9"), choices));
    EXPECT_TRUE(choices.modes.isEmpty());
}

TEST_F(TwainTest, ABatchAsksBeforeEachImageAndEndsWhenTheFeederIsEmpty)
{
    // Flatbed: the second image skipped, the third taken.
    host.decisions = {0, 1, 0};
    ASSERT_TRUE(host.Acquire(3, QStringLiteral("test:0")));
    EXPECT_EQ(host.offered.size(), 3);
    EXPECT_EQ(host.images.size(), 2);
    EXPECT_EQ(host.finished, 1);
    EXPECT_EQ(host.offered[0].width, Pixels(51.0, 50));
    EXPECT_EQ(host.offered[0].bitsPerPixel, 8);
    EXPECT_EQ(host.offered[0].resolution, 50);

    // Cancel at the second image: the batch ends with what it had.
    host.offered.clear();
    host.images.clear();
    host.decisions = {0, 2};
    EXPECT_FALSE(host.Acquire(5));
    EXPECT_EQ(host.offered.size(), 2);
    EXPECT_EQ(host.images.size(), 1);
    EXPECT_EQ(host.finished, 2);

    // A freshly opened feeder holds ten pages; "all" stops there.
    host.offered.clear();
    host.images.clear();
    host.CloseSource();
    ASSERT_TRUE(host.OpenSource());
    ASSERT_TRUE(host.SetOption(QStringLiteral("source"), QStringLiteral("Automatic Document Feeder")));
    EXPECT_TRUE(host.Acquire(-1));
    EXPECT_EQ(host.images.size(), 10);
    EXPECT_EQ(host.finished, 3);
}

TEST(TwainAbsentTest, WithoutTheLibraryOrItsEntriesScanningIsOffAndNothingFails)
{
    QObject window;
    for (const char *library : {"libtessivo-no-scanner.so.1", "libz.so.1"}) {
        SCOPED_TRACE(library);
        VTwain::SetLibraryName(QString::fromLatin1(library));
        Host host;
        EXPECT_FALSE(host.InitTwain(&window));
        EXPECT_FALSE(host.IsValidDriver());
        EXPECT_TRUE(host.Sources().isEmpty());
        EXPECT_FALSE(host.SelectSource());
        EXPECT_FALSE(host.Acquire(1));
        EXPECT_TRUE(host.OpenFailed());
        const QString file = TestEnv::MakeDir(QStringLiteral("none")) + QStringLiteral("/page.bmp");
        EXPECT_FALSE(host.AcquireToFile(file));
        EXPECT_FALSE(QFile::exists(file));
        QEvent key(QEvent::KeyPress);
        EXPECT_FALSE(host.ProcessMessage(&key));
        host.ReleaseTwain();
    }
    VTwain::SetLibraryName(QStringLiteral("libsane.so.1"));
    // No window: not even loaded.
    Host host;
    EXPECT_FALSE(host.InitTwain(nullptr));
}

} // namespace
