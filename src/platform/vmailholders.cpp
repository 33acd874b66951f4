/*
 * Releases what the run-time mail library hands out: each holder gives up its old resource when it
 * is reset or destroyed.
 */
#include "vmailholders.h"

VMapiLibrary::~VMapiLibrary()
{
    if (m_library && m_library->isLoaded())
        m_library->unload();
}

bool VMapiLibrary::Load(const QString &name)
{
    auto library = std::make_unique<QLibrary>(name);
    if (!library->load())
        return false;
    // The old library goes only after the new one has loaded, so a failed load leaves the holder
    // as it was.
    if (m_library && m_library->isLoaded())
        m_library->unload();
    m_library = std::move(library);
    return true;
}

QFunctionPointer VMapiLibrary::Resolve(const char *symbol) const
{
    return m_library ? m_library->resolve(symbol) : nullptr;
}

VMapiBuffer::~VMapiBuffer()
{
    Reset(nullptr, nullptr);
}

void VMapiBuffer::Reset(void *buffer, FreeFunction free)
{
    if (m_buffer && m_free)
        m_free(m_buffer);
    m_buffer = buffer;
    m_free = free;
}

VMapiSession::~VMapiSession()
{
    Reset(0, nullptr);
}

void VMapiSession::Reset(uintptr_t session, LogoffFunction logoff)
{
    // The function decides, not the session value: without one nothing is logged off.
    if (m_logoff)
        m_logoff(m_session, 0, 0, 0);
    m_session = session;
    m_logoff = logoff;
}

VMapiLibrary &GlobalMapiLibrary()
{
    static VMapiLibrary library;
    return library;
}
