// Placing a fetched file: the cache or the working folder, a local copy or the server's file.
#include "vdocmanipulator.h"

#include "localfilemanager.h"
#include "vaskuser.h"
#include "vconfinedfolder.h"
#include "vdiskspace.h"
#include "vfileoperations.h"
#include "vprogramcaption.h"
#include "vmarkuptext.h"
#include "vplacementtables.h"
#include "vstringtable.h"
#include "vnamevalidator.h"

#include <QDir>
#include <QFileInfo>

namespace {

using VPlacement::Action;

// Where a placement goes when the user answers "take it from the server".
enum class ReceiveStep { Latest, IntoWorkDir };

struct Placement
{
    VDocManipulator &operation;
    VDocumentRecord &record;
    QString *outPath;
    int mode;
    int workingFolderFlag;
    const QString &folder;
    VRequestStatus *errors;

    int Receive(ReceiveStep step) const
    {
        return step == ReceiveStep::IntoWorkDir
                   ? operation.ReceiveIntoWorkDir(record, outPath, mode, workingFolderFlag, folder, errors)
                   : operation.ReceiveLatest(record, outPath, mode, workingFolderFlag, folder, errors);
    }
    int Use(const QString &path) const
    {
        if (outPath)
            *outPath = path;
        return 1;
    }

    // Carries out a decision of the tables; a question's answer is a new
    // decision: use the local file, receive, or stop. A receive the user
    // chose takes the server's file at once: the way into the working
    // folder would look at the same copy again and ask the same question.
    int Resolve(Action action, VCacheEntry &entry, ReceiveStep receive) const
    {
        for (;;) {
            switch (action) {
            case Action::Receive:
                return Receive(receive);
            case Action::Use:
                return Use(entry.fullPath);
            case Action::TakeForEditThenUse:
                return operation.TakeCachedForEdit(record, entry) ? Use(entry.fullPath) : 0;
            case Action::AdoptThenUse:
                return operation.AdoptWorkDirFile(record, entry) ? Use(entry.fullPath) : 0;
            case Action::AskEditCopyOlder:
                action = VPlacement::FromAnswer(operation.AskEditCopyOlder(entry, record));
                receive = ReceiveStep::Latest;
                break;
            case Action::AskLocalCopyNewer:
                action = VPlacement::FromAnswer(operation.AskLocalCopyNewer(entry, record, mode));
                receive = ReceiveStep::Latest;
                break;
            case Action::AskSameTimeOtherContent:
                action = VPlacement::FromAnswer(operation.AskSameTimeOtherContent(entry.fullPath));
                receive = ReceiveStep::Latest;
                break;
            case Action::Fail:
                return 0;
            }
        }
    }

    VPlacement::Situation Situation(const VCacheEntry &entry) const
    {
        return {operation.CompareWithServer(record), entry.for_edit != 0, operation.IsHeldByMe(record)};
    }
};

// The cache's entry of a key. An entry whose file has gone is dropped by the
// look-up, so a placement receives the file again instead of "using" a file
// that is not there.
bool FindEntry(LocalFileManager *cache, const VCacheKey &key, VCacheEntry &entry)
{
    return cache && cache->GetInfo(key, entry);
}

const QString kPlacedInCache = QStringLiteral("Документ размещен в локальном кеше.");

// The cached copy of a placement, unless a link has taken the place of its
// file since it was cached (a co-worker's, in a shared working folder): that
// one is not the document's, the user is told, and the file is received
// into the cache afresh. False when there is no copy to go on with.
bool FindOwnCopy(VDocManipulator &operation, LocalFileManager *cache, VDocumentRecord &record, VCacheEntry &entry)
{
    return FindEntry(cache, {record.GetHDoc(), record.GetEdition()}, entry)
           && !operation.TellLinkedDocumentFile(entry.fullPath, record, kPlacedInCache, nullptr, false)
           && operation.LocalFileStatus(entry.fullPath);
}

} // namespace

// --- room for a received file -------------------------------------------------------

bool VDocManipulator::EnsureCacheSpace(int64_t size, const QString &targetFolder, VRequestStatus &status)
{
    status.Clear();
    if (!targetFolder.isEmpty()) {
        CheckDiskSpaceForFile(size, targetFolder, status);
        return status.Succeeded();
    }
    if (!m_env.cache || !m_env.cache->HasEnoughCache(size, LocalFileManager::kEvictFlag)) {
        status.Set(kOwnRefusal,
                   QStringLiteral("Недостаточно свободного места для размещения файла на локальном компьютере."));
        return false;
    }
    return true;
}

// --- placements ------------------------------------------------------------------------

int VDocManipulator::PlaceInCacheForView(VDocumentRecord &record, QString *outPath, int mode, int workingFolderFlag,
                                         const QString &folder, VRequestStatus *errors)
{
    const Placement placement{*this, record, outPath, mode, workingFolderFlag, folder, errors};
    VCacheEntry entry;
    if (!FindOwnCopy(*this, m_env.cache, record, entry))
        return ReceiveLatest(record, outPath, mode, workingFolderFlag, folder, errors);
    return placement.Resolve(VPlacement::ForCacheView(placement.Situation(entry)), entry, ReceiveStep::Latest);
}

