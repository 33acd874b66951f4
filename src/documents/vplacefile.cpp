// Placing a fetched file: the cache or the working folder, a local copy or the server's file.
#include "vdocmanipulator.h"

#include "localfilemanager.h"
#include "vaskuser.h"
#include "vdiskspace.h"
#include "vfileoperations.h"
#include "vmarkuptext.h"

#include <QFileInfo>

namespace {

int UseFile(const QString &path, QString *outPath)
{
    if (outPath)
        *outPath = path;
    return 1;
}

} // namespace

bool VDocManipulator::EnsureCacheSpace(int64_t size, const QString &targetFolder, VRequestStatus &status)
{
    if (!targetFolder.isEmpty()) {
        const int64_t free = GetDiskFreeBytes(targetFolder);
        if (free > 0 && free < size) {
            status.Set(kOwnRefusal,
                       QStringLiteral("Недостаточно свободного места для размещения файла на локальном компьютере."));
            return false;
        }
        return true;
    }
    if (m_env.cache && !m_env.cache->HasEnoughCache(size, LocalFileManager::kEvictFlag)) {
        status.Set(kOwnRefusal,
                   QStringLiteral("Недостаточно свободного места для размещения файла на локальном компьютере."));
        return false;
    }
    return true;
}

int VDocManipulator::MakeWorkDirPath(const VDocumentRecord &record, const QString &folder, int inWorkDir,
                                     QString &path)
{
    if (!inWorkDir)
        return MakeCachePath(record, &path, nullptr, nullptr, record.GetVersion());
    const QString name = record.GetName() + record.GetExtension();
    if (!IsSafeFileName(name))
        return 0;
    path = folder;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += name;
    return 1;
}

int VDocManipulator::TakeCachedForEdit(VDocumentRecord &record, VCacheEntry &entry)
{
    entry.for_edit = 1;
    m_env.cache->UpdateInfo({record.GetHDoc(), record.GetEdition()}, entry, record);
    SetFileReadOnly(entry.fullPath, false);
    return 1;
}

int VDocManipulator::AdoptWorkDirFile(VDocumentRecord &record, VCacheEntry &entry)
{
    const int mine = IsHeldByMe(record) ? 1 : 0;
    if (entry.for_edit != mine) {
        entry.for_edit = mine;
        m_env.cache->UpdateInfo({record.GetHDoc(), record.GetEdition()}, entry, record);
    }
    if (!mine)
        SetFileReadOnly(entry.fullPath, true);
    return 1;
}

bool VDocManipulator::NeedsReplaceQuestion(const VCacheKey &other, const VCacheEntry &entry,
                                           const VDocumentRecord &record)
{
    return !(other.hDoc == record.GetHDoc() && other.edition < record.GetEdition() && entry.for_edit == 0
             && !LocalFileManager::IsLocallyChanged(entry));
}

int VDocManipulator::ReceiveLatest(VDocumentRecord &record, QString *outPath, int mode, int workingFolderFlag,
                                   const QString &folder, VRequestStatus *errors)
{
    VRequestStatus status;
    if (!EnsureCacheSpace(int64_t(uint32_t(record.GetSize())), folder, status)) {
        ReportStatus(status, errors);
        return 0;
    }
    QString full;
    QString relative;
    if (!folder.isEmpty() && mode >= ModeView && mode <= ModeGet && workingFolderFlag) {
        if (!MakeWorkDirPath(record, folder, 1, full))
            return 0;
        relative = full;
    } else {
        MakeCachePath(record, &full, &relative, nullptr, record.GetVersion());
    }
    if (!ReceiveFile(record, relative, full, mode, errors))
        return 0;
    return UseFile(full, outPath);
}

namespace {

// What a placement does after the comparison or a question.
enum class Step { Use, Receive, Fail };

Step ByAnswer(int answer)
{
    if (answer == VDocManipulator::AnswerUseLocal)
        return Step::Use;
    if (answer == VDocManipulator::AnswerReceive)
        return Step::Receive;
    return Step::Fail;
}

} // namespace

