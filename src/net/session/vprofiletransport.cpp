#include "vprofiletransport.h"

#include "vconnectionprofile.h"
#include "vioerrors.h"
#include "vnetpipeio.h"
#include "vnetsocketio.h"

std::unique_ptr<VNetIO> OpenProfileTransport(const VConnectionProfile &profile, int32_t *code)
{
    const int32_t mode = profile.EncryptionEnabled ? 1 : 0;
    const auto language = profile.Language == 0 ? VIOErrors::English : VIOErrors::Russian;
    if (profile.ConnectType == VConnectionProfile::SocketConnection) {
        auto socket = std::make_unique<VNetSocketIO>();
        socket->SetMessageLanguage(language);
        *code = socket->Open(profile.SocketServer, profile.SocketPort, mode);
        return socket;
    }
    VConnectionProfile withPath = profile;
    if (withPath.PipePath.isEmpty())
        withPath.BuildPipePath();
    auto pipe = std::make_unique<VNetPipeIO>();
    pipe->SetMessageLanguage(language);
    *code = pipe->Open(withPath.PipePath, mode);
    return pipe;
}
