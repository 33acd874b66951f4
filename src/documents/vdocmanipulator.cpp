/*
 * Holds the state behind one document operation, the fallback behaviour used when no window layer
 * is registered, and the rules deciding which folders a document's files may be written to. An
 * operation takes a VDocEnvironment (session, cache, user, message and status functions) and
 * reaches dialogs through VDocOperationWindows::Instance. A working folder is first cleaned by
 * name, then resolved through its links, then compared with the program's own and the allowed
 * folders, and the cache takes the file when a step refuses. The user's answer about an outside
 * folder sits in one static state shared by separate operation objects, so BeginOpening and
 * EndOpening must be called in pairs. Later work on a local file resolves its folder again and
 * goes through a VConfinedFolder opened beneath the permitted root.
 */
#include "vdocmanipulator.h"
#include "vconfinedfolder.h"

#include "localfilemanager.h"
#include "vallowedfolders.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vconnectionprofile.h"
#include "vdiagnostics.h"
#include "vfilenames.h"
#include "vfileoperations.h"
#include "vhooks.h"
#include "vmarkuptext.h"
#include "vquestions.h"
#include "vserversession.h"
#include "vnamevalidator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <memory>
#include <optional>

// --- parts ------------------------------------------------------------------------

bool VPartArray::InsertAt(int index, const VCompoundLink &link)
{
    // An index equal to the size is refused although QList::insert would take it: with 3 links, 0
    // to 2 are accepted and 3 is not. Adding at the end goes through Add.
    if (index < 0 || index >= GetSize())
        return false;
    m_links.insert(index, link);
    return true;
}

bool VPartArray::RemoveAt(int index)
{
    // QList::removeAt requires an index inside the list, so the range is tested before the call.
    if (index < 0 || index >= GetSize())
        return false;
    m_links.removeAt(index);
    return true;
}

// --- settings and environment ---------------------------------------------------------

VDocOperationOptions VDocOperationOptions::FromSettings()
{
    // Without settings the member defaults stand, which are not all zero: commentOverpatching
    // starts at 1.
    VDocOperationOptions options;
    if (const VClientSettings *settings = VClientSettings::Instance()) {
        options.confirmOnEdit = settings->m_ConfirmOnEdit;
        options.useCrc = settings->m_UseCRC;
        options.deleteFileOnReturn = settings->m_DeleteFileOnReturnDocToServer;
        options.commentOverpatching = settings->m_CommentOverpatching;
        options.newVersionOnUpdate = settings->m_NewVersionOnUpdate;
    }
    return options;
}

VDocEnvironment VDocEnvironment::FromContext()
{
    VDocEnvironment environment;
    environment.options = VDocOperationOptions::FromSettings();
    VClientContext *context = VClientContext::Instance();
    // Without a context the environment still carries the options, but session and cache are null
    // and both functions are empty, so users of these members have to test them first.
    if (!context)
        return environment;
    environment.session = context->ServerSession();
    // The cast gives null when the context's file cache is of another type; the operation then
    // behaves as one without a cache.
    environment.cache = dynamic_cast<LocalFileManager *>(context->FileCache());
    environment.userId = context->UserId();
    if (const VConnectionProfile *profile = context->CurrentProfile())
        environment.userName = profile->UserName;
    // The function keeps the plain context pointer, and copies of the environment copy it too, so
    // none of them may be called after the context is gone.
    environment.send = [context](VMessageId id, VWParam wParam, VLParam lParam) {
        return context->SendToMainWindow(id, wParam, lParam);
    };
    // An operation's texts stand in for what the status line said before
    // (the list's count and size): its end brings that text back.
    auto before = std::make_shared<std::optional<QString>>();
    // The remembered text lives behind a shared pointer because std::function is copyable and its
    // copies must see the same one. Example: the line shows "12 files", the operation sets "A",
    // then "B", then an empty text. "12 files" is saved at "A", left alone at "B" and put back at
    // the end.
    environment.statusText = [context, before](const QString &text) {
        if (!text.isEmpty()) {
            // Saving at the first text alone keeps the operation's own later texts from being
            // taken for the earlier one.
            if (!*before)
                *before = context->StatusText();
            context->SetStatusText(text);
            return;
        }
        if (*before && !(*before)->isEmpty())
            context->SetStatusText(**before);
        else
            context->ClearStatusText();
        // Forgetting the saved text lets the next operation save whatever the line shows by then.
        before->reset();
    };
    return environment;
}

