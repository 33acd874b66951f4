/*
 * Recognises which of five single-byte Cyrillic encodings a text uses, converts between them and
 * Unicode, and classifies Windows-1251 bytes and changes their case. ISO-8859-5 is the common
 * base: conversion between pages goes into it and out again, and detection scores pairs of base
 * bytes, so one score matrix serves all the pages. Conversions leave bytes below 128 as they are.
 * A page is known by its index, with -1 for undetected or not found.
 */
#include "vcodepages.h"

#include "codepages/vcodepagetables.h"

#include <array>

namespace {

struct PageNames
{
    const char *charset;
    const char *display;
    const char *shortName;
};

// The position of a row is the page index used for the mapping tables too, so the order of rows
// must match the VCodePage constants.
constexpr PageNames kNames[VCodePage::Count] = {
    {"Windows-1251", "Windows (CP1251)", "WIN"},
    {"IBM866", "DOS (CP866)", "DOS"},
    {"KOI8-R", "KOI (KOI8-R)", "KOI"},
    {"x-mac-cyrillic", "MAC (apple)", "MAC"},
    {"ISO-8859-5", "ISO (ISO-8859-5)", "ISO"},
};

bool IsPage(int index)
{
    return index >= 0 && index < VCodePage::Count;
}

// Requires a valid page. The tables cover only the upper half, so byte 224 is looked up at entry
// 96.
unsigned char ToBase(int page, unsigned char byte)
{
    return byte < 128 || page == VCodePage::Iso88595 ? byte : VCodePageTables::kToBase[page][byte - 128];
}

int Cell(unsigned char earlier, unsigned char later)
{
    const int row = VCodePageTables::kRowClass[earlier];
    const int column = VCodePageTables::kColumnClass[later];
    // Each matrix byte packs four 2-bit scores, lowest bits first: column 6 is in byte 1 of the
    // row, shifted right by 4.
    const int v = (VCodePageTables::kPairMatrix[row][column / 4] >> (2 * (column % 4))) & 3;
    // The stored value 3 means a penalty of -10, enough to cancel five pairs that score 2.
    return v == 3 ? -10 : v;
}

// Runs at compile time. One byte may carry several flags: 'A' is a Latin capital and a hex letter,
// tab is control and blank. Bytes 128 to 191 get none.
constexpr std::array<uint16_t, 256> BuildFlags()
{
    using namespace VCp1251Flags;
    std::array<uint16_t, 256> flags{};
    for (int b = 0; b < 256; ++b) {
        uint16_t f = 0;
        if (b < 32 || b == 127)
            f |= Control;
        if (b == ' ' || (b >= 9 && b <= 13))
            f |= Blank;
        if (b >= '0' && b <= '9')
            f |= Digit;
        if (b >= 'A' && b <= 'Z')
            f |= LatinCapital;
        if (b >= 'a' && b <= 'z')
            f |= LatinSmall;
        if ((b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f'))
            f |= HexLetter;
        // Has to follow the digit and letter tests, since it reads the flags they set.
        if (b > ' ' && b < 127 && !(f & (Digit | LatinCapital | LatinSmall)))
            f |= Punctuation;
        if (b >= 192 && b <= 223)
            f |= CyrillicCapital;
        if (b >= 224)
            f |= CyrillicSmall;
        flags[b] = f;
    }
    return flags;
}

constexpr std::array<uint16_t, 256> kCp1251Flags = BuildFlags();

} // namespace

QString GetCodePageCharsetName(int index)
{
    return QString::fromLatin1(IsPage(index) ? kNames[index].charset : "UNKNOWN");
}

QString GetCodePageDisplayName(int index)
{
    return QString::fromLatin1(IsPage(index) ? kNames[index].display : "UNKNOWN");
}

QString GetCodePageShortName(int index)
{
    return QString::fromLatin1(IsPage(index) ? kNames[index].shortName : "???");
}

int FindCodePage(const QString &name)
{
    for (int i = 0; i < VCodePage::Count; ++i) {
        // Any of a page's three names will do, so "koi" and "KOI8-R" both give 2.
        for (const char *candidate : {kNames[i].charset, kNames[i].display, kNames[i].shortName}) {
            if (name.compare(QLatin1String(candidate), Qt::CaseInsensitive) == 0)
                return i;
        }
    }
    return -1;
}

int CodePagePairScore(int page, unsigned char earlier, unsigned char later)
{
    // Checked here because ToBase and Cell index their tables unchecked.
    if (!IsPage(page))
        return 0;
    return Cell(ToBase(page, earlier), ToBase(page, later));
}

int DetectCodePage(const QByteArray &text)
{
    if (text.size() < 3)
        return -1;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.constData());
    int best = 0;
    long bestTotal = 0;
    for (int page = 0; page < VCodePage::Count; ++page) {
        long total = 0;
        unsigned char earlier = ToBase(page, bytes[0]);
        // Pairs overlap: each byte is converted once and then serves as the earlier one of the
        // next pair.
        for (qsizetype i = 1; i < text.size(); ++i) {
            const unsigned char later = ToBase(page, bytes[i]);
            total += Cell(earlier, later);
            earlier = later;
        }
        // Page 0 is taken unconditionally so that a negative total can still win. Ties keep the
        // lower index: totals of -10, 4 and 4 choose page 1. Pure ASCII scores the same on every
        // page and so comes out as page 0, Windows-1251.
        if (page == 0 || total > bestTotal) {
            best = page;
            bestTotal = total;
        }
    }
    return best;
}

// Converts in place, byte for byte, so the length stays the same. Returns the source page, given
// or detected, even when the target is invalid and nothing was converted; -1 means detection
// failed and the text is unchanged.
int ConvertCodePage(QByteArray &text, int target, int source)
{
    if (source == -1) {
        source = DetectCodePage(text);
        if (source == -1)
            return -1;
    }
    if (!IsPage(source) || !IsPage(target))
        return source;
    if (source == target)
        return source;
    for (char &c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 128)
            continue;
        const unsigned char base = ToBase(source, byte);
        // The index relies on kToBase giving 128 or more for every upper byte.
        c = static_cast<char>(target == VCodePage::Iso88595 ? base : VCodePageTables::kFromBase[target][base - 128]);
    }
    return source;
}

