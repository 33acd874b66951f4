#pragma once

#include "vscript.h"

#include <QStringList>

#include <functional>

class VCommandLineInfo;

// The scripts the command line names ("Script" with a file, "Command" with
// one line), run against the main window's script-target list. They come
// from outside (a document opened from the archive, the desktop, a second
// start): before anything runs the user sees the lines and allows them,
// except for a link file in its exact form. Declined, the options lose
// their "Command" and "Script" values and nothing of them runs.
namespace VCommandLineScripts {

// The section "Startup" of the script file, played when the main window is
// first shown; true when there was one and it ran to its end. The option
// stays for the end of start-up.
bool RunStartup(VCommandLineInfo &options, const VScriptTargets &targets);

// The end of start-up and every hand-over from a second start: each
// "Command" line (the option removed whatever the result), then the
// section "Action" of the file (the option removed when it ran to its
// end), then, while the option is still there, the section
// "OpenInterface", whose lines go to the external-command runner. After
// the pass the option is gone whatever happened.
void RunPending(VCommandLineInfo &options, const VScriptTargets &targets,
                const std::function<bool(const QStringList &)> &runOpenInterfaceSection);

} // namespace VCommandLineScripts
