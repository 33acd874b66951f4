/*
 * Prepares a message from what the sender chose and delivers it to a list of recipients.
 * BuildOutgoingMessage puts the text and the reference together without a recipient;
 * SendToRecipients then gives each recipient an own copy, sends it through the host and appends it
 * to the message file. The host makes the server calls and asks the user, so the loop itself holds
 * only the counting and the rules for stopping and reporting.
 */
#include "vmessagesending.h"

#include "vsystemerrors.h"

#include "vdocumentrecord.h"
#include "vmarkuptext.h"
#include "vmessagefile.h"
#include "vstringtable.h"
#include "vtaskinfo.h"
#include "vunstoredmessages.h"

QString CompactFolderPath(const QString &path)
{
    QString compact = path;
    // A pass takes one blank after each backslash, so three blanks there need three passes.
    while (compact.contains(QLatin1String("\\ ")))
        compact.replace(QLatin1String("\\ "), QLatin1String("\\"));
    return compact;
}

int32_t DeliveryFlags(const VOutgoingMessage &outgoing)
{
    int32_t flags = 0;
    if (outgoing.throughArchive)
        flags |= VMessageDelivery::ThroughArchive;
    if (outgoing.pager)
        flags |= VMessageDelivery::Pager;
    if (outgoing.email)
        flags |= VMessageDelivery::Email;
    return flags;
}

QString OutgoingText(const VOutgoingMessage &outgoing)
{
    QString text = outgoing.typedText;
    // With no typed text the message gets no leading empty lines.
    if (!text.isEmpty())
        text += QStringLiteral("\r\n\r\n");
    if (outgoing.email && outgoing.document && outgoing.attachReference) {
        text += FormatResString(64215, {outgoing.document->GetName(), outgoing.document->GetExtension(),
                                        CompactFolderPath(outgoing.folderPath)});
    }
    return text;
}

VURL OutgoingReference(const VOutgoingMessage &outgoing)
{
    VURL reference;
    if (outgoing.document && outgoing.attachReference)
        reference.MakeDocument(outgoing.document->GetHDoc(), 0);
    // Must stay after the document's branch: with both present, the reference made last is the one
    // returned.
    if (outgoing.task)
        reference.MakeTask(*outgoing.task);
    return reference;
}

VMessage BuildOutgoingMessage(const VOutgoingMessage &outgoing, int32_t senderId)
{
    VMessage message;
    message.SetTimeNow();
    message.SetSenderId(senderId);
    message.SetImportant(outgoing.important ? VMessage::Important : VMessage::Ordinary);
    message.SetObject(OutgoingReference(outgoing));
    message.SetText(OutgoingText(outgoing));
    return message;
}

QString UnstoredMessageText(const QString &messageFile, int error)
{
    const QString reason = error != 0 ? FormatSystemError(error) : QStringLiteral("файл недоступен для записи.");
    // Both values go into one arg call, so a "%2" inside the file path is not taken for the place
    // of the reason.
    return QStringLiteral("Сообщение не сохранено в файле сообщений {b}%1{n}: %2\nОно хранится в программе и будет "
                          "записано в этот файл, как только запись станет возможной.")
        .arg(EscapeMarkup(messageFile), EscapeMarkup(reason));
}

VSendOutcome SendToRecipients(const VMessage &message, int32_t flags, const QList<int32_t> &recipients,
                              const QString &messageFile, VMessageSendHost &host)
{
    VSendOutcome outcome;
    VMessageFile file(messageFile);
    bool damageReported = false;
    bool failureReported = false;
    for (const int32_t recipient : recipients) {
        VMessage copy = message;
        // The message comes without a recipient of its own; it is set on the copy, so the original
        // stays fit for the next one.
        copy.SetRecipientId(recipient);
        QString error;
        if (host.Send(copy, flags, error)) {
            ++outcome.sent;
        } else {
            ++outcome.failed;
            host.ShowSendError(error);
            // A single recipient leaves nothing to go on with, so no question is asked. Stopping
            // returns before the append: if the second of three fails and the user stops, sent is
            // 1, failed is 1 and the failed copy is not recorded.
            if (recipients.size() > 1 && !host.AskGoOn()) {
                outcome.stopped = true;
                return outcome;
            }
        }
        if (messageFile.isEmpty())
            continue;
        // The file trims the text it keeps; the next recipient still gets
        // the text as written, from the untouched original.
        if (VUnstoredMessages::Append(file, copy, VMessage::kMagicSent)) {
            ++outcome.recorded;
        } else if (!failureReported) {
            // Told once: the next copies meet the same file.
            failureReported = true;
            host.ReportUnstoredMessage(messageFile, file.LastError());
        }
        // Checked after a failed append too, since the file may have been set aside either way.
        if (!damageReported && !file.LastSetAsidePath().isEmpty()) {
            damageReported = true;
            host.ReportDamagedFile(messageFile, file.LastSetAsidePath());
        }
    }
    return outcome;
}
