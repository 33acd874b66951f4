// Local copies: comparison with the server, the conflict questions, receiving a file.
#include "vdocmanipulator.h"

#include "localfilemanager.h"
#include "vallowedfolders.h"
#include "vconfinedfolder.h"
#include "vfilewriter.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vdatetimetext.h"
#include "vfilenames.h"
#include "vfileoperations.h"
#include "vformat.h"
#include "vmarkuptext.h"
#include "vquestions.h"
#include "vserversession.h"
#include "vnamevalidator.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kOpen = QStringLiteral("Открыть");
const QString kKeep = QStringLiteral("Оставить");
const QString kOverwrite = QStringLiteral("Переписать");
const QString kCancel = QStringLiteral("Отменить");

// A server time as the user reads it: converted to local time first.
QString ServerTimeText(const VServerTime &time)
{
    const QDateTime local = time.GetLocalTime();
    return local.isValid() ? FormatDateTime(local.toSecsSinceEpoch(), false) : QStringLiteral(" ");
}

QString FileTimeText(int64_t seconds)
{
    return FormatDateTime(seconds, false);
}

// "<handle> : <edition>", the identity of a document's file.
QString IdentityText(int32_t hDoc, int32_t edition)
{
    return QString::number(hDoc).left(15) + QStringLiteral(" : ") + QString::number(edition);
}

QString FileNameOnly(const QString &path)
{
    return QFileInfo(path).fileName();
}

} // namespace

int VDocManipulator::CompareWithServer(const VDocumentRecord &record)
{
    if (!m_env.cache)
        return 0;
    VCacheEntry entry;
    int comparison = 0;
    if (!m_env.cache->CompareWithServer(record, entry, comparison, m_env.options.useCrc != 0))
        return 0;
    return comparison;
}

bool VDocManipulator::IsLocalFileCurrent(const QString &path, const VDocumentRecord &record)
{
    // Looked at and read inside its folder opened once: a folder swapped
    // for a link would show the date, and give the bytes, of someone else's
    // file.
    VConfinedFolder folder;
    QString name;
    QDateTime modified;
    if (!OpenLocalFileFolder(path, folder, name) || !folder.FileStatus(name, &modified))
        return false;
    const QDateTime server = record.GetModified().GetLocalTime();
    if (!server.isValid() || modified.toSecsSinceEpoch() != server.toSecsSinceEpoch())
        return false;
    if (m_env.options.useCrc == 0)
        return true;
    uint32_t crc = 0;
    if (!CalcFileCRC(folder, name, &crc))
        ReportLastFileError(path, errno);
    if (record.GetCrc() == 0)
        return true;
    return record.GetCrc() == crc;
}

void VDocManipulator::DecideUnattended(const QString &reason)
{
    m_unattendedNote = reason + QStringLiteral(" Локальный файл оставлен без изменений, файл с сервера не получен.");
    qInfo("tessivo: a question left unasked, nothing overwritten: %s", qPrintable(m_unattendedNote));
}

int VDocManipulator::AskLocalCopy(const QString &text, bool cancelIsTwo, const QString &firstButton)
{
    if (m_unattended) {
        // The question's own statement of the conflict, without the choice
        // only a person could make.
        const QString plain = StripMarkup(text);
        const qsizetype choice = std::max(plain.lastIndexOf(QStringLiteral(". Открыть ")),
                                          plain.lastIndexOf(QStringLiteral(". Оставить ")));
        DecideUnattended(choice > 0 ? plain.left(choice + 1) : plain.section(u'\n', 0, 0));
        return AnswerCancel;
    }
    const QList<VMessageBoxButton> buttons{{firstButton.isEmpty() ? kOpen : firstButton, VMB::IdCustomFirst},
                                           {kOverwrite, VMB::IdCustomFirst + 1},
                                           {kCancel, cancelIsTwo ? VMB::IdCancel : VMB::IdCustomFirst + 2}};
    const int answer = AskUser(text, QString(), VMB::IconQuestion, 0, buttons);
    if (answer == VMB::IdCustomFirst)
        return AnswerUseLocal;
    if (answer == VMB::IdCustomFirst + 1)
        return AnswerReceive;
    return AnswerCancel;
}

