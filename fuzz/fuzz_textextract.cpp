// Feeds arbitrary bytes to the server's text extraction as each kind of
// file: none may crash, hang or read outside the bytes.
#include "vtextextract.h"

#include <QByteArray>
#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the kind, the rest is the file.
    static const char *const kinds[] = {".txt", ".html", ".rtf", ".docx", ".odt"};
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, static_cast<qsizetype>(size - 1));
    VTextExtract::FromBytes(bytes, QString::fromLatin1(kinds[data[0] % 5]));
    return 0;
}
