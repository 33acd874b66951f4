#pragma once

#include <QColor>
#include <QString>

#include <array>

class QTextDocument;

// The look of the text viewer's own texts and of plain-text files.
struct VTextViewerStyle
{
    QString fontName = QStringLiteral("Courier New");
    int heightTwips = 180;
    std::array<QColor, 16> colors;
};

// The markup colour table of the text viewer, entry by entry.
std::array<QColor, 16> DefaultMarkupColors();

// Alignments of the viewer's texts.
inline constexpr int kAlignLeft = 1;
inline constexpr int kAlignRight = 2;
inline constexpr int kAlignCentre = 3;

// The default format: the viewer's font and height without effects, the
// alignment, and 32 tab stops every 480 twips, on the whole document.
void ApplyDefaultFormat(QTextDocument *document, int alignment, const VTextViewerStyle &style);

// Replaces the content by a marked-up text: {b} {i} {u} {s} {l} and {digits}
// each format from their place up to the next {n}; {n} returns to normal up
// to the end. Every brace group is removed from the shown text.
void RenderMarkupText(QTextDocument *document, const QString &markedText, int alignment,
                      const VTextViewerStyle &style);
