/*
 * Answers text commands that read folders and documents from the server and, in one case, the
 * local file cache. Each command function cuts its arguments out of the command text by position,
 * refuses bad ids before any request, then asks the current session through small helpers that
 * report trouble in a VRequestStatus. The outcome becomes one text that begins with "Ok." or
 * "Error.". The list commands share one routine that can also write the ids to a file, and the
 * branch commands share one walk up the parent folders.
 */
#include "vlistcommands.h"

#include "localfilemanager.h"
#include "vcallerfiles.h"
#include "vcallerpaths.h"
#include "vclientcontext.h"
#include "vdatetimetext.h"
#include "vdocumentrecord.h"
#include "vfolderrecords.h"
#include "vopeninterface.h"
#include "vserversession.h"
#include "vshellhelpers.h"
#include "vsystemerrors.h"
#include "vurl.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <cerrno>

namespace OpenInterface {

namespace {

// The server's answer to a sub-folder list of a folder that has none.
constexpr int32_t kNoSubFolders = 309;

// Callers tell success from failure by how the answer begins: tessivo-send, for one, exits with 1
// when it starts with "Error.". Changing either prefix changes the protocol.
const QString kOk = QStringLiteral("Ok.");
const QString kError = QStringLiteral("Error.");
const QString kBadFolder = QStringLiteral("Error.Неверно указана папка.");
const QString kBadDocument = QStringLiteral("Error.Неверно указан документ.");
const QString kDocumentInfoFailed = QStringLiteral("Ошибка при получении информации о документе: ");

// Arguments count from 1, since index 0 gives the command's own name. Trimming makes an argument
// of blanks only equal to an empty one, which the isEmpty() checks below rely on.
QString Argument(const QString &commandText, int index) { return SplitArguments(commandText, index).trimmed(); }

// The session, or a failed status when the client has none.
VServerSession *Session(VRequestStatus &status)
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        status.Set(-1, QStringLiteral("Нет соединения с сервером."));
    return session;
}

// The record is to be used only after true. False covers both a missing session and a failed
// request, and callers add the status text to their error in either case.
bool GetDocument(int32_t hDoc, VDocumentRecord &record, VRequestStatus &status)
{
    VServerSession *session = Session(status);
    return session && session->GetDocumentInfo(hDoc, 0, record, status);
}

bool GetFolder(int32_t hFolder, VFolderRecord &folder, VRequestStatus &status)
{
    VServerSession *session = Session(status);
    return session && session->GetFolderInfo(hFolder, folder, status);
}

// An empty list gives an empty text, so its answer is a bare "Ok."; ids 5, 17 and 230 give
// "5,17,230".
QString Joined(const QList<int32_t> &ids)
{
    // Written straight into one text: a thousand-id answer is built without
    // a list of small texts.
    QString text;
    text.reserve(ids.size() * 8);
    for (const int32_t id : ids) {
        if (!text.isEmpty())
            text += u',';
        text += QString::number(id);
    }
    return text;
}

QString FolderListCommand(const QString &commandText, bool toFile)
{
    const int32_t folder = ParseFolderId(Argument(commandText, 1));
    if (folder == -1)
        return kBadFolder;
    VFolderRecordArray folders;
    VRequestStatus status;
    // With no session the status is already failed and the list stays empty; ListAnswer turns that
    // into the error, so no separate return is needed.
    if (VServerSession *session = Session(status))
        session->GetSubFoldersOfFolder(folder, folders, status);
    QList<int32_t> ids;
    for (const VFolderRecord &record : folders)
        ids << record.GetHFolder();
    // Code 309 passes as an empty list here: a folder without sub-folders answers "Ok." and not an
    // error.
    return ListAnswer(ids, status, kNoSubFolders, QStringLiteral("Ошибка при получении списка подпапок: "), toFile,
                      Argument(commandText, 2));
}

QString DocumentListCommand(const QString &commandText, bool toFile)
{
    const int32_t folder = ParseFolderId(Argument(commandText, 1));
    if (folder == -1)
        return kBadFolder;
    // Only the ids travel: the same documents in the same order as the full
    // records, without packing and unpacking a thousand of them. A folder
    // the server cannot list is an error, not an empty list.
    QList<int32_t> ids;
    VRequestStatus status;
    if (VServerSession *session = Session(status)) {
        if (!session->GetFolderDocumentIds(folder, 0, ids, status))
            ids.clear();
    }
    return ListAnswer(ids, status, 0, QStringLiteral("Ошибка при получении списка документов: "), toFile,
                      Argument(commandText, 2));
}

// Day comes first and the fields are padded with zeros: 5 March 2024, 9:07:02 becomes
// "05/03/2024,09:07:02". The comma makes date and time two fields of the answer.
QString DateTimeText(int day, int month, int year, int hour, int minute, int second)
{
    return QString::asprintf("%02d/%02d/%04d,%02d:%02d:%02d", day, month, year, hour, minute, second);
}

// Walks up from start (the object's parent folder) until the branch folder
// or the top; the depth at which the branch folder was met, 0 when it was
// not. A failed folder request ends the walk with its status; so does a
// parent chain that comes back on itself or never ends.
bool WalkToBranch(int32_t start, int32_t branch, int &depth, VRequestStatus &status)
{
    // Example: with start 30, its parent 20 and branch 10 above that, depth becomes 1 at 30, 2 at
    // 20 and 3 at 10, so the result is 3.
    depth = 0;
    QSet<int32_t> seen;
    // A parent of -1 means the top has been passed, so a start of -1 asks the server nothing and
    // gives depth 0.
    for (int32_t current = start; current != -1;) {
        // The set catches a loop at the first repeated folder, and the limit stops a chain without
        // repeats at its 4097th folder. Both are tested before the next request.
        if (depth >= kMaxBranchDepth || seen.contains(current)) {
            status.Set(-1, QStringLiteral("Цепочка родительских папок не заканчивается (папка %1).").arg(current));
            return false;
        }
        seen.insert(current);
        ++depth;
        // Compared before the folder is fetched, so the branch folder itself costs no request.
        if (current == branch)
            return true;
        VFolderRecord folder;
        if (!GetFolder(current, folder, status))
            return false;
        current = folder.GetHParent();
    }
    // At the top, depth holds the number of folders passed, so it must go back to 0, which means
    // "not in this branch".
    depth = 0;
    return true;
}

} // namespace

