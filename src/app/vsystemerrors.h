#pragma once

#include <QString>

class VIOException;

// Errors of the system (errno) as the user sees them: the system's text, in
// a message through the question interface, the name marked up and escaped.

// The system's text for an error number (errno).
QString FormatSystemError(int code);
// Shows "LastError: #<errno>  <text>" as an error.
void ShowLastError();
void ShowLastError(int code);
// Reports a failed file operation with the system's text of the error.
void ReportLastFileError(const QString &path, int code);
// Whether a failed write never got to write: the file could not be made or
// opened (no right, no folder, a bad name), as against a write the disk
// refused.
bool IsOpeningError(int code);
// The text of a file exception: "File error: <text> (file:<name>, error:#<code>)".
QString FormatFileExceptionText(int osError, const QString &fileName);
void ReportFileException(int osError, const QString &fileName);

// What the user reads of a failed connection or request: the system's
// reason, in Russian. The chain of internal names that led to it goes to the
// log only.
QString ConnectionErrorText(const VIOException &exception);
