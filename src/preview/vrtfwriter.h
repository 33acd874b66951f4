#pragma once

#include <QByteArray>

class QTextDocument;

// Writes a QTextDocument as RTF: what VRtfReader reads back to the same
// document (text, fonts, sizes, bold, italic, underline, strike-out,
// colours, alignment, indents, spacing, tab stops, bullets and numbers).
// Cyrillic goes out as Windows-1251 \'hh, other characters as \uN.
class VRtfWriter
{
public:
    static QByteArray Write(const QTextDocument &document);
};
