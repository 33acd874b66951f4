/*
 * Turns a text document into RTF bytes. Write walks the blocks in order; Paragraph puts down the
 * paragraph words and list marker, then for each fragment Switch emits the formatting that changed
 * and Text the letters. Fonts and colours get their numbers while the body is being built, so the
 * head with their tables is composed last and put in front. The methods share the growing body,
 * the formatting in force at its end, and a flag for a space still owed after a control word. A
 * Writer serves one call of Write, and the document must not change meanwhile.
 */
#include "vrtfwriter.h"

#include "vcodepages.h"
#include "vrtfunits.h"

#include <QColor>
#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>

#include <array>
#include <charconv>
#include <cstring>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace {

// Windows-1251 byte of each character the page has; 0 for the rest.
const std::array<unsigned char, 65536> &Cp1251Bytes()
{
    // Built on the first call and kept. The upper 128 bytes are decoded and the mapping is turned
    // round: byte 0xC0 decodes to U+0410, so entry 0x0410 holds 0xC0. ASCII has no entry, which is
    // why callers test for it first.
    static const auto table = [] {
        std::array<unsigned char, 65536> bytes{};
        QByteArray all(128, 0);
        for (int b = 0; b < 128; ++b)
            all[b] = char(128 + b);
        const QString chars = CodePageToUnicode(VCodePage::Windows1251, all);
        for (int b = 0; b < 128; ++b)
            bytes[chars.at(b).unicode()] = static_cast<unsigned char>(128 + b);
        return bytes;
    }();
    return table;
}

// Character formatting as RTF states it. The defaults are what a reader assumes before the first
// control word, so a run equal to them needs no words at all.
struct Run
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    // 0 is the baseline, 1 superscript, 2 subscript.
    int vertical = 0;
    // In half-points, as \fs takes it: 24 is 12 points.
    int size = 24;
    // A number in the colour table, as is the background; 0 is the automatic colour.
    int color = 0;
    int background = 0;
    int font = 0;
    bool operator==(const Run &) const = default;
};

class Writer
{
public:
    static constexpr qsizetype kTableRoom = 16 * 1024;

    explicit Writer(const QTextDocument &document)
        : m_document(document)
        , m_defaultFont(document.defaultFont())
    {
    }
    QByteArray Write();

private:
    int FontIndex(const QTextCharFormat &format);
    int ColorIndex(const QBrush &brush, bool wanted);
    Run RunOf(const QTextCharFormat &format);
    const Run &CachedRun(const QTextFragment &fragment);
    const QByteArray &ParagraphWords(const QTextBlock &block);
    void Paragraph(const QTextBlock &block);
    void Switch(const Run &run);
    void Word(const char *word, int value);
    void Word(const char *word);
    void Text(const QChar *text, qsizetype length);

    const QTextDocument &m_document;
    const QFont m_defaultFont;
    QByteArray m_body;
    // The position is the number used by \f. Entries may be added but not moved or removed, since
    // the body already refers to them.
    QStringList m_fonts;
    QList<QColor> m_colors;
    // What a reader has in force at the end of m_body. It carries over from one paragraph to the
    // next, because \pard resets paragraph formatting but not character formatting.
    Run m_current;
    // The body ends in a control word, so a letter that follows needs a space first; otherwise
    // "\b" and "a" would read as the word "\ba".
    bool m_needSpace = false;
    // A document has few distinct formats: each is turned into its run, or
    // its paragraph words, once, by its index in the document's format table.
    std::vector<Run> m_runs;
    // Kept the same length as m_runs; it tells a run already worked out from one that merely has
    // the default values.
    std::vector<bool> m_runKnown;
    Run m_unindexedRun;
    std::unordered_map<int, QByteArray> m_paragraphWords;
    // The last number given out in each list; a list not met before starts from 0.
    std::unordered_map<const QTextList *, int> m_listNumbers;
    // The document's letters by position, taken once.
    QString m_text;
};

// Appends a decimal number as QByteArray::number writes it.
void AppendNumber(QByteArray &out, int value)
{
    // An int takes at most 11 characters, "-2147483648". to_chars writes no terminating zero, so
    // the length comes from the end pointer.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end - digits);
}

