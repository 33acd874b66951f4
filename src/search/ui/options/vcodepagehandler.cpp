/*
 * Reads and writes the viewer, editor and short-name switch that each code page has in the client
 * ini file. Reading replaces whatever is missing with a default, and writing stores just the
 * values that differ from those read, so callers must keep the values they first got and pass them
 * back to the write. Both directions build their keys from the same code page prefix.
 */
#include "vcodepagehandler.h"

#include "vclientsettings.h"
#include "vcodepages.h"
#include "vdesktopapps.h"
#include "vfiletypecommand.h"
#include "vinifile.h"

namespace {

const QString kSection = QStringLiteral("CodePageHandler");
// A program path as the setting keeps it.
constexpr int kMaxProgram = 259;

// Empty when there is no settings object; reading then yields the defaults and writing does
// nothing.
QString ClientIni()
{
    const VClientSettings *settings = VClientSettings::Instance();
    return settings ? settings->m_clientIniPath : QString();
}

// Until the user chooses, a text in any encoding goes to the desktop's
// program for text files; empty when the desktop has none.
QString DefaultProgram()
{
    return VDesktopApps::StripFieldCodes(TextEditorCommand()).trimmed().left(kMaxProgram);
}

} // namespace

VCodePageHandlerKeys MakeCodePageHandlerKeys(int index)
{
    const QString prefix = GetCodePageShortName(index);
    return {prefix + QStringLiteral("View"), prefix + QStringLiteral("Edit"), prefix + QStringLiteral("ConvertTo83")};
}

void ReadCodePageProgram(int, QString &program, const QString &key)
{
    const QString file = ClientIni();
    // Trimming comes last, so a stored value of nothing but spaces also ends up empty and takes
    // the default.
    program = file.isEmpty() ? QString() : VProfile::GetString(file, kSection, key).left(kMaxProgram).trimmed();
    if (program.isEmpty())
        program = DefaultProgram();
}

void GetCodePageHandler(int index, QString &view, QString &edit, int &convertTo83)
{
    const VCodePageHandlerKeys keys = MakeCodePageHandlerKeys(index);
    ReadCodePageProgram(index, view, keys.view);
    ReadCodePageProgram(index, edit, keys.edit);
    const QString file = ClientIni();
    // -1 marks a missing key, so a stored 0 survives even for Dos866, whose default is 1.
    convertTo83 = file.isEmpty() ? -1 : VProfile::GetInt(file, kSection, keys.convertTo83, -1);
    if (convertTo83 == -1)
        convertTo83 = index == VCodePage::Dos866 ? 1 : 0;
}

void WriteCodePageHandler(int index, const VCodePageHandlerValues &read, const VCodePageHandlerValues &chosen)
{
    const QString file = ClientIni();
    if (file.isEmpty())
        return;
    const VCodePageHandlerKeys keys = MakeCodePageHandlerKeys(index);
    if (chosen.edit != read.edit)
        VProfile::WriteString(file, kSection, keys.edit, chosen.edit.left(kMaxProgram));
    if (chosen.view != read.view)
        VProfile::WriteString(file, kSection, keys.view, chosen.view.left(kMaxProgram));
    if (chosen.convertTo83 != read.convertTo83)
        VProfile::WriteInt(file, kSection, keys.convertTo83, chosen.convertTo83);
}
