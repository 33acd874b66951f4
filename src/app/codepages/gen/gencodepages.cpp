// Builds the code-page tables of the application core: the conversion tables
// between the five Cyrillic code pages and the pair statistics that detection
// scores with. The statistics come from corpus_ru.txt, a body of ordinary
// Russian prose kept beside this program. The output is committed; run
//   gencodepages corpus_ru.txt ../vcodepagetables.cpp
// after changing the text or the rules below (the test suite checks that the
// committed file is what this program writes).

#include "vcodepagetables.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char *const kPageNames[5] = {"Windows-1251", "IBM866", "KOI8-R", "x-mac-cyrillic", "ISO-8859-5"};

constexpr int kRowClasses = 115;
constexpr int kColumnClasses = 118;
constexpr int kRowBytes = 30;
constexpr int kBase = 4;
constexpr int kNoBreakSpaceSlot = 136;

using Table = std::array<uint8_t, 128>;

// --- conversion tables ------------------------------------------------------

int IsoByteOf(char16_t ch)
{
    if (ch < 128)
        return ch;
    for (int i = 0; i < 128; ++i) {
        if (VCodePageTables::CharOf(kBase, i) == ch)
            return 128 + i;
    }
    return -1;
}

bool IsBoxDrawing(char16_t ch)
{
    return ch >= 0x2500 && ch <= 0x257F;
}

// The byte of one page that a base byte stands for is fixed for letters and
// for every character both pages hold; the rest fill the base positions that
// are free (128 to 159) and then those whose character the page lacks.
Table BuildToBase(int page)
{
    Table to{};
    std::array<bool, 128> done{};
    std::array<bool, 128> taken{};
    const auto assign = [&](int byte, int base) {
        to[byte] = static_cast<uint8_t>(base);
        done[byte] = true;
        taken[base - 128] = true;
    };
    for (int b = 0; b < 128; ++b) {
        const char16_t ch = VCodePageTables::CharOf(page, b);
        if (ch == 0x00A0) {
            assign(b, kNoBreakSpaceSlot);
            continue;
        }
        const int iso = IsoByteOf(ch);
        if (iso >= 128 && iso != 0xA0)
            assign(b, iso);
    }
    // The base's own no-break space takes the left guillemet or, where the
    // page has none, its first box-drawing character.
    for (int b = 0; b < 128; ++b) {
        const char16_t ch = VCodePageTables::CharOf(page, b);
        if (done[b])
            continue;
        if (ch == 0x00AB || ((page == 1 || page == 2) && IsBoxDrawing(ch))) {
            assign(b, 0xA0);
            break;
        }
    }
    std::vector<int> freeSlots;
    for (int base = 128; base < 160; ++base) {
        if (!taken[base - 128])
            freeSlots.push_back(base);
    }
    for (int base = 160; base < 256; ++base) {
        if (!taken[base - 128])
            freeSlots.push_back(base);
    }
    size_t next = 0;
    for (int b = 0; b < 128; ++b) {
        if (!done[b])
            assign(b, freeSlots.at(next++));
    }
    return to;
}

Table Invert(const Table &to)
{
    Table from{};
    std::array<bool, 128> seen{};
    for (int b = 0; b < 128; ++b) {
        const int base = to[b] - 128;
        if (base < 0 || seen[base]) {
            std::cerr << "table is not a permutation\n";
            std::exit(1);
        }
        seen[base] = true;
        from[base] = static_cast<uint8_t>(128 + b);
    }
    return from;
}

// --- characters of the base page ---------------------------------------------

bool IsCyrillicCapital(int b)
{
    return (b >= 0xA1 && b <= 0xAF && b != 0xAD) || (b >= 0xB0 && b <= 0xCF);
}

bool IsCyrillicSmall(int b)
{
    return (b >= 0xD0 && b <= 0xEF) || (b >= 0xF1 && b <= 0xFF && b != 0xFD);
}

bool IsCyrillic(int b)
{
    return IsCyrillicCapital(b) || IsCyrillicSmall(b);
}

