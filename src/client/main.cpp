// tessivo: the client program.

#include "cclientapp.h"
#include "vclientglobals.h"
#include "vdlgmessagebox.h"
#include "vstandinframe.h"
#include "vstringtable.h"

#include <memory>

int main(int argc, char **argv)
{
    CClientApplication application(argc, argv);
    CClientApplication::setApplicationName(QStringLiteral("Tessivo"));
    InstallStringTable();
    InstallMessageBoxAnswerer();
    int result = 0;
    {
        // The globals outlive the application object: the settings save
        // Client.ini after it has gone, the context deletes the session last.
        VClientGlobals globals;
        CClientApp client([] { return std::make_unique<VStandInFrame>(); });
        if (client.InitInstance(CClientApplication::arguments().mid(1)))
            result = client.Run();
    }
    return result;
}
