#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

// The PCX decoder of the preview pane: the 128-byte header, the run-length
// data and the 16- and 256-entry palettes, into an image with the file's
// first line on top: 32-bit pixels (255, red, green, blue) for three 8-bit
// planes, one index per pixel into a table of such colours for the rest. The file is outside input: every
// read is bounded by the file and every write by its buffer, and a header
// whose sizes the data cannot back is refused before anything is allocated.
namespace VPcxDecoder {

// The largest picture taken, in bytes of 32-bit pixels.
inline constexpr qint64 kMaxPixelBytes = qint64(1) << 30;

struct Header
{
    int manufacturer = 0;
    int encoding = 0;
    int bitsPerPixel = 0; // per plane
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    int planes = 0;
    int bytesPerLine = 0; // of one plane of one scan line
    uint8_t colourMap[48] = {};
    int Width() const { return xMax - xMin + 1; }
    int Height() const { return yMax - yMin + 1; }
};

enum class Result {
    Decoded,        // the picture is built (warnings may have been met)
    NoMemory,       // "Недостаточно памяти для обработки PCX-изображения."
    NoPixelMemory,  // "Ошибка при отображении PCX-файла."
    Refused,        // not a picture this decoder can build; see the status texts
};

struct Outcome
{
    Result result = Result::Refused;
    QImage image; // Format_RGB32, or Format_Indexed8 with its colour table
    // The status-bar texts met while decoding, in order; the last one is
    // what the status bar shows.
    QStringList statusTexts;
};

bool ReadHeader(const QByteArray &file, Header *header);
Outcome Decode(const QByteArray &file);

// The run-length expansion from byte 128 into a buffer of the given size;
// position receives where it stopped, repeatSpansEnd whether a run was cut.
QByteArray Expand(const QByteArray &file, qsizetype size, qsizetype *position, bool *repeatSpansEnd);

// The message texts of the viewer.
QString OpenFailedText();
QString NoMemoryText();
QString NoPixelMemoryText();

} // namespace VPcxDecoder
