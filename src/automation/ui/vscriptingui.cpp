#include "vscriptingui.h"

#include "cclientapp.h"
#include "cmainframe.h"
#include "varchivecommands.h"
#include "vcommandlineinfo.h"
#include "vcommandlinescripts.h"
#include "vcreationdialogsui.h"
#include "vfilechoosers.h"
#include "vimportcommands.h"
#include "vintegrationverbs.h"
#include "vlistcommands.h"
#include "vservicecommands.h"
#include "vwindowcommands.h"
#include "vopeninterface.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientsettings.h"
#include "vrunprogram.h"
#include "vstringtable.h"

#include <QApplication>
#include <QCursor>
#include <QTimer>

namespace VScriptingUi {

namespace {

CommandLineSource &Source()
{
    static CommandLineSource source;
    return source;
}

VCommandLineInfo *CommandLine()
{
    if (const auto &source = Source())
        return source();
    CClientApp *app = CClientApp::Instance();
    return app ? &app->CommandLine() : nullptr;
}

// Scripts run under a wait cursor; the questions they ask still show.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// Without an argument: the close check of the window (questions and veto);
// when it lets the client close, the program ends in order after the
// answer. With any argument: the program ends at once, without an answer,
// a question, a save of its settings or a logout.
QString CloseClient(const QString &commandText)
{
    CMainFrame *frame = CMainFrame::Instance();
    if (!frame)
        return QStringLiteral("Error.Клиент не закрыт");
    if (!OpenInterface::SplitArguments(commandText, 1).trimmed().isEmpty()) {
        OpenInterface::EndWithoutAnswer();
        frame->CanCloseClient(1);
        return QString();
    }
    if (frame->CanCloseClient(0) != 0)
        return QStringLiteral("Error.Клиент не закрыт");
    frame->QuitInOrder(0);
    return QStringLiteral("Ok.");
}

// The directory import of an external command, with the import's progress
// window over the main window.
QString ImportCatalog(const QString &commandText)
{
    CMainFrame *frame = CMainFrame::Instance();
    VImportProgressWindow progress(frame);
    return OpenInterface::ImportCatalog(commandText, &progress, [](int32_t folder) {
        if (CMainFrame *frame = CMainFrame::Instance())
            frame->AddToOpenInterfaceRefresh(folder);
    });
}

// A script file opened from the archive: played by this client once the
// command that opened it is over, shown and asked about like a script of
// the command line (a link file in its exact form runs at once).
void PlayOpenedScriptFile(const QString &path)
{
    CMainFrame *frame = CMainFrame::Instance();
    if (!frame)
        return;
    VCommandLineInfo options;
    options.SetOptions({{QStringLiteral("Script"), path}});
    const WaitCursor wait;
    VCommandLineScripts::RunPending(options, frame->ScriptTargetRefs(),
                                    [frame](const QStringList &lines) { return frame->RunOpenInterfaceSection(lines); });
}

} // namespace

bool RunScriptFile(CMainFrame &frame)
{
    QString path;
    const QString filter = FormatResString(63459, {QStringLiteral(".ads"), QStringLiteral(".ads")});
    if (BrowseForFileEx(&path, LoadResString(kRunScriptFileCommand), filter) != VMB::IdOk)
        return false;
    VScript script(path, QStringLiteral("Action"));
    const WaitCursor wait;
    return script.Play(frame.ScriptTargetRefs()) == 1;
}

void Install(CommandLineSource commandLine)
{
    Source() = std::move(commandLine);
    VFrameScriptHooks hooks;
    hooks.runStartupScript = [](CMainFrame &frame) {
        if (VCommandLineInfo *options = CommandLine()) {
            const WaitCursor wait;
            VCommandLineScripts::RunStartup(*options, frame.ScriptTargetRefs());
        }
    };
    hooks.executeCommand = [](const QString &command, int &restoreForeground) {
        return ExecuteOpenInterfaceCommand(command, restoreForeground);
    };
    CMainFrame::SetScriptHooks(std::move(hooks));
    CMainFrame::SetPendingCommandsRunner([] {
        CMainFrame *frame = CMainFrame::Instance();
        VCommandLineInfo *options = CommandLine();
        if (!frame || !options)
            return;
        const WaitCursor wait;
        VCommandLineScripts::RunPending(*options, frame->ScriptTargetRefs(),
                                        [frame](const QStringList &lines) { return frame->RunOpenInterfaceSection(lines); });
    });
    CMainFrame::SetCommandHandler(kRunScriptFileCommand, [] {
        if (CMainFrame *frame = CMainFrame::Instance())
            RunScriptFile(*frame);
    });
    SetScriptFileRunner([](const QString &path) {
        if (!CMainFrame::Instance())
            return false;
        QTimer::singleShot(0, qApp, [path] { PlayOpenedScriptFile(path); });
        return true;
    });
    OpenInterface::RegisterCommand(QStringLiteral("CloseClient"), CloseClient);
    OpenInterface::RegisterCommand(QStringLiteral("ImportCatalog"), ImportCatalog);
    RegisterIntegrationVerbs();
    RegisterListCommands();
    RegisterServiceCommands();
    RegisterWindowCommands();
    RegisterArchiveCommands();
}

void Uninstall()
{
    OpenInterface::UnregisterCommand(QStringLiteral("CloseClient"));
    OpenInterface::UnregisterCommand(QStringLiteral("ImportCatalog"));
    OpenInterface::SetIntegrationVerbs(nullptr);
    UnregisterArchiveCommands();
    CMainFrame::SetCommandHandler(kRunScriptFileCommand, nullptr);
    SetScriptFileRunner(nullptr);
    CMainFrame::SetPendingCommandsRunner(nullptr);
    CMainFrame::SetScriptHooks({});
    Source() = nullptr;
}

} // namespace VScriptingUi
