#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class VDocumentRecord;

// Sending a document's file with a subject and a covering text as one
// envelope of the mail library. The library's steps are kept behind
// EnvelopeSender; the program's own one sends the envelope over SMTP.

// The mail account: the user's address (also the login), the password and
// the settings folder, which names the SMTP server (see SmtpServerOfAccount).
struct VEnvelopeAccount
{
    QString user;
    QString password;
    QString folder;
    bool IsComplete() const { return !user.isEmpty() && !password.isEmpty() && !folder.isEmpty(); }
};

// The steps of one envelope, in the order the send makes them. Each answers
// true on success; LastError explains the last failure for the user.
class EnvelopeSender
{
public:
    virtual ~EnvelopeSender() = default;
    // false: the account was refused.
    virtual bool Connect(const VEnvelopeAccount &account) = 0;
    virtual bool NewEnvelope(const QString &subject) = 0;
    virtual bool AddAddress(const QString &address) = 0;
    // The covering text, written to a file first.
    virtual bool AddTextFile(const QString &path) = 0;
    virtual bool AddFile(const QString &path) = 0;
    virtual bool Send() = 0;
    virtual void FreeEnvelope() = 0;
    virtual void Disconnect() = 0;
    virtual QString LastError() const { return QString(); }
    // The last Send was stopped by the user: nothing went out.
    virtual bool Cancelled() const { return false; }
};

// The sender over SMTP (libcurl) with the message built by GMime. progress
// gets the bytes sent and the total; cancel, when set, stops the transfer.
struct VSmtpSenderHooks
{
    std::function<void(qint64, qint64)> progress;
    const std::atomic<bool> *cancel = nullptr;
};
std::unique_ptr<EnvelopeSender> MakeSmtpEnvelopeSender(const VSmtpSenderHooks &hooks = {});

// The windows the send needs, registered by the mail windows; without them
// the send shows nothing it cannot show through the question interface.
struct VEnvelopeWindows
{
    // The account dialog; true when the user confirmed it.
    std::function<bool()> editAccount;
    // A new sender for one envelope (the SMTP one with a progress window).
    std::function<std::unique_ptr<EnvelopeSender>()> makeSender;
};
void SetEnvelopeWindows(VEnvelopeWindows windows);

// Client.ini [PelicastW]; the password is kept in the keyring instead.
inline constexpr const char *kPelicastSection = "PelicastW";
// The keyring entry of the account's password.
QString AccountSecretKey(const QString &user);

// The account from the mail product's own settings (WIN.INI [PelicastW]
// MailINI names the folder of "pelicastw.ini"); true when complete.
bool ReadPelicastProductSettings(QString &user, QString &password, QString &folder);
// The account from Client.ini and the keyring; true when complete. A
// password an older version left in Client.ini moves into the keyring.
bool ReadPelicastPrivateSettings(QString &user, QString &password, QString &folder);
// The password kept for the account's address (keyring, else this run's);
// empty when there is none.
QString StoredPelicastPassword(const QString &user);
// Stores the account: the address and folder in Client.ini, the password in
// the keyring, or for this run only when there is no keyring. False when
// the password could not be kept beyond this run.
bool WritePelicastPrivateSettings(const QString &user, const QString &password, const QString &folder);
// Forgets the password remembered for this run (tests).
void ForgetSessionMailPassword();

// The SMTP server of an account's settings folder: the text itself when it
// is a server address, else the "Server" key of section [SMTP] of the
// folder's "pelicastw.ini".
QString SmtpServerOfAccount(const QString &folder);

// The settings-confirmed flag: 1 at start, 1 after a good send, 0 after a failed one.
int PelicastSettingsConfirmed();
void SetPelicastSettingsConfirmed(int value);

// The recipients text split at ";" (empty parts skipped, blanks kept).
QStringList SplitEnvelopeRecipients(const QString &recipients);

// Sends one envelope; 1 on success, else 0. files and records run in step.
// cancelled, when given, tells whether the user stopped the transfer (the
// envelope did not go; the caller keeps what it was made of).
int SendPelicastEnvelope(const QStringList &files, const QList<VDocumentRecord> &records, const QString &recipients,
                         const QString &subject, const QString *coveringText, bool *cancelled = nullptr);
