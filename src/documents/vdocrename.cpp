#include "vdocmanipulator.h"

#include "vallowedfolders.h"
#include "vconfinedfolder.h"
#include "vfilewriter.h"

#include "localfilemanager.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vdocdialogs.h"
#include "vfilecalls.h"
#include "vfilechanges.h"
#include "vfilenames.h"
#include "vfiletypes.h"
#include "vmarkuptext.h"
#include "vserversession.h"
#include "vsystemerrors.h"
#include "vnamevalidator.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kCacheError = QStringLiteral("Ошибка при работе локального кеша.");

// The folder of the last save as; kept for the run only.
QString &SaveAsFolder()
{
    static QString folder = [] {
        const VClientSettings *settings = VClientSettings::Instance();
        return settings ? settings->m_PrevSaveAsPath : QString();
    }();
    return folder;
}

// A path's folder part with its separator, "" for a bare name.
QString FolderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

// Moves a file between folders opened once, across file systems too (a
// copy with its time and permission bits, then the source goes): the copy
// keeps its date, so it still counts as the server's version, and its
// read-only mark. 0, or the errno; the source stays when anything failed.
int MoveFileKeepingTimes(const VConfinedFolder &from, const QString &name, const VConfinedFolder &to,
                         const QString &toName)
{
    int error = 0;
    if (to.Mode(toName, &error) != 0)
        return EEXIST;
    if (error != 0)
        return error;
    error = from.RenameInto(name, to, toName);
    if (error != EXDEV)
        return error;
    if ((error = from.CopyInto(name, to, toName)) != 0)
        return error;
    if ((error = from.Remove(name)) != 0) {
        to.Remove(toName);
        return error;
    }
    return 0;
}

// Copies the file source of its folder over name inside the folder: read
// only through the source's folder opened once (no link on the way, no
// link under the name), and the old file there stays whole until every
// byte is down. The copy keeps the source's time. 0, or the errno.
int CopyFileOver(const VConfinedFolder &sourceFolder, const QString &source, const VConfinedFolder &folder,
                 const QString &name)
{
    int error = 0;
    const int handle = sourceFolder.OpenFileForReading(source, &error);
    if (handle < 0)
        return error ? error : EACCES;
    const auto closeSource = qScopeGuard([handle] { ::close(handle); });
    struct stat sourceInfo;
    struct stat targetInfo;
    if (::fstat(handle, &sourceInfo) != 0)
        return errno;
    // The copy of a file onto itself is the file.
    if (::fstatat(folder.Descriptor(), QFile::encodeName(name).constData(), &targetInfo, AT_SYMLINK_NOFOLLOW) == 0
        && sourceInfo.st_dev == targetInfo.st_dev && sourceInfo.st_ino == targetInfo.st_ino)
        return 0;
    VSafeFile out(folder.Descriptor(), name);
    if (const VWriteResult written = VFileWriter::CopyFile(handle, out); !written)
        return written.error;
    return folder.SetModified(name, QDateTime::fromMSecsSinceEpoch(qint64(sourceInfo.st_mtim.tv_sec) * 1000
                                                                   + sourceInfo.st_mtim.tv_nsec / 1000000));
}

QString ExtensionOf(const QString &path)
{
    QString extension;
    GetPathExtension(path, extension);
    return extension;
}

// A name from the server as the proposal of a save dialog: never a path.
QString ProposedFileName(const QString &name)
{
    QString proposed = name;
    for (QChar &c : proposed) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 32)
            c = QLatin1Char('_');
    }
    return proposed;
}

} // namespace

// --- rename --------------------------------------------------------------------------------

