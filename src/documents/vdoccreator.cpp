/*
 * Turns local files and folders into documents on the server: the record is created first, its
 * file is uploaded afterwards, and a failed upload leads to the record's deletion unless the user
 * chooses to go on without the content. Imports run from ImportFiles or ImportPaths through
 * AddFiles and ImportDirectory into NewDocument, which either works from the options alone
 * (options.quiet set) or lets a registration dialog fill the record. Return values steer the walk:
 * 0 from NewDocument raises StopImport, while 1 can also mean that the user went on past a
 * failure. AddFiles resets the lists of created handles, and the walk fills them.
 */
#include "vdoccreator.h"

#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vdoclinks.h"
#include "vdocmanipulator.h"
#include "vdocumentrecord.h"
#include "vfilenames.h"
#include "vfileoperations.h"
#include "vfolderrecords.h"
#include "vhooks.h"
#include "vmarkuptext.h"
#include "vobjectlocation.h"
#include "vopeninterfaceimport.h"
#include "vquestions.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vstringtable.h"
#include "vurl.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

void ShowError(const QString &text)
{
    AskUser(text, QString(), VMB::Ok | VMB::IconHand);
}

int32_t CurrentUser()
{
    VClientContext *context = VClientContext::Instance();
    return context ? context->UserId() : 0;
}

void SetStatusText(const QString &text)
{
    if (VClientContext *context = VClientContext::Instance())
        context->SetStatusText(text);
}

void ClearStatusText()
{
    if (VClientContext *context = VClientContext::Instance())
        context->ClearStatusText();
}

// Name and server text are escaped because the message is shown as markup, where their own special
// characters could be read as formatting.
QString CreateFailedText(const VDocumentRecord &record, const VRequestStatus &status)
{
    return FormatResString(63309, {EscapeMarkup(record.GetName()), EscapeMarkup(status.GetText())});
}

QString ExtensionOf(const QString &path)
{
    QString extension;
    GetPathExtension(path, extension);
    return extension;
}

// The folder a root entry lies in and its own name; a folder entry ends in
// a separator.
void SplitRootEntry(const QString &path, QString &folder, QString &name)
{
    // Cleaning drops the trailing separator; with it QFileInfo would report an empty file name.
    // For "/data/in/" the clean path is "/data/in", so folder becomes "/data" and name "in".
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const QFileInfo info(clean);
    folder = info.path();
    name = info.fileName();
}

QString JoinPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return name;
    // A folder that already ends in a slash, such as the root "C:/", gets no second one: "C:/" and
    // "a.txt" give "C:/a.txt".
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// The implementation registered by the higher subsystem (SetInstance).
VHookSlot<VDocumentDialogs *> &Slot()
{
    // A function-local static is constructed on first use, so registration works even from another
    // file's static initialisation.
    static VHookSlot<VDocumentDialogs *> slot;
    return slot;
}

} // namespace

VDocumentDialogs *VDocumentDialogs::Instance()
{
    return Slot().Get();
}

void VDocumentDialogs::SetInstance(VDocumentDialogs *dialogs)
{
    Slot().Set(dialogs);
}

namespace {

VHookSlot<VImportProgress::Factory> &ImportProgressSlot()
{
    static VHookSlot<VImportProgress::Factory> slot;
    return slot;
}

} // namespace

// Moves the factory into the slot; a later call replaces the earlier one, and an empty function
// makes Make answer null again.
void VImportProgress::SetFactory(Factory factory)
{
    ImportProgressSlot().Set(std::move(factory));
}

std::unique_ptr<VImportProgress> VImportProgress::Make()
{
    // The factory is held in a local for the test and the call, so both see the same function even
    // if the slot is changed in between.
    const Factory factory = ImportProgressSlot().Get();
    return factory ? factory() : nullptr;
}

