#pragma once

#include "vdocumentrecord.h"
#include "vfolderrecords.h"
#include "vrequeststatus.h"
#include "vtypedmessages.h"
#include "vwindowmessages.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class LocalFileManager;
class VConfinedFolder;
class VServerSession;
struct VCacheEntry;
struct VCacheKey;
class VURL;

// The parts of a compound document as the operations pass them around: the
// link records of the master and its subordinate documents, in order.
class VPartArray
{
public:
    int GetSize() const { return int(m_links.size()); }
    bool IsEmpty() const { return m_links.isEmpty(); }
    void Add(const VCompoundLink &link) { m_links.append(link); }
    // Index 0 .. size - 1; any other index changes nothing and answers false.
    bool InsertAt(int index, const VCompoundLink &link);
    bool RemoveAt(int index);
    const VCompoundLink &GetAt(int index) const { return m_links.at(index); }
    void Copy(const VPartArray &other) { m_links = other.m_links; }
    void RemoveAll() { m_links.clear(); }
    const QList<VCompoundLink> &Links() const { return m_links; }

private:
    QList<VCompoundLink> m_links;
};

// The version choice of a write to the server: the comment and whether the
// active version is overwritten instead of a new one made.
struct VVersionCommentInfo
{
    static constexpr int32_t FlagNoNewVersion = 0x1;

    const VDocumentRecord *record = nullptr;
    // When the file to be written was last saved; invalid: the record's time.
    QDateTime fileSaved;
    QString comment; // at most 255 characters
    int32_t flags = 0;
};

// The settings of [Main] that the document operations read; taken from the
// program's settings when it has them, else these defaults.
struct VDocOperationOptions
{
    int32_t confirmOnEdit = 0;
    int32_t useCrc = 0;
    int32_t deleteFileOnReturn = 0;
    int32_t commentOverpatching = 1;
    int32_t newVersionOnUpdate = 0;

    static VDocOperationOptions FromSettings();
};

// What the operations work with: the server session, the local file cache,
// the logged-in user and the way to the main window. The program takes them
// from its context; tests and benchmarks build their own.
struct VDocEnvironment
{
    VServerSession *session = nullptr;
    LocalFileManager *cache = nullptr;
    int32_t userId = 0;
    QString userName;
    // Sends a message to the main window and answers its result (0 without one).
    std::function<VLResult(VMessageId, VWParam, VLParam)> send;
    // Sets (non-empty) or clears (empty) the status-bar text.
    std::function<void(const QString &)> statusText;
    VDocOperationOptions options;
    // Folders where the files of documents may be written besides the cache
    // and those of VAllowedFolders (the user's settings); empty from the
    // context.
    QStringList allowedFolders;

    static VDocEnvironment FromContext();
};

// The windows and services of higher layers that the operations open or ask.
// The window layer registers its implementation at start-up; without one the
// plain defaults below apply, which need no window.
class VDocOperationWindows
{
public:
    virtual ~VDocOperationWindows() = default;
    static VDocOperationWindows &Instance();
    // Registers the implementation (not owned); nullptr restores the defaults.
    static void SetInstance(VDocOperationWindows *windows);

    // The check-out dialog: fills the intentions, the time of taking and the
    // expected return of the take record. 1 OK, 0 cancelled; viewOnly tells
    // that the user ticked "Только для просмотра". Default: OK, taken now.
    virtual int ConfirmCheckOut(const VDocumentRecord &record, VTakeRecord &take, bool *viewOnly);
    // The compound-structure dialog: parts receives the parts the user marked,
    // from all the parts of the document. 1 OK, 0 cancelled. Default: all parts.
    virtual int ChooseCompoundParts(const VDocumentRecord &record, const QString &text, const VPartArray &all,
                                    VPartArray &parts);
    // The version-comment dialog over the main window. 1 OK, 0 cancelled.
    // Default: OK with no comment and the flags by the settings.
    virtual int AskVersionComment(VVersionCommentInfo &info, const QString &title);
    // The message dialog for a document, with a text and a recipient (0: none).
    // Default: the sender the message windows registered, if any.
    virtual void SendDocumentMessage(const VDocumentRecord &record, const QString &text, int32_t recipient);

