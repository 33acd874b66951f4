// Opening documents: viewing, editing, starting the application, fetching.
#include "vdocmanipulator.h"

#include "localfilemanager.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vcompoundlinks.h"
#include "vcodepages.h"
#include "vdesktopapps.h"
#include "vfileholders.h"
#include "vfilenames.h"
#include "vfileoperations.h"
#include "vfiletypecommand.h"
#include "vfiletypeverbs.h"
#include "vfilewatchsink.h"
#include "vformat.h"
#include "vmarkuptext.h"
#include "vquestions.h"
#include "vrunprogram.h"
#include "vserversession.h"
#include "vnamevalidator.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>

namespace {

// The extension is compared with its leading dot and in either case, so ".kza1" matches while
// "KZA" without the dot does not. A match exempts the document from the missing-program question
// in OpenDocument and sends it to the order form window in RunApplication.
bool IsOrderForm(const QString &extension)
{
    return extension.compare(QLatin1String(".KZA"), Qt::CaseInsensitive) == 0
           || extension.compare(QLatin1String(".KZA1"), Qt::CaseInsensitive) == 0;
}

// The one-shot open mode goes back to "by file type" however the call ends.
class OpenModeReset
{
public:
    explicit OpenModeReset(VDocManipulator &manipulator) : m_manipulator(manipulator) {}
    ~OpenModeReset() { m_manipulator.SetOpenMode(QString(), VDocManipulator::OpenByType); }

private:
    // Held by reference and not owned: the manipulator has to outlive the guard, which holds here
    // because the guard is a local of one of its own methods.
    VDocManipulator &m_manipulator;
};

} // namespace

// Settles how and with what access the document opens, then hands over to OpenFile or OpenForEdit.
// A special open mode has to be set through SetOpenMode before the call and lasts for this one
// call. Returns 0 when the user declines or the open fails; for a document without a version it
// returns whatever the card window returns.
int VDocManipulator::OpenDocument(VDocumentRecord &record, int access, int current, int callerFlag)
{
    // Declared first so that it is destroyed last: EndOpening runs before the mode is reset, and
    // the early returns below pass through both. It also undoes the verb that RunApplication
    // stores through SetOpenMode.
    OpenModeReset reset(*this);
    BeginOpening();
    const auto ended = qScopeGuard([] { EndOpening(); });
    VDocOperationWindows &windows = VDocOperationWindows::Instance();
    // With version 0 nothing is fetched or started; the card is shown instead, and m_callerFlag
    // keeps its former value.
    if (record.GetVersion() == 0)
        return windows.ShowCard(record, 2);
    // Kept in a member because OpenFile reads it: a non-zero flag makes a document held by this
    // user open for viewing rather than for editing.
    m_callerFlag = callerFlag;
    // The question is asked only when the type decides the program. A caller that already chose
    // text, a program or a verb skips it, as do order forms, which open in a window of their own.
    if (m_openMode == OpenByType && !HasAssociatedProgram(record.GetExtension())
        && !IsOrderForm(record.GetExtension())) {
        const QList<VMessageBoxButton> buttons{{QStringLiteral("Как текст"), VMB::IdCustomFirst},
                                               {QStringLiteral("Скопировать"), VMB::IdCustomFirst + 1},
                                               {QStringLiteral("При помощи..."), VMB::IdCustomFirst + 2}};
        // Name and extension go in through one arg call, so a "%2" inside a document's name is not
        // replaced in turn. They are escaped because the message text is markup, where braces have
        // a meaning.
        const int answer =
            AskUser(QStringLiteral("Вы не сможете открыть документ {b}\"%1%2\"{n}, так как не установлено "
                                   "приложение, открывающее документы данного типа. Можно открыть документ как "
                                   "текст, скопировать его в отдельный каталог или открыть при помощи выбранного "
                                   "приложения.")
                        .arg(EscapeMarkup(record.GetName()), EscapeMarkup(record.GetExtension())),
                    QString(), VMB::IconQuestion, 0, buttons);
        if (answer == VMB::IdCustomFirst) {
            m_openMode = OpenAsText;
        } else if (answer == VMB::IdCustomFirst + 1) {
            windows.SaveAs(record);
            return 1;
        } else if (answer == VMB::IdCustomFirst + 2) {
            QString program;
            QString verb;
            // Starts from the requested access, so that the choice window may change it or leave
            // it as it was.
            int chosenAccess = access;
            if (!windows.ChooseProgram(record, &program, &verb, &chosenAccess))
                return 0;
            // A chosen program wins over a chosen verb; with neither there is nothing to open
            // with, and the call ends as if cancelled.
            if (!program.isEmpty())
                SetOpenMode(program, OpenWithProgram);
            else if (!verb.isEmpty())
                SetOpenMode(verb, OpenWithVerb);
            else
                return 0;
            // Assigned before the signature test below, so choosing editing in the program window
            // cannot get round the view-only rule for signed documents.
            access = chosenAccess;
        } else {
            return 0;
        }
    }
    if (access == ModeEdit && record.IsSigned()) {
        if (AskUser(QStringLiteral("Документ {b}\"%1\"{n} подписан и его можно открыть только для просмотра.\nОткрыть?")
                        .arg(EscapeMarkup(record.GetName())),
                    QString(), VMB::YesNo | VMB::IconQuestion)
            != VMB::IdYes)
            return 0;
        // From here on a signed document takes the viewing path: OpenFile is called and CheckOut
        // is not.
        access = ModeView;
    }
    Notify(MakeMessage<&RWM_DOCMANIPULATOR_BEFORE_OPEN_DOCUMENT>(&record));
    windows.AddRecentDocument(record);
    // Stays 0 for an access other than ModeView and ModeEdit: the notice is sent and the recent
    // list updated, but nothing is opened.
    int result = 0;
    if (access == ModeView)
        result = OpenFile(record, current);
    else if (access == ModeEdit)
        result = OpenForEdit(record, current);
    SetStatusText(QString());
    return result;
}

