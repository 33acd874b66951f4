#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// The text commands other programs send to a running client: a name,
// optionally followed by "(" and arguments separated by "," and closed by
// ")". Answers begin with "Ok." or "Error.". The commands live in one table
// where each registers its handler, which takes the whole trimmed command
// text and returns the complete answer.
namespace OpenInterface {

using Handler = std::function<QString(const QString &commandText)>;

// Index 0 the command's name, k >= 1 the k-th argument, untrimmed; the
// empty text when there is no such argument.
QString SplitArguments(const QString &text, int index);
// A folder id of decimal digits only, else -1.
int32_t ParseFolderId(const QString &text);
// A document id of decimal digits only, else 0.
int32_t ParseDocumentId(const QString &text);

// Adds (or replaces) a named command; names compare ignoring letter case.
void RegisterCommand(const QString &name, Handler handler);
void UnregisterCommand(const QString &name);
bool IsRegistered(const QString &name);

// The verbs an editing program gives by the path of its local file
// ("Document_..." and "NewDocument_AddToServer", exact case). They run
// before the named commands, without the quiet flag, so the document
// operations keep their own questions. The runner answers true when it
// carried the command out (answer set); false lets the dispatcher go on
// with the named commands. An empty runner takes the verbs off.
using VerbRunner = std::function<bool(const QString &name, const QString &argument, QString &answer)>;
void SetIntegrationVerbs(VerbRunner runner);

} // namespace OpenInterface

// Runs one command and returns its answer. The external-command flag is set
// from the start to every exit, so questions and the client's own
// presentation keep out of the command's way. restoreForeground (set to 1
// by the caller) is cleared by the commands that bring the client forward.
QString ExecuteOpenInterfaceCommand(const QString &commandText, int &restoreForeground);
