#pragma once

#include "vaddfiles.h"
#include "vservertime.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class VDocumentRecord;

// What the registration dialogs and the card sheet hand back to the
// document operation: nine texts, a time and twelve integers, all empty
// at the start. The operation and the dialogs use the integers named below:
// Quiet is set by the operation while a quiet run (an external program's
// named call) creates the document; the card then offers no "next card".
struct VCardResult
{
    std::array<QString, 9> texts;
    VServerTime time;
    std::array<int32_t, 12> values{};

    // StoredByNext: the handle of the last document a dialog stored with
    // "Следующий" before it went on to the next card (0: none).
    enum Value {
        HideSourceRows = 0,
        TakeAfterAdding = 1,
        DeleteAfterAdding = 2,
        FileStored = 3,
        Quiet = 4,
        StoredByNext = 5
    };
    int32_t &operator[](Value v) { return values[size_t(v)]; }
    int32_t operator[](Value v) const { return values[size_t(v)]; }
};

// Where a registered document's content comes from.
inline constexpr int VRegDialogSourceFile = 0;
inline constexpr int VRegDialogSourceTemplate = 1;
inline constexpr int VRegDialogSourceStorage = 2;

// Modes of the registration dialogs.
namespace VRegMode {
inline constexpr int New = 0;
inline constexpr int NewOutgoing = 1;
inline constexpr int Card = 0x2;
inline constexpr int Copy = 0x42;
} // namespace VRegMode

// One document an import created: its handle and its path below the
// import's base folder (the master-document choice reads the list).
struct VCreatedDocument
{
    int32_t hDoc = -1;
    QString relativePath;
};

// The dialogs the document operations open. The window layer registers its
// implementation at start-up; dialog answers are 1 (OK) and 2 (Cancel).
class VDocumentDialogs
{
public:
    virtual ~VDocumentDialogs() = default;

    // The registration dialogs: they create the document on the server (the
    // record then holds the server's copy) and say in result whether they
    // also stored the file. source: 0 file, 1 template, 2 storage place only.
    virtual int RegisterInternal(VDocumentRecord &record, int &source, QString &path, VCardResult &result,
                                 int mode) = 0;
    virtual int RegisterOutgoing(VDocumentRecord &record, int &source, QString &path, VCardResult &result,
                                 int mode) = 0;
    // The card sheet of incoming documents.
    virtual int CardSheet(VDocumentRecord &record, int &source, QString &path, VCardResult &result) = 0;
    // The same with the sheet's mode (VRegMode: a new card, the card of an
    // existing document, or a copy of it).
    virtual int CardSheetInMode(VDocumentRecord &record, int &source, QString &path, VCardResult &result, int mode)
    {
        (void)mode;
        return CardSheet(record, source, path, result);
    }
    // The kind of a new document: writes 3, 1 or 2.
    virtual int ChooseNewDocumentKind(int &kind, int32_t hFolder, const QString &path) = 0;
    // The options of several added files.
    virtual int AddDocuments(VDocCreateParams &options) = 0;
    // Files to import, starting in a folder; false when none were chosen.
    virtual bool ChooseFiles(QStringList &paths, const QString &startFolder) = 0;
    virtual bool ChooseFolder(QString &path) = 0;
    // The master document of documents just added.
    virtual void ChooseMasterDocument(const QList<VCreatedDocument> &created) { (void)created; }
    // Whether Shift is held (the master-document offer after an import).
    virtual bool ShiftHeld() const { return false; }

    // The registered implementation, or null.
    static VDocumentDialogs *Instance();
    static void SetInstance(VDocumentDialogs *dialogs);
};

// The progress of an import. Stop answers whether the user asked to stop.
class VImportProgress
{
public:
    virtual ~VImportProgress() = default;
    virtual void Begin(int32_t files) = 0;
    // A file is about to be stored.
    virtual void Step(const QString &path) = 0;
    // The file with that number (from 1) was stored; false: stop the import.
    virtual bool Stored(int32_t number) = 0;
    virtual void End() = 0;

    // The progress window of imports that a higher part of the program
    // registers (an empty function takes it off); Make gives null without one.
    using Factory = std::function<std::unique_ptr<VImportProgress>()>;
    static void SetFactory(Factory factory);
    static std::unique_ptr<VImportProgress> Make();
};
