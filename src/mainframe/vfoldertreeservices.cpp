#include "vfoldertreeservices.h"

#include "vaskuser.h"
#include "vclientcontext.h"
#include "vhooks.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vuserrecords.h"

namespace {

// Gives the current session, or null after writing code -1 and a message into the status. The
// request methods below test the result before using it, so their false without a session comes
// with a text that can be shown.
VServerSession *Session(VRequestStatus &status)
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        status.Set(-1, QStringLiteral("Нет соединения с сервером."));
    return session;
}

// The slot is a function-local static, built on first use, so registering from another file's
// static initialisation doesn't depend on the order in which files are initialised.
VHookSlot<VFolderTreeActions *> &Registered()
{
    static VHookSlot<VFolderTreeActions *> slot;
    return slot;
}

} // namespace

bool VFolderTreeServer::HasSession() const
{
    VClientContext *context = VClientContext::Instance();
    return context && context->ServerSession();
}

// Without a session the result is 0, so a caller testing single bits finds them all unset.
uint32_t VFolderTreeServer::ServerFlags() const
{
    VServerSession *session = VClientContext::CurrentSession();
    return session ? static_cast<uint32_t>(session->ServerFlags()) : 0;
}

// The && calls the session only when there is one. On false the status was filled by Session() or
// was passed to the session's own request; the forwarding methods below follow the same pattern.
bool VFolderTreeServer::GetServerInfo(VServerInfoRecord &info, VRequestStatus &status)
{
    VServerSession *session = Session(status);
    return session && session->GetServerInfo(info, status);
}

bool VFolderTreeServer::GetFolder(int32_t folder, VFolderRecord &record, VRequestStatus &status)
{
    VServerSession *session = Session(status);
    return session && session->GetFolder(folder, record, status);
}

bool VFolderTreeServer::GetSubFolders(int32_t folder, VFolderRecordArray &folders, VRequestStatus &status)
{
    VServerSession *session = Session(status);
    return session && session->GetSubFolders(folder, folders, status);
}

bool VFolderTreeServer::CreateFolder(int32_t parent, const QString &name, VFolderRecord &record, VRequestStatus &status)
{
    VServerSession *session = Session(status);
    return session && session->CreateFolder(parent, name, record, status);
}

bool VFolderTreeServer::RenameFolder(int32_t folder, const QString &name, VRequestStatus &status)
{
    VServerSession *session = Session(status);
    return session && session->RenameFolder(folder, name, status);
}

bool VFolderTreeServer::DeleteFolder(int32_t folder, int32_t parent, VRequestStatus &status)
{
    VServerSession *session = Session(status);
    return session && session->DeleteFolder(folder, parent, status);
}

bool VFolderTreeServer::MoveFolder(int32_t folder, int32_t oldParent, int32_t newParent, VRequestStatus &status)
{
    VServerSession *session = Session(status);
    return session && session->MoveFolder(folder, oldParent, newParent, status);
}

bool VFolderTreeServer::LinkFolder(int32_t folder, int32_t target, VRequestStatus &status)
{
    VServerSession *session = Session(status);
    return session && session->LinkFolder(folder, target, status);
}

// The session also reports a first handle, a total and a count, which are dropped here; callers
// get just the handles of this portion.
bool VFolderTreeServer::FindFolder(const QString &name, int32_t first, int32_t limit, VHandleArray &found,
                                   VRequestStatus &status)
{
    VServerSession *session = Session(status);
    if (!session)
        return false;
    int32_t firstFound = -1, total = 0, count = 0;
    QList<int32_t> list;
    if (!session->FindFolder(name, first, limit, firstFound, total, count, list, status))
        return false;
    // The caller's array is emptied only after the request succeeded, so a failed search leaves
    // its earlier contents in place. A search without matches succeeds with an empty array.
    found.RemoveAll();
    for (const int32_t handle : list)
        found.Add(handle);
    return true;
}

bool VFolderTreeServer::FindFolderByName(int32_t parent, const QString &name, int32_t &folder, VRequestStatus &status)
{
    VServerSession *session = Session(status);
    return session && session->FindFolderByName(parent, name, folder, status);
}

bool VFolderTreeServer::FindDocumentByName(int32_t folder, const QString &name, int32_t &document,
                                           VRequestStatus &status)
{
    VServerSession *session = Session(status);
    return session && session->FindDocumentByName(folder, name, document, status);
}

bool VFolderTreeServer::SetDocumentProperty(int32_t document, int32_t version, const QString &name,
                                            const QString &value, VRequestStatus &status)
{
    VServerSession *session = Session(status);
    return session && session->SetDocumentProperty(document, version, name, value, status);
}

bool VFolderTreeServer::GetFolderWorkingDir(int32_t folder, QString &path, VRequestStatus &status)
{
    VServerSession *session = Session(status);
    return session && session->GetFolderWorkingDir(folder, path, status);
}

// Without a session this does nothing, and as it has no status to fill, the caller isn't told.
void VFolderTreeServer::ClearCacheFiles()
{
    if (VServerSession *session = VClientContext::CurrentSession())
        session->ClearCacheFiles();
}

// --- actions of later windows ----------------------------------------------------------

VFolderTreeActions *VFolderTreeActions::Instance()
{
    static VFolderTreeActions standIn;
    VFolderTreeActions *registered = Registered().Get();
    return registered ? registered : &standIn;
}

