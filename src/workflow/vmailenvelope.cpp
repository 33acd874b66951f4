/*
 * Sends documents as one mail envelope and keeps the account settings that this needs.
 * SendPelicastEnvelope finds an account, drives an EnvelopeSender through connect, addresses,
 * covering text, files and send, then tells the user the outcome once and restores file
 * attributes. The built-in sender gathers the letter in memory and opens the SMTP transfer only in
 * Send. The user name and server live in ini files, the password in the secret store or, failing
 * that, in memory for this run. A confirmed flag carries the result of one send over to the next,
 * where it decides whether the account dialog opens first.
 */
#include "vmailenvelope.h"
#include "vfilewriter.h"
#include "vsystemerrors.h"

#include "vaskuser.h"
#include "vclientsettings.h"
#include "vdocumentrecord.h"
#include "vfilechanges.h"
#include "vhooks.h"
#include "vinifile.h"
#include "vmarkuptext.h"
#include "vmimemail.h"
#include "vsecretstore.h"
#include "vsmtpclient.h"
#include "vworkdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace {

const QString kSection = QString::fromLatin1(kPelicastSection);

// Starts at 1 so that the first send of a run uses complete stored settings without asking. A
// failed send sets 0 and the next successful one sets 1 again.
std::atomic<int> g_settingsConfirmed{1};

// The password given for this run when there is no keyring to keep it.
std::mutex g_sessionMutex;
// Both values are guarded by g_sessionMutex and belong together: the password counts only for
// exactly this user, and storing another account replaces the pair.
QString g_sessionUser;
QString g_sessionPassword;

VHookSlot<VEnvelopeWindows> &WindowsSlot()
{
    // Created on first use, so setting the windows does not depend on the initialization order of
    // static objects.
    static VHookSlot<VEnvelopeWindows> slot;
    return slot;
}

QString ClientIni()
{
    VClientSettings *settings = VClientSettings::Instance();
    return settings ? settings->m_clientIniPath : QString();
}

QString WorkFolder()
{
    // Empty when there are no client settings; the covering text then goes to the system's
    // temporary folder.
    VClientSettings *settings = VClientSettings::Instance();
    return settings ? settings->m_workFolder : QString();
}

void ShowError(const QString &text)
{
    AskUser(text, QString(), VMB::Ok | VMB::IconHand);
}

QString Limited(const QString &text, int length)
{
    return text.left(length);
}

// The user's text of a failed SMTP transfer; the library's own words go to the log.
QString SmtpFailureText(const VSmtpResult &result, const QString &server)
{
    // The curl code chooses the text first. The server's reply code matters only for broken
    // sending or receiving and for curl codes without a case here. The server name is escaped
    // because the texts carry markup such as {b} and {n}.
    switch (result.curlCode) {
    case 67: // login denied
        return QStringLiteral("Ошибка: Неверное имя, пароль или путь к файлу настроек Pelicast.");
    case 6: // host not resolved
    case 7: // could not connect
    case 28: // timed out
        return QStringLiteral("Не удалось соединиться с почтовым сервером {b}%1{n}. Проверьте адрес сервера и сеть.")
            .arg(EscapeMarkup(server));
    case 64: // TLS required but not offered
        return QStringLiteral("Почтовый сервер {b}%1{n} не поддерживает защищенное соединение. "
                              "Пароль по открытому каналу не передается, конверт не отправлен.")
            .arg(EscapeMarkup(server));
    // Handshake, certificate and cipher failures share one text.
    case 35: case 58: case 59: case 60: case 83: case 90: case 91:
        return QStringLiteral("Не удалось установить защищенное соединение с почтовым сервером {b}%1{n}.")
            .arg(EscapeMarkup(server));
    case 42:
        return QStringLiteral("Отправка конверта прервана.");
    case 1: // not an SMTP address
    case 3: // malformed address
        return QStringLiteral("Адрес почтового сервера {b}%1{n} указан неверно.").arg(EscapeMarkup(server));
    case 55: // sending failed
        // A permanent refusal while sending, for example curl 55 with reply 550, is put down to
        // the addressee or the letter. With reply 451 the case falls through and ends in the
        // general refusal text below; with reply 250 it is reported as a broken connection.
        if (result.smtpCode >= 500)
            return QStringLiteral("Почтовый сервер отказался принять адресата или письмо (код %1).")
                .arg(result.smtpCode);
        [[fallthrough]];
    case 8: // not an SMTP answer
    case 52: // closed without an answer
    case 56: // receiving failed
        // An error reply says more than the broken connection, so leave the switch and name the
        // code: curl 56 with reply 451 gives the refusal text with 451.
        if (result.smtpCode >= 400)
            break;
        return QStringLiteral("Почтовый сервер {b}%1{n} прервал соединение или ответил не по протоколу SMTP. "
                              "Конверт не отправлен.")
            .arg(EscapeMarkup(server));
    case 26: // a file of the envelope could not be read
        return QStringLiteral("Не удалось прочитать письмо при отправке. Конверт не отправлен.");
    case 27:
        return QStringLiteral("Не хватает памяти для отправки конверта.");
    default: break;
    }
    if (result.smtpCode >= 400)
        return QStringLiteral("Почтовый сервер отказался принять письмо (код %1).").arg(result.smtpCode);
    return QStringLiteral("Ошибка отправки конверта по электронной почте (ошибка № %1).").arg(result.curlCode);
}

