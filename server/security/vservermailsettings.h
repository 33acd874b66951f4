#pragma once

#include <QString>

// How the server sends the e-mail notices users ask for: its SMTP server and
// the address the notices come from. The password comes from the
// environment of the server's process, never from its command line.
struct VServerMailSettings
{
    QString server;   // "smtp://host[:port]", "smtps://host[:port]" or a bare host
    QString from;     // the sender address of the notices
    QString user;     // empty: no login
    QString password;

    bool IsSet() const { return !server.isEmpty() && !from.isEmpty(); }
};