int VDocManipulator::PlaceInCacheForView(VDocumentRecord &record, QString *outPath, int mode, int workingFolderFlag,
                                         const QString &folder, VRequestStatus *errors)
{
    VCacheEntry entry;
    if (!m_env.cache || !m_env.cache->GetInfo({record.GetHDoc(), record.GetEdition()}, entry))
        return ReceiveLatest(record, outPath, mode, workingFolderFlag, folder, errors);
    Step step = Step::Fail;
    switch (CompareWithServer(record)) {
    case -1:
        step = entry.for_edit ? ByAnswer(AskEditCopyOlder(entry, record)) : Step::Receive;
        break;
    case 0:
        step = Step::Use;
        break;
    case 1:
        step = entry.for_edit && IsHeldByMe(record) ? Step::Use : ByAnswer(AskLocalCopyNewer(entry, record, mode));
        break;
    case 2:
    case 3:
        step = ByAnswer(AskSameTimeOtherContent(entry.fullPath));
        break;
    default:
        break;
    }
    if (step == Step::Use)
        return UseFile(entry.fullPath, outPath);
    if (step == Step::Receive)
        return ReceiveLatest(record, outPath, mode, workingFolderFlag, folder, errors);
    return 0;
}

int VDocManipulator::PlaceInCacheForEdit(VDocumentRecord &record, QString *outPath, int mode, int workingFolderFlag,
                                         const QString &folder, VRequestStatus *errors)
{
    VCacheEntry entry;
    if (!m_env.cache || !m_env.cache->GetInfo({record.GetHDoc(), record.GetEdition()}, entry))
        return ReceiveLatest(record, outPath, mode, workingFolderFlag, folder, errors);
    Step step = Step::Fail;
    switch (CompareWithServer(record)) {
    case -1:
        step = entry.for_edit ? ByAnswer(AskEditCopyOlder(entry, record)) : Step::Receive;
        break;
    case 0:
        if (!entry.for_edit)
            TakeCachedForEdit(record, entry);
        step = Step::Use;
        break;
    case 1:
        step = entry.for_edit ? Step::Use : ByAnswer(AskLocalCopyNewer(entry, record, mode));
        break;
    case 2:
    case 3:
        step = ByAnswer(AskSameTimeOtherContent(entry.fullPath));
        break;
    default:
        break;
    }
    if (step == Step::Use)
        return UseFile(entry.fullPath, outPath);
    if (step == Step::Receive)
        return ReceiveLatest(record, outPath, mode, workingFolderFlag, folder, errors);
    return 0;
}

int VDocManipulator::ReceiveIntoWorkDir(VDocumentRecord &record, QString *outPath, int mode, int workingFolderFlag,
                                        const QString &folder, VRequestStatus *errors)
{
    VCacheEntry entry;
    if (!m_env.cache || !m_env.cache->GetInfo({record.GetHDoc(), record.GetEdition()}, entry))
        return ReceiveLatest(record, outPath, mode, workingFolderFlag, folder, errors);
    Step step = Step::Receive;
    switch (CompareWithServer(record)) {
    case -1:
        step = entry.for_edit ? ByAnswer(AskEditCopyOlder(entry, record)) : Step::Receive;
        break;
    case 1:
        step = ByAnswer(AskLocalCopyNewer(entry, record, mode));
        break;
    case 2:
    case 3:
        step = ByAnswer(AskSameTimeOtherContent(entry.fullPath));
        break;
    default:
        break;
    }
    if (step == Step::Use)
        return UseFile(entry.fullPath, outPath);
    if (step == Step::Receive)
        return ReceiveLatest(record, outPath, mode, workingFolderFlag, folder, errors);
    return 0;
}

namespace {

int ForEditMarkOf(int mode, bool mine)
{
    if (mode == VDocManipulator::ModeEdit)
        return 1;
    if (mode == VDocManipulator::ModeGet)
        return mine ? 1 : 0;
    return 0;
}

} // namespace

