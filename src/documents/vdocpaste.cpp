// Printing, pasting, mail, deleting and replacing the content of documents.
#include "vdocmanipulator.h"
#include "vconfinedfolder.h"
#include "vallowedfolders.h"

#include "localfilemanager.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vcp1251.h"
#include "vdoccreator.h"
#include "vdocdialogs.h"
#include "vdoclinks.h"
#include "veventsounds.h"
#include "vfilechanges.h"
#include "vfilenames.h"
#include "vmarkuptext.h"
#include "vprotocol.h"
#include "vrunprogram.h"
#include "vserversession.h"
#include "vshellhelpers.h"
#include "vsystemerrors.h"
#include "vurl.h"
#include "vfiletypeverbs.h"
#include "vfilewriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

void ShowError(const QString &text)
{
    AskUser(text, QString(), VMB::Ok | VMB::IconHand);
}

void ShowStatusError(const VRequestStatus &status)
{
    ShowError(EscapeMarkup(status.GetText()));
}

void Beep()
{
    if (VEventSounds *sounds = VEventSounds::Instance())
        sounds->Beep();
}

bool IsOrderForm(const QString &extension)
{
    return extension.compare(QLatin1String(".KZA"), Qt::CaseInsensitive) == 0
           || extension.compare(QLatin1String(".KZA1"), Qt::CaseInsensitive) == 0;
}

// The cache forgets the copy; the file itself goes only with deleteFile,
// else it stays writable for the user where it is. The windows are told
// unless notify is false. The file is reached only inside its folder
// opened beneath the root it was written below: a folder swapped for a link
// since leads to files that are not the document's.
void DropCachedFile(const VDocManipulator &operation, LocalFileManager &cache, const VCacheKey &key,
                    const QString &path, bool deleteFile, bool notify = true)
{
    cache.RemoveEntryKeepFile(key, notify);
    VConfinedFolder folder;
    QString name;
    if (!operation.OpenLocalFileFolder(path, folder, name))
        return;
    folder.SetReadOnly(name, false);
    if (deleteFile && folder.Remove(name) == 0)
        cache.RemoveEmptyFolders(path, cache.CacheFolder());
}

} // namespace

// --- printing ---------------------------------------------------------------------------------

QString VDocManipulator::SystemPrintCommand()
{
    // The print spooler's command of the system (CUPS and its predecessors
    // all answer to "lp"); found on the PATH like any program.
    return QStandardPaths::findExecutable(QStringLiteral("lp"));
}

int VDocManipulator::Print(VDocumentRecord &record)
{
    QString path;
    if (!GetLatestVersion(record, &path, ModeView, 1, nullptr, nullptr, 0))
        return 0;
    if (IsOrderForm(record.GetExtension())) {
        MarkLocalFileReadOnly(path, false);
        VDocOperationWindows::Instance().OpenOrderForm(path, record, 1);
        return 1;
    }
    SetStatusText(QStringLiteral("Печать документа\r\n\"%1\"").arg(record.GetName()));
    struct ClearStatus
    {
        VDocManipulator *self;
        ~ClearStatus() { self->SetStatusText(QString()); }
    } clearStatus{this};

    // The application of the file type prints when its desktop entry (or
    // the type's registered class) has a "Print" action.
    VFileTypeVerbs verbs;
    verbs.Load(record.GetExtension());
    if (verbs.FindVerbByName(QStringLiteral("Print")) >= 0)
        return RunProgram(QStringLiteral("Print"), path, QString(), QString(), nullptr) ? 1 : 0;
    // Word-processor files go through the office suite, which lays out the
    // pages with the report settings' margins.
    if (const int printed = VDocOperationWindows::PrintWithRegisteredPrinter(path); printed >= 0)
        return printed;

    // Otherwise the system's spooler takes the file as it is. The path is
    // absolute, so it can never be read as an option of the command.
    const QString spooler = SystemPrintCommand();
    if (!spooler.isEmpty()) {
        const QString file = QFileInfo(path).absoluteFilePath();
        if (QProcess::startDetached(spooler, {file}))
            return 1;
        AskUser(QStringLiteral("Ошибка открытия документа {b}%1 %2{n}\n%3")
                    .arg(EscapeMarkup(spooler), EscapeMarkup(file), EscapeMarkup(FormatSystemError(EACCES))),
                QString(), VMB::Ok | VMB::IconHand);
        return 0;
    }
    AskUser(QStringLiteral("Не установлено приложение для печати документа данного типа.\r\nДокумент: %1%2")
                .arg(EscapeMarkup(record.GetName()), EscapeMarkup(record.GetExtension())),
            QString(), VMB::Ok | VMB::IconAsterisk);
    return 0;
}

