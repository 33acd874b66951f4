/*
 * Lays out and paints text with inline codes in braces, such as toggles for bold and numbers for
 * colours, wrapping it at a rectangle's width. Draw splits the text at braces and line ends; each
 * piece is either a code that changes State or a run that placeText measures with PieceLayout,
 * wraps and paints. Measuring and painting share this path, so a call with draw off gives the size
 * that painting on the same device would give. The free functions work on one shared renderer,
 * whose fonts and colours last between calls, while what the codes set lasts for one text.
 */
#include "vmarkuprenderer.h"
#include "vdiagnostics.h"

#include "vmarkuptext.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <QTextLayout>
#include <QtDebug>

#include <cmath>

namespace {

constexpr QRgb kDefaultColors[VMarkupRenderer::kColorCount] = {
    qRgb(0, 0, 0),     qRgb(255, 255, 255), qRgb(127, 127, 127), qRgb(192, 192, 192),
    qRgb(127, 0, 0),   qRgb(0, 127, 0),     qRgb(127, 127, 0),   qRgb(0, 0, 127),
    qRgb(127, 0, 127), qRgb(0, 127, 127),   qRgb(255, 0, 0),     qRgb(0, 255, 0),
    qRgb(255, 255, 0), qRgb(0, 0, 255),     qRgb(255, 0, 255),   qRgb(0, 255, 255),
};

bool IsDelimiter(QChar c)
{
    return c == u'{' || c == u'}' || c == u'\r' || c == u'\n';
}

// One run of text in one font, laid out on a single unbounded line so that
// the x of every character position is exact (kerning and tabs included).
class PieceLayout
{
public:
    PieceLayout(const QString &text, const QFont &font, QPaintDevice *device, qreal tabStop)
        : m_layout(text, font, device)
    {
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTabStopDistance(tabStop);
        m_layout.setTextOption(option);
        m_layout.beginLayout();
        m_line = m_layout.createLine();
        if (m_line.isValid())
            m_line.setLineWidth(1e6);
        m_layout.endLayout();
    }

    // Width of the first n characters in whole pixels.
    int Width(int n) const
    {
        if (!m_line.isValid() || n <= 0)
            return 0;
        // The distance is taken from the start of the run and rounded once, so rounding errors do
        // not add up over the characters.
        return qRound(m_line.cursorToX(n));
    }

    void Draw(QPainter *painter, const QPointF &topLeft, int length, const QRectF &clip)
    {
        // Draw only the first length characters: lay them out on their own.
        const QString part = m_layout.text().left(length);
        QTextLayout layout(part, m_layout.font(), painter->device());
        layout.setTextOption(m_layout.textOption());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid())
            line.setLineWidth(1e6);
        layout.endLayout();
        painter->save();
        // IntersectClip keeps the caller's own clip in force; restore() below undoes this one.
        painter->setClipRect(clip, Qt::IntersectClip);
        layout.draw(painter, topLeft);
        painter->restore();
    }

    qreal Height() const { return m_line.isValid() ? m_line.height() : 0; }

private:
    QTextLayout m_layout;
    QTextLine m_line;
};

// The look and place of the next run. x counts pixels from the rectangle's left edge, line starts
// at 0, and widest holds the greatest x reached, or the full width once a line has wrapped.
struct State
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    bool grayed = false;
    int color = 0;
    int line = 0;
    int x = 0;
    int widest = 0;
};

} // namespace

VMarkupRenderer::VMarkupRenderer()
{
    for (int i = 0; i < kColorCount; ++i)
        m_colors[i] = QColor(kDefaultColors[i]);
    RefreshBaseFont();
}

VMarkupRenderer &VMarkupRenderer::Instance()
{
    static VMarkupRenderer renderer;
    return renderer;
}

void VMarkupRenderer::SetBoxFont(const std::optional<QFont> &font)
{
    m_boxFont = font;
    // This replaces the base font as well, so one set separately before is lost.
    RefreshBaseFont();
}

void VMarkupRenderer::RefreshBaseFont()
{
    m_baseFont = m_boxFont ? *m_boxFont : QApplication::font();
}

QColor VMarkupRenderer::Color(int index) const
{
    // A number outside the table, such as the one in {99}, paints in colour 0; SetColor instead
    // refuses it and returns an invalid colour.
    if (index < 0 || index >= kColorCount)
        index = 0;
    return m_colors[index];
}

