// Taking a document for editing, releasing it, ending the edit.
#include "vdocmanipulator.h"

#include "localfilemanager.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vconfinedfolder.h"
#include "vdiagnostics.h"
#include "vfileoperations.h"
#include "vmarkuptext.h"
#include "vquestions.h"
#include "vserversession.h"
#include "vsystemerrors.h"
#include "vurl.h"

#include <QFileInfo>

#include <cerrno>

namespace {

// Handle 42 becomes "D42". Taking and releasing both name the document to the server in this form.
VURL DocumentReference(int32_t hDoc)
{
    return VURL(QStringLiteral("D%1").arg(hDoc));
}

// The name put in for %1 must already be escaped, since the text carries markup of its own.
// Unattended callers get it with the markup stripped.
const QString kNotHeldByMe =
    QStringLiteral("Нельзя освободить документ {b}\"%1\"{n}, так как он Вами не занят для редактирования.");

} // namespace

// The answer is read into a separate record, so a failed request leaves the caller's record as it
// was. Success is judged by the status, as nothing is returned.
void VDocManipulator::RefreshDocumentRecord(VDocumentRecord &record, VRequestStatus &status)
{
    if (!m_env.session) {
        status.Set(-1, QStringLiteral("Нет соединения с сервером."));
        return;
    }
    VDocumentRecord fresh;
    if (m_env.session->GetDocumentInfo(record.GetHDoc(), 0, fresh, status))
        record = fresh;
}

// Answers 1 only when everything chosen was taken. A 0 without a failed status means that a
// listener or the user called it off. The parts of a compound document are taken one after
// another, and those taken before a stop stay taken.
int VDocManipulator::CheckOut(VDocumentRecord &record, VRequestStatus &status, VPartArray *partsOut, int refresh)
{
    // A listener that answers anything but 0 forbids the operation before the server is asked.
    if (Notify(MakeMessage<&RWM_DOCMANIPULATOR_BEFORE_CHECK_OUT_DOCUMENT>(&record)) != 0)
        return 0;
    if (refresh) {
        // Without this the choice between the compound and the single path, and the test of who
        // holds the document, rest on the record as the caller last read it.
        RefreshDocumentRecord(record, status);
        if (status.Failed())
            return 0;
    }
    if (record.IsCompound()) {
        VPartArray all;
        if (!CollectCompoundParts(record, all, status))
            return 0;
        VPartArray marked;
        const QString text = QStringLiteral("Документ \"%1\" является составным.\r\nУкажите подчиненные документы, "
                                            "которые необходимо занять для редактирования.")
                                 .arg(record.GetName());
        if (!VDocOperationWindows::Instance().ChooseCompoundParts(record, text, all, marked))
            return 0;
        for (const VCompoundLink &link : marked.Links()) {
            VDocumentRecord part;
            if (!m_env.session->GetDocumentInfo(link.GetHPart(), 0, part, status))
                return 0;
            // When the document itself is among the chosen links, the caller's own record is
            // passed, so that the fresh values read after the taking reach the caller. Other parts
            // use the temporary one.
            const int taken = link.GetHPart() == record.GetHDoc() ? CheckOutOne(record, status)
                                                                  : CheckOutOne(part, status);
            // Both tests are needed: declining the confirmation, or choosing to view only, gives 0
            // while the status shows no failure.
            if (status.Failed() || taken == 0)
                return 0;
        }
        // The caller gets the links the user chose, not the whole structure, and only once all of
        // them are taken.
        if (partsOut)
            partsOut->Copy(marked);
    } else {
        if (!CheckOutOne(record, status) || status.Failed())
            return 0;
    }
    Notify(MakeMessage<&RWM_DOCMANIPULATOR_AFTER_CHECK_OUT_DOCUMENT>(&record));
    return 1;
}