// --- pasting ----------------------------------------------------------------------------------

int VDocManipulator::Paste(int kind, const QStringList &items, int32_t targetFolder, int flags)
{
    if (items.isEmpty())
        return 0;
    switch (kind) {
    case PasteFiles: {
        VAddFileList list;
        const VAddFilesResult built(items, list);
        if (!built.IsDone())
            return 0;
        VDocCreator creator;
        if (creator.AddFiles(list, built.GetFileCount(), targetFolder))
            Notify(MakeMessage<&RWM_TREE_UPDATE_ITEM>(built.GetFileCount() > 1 ? 1 : 0, targetFolder));
        return 1;
    }
    case PasteReferences:
        return PasteObjects(items, targetFolder, flags);
    case PasteAddress:
        return items.size() >= 2 ? PasteInternetAddress(items.at(0), items.at(1), targetFolder) : 0;
    default:
        return 0;
    }
}

int VDocManipulator::PasteObjects(const QStringList &items, int32_t target, int flags)
{
    const VURL first(items.first());
    const QString firstText = first.GetText();
    if (!firstText.contains(QLatin1Char('D')))
        return firstText.contains(QLatin1Char('F')) ? PasteFolder(first, target, flags) : 0;
    if (!m_env.session)
        return 0;

    int32_t source = 0;
    first.GetParent(source);
    for (const QString &item : items) {
        const VURL reference(item);
        int32_t hDoc = 0;
        if (!reference.GetDocument(hDoc))
            return 0;
        VRequestStatus status;
        if (flags & PasteCopy) {
            if (items.size() != 1) {
                ShowError(QStringLiteral("Только один документ можно скопировать!"));
                return 0;
            }
            VDocumentRecord record;
            if (!m_env.session->GetDocumentInfo(hDoc, 0, record, status)) {
                ShowStatusError(status);
                return 0;
            }
            record.SetHFolder(target);
            const int result = CopyWithCard(record);
            if (result)
                Notify(MakeMessage<&RWM_TREE_UPDATE_ITEM>(1, target));
            return result;
        }
        if (!(flags & PasteMove))
            return 0;
        if (source == target) {
            Beep();
            return 0;
        }
        if (!m_env.session->MoveDocument(hDoc, source, target, status)) {
            // What moved before the failure stays moved; both folders show it.
            ShowStatusError(status);
            Notify(MakeMessage<&RWM_TREE_UPDATE_ITEM>(0, source));
            Notify(MakeMessage<&RWM_TREE_UPDATE_ITEM>(0, target));
            return 0;
        }
    }
    Notify(MakeMessage<&RWM_TREE_UPDATE_ITEM>(0, source));
    Notify(MakeMessage<&RWM_TREE_UPDATE_ITEM>(0, target));
    return 1;
}

int VDocManipulator::PasteFolder(const VURL &reference, int32_t target, int flags)
{
    int32_t hFolder = 0;
    int32_t parent = 0;
    reference.GetFolder(hFolder);
    reference.GetParent(parent);
    if (hFolder == target || !m_env.session)
        return 0;
    VFolderRecord folder;
    VFolderRecord targetRecord;
    VRequestStatus status;
    if (!m_env.session->GetFolderInfo(hFolder, folder, status)
        || !m_env.session->GetFolderInfo(target, targetRecord, status))
        return 0;
    if (!(flags & (PasteCopy | PasteMove)))
        return 0;
    SetStatusText(QStringLiteral("Перемещение папки '%1' в папку '%2' ...").arg(folder.GetName(), targetRecord.GetName()));
    bool moved = true;
    // Folders are only ever moved: a copy changes nothing on the server.
    if ((flags & PasteMove) && !(flags & PasteCopy)) {
        moved = m_env.session->MoveFolder(hFolder, parent, target, status);
        if (!moved)
            ShowStatusError(status);
    }
    SetStatusText(QString());
    Notify(MakeMessage<&RWM_TREE_UPDATE_ITEM>(1, parent));
    Notify(MakeMessage<&RWM_TREE_UPDATE_ITEM>(1, target));
    return moved ? 1 : 0;
}