int Writer::FontIndex(const QTextCharFormat &format)
{
    const QStringList families = format.fontFamilies().toStringList();
    QString family = families.isEmpty() ? QString() : families.first();
    if (family.isEmpty())
        family = m_defaultFont.family();
    // Braces, backslashes and semicolons would end or break the table entry.
    family.remove(QRegularExpression(QStringLiteral("[{}\\\\;]")));
    // The search uses the cleaned name, so names that differ just in the removed characters share
    // one entry.
    qsizetype index = m_fonts.indexOf(family);
    if (index < 0) {
        m_fonts.append(family);
        index = m_fonts.size() - 1;
    }
    return int(index);
}

int Writer::ColorIndex(const QBrush &brush, bool wanted)
{
    if (!wanted || brush.style() == Qt::NoBrush)
        return 0;
    const QColor color = brush.color().toRgb();
    // Rebuilt from the three channels, so colours that differ in opacity alone do not get separate
    // entries.
    const QColor plain(color.red(), color.green(), color.blue());
    qsizetype index = m_colors.indexOf(plain);
    if (index < 0) {
        m_colors.append(plain);
        index = m_colors.size() - 1;
    }
    return int(index) + 1; // entry 0 is the automatic colour
}

Run Writer::RunOf(const QTextCharFormat &format)
{
    Run run;
    run.bold = format.fontWeight() >= QFont::DemiBold;
    run.italic = format.fontItalic();
    run.underline = format.fontUnderline();
    run.strike = format.fontStrikeOut();
    if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        run.vertical = 1;
    else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
        run.vertical = 2;
    // A format without a size of its own takes the document's. A font sized in pixels reports -1
    // points, which falls to 24 below; 10.5 points gives 21.
    const double points = format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize()
                                                                          : m_defaultFont.pointSizeF();
    run.size = points > 0 ? int(std::lround(points * 2)) : 24;
    run.color = ColorIndex(format.foreground(), format.hasProperty(QTextFormat::ForegroundBrush));
    run.background = ColorIndex(format.background(), format.hasProperty(QTextFormat::BackgroundBrush));
    run.font = FontIndex(format);
    return run;
}

void Writer::Word(const char *word, int value)
{
    // No owed space is written here: the backslash itself ends the word before it.
    m_body += '\\';
    m_body += word;
    AppendNumber(m_body, value);
    m_needSpace = true;
}

void Writer::Word(const char *word)
{
    m_body += '\\';
    m_body += word;
    m_needSpace = true;
}

void Writer::Switch(const Run &run)
{
    // Neighbouring fragments can differ in something a run does not hold; they then continue
    // without any words between them.
    if (run == m_current)
        return;
    if (run.bold != m_current.bold) run.bold ? Word("b") : Word("b", 0);
    if (run.italic != m_current.italic) run.italic ? Word("i") : Word("i", 0);
    if (run.underline != m_current.underline) run.underline ? Word("ul") : Word("ulnone");
    if (run.strike != m_current.strike) run.strike ? Word("strike") : Word("strike", 0);
    if (run.vertical != m_current.vertical) Word(run.vertical == 1 ? "super" : run.vertical == 2 ? "sub" : "nosupersub");
    if (run.size != m_current.size) Word("fs", run.size);
    if (run.color != m_current.color) Word("cf", run.color);
    if (run.background != m_current.background) Word("highlight", run.background);
    if (run.font != m_current.font) Word("f", run.font);
    m_current = run;
}

