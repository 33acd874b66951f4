#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The five single-byte Cyrillic code pages Russian text arrives in, by their
// fixed index (kept in settings and document cards): conversion among them,
// detection of the page of a byte text, and the program's classification of
// Windows-1251 characters. All of it works on bytes through our own tables.
namespace VCodePage {
inline constexpr int Windows1251 = 0;
inline constexpr int Dos866 = 1;
inline constexpr int Koi8R = 2;
inline constexpr int MacCyrillic = 3;
inline constexpr int Iso88595 = 4;
inline constexpr int Count = 5;
} // namespace VCodePage

// "Windows-1251", "IBM866", ...; "UNKNOWN" outside 0..4.
QString GetCodePageCharsetName(int index);
// "Windows (CP1251)", ...; "UNKNOWN" outside 0..4.
QString GetCodePageDisplayName(int index);
// "WIN", "DOS", ...; "???" outside 0..4.
QString GetCodePageShortName(int index);
// The index whose charset, display or short name equals the name without
// regard to case; -1 when none does.
int FindCodePage(const QString &name);

// The score of a pair of neighbouring bytes read in a page: 0, 1, 2 or -10.
int CodePagePairScore(int page, unsigned char earlier, unsigned char later);
// The page whose pair scores total highest (ties to the lower index); -1 for
// fewer than 3 bytes.
int DetectCodePage(const QByteArray &text);
// Converts the text in place from the source page (detected when -1) to the
// target; answers the source used, or -1 when it could not be detected (the
// text is then left alone).
int ConvertCodePage(QByteArray &text, int target, int source = -1);

// The characters of a byte text in a page, and the bytes of a text in a page
// (a character the page lacks becomes '?').
QString CodePageToUnicode(int index, const QByteArray &bytes);
QByteArray CodePageFromUnicode(int index, const QString &text);

// Classification of Windows-1251 bytes.
namespace VCp1251Flags {
inline constexpr uint16_t Blank = 1;
inline constexpr uint16_t Digit = 2;
inline constexpr uint16_t LatinCapital = 4;
inline constexpr uint16_t LatinSmall = 8;
inline constexpr uint16_t HexLetter = 16;
inline constexpr uint16_t Control = 32;
inline constexpr uint16_t Punctuation = 64;
inline constexpr uint16_t CyrillicCapital = 128;
inline constexpr uint16_t CyrillicSmall = 256;
} // namespace VCp1251Flags

uint16_t Cp1251CharFlags(unsigned char byte);
// Bytes 192..255 only: 'Ё' and 'ё' do not count (the keyboard-language label
// relies on this).
bool IsCp1251CyrillicLetter(unsigned char byte);
unsigned char ToUpperCp1251(unsigned char byte);
unsigned char ToLowerCp1251(unsigned char byte);
// Convert a zero-terminated buffer in place and return it (null stays null).
char *StringToUpperCp1251(char *text);
char *StringToLowerCp1251(char *text);