int VDocManipulator::Rename(VDocumentRecord &record, const QString &newName, const QString &newComment)
{
    if (!m_env.session)
        return 0;
    QString name = newName;
    if (!ValidateObjectName(name, VObjectKind::Document))
        return 0;
    const QString newFileName = name + record.GetExtension();
    const bool nameChanges = name != record.GetName();

    const VCacheKey key{record.GetHDoc(), record.GetEdition()};
    VCacheEntry entry;
    const bool cached = m_env.cache && m_env.cache->PeekInfo(key, entry);
    QString oldFileName;
    QString renamedPath;
    // The copy is renamed (and named back) only inside its folder opened
    // once beneath its allowed root: a folder swapped for a link since the
    // copy was placed would have the user's own files renamed and replaced.
    VConfinedFolder copyFolder;
    if (cached && nameChanges) {
        // The extension comes from the server: the new name must stay a
        // name in the copy's own folder.
        if (!VNameValidator::Accepts(VNameValidator::Kind::DocumentFileName, newFileName)) {
            AskUser(QStringLiteral("Имя файла {b}\"%1\"{n} недопустимо.").arg(EscapeMarkup(newFileName)), QString(),
                    VMB::Ok | VMB::IconHand);
            return 0;
        }
        oldFileName = QFileInfo(entry.fullPath).fileName();
        // A copy whose folder is gone has nothing to rename.
        const QFileInfo copyFolderInfo(QFileInfo(entry.fullPath).absolutePath());
        QString name;
        if ((copyFolderInfo.exists() || copyFolderInfo.isSymLink())
            && !OpenLocalFileFolderOrTell(entry.fullPath, copyFolder, name,
                                          QStringLiteral("Документ не переименован.")))
            return 0;
        if (copyFolder.IsOpen() && copyFolder.Mode(name) != 0) {
            if (copyFolder.IsLink(name)) {
                TellLinkedDocumentFile(entry.fullPath, record, QStringLiteral("Документ не переименован."), nullptr,
                                       true);
                return 0;
            }
            if (!RenameLocalFileIn(copyFolder, name, newFileName))
                return 0;
            renamedPath = FolderOf(entry.fullPath) + newFileName;
        }
    }

    VRequestStatus status;
    if (nameChanges && !m_env.session->RenameDocument(record.GetHDoc(), record.GetVersion(), name, status)) {
        AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok | VMB::IconHand);
        // The server keeps the old name, so the copy takes it back.
        if (!renamedPath.isEmpty() && renamedPath != entry.fullPath)
            RenameLocalFileIn(copyFolder, newFileName, oldFileName);
        return 0;
    }
    if (newComment != record.GetShortComment()) {
        VRequestStatus commentStatus;
        if (!m_env.session->SetDocumentProperty(record.GetHDoc(), record.GetVersion(), QStringLiteral("ShortComment"),
                                                newComment, commentStatus))
            AskUser(EscapeMarkup(commentStatus.GetText()), QString(), VMB::Ok | VMB::IconHand);
    }

    if (cached && nameChanges) {
        // The entry names the file where the rename put it: its folder and
        // the new file name, whatever else in the path holds the old name.
        entry.ShortPath = FolderOf(entry.ShortPath) + newFileName;
        m_env.cache->MakeFullPath(entry.ShortPath, entry.fullPath);
        VDocumentRecord renamed = record;
        renamed.SetName(name);
        if (!m_env.cache->UpdateInfo(key, entry, renamed))
            AskUser(kCacheError, QString(), VMB::Ok);
    }
    if (nameChanges) {
        VDocumentRecord renamed = record;
        renamed.SetName(name);
        VDocOperationWindows::Instance().RecentDocumentRenamed(renamed);
    }
    NotifyUpdated(record);
    return 1;
}

// --- working folder ----------------------------------------------------------------------------

