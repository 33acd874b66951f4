/*
 * Builds small script files that open a document, go to it or go to a folder, and stores them on
 * the server as link documents or attaches them to letters. Both link creators write a temporary
 * file, fill a record and hand the two to one helper, which creates the document first and then
 * uploads the file under the new handle. Letters are composed as a plain value before the
 * registered sender or, without one, the desktop's mail program gets them. Functions that need the
 * server but take no session fetch the client context's current one and check it for null.
 */
#include "vdoclinks.h"
#include "vfilewriter.h"
#include "vfilereader.h"
#include "vsystemerrors.h"
#include "vdiagnostics.h"

#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientsettings.h"
#include "vdatetimetext.h"
#include "vdocumentrecord.h"
#include "vfilenames.h"
#include "vfiletypes.h"
#include "vfolderrecords.h"
#include "vformat.h"
#include "vhooks.h"
#include "vmarkuptext.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vrunprogram.h"
#include "vshellhelpers.h"
#include "vstringtable.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// SetMailSender and SendDocumentsByMail share this one slot. Being a local static it is built on
// first use, so registering a sender does not depend on the initialisation order of other sources.
VHookSlot<VMailSender> &MailSenderSlot()
{
    static VHookSlot<VMailSender> slot;
    return slot;
}

void ShowPlain(const QString &text)
{
    AskUser(text, QString(), VMB::Ok);
}

// The text may carry markup such as {b}...{n}, so names and server messages placed inside it are
// escaped first where they could be mistaken for it.
void ShowError(const QString &text)
{
    AskUser(text, QString(), VMB::Ok | VMB::IconHand);
}

// Without a client context the author id is 0, and making a link goes on to the session check,
// which reports the failure.
int32_t CurrentUser()
{
    VClientContext *context = VClientContext::Instance();
    return context ? context->UserId() : 0;
}

VTimeFields FieldsOf(const VServerTime &time)
{
    VTimeFields fields;
    fields.year = time.GetYear();
    fields.month = time.GetMonth();
    fields.day = time.GetDay();
    fields.hour = time.GetHour();
    fields.minute = time.GetMinute();
    fields.second = time.GetSecond();
    return fields;
}

// "\Архив\Папка" of a folder, from the folder up to the top.
QString FolderPathText(VServerSession &session, int32_t hFolder)
{
    // Names are put in front while walking upwards: folder "B" under the top folder "A" gives the
    // list A, B and the text "\A\B". A handle of 0 or less gives a lone backslash.
    QStringList names;
    int32_t current = hFolder;
    // A broken parent chain must not keep us asking for ever.
    for (int depth = 0; current > 0 && depth < 256; ++depth) {
        VFolderRecord folder;
        VRequestStatus status;
        // A failed lookup ends the walk without a message; the names gathered so far become the
        // path, which then begins below the top.
        if (!session.GetFolder(current, folder, status))
            break;
        names.prepend(folder.GetName());
        int32_t parent = -1;
        // A folder that names itself as its parent counts as the top; without this test its name
        // would be repeated up to the depth limit.
        if (!session.GetParentFolder(current, parent, status) || parent == current)
            break;
        current = parent;
    }
    return QStringLiteral("\\") + names.join(QLatin1Char('\\'));
}

// The desktop's mail program, started with an argument list (no shell).
// xdg-email hands the letter to the composer and ends; a composer that it
// runs in the foreground keeps it going, and is then left to the user. It
// may take seconds to find that there is no composer at all: the window
// goes on meanwhile, and its exit status is told when it comes. What it
// says on the terminal is not the user's to read.
int SendWithDesktopMail(const VMailMessage &mail)
{
    QStringList arguments{QStringLiteral("--utf8"), QStringLiteral("--subject"), mail.subject,
                          QStringLiteral("--body"), mail.note};
    // The option is repeated for each file. Only the path is passed on, not the name or position
    // fields, so the file on disk must already bear the name to be shown.
    for (const VMailAttachment &attachment : mail.attachments)
        arguments << QStringLiteral("--attach") << attachment.path;
    // May run after the function has returned, so it captures nothing from it. A negative status
    // has no text of its own and is reported as 4, a failed sending.
    const auto failed = [](int status) {
        qCWarning(lcDiagnostics).noquote() << "mail: xdg-email ended with" << status;
        ShowError(DesktopMailFailureText(status < 0 ? 4 : status));
    };
    // An answer of 0 means only that the program was started; a later failure reaches the user
    // through the callback, not the caller. A failed start is answered at once with 3.
    if (!StartWatchedQuietly(QStringLiteral("xdg-email"), arguments, QString(), failed)) {
        qCWarning(lcDiagnostics).noquote() << "mail: xdg-email not started:" << ::strerror(errno);
        ShowError(DesktopMailFailureText(3));
        return 3;
    }
    return 0;
}

