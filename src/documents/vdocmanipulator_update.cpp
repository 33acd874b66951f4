// Writing a document's local file back to the server.
#include "vdocmanipulator.h"

#include "localfilemanager.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vfileholders.h"
#include "vprogramcaption.h"
#include "vmarkuptext.h"
#include "vdocumentquestions.h"
#include "vsystemerrors.h"
#include "vserversession.h"
#include "vstringtable.h"
#include "vuploadheader.h"
#include "vnamevalidator.h"
#include "vconfinedfolder.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kUpdateCaption = 63016; // "Обновление документа"
constexpr uint32_t kCompoundFlag = 0x1;
constexpr int kMaxComment = 255;

const QString kNotWritten = QStringLiteral("Документ на сервер не записан.");

// The folder of the document's own file, opened beneath its allowed root;
// else the user, or an external command's caller through status, is told
// why nothing is sent.
bool OpenOwnFileFolder(const VDocManipulator &operation, const QString &path, VConfinedFolder &folder, QString &name,
                       VRequestStatus &status)
{
    if (operation.OpenLocalFileFolderOrTell(path, folder, name, kNotWritten,
                                            VClientContext::ExternalCommand() != 0 ? &status : nullptr))
        return true;
    // Once told, the status only says that it failed.
    if (!status.Failed())
        status.Set(-1, QString());
    return false;
}

QDateTime ModificationTime(const struct stat &info)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000);
}

const char16_t kFileNotOnDisk[] =
    u"Документ {b}\"%s\"{n} будет освобожден.\nОднако, новая версия на сервере создана не будет, так как файл с "
    u"документом не найден на жестком диске. Скорее всего, документ был занят для редактирования с помощью команды "
    u"меню \"Документы-Занять\", которая не копирует файл документа на локальный компьютер, а только помечает его "
    u"как занятый.";

void Show(const QString &text, uint32_t icon)
{
    AskUser(text, LoadProgramCaption(), VMB::Ok | icon);
}

bool AskYesNo(const QString &text)
{
    return AskUser(text, LoadProgramCaption(), VMB::YesNo | VMB::IconQuestion) == VMB::IdYes;
}

QString FileNameOnly(const QString &path)
{
    return QFileInfo(path).fileName();
}

} // namespace

// --- publishing --------------------------------------------------------------------

int VDocManipulator::UpdateToServer(VDocumentRecord &record, VRequestStatus &status)
{
    if (Notify(MakeMessage<&RWM_DOCMANIPULATOR_BEFORE_END_DOCUMENT_EDIT>(&record)) != 0)
        return 0;

    if (record.GetFlags() & kCompoundFlag) {
        const QString text = FormatText(QStringLiteral("Документ \"%s\" является составным.\r\nУкажите подчиненные "
                                                       "документы, которые необходимо опубликовать."),
                                        {record.GetName()});
        VPartArray all;
        VPartArray marked;
        CollectCompoundParts(record, all, status);
        if (VDocOperationWindows::Instance().ChooseCompoundParts(record, text, all, marked) == 0)
            return 0;
        for (const VCompoundLink &link : marked.Links()) {
            VDocumentRecord part;
            VRequestStatus readStatus;
            if (!m_env.session || !m_env.session->GetDocumentInfo(link.GetHPart(), 0, part, readStatus)) {
                if (m_env.session)
                    Show(EscapeMarkup(readStatus.GetText()), VMB::IconHand);
                status = readStatus;
                return 0;
            }
            UpdateFromLocalFile(part, status, 1, 0, 1);
            if (status.Failed())
                return 0;
        }
        Notify(MakeMessage<&RWM_DOCMANIPULATOR_AFTER_END_DOCUMENT_EDIT>(&record));
        return 0;
    }

    if (IsHeldByMe(record)) {
        const int result = UpdateFromLocalFile(record, status, 1, 0, 1);
        Notify(MakeMessage<&RWM_DOCMANIPULATOR_AFTER_END_DOCUMENT_EDIT>(&record));
        return result;
    }
    Show(FormatText(QStringLiteral("Нельзя обновить документ {b}\"%s\"{n} на сервер, так как он Вами не занят для "
                                   "редактирования."),
                    {EscapeMarkup(record.GetName())}),
         VMB::IconAsterisk);
    return 0;
}