    // The message windows' send dialog: about a document or none, with a
    // text and a recipient (0: none). Registered by the message windows; an
    // empty function takes it off.
    using MessageSender = std::function<void(const VDocumentRecord *record, const QString &text, int32_t recipient)>;
    static void SetMessageSender(MessageSender sender);
    static bool HasMessageSender();
    static void SendMessageAbout(const VDocumentRecord *record, const QString &text, int32_t recipient);
    // The mail envelope dialog for a document, registered by the mail
    // windows; an empty function takes it off.
    using EnvelopeOpener = std::function<void(VDocumentRecord &record)>;
    static void SetEnvelopeOpener(EnvelopeOpener opener);
    static bool HasEnvelopeOpener();
    static void OpenEnvelope(VDocumentRecord &record);
    // The choice of a program to open the document with ("Открыть при
    // помощи"), access proposed (1 view, 2 edit): true with the chosen
    // program, else the chosen verb of its type, and the chosen access.
    // Default: nothing chosen (no window to ask in).
    virtual bool ChooseProgram(const VDocumentRecord &record, QString *program, QString *verb, int *access);
    // The copy of the document's file to a place the user chooses; 1 done.
    virtual int SaveAs(VDocumentRecord &record);
    // The document's card or properties (a document without a file); its result.
    // Default: the card of the document operation (VDocManipulator::ShowCard).
    virtual int ShowCard(VDocumentRecord &record, int mode);
    // "Режим создания документа": whether a copy is made from the server's
    // file (source 0) or from the local copy (1); source comes in proposed.
    // 1 OK, 0 cancelled. Default: OK with the proposal.
    virtual int ChooseCopySource(const VDocumentRecord &record, int &source);
    // The save dialog, starting in folder with the proposed name; filter in
    // the program's form. VMB::IdOk with the chosen path, else the dialog's
    // other answer. Default: cancelled (no window to ask in).
    virtual int ChooseSavePath(const QString &title, const QString &filter, const QString &folder,
                               const QString &name, QString &path);
    // Shows the busy window with the text; an empty text ends it.
    virtual void ShowBusy(const QString &text);
    // The settings sheet on its page of text encodings; 1 when closed with OK.
    // Default: the sheet the options registered, if any.
    virtual int OpenEncodingSettings();
    // The reader and editor commands configured for a code page, and whether
    // the file is handed over by its short name. Default: what the options
    // registered read; none configured without them.
    virtual void EncodingCommands(int codePage, QString *reader, QString *editor, bool *shortName);
    struct EncodingSetup
    {
        std::function<int()> openSettings;
        std::function<void(int codePage, QString &reader, QString &editor, bool &shortName)> commands;
    };
    static void SetEncodingSetup(EncodingSetup setup);
    // The order-form dialog on a file (mode 1: print it without showing);
    // its result. Default: the opener the order windows registered, if any.
    virtual int OpenOrderForm(const QString &path, VDocumentRecord &record, int mode);
    using OrderFormOpener = std::function<int(const QString &path, VDocumentRecord &record, int mode)>;
    static void SetOrderFormOpener(OrderFormOpener opener);
    // Prints a file its own type's program cannot print (no print action):
    // 1 printed, 0 failed with the reason shown, -1 not a file it takes.
    // Default: the printer the office windows registered, if any.
    using FilePrinter = std::function<int(const QString &path)>;
    static void SetFilePrinter(FilePrinter printer);
    static int PrintWithRegisteredPrinter(const QString &path);
    // Whether the main window has its preview pane, and whether the pane can
    // show a file of that name.
    virtual bool HasPreviewPane();
    virtual bool CanShowInOwnViewer(const QString &fileName);
    // Whether the preview pane shows a file of that name as text itself,
    // editing it when the user holds the document.
    virtual bool ShowsTextInOwnViewer(const QString &fileName);
    virtual void AddRecentDocument(const VDocumentRecord &record);
    // A document renamed (the record carries the new name) or deleted: the
    // recently used documents follow.
    virtual void RecentDocumentRenamed(const VDocumentRecord &record);
    virtual void RecentDocumentDeleted(int32_t hDoc);
    virtual bool IsShiftDown();
    // A document's working folder lies outside the work folder and the
    // folders the user allowed: the user is asked by the folder's full path
    // whether the program may write there. Default: asks Yes/No (No first).
    virtual bool ConfirmWorkFolder(const QString &folder, const VDocumentRecord &record);
};

