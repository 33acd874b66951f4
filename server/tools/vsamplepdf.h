#pragma once

#include <QByteArray>
#include <QStringList>

namespace VSamplePdf {

// A one-page PDF with lines of Russian text, the first one larger, as a
// heading. The text is written in Windows-1251 codes under an encoding that
// names the Cyrillic glyphs; the desktop's DejaVu Sans goes into the file
// when it is installed (every viewer then shows the letters), else the
// standard Helvetica is named and the viewer puts a font of its own in its
// place.
QByteArray Page(const QStringList &lines);

} // namespace VSamplePdf
