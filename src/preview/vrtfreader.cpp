#include "vrtfreader.h"

#include "vcodepages.h"
#include "vrtfunits.h"

#include <QColor>
#include <QHash>
#include <QSet>
#include <QList>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <array>
#include <vector>

namespace {

// What a document held that the writer cannot write back, by kind; each
// kind is named once in the read-only reason.
enum Lost : unsigned {
    LostTables = 1,
    LostPictures = 2,
    LostObjects = 4,
    LostStyles = 8,
    LostFields = 16,
    LostHeaders = 32,
    LostNotes = 64,
    LostFormatting = 128,
    LostDamaged = 256,
};

QString ReasonText(unsigned lost)
{
    static const std::pair<unsigned, const char16_t *> names[] = {
        {LostTables, u"таблицы"},
        {LostPictures, u"рисунки"},
        {LostObjects, u"встроенные объекты"},
        {LostStyles, u"стили или списки"},
        {LostFields, u"поля и ссылки"},
        {LostHeaders, u"колонтитулы"},
        {LostNotes, u"сноски или примечания"},
        {LostFormatting, u"оформление, которое окно просмотра не сохраняет"},
    };
    QStringList parts;
    for (const auto &[bit, name] : names) {
        if (lost & bit)
            parts.append(QString::fromUtf16(name));
    }
    if (lost & LostDamaged) {
        return QStringLiteral("Документ открыт только для чтения: он повреждён или слишком сложно устроен, "
                              "сохранение могло бы потерять его часть.");
    }
    return QStringLiteral("Документ открыт только для чтения: он содержит %1; сохранение здесь потеряло бы их.")
        .arg(parts.join(QStringLiteral(", ")));
}

enum class Destination {
    Text,
    Skip,
    FontTable,
    ColorTable,
    ListText,   // \pn: the paragraph's bullet or number
    UnicodeAlt, // \upr: the ANSI copy of a text whose \ud copy follows
};

struct CharState
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int vertical = 0; // 1 superscript, 2 subscript
    int size = 24;    // half-points
    int color = 0;
    int background = 0;
    int font = -1; // -1: the default font
    bool operator==(const CharState &) const = default;
};

struct ParaState
{
    int align = 0; // 0 left, 1 centre, 2 right, 3 justify
    int left = 0;
    int first = 0;
    int right = 0;
    int before = 0;
    int after = 0;
    int lineSpacing = 0;
    bool lineMultiple = false;
    int list = 0; // 1 bullet, 2 decimal
    std::vector<int> tabs;
};

struct GroupState
{
    CharState chars;
    ParaState para;
    Destination destination = Destination::Text;
    int unicodeSkip = 1;
};

struct FontEntry
{
    QString name;
    int charset = -1;
};

// Byte-to-character charts of the five pages, and Latin-1 for the rest.
const std::array<QChar, 256> &Chart(int page)
{
    static const auto charts = [] {
        std::array<std::array<QChar, 256>, 6> all{};
        QByteArray bytes(256, 0);
        for (int b = 0; b < 256; ++b)
            bytes[b] = char(b);
        for (int p = 0; p < 6; ++p) {
            const QString text = CodePageToUnicode(p < 5 ? p : -1, bytes);
            for (int b = 0; b < 256; ++b)
                all[size_t(p)][size_t(b)] = text.at(b);
        }
        return all;
    }();
    return charts[size_t(page >= 0 && page < 5 ? page : 5)];
}

int PageOfCharset(int charset, int documentPage)
{
    switch (charset) {
    case 204: return VCodePage::Windows1251;
    case 255: return VCodePage::Dos866;
    case 0:
    case 1:
    case -1: return documentPage;
    default: return -1;
    }
}

