/*
 * Creates the context and the settings and publishes each through its static instance only once it
 * is built, withdrawing it before it is deleted.
 */
#include "vclientglobals.h"

#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vclientsettings.h"

#include <QtGlobal>

VClientGlobals::VClientGlobals()
{
    Q_ASSERT(!VClientContext::Instance() && !VClientSettings::Instance());
    RegisterClientMessages();
    m_context = std::make_unique<VClientContext>();
    VClientContext::SetInstance(m_context.get());
    m_settings = std::make_unique<VClientSettings>();
    VClientSettings::SetInstance(m_settings.get());
}

VClientGlobals::~VClientGlobals()
{
    VClientSettings::SetInstance(nullptr);
    // The settings save themselves here, while the context is still registered.
    m_settings.reset();
    VClientContext::SetInstance(nullptr);
    m_context.reset();
}