int VDocManipulator::SetWorkingDir(VDocumentRecord &record, const QString &given)
{
    const QString trimmed = given.trimmed();
    if (Notify(MakeMessage<&RWM_DOCMANIPULATOR_BEFORE_END_DOCUMENT_EDIT>(&record)) != 0)
        return 0;
    if (!m_env.session)
        return 0;
    // The file is moved there, so the folder must be one this program may
    // put documents in before the server is told.
    const QString folder = VNameValidator::Cleaned(VNameValidator::Kind::DocumentFolder, trimmed);
    // The program's own folders hold its settings, cache and messages: no
    // document's file belongs there.
    if ((!trimmed.isEmpty() && folder.isEmpty())
        || (!folder.isEmpty() && VAllowedFolders::IsProgramFolder(folder, ProgramFolders()))) {
        AskUser(QStringLiteral("Каталог {b}\"%1\"{n} не может быть рабочим каталогом документа.")
                    .arg(EscapeMarkup(trimmed)),
                QString(), VMB::Ok | VMB::IconHand);
        return 0;
    }
    VRequestStatus status;
    if (!m_env.session->SetDocumentProperty(record.GetHDoc(), record.GetVersion(), QStringLiteral("WorkingDir"), folder,
                                            status)) {
        AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok | VMB::IconHand);
        return 0;
    }
    record.SetWorkingDir(folder);
    // The user named this folder: files of documents may go there from now on.
    if (!folder.isEmpty())
        VAllowedFolders::Add(folder);

    const VCacheKey key{record.GetHDoc(), record.GetEdition()};
    VCacheEntry entry;
    if (!m_env.cache || !m_env.cache->GetInfo(key, entry))
        return 1;
    const QString oldPath = entry.fullPath;
    // A link put in the place of the file is not the document's: it is not
    // moved, nor copied (a copy would take what it leads to along as the
    // document's file), and the cache forgets it.
    if (TellLinkedDocumentFile(oldPath, record, QStringLiteral("Файл документа не перенесен."), nullptr, false)) {
        m_env.cache->RemoveEntry(key, true);
        return 1;
    }
    VCacheEntry moved = entry;
    if (folder.isEmpty()) {
        QString name = record.GetName() + record.GetExtension();
        if (!VNameValidator::Accepts(VNameValidator::Kind::DocumentFileName, name))
            name = QFileInfo(oldPath).fileName();
        QString relative;
        if (!LocalFileManager::IsInCacheFolder(entry.ShortPath) && m_env.cache->AllocateFileName(name, relative))
            moved.ShortPath = relative;
    } else {
        if (!QFileInfo(folder).isDir() && CreateFolderPath(folder, false) != 0) {
            ReportLastFileError(folder, errno ? errno : EACCES);
            return 1;
        }
        moved.ShortPath = QDir(folder).filePath(QFileInfo(oldPath).fileName());
    }
    m_env.cache->MakeFullPath(moved.ShortPath, moved.fullPath);
    if (moved.fullPath == oldPath)
        return 1;

    // Both folders are opened once beneath their allowed roots, and the
    // file is moved only through them: a folder swapped for a link since
    // would move the user's own file in as the document's copy, or the copy
    // out into the user's folder.
    const QString notMoved = QStringLiteral("Файл документа не перенесен.");
    VConfinedFolder fromFolder;
    VConfinedFolder toFolder;
    QString fromName;
    QString toName;
    if (!OpenLocalFileFolderOrTell(oldPath, fromFolder, fromName, notMoved)
        || !OpenLocalFileFolderOrTell(moved.fullPath, toFolder, toName, notMoved))
        return 1;
    if (const int error = MoveFileKeepingTimes(fromFolder, fromName, toFolder, toName); error != 0) {
        // The copy stays where it is and the entry keeps naming it: an edited
        // copy must not drop out of the cache because a move failed.
        ReportLastFileError(oldPath, error);
        return 1;
    }
    if (LocalFileManager::IsInCacheFolder(entry.ShortPath))
        m_env.cache->RemoveEmptyFolders(oldPath);
    if (m_env.cache->UpdateInfo(key, moved, record))
        Notify(MakeMessage<&RWM_LIST_ITEMSELCHANGED>(0, &record));
    else
        AskUser(kCacheError, QString(), VMB::Ok);
    return 1;
}

// --- save as ----------------------------------------------------------------------------------

QString VDocManipulator::LastSaveAsFolder()
{
    return SaveAsFolder();
}

int VDocManipulator::AskSaveAsPath(const QString &defaultName, QString &path)
{
    const QString proposed = ProposedFileName(defaultName);
    const QString extension = ExtensionOf(proposed);
    QString description;
    ReadFileTypeDescription(proposed, description);
    if (description.isEmpty())
        description = QStringLiteral("Файлы");
    const QString filter = QStringLiteral("%1 (*%2)|*%2|Все файлы (*.*)|*.*||").arg(description, extension);
    QString chosen;
    const int answer = VDocOperationWindows::Instance().ChooseSavePath(QStringLiteral("Сохранить как ..."), filter,
                                                                      SaveAsFolder(), proposed, chosen);
    if (answer != VMB::IdOk || chosen.isEmpty())
        return answer == VMB::IdOk ? VMB::IdCancel : answer;
    SaveAsFolder() = QFileInfo(chosen).absolutePath();
    const QString chosenExtension = ExtensionOf(QFileInfo(chosen).fileName());
    if (!extension.isEmpty() && chosenExtension.compare(extension, Qt::CaseInsensitive) != 0)
        chosen += extension;
    path = chosen;
    return VMB::IdOk;
}

