#pragma once

#include <QString>

// Holds a library loaded at run time and unloads it exactly once, on every
// way out of the scope that loaded it. Moves, never copies.
class VLibraryHandle
{
public:
    VLibraryHandle() = default;
    // Takes a handle from dlopen (nullptr: none).
    explicit VLibraryHandle(void *handle) : m_handle(handle) {}
    ~VLibraryHandle() { Reset(); }
    VLibraryHandle(const VLibraryHandle &) = delete;
    VLibraryHandle &operator=(const VLibraryHandle &) = delete;
    VLibraryHandle(VLibraryHandle &&other) noexcept : m_handle(other.Release()) {}
    VLibraryHandle &operator=(VLibraryHandle &&other) noexcept;

    // Loads a library by file name or path; an empty holder when it fails.
    static VLibraryHandle Load(const QString &fileName);

    void *Get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    // An entry point of the library; nullptr without one.
    void *Symbol(const char *name) const;
    // Unloads the library now (nothing without one).
    void Reset();
    // Gives the handle up without unloading it.
    void *Release();

private:
    void *m_handle = nullptr;
};