// A link file that cannot be written goes nowhere: nothing empty reaches the
// server or the letter, and the user learns why.
bool WriteLinkFileAt(const QString &path, int32_t handle, const VLinkKind &kind)
{
    const VWriteResult written = VFileWriter::WriteFile(path, MakeLinkFileBytes(handle, kind), VWriteDurability::Flushed);
    if (!written)
        ReportLastFileError(path, written.error);
    return written.Ok();
}

// A link file that goes with a letter, named after its title. The mail
// program reads it after the call, so the files stay until the program ends.
QString WriteMailLinkFile(int32_t handle, const VLinkKind &kind, const QString &title)
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tessivo-mail-XXXXXX"));
    // Numbers the subfolders: the first link file goes into 1/, the second into 2/, for the whole
    // run and not per letter.
    static int letters = 0;
    if (!folder.isValid())
        return QString();
    // The recipient sees this name, hence the title. If nothing usable is left of it, the command
    // serves instead, as in "OpenFolder.ads".
    QString name = MakeFileNameFromText(title, true).trimmed();
    if (name.isEmpty())
        name = kind.command;
    // A folder of its own for each file: two links may share a title.
    const QString own = folder.filePath(QString::number(++letters));
    if (!QDir().mkpath(own))
        return QString();
    const QString path = own + QLatin1Char('/') + name + QStringLiteral(".ads");
    return WriteLinkFileAt(path, handle, kind) ? path : QString();
}

// Writes the link file, makes the document and gives it the file; shared by
// both kinds of link. Answers the new handle or kNoLinkDocument.
int32_t MakeLinkDocument(const QString &linkFile, VDocumentRecord &record)
{
    VServerSession *session = VClientContext::CurrentSession();
    int32_t answer = kNoLinkDocument;
    VRequestStatus status;
    VDocumentRecord stored;
    // Each failing branch shows its own message and falls through to the end, so that the
    // temporary file is removed in one place.
    if (!session) {
        ShowPlain(LoadResString(63304));
    } else if (!session->CreateDocument(record, stored, status)) {
        ShowPlain(status.GetText());
    } else {
        // Taken over before the upload, so the caller's record describes the created document even
        // if the upload then fails.
        record = stored;
        // The upload needs the handle that creation has just given, so the two steps cannot be
        // swapped. The invalid time makes the upload use the link file's own modification time.
        if (!UploadDocumentFile(*session, stored.GetHDoc(), linkFile, QString(), QDateTime(), 0, status)) {
            ShowPlain(status.GetText());
        } else {
            answer = stored.GetHDoc();
            // Rereading has its own status and its failure is ignored: document and content are
            // already stored, so the handle is answered anyway and the record keeps the copy from
            // creation.
            VRequestStatus reread;
            if (session->GetDocument(stored.GetHDoc(), 0, stored, reread))
                record = stored;
        }
    }
    QFile::remove(linkFile);
    return answer;
}

} // namespace

bool GetLinkKind(int kind, VLinkKind &target)
{
    // Reset before the switch, so a reused target cannot keep the texts of an earlier kind when
    // the number is unknown.
    target = VLinkKind();
    switch (kind) {
    case VLinkKindId::OpenDocument:
        // The command goes into the link file, the verb into the link document's comment and the
        // title into its name, here and in the cases below.
        target = {QStringLiteral("OpenDocument"), QStringLiteral("Открыть"), QStringLiteral("Ссылка на")};
        return true;
    case VLinkKindId::GotoDocument:
        target = {QStringLiteral("GotoDocument"), QStringLiteral("Перейти на"), QStringLiteral("Ссылка на")};
        return true;
    case VLinkKindId::OpenFolder:
        target = {QStringLiteral("OpenFolder"), QStringLiteral("Перейти в папку"), QStringLiteral("Ссылка в папку")};
        return true;
    default: return false;
    }
}

