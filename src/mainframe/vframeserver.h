#pragma once

#include "vdocumentrecord.h"

#include <QString>

#include <cstdint>
#include <functional>

class VMessage;

// What the main window asks of the server connection. The default reaches
// the session of the global context; tests give a scripted one.
class VFrameServer
{
public:
    virtual ~VFrameServer() = default;
    virtual bool HasSession() const;
    // A request is running (another one would wait inside it).
    virtual bool IsBusy() const;
    virtual uint32_t ServerFlags() const;
    // The connection is encrypted.
    virtual bool IsEncrypted() const;
    // False with the status's text in error when the request failed.
    virtual bool GetMessageCount(int32_t &count, QString &error);
    virtual bool ReceiveMessage(VMessage &message, QString &error);
    // The logged-in user's name through the cached user names.
    virtual bool GetCurrentUserName(QString &name);
    // The working folder the server keeps for a folder; empty when none.
    virtual QString FolderWorkDir(int32_t folderHandle);
    virtual void ClearAnswerCaches();
    // The documents the logged-in user holds for editing; false with the
    // status's text in error when the request failed.
    virtual bool GetHeldDocuments(VDocumentRecordArray &documents, QString &error);
    // Where the frame hears of requests (phase, value: begins 1, ends 2,
    // block transfers 5 to 7) and of the transport's receiving and sending
    // (1 to 4). Empty functions take the frame off again. A listener that
    // was there before keeps hearing too.
    virtual void SetFeedback(std::function<void(int32_t phase, int32_t value)> request,
                             std::function<void(int32_t phase)> transport);
    // Failures are ignored: the program is on its way out.
    virtual void Logout();

private:
    std::function<void(int32_t, int32_t)> m_requestBefore;
    std::function<void(int32_t)> m_transportBefore;
};