// One document operation: built on the stack for one command (or a loop over
// the selected documents), used and destroyed. Results are 1 done, 0
// cancelled, vetoed or failed; a server failure is carried in the status.
class VDocManipulator
{
public:
    // Access and placement modes.
    static constexpr int ModeView = 1;
    static constexpr int ModeEdit = 2;
    static constexpr int ModeGet = 3;
    // Open modes of SetOpenMode.
    static constexpr int OpenByType = 0;
    static constexpr int OpenWithVerb = 1;
    static constexpr int OpenAsText = 2;
    static constexpr int OpenWithProgram = 3;
    // Answers of the local-copy questions.
    static constexpr int AnswerCancel = 0;
    static constexpr int AnswerUseLocal = 1;
    static constexpr int AnswerReceive = 2;
    // The client's own refusals (no room, a file in use).
    static constexpr int32_t kOwnRefusal = 9000;
    // The server's code for a document held by another user.
    static constexpr int32_t kHeldByOther = 400;
    // The length of an output path buffer of the callers that pass one.
    static constexpr int kMaxPath = 780;

    VDocManipulator();
    explicit VDocManipulator(const VDocEnvironment &environment);
    ~VDocManipulator();
    VDocManipulator(const VDocManipulator &) = delete;
    VDocManipulator &operator=(const VDocManipulator &) = delete;

    const VDocEnvironment &Environment() const { return m_env; }

    // --- opening -------------------------------------------------------------
    void SetOpenMode(const QString &program, int mode);
    // The fetches of this operation are the preview pane's, for the document
    // chosen in the list. The pane's fetches and one OpenDocument of that
    // document (before or after them) are one opening: the question about a
    // working folder outside the allowed ones is asked once between them for
    // the same edition and folder. The next OpenDocument asks anew, and so
    // does the next document chosen.
    void SetPreviewFetch(bool preview) { m_previewFetch = preview; }
    // No one is there to answer (an external command whose caller sees no
    // window): a question about a local copy is not shown and takes the
    // answer that overwrites nothing (the copy stays as it is, nothing is
    // fetched), and a fetch's failures go to its error collector, when one
    // is given, instead of a box.
    void SetUnattended(bool unattended) { m_unattended = unattended; }
    // What the last question left unasked decided, in the user's words;
    // empty when none was met.
    QString UnattendedNote() const { return m_unattendedNote; }
    // The list's selection went to a document (0: to none); another one than
    // before ends the opening of the one chosen before.
    static void SelectionMovedTo(int32_t hDoc);
    int OpenDocument(VDocumentRecord &record, int access, int current, int callerFlag);
    int OpenFile(VDocumentRecord &record, int current);
    int OpenForEdit(VDocumentRecord &record, int current);
    int RunApplication(const QString &path, int mode, VDocumentRecord &record, int current);
    int GetLatestVersion(VDocumentRecord &record, QString *outPath, int mode, int current, VPartArray *parts,
                         VRequestStatus *errors, int keepCompound);
    int FetchFiles(VDocumentRecord &record, QString *outPath, int mode, int current, VPartArray *parts,
                   VRequestStatus *errors, int keepCompound);
    int PlaceFile(VDocumentRecord &record, QString *outPath, int mode, int current, VRequestStatus *errors);
    // The program's own parts list of a compound document: the master's link
    // first, then every part read recursively without repeats.
    int CollectCompoundParts(const VDocumentRecord &record, VPartArray &parts, VRequestStatus &status);