// Also used by the service commands. Text without digits reads as 0, which the document commands
// refuse as an id.
int32_t ReadLenientNumber(const QString &text) { return OpenInterface::ParseLenientId(text); }

QString ListAnswer(const QList<int32_t> &ids, const VRequestStatus &status, int32_t emptyCode,
                   const QString &failurePrefix, bool toFile, const QString &fileArgument)
{
    // The test against 0 keeps a status whose code is 0 from matching an emptyCode of 0, which
    // would throw its ids away.
    const bool empty = emptyCode != 0 && status.Code() == emptyCode;
    if (status.Failed() && !empty)
        return kError + failurePrefix + status.GetText();
    const QList<int32_t> listed = empty ? QList<int32_t>() : ids;
    if (!toFile)
        return kOk + Joined(listed);
    QString path;
    if (fileArgument.isEmpty()) {
        path = MakeTempFileName(QStringLiteral("OI"));
        // errno is read at once, before other library calls can change it; EIO stands in when it
        // holds 0, so the answer still names an error.
        if (path.isEmpty())
            return kError + FormatFileExceptionText(errno != 0 ? errno : EIO, QStringLiteral("OI"));
    } else {
        path = OpenInterfaceFiles::CanonicalCallerPath(fileArgument);
        if (path.isEmpty())
            return kError + FormatFileExceptionText(ENOENT, fileArgument);
        // The folders as the caller named them, links not yet followed.
        const QString refusal = VCallerPaths::UntrustedPathReason(fileArgument);
        if (!refusal.isEmpty())
            return kError + refusal;
    }
    int osError = 0;
    QString refusal;
    if (!OpenInterfaceFiles::WriteCallerFile(path, OpenInterfaceFiles::IdLines(listed), osError, &refusal))
        return kError + (refusal.isEmpty() ? FormatFileExceptionText(osError, path) : refusal);
    return kOk + path;
}

QString GetSubFolderList(const QString &commandText) { return FolderListCommand(commandText, false); }
QString GetSubFolderListEx(const QString &commandText) { return FolderListCommand(commandText, true); }
QString GetDocumentList(const QString &commandText) { return DocumentListCommand(commandText, false); }
QString GetDocumentListEx(const QString &commandText) { return DocumentListCommand(commandText, true); }

