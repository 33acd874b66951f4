/*
 * Keeps failures in two tables, one per address and account and one per account, with a third
 * remembering when each pair last failed. WaitMs and DelayMs turn the first two into waiting
 * times, Failed feeds all three, and Succeeded clears the entries of its own address and account.
 * One mutex guards the tables, the clock and the stop flag.
 */
#include "vloginthrottle.h"

#include <algorithm>

namespace {

using Ms = std::chrono::milliseconds;

} // namespace

VLoginThrottle::Clock::time_point VLoginThrottle::Now()
{
    // The lock is gone again before the overload that takes a time locks the same mutex, which is
    // not recursive.
    std::lock_guard lock(m_mutex);
    return m_clock ? m_clock() : Clock::now();
}

void VLoginThrottle::SetClock(std::function<Clock::time_point()> clock)
{
    std::lock_guard lock(m_mutex);
    m_clock = std::move(clock);
}

int VLoginThrottle::WaitOf(const Record &record, Clock::time_point now, int64_t cap, bool locking) const
{
    if (record.failures < m_policy.freeFailures)
        return 0;
    int64_t wait;
    if (locking && record.failures >= m_policy.lockoutFailures) {
        wait = m_policy.lockoutMs;
    } else {
        // With 3 free failures and a first delay of 1000 ms, the third failure costs 1000, the
        // fourth 2000 and the fifth 4000, up to cap. The limit of 30 keeps the shift inside 64
        // bits.
        const int doublings = std::min(record.failures - m_policy.freeFailures, 30);
        wait = std::min<int64_t>(int64_t(m_policy.firstDelayMs) << doublings, cap);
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
    Forget(m_pairs, now);
    // A find, not operator[], so merely asking does not create a record.
    const auto it = m_pairs.constFind(PairKey(address, account));
    return it == m_pairs.cend() ? 0 : WaitOf(*it, now, m_policy.maxDelayMs, true);
}

int VLoginThrottle::DelayMs(const QString &account, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    Forget(m_accounts, now);
    const auto it = m_accounts.constFind(AccountKey(account));
    return it == m_accounts.cend() ? 0 : WaitOf(*it, now, std::min(m_policy.maxAccountDelayMs, m_policy.maxDelayMs), false);
}

void VLoginThrottle::Pause(int milliseconds)
{
    std::unique_lock lock(m_mutex);
    // Waiting releases the mutex, so other logins go on meanwhile. The predicate ignores spurious
    // wake-ups and returns at once when stopping was set beforehand.
    m_interrupted.wait_for(lock, Ms(std::max(milliseconds, 0)), [this] { return m_stopping; });
}

void VLoginThrottle::SetStopping(bool stopping)
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = stopping;
    }
    m_interrupted.notify_all();
}

VLoginThrottle::Failure VLoginThrottle::Failed(const QString &address, const QString &account, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    Failure failure;
    const QString pair = PairKey(address, account);
    Record &byPair = m_pairs[pair];
    Record &byAccount = m_accounts[AccountKey(account)];
    ++byPair.failures;
    ++byAccount.failures;
    byPair.last = now;
    byAccount.last = now;
    failure.failures = byPair.failures;
    // Equality, so only the failure that reaches the limit reports the lock, not those after it.
    failure.locks = byPair.failures == m_policy.lockoutFailures;

    const Ms quiet(std::max(m_policy.lockoutMs, m_policy.maxDelayMs));
    const auto last = m_bursts.constFind(pair);
    // Must be read before the insert below overwrites the previous failure's time.
    failure.startsBurst = last == m_bursts.cend() || now - *last > quiet;
    m_bursts.insert(pair, now);
    // Forget does not cover this table; sweeping it only when large spares each failure a full
    // pass.
    if (m_bursts.size() > 100000) {
        for (auto it = m_bursts.begin(); it != m_bursts.end();)
            it = now - *it > quiet ? m_bursts.erase(it) : std::next(it);
    }
    return failure;
}

void VLoginThrottle::Succeeded(const QString &address, const QString &account)
{
    std::lock_guard lock(m_mutex);
    const QString pair = PairKey(address, account);
    m_pairs.remove(pair);
    m_accounts.remove(AccountKey(account));
    m_bursts.remove(pair);
}