// Fetches the file and starts its program without taking the document. A document this user
// already holds is handled in edit mode, unless the caller's flag forbids it, so that viewing does
// not lock the user out of their own working file.
int VDocManipulator::OpenFile(VDocumentRecord &record, int current)
{
    int mode = ModeView;
    if (!m_callerFlag && IsHeldByMe(record))
        mode = ModeEdit;
    // When the record is not the document as listed, the fetch is for viewing even if the user
    // holds the document: what is being edited is the listed one.
    if (!current)
        mode = ModeView;
    QString path;
    if (!GetLatestVersion(record, &path, mode, current, nullptr, nullptr, 0))
        return 0;
    // The holder is tested again after the fetch because GetLatestVersion takes the record by
    // reference and, for a compound document, may replace it with a newer copy.
    return RunApplication(path, !m_callerFlag && IsHeldByMe(record) ? ModeEdit : ModeView, record, current);
}

// Takes the document, fetches it for editing and starts its program. Once the document has been
// taken by this call, each failing step gives it back. If another user holds it, the user may view
// it, write to the holder or cancel.
int VDocManipulator::OpenForEdit(VDocumentRecord &record, int current)
{
    VPartArray parts;
    VRequestStatus status;
    // Cleared before CheckOut so that giveBack acts on a document taken by this call. A true value
    // left from an earlier open would release a document the user had held before.
    m_tookDocument = false;
    const int taken = CheckOut(record, status, &parts, 1);
    if (status.Failed()) {
        // The code kHeldByOther together with IsHeldByMe is not treated as a failure: both this
        // branch and the error branch below are passed over, and the open goes on with the
        // document already held.
        if (status.Code() == kHeldByOther && !IsHeldByMe(record)) {
            QString holder;
            VRequestStatus named;
            // The name only fills in the texts below. Without a session it stays empty and the
            // question is still asked.
            if (m_env.session)
                m_env.session->GetUserNameCached(record.GetHolderId(), holder, named);
            const QList<VMessageBoxButton> buttons{{QStringLiteral("Открыть"), VMB::IdCustomFirst},
                                                   {QStringLiteral("Сообщение"), VMB::IdCustomFirst + 1},
                                                   {QStringLiteral("Отменить"), VMB::IdCustomFirst + 2}};
            const int answer = AskUser(
                QStringLiteral("Документ {b}\"%1\"{n} уже редактирует пользователь {7}\"%2\"{n}\nВы можете "
                               "{b}открыть{n} документ только для просмотра, отправить {b}сообщение{n} держателю "
                               "документа или {b}отменить{n} операцию.")
                    .arg(EscapeMarkup(record.GetName()), EscapeMarkup(holder)),
                QString(), VMB::IconQuestion, 0, buttons);
            if (answer == VMB::IdCustomFirst)
                return OpenFile(record, current);
            if (answer == VMB::IdCustomFirst + 1) {
                // This text is sent as a plain message, so unlike the question above its names are
                // not escaped. After sending, the call still returns 0: the document is not
                // opened.
                VDocOperationWindows::Instance().SendDocumentMessage(
                    record,
                    QStringLiteral("Ув. %1!\r\n\r\nЕсли документ '%2' Вам больше не нужен, не могли бы Вы его "
                                   "освободить, он мне крайне необходим для работы.\r\n\r\nС уважением, %3.")
                        .arg(holder, record.GetName(), m_env.userName),
                    record.GetHolderId());
            }
            return 0;
        }
        if (status.Code() != kHeldByOther) {
            AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok | VMB::IconHand);
            return 0;
        }
    } else if (!taken) {
        // No error, yet nothing was taken: the open stops without a further message.
        return 0;
    }
    // Taken by this call: an open that fails after it (a refused placement,
    // a program that did not start) gives the document back, so that nobody
    // finds it held by an edit that never began.
    const auto giveBack = [&] {
        if (!m_tookDocument)
            return;
        VRequestStatus released;
        // Passes on the same parts that CheckOut filled in, so that what was taken together is
        // given back together; an empty list is passed as null. A failed release is reported but
        // does not change the result of the open.
        CheckIn(record, released, 0, 0, parts.IsEmpty() ? nullptr : &parts);
        if (released.Failed())
            AskUser(EscapeMarkup(released.GetText()), QString(), VMB::Ok | VMB::IconHand);
    };
    QString path;
    if (!GetLatestVersion(record, &path, ModeEdit, current, &parts, nullptr, 0)) {
        giveBack();
        return 0;
    }
    // Called once the file is in place and before the program starts, so the hooks also hear of an
    // open whose program then fails to start.
    VDocumentHooks::Instance().OnDocumentOpened(record.GetHDoc());
    const int opened = RunApplication(path, ModeEdit, record, current);
    if (!opened)
        giveBack();
    return opened;
}

