// The module tessivo-smtp: messages sent over SMTP with libcurl.
#include "vmailmodules.h"
#include "vmodules.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace {

// libcurl's global set-up must run once, before the first handle is made; simultaneous first calls
// wait for it here.
void InitCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The upload's state, shared between the thread that runs the transfer and the one that reports
// progress. The reading callback alone moves offset; sent repeats it as an atomic because the
// calling thread reads it meanwhile.
struct Transfer
{
    QByteArray message;
    qsizetype offset = 0;
    std::atomic<qint64> sent{0};
    const std::atomic<bool> *cancel = nullptr;
};

// Copies the next piece into libcurl's buffer, at most size * count bytes. With 150 bytes left and
// room for 100 it gives 100, then 50, then 0, and 0 tells libcurl that the data is at its end.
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

// A non-zero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which finish turns into
// cancelled.
int OnProgress(void *data, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *transfer = static_cast<Transfer *>(data);
    return transfer->cancel && transfer->cancel->load() ? 1 : 0;
}

QByteArray Angle(const QString &address)
{
    return (QLatin1Char('<') + address.trimmed() + QLatin1Char('>')).toUtf8();
}

VSmtpResult Send(const VSmtpRequest &request, const QByteArray &url, bool passwordNeedsTls,
                 const std::function<void(qint64, qint64)> &progress, const std::atomic<bool> *cancel)
{
    VSmtpResult result;
    InitCurl();
    Transfer transfer;
    transfer.message = request.message;
    transfer.cancel = cancel;

    const QByteArray user = request.user.toUtf8();
    const QByteArray password = request.password.toUtf8();
    const QByteArray from = Angle(request.from);
    QList<QByteArray> recipients;
    for (const QString &recipient : request.recipients)
        recipients.append(Angle(recipient));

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
        // With ALL the transfer fails if the server offers no TLS; with TRY it goes on without. So
        // a password for a remote server demands TLS, while a send without a password, or to the
        // local machine, takes it when offered.
        curl_easy_setopt(curl, CURLOPT_USE_SSL,
                         (!password.isEmpty() && passwordNeedsTls) ? static_cast<long>(CURLUSESSL_ALL)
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
        // OnProgress is called only when this is 0; otherwise a cancel would go unnoticed.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(request.timeoutSeconds));
        // Keeps libcurl from using signals for its timeouts, which would not do on a worker
        // thread.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
        code = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply);
        // The recipient list must stay until the transfer is over; libcurl does not copy it.
        curl_slist_free_all(list);
        curl_easy_cleanup(curl);
    };
    const auto finish = [&] {
        result.curlCode = static_cast<int>(code);
        result.smtpCode = reply;
        result.ok = code == CURLE_OK;
        result.cancelled = code == CURLE_ABORTED_BY_CALLBACK;
        // errorText stays empty when libcurl wrote no details; the general text of the code then
        // stands in.
        result.detail = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code));
        return result;
    };
    if (request.onThisThread) {
        perform();
        return finish();
    }
    QThread *worker = QThread::create(perform);
    QEventLoop loop;
    // quit is queued to this thread, so a transfer that ends just before exec starts still ends
    // the loop.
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
    // Only after the worker has ended may finish read what perform left, and the thread object be
    // deleted.
    worker->wait();
    delete worker;
    // A last report, so a transfer shorter than one 100 ms tick is reported too.
    if (progress)
        progress(transfer.sent.load(), transfer.message.size());

    return finish();
}

class SmtpModule final : public VSmtpModule
{
public:
    VSmtpResult Send(const VSmtpRequest &request, const QByteArray &url, bool passwordNeedsTls,
                     const std::function<void(qint64, qint64)> &progress, const std::atomic<bool> *cancel) override
    {
        // The leading :: is needed: a bare Send would name this method.
        return ::Send(request, url, passwordNeedsTls, progress, cancel);
    }
};

} // namespace

TESSIVO_MODULE_ENTRY(VSmtpModule, SmtpModule)