// Words that change nothing the program keeps or shows: document
// bookkeeping, language tags, revision ids, page set-up that the printer
// owns.
bool IsHarmlessWord(const QByteArray &word)
{
    static const QSet<QByteArray> words = [] {
        QSet<QByteArray> set;
        for (const char *w : {"rtf", "ansi", "mac", "pc", "pca", "deflang", "deflangfe", "adeflang", "lang", "langfe",
                              "langnp", "langfenp", "alang", "viewkind", "viewscale", "viewzk", "nowidctlpar",
                              "widctlpar", "ltrpar", "ltrch", "rtlch", "loch", "hich", "dbch", "af", "afs", "noproof",
                              "fet", "paperw", "paperh", "margl", "margr", "margt", "margb", "gutter", "sectd",
                              "sbknone", "linex", "headery", "footery", "cols", "colsx", "endnhere", "sftnbj",
                              "pgnstarts", "deftab", "widowctrl", "ftnbj", "aenddoc", "htmautsp", "nolnhtadjtbl",
                              "kerning", "cgrid", "aspalpha", "aspnum", "faauto", "adjustright", "adjustleft",
                              "wrapdefault", "snaptogrid", "nooverflow", "fcs", "ltrsect", "ltrdoc", "ltrrow",
                              "itap", "lin", "rin", "uc", "s", "horzdoc", "vertdoc", "jexpand", "dntblnsbdb",
                              "formshade", "dghspace", "dgvspace", "dghorigin", "dgvorigin", "dghshow", "dgvshow",
                              "jcompress", "viewbksp", "nospaceforul", "noxlattoyen", "expshrtn", "noultrlspc",
                              "dntblnsbdb", "nojkernpunct", "lytexcttp", "lytprtmet", "hyphpar", "pgbrdrhead",
                              "pgbrdrfoot", "splytwnine", "ftnlytwnine", "useltbaln", "alntblind", "lytcalctblwd",
                              "lyttblrtgr", "lnbrkrule", "nobrkwrptbl", "snaptogridincell", "allowfieldendsel",
                              "wrppunct", "asianbrkrule", "newtblstyruls", "nogrowautofit", "usenormstyforlist",
                              "noindnmbrts", "felnbrelev", "nocxsptable", "indrlsweleven", "noafcnsttbl",
                              "afelev", "utinl", "hwelev", "spltpgpar", "notcvasp", "notbrkcnstfrctbl", "notvatxbx",
                              "krnprsnet", "cachedcolbal", "nouicompat", "donotshowmarkup", "donotshowcomments",
                              "donotshowinsdel", "donotshowprops", "showplaceholdtext", "validatexml",
                              "saveinvalidxml", "ignoremixedcontent", "saveprevpict", "themelang", "themelangfe",
                              "themelangcs", "nofpages", "nofwords", "nofchars", "nofcharsws", "vern", "edmins",
                              "version", "ftnrstcont", "aftnrstcont", "ftnnar", "aftnnrlc", "ftnrestart",
                              "aftnstart", "ftnstart", "aftnrestart", "ulnone", "pnrnot", "fbidis", "hyphhotz",
                              "hyphconsec", "hyphcaps", "hyphauto", "chhres", "chftn", "sbkpage", "pgnrestart",
                              "pgndec", "facingp", "landscape", "titlepg", "psz", "linestarts", "outlinelevel",
                              "keep", "keepn"}) {
            set.insert(QByteArray(w));
        }
        return set;
    }();
    if (words.contains(word))
        return true;
    // Revision-save ids of every kind.
    return word.startsWith("rsid") || word.endsWith("rsid");
}

class Reader
{
public:
    Reader(const QByteArray &input, QTextDocument *document)
        : m_in(input)
        , m_cursor(document)
    {
    }

    unsigned Run();

private:
    void Open();
    void Close();
    void ControlWord(const QByteArray &word, bool hasParameter, int parameter);
    void ControlSymbol(char symbol);
    void Char(QChar c);
    void Byte(unsigned char byte);
    void Text(QChar c);
    void Flush();
    void EndParagraph();
    void ApplyParagraph();
    bool CharWord(const QByteArray &word, bool hasParameter, int parameter);
    bool ParaWord(const QByteArray &word, bool hasParameter, int parameter);
    bool DestinationWord(const QByteArray &word);
    QTextCharFormat Format(const CharState &chars) const;
    GroupState &Top() { return m_stack.back(); }

    const QByteArray &m_in;
    qsizetype m_pos = 0;
    QTextCursor m_cursor;
    std::vector<GroupState> m_stack;
    int m_overflow = 0; // groups opened beyond the depth cap
    bool m_nextIgnorable = false;
    int m_skipChars = 0; // fallback characters after \uN still to drop
    int m_documentPage = -1;
    int m_defaultFont = 0;
    QHash<int, FontEntry> m_fonts;
    int m_fontEntry = -1;
    QString m_fontName;
    QList<QColor> m_colors;
    int m_red = -1, m_green = -1, m_blue = -1;
    QString m_pending;
    CharState m_pendingChars;
    QTextList *m_lastList = nullptr;
    int m_lastListKind = 0;
    int m_lastListBlock = -2;
    unsigned m_lost = 0;
};