// --- windows of higher layers: the plain defaults ------------------------------------------

namespace {

// The implementation registered by the higher subsystem (SetInstance).
VHookSlot<VDocOperationWindows *> &Slot()
{
    // A function-local static is built at first use, so a registration made while other static
    // objects are still being constructed finds the slot ready. The other slot functions below
    // follow the same pattern.
    static VHookSlot<VDocOperationWindows *> slot;
    return slot;
}

} // namespace

VDocOperationWindows &VDocOperationWindows::Instance()
{
    // The defaults object exists for the whole run, so a reference handed out before a
    // registration stays valid, though it goes on naming the defaults.
    static VDocOperationWindows defaults;
    VDocOperationWindows *registered = Slot().Get();
    return registered ? *registered : defaults;
}

void VDocOperationWindows::SetInstance(VDocOperationWindows *windows)
{
    Slot().Set(windows);
}

int VDocOperationWindows::ConfirmCheckOut(const VDocumentRecord &, VTakeRecord &take, bool *viewOnly)
{
    // The time of taking comes from this machine's clock, not from the server.
    take.SetTakeTime(VServerTime(QDateTime::currentDateTime()));
    if (viewOnly)
        *viewOnly = false;
    return 1;
}

int VDocOperationWindows::ChooseCompoundParts(const VDocumentRecord &, const QString &, const VPartArray &all,
                                              VPartArray &parts)
{
    parts.Copy(all);
    return 1;
}

int VDocOperationWindows::AskVersionComment(VVersionCommentInfo &info, const QString &)
{
    const VDocOperationOptions options = VDocOperationOptions::FromSettings();
    // Flags left by the caller are dropped first. Setting 1 overwrites the active version without
    // asking, and setting 2 asks when a record is given and overwrites on a no. With setting 0, or
    // setting 2 without a record, the flags stay 0 and a new version is made.
    info.flags = 0;
    if (options.newVersionOnUpdate == 1)
        info.flags = VVersionCommentInfo::FlagNoNewVersion;
    else if (options.newVersionOnUpdate == 2 && info.record
             && !AskCreateNewVersion(info.record->GetName(), info.record->GetExtension()))
        info.flags = VVersionCommentInfo::FlagNoNewVersion;
    return 1;
}

namespace {

VHookSlot<VDocOperationWindows::MessageSender> &MessageSenderSlot()
{
    static VHookSlot<VDocOperationWindows::MessageSender> slot;
    return slot;
}

} // namespace

void VDocOperationWindows::SendDocumentMessage(const VDocumentRecord &record, const QString &text, int32_t recipient)
{
    SendMessageAbout(&record, text, recipient);
}

void VDocOperationWindows::SetMessageSender(MessageSender sender)
{
    MessageSenderSlot().Set(std::move(sender));
}

bool VDocOperationWindows::HasMessageSender()
{
    return bool(MessageSenderSlot().Get());
}

void VDocOperationWindows::SendMessageAbout(const VDocumentRecord *record, const QString &text, int32_t recipient)
{
    // The function is held in a local copy, so it stays alive during the call even if the call
    // registers another sender or takes this one off. The envelope, printer and order-form calls
    // do the same.
    if (const MessageSender sender = MessageSenderSlot().Get())
        sender(record, text, recipient);
}

namespace {

VHookSlot<VDocOperationWindows::EnvelopeOpener> &EnvelopeOpenerSlot()
{
    static VHookSlot<VDocOperationWindows::EnvelopeOpener> slot;
    return slot;
}

} // namespace

void VDocOperationWindows::SetEnvelopeOpener(EnvelopeOpener opener)
{
    EnvelopeOpenerSlot().Set(std::move(opener));
}

bool VDocOperationWindows::HasEnvelopeOpener()
{
    return bool(EnvelopeOpenerSlot().Get());
}

void VDocOperationWindows::OpenEnvelope(VDocumentRecord &record)
{
    if (const EnvelopeOpener opener = EnvelopeOpenerSlot().Get())
        opener(record);
}

bool VDocOperationWindows::ChooseProgram(const VDocumentRecord &, QString *, QString *, int *)
{
    return false;
}

int VDocOperationWindows::SaveAs(VDocumentRecord &record)
{
    // This builds a fresh operation from the program's context. An environment the calling
    // operation was constructed with, or an open mode set on it, does not carry over here;
    // ShowCard below works the same way.
    VDocManipulator operation;
    return operation.SaveAs(record);
}

