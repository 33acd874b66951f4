#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// The text commands other programs send to a running client: a name,
// optionally followed by "(" and arguments separated by "," and closed by
// ")". Answers begin with "Ok." or "Error.". The commands live in one table
// where each registers its handler, which takes the whole trimmed command
// text and returns the complete answer.
//
// Two kinds of names share the table: the named commands, compared ignoring
// letter case (any name that begins with "Login" counts as "Login"), and the
// integration verbs of local files ("Document_..." and
// "NewDocument_AddToServer"), compared exactly and run before the quiet flag
// is set.
namespace OpenInterface {

using Handler = std::function<QString(const QString &commandText)>;

// Index 0 the command's name, k >= 1 the k-th argument, untrimmed; the
// empty text when there is no such argument.
QString SplitArguments(const QString &text, int index);
// A folder id of decimal digits only, else -1.
int32_t ParseFolderId(const QString &text);
// A document id of decimal digits only, else 0.
int32_t ParseDocumentId(const QString &text);
// An id read as the C library's atol reads it: leading blanks, an optional
// sign, then the digits up to the first other character; 0 when there are
// none. Wraps to 32 bits like the handles.
int32_t ParseLenientId(const QString &text);

// Adds (or replaces) a named command or an integration verb; names compare
// ignoring letter case, verbs exactly.
void RegisterCommand(const QString &name, Handler handler);
void UnregisterCommand(const QString &name);
bool IsRegistered(const QString &name);
// Whether the name is one of an integration verb's ("Document_" prefix, or
// "NewDocument_AddToServer"), in exact case.
bool IsIntegrationVerbName(const QString &name);

// The application's main-window pointer, which is none while a command runs
// so that windows a command opens do not take the main window as their
// owner: exchange(new) sets it and gives the old value back.
using MainWindowExchange = std::function<void *(void *window)>;
void SetMainWindowExchange(MainWindowExchange exchange);

// Called by a command that ends the program without an answer (CloseClient
// with an argument); the channel then sends none.
void EndWithoutAnswer();

// How many commands are running, one inside another (a command arriving
// while an outer one waits in a dialog or for the server runs nested).
int CommandDepth();

// The foreground around one command. Windows are the desktop's window ids
// (0: none). before: the window that was active when the command arrived;
// frame: the client's main window; startup: the window that was active when
// the client started, remembered until it has been used once (cleared
// here). Returns the window to bring back to the front, or 0 to leave the
// foreground where the command left it.
uint64_t ForegroundAfterCommand(int restoreForeground, uint64_t before, uint64_t frame, uint64_t &startup);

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
// from the start to every exit, the quiet flag while a named command's
// handler runs, so questions and the client's own presentation keep out of
// the command's way; a command nested in another leaves both flags as the
// outer one had them. restoreForeground (set to 1 by the caller) is cleared
// by the commands that bring the client forward.
QString ExecuteOpenInterfaceCommand(const QString &commandText, int &restoreForeground);
// The same; answered is false when the command ended the program and no
// answer must be sent.
QString ExecuteOpenInterfaceCommand(const QString &commandText, int &restoreForeground, bool &answered);