// Expects Connect, NewEnvelope, the Add calls, Send, FreeEnvelope and Disconnect in that order.
// Steps that return false leave their reason in m_error, which survives FreeEnvelope and
// Disconnect so that the caller can still read it.
class SmtpEnvelopeSender final : public EnvelopeSender
{
public:
    explicit SmtpEnvelopeSender(VSmtpSenderHooks hooks) : m_hooks(std::move(hooks)) {}

    bool Connect(const VEnvelopeAccount &account) override
    {
        // Nothing is sent to the server here: the account is copied and checked, and a wrong
        // password shows up only in Send.
        m_account = account;
        m_server = SmtpServerOfAccount(account.folder);
        if (m_server.isEmpty() || account.user.isEmpty()) {
            m_error = QStringLiteral("Ошибка: Неверное имя, пароль или путь к файлу настроек Pelicast.");
            return false;
        }
        // The account's name is the sender's address in the envelope.
        if (!IsPlainMailAddress(account.user)) {
            m_error = QStringLiteral("Имя пользователя Pelicast {b}%1{n} не является адресом электронной почты.")
                          .arg(EscapeMarkup(account.user));
            return false;
        }
        return true;
    }
    bool NewEnvelope(const QString &subject) override
    {
        // Starting from an empty letter drops recipients and attachments of an earlier one.
        m_mail = VOutgoingMail();
        m_mail.subject = subject;
        m_mail.fromAddress = m_account.user;
        m_open = true;
        return true;
    }
    bool AddAddress(const QString &address) override
    {
        // SplitEnvelopeRecipients keeps blanks, so "a; b" arrives as "a" and " b" and has to be
        // trimmed before the check. The error shows the address as it was given.
        const QString trimmed = address.trimmed();
        if (!m_open || !IsPlainMailAddress(trimmed)) {
            m_error = QStringLiteral("Неверный адрес получателя: {b}%1{n}").arg(EscapeMarkup(address));
            return false;
        }
        m_mail.to.append(trimmed);
        return true;
    }
    bool AddTextFile(const QString &path) override
    {
        QFile file(path);
        if (!m_open || !file.open(QIODevice::ReadOnly)) {
            m_error = QStringLiteral("Ошибка открытия файла %1").arg(path);
            return false;
        }
        // Replaces the body, so a second text file would win over the first. The content is held
        // in memory and the file is not needed afterwards.
        m_mail.text = QString::fromUtf8(file.readAll());
        return true;
    }
    bool AddFile(const QString &path) override
    {
        QFile file(path);
        if (!m_open || !file.open(QIODevice::ReadOnly)) {
            m_error = QStringLiteral("Файл для отправки не найден или к нему нет доступа!");
            return false;
        }
        // The whole file is read now, so its size counts against memory until FreeEnvelope. The
        // recipient sees the bare file name, without the local folder.
        m_mail.attachments.append({QFileInfo(path).fileName(), QString(), file.readAll()});
        return true;
    }
    bool Send() override
    {
        if (!m_open || m_mail.to.isEmpty()) {
            m_error = QStringLiteral("Вы не указали адресата!");
            return false;
        }
        VSmtpRequest request;
        request.server = m_server;
        request.user = m_account.user;
        request.password = m_account.password;
        // The login name doubles as the sender address, which is why Connect insists that it is a
        // plain mail address.
        request.from = m_account.user;
        request.recipients = m_mail.to;
        request.message = BuildMimeMessage(m_mail);
        // An empty message has two causes: composing mail is unavailable, and the check itself
        // fills in the reason, or this particular letter could not be built.
        if (request.message.isEmpty()) {
            if (!MimeMailAvailable(&m_error))
                return false;
            m_error = QStringLiteral("Ошибка отправки конверта по электронной почте: письмо не удалось составить.");
            return false;
        }
        const VSmtpResult result = SendSmtpMessage(request, m_hooks.progress, m_hooks.cancel);
        // Recorded before the result is examined, because the caller asks Cancelled() after a
        // false return to tell a stop by the user from a failure.
        m_cancelled = result.cancelled;
        if (result.ok)
            return true;
        // Checked ahead of the curl code: a transfer that could not be attempted has its own
        // explanation.
        if (!result.unavailable.isEmpty()) {
            m_error = result.unavailable;
            return false;
        }
        if (m_cancelled) {
            m_error = QStringLiteral("Отправка конверта отменена: письмо не отправлено.");
            return false;
        }
        qWarning("SMTP send to %s failed: curl %d, reply %ld: %s", qUtf8Printable(m_server), result.curlCode,
                 result.smtpCode, qUtf8Printable(result.detail));
        m_error = SmtpFailureText(result, m_server);
        return false;
    }
    void FreeEnvelope() override
    {
        // May be called repeatedly: SendPelicastEnvelope frees the envelope on a bad step and once
        // more at the end. Until the next NewEnvelope the Add calls and Send are refused.
        m_open = false;
        m_mail = VOutgoingMail();
    }
    // Drops the sender's copy of the account, password included.
    void Disconnect() override { m_account = VEnvelopeAccount(); }
    QString LastError() const override { return m_error; }
    bool Cancelled() const override { return m_cancelled; }

private:
    VSmtpSenderHooks m_hooks;
    bool m_cancelled = false;
    VEnvelopeAccount m_account;
    QString m_server;
    VOutgoingMail m_mail;
    bool m_open = false;
    QString m_error;
};