// Makes the cached copy writable and speaks up only if that fails. The document is already taken
// by then, so a failure here is reported but does not undo the taking.
void VDocManipulator::TellCopyNotWritable(const QString &fullPath, const VDocumentRecord &record)
{
    // Looked at through the folder opened beneath its allowed root: one
    // that leads elsewhere by now (swapped for a link) is not touched, and
    // the user learns that the taken document's copy stayed read-only.
    VConfinedFolder folder;
    QString name;
    QString reason;
    if (!OpenLocalFileFolder(fullPath, folder, name)) {
        reason = QStringLiteral("каталог %1 ведет за пределы разрешенных папок или недоступен")
                     .arg(QFileInfo(fullPath).absolutePath());
    } else if (const int error = folder.SetReadOnly(name, false); error != 0) {
        if (error == ENOENT)
            return; // no copy to make writable: the next fetch brings one
        reason = FormatSystemError(error);
    } else {
        return;
    }
    qCWarning(lcDiagnostics, "%s of document %d stays read-only: %s", qPrintable(fullPath), int(record.GetHDoc()),
              qPrintable(reason));
    const QString text = QStringLiteral("Документ %1 занят для редактирования, но его локальная копия %2 осталась "
                                        "доступной только для чтения: %3.");
    // Unattended, external-command and quiet runs keep the message as a note in plain text;
    // otherwise it is shown, with the inserted texts escaped for markup. Each branch fills the
    // three places in one arg call, so a document named "plan %2" does not have its "%2" replaced
    // by the path.
    if (m_unattended || VClientContext::ExternalCommand() != 0 || VClientContext::Quiet() != 0)
        m_unattendedNote = text.arg(QStringLiteral("\"%1\"").arg(record.GetName()), fullPath, reason);
    else
        AskUser(text.arg(QStringLiteral("{b}\"%1\"{n}").arg(EscapeMarkup(record.GetName())),
                         QStringLiteral("{b}%1{n}").arg(EscapeMarkup(fullPath)), EscapeMarkup(reason)),
                QString(), VMB::Ok | VMB::IconExclamation);
}

// Answers 1 when the document is held by the user afterwards. Only the request to the server and a
// missing session report through the status; a refusal by the user leaves it alone.
int VDocManipulator::CheckOutOne(VDocumentRecord &record, VRequestStatus &status)
{
    // Tested before the session and the confirmation: a document already held needs neither, and
    // m_tookDocument is not set for it.
    if (IsHeldByMe(record))
        return 1;
    if (!m_env.session) {
        status.Set(-1, QStringLiteral("Нет соединения с сервером."));
        return 0;
    }
    VTakeRecord take;
    take.SetDocument(DocumentReference(record.GetHDoc()));
    if (m_env.options.confirmOnEdit) {
        bool viewOnly = false;
        if (!VDocOperationWindows::Instance().ConfirmCheckOut(record, take, &viewOnly))
            return 0;
        // Viewing opens the file without taking the document, and the 0 also stops CheckOut from
        // going on to further parts.
        if (viewOnly) {
            OpenFile(record, 1);
            return 0;
        }
    }
    if (!m_env.session->TakeDocument(take, status))
        return 0;
    // Set only after the server has agreed, so it tells a document taken here from one that was
    // held before.
    m_tookDocument = true;
    if (m_env.cache) {
        // The key is built from the edition in the record as it stands now, before the refresh
        // further down replaces the record.
        const VCacheKey key{record.GetHDoc(), record.GetEdition()};
        VCacheEntry entry;
        if (m_env.cache->GetInfo(key, entry)) {
            // The cache entry is marked for editing first, then the file itself is made writable.
            // CheckInOne reverses both.
            entry.for_edit = 1;
            m_env.cache->UpdateInfo(key, entry, record);
            TellCopyNotWritable(entry.fullPath, record);
        }
    }
    // A status of its own: the document is taken by now, and a failed refresh must not turn that
    // into a failure for the caller. The record then keeps its old values.
    VRequestStatus refreshed;
    RefreshDocumentRecord(record, refreshed);
    NotifyUpdated(record);
    return 1;
}

