/*
 * Three independent helpers around logging in: one swaps the profile's server for a replacement,
 * one names the keyboard layout, and one gets a password into the option list. They share no
 * state; results go into the profile or command line the caller passes in. ForwardIniPath supplies
 * the default path for ApplyForwardIni, and its empty result is the case in which that function
 * tells the user and gives up.
 */
#include "vloginsupport.h"

#include "vaskuser.h"
#include "vcommandlineinfo.h"
#include "vconnectionprofile.h"
#include "vinifile.h"
#include "vstringtable.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

namespace {

const QString kPassword = QStringLiteral("Password");
const char kPasswordVariable[] = "TESSIVO_PASSWORD";

} // namespace

QString ForwardIniPath()
{
    QString folder = QCoreApplication::applicationDirPath();
    if (folder.isEmpty())
        return QString();
    return QDir(folder).filePath(QStringLiteral("Forward.ini"));
}

// The look-up is done once: the replacement is not looked up as a section in turn, so entries do
// not chain.
bool ApplyForwardIni(VConnectionProfile &profile, const QString &forwardIniPath)
{
    if (forwardIniPath.isEmpty()) {
        AskUser(LoadResString(64191), QString(), VMB::Ok);
        return false;
    }
    const bool pipe = profile.ConnectType == VConnectionProfile::PipeConnection;
    // A reference, so the assignment at the end changes the profile's own field for its connection
    // type; the other server field stays untouched.
    QString &server = pipe ? profile.PipeServer : profile.SocketServer;
    if (server.isEmpty())
        return false;
    const QString replacement =
        VProfile::GetString(forwardIniPath, server, pipe ? QStringLiteral("PipeServer") : QStringLiteral("IPServer"))
            .left(260)
            .trimmed();
    if (replacement.isEmpty() || replacement == server)
        return false;
    server = replacement;
    return true;
}

QString LayoutIndicatorText(const QLocale &locale)
{
    // A desktop without a language of its own (the C locale) types with the
    // plain Latin layout; left empty, the indicator read as a blank button.
    if (locale.language() == QLocale::C)
        return QStringLiteral("LAT");
    // The territory decides, not the language: English for the United States gives "LAT", English
    // for Great Britain an empty text.
    switch (locale.territory()) {
    case QLocale::Russia: return QStringLiteral("Рус");
    case QLocale::UnitedStates: return QStringLiteral("LAT");
    default: return QString();
    }
}

bool ResolveCommandLinePassword(VCommandLineInfo &commandLine, std::FILE *input)
{
    QString value;
    if (commandLine.GetOption(kPassword, &value)) {
        if (value != QStringLiteral("-"))
            return true;
        QByteArray line;
        char buffer[256];
        // One call yields at most 255 characters, so a line of 600 arrives in three pieces; only a
        // line feed or the end of input ends the loop.
        while (std::fgets(buffer, sizeof buffer, input)) {
            line.append(buffer);
            if (line.endsWith('\n'))
                break;
        }
        // Only line ends are cut: "abc \r\n" becomes "abc ", keeping a blank that may belong to
        // the password.
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty()) {
            // Nothing to read: the password dialog asks instead.
            commandLine.RemoveOption(kPassword);
            return false;
        }
        commandLine.SetOptionValue(kPassword, QString::fromLocal8Bit(line));
        return true;
    }
    // The value is copied out before the variable goes, and the variable goes even when no
    // "Profile" option makes use of the value.
    const QByteArray fromEnvironment = qgetenv(kPasswordVariable);
    qunsetenv(kPasswordVariable);
    if (!fromEnvironment.isEmpty() && commandLine.HasOption(QStringLiteral("Profile"))) {
        VCommandLineOptions options = commandLine.Options();
        options.append({kPassword, QString::fromLocal8Bit(fromEnvironment)});
        commandLine.SetOptions(options);
    }
    return true;
}