// Everything a failed step leaves for the user is told once, at the end.
struct SendState
{
    bool failed = false;
    bool cancelled = false; // by the user, during the transfer
    QString reason;
    void Fail(const QString &text)
    {
        // The first failure decides the text. An empty first text also blocks later ones: after
        // Fail("") a call Fail("x") leaves reason empty, which suits a failure that was already
        // shown.
        if (!failed && !text.isEmpty())
            reason = text;
        failed = true;
    }
};

} // namespace

std::unique_ptr<EnvelopeSender> MakeSmtpEnvelopeSender(const VSmtpSenderHooks &hooks)
{
    return std::make_unique<SmtpEnvelopeSender>(hooks);
}

void SetEnvelopeWindows(VEnvelopeWindows windows)
{
    // Either callback may be left empty: without makeSender the SMTP sender is used, and without
    // editAccount a send that needs the dialog returns 0.
    WindowsSlot().Set(std::move(windows));
}

QString AccountSecretKey(const QString &user)
{
    // Trimming and lower case let different spellings of one name share an entry: " User " and
    // "user" both give "PelicastW/user".
    return QStringLiteral("PelicastW/") + user.trimmed().toLower();
}

bool ReadPelicastProductSettings(QString &user, QString &password, QString &folder)
{
    // Cleared first so that a false return never leaves the caller's old values in place.
    user.clear();
    password.clear();
    folder.clear();
    VIniFile winIni(WinIniPath());
    winIni.Load();
    // The system-wide ini only names the folder of the product's own pelicastw.ini; the account
    // itself is read from there. True needs all three values.
    const QString mailIni = Limited(winIni.Value(kSection, QStringLiteral("MailINI")), 260);
    if (mailIni.isEmpty())
        return false;
    const QString path = Limited(QDir(mailIni).filePath(QStringLiteral("pelicastw.ini")), 260);
    if (!QFileInfo::exists(path))
        return false;
    VIniFile product(path);
    product.Load();
    user = Limited(product.Value(kSection, QStringLiteral("Name")), 260);
    password = Limited(product.Value(kSection, QStringLiteral("PName")), 260);
    if (user.isEmpty() || password.isEmpty())
        return false;
    folder = Limited(product.Value(kSection, QStringLiteral("IsCnfDir")), 260);
    return !folder.isEmpty();
}

bool ReadPelicastPrivateSettings(QString &user, QString &password, QString &folder)
{
    password.clear();
    VIniFile ini(ClientIni());
    ini.Load();
    user = Limited(ini.Value(kSection, QStringLiteral("UserAddress")), 512);
    folder = Limited(ini.Value(kSection, QStringLiteral("POPath")), 512);
    // A password left in the clear by an older version goes into the keyring
    // and out of the file.
    const QString stored = ini.Value(kSection, QStringLiteral("UserPassword"));
    // Tests for the key, not for a value, so that an empty entry is removed as well.
    if (ini.HasKey(kSection, QStringLiteral("UserPassword"))) {
        // Needs a user, because the name forms the key in the secret store. If the store refuses,
        // the password is still held for this run.
        if (!stored.isEmpty() && !user.isEmpty())
            WritePelicastPrivateSettings(user, stored, folder);
        // The call above saved the file through its own VIniFile. Reading it again keeps this
        // older copy from overwriting that result.
        ini.Load();
        ini.RemoveKey(kSection, QStringLiteral("UserPassword"));
        // Left in the file, the password stays readable there: the user must
        // know.
        if (!ini.Save())
            ReportLastFileError(ini.Path(), errno);
    }
    // Read last, so that a password moved just now is already found. An account with any value
    // missing is reported as incomplete.
    password = StoredPelicastPassword(user);
    return !user.isEmpty() && !password.isEmpty() && !folder.isEmpty();
}