QColor VMarkupRenderer::SetColor(int index, const QColor &color)
{
    if (index < 0 || index >= kColorCount)
        return QColor();
    const QColor previous = m_colors[index];
    m_colors[index] = color;
    return previous;
}

int VMarkupRenderer::LineHeight(const QPaintDevice *device) const
{
    const QFontMetricsF fm(m_baseFont, device);
    const int height = int(std::ceil(fm.height() + fm.leading()));
    return height > 0 ? height : 10;
}

QSize VMarkupRenderer::Draw(QPainter *painter, const QRect &rect, const QString &text, bool draw)
{
    // Without a painter the call only measures.
    if (draw && !painter)
        draw = false;
    QPaintDevice *device = painter ? painter->device() : nullptr;
    State s;
    // {N} returns to the box font for the rest of this text only; the
    // renderer's base font stays what its owner set.
    QFont base = m_baseFont;
    // Taken once from the base font and used for every line, so bold runs or a font change by {N}
    // do not alter the line spacing.
    const int lineHeight = LineHeight(device);
    const qreal tabStop = 8 * QFontMetricsF(m_baseFont, device).averageCharWidth();
    const int width = rect.width();
    const QPalette palette = QApplication::palette();

    const auto currentFont = [&] {
        QFont font = base;
        // Weight, slant and lines are overwritten by the state, so text starts out plain even when
        // the base font is bold.
        font.setWeight(s.bold ? QFont::Bold : QFont::Normal);
        font.setItalic(s.italic);
        font.setUnderline(s.underline);
        font.setStrikeOut(s.strikeOut);
        return font;
    };

    // Every pass through the loop below handles one piece; a text can never
    // need more than this many, so reaching it means the layout is stuck.
    const qsizetype pieceLimit = 2 * text.size() + 2;
    qsizetype pieces = 0;

    const auto newLine = [&] {
        ++s.line;
        s.x = 0;
    };

    // Places one text run, wrapping it at the rectangle's width.
    const auto placeText = [&](QString run) {
        while (!run.isEmpty()) {
            if (++pieces > pieceLimit)
                return false;
            const QFont font = currentFont();
            PieceLayout layout(run, font, device, tabStop);
            // -1 means the whole run fits. 0 moves the run to a new line with nothing placed here.
            // A positive value places that many characters and wraps the rest.
            int cut = -1;
            for (qsizetype i = 0; i < run.size(); ++i) {
                if (s.x + layout.Width(int(i + 1)) <= width)
                    continue;
                // In "one two three" with room for 9 characters, the overflow comes at index 9.
                // The last space before it is at 7, so cut is 8: "one two " stays and "three"
                // wraps.
                const qsizetype space = run.lastIndexOf(u' ', i);
                if (space >= 0)
                    cut = int(space + 1);
                else if (s.x > 0)
                    cut = 0;
                else
                    cut = int(qMax<qsizetype>(i, 1)); // a character wider than the line still takes a line
                break;
            }
            const int length = cut < 0 ? int(run.size()) : cut;
            if (length > 0) {
                const int top = rect.top() + s.line * lineHeight;
                // Lines that do not fit wholly are not painted but still counted. At a line height
                // of 16, a rectangle 40 high shows two lines; the third would end at 48.
                if (draw && top + lineHeight <= rect.top() + rect.height()) {
                    // Runs are set against the bottom of the line, so pieces of different heights
                    // share a lower edge.
                    const QPointF at(rect.left() + s.x, top + lineHeight - layout.Height());
                    // QRect::right() is left + width - 1, hence the + 1.
                    const QRectF clip(rect.left() + s.x, top, rect.right() + 1 - (rect.left() + s.x), lineHeight);
                    if (s.grayed) {
                        // Disabled text: an embossed light copy under a shadowed one.
                        painter->setPen(palette.color(QPalette::Light));
                        layout.Draw(painter, at + QPointF(1, 1), length, clip.translated(1, 1));
                        painter->setPen(palette.color(QPalette::Mid));
                        layout.Draw(painter, at, length, clip);
                    } else {
                        painter->setPen(Color(s.color));
                        layout.Draw(painter, at, length, clip);
                    }
                }
                s.x += layout.Width(length);
                s.widest = qMax(s.widest, s.x);
            }
            if (cut < 0)
                break;
            // A line broken by wrapping counts as full width, even if its last word ends short of
            // the edge.
            if (cut > 0)
                s.widest = width;
            run = run.mid(cut);
            // A full line whose piece ended exactly here leaves the next
            // piece to decide whether it needs a new line.
            if (!run.isEmpty())
                newLine();
        }
        return true;
    };

    // The whole piece must match, so {BI} changes nothing. Unknown codes are dropped without being
    // shown.
    const auto applyCode = [&](const QString &code) {
        if (code.compare(u"B", Qt::CaseInsensitive) == 0)
            s.bold = !s.bold;
        else if (code.compare(u"I", Qt::CaseInsensitive) == 0)
            s.italic = !s.italic;
        else if (code.compare(u"U", Qt::CaseInsensitive) == 0)
            s.underline = !s.underline;
        else if (code.compare(u"S", Qt::CaseInsensitive) == 0)
            s.strikeOut = !s.strikeOut;
        else if (code.compare(u"G", Qt::CaseInsensitive) == 0)
            s.grayed = !s.grayed;
        else if (code.compare(u"N", Qt::CaseInsensitive) == 0) {
            s.bold = s.italic = s.underline = s.strikeOut = s.grayed = false;
            s.color = 0;
            base = m_boxFont ? *m_boxFont : QApplication::font();
        } else if (!code.isEmpty() && code[0].isDigit() && code[0].unicode() < 128) {
            qsizetype n = 0;
            int value = 0;
            // The bound keeps value from overflowing: "1234567" stops at 123456. Reading also ends
            // at the first character that is not a digit, so "12a" gives 12.
            while (n < code.size() && code[n].unicode() >= '0' && code[n].unicode() <= '9' && value < 100000)
                value = value * 10 + (code[n++].unicode() - '0');
            s.color = value;
        }
    };

    bool ok = true;
    QChar before; // the delimiter in front of the current piece; null at the start
    qsizetype pos = 0;
    while (ok && pos <= text.size()) {
        qsizetype end = pos;
        while (end < text.size() && !IsDelimiter(text[end]))
            ++end;
        const QString piece = text.mid(pos, end - pos);
        // The delimiter in front decides what a piece is. In "a{B}b", "a" has none and is text,
        // "B" follows an opening brace and is a code, and "b" follows a closing brace and is text
        // again. A piece after a carriage return is skipped; in a CR LF pair it is empty, and the
        // LF starts the line.
        if (before == u'{') {
            if (++pieces > pieceLimit) {
                ok = false;
                break;
            }
            // Braces always split the text, so a literal one has to be written as a code of its
            // own.
            if (piece.size() == 1 && piece[0] == kMarkupOpenBraceCode)
                ok = placeText(QStringLiteral("{"));
            else if (piece.size() == 1 && piece[0] == kMarkupCloseBraceCode)
                ok = placeText(QStringLiteral("}"));
            else
                applyCode(piece);
        } else if (before != u'\r') {
            ok = placeText(piece);
        }
        if (end >= text.size())
            break;
        before = text[end];
        if (before == u'\n')
            newLine();
        pos = end + 1;
    }
    if (!ok)
        qCWarning(lcDiagnostics).noquote() << "markup text could not be laid out:" << text.left(80);
    // The width is in pixels but the height is a number of lines: "a\nb" gives 2, and an empty
    // text still gives 1.
    return QSize(s.widest, s.line + 1);
}