int VDocManipulator::PlaceInCacheForEdit(VDocumentRecord &record, QString *outPath, int mode, int workingFolderFlag,
                                         const QString &folder, VRequestStatus *errors)
{
    const Placement placement{*this, record, outPath, mode, workingFolderFlag, folder, errors};
    VCacheEntry entry;
    if (!FindOwnCopy(*this, m_env.cache, record, entry))
        return ReceiveLatest(record, outPath, mode, workingFolderFlag, folder, errors);
    return placement.Resolve(VPlacement::ForCacheEdit(placement.Situation(entry)), entry, ReceiveStep::Latest);
}

namespace {

int PlaceInWorkDir(VDocManipulator &operation, LocalFileManager *cache, VDocumentRecord &record, QString *outPath,
                   int mode, int workingFolderFlag, const QString &folder, VRequestStatus *errors, bool forEdit)
{
    const Placement placement{operation, record, outPath, mode, workingFolderFlag, folder, errors};
    if (!cache)
        return 0;
    QString path;
    if (!operation.MakeWorkDirPath(record, folder, 1, path))
        return operation.ReceiveLatest(record, outPath, mode, 0, QString(), errors);
    // A link under the document's name leads to a file someone else chose:
    // it is neither opened as the document (its content would go to the
    // server with the next version) nor written through. The document goes
    // to the cache, and the user learns why.
    if (operation.TellLinkedDocumentFile(path, record, kPlacedInCache, nullptr, false))
        return operation.ReceiveLatest(record, outPath, mode, 0, QString(), errors);
    // Whatever is found there is looked at inside the folder opened beneath
    // its allowed root: a folder that leads elsewhere by now (swapped for a
    // link) shows nobody's file here, and the write that follows refuses it.
    {
        VConfinedFolder opened;
        QString name;
        if (!operation.OpenLocalFileFolder(path, opened, name))
            return operation.ReceiveIntoWorkDir(record, outPath, mode, workingFolderFlag, folder, errors);
    }

    const VCacheKey key{record.GetHDoc(), record.GetEdition()};
    VCacheKey owner;
    if (cache->FindKeyByPath(path, owner)) {
        VCacheEntry entry;
        if (owner == key) {
            if (!FindEntry(cache, key, entry) || !operation.LocalFileStatus(entry.fullPath))
                return operation.ReceiveIntoWorkDir(record, outPath, mode, workingFolderFlag, folder, errors);
            const VPlacement::Situation situation = placement.Situation(entry);
            const Action action = forEdit ? VPlacement::ForWorkDirEdit(situation) : VPlacement::ForWorkDirView(situation);
            return placement.Resolve(action, entry, ReceiveStep::IntoWorkDir);
        }
        if (FindEntry(cache, owner, entry) && operation.NeedsReplaceQuestion(owner, entry, record)) {
            const int answer = operation.AskOtherEdition(path, owner, record);
            if (answer == VDocManipulator::AnswerUseLocal)
                return placement.Use(path);
            if (answer != VDocManipulator::AnswerReceive)
                return 0;
        }
        if (!cache->RemoveEntry(owner, true)) {
            AskUser(FormatText(QStringLiteral("Ошибка при удалении записи из БД локального кеша. Операция не может быть "
                                              "завершена (документ: %s)"),
                               {EscapeMarkup(record.GetName())}),
                    LoadProgramCaption(), VMB::Ok);
            return 0;
        }
        return operation.ReceiveIntoWorkDir(record, outPath, mode, workingFolderFlag, folder, errors);
    }
    if (!operation.LocalFileStatus(path))
        return operation.ReceiveIntoWorkDir(record, outPath, mode, workingFolderFlag, folder, errors);

    const int answer = operation.AskExistingWorkFile(path, record);
    if (answer == VDocManipulator::AnswerReceive)
        return operation.ReceiveIntoWorkDir(record, outPath, mode, workingFolderFlag, folder, errors);
    if (answer != VDocManipulator::AnswerUseLocal)
        return 0;
    if (forEdit) {
        VCacheEntry cached;
        if (FindEntry(cache, key, cached) && QString::compare(cached.fullPath, path, Qt::CaseInsensitive) != 0)
            cache->RemoveFromCache(key, false, QString(), false, true);
    }
    // The cache takes one file per key: an entry left under the key (a view
    // of the same edition elsewhere) gives way to the adopted file.
    if (cache->Lookup(key))
        cache->RemoveEntry(key, true);
    VRequestStatus status;
    const int32_t forEditMark = VPlacement::ForEditMarkForMode(mode, operation.IsHeldByMe(record)) ? 1 : 0;
    if (!cache->AddFile(key, QString(), path, forEditMark, record, status)) {
        AskUser(status.GetText(), LoadProgramCaption(), VMB::Ok | VMB::IconHand);
        return 0;
    }
    return placement.Use(path);
}

} // namespace

