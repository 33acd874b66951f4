/*
 * Remembers a server's public key in an ini file, one section per profile, and compares a key
 * offered later with it. Check only reads and gives a verdict; storing a key takes a separate call
 * to Pin. The trust object asked about first and changed keys comes from a slot, with a built-in
 * one when none is set.
 */
#include "vserverkeypins.h"

#include "vhooks.h"
#include "vinifile.h"
#include "vkeyfingerprint.h"

namespace {

const QString kKey = QStringLiteral("Key");
const QString kFingerprint = QStringLiteral("Fingerprint");

// Answers without asking anyone: a first key is accepted, a changed one refused.
class DefaultTrust final : public VServerKeyTrust
{
public:
    bool TrustFirstKey(const QString &, const QString &) override { return true; }
    bool AcceptChangedKey(const QString &, const QString &, const QString &) override { return false; }
};

DefaultTrust g_defaultTrust;

} // namespace

QByteArray VServerKeyPins::PinnedKey(const QString &profile) const
{
    return QByteArray::fromBase64(VProfile::GetString(m_file, profile, kKey).toLatin1());
}

VServerKeyPins::Verdict VServerKeyPins::Check(const QString &profile, const QByteArray &publicKey) const
{
    const QByteArray pinned = PinnedKey(profile);
    // An empty entry decodes to no bytes, so it counts as never pinned, not as changed.
    if (pinned.isEmpty())
        return Verdict::FirstUse;
    return pinned == publicKey ? Verdict::Known : Verdict::Changed;
}

QString VServerKeyPins::PinnedFingerprint(const QString &profile) const
{
    const QByteArray pinned = PinnedKey(profile);
    return pinned.isEmpty() ? QString() : VKeyFingerprint(pinned);
}

bool VServerKeyPins::Pin(const QString &profile, const QByteArray &publicKey)
{
    // The Fingerprint entry is not read back here: PinnedFingerprint derives it from Key again, so
    // editing that entry alone changes no verdict.
    return VProfile::WriteSection(m_file, profile,
                              {{kKey, QString::fromLatin1(publicKey.toBase64())},
                               {kFingerprint, VKeyFingerprint(publicKey)}});
}

bool VServerKeyPins::Forget(const QString &profile)
{
    // A null key deletes the section.
    return VProfile::WriteString(m_file, profile, QString(), QString());
}

namespace {

// The implementation registered by the higher subsystem (SetInstance).
VHookSlot<VServerKeyTrust *> &Slot()
{
    static VHookSlot<VServerKeyTrust *> slot;
    return slot;
}

} // namespace

VServerKeyTrust *VServerKeyTrust::Instance()
{
    VServerKeyTrust *trust = Slot().Get();
    return trust ? trust : &g_defaultTrust;
}

void VServerKeyTrust::SetInstance(VServerKeyTrust *trust)
{
    Slot().Set(trust);
}