// Only the pointer is stored, so the object must stay alive until another one or nullptr is
// registered.
void VFolderTreeActions::SetInstance(VFolderTreeActions *actions)
{
    Registered().Set(actions);
}

// Puts the operation's name into the sentence: "Экспорт папки в каталог" gives "Операция «Экспорт
// папки в каталог» в этой версии программы недоступна." The answer is ignored, as OK is the one
// button offered.
void VFolderTreeActions::ReportNotAvailable(const QString &operation)
{
    AskUser(QStringLiteral("Операция «%1» в этой версии программы недоступна.").arg(operation), QString(),
            VMB::Ok | VMB::IconExclamation);
}

// Returns 2 because 1 would tell the caller that the sheet ended with OK.
int VFolderTreeActions::ShowFolderProperties(const VFolderRecord &, int, QWidget *)
{
    ReportNotAvailable(QStringLiteral("Свойства папки"));
    return 2;
}

bool VFolderTreeActions::ShowFolderRights(const VFolderRecord &, QWidget *)
{
    ReportNotAvailable(QStringLiteral("Права доступа"));
    return false;
}

// The flag only picks the name shown to the user; both kinds of import end with false, meaning
// nothing was imported.
bool VFolderTreeActions::ImportIntoFolder(const VFolderRecord &, bool diskFolder, QWidget *)
{
    ReportNotAvailable(diskFolder ? QStringLiteral("Импорт каталога") : QStringLiteral("Импорт файлов"));
    return false;
}

namespace {

VHookSlot<VFolderTreeActions::FolderExportHandler> &FolderExportSlot()
{
    static VHookSlot<VFolderTreeActions::FolderExportHandler> slot;
    return slot;
}

VHookSlot<VImportStages::Factory> &ImportStagesSlot()
{
    static VHookSlot<VImportStages::Factory> slot;
    return slot;
}

} // namespace

void VImportStages::SetFactory(Factory factory)
{
    ImportStagesSlot().Set(std::move(factory));
}

// The factory is held in a local object while it runs, so registering another one meanwhile can't
// destroy the one being called. The caller owns the window and must check for null.
std::unique_ptr<VImportStages> VImportStages::Make(QWidget *parent)
{
    if (const Factory factory = ImportStagesSlot().Get())
        return factory(parent);
    return nullptr;
}

void VFolderTreeActions::SetFolderExportHandler(FolderExportHandler handler)
{
    FolderExportSlot().Set(std::move(handler));
}

// Being virtual, this can be overridden by a registered actions object, and then the handler slot
// is used only if that override calls this version. With a handler its result is passed on
// unchanged.
bool VFolderTreeActions::ExportFolder(const VFolderRecord &folder, const QString &workingFolder, QWidget *parent)
{
    if (const FolderExportHandler handler = FolderExportSlot().Get())
        return handler(folder, workingFolder, parent);
    ReportNotAvailable(QStringLiteral("Экспорт папки в каталог"));
    return false;
}

bool VFolderTreeActions::NewDocumentInFolder(const VFolderRecord &, int, QWidget *)
{
    ReportNotAvailable(QStringLiteral("Создание нового документа"));
    return false;
}

bool VFolderTreeActions::AddDocumentFromFile(const QString &, const QString &, int32_t, QWidget *)
{
    ReportNotAvailable(QStringLiteral("Добавление документа из файла"));
    return false;
}

bool VFolderTreeActions::AddDocumentFromTemplate(const QString &, const QString &, int32_t, bool &templateAccepted,
                                                 QWidget *)
{
    // Set before the message so that the caller never reads an unset value: false here means that
    // no template was confirmed.
    templateAccepted = false;
    ReportNotAvailable(QStringLiteral("Создание документа по шаблону"));
    return false;
}

bool VFolderTreeActions::PasteIntoFolder(int, const QStringList &, const VFolderRecord &, Qt::DropAction, QWidget *)
{
    ReportNotAvailable(QStringLiteral("Вставка в папку"));
    return false;
}

// Shows no message, unlike the operations around it: an empty path is already the agreed answer
// for an unknown one.
QString VFolderTreeActions::FolderPath(const VFolderRecord &)
{
    return {};
}

void VFolderTreeActions::ShowFolderLog(const VFolderRecord &, QWidget *)
{
    ReportNotAvailable(QStringLiteral("Протоколы работы"));
}

namespace {

VHookSlot<VFolderTreeActions::FolderSearchHandler> &FolderSearchSlot()
{
    static VHookSlot<VFolderTreeActions::FolderSearchHandler> slot;
    return slot;
}

} // namespace

void VFolderTreeActions::SetFolderSearchHandler(FolderSearchHandler handler)
{
    FolderSearchSlot().Set(std::move(handler));
}

// Without a handler the folder argument isn't written, so the caller may use it only after true.
bool VFolderTreeActions::SearchFolder(int32_t &folder, QWidget *parent)
{
    if (const FolderSearchHandler handler = FolderSearchSlot().Get())
        return handler(folder, parent);
    ReportNotAvailable(QStringLiteral("Поиск папок"));
    return false;
}

bool VFolderTreeActions::CreateFolderLinkDocument(const VFolderRecord &, QWidget *)
{
    ReportNotAvailable(QStringLiteral("Ссылка на папку"));
    return false;
}
