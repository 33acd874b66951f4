#pragma once

#include "vserverpolicy.h"

#include <QHash>
#include <QString>

#include <mutex>

// Counts the connections of every client address, so one address cannot
// take the slots every other client needs. Safe to call from any thread.
class VConnectionLimits
{
public:
    explicit VConnectionLimits(const VServerPolicy &policy) : m_policy(policy) {}

    // A new connection from address: true when it may be served (and is
    // then counted as not logged in), false when the address holds its
    // share already.
    bool Admit(const QString &address);
    // The connection logged in: it no longer counts as a stranger.
    void LoggedIn(const QString &address);
    // The connection ended; loggedIn tells how it was counted.
    void Release(const QString &address, bool loggedIn);

    int Connections(const QString &address) const;

private:
    struct Count
    {
        int all = 0;
        int strangers = 0;
    };

    const VServerPolicy &m_policy;
    mutable std::mutex m_mutex;
    QHash<QString, Count> m_counts;
};
