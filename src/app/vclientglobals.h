#pragma once

#include <memory>

class VClientContext;
class VClientSettings;

// The program's global objects, created in a fixed order: the registered
// messages, then the context, then the settings; destroyed in the opposite
// order, so the settings save Client.ini before the context deletes the
// server session and the local file cache. The program creates one, after
// the application object and the question interface exist, and keeps it
// until the message loop has ended.
class VClientGlobals
{
public:
    VClientGlobals();
    ~VClientGlobals();
    VClientGlobals(const VClientGlobals &) = delete;
    VClientGlobals &operator=(const VClientGlobals &) = delete;

    VClientContext &Context() { return *m_context; }
    VClientSettings &Settings() { return *m_settings; }

private:
    std::unique_ptr<VClientContext> m_context;
    std::unique_ptr<VClientSettings> m_settings;
};
