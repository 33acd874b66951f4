/*
 * Writes a document as plain lines for comparison: each block gives one line starting with P and
 * its paragraph format, followed by one indented line for each fragment with its text and
 * character format. Lengths are rounded to whole twips, so that tiny differences in pixel values
 * do not make two dumps differ.
 */
#pragma once

// A text dump of what a QTextDocument holds that the RTF writer keeps: two
// documents with the same dump show the same text in the same formats.

#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>

#include <cmath>

inline QString DumpDocument(const QTextDocument &document)
{
    QStringList lines;
    // One pixel counts as 15 twips, that is 96 pixels against 1440 twips to the inch. 10.02 pixels
    // give 150.3 and so 150, the same as 10 pixels.
    const auto twips = [](double pixels) { return QString::number(std::lround(pixels * 15)); };
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat f = block.blockFormat();
        QString line = QStringLiteral("P align=%1 li=%2 fi=%3 ri=%4 sb=%5 sa=%6 lh=%7/%8")
                           .arg(int(f.alignment() & Qt::AlignHorizontal_Mask))
                           .arg(twips(f.leftMargin()), twips(f.textIndent()), twips(f.rightMargin()),
                                twips(f.topMargin()), twips(f.bottomMargin()))
                           .arg(f.lineHeightType())
                           .arg(std::lround(f.lineHeight()));
        for (const QTextOption::Tab &tab : f.tabPositions())
            line += QStringLiteral(" tx") + twips(tab.position);
        // A block outside any list has no list object and gets no entry. Only the style is
        // written, so lists that differ just in indent look the same.
        if (const QTextList *list = block.textList())
            line += QStringLiteral(" list=%1").arg(int(list->format().style()));
        lines.append(line);
        // An empty block has no fragments and leaves only its P line.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat c = fragment.charFormat();
            // Weight is reduced to yes or no: DemiBold and Bold both give b=1. A colour that was
            // never set is written as auto or none, which keeps it apart from an explicit black or
            // white.
            lines.append(QStringLiteral("  [%1] b=%2 i=%3 u=%4 s=%5 v=%6 pt=%7 fg=%8 bg=%9 font=%10")
                             .arg(fragment.text())
                             .arg(c.fontWeight() >= QFont::DemiBold)
                             .arg(c.fontItalic())
                             .arg(c.fontUnderline())
                             .arg(c.fontStrikeOut())
                             .arg(int(c.verticalAlignment()))
                             .arg(c.fontPointSize())
                             .arg(c.hasProperty(QTextFormat::ForegroundBrush) ? c.foreground().color().name()
                                                                               : QStringLiteral("auto"))
                             .arg(c.hasProperty(QTextFormat::BackgroundBrush) ? c.background().color().name()
                                                                               : QStringLiteral("none"))
                             .arg(c.fontFamilies().toStringList().join(u',')));
        }
    }
    return lines.join(u'\n');
}
