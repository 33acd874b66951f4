// The commands on one document: delete, rename, move, open, take, return,
// fetch, write back, compound links, search by name, and its dialogs.

#include "vcommandsupport.h"

#include "cmainframe.h"
#include "localfilemanager.h"
#include "vcallerpaths.h"
#include "vconfinedfolder.h"
#include "vdlgcompoundstructure.h"
#include "vdlgsearchfolder.h"
#include "vdocmanipulator.h"
#include "vdocumentrecord.h"
#include "vfilewriter.h"
#include "vfolderrecords.h"
#include "vopeninterface.h"
#include "vrequeststatus.h"
#include "vsearchquery.h"
#include "vserversession.h"
#include "vsheetlaunchers.h"
#include "vsystemerrors.h"
#include "vversionsdialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace VCommandSupport;

namespace {

// Why an operation failed: its status, or, when it stopped without one (a
// veto, a choice declined), that it was stopped; never an empty reason.
QString ReasonOf(const VRequestStatus &status)
{
    const QString text = status.GetText();
    return text.isEmpty() ? QStringLiteral("операция отменена.") : text;
}

// The document's record for its current version.
bool ReadRecord(int32_t hDoc, VDocumentRecord &record, VRequestStatus &status)
{
    VServerSession *session = Session();
    if (!session) {
        status.Set(-1, QStringLiteral("Нет соединения с сервером."));
        return false;
    }
    return session->GetDocumentInfo(hDoc, 0, record, status);
}

QString DeleteDocument(const QString &commandText)
{
    const int32_t hDoc = LenientNumber(Argument(commandText, 1));
    if (hDoc == 0)
        return Error(QStringLiteral("Неверно указан документ для удаления."));
    VServerSession *session = Session();
    if (!session)
        return NotReady();
    VRequestStatus status;
    if (!session->DeleteDocument(-1, hDoc, status))
        return Error(QStringLiteral("Ошибка удаления документа: ") + status.GetText());
    VDocOperationWindows::Instance().RecentDocumentDeleted(hDoc);
    AddToRefresh(-1);
    return Ok();
}

QString RenameDocument(const QString &commandText)
{
    const int32_t hDoc = LenientNumber(Argument(commandText, 1));
    if (hDoc == 0)
        return Error(QStringLiteral("Неверно указан документ для переименования."));
    VServerSession *session = Session();
    if (!session)
        return NotReady();
    VRequestStatus status;
    if (!session->RenameDocument(hDoc, 0, Argument(commandText, 2), status))
        return Error(QStringLiteral("Ошибка переименования документа: ") + status.GetText());
    VDocumentRecord renamed;
    if (session->GetDocumentInfo(hDoc, 0, renamed, status))
        VDocOperationWindows::Instance().RecentDocumentRenamed(renamed);
    AddToRefresh(-1);
    return Ok();
}

QString MoveDocument(const QString &commandText)
{
    const int32_t hDoc = LenientNumber(Argument(commandText, 1));
    if (hDoc == 0)
        return Error(QStringLiteral("Неверно указан документ для перемещения."));
    const int32_t folder = OpenInterface::ParseFolderId(Argument(commandText, 2));
    if (folder == -1)
        return Error(QStringLiteral("Неверно указана папка для перемещения документа."));
    VServerSession *session = Session();
    if (!session)
        return NotReady();
    VRequestStatus status;
    if (!session->MoveDocument(hDoc, -1, folder, status))
        return Error(QStringLiteral("Ошибка перемещения документа: ") + status.GetText());
    AddToRefresh(-1);
    AddToRefresh(folder);
    return Ok();
}

QString OpenDocument(const QString &commandText)
{
    const int32_t hDoc = LenientNumber(Argument(commandText, 1));
    if (hDoc == 0)
        return Error(QStringLiteral("Неверно указан документ для открытия."));
    VDocumentRecord record;
    VRequestStatus status;
    if (!ReadRecord(hDoc, record, status))
        return Error(QStringLiteral("Ошибка получения информации о документе: ") + status.GetText());
    VDocManipulator operation;
    operation.SetUnattended(true);
    if (!operation.OpenDocument(record, VDocManipulator::ModeView, 1, 0)) {
        const QString note = operation.UnattendedNote();
        return Error(QStringLiteral("Ошибка при попытке открыть документ") + (note.isEmpty() ? QString() : QStringLiteral(": ") + note));
    }
    return Ok();
}

// Check-out and check-in share their shape.
QString TakeOrReturn(const QString &commandText, bool take)
{
    const int32_t hDoc = LenientNumber(Argument(commandText, 1));
    if (hDoc == 0)
        return Error(take ? QStringLiteral("Неверно указан документ для блокировки.")
                          : QStringLiteral("Неверно указан документ для разблокировки."));
    VDocumentRecord record;
    VRequestStatus status;
    if (!ReadRecord(hDoc, record, status))
        return Error(QStringLiteral("Ошибка при получении информации о документе: ") + status.GetText());
    VDocManipulator operation;
    operation.SetUnattended(true);
    status.Clear();
    const int done = take ? operation.CheckOut(record, status, nullptr, 1) : operation.CheckIn(record, status, 1, 0, nullptr);
    if (!done || status.Failed())
        return Error((take ? QStringLiteral("Ошибка блокировки документа: ") : QStringLiteral("Ошибка разблокировки документа: "))
                     + ReasonOf(status));
    // Taken, but its copy could not be made writable: the caller must not
    // believe the edit can start.
    if (const QString note = operation.UnattendedNote(); take && !note.isEmpty())
        return Error(note);
    return Ok();
}

QString CheckOutDocument(const QString &commandText) { return TakeOrReturn(commandText, true); }
QString CheckInDocument(const QString &commandText) { return TakeOrReturn(commandText, false); }

// The document's file written to a path the caller named: received into a
// new file beside it and then put in its place, so that a failed transfer
// leaves the old file. A link or a directory at the path is refused; one
// that appears meanwhile is replaced by the rename, never followed.
QString DownloadToCallerPath(VDocumentRecord &record, const QString &given)
{
    const VCallerPaths::Resolved target = VCallerPaths::Resolve(given);
    if (!target.absolute)
        return Error(QStringLiteral("Необходимо указать полный путь."));
    if (target.kind != VCallerPaths::Kind::Missing && target.kind != VCallerPaths::Kind::RegularFile)
        return Error(FormatFileExceptionText(EISDIR, given));
    // Another user's folder link or open folder on the way could lead the
    // file anywhere; another user's file there is not ours to replace.
    const QFileInfo info(target.path);
    QString refusal = VCallerPaths::UntrustedPathReason(given);
    if (refusal.isEmpty())
        refusal = VCallerPaths::UntrustedPathReason(target.path);
    if (refusal.isEmpty())
        refusal = VCallerPaths::ForeignEntryReason(target.path);
    if (!refusal.isEmpty())
        return Error(refusal);
    // The folder as it was just judged, opened once without following a
    // link: the file is made, renamed into place and, on a failure,
    // removed only inside it, so a folder swapped for a link since then
    // carries nothing elsewhere.
    VConfinedFolder folder;
    const QString folderPath = info.absolutePath();
    if (!folder.Open(folderPath, folderPath)) {
        if (!VConfinedFolder::IsLeadingOut(folder.Error()))
            return Error(FormatFileExceptionText(folder.Error(), given));
        const QString now = VCallerPaths::UntrustedPathReason(given);
        return Error(now.isEmpty() ? QStringLiteral("Путь %1 изменился во время записи: файл не записан.").arg(given)
                                   : now);
    }
    // The file is private (0600), as every file the client writes for a
    // caller; the old file stays whole until the new one is complete.
    VSafeFile file(folder.Descriptor(), info.fileName());
    file.SetMode(0600);
    if (!file.open(QIODevice::WriteOnly))
        return Error(FormatFileExceptionText(file.Error() ? file.Error() : EIO, given));
    VRequestStatus status;
    const bool received = Session()->GetDocumentFile(record.GetHDoc(), record.GetVersion(), file, status)
        && status.Succeeded();
    if (!received) {
        // A write the disk refused is told by its own reason.
        const int error = file.Error() ? file.Error() : Session()->FileWriteError();
        file.Cancel();
        if (error != 0)
            return Error(FormatFileExceptionText(error, given));
        return Error(status.Failed() ? status.GetText() : FormatFileExceptionText(EIO, given));
    }
    if (const VWriteResult written = file.Commit(); !written)
        return Error(FormatFileExceptionText(written.error, given));
    return Ok(given);
}

QString GetLatestVersionOfDocument(const QString &commandText)
{
    const int32_t hDoc = LenientNumber(Argument(commandText, 1));
    if (hDoc == 0)
        return Error(QStringLiteral("Неверно указан документ."));
    VDocumentRecord record;
    VRequestStatus status;
    if (!ReadRecord(hDoc, record, status))
        return Error(status.GetText());
    const QString target = Argument(commandText, 2);
    if (!target.isEmpty())
        return DownloadToCallerPath(record, target);
    // No one answers for the caller: a local copy that may have been edited
    // is neither overwritten nor waited on, and the answer says why.
    VDocManipulator operation;
    operation.SetUnattended(true);
    QString path;
    VRequestStatus errors;
    if (!operation.GetLatestVersion(record, &path, VDocManipulator::ModeGet, 1, nullptr, &errors, 0) || path.isEmpty()) {
        QString reason = errors.GetText();
        if (reason.isEmpty())
            reason = operation.UnattendedNote();
        if (reason.isEmpty())
            reason = QStringLiteral("файл документа не размещен на локальном компьютере.");
        return Error(QStringLiteral("Ошибка получения последней версии документа: ") + reason);
    }
    return Ok(path);
}

QString UpdateDocumentToServer(const QString &commandText)
{
    const int32_t hDoc = LenientNumber(Argument(commandText, 1));
    if (hDoc == 0)
        return Error(QStringLiteral("Неверно указан документ."));
    VDocumentRecord record;
    VRequestStatus status;
    if (!ReadRecord(hDoc, record, status))
        return Error(status.GetText());
    if (record.GetHolderId() != CurrentUser() || record.GetHolderId() == 0)
        return Error(QStringLiteral("Документ не заблокирован для редактирования"));
    const QString notFound = QStringLiteral("Файл на локальном компьютере не найден");
    VDocManipulator operation;
    QString path = Argument(commandText, 2);
    // Without a path the document's own local file goes: it is read only
    // inside its folder opened beneath the allowed root, never where its
    // path (a folder on the way swapped for a link) leads by now.
    const bool ownFile = path.isEmpty();
    if (ownFile) {
        VCacheEntry entry;
        LocalFileManager *cache = operation.Environment().cache;
        if (cache && cache->GetInfo({record.GetHDoc(), record.GetEdition()}, entry) && !entry.fullPath.isEmpty()) {
            path = entry.fullPath;
        } else {
            const QString folder = operation.ExistingWorkDir(record);
            if (folder.isEmpty())
                return Error(notFound);
            operation.MakeWorkDirPath(record, folder, 1, path);
            if (path.isEmpty() || !QFileInfo::exists(path))
                return Error(notFound);
        }
        status.Clear();
        if (operation.ReplaceContent(record, path, status, 1, true) != 1 || status.Failed())
            return Error(QStringLiteral("Ошибка обновления документа на сервер: ") + status.GetText());
        return Ok();
    }
    const VCallerPaths::Resolved file = VCallerPaths::Resolve(path);
    if (!file.absolute)
        return Error(QStringLiteral("Необходимо указать полный путь."));
    if (file.kind == VCallerPaths::Kind::Missing)
        return Error(QStringLiteral("Ошибка при обновлении документа на сервер, указанный файл не найден(%1)").arg(path));
    if (file.kind != VCallerPaths::Kind::RegularFile)
        return Error(
            QStringLiteral("Ошибка при обновлении документа на сервер, указанный путь не является обычным файлом(%1)").arg(path));
    status.Clear();
    if (operation.ReplaceContent(record, file.path, status, 1) != 1 || status.Failed())
        return Error(QStringLiteral("Ошибка обновления документа на сервер: ") + ReasonOf(status));
    return Ok();
}

QString SetMasterDocument(const QString &commandText)
{
    const int32_t part = LenientNumber(Argument(commandText, 1));
    if (part == 0)
        return Error(QStringLiteral("Неверно указан подчиненный документ."));
    const int32_t master = LenientNumber(Argument(commandText, 2));
    if (master == 0)
        return Error(QStringLiteral("Неверно указан главный документ."));
    const QString relative = Argument(commandText, 3);
    const QString failed = QStringLiteral("Ошибка при формировании составного документа: ");
    // The link keeps at most 254 characters of the path; a longer one would
    // link the part to another place than the caller named.
    if (relative.size() > VCompoundLink::kPathField - 1)
        return Error(failed + QStringLiteral("путь подчиненного документа длиннее %1 знаков").arg(VCompoundLink::kPathField - 1));
    VServerSession *session = Session();
    if (!session)
        return NotReady();
    VCompoundLink link;
    link.SetHMaster(master);
    link.SetHPart(part);
    link.SetRelativeFolder(relative);
    VRequestStatus status;
    if (!session->AddSubordinateDocument(link, status))
        return Error(failed + status.GetText());
    return Ok();
}

QString FindDocument(const QString &commandText)
{
    const QString name = Argument(commandText, 1);
    if (name.isEmpty())
        return Error(QStringLiteral("Не указано имя документа"));
    VServerSession *session = Session();
    if (!session)
        return NotReady();
    VSearchQuery query;
    query.SetText(VSearchQuery::Name, name);
    int32_t search = 0, hits = 0;
    VRequestStatus status;
    if (!session->StartSearch(query, search, hits, status))
        return Error(QStringLiteral("Ошибка при поиске документа: ") + status.GetText());
    // The result set is given back to the server however the command ends.
    struct EndSearch
    {
        VServerSession *session;
        int32_t search;
        ~EndSearch()
        {
            VRequestStatus ignored;
            session->EndSearch(search, ignored);
        }
    } end{session, search};
    if (hits <= 0)
        return Error(QStringLiteral("Документ не найден"));
    VDocumentRecordArray records;
    QStringList fragments;
    if (!session->GetSearchResults(search, 0, hits - 1, records, fragments, status))
        return Error(QStringLiteral("Ошибка при получении результатов поиска документа: ") + status.GetText());
    if (records.isEmpty())
        return Error(QStringLiteral("Нет результатов поиска"));
    QStringList ids;
    for (const VDocumentRecord &record : std::as_const(records))
        ids << QString::number(record.GetHDoc());
    return Ok(ids.join(u','));
}

QString OpenDocumentVersionDlg(const QString &commandText)
{
    const int32_t hDoc = OpenInterface::ParseDocumentId(Argument(commandText, 1));
    if (hDoc == 0)
        return Error(QStringLiteral("Неверно указан документ."));
    VDocumentRecord record;
    VRequestStatus status;
    if (!ReadRecord(hDoc, record, status))
        return Error(QStringLiteral("Ошибка получения информации о документе: ") + status.GetText());
    ShowVersionsDialog(nullptr, hDoc, record.GetVersion());
    return Ok();
}

QString OpenDocumentInfoDlg(const QString &commandText)
{
    const int32_t hDoc = LenientNumber(Argument(commandText, 1));
    if (hDoc == 0)
        return Error(QStringLiteral("Неверно указан документ."));
    VDocumentRecord record;
    VRequestStatus status;
    if (!ReadRecord(hDoc, record, status))
        return Error(QStringLiteral("Ошибка получения информации о документе"));
    ShowDocPropertiesSheet(nullptr, record);
    return Ok();
}

QString OpenMasterDocumentDlg(const QString &commandText)
{
    const int32_t hDoc = LenientNumber(Argument(commandText, 1));
    if (hDoc == 0)
        return Error(QStringLiteral("Неверно указан документ."));
    VDocumentRecord record;
    VRequestStatus status;
    if (!ReadRecord(hDoc, record, status))
        return Error(QStringLiteral("Ошибка получения информации о документе"));
    if (!record.IsCompound())
        return Error(QStringLiteral("Документ не является составным"));
    VDlgCompoundStructureView dialog(nullptr, hDoc);
    dialog.exec();
    return Ok();
}

QString OpenFolderSearchDlg(const QString &commandText)
{
    PopUp();
    int32_t folder = -1;
    const QString text = Argument(commandText, 1);
    DlgSearchFolder dialog(CMainFrame::Instance(), &folder, text.isEmpty() ? nullptr : &text);
    if (dialog.exec() != QDialog::Accepted)
        return Error(QStringLiteral("Диалог поиска папки был закрыт пользователем"));
    return Ok(QString::number(folder));
}

struct Entry
{
    const char16_t *name;
    QString (*handler)(const QString &);
};

const Entry kCommands[] = {
    {u"DeleteDocument", DeleteDocument},
    {u"RenameDocument", RenameDocument},
    {u"MoveDocument", MoveDocument},
    {u"OpenDocument", OpenDocument},
    {u"CheckOutDocument", CheckOutDocument},
    {u"CheckInDocument", CheckInDocument},
    {u"GetLatestVersionOfDocument", GetLatestVersionOfDocument},
    {u"UpdateDocumentToServer", UpdateDocumentToServer},
    {u"SetMasterDocument", SetMasterDocument},
    {u"FindDocument", FindDocument},
    {u"OpenDocumentVersionDlg", OpenDocumentVersionDlg},
    {u"OpenDocumentInfoDlg", OpenDocumentInfoDlg},
    {u"OpenMasterDocumentDlg", OpenMasterDocumentDlg},
    {u"OpenFolderSearchDlg", OpenFolderSearchDlg},
};

} // namespace

void RegisterDocumentCommands()
{
    for (const Entry &entry : kCommands)
        OpenInterface::RegisterCommand(QString::fromUtf16(entry.name), entry.handler);
}

void UnregisterDocumentCommands()
{
    for (const Entry &entry : kCommands)
        OpenInterface::UnregisterCommand(QString::fromUtf16(entry.name));
}
