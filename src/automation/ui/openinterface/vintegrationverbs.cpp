#include "vintegrationverbs.h"

#include "cmainframe.h"
#include "localfilemanager.h"
#include "vaskuser.h"
#include "vcallerfiles.h"
#include "vclientcontext.h"
#include "vdoccreator.h"
#include "vdocmanipulator.h"
#include "vdocumentrecord.h"
#include "vmarkuptext.h"
#include "vopeninterface.h"
#include "vserversession.h"
#include "vsheetlaunchers.h"
#include "vversionsdialog.h"

#include <QDir>
#include <QFileInfo>

namespace OpenInterfaceVerbs {

namespace {

// The server's code for a version that is not there.
constexpr int32_t kNoSuchVersion = 10;

void ShowStop(const QString &text) { AskUser(text, QString(), VMB::Ok | VMB::IconHand); }

QString Quoted(const QString &argument) { return u'"' + EscapeMarkup(argument) + u'"'; }

LocalFileManager *Cache()
{
    VClientContext *context = VClientContext::Instance();
    return context ? dynamic_cast<LocalFileManager *>(context->FileCache()) : nullptr;
}

// The cache key of the caller's file. The path must be absolute; it is
// looked up as given (cleaned) and in its canonical form, so a caller that
// reaches the cache through a symbolic link still finds its file. Letter
// case counts: these are the file system's own names.
bool FindByPath(const QString &argument, VCacheKey &key)
{
    LocalFileManager *cache = Cache();
    if (!cache || argument.isEmpty() || !QDir::isAbsolutePath(argument))
        return false;
    const QString cleaned = QDir::cleanPath(argument);
    if (cache->FindKeyByPath(cleaned, key))
        return true;
    const QString canonical = OpenInterfaceFiles::CanonicalCallerPath(cleaned);
    return !canonical.isEmpty() && canonical != cleaned && cache->FindKeyByPath(canonical, key);
}

QString GetState(const VDocumentRecord &record)
{
    if (record.GetHolderId() == 0)
        return QStringLiteral("Free");
    const VClientContext *context = VClientContext::Instance();
    if (context && record.GetHolderId() == context->UserId())
        return QStringLiteral("Checked by me");
    return QStringLiteral("Checked by other");
}

QString CompareVersions(VDocManipulator &operation, const VDocumentRecord &record, const QString &argument)
{
    int32_t hDoc = record.GetHDoc();
    int32_t chosen = record.GetVersion();
    // No owner window: the dialog stands on its own while a command runs.
    VDlgSelectVersion dialog(nullptr, CMainFrame::Instance(), &hDoc, record.GetVersion(), &chosen,
                             QStringLiteral("Выбор версии"), -1);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    VDocumentRecord version;
    VRequestStatus status;
    VServerSession *session = VClientContext::CurrentSession();
    if (!session || !session->GetDocumentInfo(hDoc, chosen, version, status)) {
        if (status.Code() == kNoSuchVersion)
            ShowStop(QStringLiteral("Документ %1 отсутствует на сервере, но присутствует в локальной папке !")
                         .arg(Quoted(argument)));
        else
            ShowStop(EscapeMarkup(status.GetText()));
        return QString();
    }
    QString path = argument;
    operation.GetLatestVersion(version, &path, VDocManipulator::ModeView, 0, nullptr, nullptr, 0);
    return path;
}

QString AddNewDocument(const QString &argument)
{
    VCacheKey key;
    if (FindByPath(argument, key)) {
        ShowStop(QStringLiteral("Документ %1 уже добавлен в архив !").arg(Quoted(argument)));
        return QString();
    }
    // Only an existing regular file named by its whole path goes to the server.
    const QString path = OpenInterfaceFiles::CanonicalCallerPath(argument);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        ShowStop(QStringLiteral("Файл %1 не найден: нужен полный путь к обычному файлу.").arg(Quoted(argument)));
        return QString();
    }
    const VClientContext *context = VClientContext::Instance();
    const int32_t personal = context ? context->PersonalFolder() : -1;
    VDocumentRecord created;
    VDocCreator creator;
    if (creator.CreateDocumentFromFile(QString(), path, personal, true, &created, true, nullptr)) {
        VDocManipulator operation;
        VRequestStatus status;
        operation.CheckOut(created, status, nullptr, 1);
        if (status.Failed())
            ShowStop(EscapeMarkup(status.GetText()));
        // The file stays where it is, as the document's working copy: the
        // cache knows it from now on, so the "Document_" verbs find it and
        // a second add of the same file is refused.
        operation.AddWorkDirFileToCache(created, path);
    }
    return argument;
}

} // namespace

bool Run(const QString &name, const QString &argument, QString &answer)
{
    if (name == QLatin1String("NewDocument_AddToServer")) {
        answer = AddNewDocument(argument);
        return true;
    }
    if (!name.startsWith(QLatin1String("Document_")))
        return false;
    VCacheKey key;
    if (!FindByPath(argument, key)) {
        ShowStop(QStringLiteral("Документ %1 отсутствует в архиве!").arg(Quoted(argument)));
        answer.clear();
        return true;
    }
    VDocumentRecord record;
    VRequestStatus status;
    VServerSession *session = VClientContext::CurrentSession();
    if (!session || !session->GetDocumentInfo(key.hDoc, 0, record, status)) {
        ShowStop(QStringLiteral("Невозможно показать карточку документа %1.\n%2")
                     .arg(Quoted(argument), EscapeMarkup(status.GetText())));
        answer.clear();
        return true;
    }
    VDocManipulator operation;
    if (name == QLatin1String("Document_GetLatestVersion")) {
        answer = argument;
        operation.GetLatestVersion(record, &answer, VDocManipulator::ModeGet, 1, nullptr, nullptr, 0);
    } else if (name == QLatin1String("Document_UpdateToServer")) {
        VRequestStatus writeStatus;
        operation.UpdateToServer(record, writeStatus);
        answer = argument;
    } else if (name == QLatin1String("Document_Check")) {
        operation.OpenDocument(record, VDocManipulator::ModeEdit, 1, 0);
        answer = argument;
    } else if (name == QLatin1String("Document_UnCheck")) {
        VRequestStatus endStatus;
        operation.EndEdit(record, endStatus);
        answer = argument;
    } else if (name == QLatin1String("Document_GetState")) {
        answer = GetState(record);
    } else if (name == QLatin1String("Document_CompareVersions")) {
        answer = CompareVersions(operation, record, argument);
    } else if (name == QLatin1String("Document_ShowCard")) {
        ShowDocPropertiesSheet(nullptr, record);
        answer = argument;
    } else {
        return false;
    }
    return true;
}

} // namespace OpenInterfaceVerbs

void RegisterIntegrationVerbs() { OpenInterface::SetIntegrationVerbs(OpenInterfaceVerbs::Run); }
