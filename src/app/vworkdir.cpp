/*
 * Keeps the work folder setting in two stores and offers helpers for choosing such a folder.
 * Reading and writing both try win.ini first and the registry second, and share the same section,
 * key and path functions, so what one stores the other finds. IsValidWorkFolderPath and
 * GetProgramFilesDir touch neither stored setting.
 */
#include "vworkdir.h"

#include "vaskuser.h"
#include "vfilenames.h"
#include "vinifile.h"
#include "vmarkuptext.h"
#include "vnamevalidator.h"
#include "vregkey.h"
#include "vstringtable.h"

#include <QStandardPaths>

namespace {

const QString kSection = QStringLiteral("TESSIVO1");
const QString kKey = QStringLiteral("WorkDir");

QString RegistryPath()
{
    return LoadResString(63659) + u'\\' + LoadResString(63655);
}

QString ValueName()
{
    return LoadResString(63660);
}


} // namespace

QString WinIniPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Tessivo/win.ini");
}

bool ReadWorkDirSetting(QString *path)
{
    // Cut to 260 characters before trimming, so leading blanks count towards the limit. A value of
    // blanks alone counts as none and sends the search to the registry.
    QString value = VProfile::GetString(WinIniPath(), kSection, kKey).left(260).trimmed();
    if (value.isEmpty()) {
        VRegKey key;
        if (key.Open(VRegistry::CurrentUser, RegistryPath(), VRegistry::KeyAllAccess) == VRegistry::Success) {
            QString stored;
            if (VRegistry::QueryString(key, ValueName(), &stored) == VRegistry::Success)
                value = stored.left(260).trimmed();
        }
    }
    // path may be null when only the answer matters; when nothing is stored it receives an empty
    // string.
    if (path)
        *path = value;
    return !value.isEmpty();
}

bool WriteWorkDirSetting(const QString &path)
{
    // The path is stored as given; the cut and the trimming happen on reading. After success here
    // the registry is left alone, and an older value there stays hidden as long as win.ini has
    // one.
    if (VProfile::WriteString(WinIniPath(), kSection, kKey, path))
        return true;
    VRegKey key;
    if (key.Create(VRegistry::CurrentUser, RegistryPath(), QString(), VRegistry::OptionNonVolatile,
                   VRegistry::KeyAllAccess) == VRegistry::Success
        && key.SetStringValue(path, ValueName()) == VRegistry::Success)
        return true;
    AskUser(QStringLiteral("Невозможно сохранить настройка рабочего каталога!\n\nНет доступа в WIN.INI или в "
                           "системный реестр (HKEY_CURRENT_USER\\Software)"),
            QString(), VMB::Ok | VMB::IconHand);
    return false;
}

bool IsValidWorkFolderPath(const QString &path, QString *message)
{
    // The typed text is escaped so that it cannot be read as marks like the {b} and {n} around it.
    // Only the message shows it trimmed; the validator gets it untouched.
    if (message)
        *message =
            QStringLiteral("Неверное имя рабочего каталога {b}\"%1\"{n}").arg(EscapeMarkup(path.trimmed()));
    return VNameValidator::Accepts(VNameValidator::Kind::WorkFolder, path);
}

QString GetProgramFilesDir()
{
    VRegKey key;
    if (key.Open(VRegistry::LocalMachine, QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion"),
                 VRegistry::KeyAllAccess)
        == VRegistry::Success) {
        QString value;
        // A stored but empty value counts as missing and leads to the data folder below.
        if (VRegistry::QueryString(key, QStringLiteral("ProgramFilesDir"), &value) == VRegistry::Success
            && !value.isEmpty())
            return value;
    }
    // The folder of programs is no place for a user's work files: the
    // user's own data folder stands in for it.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}
