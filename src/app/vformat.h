#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// Texts and numbers the windows of every subsystem share: the program's
// caption, sizes and counts for people, and small text helpers.

// The program's caption (product name and version).
QString LoadProgramCaption();
// The caption of the login windows: "<caption>.  Вход в систему".
QString FormatLoginCaption();
// The server's version text: "Версия сервера: %d.%d\r\n<text>" when the
// session knows a non-zero version, else out grows by the server's text.
void AppendServerVersionText(QString &out, int32_t versionHigh, int32_t versionLow, const QString &serverText);

// Kilobytes (1 to 999 bytes count as 1) or, from 1000 of them, megabytes
// with one decimal: "0 Кб", "1 Кб", "999 Кб", "1.0 Мб".
QString FormatSizeKbMb(int64_t bytes);
// The number with a blank before every group of three digits from the
// right; withUnit wraps it as "%s байт(ов)".
QString FormatByteCount(int64_t value, bool withUnit = false);
QString FormatGroupedDouble(double value, bool withUnit = false);
// Bytes, Кб, Мб or Гб with one decimal, a ".0" dropped: "500 байт(ов)",
// "1.5 Кб", "2 Кб".
QString FormatFileSize(double bytes);

// A document's name as lists show it: the name, with the extension when the
// user asked to see extensions or the caller wants it, first letter capital.
QString GetDocumentDisplayName(const QString &name, const QString &extension, bool withExtension,
                               bool showExtensionSetting);
// The same with the user's ShowExtension option.
QString GetDocumentDisplayName(const QString &name, const QString &extension, bool withExtension);
void CapitalizeFirstLetter(QString &text);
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

// The texts of list columns: one string per column holding the caption, an
// at sign and the tooltip; without "@" the whole string is both.
QString GetColumnCaption(int stringId);
QString GetColumnTooltip(int stringId);