// The roles of the arguments depend on the caller. To open by type, file is the document and verb
// says what to do with it. To open with a given program, verb is empty, file is the program and
// parameters carries the document's path.
int VDocManipulator::StartProgram(const QString &verb, const QString &file, const QString &parameters,
                                  const QString &folder, VDocumentRecord &record)
{
    return RunProgram(verb, file, parameters, folder, &record) ? 1 : 0;
}

// A command line is split into a program and its arguments and started
// directly: no shell ever reads it, so nothing in it (or in the file's name)
// can run a second command.
int VDocManipulator::RunServerCommandLine(const QString &commandLine, const QString &target, const QString &folder,
                                          VDocumentRecord &record)
{
    // The first element is the program, the rest are its arguments. An empty result means there is
    // nothing to start, and 0 is returned without a message.
    QStringList arguments = VDesktopApps::ExpandCommand(commandLine, target);
    if (arguments.isEmpty())
        return 0;
    const QString named = arguments.takeFirst();
    QString program = named;
    // A name without a slash is looked up in the executable search path and becomes empty if not
    // found; a name with a slash is used as written. So "kate" is searched for and "/opt/x/kate"
    // is not.
    if (!named.contains(QLatin1Char('/')))
        program = QStandardPaths::findExecutable(named);
    // Runs after takeFirst, so the message shows the program once, followed by its remaining
    // arguments. It returns 0 so that callers can report and leave in one statement.
    const auto fail = [&](const QString &error) {
        AskUser(QStringLiteral("Ошибка открытия документа {b}%1 %2{n}\n%3")
                    .arg(EscapeMarkup(named), EscapeMarkup(arguments.join(QLatin1Char(' '))), EscapeMarkup(error)),
                QString(), VMB::Ok | VMB::IconHand);
        return 0;
    };
    // Settings made on Windows, and the defaults, name Windows' own programs:
    // they have their stand-ins here, which report a failure themselves.
    if (program.isEmpty() && NamesWindowsProgram(named))
        return StartProgram(QString(), named, target, folder, record);
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        return fail(FormatSystemError(ENOENT));
    int64_t pid = 0;
    if (!StartDetachedQuietly(program, arguments, folder, &pid))
        return fail(FormatSystemError(EACCES));
    // Done after a successful start because only then is there a process id to tie to the file.
    // The sink is optional: without one the program still runs, but the file is not watched here.
    RegisterStartedProgram(target, pid);
    if (VFileWatchSink *sink = VFileWatchSink::Instance())
        sink->Watch(target, &record);
    return 1;
}

