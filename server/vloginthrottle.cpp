/*
 * Keeps failure counts by address and by folded account name and turns them into a wait. A login
 * asks WaitMs first, then reports its outcome through Failed or Succeeded; each of these holds
 * m_mutex while it works. WaitMs and Failed take the time as an argument, so one call uses a
 * single instant throughout.
 */
#include "vloginthrottle.h"

#include <algorithm>

namespace {

using Ms = std::chrono::milliseconds;

} // namespace

// Locks m_mutex itself, so it must be called before the overloads that take a time acquire the
// lock; the mutex is not recursive.
VLoginThrottle::Clock::time_point VLoginThrottle::Now()
{
    std::lock_guard lock(m_mutex);
    return m_clock ? m_clock() : Clock::now();
}

void VLoginThrottle::SetClock(std::function<Clock::time_point()> clock)
{
    std::lock_guard lock(m_mutex);
    m_clock = std::move(clock);
}

int VLoginThrottle::WaitOf(const Record &record, Clock::time_point now) const
{
    if (record.failures < m_policy.freeFailures)
        return 0;
    int64_t wait;
    if (record.failures >= m_policy.lockoutFailures) {
        wait = m_policy.lockoutMs;
    } else {
        // With freeFailures 3, firstDelayMs 1000 and maxDelayMs 30000, the 5th failure gives 1000
        // << 2 = 4000 ms, and 1500 ms later 2500 remain. The cap of 30 keeps the shift within 64
        // bits.
        const int doublings = std::min(record.failures - m_policy.freeFailures, 30);
        wait = std::min<int64_t>(int64_t(m_policy.firstDelayMs) << doublings, m_policy.maxDelayMs);
    }
    const int64_t passed = std::chrono::duration_cast<Ms>(now - record.last).count();
    return passed >= wait ? 0 : static_cast<int>(wait - passed);
}

void VLoginThrottle::Forget(QHash<QString, Record> &records, Clock::time_point now)
{
    // Failures older than twice the longest wait say nothing about a guesser
    // still at work.
    const Ms memory(2 * std::max(m_policy.lockoutMs, m_policy.maxDelayMs));
    for (auto it = records.begin(); it != records.end();) {
        if (now - it->last > memory)
            it = records.erase(it);
        else
            ++it;
    }
}

int VLoginThrottle::WaitMs(const QString &address, const QString &account, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    Forget(m_addresses, now);
    Forget(m_accounts, now);
    int wait = 0;
    if (const auto it = m_addresses.constFind(address); it != m_addresses.cend())
        wait = std::max(wait, WaitOf(*it, now));
    if (const auto it = m_accounts.constFind(AccountKey(account)); it != m_accounts.cend())
        wait = std::max(wait, WaitOf(*it, now));
    return wait;
}

VLoginThrottle::Failure VLoginThrottle::Failed(const QString &address, const QString &account, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    Failure failure;
    Record &byAddress = m_addresses[address];
    Record &byAccount = m_accounts[AccountKey(account)];
    ++byAddress.failures;
    ++byAccount.failures;
    byAddress.last = now;
    byAccount.last = now;
    failure.failures = std::max(byAddress.failures, byAccount.failures);
    // Equality, not >=, marks only the failure that reaches the limit, though later ones still
    // wait lockoutMs.
    failure.locks = byAddress.failures == m_policy.lockoutFailures || byAccount.failures == m_policy.lockoutFailures;

    const QString burst = address + QLatin1Char('\n') + AccountKey(account);
    const Ms quiet(std::max(m_policy.lockoutMs, m_policy.maxDelayMs));
    const auto last = m_bursts.constFind(burst);
    // Judged before the insert below overwrites the pair's last time.
    failure.startsBurst = last == m_bursts.cend() || now - *last > quiet;
    m_bursts.insert(burst, now);
    // Pairs are not aged on each call as the records are; only a large table is swept.
    if (m_bursts.size() > 100000) {
        for (auto it = m_bursts.begin(); it != m_bursts.end();)
            it = now - *it > quiet ? m_bursts.erase(it) : std::next(it);
    }
    return failure;
}

void VLoginThrottle::Succeeded(const QString &address, const QString &account)
{
    std::lock_guard lock(m_mutex);
    m_addresses.remove(address);
    m_accounts.remove(AccountKey(account));
    m_bursts.remove(address + QLatin1Char('\n') + AccountKey(account));
}