// The registered dialogs are looked up once, here: an implementation registered later is not seen
// by an existing object. Both pointers are kept without ownership and must outlive this object.
// Either may stay null, so the methods test them before use.
VDocCreator::VDocCreator(VDocumentDialogs *dialogs, VImportProgress *progress)
    : m_dialogs(dialogs ? dialogs : VDocumentDialogs::Instance())
    , m_progress(progress)
{
    // The document operation takes and opens documents for everybody.
    m_take = [](VDocumentRecord &record, VRequestStatus &status) {
        VDocManipulator manipulator;
        return manipulator.CheckOut(record, status, nullptr, 1) != 0;
    };
    m_open = [](const VDocumentRecord &record) {
        VDocManipulator manipulator;
        // OpenDocument gets its own copy because the hook receives a const record; what the
        // opening changes does not reach the caller.
        VDocumentRecord opened = record;
        manipulator.OpenDocument(opened, VDocManipulator::ModeEdit, 1, 0);
    };
}

VServerSession *VDocCreator::Session() const
{
    return VClientContext::CurrentSession();
}

// Undoes the server side of a creation whose upload failed. It relies on the record holding the
// server's handle and folder, so callers pass the record returned by the server, not the one they
// filled in.
void VDocCreator::RollBack(const VDocumentRecord &record)
{
    // Without a positive handle there is nothing on the server to delete.
    if (record.GetHDoc() <= 0)
        return;
    VServerSession *session = Session();
    VRequestStatus status;
    if (session && session->DeleteDocument(record.GetHFolder(), record.GetHDoc(), status))
        return;
    // Reached when the deletion is refused or there is no session any more; in the latter case the
    // reason in the text is that of an untouched status.
    ShowError(FormatText(QStringLiteral("Документ {b}\"%s\"{n} создан на сервере, но его файл не сохранен, "
                                        "и удалить документ не удалось:\r\n%s\r\n\r\nДокумент остался в папке "
                                        "без содержимого."),
                         {EscapeMarkup(record.GetName()), EscapeMarkup(status.GetText())}));
}

// Works in two steps, creation of the record and then upload through StoreNewDocument, with
// RollBack if the second fails. An empty name is replaced by a title made from the path. created
// is written only on success and may be null.
int VDocCreator::CreateDocumentFromFile(const QString &name, const QString &path, int32_t hFolder, bool keepWorkDir,
                                        VDocumentRecord *created, bool interactive, VRequestStatus *errors)
{
    VServerSession *session = Session();
    if (!session)
        return 0;
    VDocumentRecord record;
    QString title = name;
    if (title.isEmpty())
        MakeTitleFromPath(path, title);
    record.SetName(title);
    record.SetExtension(ExtensionOf(path));
    record.SetAuthorId(CurrentUser());
    record.SetCategory(3);
    record.SetHFolder(hFolder);
    if (keepWorkDir)
        record.SetWorkingDir(QFileInfo(path).absolutePath());
    record.SetCreated(VServerTime::Now());

    VRequestStatus status;
    VDocumentRecord stored;
    if (!session->CreateDocument(record, stored, status)) {
        // A caller that passes errors gets the reason for a refused creation there and nothing is
        // shown; a failed upload is not reported through it.
        if (errors)
            *errors = status;
        else
            ShowError(status.GetText());
        return 0;
    }
    VDocCreateParams options;
    options.quiet = interactive ? 0 : 1;
    // Uses stored, the server's copy, because the handle needed for the upload exists only there.
    if (!StoreNewDocument(stored, path, options, 0)) {
        RollBack(stored);
        return 0;
    }
    if (created)
        *created = stored;
    return 1;
}

