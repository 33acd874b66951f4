#pragma once

#include <QString>

// The shell registration of the two order file types: ".KZA" ("KZAFile",
// "Заказ автотранспорта") and ".KZA1" ("KZAFile1", "Заказ курьера"). Writes
// the type keys of the registry store and, for the desktop, a MIME type and
// a desktop entry per type in the user's data folder, the vehicle type
// first. A failing step ends the registration of that type silently.
// Nothing in the program calls it at start-up or from a command.
void RegisterOrderFileTypes();

// The data folder the desktop files go into (tests point it elsewhere through
// XDG_DATA_HOME), and the files of one type there.
QString OrderTypeMimePackagePath(const QString &typeName);
QString OrderTypeDesktopEntryPath(const QString &typeName);
