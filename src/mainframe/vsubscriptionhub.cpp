/*
 * Routes messages and commands through two separate tables, one keyed by message id and one by
 * command id. The five table messages arrive in HandleTableMessage, which picks the table and the
 * change; the two Forward methods read the tables and send. Both directions keep ids within 16
 * bits: table messages are cut to the low word, and forwarding refuses a larger id. Zero is never
 * a key, which leaves it free to mean the whole table when unsubscribing.
 */
#include "vsubscriptionhub.h"

#include "vclientmessages.h"

namespace {

// Keeps bits 0 to 15, so 0x18003 becomes 0x8003 and matches the key that forwarding looks up.
uint32_t LowWord(uint32_t value)
{
    return value & 0xFFFF;
}

} // namespace

bool VSubscriptionHub::HandleTableMessage(VMessageId id, VWParam wParam, VLParam lParam, VLResult &answer)
{
    if (id == 0)
        return false;
    if (const auto message = ReadMessage<&RWM_BOSSWINDOW_SUBSCRIBE_MESSAGE>(id, wParam, lParam))
        SubscribeMessage(LowWord(message->wParam), message->lParam);
    else if (const auto message = ReadMessage<&RWM_BOSSWINDOW_SUBSCRIBE_COMMAND>(id, wParam, lParam))
        SubscribeCommand(LowWord(message->wParam), message->lParam);
    else if (const auto message = ReadMessage<&RWM_BOSSWINDOW_UNSUBSCRIBE_MESSAGE>(id, wParam, lParam))
        UnsubscribeMessage(LowWord(message->wParam), message->lParam);
    else if (const auto message = ReadMessage<&RWM_BOSSWINDOW_UNSUBSCRIBE_COMMAND>(id, wParam, lParam))
        UnsubscribeCommand(LowWord(message->wParam), message->lParam);
    else if (const auto message = ReadMessage<&RWM_BOSSWINDOW_UNSUBSCRIBE_ALL>(id, wParam, lParam))
        UnsubscribeAll(message->lParam);
    else
        return false;
    answer = 1;
    return true;
}

// An id of 0 would mean "every message" to the table underneath; as a
// subscription it has never matched anything, so it is not entered.
void VSubscriptionHub::SubscribeMessage(uint32_t id, VMessageTarget *subscriber)
{
    if (id != 0 && subscriber)
        m_messages.Subscribe(id & 0xFFFF, VMessageTargetRef(subscriber));
}

void VSubscriptionHub::SubscribeCommand(uint32_t id, VMessageTarget *subscriber)
{
    if (id != 0 && subscriber)
        m_commands.Subscribe(id & 0xFFFF, VMessageTargetRef(subscriber));
}

void VSubscriptionHub::UnsubscribeMessage(uint32_t id, VMessageTarget *subscriber)
{
    if (!subscriber)
        return;
    // Cut before the test for zero, so a value whose low word is 0 also takes the branch that
    // removes every entry of the subscriber.
    id &= 0xFFFF;
    if (id == 0)
        m_messages.UnsubscribeAll(VMessageTargetRef(subscriber));
    else
        m_messages.Unsubscribe(id, VMessageTargetRef(subscriber));
}

void VSubscriptionHub::UnsubscribeCommand(uint32_t id, VMessageTarget *subscriber)
{
    if (!subscriber)
        return;
    id &= 0xFFFF;
    if (id == 0)
        m_commands.UnsubscribeAll(VMessageTargetRef(subscriber));
    else
        m_commands.Unsubscribe(id, VMessageTargetRef(subscriber));
}

void VSubscriptionHub::UnsubscribeAll(VMessageTarget *subscriber)
{
    // Id 0 selects the remove-everything branch in each table; with a null subscriber both calls
    // return at once.
    UnsubscribeMessage(0, subscriber);
    UnsubscribeCommand(0, subscriber);
}

bool VSubscriptionHub::ForwardMessage(VMessageId id, VWParam wParam, VLParam lParam, VLResult &answer)
{
    if (id == 0 || id > 0xFFFF)
        return false; // only ids that fit a table entry can have subscribers
    int delivered = 0;
    const VLResult last = m_messages.Forward(id, wParam, lParam, &delivered);
    // The count decides, not the answer, because 0 can be a genuine answer of a subscriber.
    if (delivered == 0)
        return false;
    answer = last;
    return true;
}

bool VSubscriptionHub::ForwardCommand(int commandId, VLParam lParam)
{
    // An accelerator's 0x10000 must already be stripped: 0x18003 is above the limit and would be
    // refused.
    if (commandId <= 0 || commandId > 0xFFFF)
        return false;
    // The command table is keyed by command id, but what its subscribers
    // receive is the command message with the bare id.
    int delivered = 0;
    const VWindowMessage command = MakeMessage<&kWmCommand>(VWParam(commandId), lParam);
    m_commands.ForwardAs(VMessageId(commandId), command.id, command.wParam, command.lParam, &delivered);
    return delivered != 0;
}

int VSubscriptionHub::CommandSubscriptionCount(int commandId) const
{
    // The same range as in ForwardCommand, so an id that cannot be forwarded is not reported as
    // enabled.
    if (commandId <= 0 || commandId > 0xFFFF)
        return 0;
    return m_commands.SubscriptionCount(VMessageId(commandId));
}