// Creates one document, by one of two routes. With options.quiet set, the record is completed here
// and sent to the server; otherwise the dialog for its category creates it and may already have
// stored the file. Both routes end in FinishNewDocument when a file still has to be uploaded. The
// answer 1 does not prove that a document exists: in a quiet run it also means "continue" after a
// failure, so callers check the record's handle.
int VDocCreator::NewDocument(const QString &path, int32_t hFolder, VDocumentRecord &record, VDocCreateParams &options,
                             int newDocumentFlag)
{
    VServerSession *session = Session();
    if (!session)
        return 0;
    record.SetHFolder(hFolder);
    const bool batch = options.quiet != 0;
    int source = VRegDialogSourceFile;
    bool stored = false;
    if (batch) {
        const int32_t category = record.GetCategory();
        VRequestStatus status;
        // Categories 1 and 2 need a registration number from the server before creation; category
        // 3 goes without one.
        if (category == 1 || category == 2) {
            VURL folder;
            folder.MakeFolder(hFolder);
            QString number;
            if (!session->GetRegistrationNumber(folder, category, number, status))
                return AskContinueOrAbort(EscapeMarkup(status.GetText())) ? 1 : 0;
            record.SetRegNo(number);
        }
        if (!options.HasDate()) {
            const QFileInfo info(path);
            // Not every file system records a creation time. birthTime is then invalid and the
            // last modification stands in; if that is invalid too, the record's creation time is
            // left as it was.
            QDateTime born = info.birthTime();
            if (!born.isValid())
                born = info.lastModified();
            if (born.isValid())
                record.SetCreated(VServerTime::FromUtc(born));
        }
        if (record.GetExtension().isEmpty())
            record.SetExtension(ExtensionOf(path));
        record.SetAuthorId(CurrentUser());
        VDocumentRecord created;
        if (!session->CreateDocument(record, created, status))
            return AskContinueOrAbort(CreateFailedText(record, status)) ? 1 : 0;
        // The server's copy replaces the local record, since the upload and a possible rollback
        // need its handle.
        record = created;
    } else {
        if (!m_dialogs)
            return 0;
        VCardResult result;
        result[VCardResult::HideSourceRows] = options.noSourceRows;
        // A run started by another program registers one document at a time.
        result[VCardResult::Quiet] = options.quiet != 0 || VClientContext::Quiet() != 0 ? 1 : 0;
        // The dialog receives a copy of the path and may change it, so the upload below uses
        // chosen and not path.
        QString chosen = path;
        // Starting from Cancel makes a category outside 1 to 3 end as a cancelled registration.
        int answer = VMB::IdCancel;
        switch (record.GetCategory()) {
        case 3: answer = m_dialogs->RegisterInternal(record, source, chosen, result, VRegMode::New); break;
        case 2: answer = m_dialogs->RegisterOutgoing(record, source, chosen, result, VRegMode::NewOutgoing); break;
        case 1: answer = m_dialogs->CardSheetInMode(record, source, chosen, result, VRegMode::NewOutgoing); break;
        default: break;
        }
        if (answer != VMB::IdOk) {
            // Documents stored with "Следующий" before the cancel are in the
            // folder all the same: the list shows them.
            if (const int32_t stored = result[VCardResult::StoredByNext]; stored > 0)
                AnnounceNewDocument(stored);
            return 0;
        }
        // The dialog's choices overwrite the caller's options, and StoreNewDocument acts on them
        // after the upload.
        options.deleteAfterAdding = result[VCardResult::DeleteAfterAdding];
        options.takeAfterAdding = result[VCardResult::TakeAfterAdding];
        stored = result[VCardResult::FileStored] != 0;
        // An upload is due only if the dialog did not store the file itself, the content comes
        // from a file and a path was chosen. In the other cases, such as a template, the document
        // counts as finished and only the follow-up runs.
        if (!stored && source == VRegDialogSourceFile && !chosen.isEmpty())
            return FinishNewDocument(record, chosen, options, newDocumentFlag);
        ClearStatusText();
        AfterNewDocument(record);
        return 1;
    }
    return FinishNewDocument(record, path, options, newDocumentFlag);
}

int VDocCreator::FinishNewDocument(VDocumentRecord &record, const QString &path, VDocCreateParams &options,
                                   int newDocumentFlag)
{
    const int result = StoreNewDocument(record, path, options, newDocumentFlag);
    // 0 means that the upload failed or the user chose to abort, so the record goes. After
    // "continue" the result is 1 and the document stays without content.
    if (result == 0)
        RollBack(record);
    ClearStatusText();
    // A quiet run skips the refresh and the editing question for single documents; AddFiles sends
    // one refresh for the whole batch.
    if (result == 1 && options.quiet == 0)
        AfterNewDocument(record);
    return result;
}

