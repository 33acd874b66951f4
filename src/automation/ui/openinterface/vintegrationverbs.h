#pragma once

#include <QString>

// The verbs with which an editing program works on a document by the path
// of its local file, without knowing any server id: fetch the current or an
// older version, publish changes, take and return the document, ask who
// holds it, show its card, and put a new local file into the archive. Their
// answers carry no "Ok."/"Error.": a path, a state word, or the empty text
// after a failure the user has already been shown.
namespace OpenInterfaceVerbs {

// Runs the command when it is a verb (see OpenInterface::VerbRunner).
bool Run(const QString &name, const QString &argument, QString &answer);

} // namespace OpenInterfaceVerbs

// Hands the verbs to the dispatcher.
void RegisterIntegrationVerbs();
