/*
 * Holds the registry path shared by the program's settings code and deletes sections below it.
 */
#include "vprogramkey.h"

#include "vregkey.h"

namespace {

QString &ProgramKey()
{
    static QString key = QStringLiteral("Software\\Orvant\\Tessivo ver 2\\Client");
    return key;
}

} // namespace

void SetProgramRegistryKey(const QString &keyPath)
{
    ProgramKey() = keyPath;
}

QString ProgramRegistryKey()
{
    return ProgramKey();
}

LONG DeleteRegistrySection(const QString &subKey)
{
    VRegKey key;
    // If the key can't be opened nothing is deleted, and the answer is still 0.
    if (key.Open(VRegistry::CurrentUser, ProgramKey(), VRegistry::KeyAllAccess) == VRegistry::Success)
        key.DeleteKeyTree(subKey);
    return 0;
}
