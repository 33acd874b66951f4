/*
 * Writes a small PDF by hand, without a PDF library. Page turns its lines into a content stream,
 * adds the font objects and then joins all objects into one file, noting where each begins for the
 * cross-reference table. FontObjects chooses between embedding a TrueType file, measured by
 * TrueTypeMetrics, and merely naming Helvetica with the width tables below. Objects refer to each
 * other by number, and a number is just the position in the list plus one, so the order of the
 * lists is part of the format.
 */
#include "vsamplepdf.h"

#include "vcp1251.h"

#include <QFile>

#include <algorithm>
#include <array>

namespace {

// The range of codes that have a width, 224 in all. The same limits are written out as FirstChar
// and LastChar in both font dictionaries and must change with these.
constexpr int kFirstCode = 32;
constexpr int kLastCode = 255;
const char *const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The standard Helvetica's widths (thousandths of the font size) of the
// codes 32..126, and close ones for the Cyrillic capitals and small letters
// (codes 0xC0..0xFF), which that font lacks.
constexpr std::array<int, 95> kHelveticaAscii = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278, 556, 556, 556, 556,
    556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722, 722, 667, 611, 778,
    722, 278, 500, 667, 556, 833, 722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278,
    278, 278, 469, 556, 333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};
// Indexed by code minus 0xC0, capitals first: а is 0xE0, so entry 32, which is 556. Ё and ё lie
// outside this range and are handled in FontObjects.
constexpr std::array<int, 64> kHelveticaCyrillic = {
    667, 656, 667, 542, 677, 667, 923, 604, 719, 719, 583, 656, 833, 722, 778, 719,
    667, 722, 611, 635, 760, 667, 740, 667, 917, 938, 792, 885, 656, 719, 1010, 722,
    556, 573, 531, 365, 583, 556, 669, 458, 559, 559, 438, 583, 688, 552, 556, 542,
    556, 500, 458, 500, 823, 500, 573, 521, 802, 823, 625, 719, 521, 510, 750, 542};

// The character a Windows-1251 code stands for.
QChar CodeChar(int code)
{
    const char byte = char(code);
    const QString text = VCp1251::ToUnicode(&byte, 1);
    return text.isEmpty() ? QChar() : text.at(0);
}

// The standard glyph names of the Cyrillic letters ("afii10017" is А; Ё
// comes after Е in the names), at their Windows-1251 codes.
QByteArray CyrillicDifferences()
{
    // The names follow the alphabet with Ё in seventh place, while Unicode keeps Ё apart, so
    // letters from Ж on (index 6) shift by one: Е is 10017 + 5 = 10022, Ж is 10017 + 6 + 1 =
    // 10024. Small letters lie 48 higher, а being 10065.
    const auto name = [](char16_t letter) {
        if (letter == u'Ё')
            return 10023;
        if (letter == u'ё')
            return 10071;
        const bool small = letter >= u'а';
        const int index = letter - (small ? u'а' : u'А');
        return 10017 + index + (index >= 6 ? 1 : 0) + (small ? 48 : 0);
    };
    // In a Differences array a number sets the code of the next name, and further names take the
    // following codes. Hence 168 and 184 place Ё and ё, and after 192 the 64 letters fill the
    // codes up to 255 by themselves.
    QByteArray differences = "[168 /afii" + QByteArray::number(name(u'Ё')) + " 184 /afii"
                             + QByteArray::number(name(u'ё')) + " 192";
    for (char16_t letter = u'А'; letter <= u'я'; ++letter)
        differences += " /afii" + QByteArray::number(name(letter));
    return differences + "]";
}

// What the PDF needs of a TrueType font: advance widths by character and
// the font's box and heights, all in thousandths of the font size.
class TrueTypeMetrics
{
public:
    explicit TrueTypeMetrics(const QByteArray &font) : m_font(font) {}