int VDocManipulator::AskEditCopyOlder(const VCacheEntry &entry, const VDocumentRecord &record)
{
    const QString text =
        QStringLiteral("Файл {b}\"%1\"{n} на локальном компьютере, отмеченный как взятый на редактирование, имеет "
                       "более раннюю дату изменения, чем на сервере. Открыть файл из локального каталога или взять "
                       "с сервера и перезаписать?\nВремя изменения на сервере:{n} %2\nВ локальном каталоге:{n} %3")
            .arg(EscapeMarkup(entry.fullPath), ServerTimeText(record.GetModified()), FileTimeText(entry.modifiedTime));
    return AskLocalCopy(text, true);
}

int VDocManipulator::AskLocalCopyNewer(const VCacheEntry &entry, const VDocumentRecord &record, int mode)
{
    const QString text =
        mode == ModeGet
            ? QStringLiteral("Файл {b}\"%1\"{n} на локальном компьютере имеет более позднюю дату, возможно, он был "
                             "изменен. Оставить существующий или взять с сервера и перезаписать?\n\nВремя модификации "
                             "на сервере:{n} %2\r\nВремя модификации на локальном компьютере:{n} %3")
            : QStringLiteral("Файл {b}\"%1\"{n} на локальном компьютере имеет более позднюю дату, возможно, он был "
                             "изменен. Открыть существующий или взять с сервера и перезаписать?\n\nВремя модификации "
                             "на сервере:{n} %2\r\nВремя модификации файла на локальном компьютере:{n} %3");
    return AskLocalCopy(
        text.arg(EscapeMarkup(entry.fullPath), ServerTimeText(record.GetModified()), FileTimeText(entry.modifiedTime)),
        true, mode == ModeGet ? kKeep : kOpen);
}

int VDocManipulator::AskSameTimeOtherContent(const QString &path)
{
    return AskLocalCopy(QStringLiteral("Файл {b}%1{n} на локальном компьютере имеет ту же дату изменения, что и на "
                                       "сервере, но другую длину или CRC. Открыть файл из локального каталога или "
                                       "взять с сервера и перезаписать?")
                            .arg(EscapeMarkup(path)),
                        true);
}

int VDocManipulator::AskOtherEdition(const QString &path, const VCacheKey &key, const VDocumentRecord &record)
{
    return AskLocalCopy(QStringLiteral("Файл {b}\"%1\"{n} на локальном компьютере в рабочем каталоге имеет не ту "
                                       "редакцию или идентификатор. Открыть существующий или взять с сервера и "
                                       "перезаписать?\n\nИд. : редакция на сервере:{n} %2\r\n Ид. : редакция файла на "
                                       "локальном компьютере:{n} %3")
                            .arg(EscapeMarkup(path), IdentityText(record.GetHDoc(), record.GetEdition()),
                                 IdentityText(key.hDoc, key.edition)),
                        false);
}

int VDocManipulator::AskExistingWorkFile(const QString &path, const VDocumentRecord &record)
{
    if (IsLocalFileCurrent(path, record))
        return AnswerUseLocal;
    QDateTime modified;
    if (!LocalFileStatus(path, &modified))
        return AnswerReceive;
    return AskLocalCopy(QStringLiteral("Файл {b}\"%1\"{n} на локальном компьютере в рабочем каталоге уже существует. "
                                       "Открыть существующий файл или взять с сервера и перезаписать?\n\nВремя "
                                       "изменения на сервере:{n} %2\r\nВ локальном каталоге:{n} %3")
                            .arg(EscapeMarkup(path), ServerTimeText(record.GetModified()),
                                 FormatDateTime(modified.toSecsSinceEpoch(), false)),
                        false);
}

