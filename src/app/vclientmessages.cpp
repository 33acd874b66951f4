/*
 * Expands the one message list three times, into id variables, their registration and their names,
 * so the three keep the same entries and order.
 */
#include "vclientmessages.h"

#include <mutex>

#define TESSIVO_DEFINE_CLIENT_MESSAGE(name, wParamType, lParamType) VMessageId name = 0;
TESSIVO_CLIENT_MESSAGES(TESSIVO_DEFINE_CLIENT_MESSAGE)
#undef TESSIVO_DEFINE_CLIENT_MESSAGE

void RegisterClientMessages()
{
    static std::once_flag once;
    // A second thread arriving during registration waits here until the ids are filled.
    std::call_once(once, [] {
#define TESSIVO_REGISTER_CLIENT_MESSAGE(name, wParamType, lParamType) name = VWindowMessages::Register(QStringLiteral(#name));
        TESSIVO_CLIENT_MESSAGES(TESSIVO_REGISTER_CLIENT_MESSAGE)
#undef TESSIVO_REGISTER_CLIENT_MESSAGE
    });
}

QStringList ClientMessageNames()
{
    return {
#define TESSIVO_NAME_CLIENT_MESSAGE(name, wParamType, lParamType) QStringLiteral(#name),
        TESSIVO_CLIENT_MESSAGES(TESSIVO_NAME_CLIENT_MESSAGE)
#undef TESSIVO_NAME_CLIENT_MESSAGE
    };
}
