#pragma once

#include "vscript.h"

#include <QStringList>

#include <functional>

class VCommandLineInfo;

// The scripts the command line names ("Script" with a file, "Command" with
// one line), run against the main window's script-target list.
namespace VCommandLineScripts {

// The section "Startup" of the script file, played when the main window is
// first shown; true when there was one and it ran to its end. The option
// stays for the end of start-up.
bool RunStartup(const VCommandLineInfo &options, const VScriptTargets &targets);

// The end of start-up and every hand-over from a second start: each
// "Command" line (the option removed whatever the result), then the
// section "Action" of the file (the option removed when it ran to its
// end), then, while the option is still there, the section
// "OpenInterface", whose lines go to the external-command runner.
void RunPending(VCommandLineInfo &options, const VScriptTargets &targets,
                const std::function<bool(const QStringList &)> &runOpenInterfaceSection);

} // namespace VCommandLineScripts