int VDocOperationWindows::ShowCard(VDocumentRecord &record, int mode)
{
    VDocManipulator operation;
    return operation.ShowCard(record, mode);
}

int VDocOperationWindows::ChooseCopySource(const VDocumentRecord &, int &)
{
    // The source argument is left untouched, which is what makes the proposal the answer.
    return 1;
}

int VDocOperationWindows::ChooseSavePath(const QString &, const QString &, const QString &, const QString &,
                                         QString &)
{
    return VMB::IdCancel;
}

void VDocOperationWindows::ShowBusy(const QString &) {}

namespace {
VHookSlot<VDocOperationWindows::EncodingSetup> &EncodingSetupSlot()
{
    static VHookSlot<VDocOperationWindows::EncodingSetup> slot;
    return slot;
}
} // namespace

void VDocOperationWindows::SetEncodingSetup(EncodingSetup setup)
{
    EncodingSetupSlot().Set(std::move(setup));
}

int VDocOperationWindows::OpenEncodingSettings()
{
    const EncodingSetup setup = EncodingSetupSlot().Get();
    // The two members of the setup are tested separately, so a registration may fill just one of
    // them. A missing openSettings answers 0, the same as a sheet not closed with OK.
    return setup.openSettings ? setup.openSettings() : 0;
}

void VDocOperationWindows::EncodingCommands(int codePage, QString *reader, QString *editor, bool *shortName)
{
    // The locals give the registered function real references even when the caller passes null for
    // outputs it does not want, and they give the outputs defined values when nothing is
    // registered.
    QString view;
    QString edit;
    bool shortForm = false;
    const EncodingSetup setup = EncodingSetupSlot().Get();
    if (setup.commands)
        setup.commands(codePage, view, edit, shortForm);
    if (reader)
        *reader = view;
    if (editor)
        *editor = edit;
    if (shortName)
        *shortName = shortForm;
}

namespace {
VHookSlot<VDocOperationWindows::OrderFormOpener> &OrderFormOpenerSlot()
{
    static VHookSlot<VDocOperationWindows::OrderFormOpener> slot;
    return slot;
}
VHookSlot<VDocOperationWindows::FilePrinter> &FilePrinterSlot()
{
    static VHookSlot<VDocOperationWindows::FilePrinter> slot;
    return slot;
}
} // namespace

void VDocOperationWindows::SetFilePrinter(FilePrinter printer)
{
    FilePrinterSlot().Set(std::move(printer));
}

int VDocOperationWindows::PrintWithRegisteredPrinter(const QString &path)
{
    if (const FilePrinter printer = FilePrinterSlot().Get())
        return printer(path);
    // -1 keeps "nobody took the file" apart from 0, where the failure has already been shown to
    // the user.
    return -1;
}

void VDocOperationWindows::SetOrderFormOpener(OrderFormOpener opener)
{
    OrderFormOpenerSlot().Set(std::move(opener));
}

int VDocOperationWindows::OpenOrderForm(const QString &path, VDocumentRecord &record, int mode)
{
    if (const OrderFormOpener opener = OrderFormOpenerSlot().Get())
        return opener(path, record, mode);
    return 0;
}

bool VDocOperationWindows::HasPreviewPane()
{
    return false;
}

bool VDocOperationWindows::CanShowInOwnViewer(const QString &)
{
    return false;
}

bool VDocOperationWindows::ShowsTextInOwnViewer(const QString &)
{
    return false;
}

void VDocOperationWindows::AddRecentDocument(const VDocumentRecord &) {}

void VDocOperationWindows::RecentDocumentRenamed(const VDocumentRecord &) {}

void VDocOperationWindows::RecentDocumentDeleted(int32_t) {}

bool VDocOperationWindows::IsShiftDown()
{
    return false;
}

bool VDocOperationWindows::ConfirmWorkFolder(const QString &folder, const VDocumentRecord &record)
{
    // Name and folder are escaped so that braces in them are not read as markup. Passing both to a
    // single arg call matters too: a document name containing "%2" is not replaced by the folder,
    // as it would be with two chained calls.
    const int answer =
        AskUser(QStringLiteral("Рабочий каталог документа {b}\"%1\"{n}:\n{b}%2{n}\n\nнаходится вне рабочей папки "
                               "программы и разрешенных папок. Разрешить запись файлов документов в этот каталог?")
                    .arg(EscapeMarkup(record.GetName()), EscapeMarkup(folder)),
                QString(), VMB::YesNo | VMB::IconExclamation, 1);
    // Whatever is not an explicit yes, such as a closed box, counts as a refusal.
    return answer == VMB::IdYes;
}

