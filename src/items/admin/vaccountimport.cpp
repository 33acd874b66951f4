/*
 * Reads the user accounts of the local system, filters out the ones that are not for people, and
 * creates or updates a matching user on the server for each of the rest. The accounts come through
 * a replaceable source; the built-in one walks the password database and hands plain copies to a
 * filter that depends on nothing but its arguments. The import first makes sure of its target
 * group, then handles the accounts one by one, and works from a membership list fetched once
 * before the loop. Cached user and group data is dropped as records change.
 */
#include "vaccountimport.h"

#include "vadminitemtree.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vidpair.h"
#include "vmarkuptext.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vuseritems.h"
#include "vusergroupcache.h"

#include <QFile>
#include <QRegularExpression>

#include <pwd.h>

namespace {

constexpr uint32_t kDefaultUidMin = 1000;
constexpr uint32_t kDefaultUidMax = 60000;
// The server's answers the import tells apart.
constexpr int32_t kNoSuchName = 209;
constexpr int32_t kCreateRefused = 206;

const QString kImportGroup = QStringLiteral("Импортированные с NT пользователи");

// The built-in source. Its Enumerate returns kOk in every case, so the other result codes can only
// come from an installed source.
class VPasswdAccounts final : public VAccountSource
{
public:
    int Enumerate(QList<VLocalAccount> &accounts) override
    {
        uint32_t minimum = kDefaultUidMin;
        uint32_t maximum = kDefaultUidMax;
        ReadRegularUidRange(QStringLiteral("/etc/login.defs"), minimum, maximum);
        QList<VPasswdEntry> entries;
        // Rewinds the database, so that a second import in the same process starts from the first
        // entry again.
        setpwent();
        while (const passwd *entry = getpwent()) {
            // getpwent reuses its storage on the next call, so the strings are converted into
            // owned copies before the loop moves on.
            VPasswdEntry copy;
            copy.name = QString::fromLocal8Bit(entry->pw_name);
            copy.uid = entry->pw_uid;
            copy.gecos = QString::fromLocal8Bit(entry->pw_gecos ? entry->pw_gecos : "");
            copy.shell = QString::fromLocal8Bit(entry->pw_shell ? entry->pw_shell : "");
            entries.append(copy);
        }
        endpwent();
        accounts = RegularAccounts(entries, minimum, maximum);
        return kOk;
    }
};

void ErrorBox(const QString &text)
{
    AskUser(text, QString(), VMB::Ok | VMB::IconHand);
}

// The id of a user or group by name; 0 when there is none (a failed lookup
// says why, a missing name says nothing).
int32_t FindUserIdByName(VServerSession *session, const QString &name)
{
    VRequestStatus status;
    int32_t id = 0;
    if (session->FindUserByName(name, id, status))
        return id;
    // A missing name is an expected answer during an import and leads to creation, so only other
    // codes are shown.
    if (status.Code() != kNoSuchName)
        ErrorBox(status.GetText());
    return 0;
}

bool HasMembershipPair(const QList<VIdPair> &pairs, int32_t group, int32_t member)
{
    return std::any_of(pairs.begin(), pairs.end(),
                       [&](const VIdPair &pair) { return pair.GetFirst() == group && pair.GetSecond() == member; });
}

} // namespace

VHookSlot<VAccountSource *> &VAccountSource::Hook()
{
    static VHookSlot<VAccountSource *> slot;
    return slot;
}

// The fallback is a static object, so the returned pointer is never null and needs no deletion by
// the caller.
VAccountSource *VAccountSource::Instance()
{
    static VPasswdAccounts system;
    VAccountSource *source = Hook().Get();
    return source ? source : &system;
}

void VAccountSource::SetInstance(VAccountSource *source)
{
    Hook().Set(source);
}

void ReadRegularUidRange(const QString &loginDefs, uint32_t &minimum, uint32_t &maximum)
{
    // The defaults are set before the file is opened, so an unreadable file still leaves a usable
    // range.
    minimum = kDefaultUidMin;
    maximum = kDefaultUidMax;
    QFile file(loginDefs);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    // The name must start the line apart from spaces: "UID_MIN 500 # local" matches, while
    // "SYS_UID_MIN 100" and "#UID_MIN 500" do not.
    static const QRegularExpression line(QStringLiteral("^\\s*(UID_MIN|UID_MAX)\\s+(\\d+)\\s*(#.*)?$"));
    while (!file.atEnd()) {
        const QString text = QString::fromLocal8Bit(file.readLine()).trimmed();
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch())
            continue;
        bool ok = false;
        const uint32_t value = match.captured(2).toUInt(&ok);
        // A number too large for 32 bits is skipped and the earlier value stays. When a name
        // occurs twice, the last readable line wins.
        if (!ok)
            continue;
        if (match.captured(1) == QLatin1String("UID_MIN"))
            minimum = value;
        else
            maximum = value;
    }
}