    // Must return true before Width is called, since Width divides by the units per em and needs
    // the character map. False, for a missing table or map or a zero count, makes FontObjects fall
    // back to Helvetica.
    bool Read()
    {
        const int head = Table("head"), hhea = Table("hhea"), hmtx = Table("hmtx"), cmap = Table("cmap");
        if (head < 0 || hhea < 0 || hmtx < 0 || cmap < 0)
            return false;
        m_unitsPerEm = U16(head + 18);
        m_hmtx = hmtx;
        m_metricCount = U16(hhea + 34);
        if (m_unitsPerEm == 0 || m_metricCount == 0)
            return false;
        for (int i = 0; i < 4; ++i)
            box[i] = Scaled(S16(head + 36 + 2 * i));
        ascent = Scaled(S16(hhea + 4));
        descent = Scaled(S16(hhea + 6));
        // The Unicode map of the Windows platform, in segments (format 4).
        for (int i = 0, count = U16(cmap + 2); i < count; ++i) {
            // A map record has eight bytes: platform, encoding and a 32-bit offset counted from
            // the start of the cmap table, not of the file.
            const int record = cmap + 4 + 8 * i;
            const int table = cmap + int(U32(record + 4));
            if (U16(record) == 3 && U16(record + 2) == 1 && U16(table) == 4)
                m_unicodeMap = table;
        }
        return m_unicodeMap >= 0;
    }

    int Width(QChar character) const
    {
        const int glyph = Glyph(character.unicode());
        // The table has four bytes per glyph, the advance width first. Glyphs beyond the last
        // record share its width: with 3 records, glyph 7 uses record 2.
        return Scaled(U16(m_hmtx + 4 * std::min(glyph, m_metricCount - 1)));
    }

    std::array<int, 4> box{};
    int ascent = 0;
    int descent = 0;

private:
    // Reads a big-endian number. A position outside the file gives 0 instead of a read past the
    // end, and the other readers build on this, so a cut-off font yields zeros.
    int U16(int at) const
    {
        if (at < 0 || at + 2 > m_font.size())
            return 0;
        return (uchar(m_font[at]) << 8) | uchar(m_font[at + 1]);
    }
    int S16(int at) const { return int16_t(U16(at)); }
    uint32_t U32(int at) const { return (uint32_t(U16(at)) << 16) | uint32_t(U16(at + 2)); }
    // Font units to thousandths of the font size, rounded toward zero: at 2048 units per em, 1024
    // becomes 500.
    int Scaled(int units) const { return units * 1000 / m_unitsPerEm; }

    // Searches the table directory, which follows the 12-byte file header in records of 16 bytes,
    // and returns the table's offset in the file, or -1 if the tag is not listed.
    int Table(const char *tag) const
    {
        for (int i = 0, count = U16(4); i < count; ++i) {
            const int record = 12 + 16 * i;
            if (m_font.mid(record, 4) == tag)
                return int(U32(record + 8));
        }
        return -1;
    }

    // Looks a character up in a format 4 map, made of four parallel arrays with one entry per
    // segment: end codes, start codes, deltas and offsets. The extra 2 in starts skips a padding
    // word after the end codes. Glyph 0 means that the font lacks the character.
    int Glyph(int code) const
    {
        const int segments = U16(m_unicodeMap + 6) / 2;
        const int ends = m_unicodeMap + 14;
        const int starts = ends + 2 * segments + 2;
        const int deltas = starts + 2 * segments;
        const int offsets = deltas + 2 * segments;
        for (int i = 0; i < segments; ++i) {
            // Segments are sorted by end code, so the first one ending at or after the code is the
            // only one that can contain it. If it starts later, the code falls into a gap.
            if (U16(ends + 2 * i) < code)
                continue;
            const int start = U16(starts + 2 * i);
            if (start > code)
                return 0;
            const int delta = U16(deltas + 2 * i);
            const int offset = U16(offsets + 2 * i);
            // The sum wraps at 16 bits, which is how negative deltas work: code 65 with delta
            // 65507 gives 65572, and the mask leaves 36.
            if (offset == 0)
                return (code + delta) & 0xFFFF;
            // A nonzero offset counts bytes from the place where the offset itself is stored, so
            // that address is part of the sum. A 0 found there stays 0, without the delta.
            const int glyph = U16(offsets + 2 * i + offset + 2 * (code - start));
            return glyph == 0 ? 0 : (glyph + delta) & 0xFFFF;
        }
        return 0;
    }

    QByteArray m_font;
    int m_unitsPerEm = 0;
    int m_hmtx = -1;
    int m_metricCount = 0;
    int m_unicodeMap = -1;
};