// Chooses what opens a file already on disk, trying in order: order form window, preview pane,
// script run, text program, chosen program, program of the type, and the command set for the
// document's encoding. The first that applies ends the search. Returns 1 when something took the
// file, 0 on failure or refusal.
int VDocManipulator::RunApplication(const QString &path, int mode, VDocumentRecord &record, int current)
{
    // The program is handed the file's path: a folder on its way swapped
    // for a link since the file was placed would hand it someone else's
    // file, and the marks below would change that file.
    if (!LocalFileStatus(path)) {
        AskUser(QStringLiteral("Каталог {b}%1{n} ведет за пределы разрешенных папок. Документ не открыт.")
                    .arg(EscapeMarkup(QFileInfo(path).absolutePath())),
                QString(), VMB::Ok | VMB::IconHand);
        return 0;
    }
    // A document viewed while held by this user matches neither branch, so its file keeps its
    // present mark; setting it read-only would block the user's own editing. ModeGet leaves the
    // mark alone as well.
    if (mode == ModeView && !IsHeldByMe(record))
        MarkLocalFileReadOnly(path, true);
    else if (mode == ModeEdit)
        MarkLocalFileReadOnly(path, false);

    VDocOperationWindows &windows = VDocOperationWindows::Instance();
    if (m_openMode == OpenByType && IsOrderForm(record.GetExtension())) {
        // Made writable even for viewing, undoing the mark set just above, since the order form
        // window receives the file itself.
        MarkLocalFileReadOnly(path, false);
        windows.OpenOrderForm(path, record, 0);
        return 1;
    }

    QString parameters;
    if (record.HasOwnCommandLine() && m_env.session) {
        VRequestStatus status;
        // Viewing reads one property and each other mode the edit one. A failed read stops the
        // open rather than starting the program without its parameters. The value is used only
        // when the program of the type is started, not for text, a chosen program or an encoding
        // command.
        const QString name = mode == ModeView ? QStringLiteral("CmdLineForRead") : QStringLiteral("CmdLineForEdit");
        if (!m_env.session->GetDocumentProperty(record.GetHDoc(), 0, name, parameters, status)) {
            AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok | VMB::IconHand);
            return 0;
        }
        parameters = parameters.trimmed();
    }

    // The program starts in the document's working folder if there is one, otherwise in the folder
    // that holds the file.
    QString folder = ExistingWorkDir(record);
    if (folder.isEmpty())
        folder = QFileInfo(path).absolutePath();

    QString extension;
    GetPathExtension(path, extension);
    // Tested on the extension of the placed file, while the .xls and .doc test below looks at the
    // record's extension.
    const bool script = extension.compare(QLatin1String(".ads"), Qt::CaseInsensitive) == 0;
    const bool ownViewerType = record.GetExtension().compare(QLatin1String(".xls"), Qt::CaseInsensitive) != 0
                               && record.GetExtension().compare(QLatin1String(".doc"), Qt::CaseInsensitive) != 0;
    // The preview pane is tried only for the listed document, opened by type, with no external
    // command and not in quiet mode. Files of type .xls and .doc go to their own programs even if
    // the viewer could show them.
    if (!script && VClientContext::ExternalCommand() == 0 && VClientContext::Quiet() == 0 && m_openMode == OpenByType
        && current == 1 && windows.HasPreviewPane() && windows.CanShowInOwnViewer(path) && ownViewerType) {
        // A non-zero answer means the pane took the document and no program is started; on zero
        // the open goes on below.
        if (Notify(MakeMessage<&RWM_VIEWWINDOW_ACTIVATE>(&record)) != 0)
            return 1;
    }

    if (script && m_openMode == OpenByType && RunScriptFileHere(path))
        return 1;
    if (m_openMode == OpenAsText) {
        // A desktop without a text program: the preview pane reads these
        // types itself, and edits the text when the user holds the document.
        if (!script && current == 1 && TextEditorCommand().isEmpty() && windows.HasPreviewPane()
            && windows.ShowsTextInOwnViewer(QFileInfo(path).fileName())
            && Notify(MakeMessage<&RWM_VIEWWINDOW_ACTIVATE>(&record)) != 0)
            return 1;
        return StartProgram(QString(), QStringLiteral("NOTEPAD.EXE"), path, folder, record);
    }
    if (m_openMode == OpenWithProgram)
        return StartProgram(QString(), m_program, path, folder, record);

    if (m_openMode == OpenByType) {
        VFileTypeVerbs verbs;
        verbs.Load(extension);
        // Finds the verb of the type that suits viewing or editing and keeps it in m_program,
        // where the StartProgram call below reads it. The mode stays OpenByType. If no verb fits,
        // m_program is left as it was. A verb picked by the user comes with OpenWithVerb, skips
        // this block and is not overwritten.
        if (mode != ModeGet) {
            const int index = verbs.FindVerb(mode == ModeView ? VFileTypeVerbs::PurposeView : VFileTypeVerbs::PurposeEdit);
            VFileTypeVerb verb;
            if (index >= 0 && verbs.GetCommand(index, verb))
                SetOpenMode(verb.verb, OpenByType);
        }
    }

    // The document's own parameters go beside the file to the program of its
    // type; they never name a program.
    if (record.GetEncoding().isEmpty())
        return StartProgram(m_program, path, parameters, folder, record);

    // A document with an encoding is not given to the program of its type but to the reader or
    // editor set up for its code page.
    const int codePage = FindCodePage(record.GetEncoding());
    if (codePage < 0) {
        AskUser(QStringLiteral("Данная кодировка документа задана неверно или не поддерживается."), QString(),
                VMB::Ok | VMB::IconAsterisk);
        return 0;
    }
    QString command;
    bool shortName = false;
    // The commands are read again after each visit to the settings, as the user may have closed
    // them without filling in the one needed. The loop ends with a usable command, a refusal, or
    // settings that return something other than 1.
    for (;;) {
        QString reader;
        QString editor;
        windows.EncodingCommands(codePage, &reader, &editor, &shortName);
        command = mode == ModeView ? reader : (mode == ModeEdit ? editor : QString());
        if (!command.trimmed().isEmpty())
            break;
        if (AskUser(QStringLiteral("Необходимо настроить приложение для обработки документов, записанных в формате "
                                   "%1.\r\n\r\nНастроить сейчас?")
                        .arg(EscapeMarkup(GetCodePageDisplayName(codePage))),
                    QString(), VMB::YesNo | VMB::IconQuestion)
            != VMB::IdYes)
            return 0;
        if (windows.OpenEncodingSettings() != 1)
            return 0;
    }
    QString target = path;
    if (shortName)
        GetShortPathForm(path, target);
    return RunServerCommandLine(command, target, folder, record);
}