void VDocCreator::AnnounceNewDocument(int32_t hDoc)
{
    // The message is given the address of the parameter, which is valid only during this call; a
    // receiver must not keep it.
    if (VClientContext *context = VClientContext::Instance())
        context->SendToMainWindow(MakeMessage<&RWM_EV_BOSSWINDOW_REFRESH>(0, &hDoc));
}

void VDocCreator::AfterNewDocument(const VDocumentRecord &record)
{
    VClientContext *context = VClientContext::Instance();
    if (!context)
        return;
    // Sent before the checks below, so the folder list is refreshed even when no editing is
    // offered.
    AnnounceNewDocument(record.GetHDoc());
    const VClientSettings *settings = VClientSettings::Instance();
    if (record.GetVersion() == 0 || !settings || settings->m_EditAfterAdd == 0)
        return;
    // An external command's import asks nothing.
    if (VClientContext::ExternalCommand() || VClientContext::Quiet())
        return;
    const QString question = FormatText(QStringLiteral("Открыть документ {b}\"%s\"{n} для редактирования?"),
                                        {EscapeMarkup(record.GetName())});
    if (AskUser(question, QString(), VMB::YesNo | VMB::IconQuestion) != VMB::IdYes)
        return;
    if (m_open)
        m_open(record);
    // The main window is sent to the document after the opening, and also when no opening hook is
    // set. The address of location is valid only until this function returns.
    const VObjectLocation location = VObjectLocation::Document(record.GetHDoc());
    context->SendToMainWindow(MakeMessage<&RWM_GOTO_OBJECT>(&location));
}

// Uploads the file to an existing record; the record must already carry the server's handle. The
// order is fixed: upload, reread, removal of the source, check-out. Once the upload has succeeded
// the answer is 1, whatever the later steps do.
int VDocCreator::StoreNewDocument(VDocumentRecord &record, const QString &path, const VDocCreateParams &options,
                                  int newDocumentFlag)
{
    (void)newDocumentFlag;
    VServerSession *session = Session();
    if (!session)
        return 0;
    const bool batch = options.quiet != 0;
    // Without a date in the options a null time is passed on to the upload.
    const QDateTime fileTime = options.HasDate() ? options.date.GetLocalTime() : QDateTime();
    VRequestStatus status;
    if (!UploadDocumentFile(*session, record.GetHDoc(), path, QString(), fileTime, 0, status)) {
        if (batch) {
            // The user decides with the whole truth: continuing keeps the
            // document without content, stopping deletes it.
            const QString text =
                FormatText(QStringLiteral("%s\r\n\r\nДокумент {b}\"%s\"{n} создан, но его файл не сохранен. "
                                          "При продолжении документ останется в папке без содержимого, "
                                          "при прерывании будет удален."),
                           {EscapeMarkup(status.GetText()), EscapeMarkup(record.GetName())});
            return AskContinueOrAbort(text) ? 1 : 0;
        }
        ShowError(status.GetText().isEmpty() ? LoadResString(63304) : status.GetText());
        return 0;
    }
    VDocumentRecord fresh;
    VRequestStatus reread;
    // The upload changes the document on the server, so the record is read again; AfterNewDocument
    // later tests its version. If the reread fails, the earlier record is kept and the work goes
    // on.
    if (session->GetDocument(record.GetHDoc(), 0, fresh, reread))
        record = fresh;
    // Must stay behind the successful upload: before it, the local file may be the only copy of
    // the content.
    if (options.deleteAfterAdding)
        MakeBakAndDelete(path, 8);
    if (options.takeAfterAdding && m_take) {
        VRequestStatus take;
        // A refused check-out is shown only when the status carries a failure, and it does not
        // undo the stored document.
        if (!m_take(record, take) && take.Failed())
            ShowError(take.GetText());
    }
    return 1;
}