unsigned Reader::Run()
{
    m_stack.reserve(64);
    m_stack.push_back(GroupState());
    const qsizetype size = m_in.size();
    bool rootSeen = false;
    while (m_pos < size) {
        const char c = m_in[m_pos];
        if (c == '{') {
            ++m_pos;
            if (!rootSeen) {
                rootSeen = true;
                continue; // the document's own group is the bottom of the stack
            }
            Open();
            continue;
        }
        if (c == '}') {
            ++m_pos;
            if (m_overflow > 0) {
                --m_overflow;
                continue;
            }
            if (m_stack.size() <= 1)
                break; // the end of the document; anything after it is not RTF
            Close();
            continue;
        }
        if (m_overflow > 0) {
            ++m_pos;
            continue;
        }
        if (c == '\\') {
            ++m_pos;
            if (m_pos >= size)
                break;
            const char next = m_in[m_pos];
            if (!((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z'))) {
                ++m_pos;
                ControlSymbol(next);
                continue;
            }
            const qsizetype start = m_pos;
            while (m_pos < size && ((m_in[m_pos] >= 'a' && m_in[m_pos] <= 'z') || (m_in[m_pos] >= 'A' && m_in[m_pos] <= 'Z')))
                ++m_pos;
            const QByteArray word = m_in.mid(start, qMin<qsizetype>(m_pos - start, 32));
            bool negative = false;
            bool hasParameter = false;
            long long value = 0;
            if (m_pos < size && m_in[m_pos] == '-') {
                negative = true;
                ++m_pos;
            }
            int digits = 0;
            while (m_pos < size && m_in[m_pos] >= '0' && m_in[m_pos] <= '9') {
                hasParameter = true;
                if (digits++ < 10)
                    value = value * 10 + (m_in[m_pos] - '0');
                ++m_pos;
            }
            if (m_pos < size && m_in[m_pos] == ' ')
                ++m_pos;
            value = negative ? -value : value;
            value = qBound<long long>(-2147483647LL, value, 2147483647LL);
            ControlWord(word, hasParameter, int(value));
            continue;
        }
        ++m_pos;
        if (c == '\r' || c == '\n' || c == 0)
            continue;
        Byte(static_cast<unsigned char>(c));
    }
    if (m_stack.size() > 1 || m_overflow > 0)
        m_lost |= LostDamaged;
    Flush();
    ApplyParagraph();
    return m_lost;
}

void Reader::Open()
{
    if (int(m_stack.size()) >= VRtfReader::kMaxDepth) {
        ++m_overflow;
        m_lost |= LostDamaged;
        return;
    }
    m_skipChars = 0;
    GroupState copy = Top();
    m_stack.push_back(std::move(copy));
}

void Reader::Close()
{
    m_skipChars = 0;
    const GroupState closed = std::move(Top());
    m_stack.pop_back();
    m_nextIgnorable = false;
    if (closed.destination == Destination::FontTable && m_fontEntry >= 0 && !m_fontName.trimmed().isEmpty()) {
        // An entry whose name lacks its ";".
        if (m_fonts.size() < VRtfReader::kMaxTableEntries)
            m_fonts[m_fontEntry].name = m_fontName.trimmed();
        m_fontName.clear();
    }
    // The list of a paragraph is told inside a group of its own.
    if (closed.destination == Destination::ListText && Top().destination != Destination::ListText)
        Top().para.list = closed.para.list;
}

void Reader::ControlSymbol(char symbol)
{
    switch (symbol) {
    case '*': m_nextIgnorable = true; return;
    case '\'': {
        auto hex = [](char h) -> int {
            if (h >= '0' && h <= '9') return h - '0';
            if (h >= 'a' && h <= 'f') return h - 'a' + 10;
            if (h >= 'A' && h <= 'F') return h - 'A' + 10;
            return -1;
        };
        int value = 0;
        for (int i = 0; i < 2 && m_pos < m_in.size(); ++i) {
            const int digit = hex(m_in[m_pos]);
            if (digit < 0)
                break;
            value = value * 16 + digit;
            ++m_pos;
        }
        Byte(static_cast<unsigned char>(value));
        return;
    }
    case '~': Char(QChar(0x00A0)); return;
    case '-': Char(QChar(0x00AD)); return;
    case '_': Char(QChar(0x2011)); return;
    case '\\':
    case '{':
    case '}': Char(QLatin1Char(symbol)); return;
    case '\r':
    case '\n':
        if (Top().destination == Destination::Text) {
            if (m_skipChars > 0) {
                --m_skipChars;
                return;
            }
            EndParagraph();
        }
        return;
    default: return; // \: \| and the like carry nothing to show
    }
}

void Reader::Byte(unsigned char byte)
{
    const GroupState &top = Top();
    if (top.destination == Destination::Text || top.destination == Destination::FontTable) {
        int page = m_documentPage;
        if (top.destination == Destination::Text) {
            const int font = top.chars.font >= 0 ? top.chars.font : m_defaultFont;
            const auto found = m_fonts.constFind(font);
            if (found != m_fonts.constEnd())
                page = PageOfCharset(found->charset, m_documentPage);
        }
        Char(Chart(page)[byte]);
        return;
    }
    Char(QChar(byte));
}

void Reader::Char(QChar c)
{
    if (m_skipChars > 0) {
        --m_skipChars;
        return;
    }
    GroupState &top = Top();
    switch (top.destination) {
    case Destination::Text: Text(c); return;
    case Destination::FontTable:
        if (c == u';') {
            if (m_fontEntry >= 0 && m_fonts.size() < VRtfReader::kMaxTableEntries)
                m_fonts[m_fontEntry].name = m_fontName.trimmed();
            m_fontName.clear();
        } else if (m_fontName.size() < VRtfReader::kMaxFontName) {
            m_fontName += c;
        }
        return;
    case Destination::ColorTable:
        if (c == u';' && m_colors.size() < VRtfReader::kMaxTableEntries) {
            if (m_red < 0 && m_green < 0 && m_blue < 0)
                m_colors.append(QColor()); // the automatic colour
            else
                m_colors.append(QColor(qBound(0, m_red, 255), qBound(0, m_green, 255), qBound(0, m_blue, 255)));
            m_red = m_green = m_blue = -1;
        }
        return;
    default: return;
    }
}

void Reader::Text(QChar c)
{
    if (!m_pending.isEmpty() && !(m_pendingChars == Top().chars))
        Flush();
    if (m_pending.isEmpty())
        m_pendingChars = Top().chars;
    m_pending += c;
}

QTextCharFormat Reader::Format(const CharState &chars) const
{
    QTextCharFormat format;
    format.setFontWeight(chars.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(chars.italic);
    format.setFontUnderline(chars.underline);
    format.setFontStrikeOut(chars.strike);
    format.setFontPointSize(chars.size / 2.0);
    if (chars.vertical == 1)
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (chars.vertical == 2)
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (chars.color > 0 && chars.color < m_colors.size() && m_colors[chars.color].isValid())
        format.setForeground(m_colors[chars.color]);
    if (chars.background > 0 && chars.background < m_colors.size() && m_colors[chars.background].isValid())
        format.setBackground(m_colors[chars.background]);
    const auto found = m_fonts.constFind(chars.font >= 0 ? chars.font : m_defaultFont);
    if (found != m_fonts.constEnd() && !found->name.isEmpty())
        format.setFontFamilies({found->name});
    return format;
}

void Reader::Flush()
{
    if (m_pending.isEmpty())
        return;
    m_cursor.insertText(m_pending, Format(m_pendingChars));
    m_pending.clear();
}

void Reader::ApplyParagraph()
{
    const ParaState &para = Top().para;
    QTextBlockFormat format;
    static const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
    format.setAlignment(aligns[qBound(0, para.align, 3)]);
    format.setLeftMargin(VRtfUnits::TwipsToPixels(para.left));
    format.setTextIndent(VRtfUnits::TwipsToPixels(para.first));
    format.setRightMargin(VRtfUnits::TwipsToPixels(para.right));
    format.setTopMargin(VRtfUnits::TwipsToPixels(para.before));
    format.setBottomMargin(VRtfUnits::TwipsToPixels(para.after));
    if (para.lineSpacing != 0) {
        if (para.lineMultiple)
            format.setLineHeight(qAbs(para.lineSpacing) * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
        else if (para.lineSpacing > 0)
            format.setLineHeight(VRtfUnits::TwipsToPixels(para.lineSpacing), QTextBlockFormat::MinimumHeight);
        else
            format.setLineHeight(VRtfUnits::TwipsToPixels(-para.lineSpacing), QTextBlockFormat::FixedHeight);
    }
    if (!para.tabs.empty()) {
        QList<QTextOption::Tab> tabs;
        for (const int tab : para.tabs)
            tabs.append(QTextOption::Tab(VRtfUnits::TwipsToPixels(tab), QTextOption::LeftTab));
        format.setTabPositions(tabs);
    }
    m_cursor.setBlockFormat(format);
    const int block = m_cursor.blockNumber();
    if (para.list) {
        if (m_lastList && m_lastListKind == para.list && m_lastListBlock == block - 1) {
            m_lastList->add(m_cursor.block());
        } else {
            QTextListFormat list;
            list.setStyle(para.list == 1 ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal);
            m_lastList = m_cursor.createList(list);
            m_lastListKind = para.list;
        }
        m_lastListBlock = block;
    }
}

void Reader::EndParagraph()
{
    Flush();
    ApplyParagraph();
    m_cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
}

bool Reader::CharWord(const QByteArray &w, bool hasParameter, int parameter)
{
    CharState &chars = Top().chars;
    const bool on = !hasParameter || parameter != 0;
    if (w == "b") chars.bold = on;
    else if (w == "i") chars.italic = on;
    else if (w == "ul") chars.underline = on;
    else if (w == "ulnone") chars.underline = false;
    else if (w == "strike") chars.strike = on;
    else if (w == "fs") chars.size = hasParameter && parameter > 0 ? qMin(parameter, 3276) : 24;
    else if (w == "cf") chars.color = qMax(0, parameter);
    else if (w == "highlight" || w == "cb") chars.background = qMax(0, parameter);
    else if (w == "f") chars.font = qMax(0, parameter);
    else if (w == "super") chars.vertical = on ? 1 : 0;
    else if (w == "sub") chars.vertical = on ? 2 : 0;
    else if (w == "nosupersub") chars.vertical = 0;
    else if (w == "plain") chars = CharState();
    else return false;
    return true;
}

bool Reader::ParaWord(const QByteArray &w, bool hasParameter, int parameter)
{
    ParaState &para = Top().para;
    if (w == "pard") para = ParaState();
    else if (w == "ql") para.align = 0;
    else if (w == "qc") para.align = 1;
    else if (w == "qr") para.align = 2;
    else if (w == "qj") para.align = 3;
    else if (w == "li") para.left = parameter;
    else if (w == "fi") para.first = parameter;
    else if (w == "ri") para.right = parameter;
    else if (w == "sb") para.before = parameter;
    else if (w == "sa") para.after = parameter;
    else if (w == "sl") para.lineSpacing = parameter;
    else if (w == "slmult") para.lineMultiple = !hasParameter || parameter != 0;
    else if (w == "tx") {
        if (para.tabs.size() < 256)
            para.tabs.push_back(qMax(0, parameter));
    } else return false;
    return true;
}

bool Reader::DestinationWord(const QByteArray &w)
{
    GroupState &top = Top();
    static const QHash<QByteArray, unsigned> lostDestinations = {
        {"pict", LostPictures}, {"object", LostObjects}, {"shp", LostObjects}, {"shpgrp", LostObjects},
        {"header", LostHeaders}, {"footer", LostHeaders}, {"headerl", LostHeaders}, {"headerr", LostHeaders},
        {"headerf", LostHeaders}, {"footerl", LostHeaders}, {"footerr", LostHeaders}, {"footerf", LostHeaders},
        {"footnote", LostNotes}, {"annotation", LostNotes}, {"fldinst", LostFields},
    };
    if (w == "fonttbl") top.destination = Destination::FontTable;
    else if (w == "colortbl") top.destination = Destination::ColorTable;
    else if (w == "pn") top.destination = Destination::ListText;
    else if (w == "upr") top.destination = Destination::UnicodeAlt;
    else if (w == "ud") top.destination = Destination::Text;
    else if (w == "field") m_lost |= LostFields;
    else if (w == "fldrslt") top.destination = Destination::Text;
    else if (w == "stylesheet" || w == "info" || w == "pntext" || w == "listtext" || w == "pntxta" || w == "pntxtb")
        top.destination = Destination::Skip;
    else if (const auto found = lostDestinations.constFind(w); found != lostDestinations.constEnd()) {
        m_lost |= *found;
        top.destination = Destination::Skip;
    } else return false;
    return true;
}

void Reader::ControlWord(const QByteArray &w, bool hasParameter, int parameter)
{
    const bool ignorable = m_nextIgnorable;
    m_nextIgnorable = false;
    GroupState &top = Top();
    if (w == "bin") {
        // Raw bytes follow; they are never read as RTF.
        const qsizetype length = qBound(qsizetype(0), qsizetype(parameter), m_in.size() - m_pos);
        m_pos += length;
        m_lost |= LostPictures;
        return;
    }
    if (DestinationWord(w))
        return;
    if (ignorable) {
        top.destination = Destination::Skip;
        return;
    }
    switch (top.destination) {
    case Destination::Skip:
    case Destination::UnicodeAlt: return;
    case Destination::FontTable:
        if (w == "f") {
            m_fontEntry = parameter;
            m_fontName.clear();
        } else if (w == "fcharset" && m_fontEntry >= 0 && m_fonts.size() < VRtfReader::kMaxTableEntries) {
            m_fonts[m_fontEntry].charset = parameter;
        }
        return;
    case Destination::ColorTable:
        if (w == "red") m_red = parameter;
        else if (w == "green") m_green = parameter;
        else if (w == "blue") m_blue = parameter;
        return;
    case Destination::ListText:
        if (w == "pnlvlblt") top.para.list = 1;
        else if (w == "pndec" || w == "pnlvlbody") top.para.list = top.para.list ? top.para.list : 2;
        return;
    case Destination::Text: break;
    }
    if (w == "u" && hasParameter) {
        int code = parameter;
        if (code < 0)
            code += 65536;
        if (code >= 0 && code <= 0xFFFF)
            Char(QChar(char16_t(code)));
        m_skipChars = top.unicodeSkip;
        return;
    }
    if (m_skipChars > 0) {
        --m_skipChars;
        return;
    }
    if (w == "uc") {
        top.unicodeSkip = qBound(0, parameter, 16);
        return;
    }
    if (w == "ansicpg") {
        m_documentPage = CodePageIndexOfWindowsCodePage(parameter);
        return;
    }
    if (w == "deff") {
        m_defaultFont = parameter;
        return;
    }
    if (w == "par") {
        EndParagraph();
        return;
    }
    if (w == "line") return Char(QChar::LineSeparator);
    if (w == "tab") return Char(QLatin1Char('\t'));
    if (CharWord(w, hasParameter, parameter) || ParaWord(w, hasParameter, parameter))
        return;
    static const QHash<QByteArray, char16_t> specials = {
        {"emdash", 0x2014}, {"endash", 0x2013}, {"bullet", 0x2022}, {"lquote", 0x2018}, {"rquote", 0x2019},
        {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003}, {"enspace", 0x2002},
        {"qmspace", 0x2005}, {"zwj", 0x200D}, {"zwnj", 0x200C},
    };
    if (const auto found = specials.constFind(w); found != specials.constEnd())
        return Char(QChar(*found));
    if (w == "ltrmark" || w == "rtlmark")
        return;
    if (w == "trowd" || w == "cell" || w == "row" || w == "intbl" || w == "cellx" || w == "nestcell"
        || w == "nestrow") {
        m_lost |= LostTables;
        if (w == "cell" || w == "nestcell")
            Char(QLatin1Char('\t'));
        else if (w == "row" || w == "nestrow")
            EndParagraph();
        return;
    }
    if (w == "s" ? parameter != 0 : (w == "cs" || w == "ds" || w == "ts" || w == "ls" || w == "ilvl")) {
        m_lost |= LostStyles;
        return;
    }
    if (IsHarmlessWord(w))
        return;
    m_lost |= LostFormatting;
}

} // namespace

int CodePageIndexOfWindowsCodePage(int codePage)
{
    switch (codePage) {
    case 1251: return VCodePage::Windows1251;
    case 866: return VCodePage::Dos866;
    case 20866: return VCodePage::Koi8R;
    case 10007: return VCodePage::MacCyrillic;
    case 28595: return VCodePage::Iso88595;
    default: return -1;
    }
}

bool VRtfReader::LooksLikeRtf(const QByteArray &bytes)
{
    return bytes.startsWith("{\\rtf");
}

VRtfReadResult VRtfReader::Read(const QByteArray &rtf, QTextDocument *document)
{
    VRtfReadResult result;
    document->clear();
    if (!LooksLikeRtf(rtf))
        return result;
    result.rtf = true;
    // Undo of the loading itself would let the user undo the file away.
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    Reader reader(rtf, document);
    const unsigned lost = reader.Run();
    document->setUndoRedoEnabled(undo);
    document->setModified(false);
    if (lost) {
        result.readOnly = true;
        result.reason = ReasonText(lost);
    }
    return result;
}