QString CodePageToUnicode(int index, const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // With an invalid page, upper bytes become the code points of the same number, so 0xE0
        // gives U+00E0.
        if (byte < 128 || !IsPage(index))
            out += QChar(byte);
        else
            out += QChar(VCodePageTables::CharOf(index, byte - 128));
    }
    return out;
}

QByteArray CodePageFromUnicode(int index, const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 128) {
            out += static_cast<char>(u);
            continue;
        }
        // Stays '?' when the page is invalid or has no such character.
        char byte = '?';
        if (IsPage(index)) {
            for (int i = 0; i < 128; ++i) {
                if (VCodePageTables::CharOf(index, i) == u) {
                    byte = static_cast<char>(128 + i);
                    break;
                }
            }
        }
        out += byte;
    }
    return out;
}

uint16_t Cp1251CharFlags(unsigned char byte)
{
    return kCp1251Flags[byte];
}

bool IsCp1251CyrillicLetter(unsigned char byte)
{
    return kCp1251Flags[byte] & (VCp1251Flags::CyrillicCapital | VCp1251Flags::CyrillicSmall);
}

unsigned char ToUpperCp1251(unsigned char byte)
{
    // Small letters lie 32 above their capitals in both alphabets: 'a' 97 becomes 65, and 224
    // becomes 192. Bytes without a small-letter flag come back unchanged.
    return kCp1251Flags[byte] & (VCp1251Flags::LatinSmall | VCp1251Flags::CyrillicSmall) ? byte - 32 : byte;
}

unsigned char ToLowerCp1251(unsigned char byte)
{
    return kCp1251Flags[byte] & (VCp1251Flags::LatinCapital | VCp1251Flags::CyrillicCapital) ? byte + 32 : byte;
}

// Works in place up to the terminating zero and returns the same pointer; null is passed through.
char *StringToUpperCp1251(char *text)
{
    for (char *p = text; p && *p; ++p)
        *p = static_cast<char>(ToUpperCp1251(static_cast<unsigned char>(*p)));
    return text;
}

char *StringToLowerCp1251(char *text)
{
    for (char *p = text; p && *p; ++p)
        *p = static_cast<char>(ToLowerCp1251(static_cast<unsigned char>(*p)));
    return text;
}
