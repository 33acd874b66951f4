#include "vmessagelog.h"

#include "vaskuser.h"
#include "vfilewriter.h"
#include "vmarkuptext.h"
#include "vsystemerrors.h"

#include <QFile>

#include <utility>

namespace {

QString &LogPath()
{
    static QString path;
    return path;
}

// The report of a failed open goes through the message box, which logs what
// it shows; without this guard it would report its own failure for ever.
bool g_reporting = false;
// A full disk refuses every entry: the user hears of it once a run.
bool g_writeFailureTold = false;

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
    const QString entry = QStringLiteral("Запись от %1 : %2\n")
                              .arg(FormatCTime(QDateTime::currentDateTime()), StripMarkup(text));
    // The log only ever grows: each entry is appended whole or not at all.
    const VWriteResult written = VFileWriter::AppendToFile(LogPath(), entry.toUtf8());
    if (!written) {
        const bool opening = IsOpeningError(written.error);
        if (!opening && std::exchange(g_writeFailureTold, true))
            return false;
        g_reporting = true;
        AskUser(opening ? QStringLiteral("fopen failed: %1").arg(FormatSystemError(written.error))
                        : QStringLiteral("Ошибка при записи в файл %1\r\n\r\n%2")
                              .arg(LogPath(), FormatSystemError(written.error)),
                LogPath(), VMB::Ok | VMB::IconHand);
        g_reporting = false;
        return false;
    }
    return true;
}
