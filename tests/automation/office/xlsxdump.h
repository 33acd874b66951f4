#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// What a written .xlsx holds, read back by an independent reader (openpyxl):
// "cells" by name (value, bold, strike, font, size, colour, fill, border,
// wrap, valign, halign, format), "widths" by column letters, "merges",
// "breaks", "titleRows", "orientation", "margins", "maxRow". Empty with a
// reason when the reader is missing or fails.
QJsonObject DumpXlsx(const QString &path, QString *error);
// Whether the reader can run here.
bool XlsxReaderAvailable();

// Writes a minimal .docx with one paragraph per text; false on failure.
bool MakeDocx(const QString &path, const QStringList &paragraphs);
// The text of a member of a zip file (a .docx part), empty when missing.
QByteArray ZipMember(const QString &zipPath, const QString &member);
