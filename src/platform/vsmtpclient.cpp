/*
 * Checks a mail request and passes it to the loadable SMTP module. SendSmtpMessage tests the
 * sender and the recipients first, then that there is a recipient, and only then loads the module,
 * so a refused request costs no load and no connection. The server text is normalised for the
 * module and also judged as local or remote, which decides whether a password needs TLS.
 */
#include "vsmtpclient.h"

#include "vmailmodules.h"
#include "vmodules.h"

#include <QHostAddress>
#include <QUrl>

namespace {

// libcurl's code of a call it was given wrong arguments for.
constexpr int kCurlBadFunctionArgument = 43;

} // namespace

bool IsPlainMailAddress(const QString &text)
{
    const QString address = text.trimmed();
    // No "@" gives -1, so "name", "@host" and "name@" are refused: both sides of the last "@" must
    // hold something.
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    if (at <= 0 || at == address.size() - 1)
        return false;
    for (const QChar c : address) {
        if (c.unicode() < 0x21 || c.unicode() == 0x7F || c.isSpace())
            return false;
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        // QChar is one UTF-16 unit, so a character outside the basic plane arrives as two
        // surrogates and is refused.
        case QChar::Other_Surrogate:
        case QChar::Other_NotAssigned:
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return false;
        default:
            break;
        }
        if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char(',') || c == QLatin1Char(';'))
            return false;
    }
    return true;
}

QString NormalizeSmtpServer(const QString &server)
{
    const QString trimmed = server.trimmed();
    if (trimmed.startsWith(QLatin1String("smtp://"), Qt::CaseInsensitive) ||
        trimmed.startsWith(QLatin1String("smtps://"), Qt::CaseInsensitive))
        return trimmed;
    return trimmed.isEmpty() ? QString() : QStringLiteral("smtp://") + trimmed;
}

bool IsLoopbackSmtpServer(const QString &server)
{
    const QString host = QUrl(NormalizeSmtpServer(server)).host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Takes only literal IP addresses such as ::1 and asks no name server, so other names count as
    // remote even if they lead to this machine.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

VSmtpResult SendSmtpMessage(const VSmtpRequest &request, const std::function<void(qint64, qint64)> &progress,
                            const std::atomic<bool> *cancel)
{
    VSmtpResult result;
    // The envelope's addresses go to the server inside commands: anything
    // but a plain address could end the command and start another.
    for (const QString &address : QStringList(request.from) + request.recipients) {
        if (!IsPlainMailAddress(address)) {
            result.curlCode = kCurlBadFunctionArgument;
            result.refusedAddress = address;
            result.detail = QStringLiteral("not a plain mail address");
            return result;
        }
    }
    if (request.recipients.isEmpty()) {
        result.curlCode = kCurlBadFunctionArgument;
        result.detail = QStringLiteral("no recipient");
        return result;
    }
    VSmtpModule *module = LoadModule<VSmtpModule>(&result.detail);
    if (!module) {
        result.unavailable = ModuleUnavailableText<VSmtpModule>();
        return result;
    }
    // A password travels only inside TLS; the local machine alone may do without.
    return module->Send(request, NormalizeSmtpServer(request.server).toUtf8(), !IsLoopbackSmtpServer(request.server),
                        progress, cancel);
}
