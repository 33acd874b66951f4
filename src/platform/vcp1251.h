#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// The Windows-1251 code page, which the wire protocol, the answer caches and
// most files exchanged with Windows installations use. Every one of the 256
// bytes maps to a character and back (0x98, which the code page leaves
// unassigned, maps to U+0098 as Windows does); a character outside the code
// page becomes '?'.
namespace VCp1251 {

QString ToUnicode(const char *data, qsizetype size);
inline QString ToUnicode(const QByteArray &bytes) { return ToUnicode(bytes.constData(), bytes.size()); }
// Decodes into a caller's buffer of at least size characters; returns the
// end of what was written.
char16_t *ToUnicode(const char *data, qsizetype size, char16_t *out);

QByteArray FromUnicode(QStringView text);

// Encodes into a caller's buffer; returns the number of bytes written
// (at most capacity).
qsizetype FromUnicode(QStringView text, char *out, qsizetype capacity);

// The character of one byte, and the byte of one character (0 when the
// character has no byte in the code page).
char16_t ByteToChar(unsigned char byte);
unsigned char CharToByte(char16_t ch);

} // namespace VCp1251