// Answers 1 for a single document and the number of chosen links for a compound one, so three
// chosen parts give 3 and an empty choice gives 0. Callers should test for non-zero, not for 1.
int VDocManipulator::CheckIn(VDocumentRecord &record, VRequestStatus &status, int checkDates, int force,
                             VPartArray *parts)
{
    if (Notify(MakeMessage<&RWM_DOCMANIPULATOR_BEFORE_CHECK_IN_DOCUMENT>(&record)) != 0)
        return 0;
    if (record.IsCompound()) {
        VPartArray chosen;
        // EndEdit passes the parts it has just sent to the server, so the user is not asked for
        // the same choice twice.
        if (parts) {
            chosen.Copy(*parts);
        } else {
            VPartArray all;
            if (!CollectCompoundParts(record, all, status))
                return 0;
            const QString text = QStringLiteral("Документ \"%1\" является составным.\r\nУкажите подчиненные "
                                                "документы, которые необходимо освободить.")
                                     .arg(record.GetName());
            if (!VDocOperationWindows::Instance().ChooseCompoundParts(record, text, all, chosen))
                return 0;
        }
        for (const VCompoundLink &link : chosen.Links()) {
            VDocumentRecord part;
            if (!m_env.session->GetDocumentInfo(link.GetHPart(), 0, part, status))
                return 0;
            // The result is left aside on purpose of the loop's rule: a part the user declines to
            // release gives 0 with no failed status, and the walk goes on to the next one. Only a
            // failed status ends it.
            CheckInOne(part, status, checkDates, force);
            if (status.Failed())
                return 0;
            // The release cleared the holder in the temporary record; copying it back lets the
            // caller see that the document is free.
            if (link.GetHPart() == record.GetHDoc())
                record = part;
        }
        return chosen.GetSize();
    }
    if (!CheckInOne(record, status, checkDates, force) || status.Failed())
        return 0;
    VDocOperationWindows &windows = VDocOperationWindows::Instance();
    if (windows.IsShiftDown())
        windows.SendDocumentMessage(
            record, QStringLiteral("Документ '%1' освобожден.\r\n\r\n/%2").arg(record.GetName(), m_env.userName), 0);
    Notify(MakeMessage<&RWM_DOCMANIPULATOR_AFTER_CHECK_IN_DOCUMENT>(&record));
    return 1;
}

// Questions come first, then the server, and the local cache last. Until the server has released
// the document nothing local is changed, so a refusal at any earlier point leaves the copy ready
// for editing.
int VDocManipulator::CheckInOne(VDocumentRecord &record, VRequestStatus &status, int checkDates, int force)
{
    if (!m_env.session) {
        status.Set(-1, QStringLiteral("Нет соединения с сервером."));
        return 0;
    }
    // Unattended, a question that guards the user's work is answered "no"
    // and its statement is the reason given back.
    const auto refuseUnattended = [&](const QString &text) {
        // The refusal is stored without markup, because the status text is not bound for a message
        // box here.
        status.Set(kOwnRefusal, StripMarkup(text));
        return 0;
    };
    // With force neither the holder nor the server flag is looked at; the date check below still
    // applies if checkDates asks for it.
    if (!force && !IsHeldByMe(record)) {
        if (m_unattended)
            return refuseUnattended(kNotHeldByMe.arg(EscapeMarkup(record.GetName())));
        // Bit 0x1 of the server flags decides whether releasing a document held by another is
        // offered as a question or simply refused.
        if ((m_env.session->ServerFlags() & 0x1) != 0) {
            QString holder;
            // The holder's name serves the question only, so a failure to read it is kept out of
            // the caller's status.
            VRequestStatus named;
            m_env.session->GetUserNameCached(record.GetHolderId(), holder, named);
            if (AskUser(QStringLiteral("Документ {b}%1{n} занят для редактирования пользователем {b}%2{n}. "
                                       "Освобождение документа приведет к потере всех изменений, сделанных этим "
                                       "пользователем.\r\n\r\nОсвободить документ?")
                            .arg(EscapeMarkup(record.GetName()), EscapeMarkup(holder)),
                        QString(), VMB::YesNo | VMB::IconQuestion)
                != VMB::IdYes)
                return 0;
        } else {
            AskUser(kNotHeldByMe.arg(EscapeMarkup(record.GetName())), QString(), VMB::Ok | VMB::IconAsterisk);
            return 0;
        }
    }
    // A link put in the place of the cached file is not the user's copy: its
    // date says nothing of changes that could be lost, and the cache forgets
    // it once the document is released.
    const VCacheKey key{record.GetHDoc(), record.GetEdition()};
    VCacheEntry entry;
    // Worked out before the release because it is used twice: here to skip the date check, and
    // afterwards to choose between dropping the cache entry and updating it.
    const bool linkedCopy = m_env.cache && m_env.cache->GetInfo(key, entry) && QFileInfo(entry.fullPath).isSymLink();
    if (checkDates && !linkedCopy && CompareWithServer(record) == 1) {
        if (m_unattended)
            return refuseUnattended(QStringLiteral("Документ на Вашем компьютере имеет более позднюю дату, чем на "
                                                   "сервере: освобождение документа \"%1\" привело бы к потере "
                                                   "внесенных в него изменений, документ не освобожден.")
                                        .arg(record.GetName()));
        if (AskUser(QStringLiteral("Документ на Вашем компьютере имеет более позднюю дату, чем на сервере. "
                                   "Освобождая  документ {b}\"%1\"{n} можно потерять все внесенные в него изменения! "
                                   "Освободить?")
                        .arg(EscapeMarkup(record.GetName())),
                    QString(), VMB::YesNo | VMB::IconQuestion)
            != VMB::IdYes)
            return 0;
    }
    if (!m_env.session->ReleaseDocument(DocumentReference(record.GetHDoc()), status)) {
        // Unattended, the caller learns the reason from the status alone.
        if (!m_unattended)
            AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok | VMB::IconHand);
        return 0;
    }
    // The record goes on to the windows told of the release: nobody holds
    // the document now.
    record.SetHolderId(0);
    if (linkedCopy) {
        m_env.cache->RemoveEntry(key, true);
    } else if (m_env.cache && m_env.cache->GetInfo(key, entry)) {
        // The edit mark goes and the file becomes read-only again, so that it is not changed while
        // the document is not held.
        entry.for_edit = 0;
        m_env.cache->UpdateInfo(key, entry, record);
        MarkLocalFileReadOnly(entry.fullPath, true);
    }
    // Told only after the cache is settled and the holder cleared, so listeners find the released
    // state.
    VDocumentHooks::Instance().OnDocumentCheckedIn(record.GetHDoc());
    NotifyUpdated(record);
    return 1;
}