int VDocManipulator::SaveAs(VDocumentRecord &record)
{
    if (record.GetVersion() == 0) {
        AskUser(QStringLiteral("Нельзя записать карточку, запись возможна только для документа. (карточка для: %1) ")
                    .arg(EscapeMarkup(record.GetName())),
                QString(), VMB::Ok | VMB::IconHand);
        return 1;
    }
    constexpr int kFromServer = 0;
    constexpr int kFromLocal = 1;
    int source = kFromServer;
    VCacheEntry entry;
    int comparison = 0;
    if (m_env.cache
        && m_env.cache->CompareWithServer(record, entry, comparison, m_env.options.useCrc != 0)) {
        source = comparison == -1 ? kFromServer : kFromLocal;
        if (comparison != 0 && !VDocOperationWindows::Instance().ChooseCopySource(record, source))
            return 0;
    }
    QString target;
    if (AskSaveAsPath(record.GetName() + record.GetExtension(), target) != VMB::IdOk)
        return 0;
    // The folder chosen, as it is now, opened once: the file is written,
    // stamped and made writable only through it, so nothing on its way
    // swapped for a link since carries the file elsewhere.
    const QString folderPath = VAllowedFolders::Resolved(QFileInfo(target).absolutePath());
    const QString name = QFileInfo(target).fileName();
    VConfinedFolder folder;
    if (!folder.Open(folderPath, folderPath)) {
        if (VConfinedFolder::IsLeadingOut(folder.Error()))
            TellRefusedWrite(QString(), folderPath, nullptr);
        else
            ReportLastFileError(target, folder.Error());
        return 0;
    }

    if (source == kFromLocal) {
        // The local copy is read only inside its folder opened beneath its
        // allowed root: a folder swapped for a link since would give the
        // user's own file under the document's name.
        VConfinedFolder copyFolder;
        QString copyName;
        if (!OpenLocalFileFolderOrTell(entry.fullPath, copyFolder, copyName, QStringLiteral("Файл не сохранен.")))
            return 0;
        VDocOperationWindows &windows = VDocOperationWindows::Instance();
        windows.ShowBusy(QStringLiteral("Копирование файла %1...").arg(target));
        const int error = CopyFileOver(copyFolder, copyName, folder, name);
        windows.ShowBusy(QString());
        if (error != 0) {
            ReportLastFileError(target, error);
            return 0;
        }
        folder.SetReadOnly(name, false);
        return 1;
    }
    VRequestStatus status;
    if (!DownloadFileAt(folder, name, record, record.GetVersion(), status, ModeGet))
        return 0;
    if (status.Failed()) {
        AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok | VMB::IconHand);
        return 0;
    }
    folder.SetReadOnly(name, false);
    return 1;
}

// --- card --------------------------------------------------------------------------------------

int VDocManipulator::ShowCard(VDocumentRecord &record, int flags)
{
    VDocumentDialogs *dialogs = VDocumentDialogs::Instance();
    int answer = 0;
    if (dialogs) {
        int source = VRegDialogSourceStorage;
        QString path;
        VCardResult result;
        switch (record.GetCategory()) {
        case 0:
        case 3:
            answer = dialogs->RegisterInternal(record, source, path, result, flags);
            break;
        case 1:
            answer = dialogs->CardSheetInMode(record, source, path, result, flags);
            break;
        case 2:
            answer = dialogs->RegisterOutgoing(record, source, path, result, flags);
            break;
        default:
            break;
        }
    }
    NotifyUpdated(record);
    return answer == VMB::IdOk ? 1 : 0;
}

// --- temporary download, folder path ---------------------------------------------------------------

int DownloadDocumentToTempFile(VDocumentRecord &record, QString &path)
{
    VDocManipulator operation;
    return DownloadDocumentToTempFile(operation, record, path);
}

int DownloadDocumentToTempFile(VDocManipulator &operation, VDocumentRecord &record, QString &path)
{
    QString name = record.GetName() + record.GetExtension();
    if (!VNameValidator::Accepts(VNameValidator::Kind::DocumentFileName, name))
        name = QStringLiteral("%1.dat").arg(record.GetHDoc());
    // The file keeps the document's name for the program it is shown in;
    // a folder of its own keeps that name from meeting another user's file
    // (or a link planted under it) in the shared temporary folder.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tessivo-XXXXXX"));
    if (!folder.isValid()) {
        ReportLastFileError(QDir::tempPath(), errno ? errno : EACCES);
        return 0;
    }
    folder.setAutoRemove(false);
    const QString target = folder.filePath(name);
    VRequestStatus status;
    if (!operation.DownloadFile(target, record, record.GetVersion(), status, VDocManipulator::ModeGet) || status.Failed()) {
        if (status.Failed())
            AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok | VMB::IconHand);
        folder.remove();
        return 0;
    }
    path = target;
    return 1;
}

QString GetObjectPathText(int32_t hFolder)
{
    VServerSession *session = VClientContext::CurrentSession();
    return session ? GetObjectPathText(*session, hFolder) : QString();
}

QString GetObjectPathText(VServerSession &session, int32_t hFolder)
{
    QString text;
    int32_t handle = hFolder;
    // A parent chain that comes back on itself ends the walk.
    QList<int32_t> seen;
    for (;;) {
        VFolderRecord folder;
        VRequestStatus status;
        if (!session.GetFolderInfo(handle, folder, status)) {
            AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok | VMB::IconHand);
            return {};
        }
        text.prepend(folder.GetName());
        seen.append(handle);
        if (handle == 0)
            break;
        handle = folder.GetHParent();
        if (handle == 0 || handle == -1 || seen.contains(handle))
            break;
        text.prepend(QStringLiteral("\\ "));
    }
    return text;
}