QString StoredPelicastPassword(const QString &user)
{
    QString password;
    if (user.isEmpty())
        return password;
    // The session copy is consulted only when the secret store does not deliver, and only for the
    // same user; another account's password is never returned.
    if (VSecretStore::Read(AccountSecretKey(user), password) != VSecretBackend::Result::Ok) {
        std::lock_guard lock(g_sessionMutex);
        password = g_sessionUser == user ? g_sessionPassword : QString();
    }
    return password;
}

bool WritePelicastPrivateSettings(const QString &user, const QString &password, const QString &folder)
{
    VIniFile ini(ClientIni());
    ini.Load();
    ini.SetValue(kSection, QStringLiteral("UserAddress"), user);
    ini.SetValue(kSection, QStringLiteral("POPath"), folder);
    // The password never goes into the ini file, and an old entry is removed in the same save.
    ini.RemoveKey(kSection, QStringLiteral("UserPassword"));
    if (!ini.Save())
        ReportLastFileError(ini.Path(), errno);
    // The return value speaks only of the password: false means it lasts until the end of this
    // run. A failed ini save is reported to the user but does not change it.
    const bool kept = VSecretStore::Write(AccountSecretKey(user), password) == VSecretBackend::Result::Ok;
    std::lock_guard lock(g_sessionMutex);
    g_sessionUser = user;
    // Once the secret store holds the password the memory copy is emptied, so an outdated one
    // cannot stand in for it later.
    g_sessionPassword = kept ? QString() : password;
    return kept;
}

void ForgetSessionMailPassword()
{
    // Passwords in the secret store are untouched. An account that relied on the session copy
    // becomes incomplete, so the next send that uses it opens the account dialog.
    std::lock_guard lock(g_sessionMutex);
    g_sessionUser.clear();
    g_sessionPassword.clear();
}

QString SmtpServerOfAccount(const QString &folder)
{
    // The field has two meanings: an existing folder whose pelicastw.ini names the server, or the
    // server itself. An empty result makes Connect refuse the account.
    const QString text = folder.trimmed();
    if (text.isEmpty())
        return QString();
    if (QFileInfo(text).isDir()) {
        VIniFile config(QDir(text).filePath(QStringLiteral("pelicastw.ini")));
        config.Load();
        return NormalizeSmtpServer(config.Value(QStringLiteral("SMTP"), QStringLiteral("Server")));
    }
    // A slash without "://" marks a path, so "/mail/conf" that is missing gives no server instead
    // of being taken for a host name.
    if (text.contains(QLatin1Char('/')) && !text.contains(QLatin1String("://")))
        return QString(); // a folder that does not exist
    return NormalizeSmtpServer(text);
}

int PelicastSettingsConfirmed()
{
    return g_settingsConfirmed.load();
}

void SetPelicastSettingsConfirmed(int value)
{
    g_settingsConfirmed = value;
}

