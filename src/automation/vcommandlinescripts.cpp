#include "vcommandlinescripts.h"

#include "vcommandlineinfo.h"

namespace VCommandLineScripts {

namespace {
const QString kScript = QStringLiteral("Script");
const QString kCommand = QStringLiteral("Command");
} // namespace

bool RunStartup(const VCommandLineInfo &options, const VScriptTargets &targets)
{
    QString file;
    if (!options.GetOption(kScript, &file))
        return false;
    VScript script(file, QStringLiteral("Startup"));
    return script.Play(targets) == 1;
}

void RunPending(VCommandLineInfo &options, const VScriptTargets &targets,
                const std::function<bool(const QStringList &)> &runOpenInterfaceSection)
{
    QString line;
    while (options.GetOption(kCommand, &line)) {
        VScript script;
        script.PlayLine(targets, line);
        options.RemoveOption(kCommand);
    }
    QString file;
    if (options.GetOption(kScript, &file)) {
        VScript script(file, QStringLiteral("Action"));
        if (script.Play(targets) == 1)
            options.RemoveOption(kScript);
    }
    if (options.GetOption(kScript, &file)) {
        VScriptSection section;
        const VScript reader(section, file, QStringLiteral("OpenInterface"));
        if (reader.IsLoaded()) {
            options.RemoveOption(kScript);
            if (runOpenInterfaceSection)
                runOpenInterfaceSection(section.Lines());
        }
    }
}

} // namespace VCommandLineScripts