bool VDocManipulator::TellLinkedDocumentFile(const QString &path, const VDocumentRecord &record,
                                             const QString &outcome, VRequestStatus *errors, bool refusal)
{
    const QFileInfo link(path);
    if (!link.isSymLink())
        return false;
    const QString target = link.symLinkTarget();
    qWarning("tessivo: %s, the local file of document %d, is a link to %s; it is not used", qPrintable(path),
             int(record.GetHDoc()), qPrintable(target));
    const QString text = QStringLiteral("Файл %1 в рабочем каталоге документа является ссылкой на %2. %3");
    if (errors) {
        errors->Set(-1, text.arg(path, target, outcome));
    } else if (VClientContext::ExternalCommand() == 0 && VClientContext::Quiet() == 0) {
        const QString bold = QStringLiteral("{b}%1{n}");
        AskUser(text.arg(bold.arg(EscapeMarkup(path)), bold.arg(EscapeMarkup(target)), EscapeMarkup(outcome)),
                QString(), VMB::Ok | (refusal ? VMB::IconHand : VMB::IconAsterisk));
    }
    return true;
}

int VDocManipulator::ReceiveFile(VDocumentRecord &record, const QString &relativePath, const QString &fullPath,
                                 int mode, VRequestStatus *errors)
{
    SetStatusText(QStringLiteral("Открытие документа: %1").arg(record.GetName()));
    // Looked at again right before the write: a folder that was a link to
    // an allowed place when asked may lead elsewhere by now, and a link put
    // under the file's name would carry the write to a file someone else
    // chose. The folder checked is then opened once, without following a
    // link on the way, and the file is written only through it: a folder
    // swapped for a link after the check fails the opening.
    const QString folder = VAllowedFolders::Resolved(QFileInfo(fullPath).absolutePath());
    const QString name = QFileInfo(fullPath).fileName();
    const QString root = WriteRootOf(folder);
    VConfinedFolder target;
    const bool opened = !root.isEmpty() && target.Open(root, folder, true);
    const bool linkedFile = opened && target.IsLink(name);
    if (root.isEmpty() || linkedFile || (!opened && VConfinedFolder::IsLeadingOut(target.Error()))) {
        SetStatusText(QString());
        TellRefusedWrite(linkedFile ? fullPath : QString(), linkedFile ? QFileInfo(fullPath).symLinkTarget() : folder,
                         errors);
        return 0;
    }
    // Without anyone to answer, a failure goes to the caller with its reason.
    const bool collect = m_unattended && errors;
    if (!opened) {
        qWarning("tessivo: %s cannot be opened: %s", qPrintable(folder), qPrintable(FormatSystemError(target.Error())));
        SetStatusText(QString());
        const QString text = QStringLiteral("Ошибка при копировании документа. Документ не может быть обработан.");
        if (collect)
            errors->Set(-1, QStringLiteral("%1 %2: %3").arg(text, folder, FormatSystemError(target.Error())));
        else
            AskUser(text, QString(), VMB::Ok | VMB::IconHand);
        return 0;
    }
    VRequestStatus status;
    if (!DownloadFileAt(target, name, record, record.GetVersion(), status, mode, collect)) {
        SetStatusText(QString());
        if (collect && status.Failed())
            *errors = status;
        return 0;
    }
    if (status.Failed()) {
        SetStatusText(QString());
        if (errors)
            *errors = status;
        else
            AskUser(QStringLiteral("%1\r\n\r\nДокумент: %2")
                        .arg(EscapeMarkup(status.GetText()), EscapeMarkup(FileNameOnly(fullPath))),
                    QString(), VMB::Ok | VMB::IconHand);
        return 0;
    }
    // Marked inside the folder opened above: the path may lead elsewhere by
    // now, and a mark set through it would change another's file.
    const int forEdit = SetFileReadOnlyState(target, name, record, mode);
    if (!m_env.cache) {
        SetStatusText(QString());
        return 1;
    }
    const VCacheKey key{record.GetHDoc(), record.GetEdition()};
    VCacheEntry previous;
    if (m_env.cache->GetInfo(key, previous) && previous.fullPath != fullPath) {
        // A changed or edited copy goes only when the user agrees; kept, it
        // stays on the disk without its entry. Unattended, nobody agrees.
        const bool wouldAsk = previous.for_edit != 0 || LocalFileManager::IsLocallyChanged(previous);
        if (!LocalFileManager::IsInCacheFolder(previous.ShortPath) || (m_unattended && wouldAsk)
            || !m_env.cache->RemoveFromCache(key, true, QString(), false, true))
            m_env.cache->RemoveEntry(key, true);
    }
    // The same file came again: its entry is written afresh below.
    if (m_env.cache->Lookup(key))
        m_env.cache->RemoveEntry(key, false);
    VRequestStatus added;
    if (!m_env.cache->AddFile(key, QString(), relativePath, forEdit, record, added)) {
        SetStatusText(QString());
        // The cache's refusals are marked up already (their paths escaped).
        if (errors)
            errors->Set(added.Code(), StripMarkup(added.GetText()));
        else
            AskUser(added.GetText(), QString(), VMB::Ok | VMB::IconHand);
        return 0;
    }
    SetStatusText(QString());
    return 1;
}

