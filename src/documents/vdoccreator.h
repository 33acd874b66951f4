#pragma once

#include "vaddfiles.h"
#include "vdocdialogs.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class VDocumentRecord;
class VRequestStatus;
class VServerSession;

// New documents from local files: one file with its registration dialog,
// many files and folders at once, and the first content of a new document.
// Answers are 1 done, 0 cancelled or failed. A document whose file could not
// be stored is deleted from the server again, or the user is told that it
// stays without content.
class VDocCreator
{
public:
    // dialogs null: the registered ones; progress null: none shown.
    explicit VDocCreator(VDocumentDialogs *dialogs = nullptr, VImportProgress *progress = nullptr);

    // A new internal document from a file, without any dialog.
    int CreateDocumentFromFile(const QString &name, const QString &path, int32_t hFolder, bool keepWorkDir,
                               VDocumentRecord *created, bool interactive, VRequestStatus *errors);
    int NewDocument(const QString &path, int32_t hFolder, VDocumentRecord &record, VDocCreateParams &options,
                    int newDocumentFlag);
    // Sends the file as the document's first content, then deletes the
    // source and takes the document as the options ask.
    int StoreNewDocument(VDocumentRecord &record, const QString &path, const VDocCreateParams &options,
                         int newDocumentFlag);
    // The kind dialog: OK puts the kind and the folder into the record.
    int ChooseNewDocumentKind(int32_t hFolder, VDocumentRecord &record, const QString &path);
    // mode 0: files, 1: a folder.
    int ImportFiles(int32_t hFolder, int mode);
    // Imports the given paths (dropped, pasted or named by a command).
    int ImportPaths(int32_t hFolder, const QStringList &paths, const QString &mask = QString());
    int AddFiles(const VAddFileList &list, int fileCount, int32_t hFolder);

    // What the last import made, in order.
    const QList<VCreatedDocument> &Created() const { return m_created; }
    const QList<int32_t> &CreatedFolders() const { return m_folders; }

    // Takes a new document for editing after its upload; the default is the
    // document operation's check-out.
    using TakeForEditing = std::function<bool(VDocumentRecord &record, VRequestStatus &status)>;
    void SetTakeForEditing(TakeForEditing take) { m_take = std::move(take); }
    // Opens a new document for editing when the settings ask after adding;
    // the default is the document operation's opening for editing.
    using OpenForEditing = std::function<void(const VDocumentRecord &record)>;
    void SetOpenForEditing(OpenForEditing open) { m_open = std::move(open); }

private:
    struct StopImport
    {
    };
    void ImportDirectory(int32_t hFolder, const VAddFileList &list, qsizetype &index, VDocCreateParams &options,
                         const QString &base, const QString &relativeBase);
    // A half-made document goes again; when the server refuses, the user
    // learns that it stays.
    void RollBack(const VDocumentRecord &record);
    // Stores the file of a document just made; rolls it back on failure.
    int FinishNewDocument(VDocumentRecord &record, const QString &path, VDocCreateParams &options,
                          int newDocumentFlag);
    // The refresh and the offer to open a new document for editing.
    void AfterNewDocument(const VDocumentRecord &record);
    // Tells the windows that a new document is in its folder (the list
    // reads the folder again and selects it).
    static void AnnounceNewDocument(int32_t hDoc);
    VServerSession *Session() const;

    VDocumentDialogs *m_dialogs;
    VImportProgress *m_progress;
    QList<VCreatedDocument> m_created;
    QList<int32_t> m_folders;
    int32_t m_stored = 0;
    TakeForEditing m_take;
    OpenForEditing m_open;
};
