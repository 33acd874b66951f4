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
#include <cmath>

namespace {

// Windows-1251 byte of each character the page has; 0 for the rest.
const std::array<unsigned char, 65536> &Cp1251Bytes()
{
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

struct Run
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int vertical = 0;
    int size = 24;
    int color = 0;
    int background = 0;
    int font = 0;
    bool operator==(const Run &) const = default;
};

class Writer
{
public:
    explicit Writer(const QTextDocument &document)
        : m_document(document)
    {
    }
    QByteArray Write();

private:
    int FontIndex(const QTextCharFormat &format);
    int ColorIndex(const QBrush &brush, bool wanted);
    Run RunOf(const QTextCharFormat &format);
    void Paragraph(const QTextBlock &block);
    void Switch(const Run &run);
    void Word(const char *word, int value);
    void Word(const char *word);
    void Text(const QString &text);

    const QTextDocument &m_document;
    QByteArray m_body;
    QStringList m_fonts;
    QList<QColor> m_colors;
    Run m_current;
    bool m_needSpace = false;
};

int Writer::FontIndex(const QTextCharFormat &format)
{
    const QStringList families = format.fontFamilies().toStringList();
    QString family = families.isEmpty() ? QString() : families.first();
    if (family.isEmpty())
        family = m_document.defaultFont().family();
    // Braces, backslashes and semicolons would end or break the table entry.
    family.remove(QRegularExpression(QStringLiteral("[{}\\\\;]")));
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
    const double points = format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize()
                                                                          : m_document.defaultFont().pointSizeF();
    run.size = points > 0 ? int(std::lround(points * 2)) : 24;
    run.color = ColorIndex(format.foreground(), format.hasProperty(QTextFormat::ForegroundBrush));
    run.background = ColorIndex(format.background(), format.hasProperty(QTextFormat::BackgroundBrush));
    run.font = FontIndex(format);
    return run;
}

void Writer::Word(const char *word, int value)
{
    m_body += '\\';
    m_body += word;
    m_body += QByteArray::number(value);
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

void Writer::Text(const QString &text)
{
    const auto &cp1251 = Cp1251Bytes();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\t') {
            Word("tab");
            continue;
        }
        if (u == QChar::LineSeparator) {
            Word("line");
            continue;
        }
        if (u == 0x00A0) {
            m_body += "\\~";
            m_needSpace = false;
            continue;
        }
        if (m_needSpace) {
            m_body += ' ';
            m_needSpace = false;
        }
        if (u < 0x80) {
            if (u == u'\\' || u == u'{' || u == u'}')
                m_body += '\\';
            if (u >= 0x20 || u == u'\t')
                m_body += char(u);
            continue;
        }
        if (const unsigned char byte = cp1251[u]) {
            static const char hex[] = "0123456789abcdef";
            m_body += "\\'";
            m_body += hex[byte >> 4];
            m_body += hex[byte & 15];
            continue;
        }
        // \uc1: one "?" for readers without Unicode.
        m_body += "\\u";
        m_body += QByteArray::number(int(int16_t(u)));
        m_body += '?';
    }
}

void Writer::Paragraph(const QTextBlock &block)
{
    const QTextBlockFormat format = block.blockFormat();
    m_body += "\\pard";
    m_needSpace = true;
    const Qt::Alignment align = format.alignment();
    if (align & Qt::AlignHCenter)
        Word("qc");
    else if (align & Qt::AlignJustify)
        Word("qj");
    else if (align & Qt::AlignRight)
        Word("qr");
    const auto twips = [](double pixels) { return VRtfUnits::PixelsToTwips(pixels); };
    if (const int value = twips(format.leftMargin())) Word("li", value);
    if (const int value = twips(format.textIndent())) Word("fi", value);
    if (const int value = twips(format.rightMargin())) Word("ri", value);
    if (const int value = twips(format.topMargin())) Word("sb", value);
    if (const int value = twips(format.bottomMargin())) Word("sa", value);
    switch (format.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        Word("sl", int(std::lround(format.lineHeight() * 240.0 / 100.0)));
        Word("slmult", 1);
        break;
    case QTextBlockFormat::MinimumHeight:
        Word("sl", twips(format.lineHeight()));
        Word("slmult", 0);
        break;
    case QTextBlockFormat::FixedHeight:
        Word("sl", -twips(format.lineHeight()));
        Word("slmult", 0);
        break;
    default: break;
    }
    for (const QTextOption::Tab &tab : format.tabPositions())
        Word("tx", twips(tab.position));
    if (const QTextList *list = block.textList()) {
        const bool bullet = list->format().style() != QTextListFormat::ListDecimal;
        // The paragraph's own text of the number is for readers that know no
        // lists; the \pn group is what this reader takes.
        if (bullet) {
            m_body += "{\\pntext\\f0\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf0\\pnindent0{\\pntxtb\\'b7}}";
        } else {
            m_body += "{\\pntext " + QByteArray::number(list->itemNumber(block) + 1)
                      + ".\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart1\\pndec{\\pntxta.}}";
        }
        m_needSpace = false;
    }
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        Switch(RunOf(fragment.charFormat()));
        Text(fragment.text());
    }
}

QByteArray Writer::Write()
{
    m_body.reserve(qsizetype(m_document.characterCount()) * 2 + 1024);
    // The first font is the document's default, so that \plain and \deff0
    // name it.
    FontIndex(QTextCharFormat());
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
    out.reserve(m_body.size() + 1024);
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
        out += "{\\colortbl ;";
        for (const QColor &color : m_colors) {
            out += "\\red" + QByteArray::number(color.red()) + "\\green" + QByteArray::number(color.green())
                   + "\\blue" + QByteArray::number(color.blue()) + ';';
        }
        out += "}\r\n";
    }
    out += "\\viewkind4\\uc1";
    out += m_body;
    out += "}\r\n";
    return out;
}

} // namespace

QByteArray VRtfWriter::Write(const QTextDocument &document)
{
    return Writer(document).Write();
}
