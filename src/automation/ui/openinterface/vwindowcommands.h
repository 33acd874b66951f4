#pragma once

#include <QString>

class QWidget;

// The external commands that act on the client's windows: bringing the
// main window up, its size, going to a document, and the dialogs a caller
// opens for the user (today's assignments, the notice dialog, the document
// search as a picker).
namespace OpenInterface {

// Minimises the main window unless it already is, then restores it, so
// that the client comes to the front.
void PopUp(QWidget *frame);

QString GotoDocument(const QString &commandText);
QString OpenCurrentTasks(const QString &commandText);
QString BringClientToTop(const QString &commandText);
QString MinimizeClientWindow(const QString &commandText);
QString MaximizeClientWindow(const QString &commandText);
QString RestoreClientWindow(const QString &commandText);
QString SendMessage(const QString &commandText);
QString OpenDocumentSearchDlg(const QString &commandText);
// "Message": the caller's text in a message box; "Ok." once it is closed.
QString ShowCallerMessage(const QString &commandText);

} // namespace OpenInterface

// Adds the commands above to the command table.
void RegisterWindowCommands();
