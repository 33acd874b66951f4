/*
 * Measures, shortens and draws cell texts from data kept for each character. Width, Fit and Draw
 * get it from GlyphOf, which fills an entry the first time its character is met. Width and Fit add
 * up whole-pixel advances, while Draw places glyphs by the raw font's fractional ones. Texts the
 * kept data cannot serve, such as those with surrogates, are handed whole to Qt's text layout.
 */
#include "vcelltextfitter.h"

#include <QGlyphRun>
#include <QPainter>
#include <QVarLengthArray>

namespace {

const QString kEllipsis = QStringLiteral("…");

} // namespace

VCellTextFitter::VCellTextFitter(const QFont &font)
    : m_font(font)
    , m_metrics(font)
    , m_raw(QRawFont::fromFont(font))
{
    m_ellipsisWidth = m_metrics.horizontalAdvance(kEllipsis);
}

VCellTextFitter::Glyph &VCellTextFitter::GlyphOf(char16_t ch)
{
    // The high byte picks the page and the low byte the entry: U+0416 is entry 0x16 of page 0x04.
    auto &page = m_glyphs[ch >> 8];
    if (!page)
        page = std::make_unique<std::array<Glyph, 256>>();
    Glyph &glyph = (*page)[ch & 0xFF];
    if (glyph.advance < 0) {
        // The lower bound of 0 keeps a measured advance apart from the -1 that means not measured.
        glyph.advance = int16_t(qBound(0, m_metrics.horizontalAdvance(QChar(ch)), 0x7FFF));
        // Only the alphabetic scripts without combining marks go without shaping.
        const bool simple = (ch >= 0x20 && ch < 0x0300) || (ch >= 0x0370 && ch < 0x0483) || (ch >= 0x048A && ch < 0x0530)
            || (ch >= 0x2010 && ch < 0x2070) || ch == 0x2116;
        // For other characters index stays 0, which sends Draw to the shaped way; their advance
        // still serves Width and Fit.
        if (simple && m_raw.isValid()) {
            const QList<quint32> indexes = m_raw.glyphIndexesForString(QString(QChar(ch)));
            if (indexes.size() == 1 && indexes.first() != 0) {
                glyph.index = indexes.first();
                const QList<QPointF> advances = m_raw.advancesForGlyphIndexes(indexes);
                glyph.rawAdvance = advances.isEmpty() ? float(glyph.advance) : float(advances.first().x());
            }
        }
    }
    return glyph;
}

// The painter must already carry this fitter's font, since drawText uses the painter's font and
// the glyph run uses m_raw.
void VCellTextFitter::Draw(QPainter &painter, const QPoint &baseline, const QString &text)
{
    // A glyph run's strike-out and underline go astray when the list is drawn
    // inside its window: the cell shows the text without them. Decorated
    // text goes the shaped way, which draws them with the text.
    if (painter.font().strikeOut() || painter.font().underline()) {
        painter.drawText(baseline, text);
        return;
    }
    QVarLengthArray<quint32, 64> indexes;
    QVarLengthArray<QPointF, 64> positions;
    float x = 0;
    for (const QChar ch : text) {
        const Glyph &glyph = GlyphOf(ch.unicode());
        // Nothing has been painted yet, so the whole text can still go the other way without being
        // drawn twice.
        if (glyph.index == 0 || ch.isSurrogate()) {
            painter.drawText(baseline, text);
            return;
        }
        indexes.append(glyph.index);
        positions.append(QPointF(x, 0));
        x += glyph.rawAdvance;
    }
    QGlyphRun run;
    run.setRawFont(m_raw);
    // setRawData does not copy, so both arrays must live until the run is drawn.
    run.setRawData(indexes.constData(), positions.constData(), int(indexes.size()));
    painter.drawGlyphRun(QPointF(baseline), run);
}

int VCellTextFitter::Width(const QString &text)
{
    int width = 0;
    for (const QChar ch : text) {
        if (ch.isSurrogate())
            return m_metrics.horizontalAdvance(text);
        width += Advance(ch.unicode());
    }
    return width;
}

QString VCellTextFitter::Fit(const QString &text, int width, int *fittedWidth)
{
    int total = 0;
    qsizetype fitsWithEllipsis = -1; // characters that fit with the ellipsis after them
    int widthWithEllipsis = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch.isSurrogate()) {
            const QString elided = m_metrics.elidedText(text, Qt::ElideRight, width);
            if (fittedWidth)
                *fittedWidth = m_metrics.horizontalAdvance(elided);
            return elided;
        }
        // Tested before character i is added, so i is the number of characters kept. With advances
        // of 10, an ellipsis of 8 and width 30, four characters give 2 kept and a width of 28.
        if (total + m_ellipsisWidth <= width) {
            fitsWithEllipsis = i;
            widthWithEllipsis = total + m_ellipsisWidth;
        }
        total += Advance(ch.unicode());
    }
    // The full text is preferred, even where the loop found a shortened form.
    if (total <= width) {
        if (fittedWidth)
            *fittedWidth = total;
        return text;
    }
    if (fitsWithEllipsis < 0) {
        if (fittedWidth)
            *fittedWidth = 0;
        return QString();
    }
    if (fittedWidth)
        *fittedWidth = widthWithEllipsis;
    return text.left(fitsWithEllipsis) + kEllipsis;
}