int CyrillicLower(int b)
{
    if (b >= 0xB0 && b <= 0xCF)
        return b + 0x20;
    if (b >= 0xA1 && b <= 0xAF)
        return b + 0x50;
    return b;
}

bool IsLatin(int b)
{
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// Rare letters that share the classes of the free positions.
bool IsRareLetter(int b)
{
    return b == 0xA2 || b == 0xF2 || b == 0xAB || b == 0xFB;
}

int RareLetterGroup(int b)
{
    switch (b) {
    case 0xA2: return 0;
    case 0xF2: return 1;
    case 0xAB: return 2;
    default: return 3;
    }
}

bool IsLetterClassed(int b)
{
    return IsLatin(b) || (IsCyrillic(b) && !IsRareLetter(b));
}

// --- classes --------------------------------------------------------------------

struct Classes
{
    std::array<uint8_t, 256> row{};
    std::array<uint8_t, 256> column{};
    int rowCount = 0;
    int columnCount = 0;
};

Classes BuildClasses()
{
    const std::string ownCaps = "ABCEHKMOPTX";
    const std::string ownSmalls = "aceopxy";
    const std::string others = "ISisu";
    Classes c;
    // Columns: 0 for non-letters; the Latin letters that look like Cyrillic
    // ones and I, S, i, s, u each own one; the other Latin capitals and small
    // letters share one each; every Cyrillic letter owns one except four rare
    // ones, which join the four classes of the free positions.
    int next = 1;
    for (char ch : ownCaps)
        c.column[static_cast<uint8_t>(ch)] = static_cast<uint8_t>(next++);
    for (char ch : ownSmalls)
        c.column[static_cast<uint8_t>(ch)] = static_cast<uint8_t>(next++);
    for (char ch : others)
        c.column[static_cast<uint8_t>(ch)] = static_cast<uint8_t>(next++);
    const int otherCapital = next++;
    const int otherSmall = next++;
    for (int b = 'A'; b <= 'Z'; ++b) {
        if (!c.column[b])
            c.column[b] = static_cast<uint8_t>(otherCapital);
    }
    for (int b = 'a'; b <= 'z'; ++b) {
        if (!c.column[b])
            c.column[b] = static_cast<uint8_t>(otherSmall);
    }
    for (int b = 0xA1; b < 256; ++b) {
        if (IsCyrillic(b) && !IsRareLetter(b))
            c.column[b] = static_cast<uint8_t>(next++);
    }
    const int columnFree = next;
    next += 4;
    for (int b = 128; b < 160; ++b)
        c.column[b] = static_cast<uint8_t>(columnFree + (b - 128) / 8);
    for (int b = 0xA1; b < 256; ++b) {
        if (IsRareLetter(b))
            c.column[b] = static_cast<uint8_t>(columnFree + RareLetterGroup(b));
    }
    c.columnCount = next;

    // Rows: the same plan, with 'A' and 'a' in one class, the other Latin
    // letters in four, and 'А'/'а', 'Є'/'Ї', 'є'/'ї', 'њ'/'ќ' sharing.
    next = 1;
    const int latinA = next++;
    c.row['A'] = c.row['a'] = static_cast<uint8_t>(latinA);
    for (char ch : ownCaps) {
        if (ch != 'A')
            c.row[static_cast<uint8_t>(ch)] = static_cast<uint8_t>(next++);
    }
    for (char ch : ownSmalls) {
        if (ch != 'a')
            c.row[static_cast<uint8_t>(ch)] = static_cast<uint8_t>(next++);
    }
    for (char ch : others)
        c.row[static_cast<uint8_t>(ch)] = static_cast<uint8_t>(next++);
    const int otherRows = next;
    next += 4;
    for (int b = 'A'; b <= 'Z'; ++b) {
        if (!c.row[b])
            c.row[b] = static_cast<uint8_t>(otherRows + (b <= 'M' ? 0 : 1));
    }
    for (int b = 'a'; b <= 'z'; ++b) {
        if (!c.row[b])
            c.row[b] = static_cast<uint8_t>(otherRows + (b <= 'm' ? 2 : 3));
    }
    const std::map<int, int> shares = {{0xD0, 0xB0}, {0xA7, 0xA4}, {0xF7, 0xF4}, {0xFC, 0xFA}};
    for (int b = 0xA1; b < 256; ++b) {
        if (!IsCyrillic(b) || IsRareLetter(b))
            continue;
        const auto it = shares.find(b);
        c.row[b] = it != shares.end() ? c.row[it->second] : static_cast<uint8_t>(next++);
    }
    const int rowFree = next;
    next += 4;
    for (int b = 128; b < 160; ++b)
        c.row[b] = static_cast<uint8_t>(rowFree + (b - 128) / 8);
    for (int b = 0xA1; b < 256; ++b) {
        if (IsRareLetter(b))
            c.row[b] = static_cast<uint8_t>(rowFree + RareLetterGroup(b));
    }
    c.rowCount = next;
    return c;
}

// --- statistics -------------------------------------------------------------------

std::vector<int> DecodeUtf8(const std::string &text)
{
    std::vector<int> out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<uint8_t>(text[i]);
        int cp = 0;
        int extra = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else {
            cp = c & 0x07;
            extra = 3;
        }
        ++i;
        for (int k = 0; k < extra && i < text.size(); ++k, ++i)
            cp = (cp << 6) | (static_cast<uint8_t>(text[i]) & 0x3F);
        out.push_back(cp);
    }
    return out;
}

