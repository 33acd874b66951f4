#pragma once

#include "vnamerules.h"

namespace VNameRules {

// Throw a VServerError (code 204 for names, 100 for passwords) carrying both
// texts.
void RequireUserName(const QString &name);
void RequirePassword(const QString &password);

} // namespace VNameRules
