#pragma once

#include "vservermailsettings.h"
#include "vserverpolicy.h"

#include <QByteArray>
#include <QString>

class VConnectionLimits;
class VLoginThrottle;

// What a connection shares with the rest of the server to keep hostile
// clients in check; the pointers may be null for a connection served alone.
struct VServerGuards
{
    const VServerPolicy *policy = nullptr;
    // Null or not set: the server sends no e-mail.
    const VServerMailSettings *mail = nullptr;
    VConnectionLimits *limits = nullptr; // the connection was admitted there
    VLoginThrottle *throttle = nullptr;
    // The client's address without the port ("local" for the local socket).
    QString address;
    // The server's long-term key pair; empty: a fresh pair per connection.
    QByteArray keyPair;
};