// Handle 1234 with the command OpenDocument gives the second line "OpenDocument (1234)"; a handle
// of -1 would be written as 4294967295.
QByteArray MakeLinkFileBytes(int32_t handle, const VLinkKind &kind)
{
    // The handle is written as the unsigned number the script reader expects.
    const QString text = QStringLiteral("[OpenInterface]\r\n%1 (%2)\r\n")
                             .arg(kind.command)
                             .arg(static_cast<uint32_t>(handle));
    // Latin-1 loses nothing here, because the commands and the digits are ASCII; the Russian verb
    // and title never enter the file.
    return text.toLatin1();
}

// The caller owns the file. Both link creators pass the path to MakeLinkDocument, which deletes it
// whether or not the server accepts the document.
QString WriteLinkFile(int32_t handle, const VLinkKind &kind)
{
    const QString base = MakeTempFileName(QStringLiteral(".ads"));
    if (base.isEmpty())
        return QString();
    const QString path = base + QStringLiteral(".ads");
    return WriteLinkFileAt(path, handle, kind) ? path : QString();
}

// The extension carries its own dot, so nothing stands between the last two parts: "Plan" with
// ".doc" gives "Ссылка на Plan.doc".
QString MakeDocumentLinkTitle(const VDocumentRecord &target, const VLinkKind &kind)
{
    return FormatText(QStringLiteral("%s %s%s"), {kind.title, target.GetName(), target.GetExtension()});
}

// An empty folder name leaves a space at the end of the title; BuildDocumentsMail trims it for
// that reason.
QString MakeFolderLinkTitle(const VFolderRecord &folder, const VLinkKind &kind)
{
    return FormatText(QStringLiteral("%s %s"), {kind.title, folder.GetName()});
}

int32_t CreateDocumentLink(const VDocumentRecord &target, int kind)
{
    VLinkKind link;
    GetLinkKind(kind, link);
    // The file is written before the record is filled, so a local failure ends here without any
    // request to the server.
    const QString path = WriteLinkFile(target.GetHDoc(), link);
    if (path.isEmpty())
        return kNoLinkDocument;
    VDocumentRecord record;
    record.SetAuthorId(CurrentUser());
    record.SetHFolder(target.GetHFolder());
    record.SetName(MakeDocumentLinkTitle(target, link));
    record.SetExtension(QStringLiteral(".ads"));
    // The comment begins with what the link does, such as "Открыть Plan", followed by a blank line
    // and the target's own comment from its record.
    record.SetShortComment(FormatText(QStringLiteral("%s %s\r\n\r\n%s"),
                                      {link.verb, target.GetName(), target.GetShortComment()}));
    record.SetCategory(3);
    record.SetCreated(VServerTime::Now());
    return MakeLinkDocument(path, record);
}

bool CreateFolderLink(const VFolderRecord &folder, int kind, VDocumentRecord &created)
{
    VLinkKind link;
    GetLinkKind(kind, link);
    const QString path = WriteLinkFile(folder.GetHFolder(), link);
    if (path.isEmpty())
        return false;
    // Replaced only once the link file exists; when the answer is false, the caller's record is
    // untouched.
    created = VDocumentRecord();
    created.SetAuthorId(CurrentUser());
    created.SetHFolder(folder.GetHFolder());
    created.SetName(MakeFolderLinkTitle(folder, link));
    created.SetExtension(QStringLiteral(".ads"));
    created.SetShortComment(FormatText(QStringLiteral("%s %s"), {link.verb, folder.GetName()}));
    created.SetCategory(3);
    created.SetCreated(VServerTime::Now());
    // The call updates the record by reference: after creation it holds the server's copy,
    // otherwise the fields set above. The handle is therefore not needed from the return value.
    MakeLinkDocument(path, created);
    return true;
}

