#pragma once

#include <QString>
#include <QStringList>

// The external commands that need no window: the answer that the client is
// up, the list of commands, the request to recognise a document's text and
// the mail with documents' files.
namespace OpenInterface {

// The lines of the command list, in the order "Help" gives them.
const QStringList &HelpLines();

QString Login(const QString &commandText);
QString Help(const QString &commandText);
QString Recognize(const QString &commandText);
QString SendEMail(const QString &commandText);

} // namespace OpenInterface

// Adds the commands above to the command table.
void RegisterServiceCommands();