// --- the object ----------------------------------------------------------------------------

VDocManipulator::VDocManipulator() : m_env(VDocEnvironment::FromContext()) {}

VDocManipulator::VDocManipulator(const VDocEnvironment &environment) : m_env(environment) {}

VDocManipulator::~VDocManipulator() = default;

void VDocManipulator::SetOpenMode(const QString &program, int mode)
{
    m_program = program;
    m_openMode = mode;
}

VLResult VDocManipulator::Notify(const VWindowMessage &message)
{
    // A message that cannot be sent answers 0, which the caller cannot tell from a window that
    // answered 0.
    if (!m_env.send || message.id == 0)
        return 0;
    return m_env.send(message.id, message.wParam, message.lParam);
}

void VDocManipulator::NotifyUpdated(VDocumentRecord &record)
{
    // The row is named by the address of its handle, as the lists expect.
    m_notifiedHandle = record.GetHDoc();
    // The message carries an address, so the handle is kept in a member instead of a local. It is
    // valid as long as this operation lives and is overwritten by the next call.
    Notify(MakeMessage<&RWM_DOCMANIPULATOR_UPDATE_HANDLE>(&m_notifiedHandle));
}

void VDocManipulator::SetStatusText(const QString &text)
{
    if (m_env.statusText)
        m_env.statusText(text);
}

void VDocManipulator::ReportStatus(const VRequestStatus &status, VRequestStatus *errors, const QString &suffix)
{
    // With a collector there is no box and the suffix is dropped; the caller is the one who tells
    // the user.
    if (errors) {
        *errors = status;
        return;
    }
    // The status text is escaped but the suffix is not, so a suffix may carry markup and must
    // already be escaped where it contains foreign text.
    AskUser(EscapeMarkup(status.GetText()) + suffix, QString(), VMB::Ok | VMB::IconHand);
}

bool VDocManipulator::IsHeldByMe(const VDocumentRecord &record) const
{
    // Holder 0 means nobody has the document. Without the first test an environment with no user
    // (userId 0) would seem to hold every free document.
    return record.GetHolderId() != 0 && record.GetHolderId() == m_env.userId;
}

QStringList VDocManipulator::WritableRoots() const
{
    QStringList roots = m_env.allowedFolders;
    if (m_env.cache && !m_env.cache->CacheFolder().isEmpty())
        roots.append(m_env.cache->CacheFolder());
    return roots;
}

QString VDocManipulator::WorkingDirOf(const VDocumentRecord &record, QString *refusal)
{
    // Most documents have none: an empty folder is no refusal.
    if (record.GetWorkingDir().trimmed().isEmpty())
        return {};
    const VNameValidator::Verdict verdict = VNameValidator::Check(VNameValidator::Kind::DocumentFolder, record.GetWorkingDir());
    if (refusal)
        *refusal = verdict.userText;
    return verdict.cleaned;
}

QStringList VDocManipulator::ProgramFolders() const
{
    if (m_env.cache && !m_env.cache->CacheFolder().isEmpty())
        return {m_env.cache->CacheFolder()};
    return {};
}

namespace {

// The user's answer about a working folder outside the allowed ones, for
// one edition of one document and the folder as it was named to the user.
struct WorkFolderAnswer
{
    int32_t hDoc = 0;
    int32_t edition = 0;
    QString folder;
    bool accepted = false;
    // Not yet used by an OpenDocument: the one that follows may go by it.
    bool forOpen = false;

