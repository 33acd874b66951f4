// The commands that put local files into the archive: one document per file
// of a directory, one document from one file, one from a template.

#include "vcommandsupport.h"

#include "vcallerfiles.h"
#include "vcallerpaths.h"
#include "vdoccreator.h"
#include "vdoclinks.h"
#include "vdocumentrecord.h"
#include "vfilenames.h"
#include "vfoldertree.h"
#include "vopeninterface.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vservertime.h"
#include "vsheetlaunchers.h"
#include "vshellhelpers.h"
#include "vsystemerrors.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

using namespace VCommandSupport;

namespace {

QString FullPathNeeded() { return Error(QStringLiteral("Необходимо указать полный путь.")); }

QString NotRegularFile(const QString &path)
{
    return Error(QStringLiteral("Ошибка при создании документа, указанный путь не является обычным файлом (%1)").arg(path));
}

QString CreationFailed(const VRequestStatus &status)
{
    // A document whose file could not be stored is taken off the server again
    // without a status of its own; the caller still learns that it failed.
    const QString text =
        status.Failed() && !status.GetText().isEmpty() ? status.GetText() : QStringLiteral("файл документа не записан на сервер");
    return Error(QStringLiteral("Ошибка при создании документа: ") + text);
}

// One new internal document from a file; 0 after a failure (in status).
int32_t CreateFromFile(const QString &name, const QString &path, int32_t folder, VRequestStatus &status)
{
    VDocCreator creator;
    VDocumentRecord created;
    status.Clear();
    if (!creator.CreateDocumentFromFile(name, path, folder, false, &created, false, &status) || status.Failed())
        return 0;
    return created.GetHDoc();
}

// What ImportFiles and ImportFilesEx share: the checked folder and directory
// and the regular files of the directory that match the mask.
struct ImportSource
{
    int32_t folder = -1;
    QStringList files;
    QString error; // non-empty: the answer
};

ImportSource CollectImportSource(const QString &commandText)
{
    ImportSource source;
    QString mask = Argument(commandText, 3);
    if (mask.isEmpty())
        mask = QStringLiteral("*.*");
    source.folder = OpenInterface::ParseFolderId(Argument(commandText, 1));
    const QString path = Argument(commandText, 2);
    if (source.folder == -1) {
        source.error = Error(QStringLiteral("Неверно указана папка."));
        return source;
    }
    if (path.isEmpty()) {
        source.error = FullPathNeeded();
        return source;
    }
    const VCallerPaths::Resolved directory = VCallerPaths::Resolve(path);
    if (!directory.absolute) {
        source.error = FullPathNeeded();
        return source;
    }
    // A path with a separator at its end names no entry; a link to a
    // directory is not followed.
    if (path.endsWith(u'/') || path.endsWith(u'\\') || directory.kind != VCallerPaths::Kind::Directory) {
        source.error = Error(QStringLiteral("Документы не найдены, ошибочный путь."));
        return source;
    }
    QStringList found;
    CollectFilesInFolder(found, directory.path, mask);
    for (const QString &file : std::as_const(found)) {
        const VCallerPaths::Kind kind = VCallerPaths::Resolve(file).kind;
        if (kind == VCallerPaths::Kind::RegularFile) {
            source.files << file;
        } else if (kind == VCallerPaths::Kind::Other && !QFileInfo(file).isSymLink()) {
            // A device, a FIFO or a socket has no content to store (a read
            // of one may wait or never end): the import is refused before
            // any document is made, with the entry named. A link is not
            // followed and stays out, as a sub-directory does.
            source.files.clear();
            source.error = NotRegularFile(file);
            return source;
        }
    }
    return source;
}

QString ImportFiles(const QString &commandText)
{
    const ImportSource source = CollectImportSource(commandText);
    if (!source.error.isEmpty())
        return source.error;
    if (source.files.isEmpty())
        return Ok();
    if (!Session())
        return NotReady();
    QStringList ids;
    for (const QString &file : source.files) {
        VRequestStatus status;
        const int32_t hDoc = CreateFromFile(QString(), file, source.folder, status);
        if (!hDoc)
            return CreationFailed(status);
        ids << QString::number(hDoc);
    }
    AddToRefresh(source.folder);
    return Ok(ids.join(u','));
}

QString ImportFilesEx(const QString &commandText)
{
    const ImportSource source = CollectImportSource(commandText);
    if (!source.error.isEmpty())
        return source.error;
    QString idFile = Argument(commandText, 4);
    if (idFile.isEmpty()) {
        idFile = MakeTempFileName(QStringLiteral("OI"));
        if (idFile.isEmpty())
            return Error(FormatFileExceptionText(errno ? errno : EACCES, QStringLiteral("OI")));
    } else {
        const VCallerPaths::Resolved target = VCallerPaths::Resolve(idFile);
        if (!target.absolute)
            return FullPathNeeded();
        // The folders as the caller named them, links not yet followed.
        const QString refusal = VCallerPaths::UntrustedPathReason(idFile);
        if (!refusal.isEmpty())
            return Error(refusal);
        idFile = target.path;
    }
    if (!source.files.isEmpty() && !Session())
        return NotReady();
    // Replaced whole: a caller's old file stays as it was until the new
    // list is down, never cut to a part of it.
    QString refusal;
    OpenInterfaceFiles::VCallerFile file;
    if (const int error = file.Open(idFile, &refusal))
        return Error(refusal.isEmpty() ? FormatFileExceptionText(error, idFile) : refusal);
    for (const QString &path : source.files) {
        VRequestStatus status;
        const int32_t hDoc = CreateFromFile(QString(), path, source.folder, status);
        if (!hDoc) {
            // The ids of the documents made before stay in the file.
            if (const int error = file.Commit())
                qWarning("tessivo: %s not written: %s", qPrintable(idFile), qPrintable(FormatSystemError(error)));
            return CreationFailed(status);
        }
        if (!file.Write(QByteArray::number(hDoc) + "\r\n"))
            return Error(FormatFileExceptionText(file.Error(), idFile));
    }
    if (const int error = file.Commit())
        return Error(FormatFileExceptionText(error, idFile));
    AddToRefresh(source.folder);
    return Ok(idFile);
}

QString CreateDocument(const QString &commandText)
{
    const int32_t folder = OpenInterface::ParseFolderId(Argument(commandText, 1));
    if (folder == -1)
        return Error(QStringLiteral("Неверно указана папка."));
    const QString path = Argument(commandText, 2);
    if (path.isEmpty())
        return Error(QStringLiteral("Ошибка при создании документа, не указано имя файла"));
    const VCallerPaths::Resolved file = VCallerPaths::Resolve(path);
    if (!file.absolute)
        return FullPathNeeded();
    if (file.kind == VCallerPaths::Kind::Missing)
        return Error(QStringLiteral("Ошибка при создании документа, указанный файл не найден (%1)").arg(path));
    if (file.kind != VCallerPaths::Kind::RegularFile)
        return NotRegularFile(path);
    if (!Session())
        return NotReady();
    QString name = Argument(commandText, 3);
    if (name.isEmpty())
        MakeTitleFromPath(file.path, name);
    VRequestStatus status;
    const int32_t hDoc = CreateFromFile(name, file.path, folder, status);
    if (!hDoc)
        return CreationFailed(status);
    AddToRefresh(folder);
    return Ok(QString::number(hDoc));
}

QString CreateDocumentFromTemplate(const QString &commandText)
{
    const int32_t folder = OpenInterface::ParseFolderId(Argument(commandText, 1));
    if (folder == -1)
        return Error(QStringLiteral("Неверно указана папка."));
    const QString templateText = Argument(commandText, 2);
    int32_t templateHandle = 0;
    if (!templateText.isEmpty()) {
        templateHandle = LenientNumber(templateText);
        if (templateHandle == 0)
            return Error(QStringLiteral("Неверно указан документ-шаблон."));
    }
    VServerSession *session = Session();
    if (!session)
        return NotReady();
    QString name = Argument(commandText, 3);
    if (templateHandle != 0) {
        if (name.isEmpty()) {
            VDocumentRecord model;
            VRequestStatus status;
            if (!session->GetDocumentInfo(templateHandle, 0, model, status))
                return Error(QStringLiteral("Ошибка получения информации о шаблоне: ") + status.GetText());
            name = model.GetName();
        }
    } else {
        QString chosen = name;
        QString extension;
        if (!ShowTemplateSheet(chosen, extension, templateHandle))
            return Error(QStringLiteral("Документ из шаблона не создан, выбор шаблона был закрыт пользователем"));
        if (name.isEmpty())
            name = chosen;
    }
    VDocumentRecord record;
    record.SetName(name);
    record.SetAuthorId(CurrentUser());
    record.SetCategory(VDocumentRecord::CategoryInternal);
    record.SetHFolder(folder);
    record.SetCreated(VServerTime::Now());
    VRequestStatus status;
    const bool created = CreateServerDocument(templateHandle, record, &status) && status.Succeeded();
    AddToRefresh(folder);
    if (!created)
        return Error(QStringLiteral("Ошибка при создании документа из шаблона. ") + status.GetText());
    return Ok(QString::number(record.GetHDoc()));
}

struct Entry
{
    const char16_t *name;
    QString (*handler)(const QString &);
};

const Entry kCommands[] = {
    {u"ImportFiles", ImportFiles},
    {u"ImportFilesEx", ImportFilesEx},
    {u"CreateDocument", CreateDocument},
    {u"CreateDocumentFromTemplate", CreateDocumentFromTemplate},
};

} // namespace

void RegisterImportCommands()
{
    for (const Entry &entry : kCommands)
        OpenInterface::RegisterCommand(QString::fromUtf16(entry.name), entry.handler);
}

void UnregisterImportCommands()
{
    for (const Entry &entry : kCommands)
        OpenInterface::UnregisterCommand(QString::fromUtf16(entry.name));
}
