#pragma once

#include "vwindowmessages.h"

#include <QList>

// The subscription list of a hub window: windows subscribe to a message id
// (0 for every message) and the hub forwards each message to its subscribers,
// newest subscription first. The main window keeps one list for registered
// messages and one for command ids. Used on the user-interface thread only.
class VMessageSubscriptions
{
public:
    void Subscribe(VMessageId id, const VMessageTargetRef &subscriber);
    // Removes the subscriptions of this subscriber to id (to 0 only: the
    // subscription to every message).
    void Unsubscribe(VMessageId id, const VMessageTargetRef &subscriber);
    void UnsubscribeAll(const VMessageTargetRef &subscriber);

    // True when a live subscriber would receive id.
    bool HasSubscribers(VMessageId id) const;
    // Subscriptions made to exactly this id, including those whose target is
    // gone but has not been dropped yet (command enabling counts them).
    int SubscriptionCount(VMessageId id) const;

    // Sends the message unchanged to every live subscriber of id (or of all
    // messages), newest subscription first, and drops the subscriptions of
    // targets that are gone on the way. The answer is the last subscriber's,
    // 0 when nobody received it; delivered (when given) counts the calls made.
    // A subscriber may change the list from its handler: the ones added
    // during the call do not receive this message, the ones removed during it
    // no longer do. Only the gone subscriptions this message would have
    // reached are dropped: others wait until their own message passes.
    VLResult Forward(VMessageId id, VWParam wParam, VLParam lParam, int *delivered = nullptr)
    {
        return ForwardAs(id, id, wParam, lParam, delivered);
    }
    // The same for the subscribers of key, who receive message id instead (a
    // table of command ids whose subscribers receive the command message).
    VLResult ForwardAs(VMessageId key, VMessageId id, VWParam wParam, VLParam lParam, int *delivered = nullptr);

    int Count() const { return int(m_entries.size()); }

private:
    struct Entry
    {
        VMessageId id = 0;
        VMessageTargetRef subscriber;
        quint64 serial = 0;
    };
    bool Contains(quint64 serial) const;
    void DropDead(VMessageId id);

    QList<Entry> m_entries; // oldest first
    quint64 m_nextSerial = 1;
};