// Puts the text together from labelled lines. A value the server cannot give is left out or
// replaced by an error text, and the remaining lines still follow, so a failed lookup does not
// cost the letter its description.
QString BuildDocumentDescription(VDocumentRecord *record)
{
    if (!record)
        return LoadResString(63304);
    // The document and its file are named as they are, not as the list
    // shows them with a capital first letter.
    VServerSession *session = VClientContext::CurrentSession();
    QString text = FormatResString(64154, {record->GetName(), record->GetExtension()});
    if (session) {
        QString comment;
        VRequestStatus status;
        // The comment is requested from the server, not taken from the record. An empty one adds
        // no line, while a failure is shown and the description goes on.
        if (!session->GetDocumentProperty(record->GetHDoc(), 0, QStringLiteral("ShortComment"), comment, status))
            ShowError(status.GetText());
        else if (!comment.isEmpty())
            text += QStringLiteral("\r\nКомментарий: ") + comment;
    }
    // Answers a text in every case: the name, the status text of a failed lookup, or the error
    // string when there is no session. The lines below can append it unchecked.
    auto userName = [session](int32_t id) {
        QString name;
        VRequestStatus status;
        if (!session)
            return LoadResString(63304);
        if (!session->GetUserNameCached(id, name, status))
            return status.GetText();
        return name;
    };
    text += QStringLiteral("\r\nАвтор: ") + userName(record->GetAuthorId());
    // A holder of 0 means that nobody holds the document, so there is no name to look up.
    if (record->GetHolderId() != 0)
        text += QStringLiteral("\r\nДержатель: ") + userName(record->GetHolderId());
    text += QStringLiteral("\r\nВерсия: ") + QString::number(record->GetVersion());
    text += QStringLiteral("\r\nДата создания: ") + FormatSystemTime(FieldsOf(record->GetCreated()), false);
    text += QStringLiteral("\r\nДата модификации: ") + FormatSystemTime(FieldsOf(record->GetModified()), false);
    text += QStringLiteral("\r\nПолный путь:");
    // The path brings its own leading backslash, so the label has no space after it. Without a
    // session the label stands alone.
    if (session)
        text += FolderPathText(*session, record->GetHFolder());
    text += QStringLiteral("\r\nРазмер: ") + FormatSizeKbMb(record->GetSize());
    QString type;
    // The key is "file" plus the extension with its dot, so ".doc" is looked up as "file.doc".
    ReadFileTypeDescription(QStringLiteral("file") + record->GetExtension(), type);
    text += QStringLiteral("\r\nТип: ") + type;
    if (!record->GetRegNo().isEmpty())
        text += QStringLiteral("\r\nРегистрационный номер: ") + record->GetRegNo();
    return text;
}

QString DesktopMailFailureText(int exitCode)
{
    // SendWithDesktopMail also uses these codes when it has no exit status to show: 3 for a failed
    // start and 4 for a negative status.
    switch (exitCode) {
    case 0: return QString();
    case 2: return QStringLiteral("Не найден присоединенный файл(ы) при посылке по e-mail!");
    case 3: return QStringLiteral("Не найдена программа для отправки по {b}электронной почте{n}!");
    case 5: return QStringLiteral("Файл для отправки не найден или к нему нет доступа!");
    case 1:
    case 4: return QStringLiteral("Ошибка {b}посылки{n} конверта по {b}электронной почте{n}!");
    default:
        return QStringLiteral("Ошибка посылки конверта с помощью почтовой программы!\nОшибка № %1.").arg(exitCode);
    }
}

void SetMailSender(VMailSender sender)
{
    MailSenderSlot().Set(std::move(sender));
}

