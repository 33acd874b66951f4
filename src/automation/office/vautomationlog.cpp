/*
 * Adds dated entries to a log file in the profile folder when the client settings switch that log
 * on. Failures to write are shown to the user, and the returned 1 or 0 tells whether an entry was
 * added.
 */
#include "vautomationlog.h"
#include "vfilewriter.h"
#include "vsystemerrors.h"

#include "vaskuser.h"
#include "vclientsettings.h"
#include "vmarkuptext.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cerrno>
#include <ctime>

// Empty when there are no client settings or they name no profile folder.
QString AutomationLogPath()
{
    const VClientSettings *settings = VClientSettings::Instance();
    if (!settings || settings->m_profileFolder.isEmpty())
        return QString();
    return QDir(settings->m_profileFolder).filePath(QStringLiteral("Automation.log"));
}

int LogAutomationError(const QString &step)
{
    const VClientSettings *settings = VClientSettings::Instance();
    // Only a null step is turned away; an empty one that is not null is still logged.
    if (!settings || settings->m_EnableAutomationLog == 0 || step.isNull())
        return 0;
    const QString path = AutomationLogPath();
    if (path.isEmpty()) {
        // With no path there is nothing to open, so the message is that of a file not found.
        AskUser(EscapeMarkup(QStringLiteral("fopen failed in LogAutomationError: %1\n").arg(FormatSystemError(ENOENT))),
                QString(), VMB::Ok);
        return 0;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // ctime's form, in its English names whatever the locale.
    static const char *const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char when[64] = {};
    // Gives, for example, "Tue Mar  5 09:07:03 2024" and a line break, the day padded to three
    // places. That break puts the step on the entry's second line.
    std::snprintf(when, sizeof when, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", days[local.tm_wday % 7],
                  months[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  1900 + local.tm_year);
    QString entry = QStringLiteral("Запись от %1 : %2\n").arg(QString::fromLatin1(when), step);
    // Converts the break after the date, the closing one and any inside the step.
    entry.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // The entry goes on whole or not at all.
    if (const VWriteResult written = VFileWriter::AppendToFile(path, entry.toUtf8()); !written) {
        const QString text = IsOpeningError(written.error) ? QStringLiteral("fopen failed in LogAutomationError: %1\n")
                                                           : QStringLiteral("fprintf failed in LogAutomationError: %1\n");
        AskUser(EscapeMarkup(text.arg(FormatSystemError(written.error))), QString(), VMB::Ok);
        return 0;
    }
    return 1;
}
