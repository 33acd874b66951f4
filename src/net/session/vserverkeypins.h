#pragma once

#include <QByteArray>
#include <QString>

// The server keys a client has seen, one per connection profile: the first
// key a profile meets is pinned, and a later key that differs is refused
// until the user accepts it deliberately. Kept in an INI file of the user's
// (section = profile name, "Key" = the public key in Base64, "Fingerprint"
// for people to read).
class VServerKeyPins
{
public:
    enum class Verdict { Known, FirstUse, Changed };

    explicit VServerKeyPins(QString file) : m_file(std::move(file)) {}

    Verdict Check(const QString &profile, const QByteArray &publicKey) const;
    // The fingerprint of the pinned key, empty when none is pinned.
    QString PinnedFingerprint(const QString &profile) const;
    bool Pin(const QString &profile, const QByteArray &publicKey);
    // The deliberate way to accept a new server key: forget the old one, so
    // the next connection pins afresh.
    bool Forget(const QString &profile);

    const QString &File() const { return m_file; }

private:
    QByteArray PinnedKey(const QString &profile) const;

    QString m_file;
};

// What the client asks the user when a server shows a key it does not know.
// The window layer registers an answerer that asks through the question
// interface; without one, a first key is pinned (as ssh's "accept-new") and
// a changed key is refused.
class VServerKeyTrust
{
public:
    virtual ~VServerKeyTrust() = default;
    // First connection of the profile to a server with this key: true pins
    // it and goes on.
    virtual bool TrustFirstKey(const QString &profile, const QString &fingerprint) = 0;
    // The server shows a key other than the pinned one: true replaces the
    // pin and goes on; false keeps the password at home.
    virtual bool AcceptChangedKey(const QString &profile, const QString &pinned, const QString &offered) = 0;

    static VServerKeyTrust *Instance();
    // Registers the answerer (not owned); nullptr restores the default.
    static void SetInstance(VServerKeyTrust *trust);
};
