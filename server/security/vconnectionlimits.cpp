/*
 * Keeps two counts per address under one mutex: all open connections, and those among them not yet
 * logged in. Admit raises both, LoggedIn lowers the second, and Release ends what a successful
 * Admit began.
 */
#include "vconnectionlimits.h"

bool VConnectionLimits::Admit(const QString &address)
{
    std::lock_guard lock(m_mutex);
    Count &count = m_counts[address];
    if (count.all >= m_policy.maxPerAddress || count.strangers >= m_policy.maxUnauthenticatedPerAddress) {
        // The lookup above has just inserted an empty entry, which a refusal under a zero limit
        // would otherwise leave behind.
        if (count.all == 0)
            m_counts.remove(address);
        return false;
    }
    ++count.all;
    ++count.strangers;
    return true;
}

void VConnectionLimits::LoggedIn(const QString &address)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_counts.find(address);
    if (it != m_counts.end() && it->strangers > 0)
        --it->strangers;
}

void VConnectionLimits::Release(const QString &address, bool loggedIn)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_counts.find(address);
    if (it == m_counts.end())
        return;
    --it->all;
    if (!loggedIn && it->strangers > 0)
        --it->strangers;
    if (it->all <= 0)
        m_counts.erase(it);
}

int VConnectionLimits::Connections(const QString &address) const
{
    std::lock_guard lock(m_mutex);
    return m_counts.value(address).all;
}