    // --- local copies ---------------------------------------------------------
    int CompareWithServer(const VDocumentRecord &record);
    bool IsLocalFileCurrent(const QString &path, const VDocumentRecord &record);
    int AskEditCopyOlder(const VCacheEntry &entry, const VDocumentRecord &record);
    int AskLocalCopyNewer(const VCacheEntry &entry, const VDocumentRecord &record, int mode);
    int AskSameTimeOtherContent(const QString &path);
    int AskOtherEdition(const QString &path, const VCacheKey &key, const VDocumentRecord &record);
    int AskExistingWorkFile(const QString &path, const VDocumentRecord &record);
    int ReceiveFile(VDocumentRecord &record, const QString &relativePath, const QString &fullPath, int mode,
                    VRequestStatus *errors);
    // Writes the version's file to fullPath; 0 when the file could not be
    // written. The failure is shown to the user, or, with failureInStatus,
    // left in status (in the user's words) for the caller to tell.
    int DownloadFile(const QString &fullPath, VDocumentRecord &record, int32_t version, VRequestStatus &status,
                     int mode, bool failureInStatus = false);
    // The same into a folder already opened and checked: the file is made,
    // renamed into place and stamped only through it.
    int DownloadFileAt(const VConfinedFolder &folder, const QString &name, VDocumentRecord &record,
                       int32_t version, VRequestStatus &status, int mode, bool failureInStatus = false);
    // Tells that nothing was written: the file at linkPath is a link to
    // where, or (without linkPath) the folder where leads out of the allowed
    // folders. Into errors when given, else in a box.
    void TellRefusedWrite(const QString &linkPath, const QString &where, VRequestStatus *errors);
    int MakeCachePath(const VDocumentRecord &record, QString *fullPath, QString *relativePath, QString *fileName,
                      int32_t version);

    // --- check-out, check-in, end of editing -----------------------------------
    int CheckOut(VDocumentRecord &record, VRequestStatus &status, VPartArray *partsOut, int refresh);
    int CheckOutOne(VDocumentRecord &record, VRequestStatus &status);
    int CheckIn(VDocumentRecord &record, VRequestStatus &status, int checkDates, int force, VPartArray *parts);
    int CheckInOne(VDocumentRecord &record, VRequestStatus &status, int checkDates, int force);
    int EndEdit(VDocumentRecord &record, VRequestStatus &status);
    void RefreshDocumentRecord(VDocumentRecord &record, VRequestStatus &status);

