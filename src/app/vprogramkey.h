#pragma once

#include "vregistry.h"

#include <QString>

// The program's own key under HKEY_CURRENT_USER (the per-profile key), set at
// start-up.
void SetProgramRegistryKey(const QString &keyPath);
QString ProgramRegistryKey();
// Deletes a subkey, with everything below it, of the program's key; answers 0.
LONG DeleteRegistrySection(const QString &subKey);

