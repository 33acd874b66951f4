#pragma once

#include <QString>

#include <cstdint>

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
    // Failures are ignored: the program is on its way out.
    virtual void Logout();
};