int VDocManipulator::PlaceInWorkDirForView(VDocumentRecord &record, QString *outPath, int mode,
                                           int workingFolderFlag, const QString &folder, VRequestStatus *errors)
{
    return PlaceInWorkDir(*this, m_env.cache, record, outPath, mode, workingFolderFlag, folder, errors, false);
}

int VDocManipulator::PlaceInWorkDirForEdit(VDocumentRecord &record, QString *outPath, int mode,
                                           int workingFolderFlag, const QString &folder, VRequestStatus *errors)
{
    return PlaceInWorkDir(*this, m_env.cache, record, outPath, mode, workingFolderFlag, folder, errors, true);
}

int VDocManipulator::ReceiveIntoWorkDir(VDocumentRecord &record, QString *outPath, int mode, int workingFolderFlag,
                                        const QString &folder, VRequestStatus *errors)
{
    const Placement placement{*this, record, outPath, mode, workingFolderFlag, folder, errors};
    VCacheEntry entry;
    // An earlier copy elsewhere that a link has replaced is no copy: the file
    // is received where it belongs, and the entry gives way to it.
    if (!FindEntry(m_env.cache, {record.GetHDoc(), record.GetEdition()}, entry)
        || QFileInfo(entry.fullPath).isSymLink() || !LocalFileStatus(entry.fullPath))
        return ReceiveLatest(record, outPath, mode, workingFolderFlag, folder, errors);
    return placement.Resolve(VPlacement::ForReceiveIntoWorkDir(placement.Situation(entry)), entry,
                             ReceiveStep::Latest);
}

int VDocManipulator::ReceiveLatest(VDocumentRecord &record, QString *outPath, int mode, int workingFolderFlag,
                                   const QString &folder, VRequestStatus *errors)
{
    VRequestStatus status;
    // The record counts the size in 32 bits; a file over 2 GiB is not negative.
    if (!EnsureCacheSpace(int64_t(uint32_t(record.GetSize())), folder, status)) {
        ReportStatus(status, errors);
        return 0;
    }
    QString full;
    QString relative;
    if (VPlacement::ReceivesIntoWorkDir(folder, mode, workingFolderFlag != 0)) {
        if (!MakeWorkDirPath(record, folder, 1, full))
            return 0;
        relative = full;
    } else if (!MakeCachePath(record, &full, &relative, nullptr, record.GetVersion())) {
        return 0;
    }
    if (!ReceiveFile(record, relative, full, mode, errors))
        return 0;
    if (outPath)
        *outPath = full;
    return 1;
}

// --- paths and supporting steps -----------------------------------------------------

int VDocManipulator::MakeWorkDirPath(const VDocumentRecord &record, const QString &folder, int inWorkDir,
                                     QString &path)
{
    if (!inWorkDir)
        return MakeCachePath(record, &path, nullptr, nullptr, record.GetVersion());
    // The folder and the name come from the server: the file must be a plain
    // name directly inside an absolute local folder.
    const QString name = record.GetName() + record.GetExtension();
    if (!VNameValidator::Accepts(VNameValidator::Kind::DocumentFileName, name) || folder.isEmpty()
        || !QDir::isAbsolutePath(folder))
        return 0;
    path = QDir::cleanPath(folder) + QLatin1Char('/') + name;
    return 1;
}

int VDocManipulator::TakeCachedForEdit(VDocumentRecord &record, VCacheEntry &entry)
{
    entry.for_edit = 1;
    if (m_env.cache)
        m_env.cache->UpdateInfo({record.GetHDoc(), record.GetEdition()}, entry, record);
    MarkLocalFileReadOnly(entry.fullPath, false);
    return 1;
}

int VDocManipulator::AdoptWorkDirFile(VDocumentRecord &record, VCacheEntry &entry)
{
    const bool mine = IsHeldByMe(record);
    if ((entry.for_edit != 0) != mine) {
        entry.for_edit = mine ? 1 : 0;
        if (m_env.cache)
            m_env.cache->UpdateInfo({record.GetHDoc(), record.GetEdition()}, entry, record);
    }
    if (!mine)
        MarkLocalFileReadOnly(entry.fullPath, true);
    return 1;
}

bool VDocManipulator::NeedsReplaceQuestion(const VCacheKey &other, const VCacheEntry &entry,
                                           const VDocumentRecord &record)
{
    VPlacement::OtherEntry otherEntry;
    otherEntry.hDoc = other.hDoc;
    otherEntry.edition = other.edition;
    otherEntry.markedForEdit = entry.for_edit != 0;
    otherEntry.unchangedSinceCached = !LocalFileManager::IsLocallyChanged(entry);
    return VPlacement::NeedsReplaceQuestion(otherEntry, record.GetHDoc(), record.GetEdition());
}
