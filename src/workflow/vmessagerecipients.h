#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

class VUserInfo;

// How the send dialog reads one user or group record: false with the
// server's text in error when the request failed.
using VUserLookup = std::function<bool(int32_t id, VUserInfo &user, QString &error)>;

// One entry of the recipients history: what the box shows and the user
// references it stands for ("U1 U2 U3").
struct VRecipientEntry
{
    QString display;
    QString data;
    // Some recipient has an e-mail address, a pager number.
    bool anyEmail = false;
    bool anyPager = false;
};

// The name a recipient is shown by: the full name, or the login name when
// the full name is blank (empty or a single blank).
QString RecipientName(const VUserInfo &user);
// The short form used when several recipients share one entry: a group's
// name up to its first " (" (else its first "("), a user's up to the first
// blank; the whole name when the mark is absent.
QString ShortRecipientName(const VUserInfo &user);
// The entry for the chosen ids, in order: "[+] " and the short names joined
// by ", " for several, the one whole name for one. False with the text of the
// first failed lookup; nothing is built then.
bool BuildRecipientEntry(const QList<int32_t> &ids, const VUserLookup &lookup, VRecipientEntry &entry,
                         QString &error);
// The data text with every run of blanks made one, as the history keeps it.
QString NormalizedRecipientData(const QString &data);
// The user ids of a data text: every part holding "U" gives the number after it.
QList<int32_t> ParseRecipientData(const QString &data);
