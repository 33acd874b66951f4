#include "vprofiletransport.h"

#include "vconnectionprofile.h"
#include "vioerrors.h"
#include "vnetpipeio.h"
#include "vnetsocketio.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

namespace {

// The program opens its connection on the window thread: while the server
// is slow to answer the handshake, the windows (the busy notice above all)
// keep painting. What the user types waits until the connection is there.
void KeepWindowsPainted()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

std::unique_ptr<VNetIO> OpenProfileTransport(const VConnectionProfile &profile, int32_t *code)
{
    const int32_t mode = profile.EncryptionEnabled ? 1 : 0;
    const auto language = profile.Language == 0 ? VIOErrors::English : VIOErrors::Russian;
    if (profile.ConnectType == VConnectionProfile::SocketConnection) {
        auto socket = std::make_unique<VNetSocketIO>();
        socket->SetMessageLanguage(language);
        socket->SetWaitCallback(KeepWindowsPainted);
        *code = socket->Open(profile.SocketServer, profile.SocketPort, mode);
        return socket;
    }
    VConnectionProfile withPath = profile;
    if (withPath.PipePath.isEmpty())
        withPath.BuildPipePath();
    auto pipe = std::make_unique<VNetPipeIO>();
    pipe->SetMessageLanguage(language);
    pipe->SetWaitCallback(KeepWindowsPainted);
    *code = pipe->Open(withPath.PipePath, mode);
    return pipe;
}
