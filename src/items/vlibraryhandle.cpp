/*
 * Owns a dlopen handle and passes it on by move, with null meaning no library.
 */
#include "vlibraryhandle.h"

#include <QFile>

#include <dlfcn.h>

VLibraryHandle &VLibraryHandle::operator=(VLibraryHandle &&other) noexcept
{
    // Without this test a move to itself would unload the library and leave the holder empty.
    if (this != &other) {
        Reset();
        m_handle = other.Release();
    }
    return *this;
}

VLibraryHandle VLibraryHandle::Load(const QString &fileName)
{
    if (fileName.isEmpty())
        return VLibraryHandle();
    // RTLD_NOW resolves undefined functions during loading, so a missing one fails here and not at
    // its first call.
    return VLibraryHandle(dlopen(QFile::encodeName(fileName).constData(), RTLD_NOW | RTLD_LOCAL));
}

void *VLibraryHandle::Symbol(const char *name) const
{
    return m_handle && name ? dlsym(m_handle, name) : nullptr;
}

void VLibraryHandle::Reset()
{
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
}

void *VLibraryHandle::Release()
{
    void *handle = m_handle;
    // Cleared so that the destructor does not unload what the caller now owns.
    m_handle = nullptr;
    return handle;
}