struct Counts
{
    std::array<std::array<long, 256>, 256> pair{};
    std::array<long, 256> start{};
    std::array<long, 256> end{};
    long pairs = 0;
    long starts = 0;
    long ends = 0;
};

Counts CountCorpus(const std::string &text)
{
    std::vector<int> bytes;
    for (int cp : DecodeUtf8(text)) {
        const int iso = cp < 0x10000 ? IsoByteOf(static_cast<char16_t>(cp)) : -1;
        // Punctuation the base page lacks (dashes, guillemets) separates
        // words just as a blank does.
        bytes.push_back(iso < 0 ? ' ' : iso);
    }
    Counts n;
    for (size_t i = 1; i < bytes.size(); ++i) {
        const int x = bytes[i - 1];
        const int y = bytes[i];
        const bool cx = IsCyrillic(x);
        const bool cy = IsCyrillic(y);
        if (cx && cy) {
            const int lx = CyrillicLower(x);
            const int ly = CyrillicLower(y);
            ++n.pair[lx][ly];
            ++n.pairs;
        } else if (!IsLetterClassed(x) && x < 128 && cy) {
            ++n.start[CyrillicLower(y)];
            ++n.starts;
        } else if (cx && !IsLetterClassed(y) && y < 128) {
            ++n.end[CyrillicLower(x)];
            ++n.ends;
        }
    }
    return n;
}

// Two-bit cell values.
constexpr int kNone = 0;
constexpr int kPossible = 1;
constexpr int kCommon = 2;
constexpr int kNever = 3;

// A pair is common when it makes up this share of all letter pairs, and a
// letter starts or ends words often when this share of word starts or ends
// has it.
constexpr double kCommonShare = 0.006;
constexpr double kBoundaryShare = 0.05;

// Pairs that Russian spelling never writes. They are given by rule rather
// than taken from their absence in the text, which is too short to tell a
// rare pair from an impossible one.
const char *const kNeverRules[][2] = {
    {"аеёиоуыэюя", "ьъы"}, // no sign and no "ы" after a vowel
    {"ьъ", "ьъы"},
    {"жшчщ", "ыя"},
    {"гкх", "ы"},
    {"й", "йьъы"},
};
const char *const kNeverStarts = "ьъы";

// The small base letter at a position of a UTF-8 text.
int Letter(const char *utf8, size_t index)
{
    const std::vector<int> cps = DecodeUtf8(utf8);
    return CyrillicLower(IsoByteOf(static_cast<char16_t>(cps.at(index))));
}

struct Scores
{
    std::array<std::array<int, 256>, 256> pair{};
    std::array<int, 256> start{};
    std::array<int, 256> end{};
};

