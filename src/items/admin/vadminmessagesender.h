#pragma once

#include "vhooks.h"

#include <QList>

#include <cstdint>
#include <functional>

class QWidget;

// "Отправить сообщение..." of the administration tree and list: opens the
// message window addressed to the given users and groups. The message
// windows register it at start-up; while none is registered the command
// does nothing.
using VAdminMessageSender = std::function<void(QWidget *parent, const QList<int32_t> &ids)>;
VHookSlot<VAdminMessageSender> &AdminMessageSenderHook();
void SetAdminMessageSender(VAdminMessageSender sender);
VAdminMessageSender AdminMessageSender();