    bool IsFor(const VDocumentRecord &record, const QString &resolved) const
    {
        // The edition is part of the match: an answer given for edition 3 does not serve edition 4
        // of the same document, nor the same edition after its folder resolves elsewhere.
        return hDoc == record.GetHDoc() && edition == record.GetEdition() && folder == resolved;
    }
};

// One opening of a document asks once. The preview pane fetches the chosen
// document's file, at once or after the list's pause, and the OpenDocument
// (Enter, a double click, a command) comes before or after that fetch, with
// a reload of the pane inside it: all of them go by the one answer. The next
// OpenDocument is another opening and asks again, and so does the next
// document chosen.
struct OpeningAnswers
{
    // For the document chosen in the list, held while it stays chosen.
    std::optional<WorkFolderAnswer> chosen;
    int32_t chosenDoc = 0;
    // Given in the OpenDocument running, or handed on to it.
    std::optional<WorkFolderAnswer> opening;
    // OpenDocument calls running (one may run inside another).
    int openings = 0;
    // What waits for the outermost of them to end.
    QList<std::function<void()>> afterOpening;
};

OpeningAnswers &Answers()
{
    // One state serves the whole process because the pane's fetch and the opening may run in
    // different VDocManipulator objects. Nothing locks it, so these functions have to be called
    // from one thread.
    static OpeningAnswers answers;
    return answers;
}

} // namespace

void VDocManipulator::SelectionMovedTo(int32_t hDoc)
{
    OpeningAnswers &answers = Answers();
    // Choosing the same document again keeps its answer. An opening under way is not affected,
    // since its answer is held separately.
    if (hDoc != answers.chosenDoc)
        answers.chosen.reset();
    answers.chosenDoc = hDoc;
}

void VDocManipulator::BeginOpening()
{
    OpeningAnswers &answers = Answers();
    // Only the outermost call resets the state. When one OpenDocument runs inside another, the
    // count goes from 1 to 2 and the inner one shares the outer one's answer.
    if (answers.openings++ > 0)
        return;
    answers.opening.reset();
    // The pane's answer is taken over if no opening has used it yet; forOpen is what tells the two
    // cases apart.
    if (answers.chosen && answers.chosen->forOpen)
        answers.opening = answers.chosen;
    answers.chosen.reset();
}

void VDocManipulator::EndOpening()
{
    OpeningAnswers &answers = Answers();
    // An inner opening ends here, 2 to 1, leaving the answer and the waiting calls to the outer
    // one. A missing EndOpening would hold the waiting calls back for good.
    if (--answers.openings > 0)
        return;
    // The pane's fetches of the document after the open go by its answer,
    // the next open does not.
    if (answers.opening) {
        answers.chosen = answers.opening;
        // With the mark off, the pane still finds this answer through ConfirmWorkFolderOnce, while
        // the next BeginOpening passes over it and discards it.
        answers.chosen->forOpen = false;
    }
    answers.opening.reset();
    // Not inside the operation's own steps: after it has returned to the
    // event loop.
    for (std::function<void()> &call : answers.afterOpening)
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(call));
    // The timers start the calls from the event loop, not inside the loop above, so no call can
    // append to the list while it is being walked. What remains here are moved-from functions.
    answers.afterOpening.clear();
}

void VDocManipulator::AfterOpening(std::function<void()> call)
{
    OpeningAnswers &answers = Answers();
    if (answers.openings > 0)
        answers.afterOpening.append(std::move(call));
    else
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(call));
}

bool VDocManipulator::ConfirmWorkFolderOnce(const QString &folder, const VDocumentRecord &record)
{
    OpeningAnswers &answers = Answers();
    // Outside an opening and a pane fetch this stays null: the question is then asked on each call
    // and its answer is not kept.
    std::optional<WorkFolderAnswer> *held = nullptr;
    if (answers.openings > 0)
        held = &answers.opening;
    else if (m_previewFetch)
        held = &answers.chosen;
    if (held && *held && (*held)->IsFor(record, folder))
        return (*held)->accepted;
    const bool accepted = VDocOperationWindows::Instance().ConfirmWorkFolder(folder, record);
    // A no is remembered as well, otherwise a refused folder would be asked about again at the
    // next fetch. The last value marks the answer as unused, so an OpenDocument that follows a
    // pane fetch can take it over.
    if (held)
        *held = WorkFolderAnswer{record.GetHDoc(), record.GetEdition(), folder, accepted, true};
    return accepted;
}

