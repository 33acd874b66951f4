#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// What a script from outside (a file opened from the archive or the desktop,
// the command line, a hand-over from a second start) would do, shown to the
// user before any of it runs. Only a link file in its exact form runs
// without the question; external commands that put local files into the
// archive are asked about once more, each naming its path (the script
// verbs that import or delete local files ask when they run).
namespace VScriptReview {

// One line that would run: where it comes from (a section of the file, or
// the "Command" option), the line, and for an external command that
// uploads local files the path it takes (empty otherwise).
struct Step
{
    QString origin;
    QString line;
    QString path;
};

// The exact content of a link file: the header of "OpenInterface" and one
// line "OpenDocument", "GotoDocument" or "OpenFolder", a blank and the
// unsigned decimal id in brackets, each line ended by CR LF; nothing else.
bool IsLinkFile(const QByteArray &bytes);

// The lines of the command line's "Command" values and of the file's
// sections "Startup", "Action" and "OpenInterface", in the order they run.
QList<Step> Steps(const QByteArray &fileBytes, const QStringList &commandLines);

// Shows the steps and asks whether to run them, then asks for every step
// with a path; true only when the user allowed everything.
bool Confirm(const QString &fileName, const QList<Step> &steps);

} // namespace VScriptReview
