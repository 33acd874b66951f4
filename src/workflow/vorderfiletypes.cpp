/*
 * Makes two order file extensions known to the registry store and to the Linux desktop. The public
 * entry point finds the program path once, then takes each row of the type table through the store
 * step and, only if that succeeds, through the step that writes a MIME package and a desktop
 * entry. When at least one type has passed both steps, the desktop's MIME database is rebuilt
 * once, after the loop. No outcome is returned to the caller.
 */
#include "vorderfiletypes.h"

#include "vfilewriter.h"
#include "vregistry.h"
#include "vregkey.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

struct OrderType
{
    const char *extension;
    const char *typeName;
    const char16_t *description;
    int icon;
};

constexpr OrderType kTypes[] = {
    {".KZA", "KZAFile", u"Заказ автотранспорта", 598},
    {".KZA1", "KZAFile1", u"Заказ курьера", 107},
};

QString ProgramPath()
{
    // applicationFilePath needs a live application object; without one the path comes from the
    // Linux link to the running executable.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString DataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

bool WriteTextFile(const QString &path, const QString &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return VFileWriter::WriteFile(path, text.toUtf8(), VWriteDurability::Flushed).Ok();
}

QString MimeTypeOf(const QString &typeName)
{
    return QStringLiteral("application/x-tessivo-") + typeName.toLower();
}

// An argument of an Exec line: quoted, with the quoting the desktop entry
// format asks for.
QString ExecArgument(const QString &text)
{
    QString quoted = text;
    // Backslashes go first, or the ones added for the quote, backtick and dollar would be doubled
    // too. With the second pass below, a$b becomes "a\$b" and then "a\\$b".
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    quoted.replace(QLatin1Char('`'), QStringLiteral("\\`"));
    quoted.replace(QLatin1Char('$'), QStringLiteral("\\$"));
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    // The file's own escaping of string values comes on top.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return quoted;
}

// Links extension to type name, type name to description, and puts the icon in a subkey of the
// type. The first failure returns at once and leaves the keys already written in place.
bool RegisterInStore(const OrderType &type, const QString &program)
{
    const QString typeName = QString::fromLatin1(type.typeName);
    VRegKey extension;
    if (extension.Create(VRegistry::ClassesRoot, QString::fromLatin1(type.extension), QString(),
                         VRegistry::OptionNonVolatile, VRegistry::KeyAllAccess) != VRegistry::Success ||
        extension.SetStringValue(typeName, QString()) != VRegistry::Success)
        return false;
    VRegKey typeKey;
    if (typeKey.Create(VRegistry::ClassesRoot, typeName, QString(), VRegistry::OptionNonVolatile,
                       VRegistry::KeyAllAccess) != VRegistry::Success ||
        typeKey.SetStringValue(QString::fromUtf16(type.description), QString()) != VRegistry::Success)
        return false;
    VRegKey icon;
    if (icon.Create(typeKey, QStringLiteral("DefaultIcon"), QString(), VRegistry::OptionVolatile,
                    VRegistry::KeyAllAccess) != VRegistry::Success)
        return false;
    // Gives the program path followed by ",-598" for the first type; in the shell's icon notation
    // the minus marks a resource id instead of an index.
    return icon.SetStringValue(QStringLiteral("%1,-%2").arg(program).arg(type.icon), QString()) == VRegistry::Success;
}

bool RegisterOnDesktop(const OrderType &type, const QString &program)
{
    const QString typeName = QString::fromLatin1(type.typeName);
    const QString mime = MimeTypeOf(typeName);
    const QString description = QString::fromUtf16(type.description);
    // Drops the dot and the capitals, so ".KZA1" gives the pattern "*.kza1". MIME globs ignore
    // case unless marked otherwise.
    const QString suffix = QString::fromLatin1(type.extension).mid(1).toLower();
    const QString package = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"%1\">\n"
        "    <comment>%2</comment>\n"
        "    <glob pattern=\"*.%3\" weight=\"60\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n")
                                .arg(mime, description.toHtmlEscaped(), suffix);
    // Only numbered markers are replaced by arg, so %f stays in the Exec line, where the desktop
    // puts the opened file.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=%1\n"
                                         "Exec=%2 %f\n"
                                         "MimeType=%3;\n"
                                         "NoDisplay=true\n"
                                         "Terminal=false\n")
                              .arg(description, ExecArgument(program), mime);
    return WriteTextFile(OrderTypeMimePackagePath(typeName), package) &&
           WriteTextFile(OrderTypeDesktopEntryPath(typeName), entry);
}

} // namespace

QString OrderTypeMimePackagePath(const QString &typeName)
{
    return DataHome() + QStringLiteral("/mime/packages/tessivo-%1.xml").arg(typeName.toLower());
}

QString OrderTypeDesktopEntryPath(const QString &typeName)
{
    return DataHome() + QStringLiteral("/applications/tessivo-%1.desktop").arg(typeName.toLower());
}

void RegisterOrderFileTypes()
{
    const QString program = ProgramPath();
    bool desktop = false;
    for (const OrderType &type : kTypes) {
        if (RegisterInStore(type, program) && RegisterOnDesktop(type, program))
            desktop = true;
    }
    // The XML packages are only sources; the desktop reads the database this tool builds from
    // them. The wait is limited to ten seconds, after which the QProcess destructor kills a tool
    // that is still running.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    if (desktop && !tool.isEmpty()) {
        QProcess process;
        process.start(tool, {DataHome() + QStringLiteral("/mime")});
        process.waitForFinished(10000);
    }
}
