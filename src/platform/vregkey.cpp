/*
 * Forwards each operation to VRegistry with the held handle and passes its code back. Open and
 * Create let VRegistry fill a local handle first and swap it in only on success, so after a
 * failure the wrapper still holds what it held before. DeleteKeyTree builds on the same calls and
 * works depth first.
 */
#include "vregkey.h"

VRegKey::~VRegKey()
{
    Close();
}

LONG VRegKey::Open(HKEY parent, const QString &subKey, uint32_t access)
{
    HKEY opened = 0;
    const LONG result = VRegistry::OpenKey(parent, subKey, access, &opened);
    if (result == VRegistry::Success) {
        // Closed only now because parent may be the very handle held here.
        Close();
        m_key = opened;
    }
    return result;
}

LONG VRegKey::Create(HKEY parent, const QString &subKey, const QString &className, uint32_t options,
                     uint32_t access, uint32_t *disposition)
{
    Q_UNUSED(className);
    HKEY created = 0;
    const LONG result = VRegistry::CreateKey(parent, subKey, options, access, &created, disposition);
    if (result == VRegistry::Success) {
        Close();
        m_key = created;
    }
    return result;
}

LONG VRegKey::QueryValue(void *buffer, const QString &valueName, uint32_t *size) const
{
    return VRegistry::QueryValue(m_key, valueName, nullptr, buffer, size);
}

LONG VRegKey::SetStringValue(const QString &text, const QString &valueName)
{
    return VRegistry::SetString(m_key, valueName, text);
}

LONG VRegKey::DeleteSubKey(const QString &name)
{
    return VRegistry::DeleteKey(m_key, name);
}

LONG VRegKey::DeleteKeyTree(const QString &name)
{
    // A separate wrapper for the subkey: its destructor closes the handle on the early returns
    // below, at each level of the recursion.
    VRegKey key;
    LONG result = key.Open(m_key, name, VRegistry::KeyRead | VRegistry::KeyCreateSubKey | VRegistry::KeySetValue);
    if (result != VRegistry::Success)
        return result;
    // Index 0 every time: each deleted subkey leaves the list.
    for (;;) {
        QString child;
        if (VRegistry::EnumKey(key.Handle(), 0, &child) != VRegistry::Success)
            break;
        result = key.DeleteKeyTree(child);
        if (result != VRegistry::Success)
            return result;
    }
    // The subkey's own handle is given up before the subkey itself is deleted.
    key.Close();
    return DeleteSubKey(name);
}

HKEY VRegKey::Detach()
{
    const HKEY key = m_key;
    m_key = 0;
    return key;
}

LONG VRegKey::Close()
{
    if (!m_key)
        return VRegistry::Success;
    const LONG result = VRegistry::CloseKey(m_key);
    m_key = 0;
    return result;
}
