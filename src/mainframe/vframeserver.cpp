/*
 * Answers the main window's questions about the connection and passes its requests to the current
 * session, which is looked up on every call. Without a session the queries give false, zero or an
 * empty string instead of failing. Where a method has an error argument, it is written only when a
 * request was made and failed, so an unchanged text beside false means there was no session or
 * user context. The state kept between calls is the pair of progress callbacks that SetFeedback
 * displaced and later puts back.
 */
#include "vframeserver.h"

#include "vclientcontext.h"
#include "vidpair.h"
#include "vmessage.h"
#include "vnetio.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vurl.h"

namespace {

} // namespace

bool VFrameServer::HasSession() const
{
    return VClientContext::CurrentSession() != nullptr;
}

bool VFrameServer::IsBusy() const
{
    const VServerSession *session = VClientContext::CurrentSession();
    return session && session->BusyCount() > 0;
}

uint32_t VFrameServer::ServerFlags() const
{
    const VServerSession *session = VClientContext::CurrentSession();
    return session ? uint32_t(session->ServerFlags()) : 0;
}

// The cast gives null both for a missing transport and for one that isn't a VNetIO, so true needs
// a network connection on which encryption was agreed.
bool VFrameServer::IsEncrypted() const
{
    const VServerSession *session = VClientContext::CurrentSession();
    const auto *net = session ? dynamic_cast<const VNetIO *>(session->Transport()) : nullptr;
    return net && net->EncryptionOutcome() == VEncryptionOutcome::Agreed;
}

bool VFrameServer::GetMessageCount(int32_t &count, QString &error)
{
    count = 0;
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return false;
    VRequestStatus status;
    if (!session->GetMessageCount(count, status)) {
        error = status.GetText();
        // Reset again because the failed request was given count to write to.
        count = 0;
        return false;
    }
    return true;
}

bool VFrameServer::ReceiveMessage(VMessage &message, QString &error)
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return false;
    VRequestStatus status;
    if (!session->ReceiveMessage(message, status)) {
        error = status.GetText();
        return false;
    }
    return true;
}

// The status stays local, so the caller learns that the name is unavailable but not why.
bool VFrameServer::GetCurrentUserName(QString &name)
{
    VServerSession *session = VClientContext::CurrentSession();
    const VClientContext *context = VClientContext::Instance();
    if (!session || !context)
        return false;
    VRequestStatus status;
    return session->GetUserNameCached(context->UserId(), name, status);
}

// An empty result can mean no session, a failed request or a folder without a working folder;
// callers can't tell these apart.
QString VFrameServer::FolderWorkDir(int32_t folderHandle)
{
    VServerSession *session = VClientContext::CurrentSession();
    QString path;
    VRequestStatus status;
    if (!session || !session->GetFolderWorkingDir(folderHandle, path, status))
        return {};
    return path;
}

void VFrameServer::ClearAnswerCaches()
{
    if (VServerSession *session = VClientContext::CurrentSession())
        session->ClearCacheFiles();
}

// The outcome is dropped, so a failed logout doesn't hold up the caller.
void VFrameServer::Logout()
{
    if (VServerSession *session = VClientContext::CurrentSession()) {
        VRequestStatus status;
        session->Logout(status);
    }
}

bool VFrameServer::GetHeldDocuments(VDocumentRecordArray &documents, QString &error)
{
    documents.clear();
    VServerSession *session = VClientContext::CurrentSession();
    const VClientContext *context = VClientContext::Instance();
    if (!session || !context)
        return false;
    VRequestStatus status;
    QList<VIdPair> taken;
    if (!session->GetTakenDocuments(context->UserId(), taken, status)) {
        error = status.GetText();
        return false;
    }
    // Holding no documents is a success with an empty list, and the second request is spared.
    if (taken.isEmpty())
        return true;
    // The first request yields only id pairs, so each becomes a reference and one further request
    // fetches all the records together.
    QList<VURL> references;
    for (const VIdPair &pair : taken)
        references.append(VURL().MakeDocument(pair.GetFirst(), pair.GetSecond()));
    if (!session->GetDocumentsByVURL(references, documents, status)) {
        error = status.GetText();
        documents.clear();
        return false;
    }
    return true;
}

// Non-empty arguments install the listeners, empty ones restore what was there before. With A
// installed earlier, installing R makes progress call R, then A; the later call with empty
// arguments leaves A alone. Only one earlier callback is remembered for each side, so every
// installation needs its own removal before the next.
void VFrameServer::SetFeedback(std::function<void(int32_t, int32_t)> request, std::function<void(int32_t)> transport)
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return;
    // What listened before the frame came is kept and called after it.
    if (request) {
        // The old callback has to be taken out first, because the new one captures a copy of it.
        // The lambda holds copies only, so it doesn't refer to this object.
        VSessionProgressCallback before = session->SetProgressCallback({});
        m_requestBefore = before;
        session->SetProgressCallback([request, before](int32_t phase, int32_t value) {
            request(phase, value);
            if (before)
                before(phase, value);
        });
    } else {
        session->SetProgressCallback(m_requestBefore);
        m_requestBefore = {};
    }
    // The session's side is already switched here; without a transport only the second half is
    // skipped.
    VIO *io = session->Transport();
    if (!io)
        return;
    if (transport) {
        VProgressCallback before = io->SetProgressCallback({});
        m_transportBefore = before;
        io->SetProgressCallback([transport, before](int32_t phase) {
            transport(phase);
            if (before)
                before(phase);
        });
    } else {
        io->SetProgressCallback(m_transportBefore);
        m_transportBefore = {};
    }
}
