#pragma once

#include "vservermailsettings.h"

#include <QStringList>

class VMessage;

// A message between users sent as e-mail through the server's SMTP server,
// on the calling thread. Throws VServerError when the mail server refuses it
// or cannot be reached; the reason goes to the log, not to the client.
void SendMessageByMail(const VServerMailSettings &settings, const QString &senderName, const QStringList &addresses,
                       const VMessage &message);