QString VDocManipulator::GetWorkDir(const VDocumentRecord &record)
{
    // An empty result with an empty refusal means that no folder is set, and the cache is used
    // silently. A filled refusal means the folder was set but rejected.
    QString refusal;
    const QString given = WorkingDirOf(record, &refusal);
    if (given.isEmpty()) {
        // The file goes to the cache instead; the user learns why it is not
        // where the document's card says.
        if (!refusal.isEmpty() && VClientContext::ExternalCommand() == 0 && VClientContext::Quiet() == 0)
            AskUser(QStringLiteral("Каталог {b}\"%1\"{n} не может быть рабочим каталогом документа.\n%2")
                        .arg(EscapeMarkup(record.GetWorkingDir().trimmed()), EscapeMarkup(refusal)),
                    QString(), VMB::Ok | VMB::IconAsterisk);
        return {};
    }
    // The files go where the folder really is: a link followed now cannot
    // be re-pointed between the question and the write.
    const QString folder = VAllowedFolders::Resolved(given);
    // Whoever may change the document sets its working folder: the
    // program's own files are never among a document's, and only the user
    // of this machine decides where else its files land.
    if (VAllowedFolders::IsProgramFolder(folder, ProgramFolders())) {
        qWarning("tessivo: working folder %s of document %d is one of the program's own; the file stays in the cache",
                 qPrintable(folder), int(record.GetHDoc()));
        return {};
    }
    const QStringList roots = WritableRoots();
    if (!VAllowedFolders::Contains(folder, roots)) {
        // With nobody to answer, an outside folder is not accepted by default; the file goes to
        // the cache.
        if (VClientContext::ExternalCommand() != 0 || VClientContext::Quiet() != 0)
            return {};
        if (!ConfirmWorkFolderOnce(folder, record))
            return {};
        // After a yes the folder is among the allowed ones, so the writes that check it again
        // through WriteRootOf find a root for it.
        VAllowedFolders::Add(folder);
    }
    // Creation comes after the checks and the question, so a refused folder leaves nothing behind
    // on the disk.
    if (!QFileInfo(folder).isDir() && CreateFolderPath(folder, false) != 0)
        return {};
    return folder;
}

QString VDocManipulator::ExistingWorkDir(const VDocumentRecord &record) const
{
    const QString given = WorkingDirOf(record);
    if (given.isEmpty() || !QFileInfo(given).isDir())
        return {};
    // Existence is tested on the folder as given, but the permission checks and the answer use the
    // resolved one, so a link is judged by where it leads.
    const QString folder = VAllowedFolders::Resolved(given);
    if (VAllowedFolders::IsProgramFolder(folder, ProgramFolders()) || !VAllowedFolders::Contains(folder, WritableRoots()))
        return {};
    return folder;
}

bool VDocManipulator::MayWriteDocumentFile(const QString &fullPath) const
{
    // Only the folder part is resolved here. Whether the file itself is a link is not answered by
    // this check.
    return !WriteRootOf(VAllowedFolders::Resolved(QFileInfo(fullPath).absolutePath())).isEmpty();
}

QString VDocManipulator::WriteRootOf(const QString &folder) const
{
    // The cache is tested before the program's own folders because it is passed to IsProgramFolder
    // as one of them; in the other order the files in the cache would be refused.
    const QStringList cache = ProgramFolders();
    for (const QString &own : cache) {
        const QString root = VAllowedFolders::Resolved(own);
        // The added slash stops a neighbour with the same beginning from matching: for the root
        // C:/cache, C:/cache/12 lies inside and C:/cache2 does not.
        if (folder == root || folder.startsWith(root + QLatin1Char('/')))
            return root;
    }
    if (VAllowedFolders::IsProgramFolder(folder, cache))
        return {};
    return VAllowedFolders::RootOf(folder, WritableRoots());
}

int VDocManipulator::PlacedForEdit(const VDocumentRecord &record, int mode) const
{
    if (mode == ModeEdit)
        return 1;
    if (mode == ModeGet)
        return IsHeldByMe(record) ? 1 : 0;
    // ModeView gives 0 whoever holds the document, while ModeGet above depends on the holder: 1 if
    // user 7 holds it and userId is 7, 0 if someone else does.
    return mode == ModeView ? 0 : -1;
}

bool VDocManipulator::OpenLocalFileFolder(const QString &fullPath, VConfinedFolder &folder, QString &name) const
{
    const QFileInfo file(fullPath);
    // The name is filled in even when the function fails, and OpenLocalFileFolderOrTell reads it
    // afterwards. A path ending in a slash has no file name and is refused below.
    name = file.fileName();
    const QString resolved = VAllowedFolders::Resolved(file.absolutePath());
    const QString root = WriteRootOf(resolved);
    if (name.isEmpty() || root.isEmpty()) {
        qCWarning(lcDiagnostics, "%s lies outside the folders documents are written to; left as it is",
                  qPrintable(fullPath));
        return false;
    }
    // The resolved folder is passed together with its root, so the opening is confined to that
    // root if something changed on the disk after resolving.
    if (!folder.Open(root, resolved)) {
        qCWarning(lcDiagnostics, "%s cannot be opened: %s", qPrintable(resolved),
                  qPrintable(FormatSystemError(folder.Error())));
        return false;
    }
    return true;
}