// The note holds the introduction, one block for each document and a closing text. The attachments
// follow in the order document files, document links, folder link. Full descriptions query the
// server and may show errors while the letter is composed.
VMailMessage BuildDocumentsMail(const QStringList &files, QList<VDocumentRecord> &records, const QString &introduction,
                                int32_t options)
{
    VMailMessage mail;
    if (!introduction.isEmpty())
        mail.note = introduction + QStringLiteral("\r\n\r\n");
    for (VDocumentRecord &record : records) {
        // Without the full description a document is named by its first line.
        const QString description = (options & kMailFullDescriptions)
                                        ? BuildDocumentDescription(&record)
                                        : FormatResString(64154, {record.GetName(), record.GetExtension()});
        mail.note += description + QStringLiteral("\r\n\r\n");
    }
    if (!records.isEmpty())
        mail.note += LoadResString(records.size() == 1 ? 63955 : 63956) + LoadResString(63957);
    // Only a single document lends its name to the subject; none or several get the general one.
    mail.subject = records.size() == 1 ? FormatResString(63272, {records.first().GetName()}) : LoadResString(63276);
    if (!(options & kMailNoAttachments)) {
        // Files and records are paired by index and the shorter list decides: three records with
        // two files give two attachments.
        for (qsizetype i = 0; i < records.size() && i < files.size(); ++i)
            mail.attachments.append({files.at(i), QFileInfo(files.at(i)).fileName(), -1});
    }
    // A link file that cannot be written is logged and left out, and the letter goes on without
    // it.
    const auto attachLink = [&mail](int32_t handle, const VLinkKind &kind, const QString &title) {
        const QString path = WriteMailLinkFile(handle, kind, title);
        if (path.isEmpty()) {
            qCWarning(lcDiagnostics).noquote() << "mail: link file" << title << "not written";
            return;
        }
        mail.attachments.append({path, QFileInfo(path).fileName(), -1});
    };
    // The option bits work independently: 0x5 gives full descriptions and a link to each document,
    // and the files are attached too, since 0x10 is clear.
    if (options & kMailDocumentLinks) {
        VLinkKind kind;
        GetLinkKind(0, kind);
        for (const VDocumentRecord &record : std::as_const(records))
            attachLink(record.GetHDoc(), kind, MakeDocumentLinkTitle(record, kind));
    }
    // The folder is taken from the first record alone, so one link is attached however many
    // documents there are.
    if ((options & kMailFolderLink) && !records.isEmpty()) {
        VLinkKind kind;
        GetLinkKind(2, kind);
        const int32_t hFolder = records.first().GetHFolder();
        VFolderRecord folder;
        VRequestStatus status;
        VServerSession *session = VClientContext::CurrentSession();
        // The link works by handle, so a failed lookup costs only the name: the attachment is then
        // titled "Ссылка в папку".
        if (!session || !session->GetFolder(hFolder, folder, status))
            folder.SetName(QString());
        attachLink(hFolder, kind, MakeFolderLinkTitle(folder, kind).trimmed());
    }
    return mail;
}

int SendDocumentsByMail(const QStringList &files, QList<VDocumentRecord> &records, const QString &introduction)
{
    const VClientSettings *settings = VClientSettings::Instance();
    // Without settings the letter carries full descriptions and the files, but no links.
    const int32_t options = settings ? settings->m_SendEMailFlags : kMailFullDescriptions;
    const VMailSender sender = MailSenderSlot().Get();
    const VMailMessage mail = BuildDocumentsMail(files, records, introduction, options);
    return sender ? sender(mail) : SendWithDesktopMail(mail);
}

bool CreateServerDocument(int32_t templateHandle, VDocumentRecord &record, VRequestStatus *status)
{
    VServerSession *session = VClientContext::CurrentSession();
    // Failures are gathered here first, so they can be either copied to the caller or shown. On
    // success the caller's status is left unwritten.
    VRequestStatus own;
    VDocumentRecord stored;
    VURL source;
    source.MakeDocument(templateHandle, 0);
    if (!session)
        own.Set(-1, LoadResString(63304));
    else if (session->CreateDocumentFromTemplate(source, record, stored, own)) {
        // The caller's record is replaced only on success; after a failure it still holds the
        // input, which the message below names.
        record = stored;
        return true;
    }
    if (status) {
        *status = own;
        return false;
    }
    // The text is shown as markup, so braces in a document name or server message must be escaped
    // to appear literally.
    ShowError(FormatResString(63309, {EscapeMarkup(record.GetName()), EscapeMarkup(own.GetText())}));
    return false;
}