QList<VLocalAccount> RegularAccounts(const QList<VPasswdEntry> &entries, uint32_t minimum, uint32_t maximum)
{
    QList<VLocalAccount> accounts;
    for (const VPasswdEntry &entry : entries) {
        // Both ends belong to the range: with 1000 and 60000, ids 1000 and 60000 stay, 999 and
        // 65534 go.
        if (entry.uid < minimum || entry.uid > maximum || entry.name.isEmpty())
            continue;
        // Only the last path part counts, so /sbin/nologin and /usr/sbin/nologin are treated
        // alike. An empty shell field passes.
        const QString shell = entry.shell.section(QLatin1Char('/'), -1);
        if (shell == QLatin1String("nologin") || shell == QLatin1String("false"))
            continue;
        const QStringList fields = entry.gecos.split(QLatin1Char(','));
        VLocalAccount account;
        account.name = entry.name;
        account.fullName = fields.value(0).trimmed();
        account.comment = fields.value(1).trimmed();
        // The last field may itself contain commas: "Ivan,,1,2,a,b" has six fields and an empty
        // second one, so the comment becomes "a,b".
        if (account.comment.isEmpty() && fields.size() > 4)
            account.comment = fields.mid(4).join(QLatin1Char(',')).trimmed();
        accounts.append(account);
    }
    return accounts;
}

int ImportLocalAccounts()
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session || !VAdmin::IsAdministratorSession())
        return 0;
    QList<VLocalAccount> accounts;
    const int result = VAccountSource::Instance()->Enumerate(accounts);
    if (result == VAccountSource::kAccessDenied) {
        AskUser(QStringLiteral("Access denied"), QString(), VMB::Ok);
        return 0;
    }
    if (result == VAccountSource::kInvalidComputerName) {
        AskUser(QStringLiteral("Computer name is invalid"), QString(), VMB::Ok);
        return 0;
    }
    // Only a notice: the import goes on with the accounts that were received.
    if (result == VAccountSource::kMoreData)
        AskUser(QStringLiteral("More data available"), QString(), VMB::Ok);

    QList<VUserListEntry> rows;
    QList<VIdPair> pairs;
    VRequestStatus status;
    if (!session->GetUsersAndGroups(rows, pairs, status)) {
        ErrorBox(status.GetText());
        return 0;
    }
    int32_t group = FindUserIdByName(session, kImportGroup);
    if (group == 0) {
        if (!session->CreateUserOrGroup(VAdmin::kTopLevel, kImportGroup, 1, group, status)) {
            ErrorBox(QStringLiteral("Ошибка при создании группы пользователей!\n%1").arg(status.GetText()));
            return 0;
        }
    }
    // Progress is sent as 1 with the total, 2 with the current index and 3 at the end. A return
    // after this point has to send 3 first, as the one inside the loop does.
    VClientContext *context = VClientContext::Instance();
    if (context)
        context->SetProgress(1, int32_t(accounts.size()));
    const auto failedUser = [](const QString &statusText, const QString &name) {
        ErrorBox(QStringLiteral("Ошибка при создании нового пользователя!\n%1\r\n {b}%2{n}")
                     .arg(EscapeMarkup(statusText), EscapeMarkup(name)));
    };
    for (int i = 0; i < accounts.size(); ++i) {
        if (context)
            context->SetProgress(2, i);
        const VLocalAccount &account = accounts.at(i);
        int32_t user = FindUserIdByName(session, account.name);
        // An unknown name is created directly inside the import group; a known user is only added
        // to it, and only when the fetched pairs lack that membership.
        if (user == 0) {
            if (!session->CreateUserOrGroup(group, account.name, 0, user, status)) {
                // This one refusal skips the account without a message; other codes are reported
                // before the loop goes on.
                if (status.Code() != kCreateRefused)
                    failedUser(status.GetText(), account.name);
                continue;
            }
        } else if (!HasMembershipPair(pairs, group, user)) {
            if (!session->AddGroupMember(user, VAdmin::kEveryoneGroup, group, status)) {
                failedUser(status.GetText(), account.name);
                continue;
            }
        }
        VUserInfo record;
        // Failing to read a user ends the whole import; accounts handled before it stay on the
        // server.
        if (!GetUserInfo(session, user, record, true)) {
            if (context)
                context->SetProgress(3, 0);
            return 0;
        }
        // These values are also written to users that already existed, replacing their priority,
        // connection limit, full name and description.
        VUserFields::SetPriority(record, 1);
        VUserFields::SetMaxConnections(record, 10);
        record.SetFullName(account.fullName);
        record.SetDescription(account.comment);
        const bool stored = session->SetUser(user, record, status);
        // Done whether or not the server took the record, so later reads do not rely on the cached
        // copy.
        InvalidateUserGroupCaches(user);
        if (!stored)
            ErrorBox(QStringLiteral("Ошибка при изменении свойств нового пользователя!\n%1").arg(status.GetText()));
    }
    if (context)
        context->SetProgress(3, 0);
    ClearGroupMembersCache();
    return 1;
}