void VDocManipulator::TellRefusedWrite(const QString &linkPath, const QString &where, VRequestStatus *errors)
{
    const bool linkedFile = !linkPath.isEmpty();
    qWarning("tessivo: %s leads to %s; nothing written", qPrintable(linkedFile ? linkPath : where),
             qPrintable(linkedFile ? where : QStringLiteral("a link")));
    const QString text = linkedFile ? QStringLiteral("Файл %1 является ссылкой на %2. Файл документа туда не "
                                                     "записан.")
                                    : QStringLiteral("Каталог %1 ведет за пределы разрешенных папок. Файл "
                                                     "документа туда не записан.");
    const QString bold = QStringLiteral("{b}%1{n}");
    if (errors)
        errors->Set(-1, linkedFile ? text.arg(linkPath, where) : text.arg(where));
    else
        AskUser(linkedFile ? text.arg(bold.arg(EscapeMarkup(linkPath)), bold.arg(EscapeMarkup(where)))
                           : text.arg(bold.arg(EscapeMarkup(where))),
                QString(), VMB::Ok | VMB::IconHand);
}

int VDocManipulator::DownloadFile(const QString &fullPath, VDocumentRecord &record, int32_t version,
                                  VRequestStatus &status, int mode, bool failureInStatus)
{
    // The folder as it is now, opened once: nothing on its way can be
    // swapped for a link between here and the rename of the finished file.
    const QString folderPath = VAllowedFolders::Resolved(QFileInfo(fullPath).absolutePath());
    VConfinedFolder folder;
    if (!folder.Open(folderPath, folderPath)) {
        if (VConfinedFolder::IsLeadingOut(folder.Error())) {
            TellRefusedWrite(QString(), folderPath, failureInStatus ? &status : nullptr);
            return failureInStatus ? 1 : 0;
        }
        if (failureInStatus)
            status.Set(-1, QStringLiteral("Не удалось записать файл %1\r\n\r\n%2")
                               .arg(fullPath, FormatSystemError(folder.Error())));
        else
            ReportFileException(folder.Error(), fullPath);
        return 0;
    }
    return DownloadFileAt(folder, QFileInfo(fullPath).fileName(), record, version, status, mode, failureInStatus);
}

