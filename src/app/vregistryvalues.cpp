/*
 * Creates volatile registry keys and reads default values for the program's registrations.
 */
#include "vregistryvalues.h"

#include "vregkey.h"

namespace {

constexpr qsizetype kValueChars = 259;

} // namespace

LONG CreateVolatileKey(VRegKey &key, HKEY parent, const QString &subKey, uint32_t *disposition)
{
    // Volatile keys are not kept, so whatever is stored here must be written again at each start.
    return key.Create(parent, subKey, QString(), VRegistry::OptionVolatile, VRegistry::KeyAllAccess, disposition);
}

QString ReadDefaultValue(HKEY parent, const QString &subKey, bool *ok)
{
    VRegKey key;
    QString value;
    *ok = key.Open(parent, subKey, VRegistry::KeyRead) == VRegistry::Success
        && VRegistry::QueryString(key, QString(), &value) == VRegistry::Success;
    // If the key did not open, the value is still empty here.
    return value.left(kValueChars);
}
