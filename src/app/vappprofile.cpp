/*
 * Keeps string entries under the current user's branch of the registry store, one key per section.
 * Each call builds the section's path and opens its own key, so nothing is cached between calls.
 * Only writing creates a section; reading, listing and deleting leave a missing one missing.
 */
#include "vappprofile.h"

#include "vprogramkey.h"

#include "vregkey.h"

namespace VAppProfile {
namespace {

QString SectionKey(const QString &section)
{
    return ProgramRegistryKey() + QLatin1Char('\\') + section;
}

} // namespace

QString GetProfileString(const QString &section, const QString &entry, const QString &def)
{
    VRegKey key;
    if (key.Open(VRegistry::CurrentUser, SectionKey(section), VRegistry::KeyRead) != VRegistry::Success)
        return def;
    QString value;
    // A failed read gives def just as a missing section does, so a caller cannot tell the two
    // apart.
    if (VRegistry::QueryString(key, entry, &value) != VRegistry::Success)
        return def;
    return value;
}

bool WriteProfileString(const QString &section, const QString &entry, const QString &value)
{
    VRegKey key;
    if (key.Create(VRegistry::CurrentUser, SectionKey(section), QString(), VRegistry::OptionNonVolatile,
                   VRegistry::KeyAllAccess)
        != VRegistry::Success)
        return false;
    return key.SetStringValue(value, entry) == VRegistry::Success;
}

bool DeleteProfileEntry(const QString &section, const QString &entry)
{
    VRegKey key;
    if (key.Open(VRegistry::CurrentUser, SectionKey(section), VRegistry::KeyAllAccess) != VRegistry::Success)
        return true;
    const LONG result = VRegistry::DeleteValue(key, entry);
    // An entry that was already absent counts as removed, so deleting twice succeeds both times.
    return result == VRegistry::Success || result == VRegistry::FileNotFound;
}

QStringList GetEntryNames(const QString &section)
{
    QStringList names;
    VRegKey key;
    if (key.Open(VRegistry::CurrentUser, SectionKey(section), VRegistry::KeyRead) != VRegistry::Success)
        return names;
    QString name;
    // Indexes run from 0 until the first call that fails, which ends the list.
    for (uint32_t index = 0; VRegistry::EnumValue(key, index, &name) == VRegistry::Success; ++index)
        names.append(name);
    return names;
}

} // namespace VAppProfile