int VDocManipulator::PasteInternetAddress(const QString &title, const QString &address, int32_t target)
{
    // The address becomes one line of the shortcut: a line break in it
    // would add keys of its own choosing to the file.
    bool clean = !address.trimmed().isEmpty();
    for (const QChar ch : address)
        clean = clean && ch.unicode() >= 0x20 && ch.unicode() != 0x7F;
    // The title names a file: only the characters file names may keep, in
    // a folder of this paste alone, so no other file is ever overwritten.
    QString name = MakeFileNameFromText(title, true).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("URL");
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tessivo-url-XXXXXX"));
    const QString path = folder.path() + QLatin1Char('/') + name + QStringLiteral(".URL");
    const VWriteResult written =
        !clean ? VWriteResult{EINVAL}
        : !folder.isValid()
            ? VWriteResult{EACCES}
            : VFileWriter::WriteFile(path, VCp1251::FromUnicode(QStringLiteral("[InternetShortcut]\r\nURL=%1\r\n").arg(address)),
                                     VWriteDurability::Flushed);
    if (!written) {
        const int error = written.error;
        ShowError(QStringLiteral("Ошибка при создании URL-файла."));
        ReportFileException(error, path);
        return 0;
    }
    VDocCreator creator;
    creator.CreateDocumentFromFile(QString(), path, target, false, nullptr, true, nullptr);
    QFile::remove(path);
    return 1;
}

int VDocManipulator::CopyWithCard(VDocumentRecord &record)
{
    VDocumentDialogs *dialogs = VDocumentDialogs::Instance();
    if (!dialogs)
        return 0;
    int source = -1;
    QString path;
    VCardResult card;
    int answer = VMB::IdCancel;
    switch (record.GetCategory()) {
    case VDocumentRecord::CategoryNone:
    case VDocumentRecord::CategoryInternal:
        answer = dialogs->RegisterInternal(record, source, path, card, VRegMode::Copy);
        break;
    case VDocumentRecord::CategoryIncoming:
        answer = dialogs->CardSheetInMode(record, source, path, card, VRegMode::Copy);
        break;
    case VDocumentRecord::CategoryOutgoing:
        answer = dialogs->RegisterOutgoing(record, source, path, card, VRegMode::Copy);
        break;
    default:
        return 0;
    }
    NotifyUpdated(record);
    return answer == VMB::IdOk ? 1 : 0;
}

// --- mail -------------------------------------------------------------------------------------

int VDocManipulator::SendByMail(QList<VDocumentRecord> &records, const QString &introduction)
{
    QStringList files;
    QList<VDocumentRecord> sent;
    for (VDocumentRecord &record : records) {
        if (Notify(MakeMessage<&RWM_DOCMANIPULATOR_BEFORE_END_DOCUMENT_EDIT>(&record)) != 0)
            continue;
        QString path;
        if (!GetLatestVersion(record, &path, ModeView, 1, nullptr, nullptr, 0))
            return 0;
        files.append(path);
        sent.append(record);
    }
    // Files and records travel in pairs: a skipped record takes no file.
    return SendDocumentsByMail(files, sent, introduction) == 0 ? 1 : 0;
}

// --- deleting ---------------------------------------------------------------------------------