QString GetServerFileInfo(const QString &commandText)
{
    const int32_t hDoc = ParseDocumentId(Argument(commandText, 1));
    if (hDoc == 0)
        return kBadDocument;
    VDocumentRecord record;
    VRequestStatus status;
    if (!GetDocument(hDoc, record, status))
        return kError + kDocumentInfoFailed + status.GetText();
    const VServerTime &time = record.GetModified();
    // Order matters: this list runs year, month, day, while DateTimeText takes day, month, year.
    // Its parameters are all ints, so a swap would compile unnoticed.
    const VTimeFields fields{time.GetYear(), time.GetMonth(), time.GetDay(),
                             time.GetHour(), time.GetMinute(), time.GetSecond()};
    if (!IsValidSystemTime(fields))
        return QStringLiteral("Error.Ошибочная дата модификации документа");
    // Name and file name run together, as callers have always parsed it;
    // the time as the server keeps it, not converted.
    return kOk + record.GetName() + record.GetExtension() + u',' + QString::number(record.GetSize()) + u','
           + DateTimeText(fields.day, fields.month, fields.year, fields.hour, fields.minute, fields.second);
}

// The server is asked first even though the file is local: the cache key needs the edition from
// the document's record, so the command fails without a session.
QString GetLocalFileInfo(const QString &commandText)
{
    const int32_t hDoc = ParseDocumentId(Argument(commandText, 1));
    if (hDoc == 0)
        return kBadDocument;
    VDocumentRecord record;
    VRequestStatus status;
    if (!GetDocument(hDoc, record, status))
        return kError + kDocumentInfoFailed + status.GetText();
    VClientContext *context = VClientContext::Instance();
    auto *cache = context ? dynamic_cast<LocalFileManager *>(context->FileCache()) : nullptr;
    VCacheEntry entry;
    if (!cache || !cache->GetInfo(VCacheKey{record.GetHDoc(), record.GetEdition()}, entry))
        return QStringLiteral("Error.Локальный файл отсутствует");
    const QFileInfo file(entry.fullPath);
    if (!file.exists() || !file.isFile())
        return QStringLiteral("Error.Ошибка получения информации о локальном файле");
    // Local time, unlike GetServerFileInfo, which gives the server's time unconverted; the two
    // answers for one document need not agree.
    const QDateTime modified = file.lastModified().toLocalTime();
    const QDate date = modified.date();
    const QTime clock = modified.time();
    return kOk + entry.fullPath + u',' + QString::number(file.size()) + u','
           + DateTimeText(date.day(), date.month(), date.year(), clock.hour(), clock.minute(), clock.second());
}

QString GetDocumentName(const QString &commandText)
{
    const int32_t hDoc = ParseDocumentId(Argument(commandText, 1));
    if (hDoc == 0)
        return kBadDocument;
    VDocumentRecord record;
    VRequestStatus status;
    if (!GetDocument(hDoc, record, status))
        return kError + kDocumentInfoFailed + status.GetText();
    return kOk + record.GetName();
}

QString GetFolderName(const QString &commandText)
{
    const int32_t hFolder = ParseFolderId(Argument(commandText, 1));
    if (hFolder == -1)
        return kBadFolder;
    VFolderRecord folder;
    VRequestStatus status;
    if (!GetFolder(hFolder, folder, status))
        return kError + QStringLiteral("Ошибка при получении информации о папке: ") + status.GetText();
    return kOk + folder.GetName();
}

QString FindObject(const QString &commandText)
{
    const QString name = Argument(commandText, 1);
    const QString parentText = Argument(commandText, 2);
    // Only the first letter counts later, and upper case is forced here, so "folder", "F" and "f"
    // mean the same.
    const QString type = Argument(commandText, 3).toUpper();
    if (name.isEmpty())
        return QStringLiteral("Error.Не указано имя объекта для поиска.");
    if (type.isEmpty())
        return QStringLiteral("Error.Не указан тип объекта для поиска.");
    if (type.front() != u'F' && type.front() != u'D')
        return QStringLiteral("Error.Неверно указан тип объекта для поиска.");
    // A parent without digits reads as 0 and goes on to the server; only -1 is refused here.
    const int32_t parent = ReadLenientNumber(parentText);
    if (parent == -1)
        return QStringLiteral("Error.Неверно указан ид родительской папки.");
    VURL parentReference;
    parentReference.MakeFolder(parent);
    VURL found;
    VRequestStatus status;
    VServerSession *session = Session(status);
    if (!session || !session->FindObject(name, parentReference, char(type.front().unicode()), found, status))
        return kError + u' ' + status.GetText();
    return kOk + found.GetText().mid(1);
}