namespace {

// Counts what passes to the file, whose own position a stream does not keep.
class VCountingDevice : public QIODevice
{
public:
    explicit VCountingDevice(QIODevice &target) : m_target(target) { open(QIODevice::WriteOnly); }
    qint64 Count() const { return m_count; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        const qint64 written = m_target.write(data, size);
        if (written > 0)
            m_count += written;
        if (written != size)
            setErrorString(m_target.errorString());
        return written;
    }

private:
    QIODevice &m_target;
    qint64 m_count = 0;
};

// The ".BAK" of an edited copy about to be replaced, and the older one
// moved aside for it.
struct VKeptBackup
{
    QString name;
    QString movedAside;
};

// Copies the file name to copy inside the folder through the writer, with
// its mode and time: for a file system without hard links. 0, or the errno.
int CopyInsideFolder(const VConfinedFolder &folder, const QString &name, const QString &copy)
{
    const int source = ::openat(folder.Descriptor(), QFile::encodeName(name).constData(),
                                O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (source < 0)
        return errno;
    struct stat info;
    int error = ::fstat(source, &info) == 0 ? 0 : errno;
    if (error == 0) {
        VSafeFile file(folder.Descriptor(), copy);
        file.SetMode(int(info.st_mode & 07777));
        if (!file.open(QIODevice::WriteOnly))
            error = file.Error();
        else if ((error = file.WriteFrom(source)) != 0)
            file.Cancel();
        // The user's only copy of the edit once the new file is in place.
        else if (const VWriteResult written = file.Commit(VWriteDurability::Synced); !written)
            error = written.error;
    }
    ::close(source);
    if (error == 0)
        folder.SetModified(copy, QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000
                                                               + info.st_mtim.tv_nsec / 1000000));
    return error;
}

// Puts things back as they were before KeepBackupAt.
void DropBackupAt(const VConfinedFolder &folder, const QString &name, const VKeptBackup &backup)
{
    if (!backup.name.isEmpty())
        folder.Remove(backup.name);
    if (!backup.movedAside.isEmpty())
        folder.Rename(backup.movedAside, name + QStringLiteral(".BAK"));
}

// Keeps the file about to be replaced under its name with ".BAK" (an older
// ".BAK" moves to the first free "<name>.<n>.BAK", never deleted), all
// inside the folder already open: a hard link where the file system has
// them, else a copy. 0, or the errno of what failed, with everything put
// back.
int KeepBackupAt(const VConfinedFolder &folder, const QString &name, VKeptBackup &backup)
{
    backup = {};
    const QString bak = name + QStringLiteral(".BAK");
    int error = 0;
    if (folder.Mode(bak, &error) != 0) {
        for (int n = 1;; ++n) {
            const QString kept = QStringLiteral("%1.%2.BAK").arg(name).arg(n);
            if (folder.Mode(kept, &error) == 0) {
                if (error == 0)
                    error = folder.Rename(bak, kept);
                if (error != 0)
                    return error;
                backup.movedAside = kept;
                break;
            }
        }
    }
    if (error != 0)
        return error;
    // FAT and exFAT media and many network shares have no hard links.
    if (folder.Link(name, bak) != 0) {
        if ((error = CopyInsideFolder(folder, name, bak)) != 0) {
            DropBackupAt(folder, name, backup);
            return error;
        }
    }
    backup.name = bak;
    return 0;
}

} // namespace

