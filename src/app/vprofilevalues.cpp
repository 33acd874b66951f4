/*
 * Stores integers as decimal text in a profile file and reads text back with a length limit.
 */
#include "vprofilevalues.h"

#include "vinifile.h"

bool WritePrivateProfileInt(const QString &section, const QString &key, int32_t value, const QString &file)
{
    return VProfile::WriteString(file, section, key, QString::number(value));
}

int ReadPrivateProfileText(const QString &section, const QString &key, const QString &def, QString *target,
                           const QString &file)
{
    // The default is cut too: 300 characters become 259.
    const QString value = VProfile::GetString(file, section, key, def).left(259);
    if (target)
        *target = value;
    return int(value.size());
}