// The answer is a depth and not a yes or no: "Ok.1" means the document lies directly in the branch
// folder, "Ok.2" one folder deeper, "Ok.0" outside the branch.
QString DocumentBelongsToBranch(const QString &commandText)
{
    const QString documentText = Argument(commandText, 1);
    const QString branchText = Argument(commandText, 2);
    if (documentText.isEmpty())
        return QStringLiteral("Error.Не указан ид документа.");
    if (branchText.isEmpty())
        return QStringLiteral("Error.Не указан ид папки-начала ветви.");
    const int32_t hDoc = ReadLenientNumber(documentText);
    if (hDoc == 0)
        return QStringLiteral("Error.Неверно указан ид документа.");
    const int32_t branch = ReadLenientNumber(branchText);
    if (branch == -1)
        return QStringLiteral("Error.Неверно указан ид папки-начала ветви.");
    VDocumentRecord record;
    VRequestStatus status;
    if (!GetDocument(hDoc, record, status))
        return kError + u' ' + status.GetText();
    int depth = 0;
    if (!WalkToBranch(record.GetHFolder(), branch, depth, status))
        return kError + u' ' + status.GetText();
    return kOk + QString::number(depth);
}

QString FolderBelongsToBranch(const QString &commandText)
{
    const QString folderText = Argument(commandText, 1);
    const QString branchText = Argument(commandText, 2);
    if (folderText.isEmpty())
        return QStringLiteral("Error.Не указан ид папки (первый параметр).");
    if (branchText.isEmpty())
        return QStringLiteral("Error.Не указан ид папки-начала ветви.");
    const int32_t hFolder = ReadLenientNumber(folderText);
    if (hFolder == -1)
        return QStringLiteral("Error.Неверно указан ид папки (первый параметр).");
    const int32_t branch = ReadLenientNumber(branchText);
    if (branch == -1)
        return QStringLiteral("Error.Неверно указан ид папки-начала ветви.");
    // The walk starts above hFolder and would not count hFolder itself, so equal ids are refused
    // up front.
    if (hFolder == branch)
        return QStringLiteral("Error.Параметры должны содержать ид разный папок.");
    VFolderRecord folder;
    VRequestStatus status;
    // Fetched only to learn the parent, where the walk begins: a folder lying directly in the
    // branch gives "Ok.1".
    if (!GetFolder(hFolder, folder, status))
        return kError + u' ' + status.GetText();
    int depth = 0;
    if (!WalkToBranch(folder.GetHParent(), branch, depth, status))
        return kError + u' ' + status.GetText();
    return kOk + QString::number(depth);
}

} // namespace OpenInterface

void RegisterListCommands()
{
    using namespace OpenInterface;
    // These names are what callers write in the command text, so renaming one breaks existing
    // callers even if the function stays the same.
    RegisterCommand(QStringLiteral("GetSubFolderList"), GetSubFolderList);
    RegisterCommand(QStringLiteral("GetSubFolderListEx"), GetSubFolderListEx);
    RegisterCommand(QStringLiteral("GetDocumentList"), GetDocumentList);
    RegisterCommand(QStringLiteral("GetDocumentListEx"), GetDocumentListEx);
    RegisterCommand(QStringLiteral("GetServerFileInfo"), GetServerFileInfo);
    RegisterCommand(QStringLiteral("GetLocalFileInfo"), GetLocalFileInfo);
    RegisterCommand(QStringLiteral("GetDocumentName"), GetDocumentName);
    RegisterCommand(QStringLiteral("GetFolderName"), GetFolderName);
    RegisterCommand(QStringLiteral("FindObject"), FindObject);
    RegisterCommand(QStringLiteral("DocumentBelongsToBranch"), DocumentBelongsToBranch);
    RegisterCommand(QStringLiteral("FolderBelongsToBranch"), FolderBelongsToBranch);
}