// The two working-folder placements differ only in their table: edit keeps
// a copy marked for editing without asking.
static int PlaceInWorkDir(VDocManipulator &self, LocalFileManager *cache, bool forEdit, VDocumentRecord &record,
                          QString *outPath, int mode, int workingFolderFlag, const QString &folder,
                          VRequestStatus *errors)
{
    QString path;
    if (!cache || !self.MakeWorkDirPath(record, folder, 1, path))
        return self.ReceiveLatest(record, outPath, mode, 0, QString(), errors);
    const VCacheKey own{record.GetHDoc(), record.GetEdition()};
    VCacheKey owner;
    if (cache->FindKeyByPath(path, owner)) {
        VCacheEntry entry;
        if (owner == own) {
            if (!cache->GetInfo(own, entry))
                return self.ReceiveIntoWorkDir(record, outPath, mode, workingFolderFlag, folder, errors);
            Step step = Step::Fail;
            switch (self.CompareWithServer(record)) {
            case -1:
                step = forEdit && entry.for_edit ? ByAnswer(self.AskEditCopyOlder(entry, record)) : Step::Receive;
                break;
            case 0:
                self.AdoptWorkDirFile(record, entry);
                step = Step::Use;
                break;
            case 1:
                step = forEdit && entry.for_edit ? Step::Use : ByAnswer(self.AskLocalCopyNewer(entry, record, mode));
                break;
            case 2:
            case 3:
                step = ByAnswer(self.AskSameTimeOtherContent(entry.fullPath));
                break;
            default:
                break;
            }
            if (step == Step::Use)
                return UseFile(entry.fullPath, outPath);
            if (step == Step::Receive)
                return self.ReceiveIntoWorkDir(record, outPath, mode, workingFolderFlag, folder, errors);
            return 0;
        }
        cache->GetInfo(owner, entry);
        int answer = VDocManipulator::AnswerReceive;
        if (self.NeedsReplaceQuestion(owner, entry, record))
            answer = self.AskOtherEdition(path, owner, record);
        if (answer == VDocManipulator::AnswerCancel)
            return 0;
        if (answer == VDocManipulator::AnswerUseLocal)
            return UseFile(path, outPath);
        if (!cache->RemoveEntry(owner, true)) {
            AskUser(QStringLiteral("Ошибка при удалении записи из БД локального кеша. Операция не может быть "
                                   "завершена (документ: %1)")
                        .arg(EscapeMarkup(record.GetName())),
                    QString(), VMB::Ok);
            return 0;
        }
        return self.ReceiveIntoWorkDir(record, outPath, mode, workingFolderFlag, folder, errors);
    }
    if (!QFileInfo::exists(path))
        return self.ReceiveIntoWorkDir(record, outPath, mode, workingFolderFlag, folder, errors);
    const int answer = self.AskExistingWorkFile(path, record);
    if (answer == VDocManipulator::AnswerCancel)
        return 0;
    if (answer == VDocManipulator::AnswerReceive)
        return self.ReceiveIntoWorkDir(record, outPath, mode, workingFolderFlag, folder, errors);
    VCacheEntry cached;
    if (forEdit && cache->GetInfo(own, cached) && cached.fullPath.compare(path, Qt::CaseInsensitive) != 0)
        cache->RemoveFromCache(own, true, QString(), false, true);
    if (cache->Lookup(own))
        cache->RemoveEntry(own, true);
    VRequestStatus status;
    if (!cache->AddFile(own, QString(), path, ForEditMarkOf(mode, self.IsHeldByMe(record)), record, status)) {
        AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok | VMB::IconHand);
        return 0;
    }
    return UseFile(path, outPath);
}

int VDocManipulator::PlaceInWorkDirForView(VDocumentRecord &record, QString *outPath, int mode,
                                           int workingFolderFlag, const QString &folder, VRequestStatus *errors)
{
    return PlaceInWorkDir(*this, m_env.cache, false, record, outPath, mode, workingFolderFlag, folder, errors);
}

int VDocManipulator::PlaceInWorkDirForEdit(VDocumentRecord &record, QString *outPath, int mode,
                                           int workingFolderFlag, const QString &folder, VRequestStatus *errors)
{
    return PlaceInWorkDir(*this, m_env.cache, true, record, outPath, mode, workingFolderFlag, folder, errors);
}
