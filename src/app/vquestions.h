#pragma once

#include "vdatetimetext.h"
#include "vrequeststatus.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// Small questions, reports and texts the windows and document operations of
// every subsystem share. Messages go through the question interface, so the
// code below the windows can use them; values put into marked-up texts are
// escaped, so a name cannot change the formatting of the text around it.

// The system's text for an error number (errno).
QString FormatSystemError(int code);
// Shows "LastError: #<errno>  <text>" as an error.
void ShowLastError();
void ShowLastError(int code);
void ShowRecognitionUnsupported();

// One-line profile access of the dialogs.
bool WritePrivateProfileInt(const QString &section, const QString &key, int32_t value, const QString &file);
// Reads at most 260 characters; returns the length read.
int ReadPrivateProfileText(const QString &section, const QString &key, const QString &def, QString *target,
                           const QString &file);

// The quoted form of a message for a reply: its time in square brackets,
// then every line of its text after ">".
QString QuoteMessageText(const QString &text, const VTimeFields &time);

// "Создать новую версию для документа <name><ext>?" with Yes and No.
bool AskCreateNewVersion(const QString &name, const QString &extension);
// The text, then "Продолжить или прервать операцию?"; true for Продолжить.
bool AskContinueOrAbort(const QString &text);
bool AskContinueOrAbort(int stringId);

// Reports a failed file operation with the system's text of the error.
void ReportLastFileError(const QString &path, int code);
// The text of a file exception: "File error: <text> (file:<name>, error:#<code>)".
QString FormatFileExceptionText(int osError, const QString &fileName);
void ReportFileException(int osError, const QString &fileName);
// Writes (or appends) bytes to a file; a failure is reported and answers
// false. A rewrite replaces the file in one step.
bool WriteBufferToFile(const QString &path, const QByteArray &data, bool append);

// Asks the server for the working folder of a folder; a failure shows the
// status text as an error and answers false.
bool QueryFolderWorkingDir(int32_t folderHandle, QString *path);
// The server's version text for the about box: "Версия сервера: %d.%d\r\n"
// and the server's text when the session knows the version, else out grows
// by the server's text. False (out untouched) when the server cannot answer.
bool GetServerVersionText(QString &out, VRequestStatus &status);

// Notifications of document events that do nothing yet; the main window's
// close test asks HasPendingWork.
class VDocumentHooks
{
public:
    virtual ~VDocumentHooks() = default;
    static VDocumentHooks &Instance();
    virtual void OnDocumentOpened(int32_t /*documentHandle*/) {}
    virtual void OnDocumentCheckedIn(int32_t /*documentHandle*/) {}
    // Non-zero would make the main window refuse to close.
    virtual int HasPendingWork() { return 0; }
};
