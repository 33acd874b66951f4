// Feeds a page and a folder of files beside it to the HTML view's resource
// loading: the pictures and style sheets a page names, read only from the
// page's folder or the page itself, decoded within the page's budget. The
// page is laid out and drawn, as the view does, before and after the
// pictures decoded in the background arrive. Nothing may crash, hang, read
// outside the folder or allocate beyond the budget (run with a malloc limit
// above it).
#include "vpageresources.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtEndian>

#include <cstdint>
#include <cstdlib>

namespace {

// The page's text document asks the page's resources, as the view's browser
// does.
class FuzzPage : public QTextDocument
{
public:
    explicit FuzzPage(VPageResources *resources) : m_resources(resources) {}

protected:
    QVariant loadResource(int type, const QUrl &name) override { return m_resources->Resource(type, name); }

private:
    VPageResources *m_resources;
};

const char *const kFiles[] = {"a.png", "b.jpg", "c.gif", "d.bmp", "s.css", "sub/e.png"};

// A picture whose header the decoders accept, so that the fuzzer reaches
// past the magic bytes: a small real one, or a PNG header claiming any size.
QByteArray PictureBytes(FuzzedDataProvider &input)
{
    const int kind = input.ConsumeIntegralInRange(0, 5);
    if (kind == 5) {
        QByteArray header(13, '\0');
        qToBigEndian<quint32>(input.ConsumeIntegral<quint16>(), header.data());
        qToBigEndian<quint32>(input.ConsumeIntegral<quint16>(), header.data() + 4);
        header[8] = char(input.ConsumeIntegralInRange(1, 16));
        header[9] = char(input.ConsumeIntegralInRange(0, 6));
        QByteArray png("\x89PNG\r\n\x1a\n", 8);
        png += QByteArray("\0\0\0\x0dIHDR", 8) + header + QByteArray(4, '\0');
        return png;
    }
    static const char *const kFormats[] = {"PNG", "JPEG", "GIF", "BMP", "PPM"};
    QImage picture(input.ConsumeIntegralInRange(1, 48), input.ConsumeIntegralInRange(1, 48), QImage::Format_ARGB32);
    picture.fill(QColor::fromRgba(input.ConsumeIntegral<quint32>()));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, kFormats[kind]);
    // Damaged somewhere after its header.
    if (!bytes.isEmpty() && input.ConsumeBool()) {
        const qsizetype at = input.ConsumeIntegralInRange<qsizetype>(0, bytes.size() - 1);
        const std::string patch = input.ConsumeRandomLengthString(16);
        bytes.replace(at, qsizetype(patch.size()), QByteArray(patch.data(), qsizetype(patch.size())));
    }
    return bytes;
}

} // namespace

// Caches the font libraries keep for the life of the process, once the page
// is laid out, are not leaks of the code under test.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libfreetype\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QGuiApplication *application = [] {
        static int argc = 1;
        static char name[] = "fuzz_pageresources";
        static char *argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)application;
    static QTemporaryDir root;
    static const QString folder = [] {
        QDir(root.path()).mkpath(QStringLiteral("page/sub"));
        // A file outside the page's folder the page may try to reach.
        QFile outside(root.filePath(QStringLiteral("secret.png")));
        if (outside.open(QIODevice::WriteOnly))
            outside.write("not to be read");
        return root.filePath(QStringLiteral("page"));
    }();

    FuzzedDataProvider input(data, size);
    for (const char *file : kFiles) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(file);
        QFile::remove(path);
        if (!input.ConsumeBool())
            continue;
        QByteArray bytes;
        if (input.ConsumeBool()) {
            bytes = PictureBytes(input);
        } else {
            const std::string raw = input.ConsumeRandomLengthString(4096);
            bytes = QByteArray(raw.data(), qsizetype(raw.size()));
        }
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write(bytes);
    }
    const QByteArray inlined = PictureBytes(input).toBase64();
    const std::string text = input.ConsumeRemainingBytesAsString();
    // Every file is named once, so that most inputs reach the decoders; the
    // rest of the page is the fuzzer's.
    QString html = QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"s.css?1\"></head><body>"
                                  "<img src=\"a.png\"><img src=\"b.jpg?x\" width=\"7\"><img src=\"c.gif\">"
                                  "<img src=\"d.bmp\" height=\"300\"><img src=\"sub/e.png\"><img src=\"../secret.png\">"
                                  "<img src=\"data:image/png;base64,%1\">")
                       .arg(QString::fromLatin1(inlined));
    html += QString::fromUtf8(text.data(), qsizetype(text.size()));

    // One for the run, as the view keeps one: its decoding thread is then
    // not started and ended for each input, which the leak checker's
    // stopping of the threads does not survive.
    static VPageResources &resources = *new VPageResources;
    resources.StartPage(folder);
    FuzzPage page(&resources);
    page.documentLayout()->registerHandler(QTextFormat::ImageObject, new VPagePictures(&resources, &page));
    page.setHtml(html);
    page.setTextWidth(400);
    QImage canvas(400, 300, QImage::Format_RGB32);
    {
        QPainter painter(&canvas);
        page.drawContents(&painter, QRectF(0, 0, 400, 300));
    }
    resources.FinishPictures();
    page.markContentsDirty(0, page.characterCount());
    {
        QPainter painter(&canvas);
        page.drawContents(&painter, QRectF(0, 0, 400, 300));
    }
    if (resources.SpentBytes() > VPageResources::BudgetBytes() + 64 * 1024 * 1024)
        std::abort();
    return 0;
}