// --- finding the local file -------------------------------------------------------------

int VDocManipulator::UpdateFromLocalFile(VDocumentRecord &record, VRequestStatus &status, int report,
                                         int askWhileLocked, int checkLocked)
{
    status.Clear();
    if (!m_env.cache) {
        status.Set(-1, QStringLiteral("Локальный кеш недоступен."));
        return 0;
    }
    const auto notOnDisk = [&] {
        if (report)
            Show(FormatText(QString::fromUtf16(kFileNotOnDisk), {EscapeMarkup(record.GetName())}), VMB::IconAsterisk);
        return 1;
    };

    // A link in place of the document's file (a co-worker's, in a shared
    // working folder) leads to a file someone else chose: what it leads to
    // is never sent as the document. The edit stays where it was.
    const auto linked = [&](const QString &path) {
        VRequestStatus refused;
        if (!TellLinkedDocumentFile(path, record, QStringLiteral("Документ на сервер не записан."),
                                    report ? nullptr : &refused, true))
            return false;
        // Once told, the status only says that it failed.
        status = report ? VRequestStatus(-1, QString()) : refused;
        return true;
    };

    const VCacheKey key{record.GetHDoc(), record.GetEdition()};
    VCacheEntry entry;
    if (!m_env.cache->GetInfo(key, entry)) {
        // Only read here: a file the user keeps in the working folder is
        // found wherever that folder is.
        const QString folder = WorkingDirOf(record);
        if (folder.isEmpty())
            return notOnDisk();
        QString path;
        if (!MakeWorkDirPath(record, folder, 1, path))
            return notOnDisk();
        if (linked(path))
            return 0;
        if (!QFileInfo(path).isFile())
            return notOnDisk();
        VCacheKey owner;
        if (m_env.cache->FindKeyByPath(path, owner)) {
            const int use = owner.hDoc == key.hDoc ? AskUseOtherEdition(path)
                                                   : AskUseOtherDocumentFile(path);
            if (!use || !ReplaceCacheEntryWithFile(owner, record, path))
                return 0;
        } else {
            if (!AskUseUnreferencedFile(path) || !AddWorkDirFileToCache(record, path))
                return 0;
        }
        if (!m_env.cache->GetInfo(key, entry))
            return notOnDisk();
    }

    if (linked(entry.fullPath))
        return 0;
    const int result = WriteToServer(record, entry.fullPath, &status, 0, QDateTime(), askWhileLocked, checkLocked, 0,
                                     true);
    if (result)
        NotifyUpdated(record);
    return result;
}

int VDocManipulator::AskUseOtherEdition(const QString &path)
{
    return AskYesNo(FormatText(QStringLiteral("Файл {b}%s{n} в рабочем каталоге имеет другую редакцию. Использовать "
                                              "его в качестве активной редакции документа?"),
                               {EscapeMarkup(path)}))
               ? 1
               : 0;
}

int VDocManipulator::AskUseOtherDocumentFile(const QString &path)
{
    return AskYesNo(FormatText(QStringLiteral("В рабочем каталоге находится файл {b}%s{n}, соответствующий документу с "
                                              "другим ИД. Использовать его в качестве текущего документа?\r\n "
                                              "{4}Предупреждение: это потенциально опасная ситуация, когда два "
                                              "документа с одинаковым именем имеют один и тот же рабочий каталог!"),
                               {EscapeMarkup(path)}))
               ? 1
               : 0;
}

int VDocManipulator::AskUseUnreferencedFile(const QString &path)
{
    return AskYesNo(FormatText(QStringLiteral("На файл {b}\"%s\"{n} в рабочем каталоге нет ссылки в кеше. "
                                              "Использовать его в качестве текущего документа?"),
                               {EscapeMarkup(path)}))
               ? 1
               : 0;
}

int VDocManipulator::ReplaceCacheEntryWithFile(const VCacheKey &key, VDocumentRecord &record, const QString &path)
{
    if (!m_env.cache || !m_env.cache->RemoveEntry(key, true)) {
        Show(FormatText(QStringLiteral("Не могу удалить файл {b}%s{n} из кеша!"), {EscapeMarkup(path)}),
             VMB::IconHand);
        return 0;
    }
    return AddWorkDirFileToCache(record, path);
}