QByteArray Numbers(const QList<int> &numbers)
{
    QByteArray text = "[";
    // Breaks the line after every 16 numbers to keep lines short; to a PDF reader a newline
    // separates as a space does.
    for (qsizetype i = 0; i < numbers.size(); ++i)
        text += (i == 0 ? "" : (i % 16 == 0 ? "\n" : " ")) + QByteArray::number(numbers[i]);
    return text + "]";
}

// The font dictionary and the objects it refers to (numbered from first).
QList<QByteArray> FontObjects(int first)
{
    const QByteArray encoding =
        " /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences " + CyrillicDifferences() + " >>";
    // The widths always come right after the font dictionary. With first = 5 they are object 6,
    // and an embedded font adds its descriptor as 7 and its file as 8.
    const QByteArray ref = " " + QByteArray::number(first + 1) + " 0 R";
    QList<int> widths;
    QFile file(QString::fromLatin1(kFontPath));
    const QByteArray font = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    TrueTypeMetrics metrics(font);
    if (font.isEmpty() || !metrics.Read()) {
        for (int code = kFirstCode; code <= kLastCode; ++code) {
            // The ASCII table ends at code 126. Codes from 127 to 0xBF get a middling 556, except
            // Ё at 0xA8, which gets the 667 of Е.
            if (code < kFirstCode + int(kHelveticaAscii.size()))
                widths << kHelveticaAscii[code - kFirstCode];
            else if (code >= 0xC0)
                widths << kHelveticaCyrillic[code - 0xC0];
            else
                widths << (code == 0xA8 ? 667 : 556);
        }
        return {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 255 /Widths" + ref
                    + encoding + " >>",
                Numbers(widths)};
    }
    for (int code = kFirstCode; code <= kLastCode; ++code)
        widths << metrics.Width(CodeChar(code));
    // The font goes in whole, compressed: qCompress's zlib stream after its
    // four bytes of length.
    const QByteArray packed = qCompress(font).mid(4);
    const QList<int> box(metrics.box.begin(), metrics.box.end());
    // The order must match the references above: dictionary, widths, descriptor, font file. Length
    // is the compressed size in the stream, Length1 the size after unpacking.
    return {"<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 255 /Widths" + ref
                + " /FontDescriptor " + QByteArray::number(first + 2) + " 0 R" + encoding + " >>",
            Numbers(widths),
            "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox " + Numbers(box)
                + " /ItalicAngle 0 /Ascent " + QByteArray::number(metrics.ascent) + " /Descent "
                + QByteArray::number(metrics.descent) + " /CapHeight " + QByteArray::number(metrics.ascent)
                + " /StemV 80 /FontFile2 " + QByteArray::number(first + 3) + " 0 R >>",
            "<< /Length " + QByteArray::number(packed.size()) + " /Length1 " + QByteArray::number(font.size())
                + " /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream"};
}

} // namespace

namespace VSamplePdf {

QByteArray Page(const QStringList &lines)
{
    // PDF measures from the lower left corner in points, so the heading starts 72 from the left
    // and 760 up on a page 842 high. Lines are not wrapped.
    QByteArray content = "BT /F1 20 Tf 72 760 Td 26 TL";
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = VCp1251::FromUnicode(lines[i]);
        // Backslashes are doubled first; done later, this would also double those put before the
        // parentheses.
        line.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
        // The smaller font and the leading of 20 are set before this line's T* moves down, so the
        // baselines are 760, 740, 720 and so on.
        if (i == 1)
            content += " /F1 13 Tf 20 TL";
        content += (i == 0 ? " (" : " T* (") + line + ") Tj";
    }
    content += " ET";
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    // Read and packed once: every sample archive of a process has the same.
    static const QList<QByteArray> font = FontObjects(int(objects.size()) + 1);
    // The kept font objects contain their own numbers, counted from 5, so they fit only as long as
    // exactly four objects stand before them.
    objects += font;
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at its number. The first
        // is 9, the length of the header line.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Entry 0 is the obligatory head of the list of free objects, so the count is one more than
    // the objects: 9 with an embedded font, 7 with Helvetica.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Every entry must be exactly 20 bytes long, because readers compute its position; the space
    // before the newline belongs to that length.
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace VSamplePdf