QSize DrawMarkupText(QPainter *painter, const QRect &rect, const QString &text, bool draw)
{
    return VMarkupRenderer::Instance().Draw(painter, rect, text, draw);
}

int DrawMarkupTextHeight(QPainter *painter, const QString &text, const QRect &rect)
{
    // Needed because Draw reports one line even for an empty text.
    if (text.isEmpty())
        return 0;
    const QSize size = DrawMarkupText(painter, rect, text, true);
    const QFontMetricsF fm(painter ? painter->font() : QApplication::font(), painter ? painter->device() : nullptr);
    int lineHeight = int(std::ceil(fm.height() + fm.leading()));
    if (lineHeight <= 0)
        lineHeight = 10;
    // Lines become pixels through the painter's current font and are capped by the rectangle: 5
    // lines of 16 in a height of 60 give 60, not 80.
    return qMin(size.height() * lineHeight, rect.height());
}

QColor GetMarkupColor(int index)
{
    return VMarkupRenderer::Instance().Color(index);
}

QColor SetMarkupColor(int index, const QColor &color)
{
    return VMarkupRenderer::Instance().SetColor(index, color);
}

void TakeMarkupBaseFont(const QFont &font)
{
    VMarkupRenderer::Instance().SetBaseFont(font);
}

QFont CreateMarkupBaseFont()
{
    return VMarkupRenderer::Instance().BaseFont();
}
