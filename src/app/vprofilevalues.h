#pragma once

#include <QString>

#include <cstdint>

// One-line profile access of the dialogs.
bool WritePrivateProfileInt(const QString &section, const QString &key, int32_t value, const QString &file);
// Reads at most 260 characters; returns the length read.
int ReadPrivateProfileText(const QString &section, const QString &key, const QString &def, QString *target,
                           const QString &file);
