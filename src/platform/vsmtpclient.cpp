#include "vsmtpclient.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace {

void InitCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer
{
    QByteArray message;
    qsizetype offset = 0;
    std::atomic<qint64> sent{0};
    const std::atomic<bool> *cancel = nullptr;
};

size_t ReadChunk(char *buffer, size_t size, size_t count, void *data)
{
    auto *transfer = static_cast<Transfer *>(data);
    const qsizetype room = static_cast<qsizetype>(size * count);
    const qsizetype left = transfer->message.size() - transfer->offset;
    const qsizetype chunk = qMin(room, left);
    if (chunk > 0) {
        std::memcpy(buffer, transfer->message.constData() + transfer->offset, static_cast<size_t>(chunk));
        transfer->offset += chunk;
        transfer->sent = transfer->offset;
    }
    return static_cast<size_t>(chunk);
}

int OnProgress(void *data, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *transfer = static_cast<Transfer *>(data);
    return transfer->cancel && transfer->cancel->load() ? 1 : 0;
}

QString Angle(const QString &address)
{
    QString bare = address.trimmed();
    const qsizetype open = bare.lastIndexOf(QLatin1Char('<'));
    const qsizetype close = bare.lastIndexOf(QLatin1Char('>'));
    if (open >= 0 && close > open)
        bare = bare.mid(open + 1, close - open - 1).trimmed();
    return QLatin1Char('<') + bare + QLatin1Char('>');
}

} // namespace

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
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

VSmtpResult SendSmtpMessage(const VSmtpRequest &request, const std::function<void(qint64, qint64)> &progress,
                            const std::atomic<bool> *cancel)
{
    InitCurl();
    VSmtpResult result;
    Transfer transfer;
    transfer.message = request.message;
    transfer.cancel = cancel;

    const QByteArray url = NormalizeSmtpServer(request.server).toUtf8();
    const QByteArray user = request.user.toUtf8();
    const QByteArray password = request.password.toUtf8();
    const QByteArray from = Angle(request.from).toUtf8();
    QList<QByteArray> recipients;
    for (const QString &recipient : request.recipients)
        recipients.append(Angle(recipient).toUtf8());

    CURLcode code = CURLE_OK;
    long reply = 0;
    char errorText[CURL_ERROR_SIZE] = {};
    const auto perform = [&] {
        CURL *curl = curl_easy_init();
        if (!curl) {
            code = CURLE_FAILED_INIT;
            return;
        }
        curl_slist *list = nullptr;
        for (const QByteArray &recipient : recipients)
            list = curl_slist_append(list, recipient.constData());
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
        // A password travels only inside TLS; the local machine alone may do without.
        const bool loopback = IsLoopbackSmtpServer(request.server);
        curl_easy_setopt(curl, CURLOPT_USE_SSL,
                         (!password.isEmpty() && !loopback) ? static_cast<long>(CURLUSESSL_ALL)
                                                            : static_cast<long>(CURLUSESSL_TRY));
        if (!user.isEmpty()) {
            curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        }
        curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, list);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadChunk);
        curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(transfer.message.size()));
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(request.timeoutSeconds));
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
        code = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply);
        curl_slist_free_all(list);
        curl_easy_cleanup(curl);
    };
    const auto finish = [&] {
        result.curlCode = static_cast<int>(code);
        result.smtpCode = reply;
        result.ok = code == CURLE_OK;
        result.cancelled = code == CURLE_ABORTED_BY_CALLBACK;
        result.detail = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code));
        return result;
    };
    if (request.onThisThread) {
        perform();
        return finish();
    }
    QThread *worker = QThread::create(perform);
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer ticker;
    if (progress) {
        QObject::connect(&ticker, &QTimer::timeout, &loop,
                         [&] { progress(transfer.sent.load(), transfer.message.size()); });
        ticker.start(100);
    }
    worker->start();
    if (!worker->isFinished())
        loop.exec();
    worker->wait();
    delete worker;
    if (progress)
        progress(transfer.sent.load(), transfer.message.size());

    return finish();
}
