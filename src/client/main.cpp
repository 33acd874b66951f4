// tessivo: the client program.

#include "cclientapp.h"
#include "cmainframe.h"
#include "localfilemanager.h"
#include "vcacheui.h"
#include "vclientsettings.h"
#include "vclientglobals.h"
#include "vdlgmessagebox.h"
#include "vserverkeyquestion.h"
#include "vstringtable.h"

#include <memory>
#include <stdexcept>

int main(int argc, char **argv)
{
    CClientApplication application(argc, argv);
    CClientApplication::setApplicationName(QStringLiteral("Tessivo"));
    InstallStringTable();
    // The services lower subsystems call upward (vhooks.h) are registered here
    // or by the object that provides one for its lifetime: the context and the
    // settings by VClientGlobals, the cached-file lookup by the local file
    // cache once it has opened.
    InstallMessageBoxAnswerer();
    // A new or changed server key is shown to the user with its fingerprint.
    VServerKeyQuestion keyQuestion;
    VServerKeyTrust::SetInstance(&keyQuestion);
    int result = 0;
    {
        // The globals outlive the application object: the settings save
        // Client.ini after it has gone, the context deletes the session last.
        VClientGlobals globals;
        CClientApp client([] {
            auto frame = std::make_unique<CMainFrame>();
            RegisterFileCacheWindows(frame.get());
            return frame;
        });
        client.SetLocalCacheFactory([] {
            const VClientSettings *settings = VClientSettings::Instance();
            auto cache = std::make_unique<LocalFileManager>(settings->m_fileCachePath, settings->m_localCacheFolder,
                                                            settings->m_CacheSize);
            // A cache the user declined to rebuild ends the start-up with its message.
            if (!cache->IsInitialised())
                throw std::runtime_error("local file cache not initialised");
            return VAdoptOwned<VFileCacheInterface>(cache.release());
        });
        if (client.InitInstance(CClientApplication::arguments().mid(1)))
            result = client.Run();
        UnregisterFileCacheWindows();
    }
    VServerKeyTrust::SetInstance(nullptr);
    return result;
}