// Fetches the files and then brings the cache, the recent list and the other windows up to date.
// Returns 0 as soon as the fetch fails, before any of these are touched.
int VDocManipulator::GetLatestVersion(VDocumentRecord &record, QString *outPath, int mode, int current,
                                      VPartArray *parts, VRequestStatus *errors, int keepCompound)
{
    QString cachedPath;
    bool wasCached = false;
    // Key and cached path are read before the fetch, because the fetch may replace both the record
    // and the cache entry.
    const VCacheKey key{record.GetHDoc(), record.GetEdition()};
    if (m_env.cache) {
        VCacheEntry entry;
        if (m_env.cache->GetInfo(key, entry)) {
            wasCached = true;
            cachedPath = entry.fullPath;
        }
    }
    QString path;
    if (!FetchFiles(record, &path, mode, current, parts, errors, keepCompound))
        return 0;
    if (wasCached && m_env.cache)
        m_env.cache->Touch(key);
    VDocOperationWindows &windows = VDocOperationWindows::Instance();
    windows.AddRecentDocument(record);
    NotifyUpdated(record);
    if (outPath) {
        *outPath = path;
        // The list is told to refresh only if the file has moved. If it was cached and comes back
        // under the same path, nothing is sent; if it was not cached, cachedPath is empty, the
        // paths differ and the message goes out.
        if (path.compare(cachedPath, Qt::CaseInsensitive) != 0 && windows.HasPreviewPane())
            Notify(MakeMessage<&RWM_LIST_ITEMSELCHANGED>(0xC00, &record));
    }
    return 1;
}

