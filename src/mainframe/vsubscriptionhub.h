#pragma once

#include "vmessagesubscriptions.h"
#include "vtypedmessages.h"

#include <cstdint>

// Standard message ids the hub carries besides the registered ones: a menu,
// tool bar or accelerator command (wParam = command id) and a timer tick
// (wParam = timer id).
inline constexpr VMessageId kWmCommand = 0x0111;
inline constexpr VMessageId kWmTimer = 0x0113;

// lParam of a command is handed on untouched; nothing reads it.
template <>
struct VMessagePayload<&kWmCommand>
{
    using WParam = VWParam; // the command id, plus 0x10000 when an accelerator sent it
    using LParam = VLParam;
};

template <>
struct VMessagePayload<&kWmTimer>
{
    using WParam = int;
    using LParam = VNoParam;
};

// The main window's subscription tables: windows subscribe to a registered
// message id or a command id, and the main window forwards each such message
// or command to every live subscriber, newest subscription first. The sender
// sees the answer of the oldest live subscriber. Subscribers are message
// targets; a target that is destroyed without unsubscribing is dropped the
// next time a message or command it subscribed to passes.
//
// The five table messages carry the subscriber as a VMessageTarget pointer in
// lParam and the id in the low 16 bits of wParam; unsubscribing with id 0
// removes every id of that subscriber from the table.
class VSubscriptionHub
{
public:
    // Handles the five table messages; false for any other id. Their answer is
    // always 1, whatever they did.
    bool HandleTableMessage(VMessageId id, VWParam wParam, VLParam lParam, VLResult &answer);

    void SubscribeMessage(uint32_t id, VMessageTarget *subscriber);
    void SubscribeCommand(uint32_t id, VMessageTarget *subscriber);
    void UnsubscribeMessage(uint32_t id, VMessageTarget *subscriber);
    void UnsubscribeCommand(uint32_t id, VMessageTarget *subscriber);
    void UnsubscribeAll(VMessageTarget *subscriber);

    // Sends the message to its live subscribers over a snapshot of the table,
    // so a subscriber may subscribe or unsubscribe while it is served. False
    // when nobody received it; answer is then left alone.
    bool ForwardMessage(VMessageId id, VWParam wParam, VLParam lParam, VLResult &answer);
    // Sends kWmCommand (bare command id, lParam) to the live subscribers of
    // the command; answers are ignored. False when nobody received it.
    bool ForwardCommand(int commandId, VLParam lParam);
    // Entries for the command, dead or alive: each one enables it.
    int CommandSubscriptionCount(int commandId) const;

    int MessageEntries() const { return m_messages.Count(); }
    int CommandEntries() const { return m_commands.Count(); }

private:
    VMessageSubscriptions m_messages;
    VMessageSubscriptions m_commands;
};
