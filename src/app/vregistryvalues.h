#pragma once

#include "vregistry.h"

#include <QString>

#include <cstdint>

class VRegKey;

// Small reads and writes of the registry store that the program's
// registrations share.

// Creates or opens a volatile key: it lives until the program ends and is
// made again at every start.
LONG CreateVolatileKey(VRegKey &key, HKEY parent, const QString &subKey, uint32_t *disposition = nullptr);
// The default value of a key, cut to the length a Windows value buffer holds;
// ok tells whether the key and the value were there.
QString ReadDefaultValue(HKEY parent, const QString &subKey, bool *ok);
