#include "vcommandlinescripts.h"

#include "vcommandlineinfo.h"
#include "vscriptreview.h"

namespace VCommandLineScripts {

namespace {

const QString kScript = QStringLiteral("Script");
const QString kCommand = QStringLiteral("Command");

// What the user allowed to run: the file's bytes as they were shown, played
// from memory so that a file changed after the question changes nothing.
struct Approval
{
    bool given = false;
    QString file;
    QByteArray bytes;
    QStringList commands;
};

Approval &Approved()
{
    static Approval approval;
    return approval;
}

QStringList CommandLines(const VCommandLineInfo &options)
{
    QStringList lines;
    for (const VCommandLineOption &option : options.Options()) {
        if (option.name.compare(kCommand, Qt::CaseInsensitive) == 0)
            lines.append(option.value);
    }
    return lines;
}

// Whether the script work of the options may run; asks the user unless the
// same work was allowed already or it is a link file. Declined, the options
// lose their "Command" and "Script" values so that nothing of them runs.
bool Allowed(VCommandLineInfo &options)
{
    const QStringList commands = CommandLines(options);
    QString file;
    const bool hasFile = options.GetOption(kScript, &file);
    if (commands.isEmpty() && !hasFile)
        return true;
    Approval &approved = Approved();
    if (approved.given && approved.file == file && approved.commands == commands)
        return true;
    QByteArray bytes;
    if (hasFile && !VScriptSection::ReadFile(file, &bytes)) {
        // Unreadable or over the limits (the user has been told): the file
        // does nothing, the commands beside it are still asked about.
        options.RemoveOption(kScript);
        approved = {};
        return Allowed(options);
    }
    if ((commands.isEmpty() && VScriptReview::IsLinkFile(bytes))
        || VScriptReview::Confirm(file, VScriptReview::Steps(bytes, commands))) {
        approved = {true, file, bytes, commands};
        return true;
    }
    approved = {};
    while (options.RemoveOption(kCommand)) {
    }
    options.RemoveOption(kScript);
    return false;
}

} // namespace

bool RunStartup(VCommandLineInfo &options, const VScriptTargets &targets)
{
    if (!options.HasOption(kScript) || !Allowed(options) || !options.HasOption(kScript))
        return false;
    VScriptSection section;
    section.ReadText(Approved().bytes, QStringLiteral("Startup"));
    VScript script;
    return script.LoadSection(section) && script.Play(targets) == 1;
}

void RunPending(VCommandLineInfo &options, const VScriptTargets &targets,
                const std::function<bool(const QStringList &)> &runOpenInterfaceSection)
{
    if (!Allowed(options))
        return;
    // Each approval covers one pass: a later hand-over is shown again.
    const QByteArray bytes = Approved().bytes;
    Approved() = {};
    QString line;
    while (options.GetOption(kCommand, &line)) {
        VScript script;
        script.PlayLine(targets, line);
        options.RemoveOption(kCommand);
    }
    QString file;
    if (options.GetOption(kScript, &file)) {
        VScriptSection section;
        section.ReadText(bytes, QStringLiteral("Action"));
        VScript script;
        if (script.LoadSection(section) && script.Play(targets) == 1)
            options.RemoveOption(kScript);
    }
    if (options.GetOption(kScript, &file)) {
        VScriptSection section;
        if (section.ReadText(bytes, QStringLiteral("OpenInterface")) > 0) {
            options.RemoveOption(kScript);
            if (runOpenInterfaceSection)
                runOpenInterfaceSection(section.Lines());
        }
    }
    // A file the user stopped, with nothing more to run, is done with too:
    // a later hand-over does not start it again.
    options.RemoveOption(kScript);
}

} // namespace VCommandLineScripts
