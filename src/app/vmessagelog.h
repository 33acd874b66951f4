#pragma once

#include <QDateTime>
#include <QString>

// The message log: every text shown in the program's message box can be
// appended, without markup, to a log file in the profile folder. Each entry
// is "Запись от %s : %s" with the C library's ctime text of the moment (which
// ends in its own line feed) and the text, then a line feed.

// Sets the log file; an empty path switches logging off.
void SetMessageLogFile(const QString &path);
QString MessageLogFile();

// Appends one entry; nothing for an empty text or without a log file. A file
// that cannot be opened is reported to the user each time (without logging
// the report itself) and the entry is lost. Returns whether it was written.
bool LogMessageText(const QString &text);

// The ctime form of a local time: "Wed Jun 30 21:49:08 1993\n".
QString FormatCTime(const QDateTime &local);