// Fills parts with the whole tree of a compound document. Earlier contents are dropped, and the
// document itself comes first, as a link whose master and part are the same.
int VDocManipulator::CollectCompoundParts(const VDocumentRecord &record, VPartArray &parts, VRequestStatus &status)
{
    parts.RemoveAll();
    if (!m_env.session) {
        status.Set(-1, QStringLiteral("Нет соединения с сервером."));
        return 0;
    }
    VCompoundLink master;
    master.SetHMaster(record.GetHDoc());
    master.SetHPart(record.GetHDoc());
    master.SetFileName(record.GetName() + record.GetExtension());
    parts.Add(master);
    // Level by level and without a word: a part reached twice (or a loop of
    // masters) is listed once, a failure is in the status.
    return WalkCompoundParts(*m_env.session, record.GetHDoc(), record, parts, QString(), VCompoundWalk::Silent, status);
}

// Places a single file through PlaceFile, or a whole compound tree in the cache, and returns the
// path of the file to open. For a tree the order matters: check each place, save the user's own
// edits to the server, clear old copies, make room, then receive.
int VDocManipulator::FetchFiles(VDocumentRecord &record, QString *outPath, int mode, int current, VPartArray *parts,
                                VRequestStatus *errors, int keepCompound)
{
    // This changes the caller's record: unless told to keep it compound, a document not opened as
    // listed is fetched as one file, without its parts.
    if (!current && !keepCompound)
        record.SetFlag(VDocumentRecord::FlagCompound, false);
    if (!record.IsCompound())
        return PlaceFile(record, outPath, mode, current, errors);

    VRequestStatus status;
    VPartArray list;
    int chosenCount = -1;
    if (parts && !parts->IsEmpty()) {
        VPartArray all;
        if (!CollectCompoundParts(record, all, status)) {
            ReportStatus(status, errors);
            return 0;
        }
        QSet<int32_t> chosen;
        for (const VCompoundLink &link : parts->Links()) {
            list.Add(link);
            chosen.insert(link.GetHPart());
        }
        // Chosen parts come first and the others follow, so this count is the border between them.
        // It stays -1 when nothing was chosen, and then each part gets the requested mode.
        chosenCount = list.GetSize();
        for (const VCompoundLink &link : all.Links()) {
            if (!chosen.contains(link.GetHPart()))
                list.Add(link);
        }
    } else if (!CollectCompoundParts(record, list, status)) {
        ReportStatus(status, errors);
        return 0;
    }
    // The master leads the list: the tree is laid out from its folder and
    // its file is the one opened. Parts after the chosen ones are only viewed.
    QList<int> modes;
    // With two of four parts chosen and ModeEdit requested, the modes are edit, edit, view, view.
    for (int i = 0; i < list.GetSize(); ++i)
        modes.append(chosenCount >= 0 && i >= chosenCount ? ModeView : mode);
    for (int i = 1; i < list.GetSize(); ++i) {
        if (list.GetAt(i).GetHPart() == record.GetHDoc()) {
            const VCompoundLink master = list.GetAt(i);
            list.RemoveAt(i);
            list.InsertAt(0, master);
            // The modes must move along with the list. If B is chosen for editing from M, B, C,
            // the list is B, M, C with edit, view, view; moving master M gives M, B, C with view,
            // edit, view.
            modes.move(i, 0);
            break;
        }
    }
    if (list.IsEmpty()) {
        AskUser(QStringLiteral("Необходимо выбрать документ(ы)."), QString(), VMB::Ok | VMB::IconAsterisk);
        return 0;
    }

    // Read every part and its place in the tree; a place from the server
    // that would leave the tree refuses the whole fetch.
    QList<VDocumentRecord> records;
    QStringList relative;
    // Builds records and relative in the order of list and modes, so one index serves them all and
    // index 0 is the master. The session is not tested again: CollectCompoundParts has already
    // failed without one.
    for (const VCompoundLink &link : list.Links()) {
        VDocumentRecord part;
        // The master is copied from the caller's record instead of being read again, so its flags
        // and edition are the caller's.
        if (link.GetHPart() == record.GetHDoc()) {
            part = record;
        } else if (!m_env.session->GetDocumentInfo(link.GetHPart(), 0, part, status)) {
            ReportStatus(status, errors);
            return 0;
        }
        QString path = link.GetRelativeFolder();
        if (!path.isEmpty() && !path.endsWith(QLatin1Char('\\')) && !path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('\\');
        // Folder "Parts", name "Gear" and extension ".dwg" give "Parts\Gear.dwg". The file name is
        // also checked on its own below, because in the joined path a separator inside the name
        // would look like one more folder.
        path += part.GetName() + part.GetExtension();
        const QString safe = VNameValidator::Cleaned(VNameValidator::Kind::RelativePath, path);
        const QString partFile = part.GetName() + part.GetExtension();
        if (safe.isEmpty() || !VNameValidator::Accepts(VNameValidator::Kind::DocumentFileName, partFile)) {
            VRequestStatus refused(-1, QStringLiteral("Недопустимое расположение части составного документа: %1").arg(path));
            ReportStatus(refused, errors);
            return 0;
        }
        records.append(part);
        relative.append(safe);
    }

    // With each part cached in its place nothing is received: the master's cached path is the
    // answer, and the steps below, which remove old copies, are not reached.
    if (m_env.cache && m_env.cache->AreAllPartsCached(records, relative)) {
        VCacheEntry entry;
        if (!m_env.cache->GetInfo({records.first().GetHDoc(), records.first().GetEdition()}, entry))
            return 0;
        if (outPath)
            *outPath = entry.fullPath;
        return 1;
    }

    bool anyHeldAndCached = false;
    for (const VDocumentRecord &part : records) {
        // The cached copy of a held part may contain edits not yet on the server, and the cleanup
        // below would remove it. One such part is enough to require the update.
        if (IsHeldByMe(part) && m_env.cache && m_env.cache->Lookup({part.GetHDoc(), part.GetEdition()}))
            anyHeldAndCached = true;
    }
    // With nobody to answer, the question is not asked and the fetch is refused, which leaves the
    // local copies untouched.
    if (anyHeldAndCached && m_unattended) {
        DecideUnattended(QStringLiteral("Все части составного документа \"%1\" перед взятием его с сервера должны быть "
                                        "обновлены на сервере.")
                             .arg(records.first().GetName()));
        return 0;
    }
    if (anyHeldAndCached) {
        if (AskUser(QStringLiteral("Все части составного документа {b}\"%1\"{n} перед взятием его с сервера должны "
                                   "быть обновлены на сервере. Продолжить?")
                        .arg(EscapeMarkup(records.first().GetName())),
                    QString(), VMB::YesNo | VMB::IconQuestion)
            != VMB::IdYes)
            return 0;
        // Taken by reference, so whatever the update changes in a record is seen by the cache keys
        // and sizes below. The first failure stops the fetch before any cached copy is removed;
        // parts written earlier stay written.
        for (VDocumentRecord &part : records) {
            if (!IsHeldByMe(part))
                continue;
            VRequestStatus written;
            UpdateFromLocalFile(part, written, 0, 1, 1);
            if (written.Failed()) {
                ReportStatus(written, errors);
                return 0;
            }
        }
    }

    if (!m_env.cache)
        return 0;
    QStringList laidOut;
    // The tree is allocated as a whole so that the parts keep their places relative to each other.
    // laidOut is used below with the same indexes as records.
    if (!m_env.cache->AllocateFolderForFiles(relative, laidOut)) {
        AskUser(QStringLiteral("Невозможно расположить файлы с заданной структурой файлов для составного документа. "
                               "Необходимо произвести очистку кеша."),
                QString(), VMB::Ok | VMB::IconAsterisk);
        return 0;
    }
    for (const VDocumentRecord &part : records) {
        const VCacheKey key{part.GetHDoc(), part.GetEdition()};
        // Old copies go before the new ones are received. A copy that cannot be removed stops the
        // fetch, though those removed before it are already gone.
        if (m_env.cache->Lookup(key) && !m_env.cache->RemoveFromCache(key, false, QString(), true, true))
            return 0;
    }
    int64_t total = 0;
    for (const VDocumentRecord &part : records)
        total += int64_t(uint32_t(part.GetSize()));
    VRequestStatus room;
    // Only the room is looked at there (the parts are laid out in the
    // cache): nothing is created for it.
    const QString partsWorkDir = WorkingDirOf(records.first());
    if (!EnsureCacheSpace(total, QFileInfo(partsWorkDir).isDir() ? partsWorkDir : QString(), room)) {
        const int64_t freeKb = m_env.cache->GetFreeDiskSpace();
        AskUser(QStringLiteral("Недостаточно свободного места для размещения составного документа {b}%1{n}.\r\n"
                               "Диск {b}%2{n}, свободно {b}%3{n} (Kb)\r\nНеобходимо {b}%4{n} (Kb)")
                    .arg(EscapeMarkup(records.first().GetName()), EscapeMarkup(m_env.cache->CacheFolder()),
                         FormatByteCount(freeKb), FormatByteCount(total / 1024)),
                QString(), VMB::Ok | VMB::IconHand);
        return 0;
    }
    // Received in list order, master first. A failure midway returns 0 with outPath unset, and the
    // parts already received are not removed here.
    for (qsizetype i = 0; i < records.size(); ++i) {
        QString full;
        m_env.cache->MakeFullPath(laidOut[i], full);
        if (!ReceiveFile(records[i], laidOut[i], full, modes[int(i)], errors))
            return 0;
        // Gives the caller the master's record as ReceiveFile left it, so that RunApplication
        // works with its current state.
        if (records[i].GetHDoc() == record.GetHDoc())
            record = records[i];
    }
    if (outPath)
        m_env.cache->MakeFullPath(laidOut.first(), *outPath);
    return 1;
}

// Sends a single file to one of four placements: cache or working folder, for viewing or for
// editing. ModeGet counts as viewing; any other unknown mode returns 0.
int VDocManipulator::PlaceFile(VDocumentRecord &record, QString *outPath, int mode, int current,
                               VRequestStatus *errors)
{
    // A file only shown (not the document as listed) always goes to the
    // cache: its working folder is not asked for.
    if (!current)
        return PlaceInCacheForView(record, outPath, mode, 0, QString(), errors);
    const QString folder = GetWorkDir(record);
    const bool view = mode == ModeView || mode == ModeGet;
    if (!view && mode != ModeEdit)
        return 0;
    // An empty folder means the document has no working folder, so its file goes to the cache,
    // even for editing.
    if (folder.isEmpty())
        return view ? PlaceInCacheForView(record, outPath, mode, 0, folder, errors)
                    : PlaceInCacheForEdit(record, outPath, mode, 0, folder, errors);
    return view ? PlaceInWorkDirForView(record, outPath, mode, 1, folder, errors)
                : PlaceInWorkDirForEdit(record, outPath, mode, 1, folder, errors);
}
