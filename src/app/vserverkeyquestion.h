#pragma once

#include "vserverkeypins.h"

// Asks the user through the question interface (VAskUser) whether to trust a
// server key seen for the first time, and whether to accept a key other than
// the pinned one. Register it at start-up with VServerKeyTrust::SetInstance;
// the message box then shows the fingerprints the way ssh does.
class VServerKeyQuestion : public VServerKeyTrust
{
public:
    bool TrustFirstKey(const QString &profile, const QString &fingerprint) override;
    // The safe answer is the default one: a changed key is refused unless the
    // user presses "Yes" on purpose.
    bool AcceptChangedKey(const QString &profile, const QString &pinned, const QString &offered) override;
};
