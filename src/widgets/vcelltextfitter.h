#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QRawFont>
#include <QString>

class QPainter;
class QPoint;

#include <array>
#include <memory>

// Fits cell texts into their width with an ellipsis at the end, from the
// advances of single characters kept per font. A page of a list draws
// hundreds of short texts; measuring each through the full text layout costs
// more than drawing it. Kerning only ever narrows a run, so a text that fits
// by the sum also fits when drawn.
class VCellTextFitter
{
public:
    explicit VCellTextFitter(const QFont &font = QFont());
    VCellTextFitter(const VCellTextFitter &) = delete;
    VCellTextFitter &operator=(const VCellTextFitter &) = delete;

    const QFont &Font() const { return m_font; }
    const QFontMetrics &Metrics() const { return m_metrics; }
    // The width of the text by the sum of its characters.
    int Width(const QString &text);
    // The text itself when it fits, else its longest beginning that fits
    // with "…" after it (possibly "…" alone, or nothing for no room).
    QString Fit(const QString &text, int width, int *fittedWidth = nullptr);

    // Draws a fitted text with its left end of the baseline at the point.
    // Texts of the alphabetic scripts whose every character the font has
    // are laid out from the kept glyphs without shaping; others, and struck
    // out or underlined text, go through the full text layout.
    void Draw(QPainter &painter, const QPoint &baseline, const QString &text);

private:
    struct Glyph
    {
        int16_t advance = -1; // -1: not measured yet
        uint32_t index = 0;   // 0: the font lacks it
        float rawAdvance = 0;
    };
    Glyph &GlyphOf(char16_t ch);
    int Advance(char16_t ch) { return GlyphOf(ch).advance; }

    QFont m_font;
    QFontMetrics m_metrics;
    QRawFont m_raw;
    // Glyphs by character, a page of 256 at a time as the texts need them.
    std::array<std::unique_ptr<std::array<Glyph, 256>>, 256> m_glyphs;
    int m_ellipsisWidth = 0;
};