    // --- writing back and placing a fetched file ------------------------------
    int UpdateToServer(VDocumentRecord &record, VRequestStatus &status);
    int UpdateFromLocalFile(VDocumentRecord &record, VRequestStatus &status, int report, int askWhileLocked,
                            int checkLocked);
    // fileTime invalid: the file's own modification time. documentsOwnFile:
    // the path is the document's local file, read only when it is no link.
    int WriteToServer(VDocumentRecord &record, const QString &path, VRequestStatus *status, int skipComment,
                      const QDateTime &fileTime, int askWhileLocked, int checkLocked, int newDocument,
                      bool documentsOwnFile = false);
    int WriteFileToServer(int32_t hDoc, const QString &path, const QDateTime &fileTime, int32_t flags,
                          const QString &comment, VRequestStatus &status, int newDocument,
                          bool documentsOwnFile = false);
    bool EnsureCacheSpace(int64_t size, const QString &targetFolder, VRequestStatus &status);
    int PlaceInCacheForView(VDocumentRecord &record, QString *outPath, int mode, int workingFolderFlag,
                            const QString &folder, VRequestStatus *errors);
    int PlaceInCacheForEdit(VDocumentRecord &record, QString *outPath, int mode, int workingFolderFlag,
                            const QString &folder, VRequestStatus *errors);
    int PlaceInWorkDirForView(VDocumentRecord &record, QString *outPath, int mode, int workingFolderFlag,
                              const QString &folder, VRequestStatus *errors);
    int PlaceInWorkDirForEdit(VDocumentRecord &record, QString *outPath, int mode, int workingFolderFlag,
                              const QString &folder, VRequestStatus *errors);
    int ReceiveIntoWorkDir(VDocumentRecord &record, QString *outPath, int mode, int workingFolderFlag,
                           const QString &folder, VRequestStatus *errors);
    int ReceiveLatest(VDocumentRecord &record, QString *outPath, int mode, int workingFolderFlag,
                      const QString &folder, VRequestStatus *errors);
    // With inWorkDir the file in the folder, else the document's place in the cache.
    int MakeWorkDirPath(const VDocumentRecord &record, const QString &folder, int inWorkDir, QString &path);
    int AskUseOtherEdition(const QString &path);
    int AskUseOtherDocumentFile(const QString &path);
    int AskUseUnreferencedFile(const QString &path);
    int AddWorkDirFileToCache(VDocumentRecord &record, const QString &path);
    int ReplaceCacheEntryWithFile(const VCacheKey &key, VDocumentRecord &record, const QString &path);
    int TakeCachedForEdit(VDocumentRecord &record, VCacheEntry &entry);
    int AdoptWorkDirFile(VDocumentRecord &record, VCacheEntry &entry);
    bool IsHeldByMe(const VDocumentRecord &record) const;
    bool NeedsReplaceQuestion(const VCacheKey &other, const VCacheEntry &entry, const VDocumentRecord &record);

    // --- working folder and local copy -----------------------------------------
    // The document's working folder when files may be written there on this
    // machine; empty (the cache is used) for a folder VNameValidator refuses
    // as a document folder (not absolute, ".." or a hidden folder), lies outside the allowed folders and
    // the user did not accept it (VAllowedFolders; a Yes adds it), or cannot
    // be created, or is one of the program's own folders. Created when
    // missing. The answer is the folder resolved (links followed), the
    // question names it so; it is asked once an opening (see
    // SetPreviewFetch). A refused folder is shown to the user (unless an
    // external command runs).
    QString GetWorkDir(const VDocumentRecord &record);
    // The record's working folder as VNameValidator cleans it: empty when none
    // is set (no refusal) or when it is refused, with the reason in refusal.
    static QString WorkingDirOf(const VDocumentRecord &record, QString *refusal = nullptr);
    // The same without a question and without creating anything: the
    // allowed working folder, resolved, when it exists, else empty.
    QString ExistingWorkDir(const VDocumentRecord &record) const;
    // Whether a document's file may be written at this path now: its folder,
    // resolved at this moment, lies in the cache, or in an allowed folder
    // that is none of the program's own. Checked before every write, so a
    // link re-pointed after the question leads nowhere new.
    bool MayWriteDocumentFile(const QString &fullPath) const;
    // The folder, resolved, that a document's file may be written below
    // when its folder (resolved) is folder: the cache's or the allowed one
    // that holds it; empty when none may.
    QString WriteRootOf(const QString &folder) const;
    // Whether the document's local file at path is a link: a file someone
    // else chose, never the document's own, so it is neither opened, made
    // writable, nor sent anywhere. True after the user was told where it
    // leads and what became of the document (outcome, one sentence): in
    // errors when given, else in a box (none while an external command
    // runs), as a refusal or as a notice; the log has it too.
    bool TellLinkedDocumentFile(const QString &path, const VDocumentRecord &record, const QString &outcome,
                                VRequestStatus *errors, bool refusal);
    // The program's own folders the environment knows of (the cache).
    QStringList ProgramFolders() const;
    // The folders besides VAllowedFolders' where files may be written: the
    // environment's and the cache's.
    QStringList WritableRoots() const;
    // The folder of a document's local file at fullPath, opened once
    // beneath the root it may be written below (WriteRootOf), without
    // following a link on the way, and the file's name in it. False (and
    // the folder not open) when that folder lies outside every such root
    // now or cannot be opened: a folder swapped for a link since the file
    // was placed leads to someone else's files.
    bool OpenLocalFileFolder(const QString &fullPath, VConfinedFolder &folder, QString &name) const;
    // The same for a step that must not go on without the folder: when it
    // cannot be opened, the user is told why (a folder that leads outside
    // the allowed folders by now, or the system's reason), the text ending
    // with outcome; into errors when given, else in a box.
    bool OpenLocalFileFolderOrTell(const QString &fullPath, VConfinedFolder &folder, QString &name,
                                   const QString &outcome, VRequestStatus *errors = nullptr) const;
    // Makes the document's local file read-only or writable inside its
    // folder opened as above, never through a link; false when the file
    // could not be reached there (nothing is changed then).
    bool MarkLocalFileReadOnly(const QString &fullPath, bool readOnly) const;
    // Whether a plain file is at fullPath inside its folder opened as
    // above, with its modification time.
    bool LocalFileStatus(const QString &fullPath, QDateTime *modified = nullptr) const;
    // Read-only by the mode, inside a folder opened once, never by the
    // file's path; answers the for-edit mark of the placed file.
    int SetFileReadOnlyState(const VConfinedFolder &folder, const QString &name, const VDocumentRecord &record,
                             int mode);
    // The for-edit mark the mode gives a placed file; -1 for no mode of
    // placing (the file is left as it is).
    int PlacedForEdit(const VDocumentRecord &record, int mode) const;
    // Removes the document's cached copy with its file; a copy marked for
    // editing or changed here only after the user agreed. 1 removed or no
    // copy, 0 kept.
    int DeleteLocalCopy(VDocumentRecord &record);

