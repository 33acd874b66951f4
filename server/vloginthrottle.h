#pragma once

#include "vserverpolicy.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <mutex>

// Slows password guessing down for the whole server, not per connection:
// reconnecting does not start a fresh count. Failures are counted per client
// address and per account name; past a few of them each further attempt must
// wait, twice as long as the last, and after many the key is locked for a
// short while. A successful login clears its account and its address, and a
// quiet spell forgets old failures, so nobody is kept out for long.
// Safe to call from any thread.
class VLoginThrottle
{
public:
    using Clock = std::chrono::steady_clock;

    explicit VLoginThrottle(const VServerPolicy &policy) : m_policy(policy) {}

    // Milliseconds before an attempt for account from address may be tried;
    // 0 when it may be tried now.
    int WaitMs(const QString &address, const QString &account) { return WaitMs(address, account, Now()); }
    int WaitMs(const QString &address, const QString &account, Clock::time_point now);

    struct Failure
    {
        // The first failure of a burst of this address on this account:
        // the one worth a line in the work log.
        bool startsBurst = false;
        // This failure locked the account or the address.
        bool locks = false;
        int failures = 0;
    };
    Failure Failed(const QString &address, const QString &account) { return Failed(address, account, Now()); }
    Failure Failed(const QString &address, const QString &account, Clock::time_point now);
    void Succeeded(const QString &address, const QString &account);

    // Replaces the clock (tests that step through the waits); null restores it.
    void SetClock(std::function<Clock::time_point()> clock);

private:
    struct Record
    {
        int failures = 0;
        Clock::time_point last;
    };

    Clock::time_point Now();
    int WaitOf(const Record &record, Clock::time_point now) const;
    void Forget(QHash<QString, Record> &records, Clock::time_point now);
    static QString AccountKey(const QString &account) { return account.trimmed().toCaseFolded(); }

    const VServerPolicy &m_policy;
    std::mutex m_mutex;
    QHash<QString, Record> m_addresses;
    QHash<QString, Record> m_accounts;
    QHash<QString, Clock::time_point> m_bursts; // address + account -> last failure
    std::function<Clock::time_point()> m_clock;
};