void VDocManipulator::DeleteDocument(int32_t hFolder, VDocumentRecord &record, int *resultOut)
{
    int ownResult = DeleteDone;
    int &result = resultOut ? *resultOut : ownResult;
    result = DeleteDone;
    const QString name = EscapeMarkup(record.GetName());
    if (record.IsImportant()
        && AskUser(QStringLiteral("Документ {b}\"%1\"{n}помечен как {b}важный{n}!\nВы действительно хотите его удалить?")
                       .arg(name),
                   QString(), VMB::YesNo | VMB::IconQuestion)
               != VMB::IdYes) {
        result = DeleteKept;
        return;
    }
    if (!m_env.session) {
        result = DeleteKept;
        return;
    }
    VRequestStatus status;
    bool deleted = m_env.session->DeleteDocument(hFolder, record.GetHDoc(), status);
    if (!deleted && status.Code() == VReplyCode::TakenByCaller) {
        status.Clear();
        const int answer = AskUser(QStringLiteral("Документ {b}%1{n} занят Вами для редактирования! Удалить?").arg(name),
                                   QString(), VMB::YesNoCancel | VMB::IconQuestion);
        if (answer == VMB::IdYes) {
            // The release reports its own failure.
            VRequestStatus released;
            if (CheckIn(record, released, 0, 1, nullptr)) {
                result = DeleteDone;
                deleted = m_env.session->DeleteDocument(hFolder, record.GetHDoc(), status);
            } else {
                result = DeleteKept;
            }
        } else {
            result = answer == VMB::IdNo ? DeleteKept : DeleteStop;
        }
    }
    if (!deleted && status.Failed()) {
        ShowStatusError(status);
        result = DeleteKept;
    }
    // The local copies go only once the server has let the document go: a
    // refused delete leaves the document, and its copies are still its own.
    if (deleted) {
        VDocOperationWindows::Instance().RecentDocumentDeleted(record.GetHDoc());
        RemoveDeletedCopies(record);
    }
    else if (result == DeleteDone)
        result = DeleteKept;
}

void VDocManipulator::RemoveDeletedCopies(const VDocumentRecord &record)
{
    if (!m_env.cache)
        return;
    const int32_t hDoc = record.GetHDoc();
    QList<VCacheKey> keys;
    m_env.cache->GetAllKeys(keys);
    for (const VCacheKey &key : std::as_const(keys)) {
        if (key.hDoc != hDoc)
            continue;
        VCacheEntry entry;
        if (!m_env.cache->GetInfo(key, entry))
            continue;
        // Files in a working folder are the user's own: only their entry goes.
        if (!LocalFileManager::IsInCacheFolder(entry.ShortPath)) {
            m_env.cache->RemoveEntry(key, false);
            continue;
        }
        // A copy taken for editing or changed here holds work the server
        // never received: the user decides whether it goes.
        if (entry.for_edit || LocalFileManager::IsLocallyChanged(entry)) {
            const int answer =
                AskUser(QStringLiteral("Документ {b}%1{n} удален с сервера, но его локальная копия была изменена или "
                                       "взята для редактирования:\n%2\n\nУдалить локальную копию?")
                            .arg(EscapeMarkup(record.GetName()), EscapeMarkup(entry.fullPath)),
                        QString(), VMB::YesNo | VMB::IconQuestion);
            // A kept copy stays in the index with its mark, so that the cache
            // goes on protecting the work in it (an unrecorded file in the
            // cache folder is a stray the clean-up may delete).
            // Quietly, as every copy of a deleted document goes: a window
            // told of it would read the document, which is gone.
            if (answer == VMB::IdYes)
                DropCachedFile(*this, *m_env.cache, key, entry.fullPath, true, false);
            continue;
        }
        m_env.cache->RemoveFromCache(key, true, QString(), false, false);
    }
}

// --- replacing the content --------------------------------------------------------------------

