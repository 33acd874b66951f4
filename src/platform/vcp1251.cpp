#include "vcp1251.h"

#include <array>

namespace VCp1251 {
namespace {

// Characters of bytes 0x80..0xFF.
constexpr char16_t kHigh[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Characters of all 256 bytes: decoding is one lookup per byte, no branch.
struct Forward
{
    char16_t chars[256] = {};
    constexpr Forward()
    {
        for (int b = 0; b < 0x80; ++b)
            chars[b] = char16_t(b);
        for (int b = 0; b < 0x80; ++b)
            chars[0x80 + b] = kHigh[b];
    }
};

constexpr Forward kForward;

struct Reverse
{
    std::array<unsigned char, 0x2200> bytes{}; // every character of the page is below U+2200
    Reverse()
    {
        for (int b = 0; b < 0x80; ++b)
            bytes[b] = static_cast<unsigned char>(b);
        for (int b = 0; b < 0x80; ++b)
            bytes[kHigh[b]] = static_cast<unsigned char>(0x80 + b);
    }
};

const Reverse &ReverseTable()
{
    static const Reverse table;
    return table;
}

} // namespace

char16_t ByteToChar(unsigned char byte)
{
    return byte < 0x80 ? char16_t(byte) : kHigh[byte - 0x80];
}

unsigned char CharToByte(char16_t ch)
{
    if (ch < 0x80)
        return static_cast<unsigned char>(ch);
    if (ch >= ReverseTable().bytes.size())
        return 0;
    return ReverseTable().bytes[ch];
}

char16_t *ToUnicode(const char *data, qsizetype size, char16_t *out)
{
    const auto *in = reinterpret_cast<const unsigned char *>(data);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = kForward.chars[in[i]];
    return out + size;
}

QString ToUnicode(const char *data, qsizetype size)
{
    QString result(size, Qt::Uninitialized);
    ToUnicode(data, size, reinterpret_cast<char16_t *>(result.data()));
    return result;
}

qsizetype FromUnicode(QStringView text, char *out, qsizetype capacity)
{
    const qsizetype n = qMin(text.size(), capacity);
    const auto &table = ReverseTable().bytes;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ch = text.at(i).unicode();
        unsigned char byte;
        if (ch < 0x80)
            byte = static_cast<unsigned char>(ch);
        else if (ch < table.size() && table[ch] != 0)
            byte = table[ch];
        else
            byte = '?';
        out[i] = static_cast<char>(byte);
    }
    return n;
}

QByteArray FromUnicode(QStringView text)
{
    QByteArray result(text.size(), Qt::Uninitialized);
    FromUnicode(text, result.data(), result.size());
    return result;
}

} // namespace VCp1251