QStringList SplitEnvelopeRecipients(const QString &recipients)
{
    QStringList parts;
    // Empty parts are dropped, so "a;;b;" gives "a" and "b"; blanks around a part stay for
    // AddAddress to trim.
    for (const QString &part : recipients.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        parts.append(part);
    return parts;
}

int SendPelicastEnvelope(const QStringList &files, const QList<VDocumentRecord> &records, const QString &recipients,
                         const QString &subject, const QString *coveringText, bool *cancelled)
{
    if (cancelled)
        *cancelled = false;
    // Returns 0 without a message. A null covering text is refused while an empty one is allowed
    // and sends a letter without a body. The records serve only to check that there is one for
    // each file.
    if (recipients.isEmpty() || subject.isEmpty() || !coveringText || files.size() != records.size())
        return 0;
    const VEnvelopeWindows windows = WindowsSlot().Get();

    // The account: the product's own settings, else ours while they served
    // the last send, else the account dialog.
    VEnvelopeAccount account;
    // Complete product settings win regardless of the confirmed flag, so after a failure with them
    // the account dialog does not open.
    if (!ReadPelicastProductSettings(account.user, account.password, account.folder)) {
        const bool complete = ReadPelicastPrivateSettings(account.user, account.password, account.folder);
        if (!complete || PelicastSettingsConfirmed() != 1) {
            if (!windows.editAccount || !windows.editAccount())
                return 0;
            // The dialog reports only that it was accepted, so the values it stored are read back
            // here.
            if (!ReadPelicastPrivateSettings(account.user, account.password, account.folder)) {
                ShowError(QStringLiteral("Неверные параметры Pelicast! Конверт не будет отправлен."));
                SetPelicastSettingsConfirmed(0);
                return 0;
            }
        }
    }

    std::unique_ptr<EnvelopeSender> sender = windows.makeSender ? windows.makeSender() : MakeSmtpEnvelopeSender();
    SendState state;
    QStringList readOnlyFiles;
    if (!sender->Connect(account)) {
        state.Fail(sender->LastError().isEmpty()
                       ? QStringLiteral("Ошибка: Неверное имя, пароль или путь к файлу настроек Pelicast.")
                       : sender->LastError());
    } else {
        // This flag guards the steps below: once it is false, nothing more is added and nothing is
        // sent.
        bool envelope = sender->NewEnvelope(subject);
        if (!envelope)
            state.Fail(sender->LastError());
        for (const QString &address : SplitEnvelopeRecipients(recipients)) {
            if (!envelope)
                break;
            // One bad address gives up the whole letter, so it never goes to just some of the
            // recipients.
            if (!sender->AddAddress(address)) {
                state.Fail(sender->LastError());
                sender->FreeEnvelope();
                envelope = false;
            }
        }
        const QString textFile = QDir(WorkFolder().isEmpty() ? QDir::tempPath() : WorkFolder())
                                     .filePath(QStringLiteral("PELMAIL.TXT"));
        // Fixed before the file is written, so the cleanup below also runs when writing fails or
        // the envelope is given up.
        const bool withText = envelope && !coveringText->isEmpty();
        if (withText) {
            if (const VWriteResult written = VFileWriter::WriteFile(textFile, coveringText->toUtf8(),
                                                                    VWriteDurability::Flushed);
                !written) {
                // A covering text left from another send must not go out in
                // place of this one.
                ShowError(QStringLiteral("Ошибка записи файла %1\r\n\r\n%2")
                              .arg(textFile, FormatSystemError(written.error)));
                // The message was shown just above; the empty text marks the failure without a
                // second one at the end.
                state.Fail(QString());
                sender->FreeEnvelope();
                envelope = false;
            } else if (!sender->AddTextFile(textFile)) {
                state.Fail(sender->LastError());
                sender->FreeEnvelope();
                envelope = false;
            }
        }
        if (envelope) {
            for (const QString &path : files) {
                bool wasReadOnly = false;
                // The read-only mark is taken off before the file is added, and its former state
                // is remembered so that it can be put back.
                if (!SetFileReadOnly(path, false, &wasReadOnly)) {
                    state.Fail(QStringLiteral("Файл для отправки не найден или к нему нет доступа!"));
                    continue;
                }
                if (wasReadOnly)
                    readOnlyFiles.append(path);
                if (!sender->AddFile(path))
                    state.Fail(sender->LastError());
            }
            if (!sender->Send()) {
                state.Fail(sender->LastError());
                state.cancelled = sender->Cancelled();
            }
        }
        // Done after Send whatever its result, so the covering text does not stay on disk.
        if (withText)
            QFile::remove(textFile);
        sender->FreeEnvelope();
        sender->Disconnect();
    }

    if (!state.failed) {
        AskUser(QStringLiteral("Посылка документа(ов) по Pelicast успешно завершена!"), QString(), VMB::Ok);
        SetPelicastSettingsConfirmed(1);
    } else if (state.cancelled) {
        // Stopped by the user: the account is as good as before.
        AskUser(QStringLiteral("Отправка конверта отменена: письмо не отправлено."), QString(),
                VMB::Ok | VMB::IconAsterisk);
        if (cancelled)
            *cancelled = true;
    } else {
        // An empty reason means that the user was already told.
        if (!state.reason.isEmpty())
            ShowError(state.reason);
        // The next send that falls back on the private settings will open the account dialog, even
        // if they are complete.
        SetPelicastSettingsConfirmed(0);
    }
    // Reached after success, failure and cancelling alike, so files that were read-only become so
    // again in each case.
    for (const QString &path : readOnlyFiles)
        SetFileReadOnly(path, true);
    return state.failed ? 0 : 1;
}
