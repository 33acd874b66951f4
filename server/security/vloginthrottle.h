#pragma once

#include "vserverpolicy.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// Slows password guessing down for the whole server, not per connection:
// reconnecting does not start a fresh count. Failures are counted per account
// and client address together: past a few of them each further attempt of
// that address on that account must wait, twice as long as the last, and
// after many it is locked out for a short while. Other addresses keep logging
// in to the account; the failures of all addresses together only slow its
// logins down by a few seconds at most, so a guesser cannot lock the real user
// out. A successful login clears its own address's count and the account's,
// and a quiet spell forgets old failures, so nobody is kept out for long.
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
    // Milliseconds an attempt that may be tried is held back because the
    // account failed from anywhere lately; never more than the policy's
    // maxAccountDelayMs.
    int DelayMs(const QString &account) { return DelayMs(account, Now()); }
    int DelayMs(const QString &account, Clock::time_point now);
    // Holds the calling connection back for milliseconds, or less once the
    // server stops.
    void Pause(int milliseconds);
    // While stopping, every pause, now or later, ends at once.
    void SetStopping(bool stopping);

    struct Failure
    {
        // The first failure of a burst of this address on this account:
        // the one worth a line in the work log.
        bool startsBurst = false;
        // This failure locked the address out of the account.
        bool locks = false;
        // Failures of this address on this account.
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
    // The wait left after a record's failures: doubling up to cap, and the
    // lock-out after many when locking.
    int WaitOf(const Record &record, Clock::time_point now, int64_t cap, bool locking) const;
    void Forget(QHash<QString, Record> &records, Clock::time_point now);
    static QString AccountKey(const QString &account) { return account.trimmed().toCaseFolded(); }
    static QString PairKey(const QString &address, const QString &account)
    {
        return address + QLatin1Char('\n') + AccountKey(account);
    }

    const VServerPolicy &m_policy;
    std::mutex m_mutex;
    QHash<QString, Record> m_pairs; // address + account
    QHash<QString, Record> m_accounts;
    QHash<QString, Clock::time_point> m_bursts; // address + account -> last failure
    std::function<Clock::time_point()> m_clock;
    std::condition_variable m_interrupted;
    bool m_stopping = false;
};
