#pragma once

#include <QString>
#include <QStringList>

// The application's profile in the registry store: one key per section
// below the program's per-profile key, one string value per entry. Column
// layouts and named presets of lists live here.
namespace VAppProfile {

// The entry's text; def when the section or the entry is missing.
QString GetProfileString(const QString &section, const QString &entry, const QString &def = QString());
// Writes the entry, creating the section; false when the store refuses.
bool WriteProfileString(const QString &section, const QString &entry, const QString &value);
// Removes one entry; true when it is gone afterwards.
bool DeleteProfileEntry(const QString &section, const QString &entry);
// The entry names of a section in stored order.
QStringList GetEntryNames(const QString &section);

} // namespace VAppProfile
