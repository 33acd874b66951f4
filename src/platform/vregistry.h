#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Our registry: a hierarchical store of keys and values with the registry's
// semantics (case-insensitive key paths, typed values, volatile keys that live
// only as long as the process), kept in "registry.ini" in the user's config
// folder, one section per key path. Handles are small numbers; the predefined
// roots are open for ever.
using HKEY = uintptr_t;
using LONG = int32_t;

namespace VRegistry {

inline constexpr HKEY ClassesRoot = 0x80000000u;  // HKEY_CLASSES_ROOT
inline constexpr HKEY CurrentUser = 0x80000001u;  // HKEY_CURRENT_USER
inline constexpr HKEY LocalMachine = 0x80000002u; // HKEY_LOCAL_MACHINE

// Result codes (the system's numbers).
inline constexpr LONG Success = 0;
inline constexpr LONG FileNotFound = 2;
inline constexpr LONG AccessDenied = 5;
inline constexpr LONG InvalidHandle = 6;
inline constexpr LONG InvalidParameter = 87;
inline constexpr LONG MoreData = 234;
inline constexpr LONG NoMoreItems = 259;

// Value types.
inline constexpr uint32_t TypeString = 1; // REG_SZ
inline constexpr uint32_t TypeBinary = 3; // REG_BINARY
inline constexpr uint32_t TypeDword = 4;  // REG_DWORD

// Key options and dispositions.
inline constexpr uint32_t OptionNonVolatile = 0;
inline constexpr uint32_t OptionVolatile = 1;
inline constexpr uint32_t CreatedNewKey = 1;
inline constexpr uint32_t OpenedExistingKey = 2;

// Access masks are accepted and kept; the store is the user's own.
inline constexpr uint32_t KeyRead = 0x20019;
inline constexpr uint32_t KeyWrite = 0x20006;
inline constexpr uint32_t KeyAllAccess = 0xF003F;
inline constexpr uint32_t KeySetValue = 0x0002;
inline constexpr uint32_t KeyCreateSubKey = 0x0004;

LONG OpenKey(HKEY parent, const QString &subKey, uint32_t access, HKEY *result);
LONG CreateKey(HKEY parent, const QString &subKey, uint32_t options, uint32_t access, HKEY *result,
               uint32_t *disposition = nullptr);
LONG CloseKey(HKEY key);
// Deletes a key that has no subkeys (AccessDenied when it has some).
LONG DeleteKey(HKEY parent, const QString &subKey);
LONG DeleteValue(HKEY key, const QString &name);
// The name of the index-th direct subkey; NoMoreItems past the last.
LONG EnumKey(HKEY key, uint32_t index, QString *name);
// The name of the index-th value of a key, in stored order; NoMoreItems past
// the last.
LONG EnumValue(HKEY key, uint32_t index, QString *name);

// Raw value access. data may be null to ask for the size; size is in and
// out; MoreData when the buffer is too small. Strings are stored as text and
// come back as Windows-1251 bytes with their terminating zero.
LONG QueryValue(HKEY key, const QString &name, uint32_t *type, void *data, uint32_t *size);
LONG SetValue(HKEY key, const QString &name, uint32_t type, const void *data, uint32_t size);

// Typed conveniences.
LONG QueryString(HKEY key, const QString &name, QString *value);
LONG SetString(HKEY key, const QString &name, const QString &value);
LONG QueryDword(HKEY key, const QString &name, uint32_t *value);
LONG SetDword(HKEY key, const QString &name, uint32_t value);

// The full path of an open key, as "HKEY_CURRENT_USER\Software\...".
QString KeyPath(HKEY key);

// The store file (default: <config>/Tessivo/registry.ini). Tests point it elsewhere.
QString StorePath();
void SetStorePath(const QString &path);

} // namespace VRegistry
