#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// Small conversions of texts: numbers, extension lists, command lines,
// file-name characters, line breaks and trailing separators.

// Digits only (leading zeros allowed) and within int32; false otherwise.
bool ParseDecimalNumber(const QString &text, int32_t &out);
// ".doc.rtf" -> "", "doc", "rtf" appended to out.
void SplitExtensionList(const QString &list, QStringList &out);
// Whether ".<one part of the list>" equals the extension, ignoring case.
bool ExtensionInList(const QString &list, const QString &extension);
// Splits "prog /x" or "prog -x" at the first " /" (else the first " -").
bool SplitProgramAndArguments(const QString &commandLine, QString &program, QString &arguments);
// Every character outside the file-name character set becomes "_".
int ReplaceDisallowedChars(QString &text);
// A "\r" before every "\n" that has none.
void NormalizeLineBreaks(QString &text);
// Drops one final backslash (or slash).
void RemoveTrailingBackslash(QString &path);
