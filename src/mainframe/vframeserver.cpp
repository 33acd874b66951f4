#include "vframeserver.h"

#include "vclientcontext.h"
#include "vmessage.h"
#include "vrequeststatus.h"
#include "vserversession.h"

namespace {

VServerSession *Session()
{
    const VClientContext *context = VClientContext::Instance();
    return context ? context->ServerSession() : nullptr;
}

} // namespace

bool VFrameServer::HasSession() const
{
    return Session() != nullptr;
}

bool VFrameServer::IsBusy() const
{
    const VServerSession *session = Session();
    return session && session->BusyCount() > 0;
}

uint32_t VFrameServer::ServerFlags() const
{
    const VServerSession *session = Session();
    return session ? uint32_t(session->ServerFlags()) : 0;
}

bool VFrameServer::IsEncrypted() const
{
    return false;
}

bool VFrameServer::GetMessageCount(int32_t &count, QString &error)
{
    count = 0;
    VServerSession *session = Session();
    if (!session)
        return false;
    VRequestStatus status;
    if (!session->GetMessageCount(count, status)) {
        error = status.GetText();
        count = 0;
        return false;
    }
    return true;
}

bool VFrameServer::ReceiveMessage(VMessage &message, QString &error)
{
    VServerSession *session = Session();
    if (!session)
        return false;
    VRequestStatus status;
    if (!session->ReceiveMessage(message, status)) {
        error = status.GetText();
        return false;
    }
    return true;
}

bool VFrameServer::GetCurrentUserName(QString &name)
{
    VServerSession *session = Session();
    const VClientContext *context = VClientContext::Instance();
    if (!session || !context)
        return false;
    VRequestStatus status;
    return session->GetUserNameCached(context->UserId(), name, status);
}

QString VFrameServer::FolderWorkDir(int32_t folderHandle)
{
    VServerSession *session = Session();
    QString path;
    VRequestStatus status;
    if (!session || !session->GetFolderWorkingDir(folderHandle, path, status))
        return {};
    return path;
}

void VFrameServer::ClearAnswerCaches()
{
    if (VServerSession *session = Session())
        session->ClearCacheFiles();
}

void VFrameServer::Logout()
{
    if (VServerSession *session = Session()) {
        VRequestStatus status;
        session->Logout(status);
    }
}