bool DissolveCompoundDocument(VServerSession &session, int32_t hDoc)
{
    VDocumentRecord record;
    VRequestStatus status;
    if (!session.GetDocumentInfo(hDoc, 0, record, status)) {
        ShowPlain(status.GetText());
        return false;
    }
    if (!record.IsCompound())
        return true;
    QList<VCompoundLink> parts;
    if (!session.GetSubordinateDocuments(hDoc, parts, status)) {
        ShowError(FormatResString(63962, {status.GetText()}));
        return false;
    }
    // Each part gets its own status: if the second of three is refused, that is shown and the
    // third is still detached. The list was fetched beforehand, so removals do not disturb the
    // loop.
    for (const VCompoundLink &part : parts) {
        VRequestStatus one;
        if (!session.RemoveSubordinateDocument(hDoc, part.GetHPart(), one))
            ShowError(LoadResString(63914) + QStringLiteral("\n") + one.GetText());
    }
    return true;
}

bool UploadDocumentFile(VServerSession &session, int32_t hDoc, const QString &path, const QString &comment,
                        const QDateTime &fileTimeLocal, int32_t flags, VRequestStatus &status)
{
    // A link the user chose is followed to its file, as before; the file
    // itself is opened without waiting, and only a regular one: a FIFO would
    // hold the window in the open, a device never ends.
    const QFileInfo info(path);
    // Empty when the path does not exist or is a link to nothing. A file that vanishes before the
    // open gives ENOENT instead, and both cases share one message.
    const QString target = info.canonicalFilePath();
    VReadResult why;
    const std::unique_ptr<QFile> file = target.isEmpty() ? nullptr : VFileReader::OpenRegularFile(target, &why);
    if (!file) {
        if (target.isEmpty() || (why.outcome == VReadResult::Failed && why.error == ENOENT))
            status.Set(-1, FormatText(QStringLiteral("Файл %s отсутствует."), {path}));
        else if (why.outcome == VReadResult::NotRegular)
            status.Set(-1, FormatText(QStringLiteral("Файл %s не передан на сервер: это не обычный файл, а устройство, "
                                                     "канал или сокет."),
                                      {path}));
        else
            status.Set(-1, FormatText(QStringLiteral("Не удалось открыть файл %s: %s"),
                                      {path, FormatSystemError(why.error)}));
        return false;
    }
    // Sets the status and answers false itself, so that both size checks can return its result
    // directly.
    const auto tooLarge = [&](qint64 size) {
        status.Set(-1, FormatText(QStringLiteral("Файл %s слишком велик для передачи на сервер (%s)."),
                                  {path, FormatSizeKbMb(size)}));
        return false;
    };
    const qint64 size = file->size();
    // The largest size accepted is 2147483647 bytes.
    if (size > std::numeric_limits<int32_t>::max())
        return tooLarge(size);
    QDateTime modified = fileTimeLocal;
    // Read from the open file, so the time belongs to the same file as the content even if the
    // path is replaced meanwhile.
    if (!modified.isValid())
        modified = file->fileTime(QFileDevice::FileModificationTime);
    // The name passed on is the absolute path as chosen, not the resolved target, so a link is
    // sent under its own name.
    if (size > 0)
        return session.PutDocumentFile(hDoc, *file, info.absoluteFilePath(), comment, modified, flags, status);
    // The files of the system's own file systems (/proc and the like) say
    // they are empty and give their bytes when read: what travels is what
    // the read gives, to its end.
    constexpr qint64 kUnsizedLimit = qint64(64) * 1024 * 1024;
    // A truly empty file comes this way too: the first read gives 0 and an empty buffer is sent.
    QByteArray bytes;
    char piece[65536];
    for (;;) {
        const qint64 got = file->read(piece, sizeof piece);
        if (got < 0) {
            status.Set(-1, FormatText(QStringLiteral("Ошибка чтения файла %s: %s"), {path, file->errorString()}));
            return false;
        }
        if (got == 0)
            break;
        // Tested before appending, so the memory held never exceeds 67108864 bytes; content of
        // exactly that size still passes.
        if (bytes.size() + got > kUnsizedLimit)
            return tooLarge(bytes.size() + got);
        bytes.append(piece, got);
    }
    // The buffer reads from the array without owning it, so the array has to outlive the call
    // below.
    QBuffer read(&bytes);
    read.open(QIODevice::ReadOnly);
    return session.PutDocumentFile(hDoc, read, info.absoluteFilePath(), comment, modified, flags, status);
}
