#pragma once

#include <QByteArray>
#include <QString>

// The words of a stored file, for full-text search: plain text, HTML and
// XML, RTF, and the text part of .docx and .odt packages. Extraction is
// bounded in input and output and never trusts the file's own lengths.
namespace VTextExtract {

// Files larger than this are indexed by their first kMaxInputBytes.
inline constexpr qint64 kMaxInputBytes = 16 * 1024 * 1024;
// Text beyond this many characters is not indexed.
inline constexpr qsizetype kMaxTextChars = 2 * 1024 * 1024;

// Whether files with this extension (with or without its dot, any case)
// have text the server can read.
bool IsTextLike(const QString &extension);

// The text of the file at path, read as its extension says; empty when the
// file cannot be read or holds no text.
QString FromFile(const QString &path, const QString &extension);

// The same for bytes already in memory.
QString FromBytes(const QByteArray &bytes, const QString &extension);

// Decoders of the single formats, for the tests.
QString DecodePlain(const QByteArray &bytes);
QString FromHtml(const QString &html);
QString FromRtf(const QByteArray &rtf);
// The member of a zip package, inflated; empty when absent or damaged.
QByteArray ZipMember(const QByteArray &package, const QByteArray &name);

} // namespace VTextExtract
