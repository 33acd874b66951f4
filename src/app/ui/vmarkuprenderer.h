#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <optional>

class QPainter;
class QPaintDevice;

// Lays out and draws texts with the program's markup (see vmarkuptext.h):
// style toggles, {N}, the 16 colours, line feeds and word wrap at the width
// of the rectangle. The message box draws its text with it, and so do other
// windows that show marked-up texts (the preview pane, list tips).
//
// Layout is done piece by piece: a piece runs to the next brace, carriage
// return or line feed, and a text piece may be cut further where it must
// wrap. Each piece is drawn in the font of the current styles, bottom-aligned
// in a line of the base font's height.
class VMarkupRenderer
{
public:
    VMarkupRenderer();

    // The renderer the program's free functions below use.
    static VMarkupRenderer &Instance();

    // Measures (draw false; painter may be null) or draws the text into the
    // rectangle. Returns (widest line in pixels, number of lines).
    QSize Draw(QPainter *painter, const QRect &rect, const QString &text, bool draw);

    // The colour of a table index; indexes outside the table give colour 0.
    QColor Color(int index) const;
    // Sets a colour and returns the previous one; an index outside 0..15
    // changes nothing and returns an invalid colour.
    QColor SetColor(int index, const QColor &color);
    static constexpr int kColorCount = 16;

    // The font that {N} and the start of every text use.
    QFont BaseFont() const { return m_baseFont; }
    void SetBaseFont(const QFont &font) { m_baseFont = font; }
    // The font {N} returns to: the box font when one was given, else the
    // application's default font.
    void SetBoxFont(const std::optional<QFont> &font);
    std::optional<QFont> BoxFont() const { return m_boxFont; }

    // Line height of the base font on a device (screen when null).
    int LineHeight(const QPaintDevice *device = nullptr) const;

private:
    void RefreshBaseFont();

    std::array<QColor, kColorCount> m_colors;
    QFont m_baseFont;
    std::optional<QFont> m_boxFont;
};

// The program's markup drawing, on the shared renderer.
QSize DrawMarkupText(QPainter *painter, const QRect &rect, const QString &text, bool draw);
// Draws and returns min(lines x line height of the painter's font, rectangle
// height); 0 for an empty text.
int DrawMarkupTextHeight(QPainter *painter, const QString &text, const QRect &rect);
QColor GetMarkupColor(int index);
QColor SetMarkupColor(int index, const QColor &color);
void TakeMarkupBaseFont(const QFont &font);
QFont CreateMarkupBaseFont();