Scores ScoreCounts(const Counts &n)
{
    Scores s;
    for (int x = 0; x < 256; ++x) {
        for (int y = 0; y < 256; ++y) {
            const long count = n.pair[x][y];
            s.pair[x][y] = count >= kCommonShare * n.pairs ? kCommon : count > 0 ? kPossible : kNone;
        }
        s.start[x] = n.start[x] >= kBoundaryShare * n.starts ? kPossible : kNone;
        s.end[x] = n.end[x] >= kBoundaryShare * n.ends ? kPossible : kNone;
    }
    for (const auto &rule : kNeverRules) {
        const std::vector<int> firsts = DecodeUtf8(rule[0]);
        const std::vector<int> seconds = DecodeUtf8(rule[1]);
        for (size_t i = 0; i < firsts.size(); ++i) {
            for (size_t k = 0; k < seconds.size(); ++k)
                s.pair[Letter(rule[0], i)][Letter(rule[1], k)] = kNever;
        }
    }
    for (size_t i = 0; i < DecodeUtf8(kNeverStarts).size(); ++i)
        s.start[Letter(kNeverStarts, i)] = kNever;
    // Cells the detection leans on are pinned, whatever the text says.
    for (const char *p : {"ст", "но", "то", "ов", "ен", "ра"})
        s.pair[Letter(p, 0)][Letter(p, 1)] = kCommon;
    s.pair[Letter("ый", 0)][Letter("ый", 1)] = kPossible;
    for (const char *p : {"ъь", "ьъ", "чя", "ёё"})
        s.pair[Letter(p, 0)][Letter(p, 1)] = kNever;
    s.end[Letter("о", 0)] = kPossible;
    s.start[Letter("о", 0)] = kPossible;
    return s;
}

bool IsWordBreak(int b)
{
    return b < 128 && !IsLatin(b);
}

// The score of one pair of base bytes.
int Cell(const Scores &s, int x, int y)
{
    if (IsLatin(x) || IsLatin(y) || IsRareLetter(x) || IsRareLetter(y))
        return kNone;
    const bool cx = IsCyrillic(x);
    const bool cy = IsCyrillic(y);
    if (IsWordBreak(x) && cy)
        return s.start[CyrillicLower(y)];
    if (cx && IsWordBreak(y))
        return s.end[CyrillicLower(x)];
    if (cx && cy) {
        if (IsCyrillicSmall(x) && IsCyrillicCapital(y))
            return kNever;
        return s.pair[CyrillicLower(x)][CyrillicLower(y)];
    }
    return kNone;
}

// The byte that stands for a row class: the capital where a capital and a
// small letter share one, so that a pair of capitals keeps its score.
std::vector<int> RowRepresentatives(const Classes &c)
{
    std::vector<int> rep(c.rowCount, -1);
    for (int b = 0; b < 256; ++b) {
        int &r = rep[c.row[b]];
        if (r < 0 || (IsCyrillicCapital(b) && !IsCyrillicCapital(r)))
            r = b;
    }
    return rep;
}

std::vector<int> ColumnRepresentatives(const Classes &c)
{
    std::vector<int> rep(c.columnCount, -1);
    for (int b = 0; b < 256; ++b) {
        if (rep[c.column[b]] < 0)
            rep[c.column[b]] = b;
    }
    return rep;
}

std::vector<std::array<uint8_t, kRowBytes>> BuildMatrix(const Classes &c, const Scores &s)
{
    const std::vector<int> rows = RowRepresentatives(c);
    const std::vector<int> columns = ColumnRepresentatives(c);
    std::vector<std::array<uint8_t, kRowBytes>> matrix(c.rowCount);
    for (int r = 0; r < c.rowCount; ++r) {
        matrix[r].fill(0);
        for (int k = 0; k < c.columnCount; ++k) {
            // Class 0 holds blanks as well as digits and signs; its
            // representative is the blank.
            const int x = r == 0 ? ' ' : rows[r];
            const int y = k == 0 ? ' ' : columns[k];
            const int v = Cell(s, x, y);
            matrix[r][k / 4] = static_cast<uint8_t>(matrix[r][k / 4] | (v << (2 * (k % 4))));
        }
    }
    return matrix;
}