    // --- name, working folder, save as, card ---------------------------------------
    // The new name and short comment on the server, the local copy and its
    // cache entry following; the local rename is undone when the server
    // refuses the new name. 1 done, 0 failed or refused.
    int Rename(VDocumentRecord &record, const QString &newName, const QString &newComment);
    // The working folder on the server and the local copy moved there (an
    // empty folder: back into the cache). 1 done, also when the move failed;
    // 0 vetoed or refused.
    int SetWorkingDir(VDocumentRecord &record, const QString &folder);
    // A copy of the document's file where the user chooses. 1 done (or the
    // message for a card without a file), 0 cancelled or failed.
    int SaveAs(VDocumentRecord &record);
    // The card by the document's category; 1 when it was closed with OK.
    int ShowCard(VDocumentRecord &record, int flags);

    // --- printing, pasting, mail, deleting, replacing the content ----------------
    // What Paste receives: local paths, object references of documents or
    // folders, or an Internet address as its title and the address.
    static constexpr int PasteFiles = 0;
    static constexpr int PasteReferences = 1;
    static constexpr int PasteAddress = 2;
    // Paste flags.
    static constexpr int PasteCopy = 0x1;
    static constexpr int PasteMove = 0x2;
    // Results of DeleteDocument: stop deleting, kept (go on), deleted.
    static constexpr int DeleteStop = 0;
    static constexpr int DeleteKept = 1;
    static constexpr int DeleteDone = 2;

