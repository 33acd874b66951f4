#pragma once

#include "vhooks.h"

#include <QList>
#include <QString>

#include <cstdint>

// One account of the computer the client runs on, as the import takes it.
struct VLocalAccount
{
    QString name;
    QString fullName;
    QString comment;

    bool operator==(const VLocalAccount &) const = default;
};

// Where the import reads the computer's accounts. The program's own source
// reads the system's account database; tests put theirs in.
class VAccountSource
{
public:
    // Results of Enumerate.
    static constexpr int kOk = 0;
    static constexpr int kAccessDenied = 5;
    static constexpr int kMoreData = 234;
    static constexpr int kInvalidComputerName = 2351;

    virtual ~VAccountSource() = default;
    virtual int Enumerate(QList<VLocalAccount> &accounts) = 0;

    static VHookSlot<VAccountSource *> &Hook();
    // The installed source, else the system's.
    static VAccountSource *Instance();
    static void SetInstance(VAccountSource *source);
};

// One entry of the system's account database.
struct VPasswdEntry
{
    QString name;
    uint32_t uid = 0;
    QString gecos;
    QString shell;
};

// The range of ids of regular accounts: UID_MIN and UID_MAX of the file
// (login.defs), 1000 and 60000 where it names none.
void ReadRegularUidRange(const QString &loginDefs, uint32_t &minimum, uint32_t &maximum);
// The regular accounts among the entries: ids in the range, and a shell
// through which one can log in (not nologin or false). The GECOS field's
// full name becomes the full name, its room (or else its last, "other",
// field) the comment.
QList<VLocalAccount> RegularAccounts(const QList<VPasswdEntry> &entries, uint32_t minimum, uint32_t maximum);

// Copies the computer's accounts into the server: each becomes a user in the
// group "Импортированные с NT пользователи" with its full name and comment.
// 1 when the accounts were gone through (some may have failed with a
// message), 0 when the import stopped early.
int ImportLocalAccounts();
