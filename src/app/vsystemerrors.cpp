#include "vsystemerrors.h"

#include "vaskuser.h"
#include "vioerrors.h"
#include "vioexception.h"
#include "vmarkuptext.h"
#include "vstringtable.h"

#include <cerrno>
#include <cstring>

#include <QDebug>

QString FormatSystemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

void ShowLastError(int code)
{
    QString text = code ? FormatSystemError(code) : QString();
    if (text.isEmpty())
        text = QStringLiteral("<unknown>");
    AskUser(FormatResString(63424, {code, EscapeMarkup(text)}), QString(), VMB::Ok | VMB::IconHand);
}

void ShowLastError()
{
    ShowLastError(errno);
}

void ReportLastFileError(const QString &path, int code)
{
    AskUser(QStringLiteral("Ошибка при работе с файлом {b}\"%1\"{n}\n\n%2")
                .arg(EscapeMarkup(path), EscapeMarkup(FormatSystemError(code))),
            QString(), VMB::Ok | VMB::IconHand);
}

QString FormatFileExceptionText(int osError, const QString &fileName)
{
    QString text = FormatSystemError(osError);
    text.remove(u'\r');
    text.remove(u'\n');
    return QStringLiteral("File error: %1 (file:%2, error:#%3)").arg(text, fileName).arg(osError);
}

void ReportFileException(int osError, const QString &fileName)
{
    ReportLastFileError(fileName, osError);
}

QString ConnectionErrorText(const VIOException &exception)
{
    // A connection the server closed (an administrator ended it, the server
    // stopped) is an event the user is told of, not a fault to look into.
    if (exception.Code() != VIOErrors::ConnectionClosed)
        qWarning().noquote() << "connection error" << exception.Code() << exception.Where();
    QString text = VIOErrors::FormatError(exception.Code(), VIOErrors::Russian);
    if (text.isEmpty())
        text = exception.Text();
    return text;
}
