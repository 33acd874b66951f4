#pragma once

#include <QString>

#include <cstdint>

class VServerSession;

// What the archive commands share.
namespace VCommandSupport {

// Argument k (1 = first), trimmed.
QString Argument(const QString &commandText, int index);
// A number read as the C library's atol reads one: leading blanks, an
// optional sign, then digits up to the first other character; 0 when there
// are none. Kept to 32 bits like the server's handles.
int32_t LenientNumber(const QString &text);
// The logged-in session, or null.
VServerSession *Session();
// The user the client is logged in as.
int32_t CurrentUser();
// Puts a folder (-1: every view) on the main window's refresh list.
void AddToRefresh(int32_t folder);
// Brings the client to the front: minimised (unless it is) and restored.
void PopUp();

QString Ok(const QString &payload = QString());
QString Error(const QString &reason);
// "Error.Клиент не готов": no session or no main window to work with.
QString NotReady();

} // namespace VCommandSupport

void RegisterFolderCommands();
void RegisterImportCommands();
void RegisterDocumentCommands();
void UnregisterFolderCommands();
void UnregisterImportCommands();
void UnregisterDocumentCommands();