int VDocCreator::ChooseNewDocumentKind(int32_t hFolder, VDocumentRecord &record, const QString &path)
{
    if (!m_dialogs)
        return 0;
    // The dialog works on a local copy, so a cancel leaves the record untouched.
    int kind = record.GetCategory();
    if (m_dialogs->ChooseNewDocumentKind(kind, hFolder, path) != VMB::IdOk)
        return 0;
    record.SetCategory(kind);
    record.SetHFolder(hFolder);
    return 1;
}

int VDocCreator::ImportFiles(int32_t hFolder, int mode)
{
    // A named external command imports the path it set, without asking.
    if (VClientContext::Quiet()) {
        const QString path = OpenInterfaceImport::Path();
        if (path.isEmpty())
            return 0;
        return ImportPaths(hFolder, {path}, OpenInterfaceImport::Mask());
    }
    if (!m_dialogs)
        return 0;
    QStringList paths;
    if (mode == 0) {
        QString start;
        // When the folder's working directory query answers false, the import ends before any file
        // dialog appears.
        if (!QueryFolderWorkingDir(hFolder, &start))
            return 0;
        if (!m_dialogs->ChooseFiles(paths, start) || paths.isEmpty())
            return 0;
    } else if (mode == 1) {
        QString folder;
        if (!m_dialogs->ChooseFolder(folder) || folder.isEmpty())
            return 0;
        paths.append(folder);
    } else {
        return 0;
    }
    return ImportPaths(hFolder, paths);
}

int VDocCreator::ImportPaths(int32_t hFolder, const QStringList &paths, const QString &mask)
{
    VAddFileList list;
    const VAddFilesResult result(paths, list, mask);
    // The list is filled while result is constructed; an unfinished collection imports nothing.
    if (!result.IsDone())
        return 0;
    return AddFiles(list, result.GetFileCount(), hFolder);
}

// Runs one import over a prepared list. Exactly one file asks for its kind and is then registered
// on its own; any other count, including 0 for a list of folders only, runs as a quiet batch with
// common options. The answer is 0 only when a dialog is missing or cancelled before the walk; an
// import stopped on the way still answers 1.
int VDocCreator::AddFiles(const VAddFileList &list, int fileCount, int32_t hFolder)
{
    m_created.clear();
    m_folders.clear();
    VDocCreateParams options;
    if (fileCount == 1) {
        if (!m_dialogs)
            return 0;
        // The single file need not come first: a folder holding one file puts its Folder entry
        // ahead of it. The path only serves the dialog.
        const auto file = std::find_if(list.begin(), list.end(),
                                       [](const VAddFileEntry &e) { return e.type == VAddFileType::File; });
        int kind = options.category;
        if (m_dialogs->ChooseNewDocumentKind(kind, hFolder, file == list.end() ? QString() : file->path) !=
            VMB::IdOk)
            return 0;
        options.category = kind;
    } else {
        options.quiet = 1;
        // Without dialogs the batch runs on the default options.
        if (m_dialogs && m_dialogs->AddDocuments(options) != VMB::IdOk)
            return 0;
        if (m_progress)
            m_progress->Begin(fileCount);
    }
    qsizetype index = 0;
    bool stopped = false;
    // The exception leaves every level of the folder recursion at once, so no level has to pass a
    // stop result upwards.
    try {
        ImportDirectory(hFolder, list, index, options, QString(), QString());
    } catch (const StopImport &) {
        // The walk ended early; what it made stays.
        stopped = true;
    }
    if (m_progress && options.quiet)
        m_progress->End();
    // A single file was announced with its registration; a batch shows what
    // it made however it ended, also a lone document or only folders.
    if (options.quiet && (!m_created.isEmpty() || !m_folders.isEmpty())) {
        if (VClientContext *context = VClientContext::Instance())
            context->SendToMainWindow(MakeMessage<&RWM_EV_BOSSWINDOW_REFRESH>(0, nullptr));
    }
    // A stopped import makes no master-document offer.
    if (stopped)
        return 1;
    if (m_created.size() > 1) {
        if (m_dialogs && m_dialogs->ShiftHeld() &&
            AskUser(LoadResString(63646), QString(), VMB::YesNo | VMB::IconQuestion) == VMB::IdYes)
            m_dialogs->ChooseMasterDocument(m_created);
    }
    return 1;
}