void Writer::Text(const QChar *text, qsizetype length)
{
    const auto &cp1251 = Cp1251Bytes();
    // The longest a character can become is "\\u-32768?" after a space:
    // room for that is made once, and the bytes are written in place.
    const qsizetype used = m_body.size();
    const qsizetype needed = used + length * 10 + 16;
    // At least doubling the capacity keeps many short fragments from reallocating the body each
    // time.
    if (m_body.capacity() < needed)
        m_body.reserve(qMax(needed, m_body.capacity() * 2));
    // Stretches the body to the worst case so that plain pointer writes stay inside it; the last
    // line of the method cuts it back to what was written.
    m_body.resize(needed);
    char *out = m_body.data() + used;
    const auto word = [&out](const char *w) {
        *out++ = '\\';
        while (*w)
            *out++ = *w++;
    };
    static const char hex[] = "0123456789abcdef";
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t u = text[i].unicode();
        if (u == u'\t') {
            word("tab");
            m_needSpace = true;
            continue;
        }
        if (u == QChar::LineSeparator) {
            word("line");
            m_needSpace = true;
            continue;
        }
        if (u == 0x00A0) {
            *out++ = '\\';
            *out++ = '~';
            // "\~" is a control symbol, complete after one character, so it neither needs a space
            // before it nor leaves one owed.
            m_needSpace = false;
            continue;
        }
        if (m_needSpace) {
            *out++ = ' ';
            m_needSpace = false;
        }
        if (u < 0x80) {
            if (u == u'\\' || u == u'{' || u == u'}')
                *out++ = '\\';
            // Other control characters are dropped.
            if (u >= 0x20)
                *out++ = char(u);
            continue;
        }
        if (const unsigned char byte = cp1251[u]) {
            *out++ = '\\';
            *out++ = '\'';
            *out++ = hex[byte >> 4];
            *out++ = hex[byte & 15];
            continue;
        }
        // \uc1: one "?" for readers without Unicode.
        *out++ = '\\';
        *out++ = 'u';
        out = std::to_chars(out, out + 8, int(int16_t(u))).ptr;
        *out++ = '?';
    }
    m_body.resize(out - m_body.data());
}

// The reference holds until the next call, which may grow the vector or overwrite the slot for
// fragments without an index. Switch copies what it needs at once.
const Run &Writer::CachedRun(const QTextFragment &fragment)
{
    const int index = fragment.charFormatIndex();
    if (index < 0) {
        m_unindexedRun = RunOf(fragment.charFormat());
        return m_unindexedRun;
    }
    if (size_t(index) >= m_runKnown.size()) {
        m_runs.resize(size_t(index) + 1);
        m_runKnown.resize(size_t(index) + 1, false);
    }
    if (!m_runKnown[size_t(index)]) {
        m_runs[size_t(index)] = RunOf(fragment.charFormat());
        m_runKnown[size_t(index)] = true;
    }
    return m_runs[size_t(index)];
}

// The words of a paragraph's format after "\\pard", the same for every
// paragraph of that format.
const QByteArray &Writer::ParagraphWords(const QTextBlock &block)
{
    const int index = block.blockFormatIndex();
    const auto found = m_paragraphWords.find(index);
    if (found != m_paragraphWords.end())
        return found->second;
    const QTextBlockFormat format = block.blockFormat();
    QByteArray saved;
    // Word appends to m_body, so the body is set aside and an empty one collects the words; the
    // second swap puts the body back and leaves the words in saved.
    saved.swap(m_body);
    const Qt::Alignment align = format.alignment();
    if (align & Qt::AlignHCenter)
        Word("qc");
    else if (align & Qt::AlignJustify)
        Word("qj");
    else if (align & Qt::AlignRight)
        Word("qr");
    const auto twips = [](double pixels) { return VRtfUnits::PixelsToTwips(pixels); };
    // Zero is what \pard has just set, so it is not written. A margin of 32 pixels becomes \li480.
    if (const int value = twips(format.leftMargin())) Word("li", value);
    if (const int value = twips(format.textIndent())) Word("fi", value);
    if (const int value = twips(format.rightMargin())) Word("ri", value);
    if (const int value = twips(format.topMargin())) Word("sb", value);
    if (const int value = twips(format.bottomMargin())) Word("sa", value);
    switch (format.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        // With \slmult1 a single line counts 240, so 150 percent gives \sl360.
        Word("sl", int(std::lround(format.lineHeight() * 240.0 / 100.0)));
        Word("slmult", 1);
        break;
    case QTextBlockFormat::MinimumHeight:
        Word("sl", twips(format.lineHeight()));
        Word("slmult", 0);
        break;
    case QTextBlockFormat::FixedHeight:
        // The sign carries the meaning: a positive \sl is a minimum height, a negative one an
        // exact height. Fixed 20 pixels give \sl-300.
        Word("sl", -twips(format.lineHeight()));
        Word("slmult", 0);
        break;
    default: break;
    }
    for (const QTextOption::Tab &tab : format.tabPositions())
        Word("tx", twips(tab.position));
    saved.swap(m_body);
    return m_paragraphWords.emplace(index, saved).first->second;
}

