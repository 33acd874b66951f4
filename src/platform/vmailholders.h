#pragma once

#include <QLibrary>

#include <cstdint>
#include <memory>

// Holders of the mail library's resources: each owns one thing and releases
// it on destruction.

// The mail library loaded at run time (none while not loaded).
class VMapiLibrary
{
public:
    VMapiLibrary() = default;
    // Takes over the other holder's library.
    VMapiLibrary(VMapiLibrary &&other) noexcept = default;
    VMapiLibrary &operator=(VMapiLibrary &&other) noexcept = default;
    ~VMapiLibrary();

    bool Load(const QString &name);
    bool IsLoaded() const { return m_library && m_library->isLoaded(); }
    QFunctionPointer Resolve(const char *symbol) const;

private:
    std::unique_ptr<QLibrary> m_library;
};

// A buffer the mail library allocated, with the library's function that frees it.
class VMapiBuffer
{
public:
    using FreeFunction = uint32_t (*)(void *);
    VMapiBuffer() = default;
    VMapiBuffer(void *buffer, FreeFunction free) : m_buffer(buffer), m_free(free) {}
    ~VMapiBuffer();
    VMapiBuffer(const VMapiBuffer &) = delete;
    VMapiBuffer &operator=(const VMapiBuffer &) = delete;

    void Reset(void *buffer, FreeFunction free);
    void *Get() const { return m_buffer; }

private:
    void *m_buffer = nullptr;
    FreeFunction m_free = nullptr;
};

// A mail session with the library's log-off function.
class VMapiSession
{
public:
    using LogoffFunction = uint32_t (*)(uintptr_t session, uintptr_t window, uint32_t flags, uint32_t reserved);
    VMapiSession() = default;
    VMapiSession(uintptr_t session, LogoffFunction logoff) : m_session(session), m_logoff(logoff) {}
    ~VMapiSession();
    VMapiSession(const VMapiSession &) = delete;
    VMapiSession &operator=(const VMapiSession &) = delete;

    void Reset(uintptr_t session, LogoffFunction logoff);
    uintptr_t Get() const { return m_session; }

private:
    uintptr_t m_session = 0;
    LogoffFunction m_logoff = nullptr;
};

// The process-wide mail library holder, empty until the mail code loads it.
VMapiLibrary &GlobalMapiLibrary();