    // Prints through the type's "Print" verb, else the system's print
    // command; 1 when printing was started.
    int Print(VDocumentRecord &record);
    // 0 for an empty list and every early stop, the card's result for one
    // copied document, 1 when the paste ran to its end.
    int Paste(int kind, const QStringList &items, int32_t targetFolder, int flags);
    // The mail sender's result; 0 when a file could not be fetched.
    int SendByMail(QList<VDocumentRecord> &records, const QString &introduction);
    // result: DeleteStop, DeleteKept or DeleteDone.
    void DeleteDocument(int32_t hFolder, VDocumentRecord &record, int *result);
    // The document's content becomes the file; the write's result.
    // documentsOwnFile: newFile is the document's local file, read only
    // inside its folder opened beneath the allowed root.
    int ReplaceContent(VDocumentRecord &record, const QString &newFile, VRequestStatus &status, int skipComment,
                       bool documentsOwnFile = false);
    // A new document copied from this one through its card in copy mode
    // (by the record's category); 1 when the card ended with OK.
    int CopyWithCard(VDocumentRecord &record);
    // The program the system prints files with; empty when it has none.
    static QString SystemPrintCommand();

    // --- notifications ----------------------------------------------------------
    // Sends a message to the main window; answers its result.
    VLResult Notify(const VWindowMessage &message);
    // Sends the record's row refresh (RWM_DOCMANIPULATOR_UPDATE_HANDLE).
    void NotifyUpdated(VDocumentRecord &record);


    // The save dialog of "Сохранить как": the type of the default name and
    // all files, starting in the folder of the last save as; a chosen name
    // without the default's extension gets it. VMB::IdOk or the dialog's answer.
    static int AskSaveAsPath(const QString &defaultName, QString &path);
    // The folder the next save dialog starts in (kept for the run).
    static QString LastSaveAsFolder();
    // Runs the call from the event loop once the opening of a document
    // under way (OpenDocument, however it ends) is over; at once, from the
    // event loop, when none is.
    static void AfterOpening(std::function<void()> call);

private:
    // The outermost OpenDocument takes the answer about a working folder the
    // preview pane's fetch got, and leaves its own to the pane's fetches
    // that follow it (SetPreviewFetch).
    static void BeginOpening();
    static void EndOpening();
    // The question about a working folder outside the allowed ones, unless
    // this opening of the document has its answer already.
    bool ConfirmWorkFolderOnce(const QString &folder, const VDocumentRecord &record);
    void SetStatusText(const QString &text);
    void ReportStatus(const VRequestStatus &status, VRequestStatus *errors, const QString &suffix = QString());
    int StartProgram(const QString &verb, const QString &file, const QString &parameters, const QString &folder,
                     VDocumentRecord &record);
    int RunServerCommandLine(const QString &commandLine, const QString &target, const QString &folder,
                             VDocumentRecord &record);
    int AskLocalCopy(const QString &text, bool cancelIsTwo, const QString &firstButton = QString());
    // Notes what was decided without asking the user (SetUnattended).
    void DecideUnattended(const QString &reason);
    // Makes a taken document's local copy writable; a copy that stays
    // read-only is told (in the note when no one is there to read a box).
    void TellCopyNotWritable(const QString &fullPath, const VDocumentRecord &record);
    int PasteObjects(const QStringList &items, int32_t target, int flags);
    int PasteFolder(const VURL &reference, int32_t target, int flags);
    int PasteInternetAddress(const QString &title, const QString &address, int32_t target);
    void RemoveDeletedCopies(const VDocumentRecord &record);

    VDocEnvironment m_env;
    QString m_program;
    int m_openMode = 0;
    int m_callerFlag = 0;
    // Set when a check-out of this object took a document from the server
    // (one the user did not hold before).
    bool m_tookDocument = false;
    int32_t m_notifiedHandle = 0;
    bool m_previewFetch = false;
    bool m_unattended = false;
    QString m_unattendedNote;
};

// The document's active file in a folder of its own below the temporary
// folder, under the document's name. 1 with the path, 0 after a shown error.
int DownloadDocumentToTempFile(VDocumentRecord &record, QString &path);
int DownloadDocumentToTempFile(VDocManipulator &operation, VDocumentRecord &record, QString &path);

// The folder path of a server folder, from the top folder down, the names
// joined by a backslash and a blank; empty after a shown error.
QString GetObjectPathText(int32_t hFolder);
QString GetObjectPathText(VServerSession &session, int32_t hFolder);
