/*
 * Two questions to the server through the current session, which may be absent.
 * QueryFolderWorkingDir shows its failure to the user itself, while GetServerVersionText leaves it
 * in the caller's status and shows nothing.
 */
#include "vserverqueries.h"

#include "vaskuser.h"
#include "vclientcontext.h"
#include "vmarkuptext.h"
#include "vprogramcaption.h"
#include "vserversession.h"

bool QueryFolderWorkingDir(int32_t folderHandle, QString *path)
{
    VServerSession *session = VClientContext::CurrentSession();
    VRequestStatus status;
    QString folder;
    if (!session) {
        status.Set(-1, QStringLiteral("Нет соединения с сервером."));
    } else if (session->GetFolderWorkingDir(folderHandle, folder, status)) {
        // The path may be null when only success matters; on failure it is not written.
        if (path)
            *path = folder;
        return true;
    }
    AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok | VMB::IconHand);
    return false;
}

bool GetServerVersionText(QString &out, VRequestStatus &status)
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session) {
        status.Set(-1, QStringLiteral("Нет соединения с сервером."));
        return false;
    }
    QString text;
    if (!session->GetServerText(0, text, status))
        return false;
    // Reached only after the server has answered, so a failure leaves out as it was.
    AppendServerVersionText(out, session->VersionAnswer1(), session->VersionAnswer2(), text);
    return true;
}
