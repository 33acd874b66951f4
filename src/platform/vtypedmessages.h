#pragma once

#include "vwindowmessages.h"

#include <optional>
#include <type_traits>

// Typed payloads of window messages. Every message id is declared once with
// the types its two parameters carry (VMessagePayload below, specialised
// beside the id); senders build the message and handlers read it through
// these helpers, so a sender and a handler cannot disagree on what a
// parameter holds: passing or reading another type does not compile.
//
// A message is named by the address of its id variable (&RWM_GOTO_OBJECT),
// because registered ids are only known at run time.

// A parameter the message does not use; it travels as 0.
struct VNoParam
{
    bool operator==(const VNoParam &) const = default;
};

// The declaration of one message: using WParam = ...; using LParam = ...;
// Either may be VNoParam, an integer or enum type, or a pointer.
template <const VMessageId *Id>
struct VMessagePayload;

// What a handler answers: a number, unless the message declares another type
// beside its id (a pointer to an object the receiver owns).
template <const VMessageId *Id>
struct VMessageAnswer
{
    using Type = VLResult;
};

template <const VMessageId *Id>
using VMessageWParam = typename VMessagePayload<Id>::WParam;
template <const VMessageId *Id>
using VMessageLParam = typename VMessagePayload<Id>::LParam;

// A message with its parameters packed, for the wrappers that pass messages
// on (the frame's broadcast, a window's notification of its owner).
struct VWindowMessage
{
    VMessageId id = 0;
    VWParam wParam = 0;
    VLParam lParam = 0;
};

// The parameters of a message as its declaration types them.
template <const VMessageId *Id>
struct VMessageArguments
{
    VMessageWParam<Id> wParam;
    VMessageLParam<Id> lParam;
};

namespace VMessageCodec {

template <typename T>
inline constexpr bool kCarriable = std::is_same_v<T, VNoParam> || std::is_integral_v<T> || std::is_enum_v<T> ||
                                   std::is_pointer_v<T>;

// The one place where a parameter becomes a machine word and back.
template <typename Word, typename T>
Word Pack(T value)
{
    static_assert(kCarriable<T>, "a message parameter is a number, an enum, a pointer or nothing");
    if constexpr (std::is_same_v<T, VNoParam>)
        return 0;
    else if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<Word>(value);
    else
        return static_cast<Word>(value);
}

template <typename T, typename Word>
T Unpack(Word word)
{
    static_assert(kCarriable<T>, "a message parameter is a number, an enum, a pointer or nothing");
    if constexpr (std::is_same_v<T, VNoParam>)
        return VNoParam{};
    else if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(word);
    else
        return static_cast<T>(word);
}

} // namespace VMessageCodec

// The message with its parameters. A message whose wParam is unused takes its
// lParam alone.
template <const VMessageId *Id>
VWindowMessage MakeMessage(VMessageWParam<Id> wParam = {}, VMessageLParam<Id> lParam = {})
{
    return {*Id, VMessageCodec::Pack<VWParam>(wParam), VMessageCodec::Pack<VLParam>(lParam)};
}

template <const VMessageId *Id>
    requires std::is_same_v<VMessageWParam<Id>, VNoParam> && (!std::is_same_v<VMessageLParam<Id>, VNoParam>)
VWindowMessage MakeMessage(VMessageLParam<Id> lParam)
{
    return MakeMessage<Id>(VNoParam{}, lParam);
}

// The parameters of a received message when it is any of the given ones,
// which all carry the same payload (a handler that treats several messages
// alike reads them in one step).
template <const VMessageId *First, const VMessageId *...Others>
    requires((std::is_same_v<VMessageWParam<First>, VMessageWParam<Others>>
              && std::is_same_v<VMessageLParam<First>, VMessageLParam<Others>>) && ...)
std::optional<VMessageArguments<First>> ReadAnyMessage(VMessageId id, VWParam wParam, VLParam lParam)
{
    if (id == 0 || !(id == *First || ((id == *Others) || ...)))
        return std::nullopt;
    return VMessageArguments<First>{VMessageCodec::Unpack<VMessageWParam<First>>(wParam),
                                    VMessageCodec::Unpack<VMessageLParam<First>>(lParam)};
}

// The parameters of a received message when it is this message (and the id
// is registered); nothing otherwise. Handlers test and read in one step:
//     if (const auto message = ReadMessage<&RWM_GOTO_OBJECT>(id, wParam, lParam))
template <const VMessageId *Id>
std::optional<VMessageArguments<Id>> ReadMessage(VMessageId id, VWParam wParam, VLParam lParam)
{
    return ReadAnyMessage<Id>(id, wParam, lParam);
}

// The handler's answer as the message declares it, and the sender's reading of it.
template <const VMessageId *Id>
VLResult MakeAnswer(typename VMessageAnswer<Id>::Type value)
{
    return VMessageCodec::Pack<VLResult>(value);
}

template <const VMessageId *Id>
typename VMessageAnswer<Id>::Type ReadAnswer(VLResult answer)
{
    return VMessageCodec::Unpack<typename VMessageAnswer<Id>::Type>(answer);
}

inline VLResult SendMessageTo(const VMessageTargetRef &target, const VWindowMessage &message)
{
    return VWindowMessages::Send(target, message.id, message.wParam, message.lParam);
}

inline bool PostMessageTo(const VMessageTargetRef &target, const VWindowMessage &message)
{
    return VWindowMessages::Post(target, message.id, message.wParam, message.lParam);
}

// Delivers the message to a target at once, on this thread (the frame's own
// windows calling each other's procedure).
inline VLResult DeliverMessage(VMessageTarget &target, const VWindowMessage &message)
{
    return target.HandleWindowMessage(message.id, message.wParam, message.lParam);
}

template <const VMessageId *Id, typename... Parameters>
VLResult SendTyped(const VMessageTargetRef &target, Parameters &&...parameters)
    requires requires { MakeMessage<Id>(std::forward<Parameters>(parameters)...); }
{
    return SendMessageTo(target, MakeMessage<Id>(std::forward<Parameters>(parameters)...));
}

template <const VMessageId *Id, typename... Parameters>
bool PostTyped(const VMessageTargetRef &target, Parameters &&...parameters)
    requires requires { MakeMessage<Id>(std::forward<Parameters>(parameters)...); }
{
    return PostMessageTo(target, MakeMessage<Id>(std::forward<Parameters>(parameters)...));
}