// Sends the local changes to the server, releases the document, then deletes the local copy if the
// options ask for it. The order matters: the copy may go only after its content has been sent and
// the release has gone through.
int VDocManipulator::EndEdit(VDocumentRecord &record, VRequestStatus &status)
{
    if (Notify(MakeMessage<&RWM_DOCMANIPULATOR_BEFORE_END_DOCUMENT_EDIT>(&record)) != 0)
        return 0;
    // Declared out here because parts points to it until the local copies are deleted at the end.
    VPartArray marked;
    VPartArray *parts = nullptr;
    if (record.IsCompound()) {
        VPartArray all;
        if (!CollectCompoundParts(record, all, status))
            return 0;
        const QString text = QStringLiteral("Документ \"%1\" является составным.\r\nУкажите подчиненные документы, "
                                            "которые необходимо вернуть не сервер.")
                                 .arg(record.GetName());
        if (!VDocOperationWindows::Instance().ChooseCompoundParts(record, text, all, marked))
            return 0;
        // All chosen parts are sent before any is released. If the second of three fails, the
        // function ends with none of them released.
        for (const VCompoundLink &link : marked.Links()) {
            VDocumentRecord part;
            if (!m_env.session->GetDocumentInfo(link.GetHPart(), 0, part, status)) {
                AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok | VMB::IconHand);
                return 0;
            }
            UpdateFromLocalFile(part, status, 1, 1, 1);
            if (status.Failed())
                return 0;
        }
        // From here on a non-null parts also marks the document as compound.
        parts = &marked;
    } else if (!IsHeldByMe(record)) {
        AskUser(kNotHeldByMe.arg(EscapeMarkup(record.GetName())), QString(), VMB::Ok | VMB::IconAsterisk);
        return 0;
    } else if (!UpdateFromLocalFile(record, status, 1, 1, 1)) {
        // The edit did not reach the server: the document stays held, the
        // local file stays marked for editing, and the next end of editing
        // offers it again.
        return 0;
    }
    if (status.Failed())
        return 0;
    // Dates are checked and nothing is forced, so a local file still newer than the server's
    // brings up the question about lost changes before the release.
    const int result = CheckIn(record, status, 1, 0, parts);
    if (status.Failed()) {
        AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok | VMB::IconHand);
        return 0;
    }
    // A result of 0 without a failed status, such as a "no" to that question, keeps the local
    // copy.
    if (result && m_env.options.deleteFileOnReturn) {
        if (parts) {
            for (const VCompoundLink &link : parts->Links()) {
                VDocumentRecord part;
                // The links carry only handles and names, so each part's record is read again
                // before its copy is deleted. The release is already done here: a 0 from this
                // point does not mean that the documents are still held.
                if (!m_env.session->GetDocumentInfo(link.GetHPart(), 0, part, status)) {
                    AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok | VMB::IconHand);
                    return 0;
                }
                DeleteLocalCopy(part);
            }
        } else {
            DeleteLocalCopy(record);
        }
    }
    Notify(MakeMessage<&RWM_DOCMANIPULATOR_AFTER_END_DOCUMENT_EDIT>(&record));
    return result;
}