// Walks the flat list, in which a Folder entry is followed by its contents and a FolderEnd. index
// is shared by reference across the recursion, so each level resumes where the inner one stopped.
// base is the local directory and relativeBase the path below the import's root; both are empty at
// the top level. For root "/data/in/" the inner call gets base "/data/in" and relativeBase "in",
// and its file "a.txt" is recorded as "in/a.txt".
void VDocCreator::ImportDirectory(int32_t hFolder, const VAddFileList &list, qsizetype &index,
                                  VDocCreateParams &options, const QString &base, const QString &relativeBase)
{
    // Only the top-level call starts at 0, because index is advanced before each recursion; the
    // counter thus runs on through subfolders.
    if (index == 0)
        m_stored = 0;
    VServerSession *session = Session();
    for (; index < list.size(); ++index) {
        const VAddFileEntry &entry = list.at(index);
        if (entry.type == VAddFileType::FolderEnd || entry.type == VAddFileType::ListEnd)
            return;
        QString folderPath = base;
        QString name = entry.path;
        // Root entries carry a full path and are split; entries inside a folder are used as plain
        // names below base.
        if (base.isEmpty())
            SplitRootEntry(entry.path, folderPath, name);
        if (entry.type == VAddFileType::Folder) {
            SetStatusText(FormatText(QStringLiteral("Создание папки %s"), {name}));
            VFolderRecord created;
            VRequestStatus status;
            if (!session || !session->CreateFolder(hFolder, name, created, status)) {
                ShowError(status.GetText());
                throw StopImport();
            }
            m_folders.append(created.GetHFolder());
            // The external command answers with the folder made for the
            // directory it named.
            if (base.isEmpty() && VClientContext::Quiet() && OpenInterfaceImport::Result().isEmpty())
                OpenInterfaceImport::SetResult(QString::number(created.GetHFolder()));
            ClearStatusText();
            // Steps past the Folder entry before descending; otherwise the inner call would meet
            // the same entry again and create the folder without end.
            ++index;
            const QString relative = relativeBase.isEmpty() ? name : relativeBase + QLatin1Char('/') + name;
            ImportDirectory(created.GetHFolder(), list, index, options, JoinPath(folderPath, name), relative);
            if (index >= list.size())
                return;
            // index now rests on the inner FolderEnd, and the loop's increment skips it. Without
            // that, this level would take it for its own end and drop the remaining entries.
            continue;
        }
        if (entry.type != VAddFileType::File)
            continue;
        const QString path = JoinPath(folderPath, name);
        VDocumentRecord record;
        QString title;
        MakeTitleFromPath(path, title);
        record.SetName(title);
        record.SetExtension(ExtensionOf(path));
        record.SetCategory(options.category);
        record.SetDocKind(options.docKind);
        record.SetEncoding(options.encoding);
        if (options.HasDate())
            record.SetCreated(options.date);
        if (options.important)
            record.SetFlags(VDocumentRecord::FlagImportant);
        if (m_progress)
            m_progress->Step(path);
        if (NewDocument(path, hFolder, record, options, 0) == 0)
            throw StopImport();
        // After "continue" on a refused creation there may be no handle, and such a file is left
        // out of the list.
        if (record.GetHDoc() > 0)
            m_created.append({record.GetHDoc(), relativeBase.isEmpty() ? name : relativeBase + QLatin1Char('/') + name});
        // Counts files passed, including those the user continued past, so the progress number can
        // exceed the number of documents created.
        ++m_stored;
        if (m_progress && !m_progress->Stored(m_stored))
            throw StopImport();
    }
}
