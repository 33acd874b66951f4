#pragma once

// Tables of the five Cyrillic code pages. Page indexes: 0 Windows-1251,
// 1 IBM866, 2 KOI8-R, 3 x-mac-cyrillic, 4 ISO-8859-5 (the base every
// conversion goes through). The charts are written by hand
// (vcodepagecharts.cpp); the tables built from them are written by
// codepages/gen.
namespace VCodePageTables {

// The character of byte 128 + index (index 0..127) of a page.
char16_t CharOf(int page, int index);
// Per page 0..3, indexed by byte - 128: the base byte of a page byte, and the
// page byte of a base byte. Each is a permutation of 128..255 and the inverse
// of the other.
extern const unsigned char kToBase[4][128];
extern const unsigned char kFromBase[4][128];
// Detection: classes of base bytes as the earlier and the later character of
// a pair, and 115 rows of 120 two-bit cells (cell k in byte k / 4, lowest
// bits first).
extern const unsigned char kRowClass[256];
extern const unsigned char kColumnClass[256];
extern const unsigned char kPairMatrix[115][30];

} // namespace VCodePageTables
