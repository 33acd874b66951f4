// Feeds arbitrary bytes to the RTF reader of the preview, and what it read
// to the writer: neither may crash, hang or grow without bound.
#include "vrtfreader.h"
#include "vrtfwriter.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QGuiApplication *application = [] {
        static int argc = 1;
        static char name[] = "fuzz_rtf";
        static char *argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)application;
    // Most inputs should reach the parser proper.
    QByteArray bytes("{\\rtf1 ");
    bytes.append(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QTextDocument document;
    VRtfReader::Read(bytes, &document);
    VRtfWriter::Write(document);
    return 0;
}