bool VDocManipulator::OpenLocalFileFolderOrTell(const QString &fullPath, VConfinedFolder &folder, QString &name,
                                                const QString &outcome, VRequestStatus *errors) const
{
    if (OpenLocalFileFolder(fullPath, folder, name))
        return true;
    const QString where = QFileInfo(fullPath).absolutePath();
    const int error = folder.Error();
    // An error of 0 is taken to mean that the path was refused before an opening was tried, so it
    // is reported as leading outside and not as a system error.
    const bool out = name.isEmpty() || error == 0 || VConfinedFolder::IsLeadingOut(error);
    const QString text = out ? QStringLiteral("Каталог %1 ведет за пределы разрешенных папок. %2")
                             : QStringLiteral("Ошибка при работе с файлом %1\r\n%2\r\n%3");
    if (errors) {
        // The two texts have different numbers of places: folder and outcome, or path, system
        // error and outcome. The collector gets them without markup or escaping, unlike the box
        // below.
        errors->Set(-1, out ? text.arg(where, outcome) : text.arg(fullPath, FormatSystemError(error), outcome));
        return false;
    }
    const QString bold = QStringLiteral("{b}%1{n}");
    AskUser(out ? text.arg(bold.arg(EscapeMarkup(where)), EscapeMarkup(outcome))
                : text.arg(bold.arg(EscapeMarkup(fullPath)), EscapeMarkup(FormatSystemError(error)),
                           EscapeMarkup(outcome)),
            QString(), VMB::Ok | VMB::IconHand);
    return false;
}

bool VDocManipulator::MarkLocalFileReadOnly(const QString &fullPath, bool readOnly) const
{
    VConfinedFolder folder;
    QString name;
    if (!OpenLocalFileFolder(fullPath, folder, name))
        return false;
    const int error = folder.SetReadOnly(name, readOnly);
    // A file that is not there is left out of the log, but the answer is still false because
    // nothing was marked.
    if (error != 0 && error != ENOENT)
        qCWarning(lcDiagnostics, "%s not marked: %s", qPrintable(fullPath), qPrintable(FormatSystemError(error)));
    return error == 0;
}

bool VDocManipulator::LocalFileStatus(const QString &fullPath, QDateTime *modified) const
{
    VConfinedFolder folder;
    QString name;
    // If the folder cannot be opened, FileStatus is not called and modified keeps the value the
    // caller gave it.
    return OpenLocalFileFolder(fullPath, folder, name) && folder.FileStatus(name, modified);
}

int VDocManipulator::SetFileReadOnlyState(const VConfinedFolder &folder, const QString &name,
                                          const VDocumentRecord &record, int mode)
{
    // A mode that places nothing leaves the file's attribute alone and answers 0 instead of -1, so
    // the result fits a for-edit mark. ModeView gives 0: the file becomes read-only and the mark
    // is 0.
    const int forEdit = PlacedForEdit(record, mode);
    if (forEdit < 0)
        return 0;
    folder.SetReadOnly(name, forEdit == 0);
    return forEdit;
}

int VDocManipulator::DeleteLocalCopy(VDocumentRecord &record)
{
    if (!m_env.cache)
        return 0;
    // The key includes the edition, so copies of the document's other editions stay in the cache.
    const VCacheKey key{record.GetHDoc(), record.GetEdition()};
    // The entry is read before the removal because its path and for-edit mark are needed
    // afterwards to restore a copy that was kept.
    VCacheEntry entry;
    if (!m_env.cache->PeekInfo(key, entry))
        return 1;
    // The cache asks before it deletes a copy marked for editing or changed
    // here; without a yes the copy and its entry stay.
    MarkLocalFileReadOnly(entry.fullPath, false);
    // Success needs both a yes from the cache and an entry that is really gone. If either is
    // missing, the copy counts as kept, and one not marked for editing is made read-only again.
    if (m_env.cache->RemoveFromCache(key, true, QString(), true, true) && !m_env.cache->Lookup(key))
        return 1;
    // A copy the user kept stays as it was.
    if (entry.for_edit == 0)
        MarkLocalFileReadOnly(entry.fullPath, true);
    return 0;
}
