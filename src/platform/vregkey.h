#pragma once

#include "vregistry.h"

#include <QString>

// Owns one open registry key. Every operation that yields a new handle closes
// the held one first (only on success), and destruction closes it. Results
// are the registry's codes, unchanged; callers decide what to show.
class VRegKey
{
public:
    VRegKey() = default;
    ~VRegKey();
    VRegKey(const VRegKey &) = delete;
    VRegKey &operator=(const VRegKey &) = delete;

    LONG Open(HKEY parent, const QString &subKey, uint32_t access);
    LONG Create(HKEY parent, const QString &subKey, const QString &className, uint32_t options,
                uint32_t access, uint32_t *disposition = nullptr);
    // Into a caller's buffer; size is in and out; the type is not reported.
    LONG QueryValue(void *buffer, const QString &valueName, uint32_t *size) const;
    // Writes a REG_SZ value with its terminating zero.
    LONG SetStringValue(const QString &text, const QString &valueName);
    LONG DeleteSubKey(const QString &name);
    // Deletes a subkey with everything below it.
    LONG DeleteKeyTree(const QString &name);
    // Takes a handle without closing the held one.
    void Attach(HKEY key) { m_key = key; }
    // Gives the handle away; the wrapper then holds none.
    HKEY Detach();
    // Closes the held handle; 0 when none was held.
    LONG Close();

    HKEY Handle() const { return m_key; }
    operator HKEY() const { return m_key; }

private:
    HKEY m_key = 0;
};