int VDocManipulator::DownloadFileAt(const VConfinedFolder &folder, const QString &name, VDocumentRecord &record,
                                    int32_t version, VRequestStatus &status, int mode, bool failureInStatus)
{
    const QString fullPath = folder.FilePath(name);
    const auto fileFailed = [&](int error, const QString &path = QString()) {
        const QString &failed = path.isEmpty() ? fullPath : path;
        if (failureInStatus)
            status.Set(-1, QStringLiteral("Не удалось записать файл %1\r\n\r\n%2")
                               .arg(failed, FormatSystemError(error)));
        else
            ReportFileException(error, failed);
    };
    if (!m_env.session) {
        status.Set(-1, QStringLiteral("Нет соединения с сервером."));
        return 1;
    }
    // The old file stays whole under its name until the new one is down:
    // a failure anywhere (a full disk, a broken connection, a refused
    // length) leaves it as it was, and the half-written temporary file is
    // removed inside this folder, never by a path.
    // The new file takes the old one's mode: a copy made read-only for
    // viewing gives way to one that may be written. The old file keeps its
    // mark until the new one replaces it, so a failure leaves it as it was.
    VSafeFile file(folder.Descriptor(), name);
    if (const unsigned old = folder.Mode(name); S_ISREG(old) && !(old & S_IWUSR))
        file.SetMode(int(VFileWriter::WritableMode(old & 07777)));
    if (!file.open(QIODevice::WriteOnly)) {
        fileFailed(file.Error() ? file.Error() : EACCES);
        return 0;
    }
    VCountingDevice counted(file);
    m_env.session->GetDocumentFile(record.GetHDoc(), version, counted, status);
    const int64_t received = counted.Count();
    if (file.Error() != 0 || m_env.session->FileWriteError() != 0) {
        // A full disk, say: the system's own reason.
        const int reason = file.Error() ? file.Error() : m_env.session->FileWriteError();
        file.Cancel();
        fileFailed(reason);
        return 0;
    }
    if (status.Failed()) {
        file.Cancel();
        return 1;
    }
    const int64_t expected = int64_t(uint32_t(record.GetSize()));
    if (received != expected) {
        bool accepted = false;
        // Unattended, a changed file is not taken: the caller hears why.
        if (received != 0 && !m_unattended) {
            accepted = AskUser(QStringLiteral("Во время хранения файла на сервере его содержимое было изменено, "
                                              "возможно, антивирусной программой. Продолжить? \r\n\r\nДокумент: "
                                              "%1\r\nФайл:%2")
                                   .arg(EscapeMarkup(record.GetName()), EscapeMarkup(fullPath)),
                               QString(), VMB::OkCancel | VMB::IconHand)
                       == VMB::IdOk;
        }
        if (!accepted) {
            file.Cancel();
            status.Set(-1, QStringLiteral("Длина полученного файла (%1) не совпадает с ожидаемой длиной (%2).\r\n\r\n"
                                          "Документ: %3\r\nФайл:%4")
                               .arg(FormatByteCount(received), FormatByteCount(expected), record.GetName(), fullPath));
            return 1;
        }
    }
    // An edited copy is never simply overwritten: it stays beside the new
    // file under its name with ".BAK"; without one the fetch stops.
    VKeptBackup backup;
    if (mode == ModeEdit && folder.IsFile(name)) {
        if (const int error = KeepBackupAt(folder, name, backup); error != 0) {
            file.Cancel();
            qWarning("tessivo: no backup of %s: %s", qPrintable(fullPath), qPrintable(FormatSystemError(error)));
            fileFailed(error, folder.FilePath(name + QStringLiteral(".BAK")));
            return 0;
        }
    }
    // The server keeps the document: a copy lost to a power cut is fetched
    // again, and forcing tens of megabytes to the disk would double the
    // time a document takes to open.
    if (const VWriteResult written = file.Commit(VWriteDurability::Flushed); !written) {
        DropBackupAt(folder, name, backup);
        fileFailed(written.error);
        return 0;
    }
    if (!backup.name.isEmpty())
        folder.SetReadOnly(backup.name, true);
    // The server's times, so a later comparison finds the copy identical;
    // set inside the folder, never through a link put under the name.
    const QDateTime modified = record.GetModified().GetLocalTime();
    if (modified.isValid()) {
        if (const int error = folder.SetModified(name, modified); error != 0) {
            ReportLastFileError(fullPath, error);
            return 0;
        }
    }
    folder.Written(name);
    return 1;
}

int VDocManipulator::MakeCachePath(const VDocumentRecord &record, QString *fullPath, QString *relativePath,
                                   QString *fileName, int32_t)
{
    QString name = record.GetName() + record.GetExtension();
    // A name the server gives is a name, never a path nor a hidden file, and
    // one the index can record as it is: another name keeps the document
    // openable by its type.
    if (!VNameValidator::Accepts(VNameValidator::Kind::DocumentFileName, name)) {
        name = QStringLiteral("%1%2").arg(record.GetHDoc()).arg(record.GetExtension());
        if (!VNameValidator::Accepts(VNameValidator::Kind::DocumentFileName, name))
            name = QStringLiteral("%1.dat").arg(record.GetHDoc());
    }
    QString place;
    if (m_env.cache && !m_env.cache->AllocateFileName(name, place))
        place.clear();
    if (place.isEmpty())
        place = name;
    if (fullPath) {
        if (m_env.cache)
            m_env.cache->MakeFullPath(place, *fullPath);
        else
            *fullPath = place;
    }
    if (relativePath)
        *relativePath = place;
    if (fileName)
        *fileName = QFileInfo(place).fileName();
    return 1;
}