int VDocManipulator::ReplaceContent(VDocumentRecord &record, const QString &newFile, VRequestStatus &status,
                                    int skipComment, bool documentsOwnFile)
{
    QString note = QStringLiteral("Файл не был изменен.");
    if (m_env.cache) {
        int32_t edition = 0;
        VCacheEntry entry;
        int comparison = 0;
        if (m_env.cache->GetLatestInfo(record.GetHDoc(), edition, entry) && edition >= record.GetEdition()
            && m_env.cache->CompareWithServer(record, entry, comparison, false) && comparison == 1)
            note = QStringLiteral("Файл был изменен!");
    }

    const int written = WriteToServer(record, newFile, &status, skipComment, QDateTime(), 0, 1, 0, documentsOwnFile);
    if (written == 0)
        return 0;
    NotifyUpdated(record);
    if (!m_env.cache)
        return written;

    const VCacheKey key{record.GetHDoc(), record.GetEdition()};
    int32_t edition = 0;
    VCacheEntry old;
    if (!VClientContext::Quiet() && m_env.cache->GetLatestInfo(record.GetHDoc(), edition, old)) {
        const QList<VMessageBoxButton> buttons = {{QStringLiteral("Продолжить"), VMB::IdCustomFirst},
                                                  {QStringLiteral("Оставить"), VMB::IdCustomFirst + 1},
                                                  {QStringLiteral("Показать"), VMB::IdCustomFirst + 2}};
        const int answer = AskUser(
            QStringLiteral("{b}Внимание!{n}\n\nВы заменили содержимое документа содержимым из другого файла. Если "
                           "локальная копия документа с предыдущим содержанием  больше не нужна, ее можно удалить.\n\n"
                           "%1\n\nФайл: %2\n\nПродолжить - файл будет удален\nОставить - не удалять файл\nПоказать - не "
                           "удалять и показать файл в файловом менеджере.")
                .arg(note, EscapeMarkup(old.fullPath)),
            QString(), VMB::IconQuestion, 0, buttons);
        if (answer == VMB::IdCustomFirst) {
            // The user has just chosen to delete the old copy: it goes without
            // the cache's own question about copies that differ from the
            // server (after the write every old copy does). Working-folder
            // files stay; only their entries go.
            QList<VCacheKey> keys;
            m_env.cache->GetAllKeys(keys);
            for (const VCacheKey &cached : std::as_const(keys)) {
                VCacheEntry entry;
                if (cached.hDoc != record.GetHDoc() || !m_env.cache->GetInfo(cached, entry))
                    continue;
                if (!LocalFileManager::IsInCacheFolder(entry.ShortPath)) {
                    m_env.cache->RemoveEntry(cached, true);
                    continue;
                }
                DropCachedFile(*this, *m_env.cache, cached, entry.fullPath, true);
            }
        } else {
            // The old file stays where it is, no longer taken for the document.
            m_env.cache->RemoveEntryKeepFile({record.GetHDoc(), edition});
            if (edition != key.edition)
                m_env.cache->RemoveEntryKeepFile(key);
            if (answer == VMB::IdCustomFirst + 2)
                OpenFolderInExplorer(QFileInfo(old.fullPath).absolutePath());
        }

        // The cache holds the new content as the document's current copy.
        QString fullPath;
        QString relativePath;
        QString fileName;
        VRequestStatus added;
        if (!MakeCachePath(record, &fullPath, &relativePath, &fileName, record.GetVersion())
            || !QDir().mkpath(QFileInfo(fullPath).absolutePath())) {
            ShowError(EscapeMarkup(fullPath));
            return 0;
        }
        // Into the cache's folder opened once, from the file sent: the
        // document's own file only through its folder opened the same way,
        // so a folder swapped for a link since gives no one else's file.
        VConfinedFolder target;
        QString targetName;
        if (!OpenLocalFileFolderOrTell(fullPath, target, targetName, QStringLiteral("Файл в кеш не записан.")))
            return 0;
        int copied = 0;
        if (documentsOwnFile) {
            VConfinedFolder source;
            QString sourceName;
            if (!OpenLocalFileFolderOrTell(newFile, source, sourceName, QStringLiteral("Файл в кеш не записан.")))
                return 0;
            copied = source.CopyInto(sourceName, target, targetName);
        } else {
            // A file the user chose is taken where its links lead now.
            const QFileInfo chosen(QFileInfo(newFile).canonicalFilePath());
            VConfinedFolder source;
            copied = !chosen.fileName().isEmpty() && source.Open(QStringLiteral("/"), chosen.absolutePath())
                ? source.CopyInto(chosen.fileName(), target, targetName)
                : (source.Error() ? source.Error() : ENOENT);
        }
        if (copied != 0) {
            ReportFileException(copied, fullPath);
            return 0;
        }
        const QDateTime modified = record.GetModified().GetLocalTime();
        if (modified.isValid())
            target.SetModified(targetName, modified);
        if (!m_env.cache->AddFile(key, QString(), relativePath, 1, record, added)) {
            ShowStatusError(added);
            return 0;
        }
    }
    return written;
}
