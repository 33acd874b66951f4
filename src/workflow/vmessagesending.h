#pragma once

#include "vmessage.h"

#include <QList>
#include <QString>

#include <cstdint>

class VDocumentRecord;
class VTaskInfo;

// Delivery ways of a sent message, as the server takes them.
namespace VMessageDelivery {
inline constexpr int32_t ThroughArchive = 0x1;
inline constexpr int32_t Email = 0x2;
inline constexpr int32_t Pager = 0x4;
} // namespace VMessageDelivery

// What the send dialog collected.
struct VOutgoingMessage
{
    QString typedText;
    bool important = false;
    bool throughArchive = true;
    bool email = false;
    bool pager = false;
    // The document the message is about and whether its reference goes with
    // it; an assignment's reference wins over the document's.
    const VDocumentRecord *document = nullptr;
    bool attachReference = false;
    const VTaskInfo *task = nullptr;
    // The document's folder path, for the lines an e-mail carries.
    QString folderPath;
};

int32_t DeliveryFlags(const VOutgoingMessage &outgoing);
// A folder path with every blank right after a backslash taken out.
QString CompactFolderPath(const QString &path);
// The text as it is sent: a typed text ends in an empty line; by e-mail a
// document's name and folder follow.
QString OutgoingText(const VOutgoingMessage &outgoing);
VURL OutgoingReference(const VOutgoingMessage &outgoing);
// The message for the first recipient: sender, time now, importance,
// reference and text.
VMessage BuildOutgoingMessage(const VOutgoingMessage &outgoing, int32_t senderId);

// What the user is told when a message could not be kept in the message
// file at that path (markup text), with the system's reason when known, and
// that the program holds it until the file takes it.
QString UnstoredMessageText(const QString &messageFile, int error = 0);

// The parts of sending that meet the server and the user.
class VMessageSendHost
{
public:
    virtual ~VMessageSendHost() = default;
    // False with the server's text when the copy was not taken.
    virtual bool Send(const VMessage &message, int32_t flags, QString &error) = 0;
    virtual void ShowSendError(const QString &text) = 0;
    // After a failure with more recipients: whether to go on.
    virtual bool AskGoOn() = 0;
    // The message file was damaged; its readable part was kept and the whole
    // file set aside at the path.
    virtual void ReportDamagedFile(const QString &file, const QString &setAside) = 0;
    // A copy could not be kept in the message file (told once per sending).
    virtual void ReportUnstoredMessage(const QString &file, int error) = 0;
};

struct VSendOutcome
{
    // The user chose to stop after a failure: nothing more is done.
    bool stopped = false;
    int sent = 0;
    int failed = 0;
    // Copies kept in the message file.
    int recorded = 0;
};

// Sends the message to each recipient in turn with the flags and keeps a
// copy of each in the message file as sent ("MSGo"), also after a failed
// send the user chose to go past. Every recipient gets the same text; only
// the copy in the file is trimmed. An empty path keeps no copies.
VSendOutcome SendToRecipients(const VMessage &message, int32_t flags, const QList<int32_t> &recipients,
                              const QString &messageFile, VMessageSendHost &host);