int VDocManipulator::AddWorkDirFileToCache(VDocumentRecord &record, const QString &path)
{
    if (!m_env.cache)
        return 0;
    VRequestStatus status;
    if (!m_env.cache->AddFile({record.GetHDoc(), record.GetEdition()}, QString(), path, IsHeldByMe(record) ? 1 : 0,
                              record, status)) {
        Show(status.GetText(), VMB::IconHand); // the cache's text is marked up already
        return 0;
    }
    return 1;
}

// --- writing ----------------------------------------------------------------------------

int VDocManipulator::WriteToServer(VDocumentRecord &record, const QString &path, VRequestStatus *statusOut,
                                   int skipComment, const QDateTime &fileTime, int askWhileLocked, int checkLocked,
                                   int newDocument, bool documentsOwnFile)
{
    VRequestStatus ownStatus;
    VRequestStatus &status = statusOut ? *statusOut : ownStatus;
    status.Clear();

    bool exists = false;
    qint64 size = -1;
    QDateTime saved;
    // The document's own file is looked at only inside its folder opened
    // beneath the allowed root, once: a folder swapped for a link since the
    // file was placed is refused before any question about the file, and
    // one swapped while a question is open is not followed by the looks
    // after it.
    VConfinedFolder folder;
    QString name;
    if (documentsOwnFile) {
        if (!OpenOwnFileFolder(*this, path, folder, name, status))
            return 0;
        struct stat info;
        exists = ::fstatat(folder.Descriptor(), QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(info.st_mode);
        if (exists) {
            size = info.st_size;
            saved = ModificationTime(info);
        }
    } else {
        const QFileInfo info(path);
        exists = info.exists();
        size = info.size();
        saved = info.lastModified();
    }
    // An empty file most often means a write that failed: replacing the
    // document's content with it is never the default answer.
    if (exists && size == 0 && record.GetVersion() != 0
        && AskUser(FormatText(QStringLiteral("Файл {b}%s{n} имеет нулевую длину. Продолжить?"), {EscapeMarkup(path)}),
                   LoadProgramCaption(), VMB::YesNo | VMB::IconQuestion, 1)
               != VMB::IdYes)
        return 1;

    if (!VClientContext::ExternalCommand() && checkLocked) {
        const QString shown = EscapeMarkup(FileNameOnly(path));
        const QList<VMessageBoxButton> buttons = {{QStringLiteral("Продолжить"), VMB::IdCustomFirst},
                                                  {QStringLiteral("Отменить"), VMB::IdCustomFirst + 1}};
        for (;;) {
            const int held = documentsOwnFile ? CanOpenExclusively(folder, name) : CanOpenExclusively(path);
            if (held != VFileHold::Sharing && held != VFileHold::Lock)
                break;
            const QString text =
                askWhileLocked
                    ? FormatText(QStringLiteral("Возможно, документ {b}\"%s\"{n} в данный момент редактируется или "
                                                "занят другим приложением. Перед окончанием редактирования документа "
                                                "его необходимо закрыть. Если этого не сделать, то все внесенные "
                                                "изменения, сделанные позже, могут быть потеряны."),
                                 {shown})
                    : FormatText(QStringLiteral("Возможно, документ {b}\"%s\"{n}в данный момент редактируется или "
                                                "занят другим приложением. Перед внесением изменений на сервер "
                                                "документ должен быть сохранен в том приложении, где он открыт."),
                                 {shown});
            const int answer = AskUser(text, LoadProgramCaption(), VMB::IconQuestion, 0, buttons);
            if (answer == VMB::IdCustomFirst)
                askWhileLocked = 0;
            else if (answer == VMB::IdCustomFirst + 1)
                return 0;
            if (!askWhileLocked)
                break;
        }
    }

    VVersionCommentInfo choice;
    choice.record = &record;
    choice.fileSaved = fileTime.isValid() ? fileTime : saved;
    if (!skipComment && m_env.options.commentOverpatching) {
        if (VDocOperationWindows::Instance().AskVersionComment(choice, LoadResString(kUpdateCaption)) == 0)
            return 0;
    } else if (m_env.options.newVersionOnUpdate == 1) {
        choice.flags = VVersionCommentInfo::FlagNoNewVersion;
    } else if (m_env.options.newVersionOnUpdate == 2) {
        choice.flags =
            AskCreateNewVersion(record.GetName(), record.GetExtension()) ? 0 : VVersionCommentInfo::FlagNoNewVersion;
    }

    // Nothing local changes until the server has confirmed the new version:
    // an upload that fails leaves the file, its cache entry and its edit
    // mark as they were, so the next attempt sends it again.
    if (!WriteFileToServer(record.GetHDoc(), path, fileTime, choice.flags, choice.comment, status, newDocument,
                           documentsOwnFile)
        || status.Failed())
        return 0;

    const int32_t oldEdition = record.GetEdition();
    RefreshDocumentRecord(record, status);
    if (status.Failed())
        return 0;
    if (!m_env.cache)
        return 1;
    if (m_env.cache->Lookup({record.GetHDoc(), oldEdition})) {
        m_env.cache->ChangeVersion({record.GetHDoc(), oldEdition}, record.GetEdition(), record);
    } else if (!record.GetWorkingDir().isEmpty()) {
        VRequestStatus added;
        if (!m_env.cache->AddFile({record.GetHDoc(), record.GetEdition()}, QString(), path, 0, record, added))
            Show(added.GetText(), 0); // the cache's text is marked up already
    }
    return 1;
}

// --- uploading ----------------------------------------------------------------------------

int VDocManipulator::WriteFileToServer(int32_t hDoc, const QString &path, const QDateTime &fileTime, int32_t flags,
                                       const QString &comment, VRequestStatus &status, int newDocument,
                                       bool documentsOwnFile)
{
    // The status line names the file while it travels, and is cleared on
    // every way out, a lost connection included.
    struct StatusLine
    {
        VDocManipulator &owner;
        ~StatusLine() { owner.SetStatusText(QString()); }
    } statusLine{*this};
    SetStatusText(FormatText(QStringLiteral("Запись на сервер: %s ..."), {FileNameOnly(path)}));

    status.Clear();
    QFile file(path);
    bool opened = false;
    int code = 0;
    QDateTime sentTime = fileTime;
    if (documentsOwnFile) {
        // The document's own file is read only inside its folder opened
        // beneath the allowed root, and only when it is a plain file: a
        // folder on the way swapped for a link, or a link under the name,
        // would send someone else's file as the new version.
        VConfinedFolder folder;
        QString name;
        if (!OpenOwnFileFolder(*this, path, folder, name, status))
            return 0;
        const int handle = folder.OpenFileForReading(name, &code);
        opened = handle >= 0 && file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
        if (handle >= 0 && !opened) {
            ::close(handle);
            code = EIO;
        }
        // The time sent is the time of the file read, not of whatever the
        // path names by now.
        struct stat info;
        if (opened && !sentTime.isValid() && ::fstat(handle, &info) == 0)
            sentTime = ModificationTime(info);
    } else {
        opened = file.open(QIODevice::ReadOnly);
        code = file.error() == QFileDevice::PermissionsError ? EACCES : (errno ? errno : ENOENT);
    }
    if (!opened) {
        status.Set(-1, FormatSystemError(code));
        Show(FormatText(QStringLiteral("Ошибка при передаче документа на сервер (ошибка чтения файла на локальном "
                                       "компьютере)\r\nФайл: %s\r\nОшибка: %s"),
                        {EscapeMarkup(path), EscapeMarkup(FormatSystemError(code))}),
             VMB::IconHand);
        return 0;
    }
    if (!m_env.session) {
        status.Set(-1, QStringLiteral("Нет соединения с сервером."));
        return 0;
    }
    int32_t uploadFlags = flags;
    if (newDocument == 1)
        uploadFlags |= VUploadHeader::FlagFirstFile;
    m_env.session->PutDocumentFile(hDoc, file, comment.left(kMaxComment), sentTime, uploadFlags, status);
    if (status.Failed()) {
        if (VClientContext::Quiet())
            return 1;
        Show(FormatText(QStringLiteral("Ошибка при записи документа на сервер.\r\nДокумент: {b}\"%s\"{n}\r\nОшибка: %s."),
                        {EscapeMarkup(path), EscapeMarkup(status.GetText())}),
             VMB::IconHand);
        return 0;
    }
    return 1;
}
