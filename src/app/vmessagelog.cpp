#include "vmessagelog.h"

#include "vaskuser.h"
#include "vmarkuptext.h"

#include <QFile>

namespace {

QString &LogPath()
{
    static QString path;
    return path;
}

// The report of a failed open goes through the message box, which logs what
// it shows; without this guard it would report its own failure for ever.
bool g_reporting = false;

} // namespace

void SetMessageLogFile(const QString &path)
{
    LogPath() = path;
}

QString MessageLogFile()
{
    return LogPath();
}

QString FormatCTime(const QDateTime &local)
{
    static const char *const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = local.date();
    const QTime t = local.time();
    return QString::asprintf("%s %s %2d %02d:%02d:%02d %d\n", kDays[d.dayOfWeek() - 1], kMonths[d.month() - 1],
                             d.day(), t.hour(), t.minute(), t.second(), d.year());
}

bool LogMessageText(const QString &text)
{
    if (text.isEmpty() || LogPath().isEmpty() || g_reporting)
        return false;
    QFile file(LogPath());
    // The log only ever grows, so appending in place is the right write here.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        g_reporting = true;
        AskUser(QStringLiteral("fopen failed: %1").arg(file.errorString()), LogPath(),
                VMB::Ok | VMB::IconHand);
        g_reporting = false;
        return false;
    }
    const QString entry = QStringLiteral("Запись от %1 : %2\n")
                              .arg(FormatCTime(QDateTime::currentDateTime()), StripMarkup(text));
    const QByteArray bytes = entry.toUtf8();
    return file.write(bytes) == bytes.size();
}