void Writer::Paragraph(const QTextBlock &block)
{
    m_body += "\\pard";
    m_body += ParagraphWords(block);
    // Set here as well as in Word, because words taken from the cache do not pass through Word,
    // and "\pard" may stand alone.
    m_needSpace = true;
    if (const QTextList *list = block.textList()) {
        const bool bullet = list->format().style() != QTextListFormat::ListDecimal;
        // The paragraph's own text of the number is for readers that know no
        // lists; the \pn group is what this reader takes.
        if (bullet) {
            // Font changes inside these groups end at the closing brace, so m_current stays true
            // without being updated.
            m_body += "{\\pntext\\f0\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf0\\pnindent0{\\pntxtb\\'b7}}";
        } else {
            // The blocks come in document order: the list's next item.
            m_body += "{\\pntext ";
            AppendNumber(m_body, ++m_listNumbers[list]);
            m_body += ".\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart1\\pndec{\\pntxta.}}";
        }
        m_needSpace = false;
    }
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        Switch(CachedRun(fragment));
        // Fragment positions count from the start of the document and index the raw text directly,
        // as it keeps one character for each position, paragraph separators included.
        Text(m_text.constData() + fragment.position(), fragment.length());
    }
}

QByteArray Writer::Write()
{
    // Room for every letter as "\\'hh" and the words of each paragraph: the
    // pages of what is not used are never touched.
    m_body.reserve(qsizetype(m_document.characterCount()) * 5 + qsizetype(m_document.blockCount()) * 96 + 4096);
    // Raw text keeps no-break spaces and line separators, which Text looks for; the plain text
    // would have them replaced.
    m_text = m_document.toRawText();
    // The tables come first but are known last: the body is written behind
    // room kept for them.
    m_body.resize(kTableRoom);
    // The first font is the document's default, so that \plain and \deff0
    // name it.
    FontIndex(QTextCharFormat());
    // The table was empty, so the default font got number 0. A default size other than 12 points
    // is not assumed here: it shows up as a difference and Switch writes \fs before the first
    // letters.
    m_current.font = 0;
    m_current.size = 24;
    bool first = true;
    for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next()) {
        if (!first) {
            m_body += "\\par\r\n";
            m_needSpace = false;
        }
        first = false;
        Paragraph(block);
    }
    QByteArray out;
    // \ansicpg1251 names the page in which the \'hh bytes were looked up; the two must change
    // together.
    out += "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl";
    const auto &cp1251 = Cp1251Bytes();
    for (int i = 0; i < m_fonts.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset204 ";
        for (const QChar c : m_fonts[i]) {
            const char16_t u = c.unicode();
            if (u < 0x80) {
                out += char(u);
            } else if (const unsigned char byte = cp1251[u]) {
                out += "\\'" + QByteArray::number(byte, 16).rightJustified(2, '0');
            } else {
                out += '?';
            }
        }
        out += ";}";
    }
    out += "}\r\n";
    if (!m_colors.isEmpty()) {
        // The empty entry before the first semicolon is the automatic colour, so m_colors[0] is
        // \cf1.
        out += "{\\colortbl ;";
        for (const QColor &color : m_colors) {
            out += "\\red" + QByteArray::number(color.red()) + "\\green" + QByteArray::number(color.green())
                   + "\\blue" + QByteArray::number(color.blue()) + ';';
        }
        out += "}\r\n";
    }
    out += "\\viewkind4\\uc1";
    if (out.size() <= kTableRoom) {
        // The head is set flush against the body: one of 200 bytes goes to offset 16184, ends at
        // 16384 where the body starts, and the 16184 bytes before it are dropped.
        const qsizetype unused = kTableRoom - out.size();
        std::memcpy(m_body.data() + unused, out.constData(), size_t(out.size()));
        m_body.remove(0, unused); // drops the front, moves nothing
    } else {
        // A head longer than the room is joined the slow way, by moving the body.
        m_body.remove(0, kTableRoom);
        m_body.prepend(out);
    }
    // Closes the group opened by "{\rtf1".
    m_body += "}\r\n";
    return std::move(m_body);
}

} // namespace

QByteArray VRtfWriter::Write(const QTextDocument &document)
{
    return Writer(document).Write();
}
