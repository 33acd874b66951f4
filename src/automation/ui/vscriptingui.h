#pragma once

#include <functional>

class CMainFrame;
class VCommandLineInfo;

// Ties the script player and the external text commands to the main window:
// the "Startup" section when the window is first shown, the command-line
// work at the end of start-up and at every hand-over, the command that
// plays a script file the user picks, and the external command
// "CloseClient()". The other external commands register themselves in the
// same table.
namespace VScriptingUi {

inline constexpr int kRunScriptFileCommand = 32900;

// Where the command line lives; by default the application's.
using CommandLineSource = std::function<VCommandLineInfo *()>;

void Install(CommandLineSource commandLine = {});
void Uninstall();

// Asks for a script file (".ads") and plays its section "Action"; true when
// it ran to its end.
bool RunScriptFile(CMainFrame &frame);

} // namespace VScriptingUi