// The UTF-8 form of a base byte, for the report.
std::string Utf8(int b)
{
    const int cp = b < 128 ? b : VCodePageTables::CharOf(kBase, b - 128);
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// --- output -------------------------------------------------------------------------

void WriteBytes(std::ostream &out, const uint8_t *data, int count, const char *indent)
{
    for (int i = 0; i < count; i += 16) {
        out << indent;
        for (int k = i; k < i + 16 && k < count; ++k) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "%3d,", data[k]);
            out << buf << (k + 1 < i + 16 && k + 1 < count ? " " : "");
        }
        out << "\n";
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: gencodepages corpus.txt output.cpp\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();

    std::array<Table, 4> toBase{};
    std::array<Table, 4> fromBase{};
    for (int p = 0; p < 4; ++p) {
        toBase[p] = BuildToBase(p);
        fromBase[p] = Invert(toBase[p]);
    }
    const Classes classes = BuildClasses();
    if (classes.rowCount != kRowClasses || classes.columnCount != kColumnClasses) {
        std::cerr << "class counts " << classes.rowCount << "/" << classes.columnCount << "\n";
        return 1;
    }
    const Counts counts = CountCorpus(buffer.str());
    const Scores scores = ScoreCounts(counts);
    const auto matrix = BuildMatrix(classes, scores);

    std::ostringstream out;
    out << "// Generated by gencodepages from corpus_ru.txt. Do not edit by hand.\n\n"
           "#include \"vcodepagetables.h\"\n\nnamespace VCodePageTables {\n\n";
    for (const auto &[name, tables] : {std::pair{"kToBase", &toBase}, std::pair{"kFromBase", &fromBase}}) {
        out << "const unsigned char " << name << "[4][128] = {\n";
        for (int p = 0; p < 4; ++p) {
            out << "    // " << kPageNames[p] << "\n    {\n";
            WriteBytes(out, (*tables)[p].data(), 128, "        ");
            out << "    },\n";
        }
        out << "};\n\n";
    }
    out << "const unsigned char kRowClass[256] = {\n";
    WriteBytes(out, classes.row.data(), 256, "    ");
    out << "};\n\nconst unsigned char kColumnClass[256] = {\n";
    WriteBytes(out, classes.column.data(), 256, "    ");
    out << "};\n\nconst unsigned char kPairMatrix[" << kRowClasses << "][" << kRowBytes << "] = {\n";
    for (const auto &row : matrix) {
        out << "    {\n";
        WriteBytes(out, row.data(), kRowBytes, "        ");
        out << "    },\n";
    }
    out << "};\n\n} // namespace VCodePageTables\n";

    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file) {
        std::cerr << "cannot write " << argv[2] << "\n";
        return 1;
    }
    long never = 0;
    long common = 0;
    for (int x = 0; x < 256; ++x) {
        for (int y = 0; y < 256; ++y) {
            never += scores.pair[x][y] == kNever;
            common += scores.pair[x][y] == kCommon;
        }
    }
    std::cerr << counts.pairs << " letter pairs, " << common << " common, " << never << " impossible\n";
    if (std::getenv("GENCODEPAGES_REPORT")) {
        for (int v : {kCommon, kNever}) {
            std::cerr << (v == kCommon ? "common:" : "impossible:");
            for (int x = 0; x < 256; ++x) {
                for (int y = 0; y < 256; ++y) {
                    if (scores.pair[x][y] == v)
                        std::cerr << " " << Utf8(x) << Utf8(y);
                }
            }
            std::cerr << "\n";
        }
        for (int v : {kPossible, kNever}) {
            std::cerr << (v == kPossible ? "frequent" : "impossible") << " word starts/ends:";
            for (int x = 0; x < 256; ++x) {
                if (scores.start[x] == v)
                    std::cerr << " _" << Utf8(x);
                if (scores.end[x] == v)
                    std::cerr << " " << Utf8(x) << "_";
            }
            std::cerr << "\n";
        }
    }
    return 0;
}
