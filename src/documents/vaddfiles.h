#pragma once

#include "vservertime.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Local files and folders on their way into the archive: the add-files list
// the document operation walks, the marked tree the user trims it in, and
// the options every new document is made with.

namespace VAddFileType {
inline constexpr int32_t Folder = 1;
inline constexpr int32_t FolderEnd = -1;
inline constexpr int32_t File = 2;
inline constexpr int32_t ListEnd = -2;
} // namespace VAddFileType

// The path of the entry that closes every list.
inline const QString kAddFilesListEnd = QStringLiteral("-= THE END=-");

// One entry of the add-files list. Root entries carry the full path as
// given, entries below a root the bare name, a folder end nothing.
struct VAddFileEntry
{
    QString path;
    int32_t type = 0;
    int64_t size = 0; // files: bytes; everything else 0

    bool operator==(const VAddFileEntry &other) const = default;
};
using VAddFileList = QList<VAddFileEntry>;

// Kilobytes as the counters show them: every file rounded up on its own.
inline int64_t SizeInKb(int64_t bytes)
{
    return (bytes + 1023) / 1024;
}

// The tree of the paths with their check marks. Folders are scanned
// depth first: sub-folders sorted by name, then the plain files in the
// order the file system gives them; names beginning with "." are left out.
// The scan does not enter a folder it is already inside (a symbolic link
// back up the tree) and leaves out paths that do not exist.
class VAddFilesTree
{
public:
    struct Node
    {
        QString name; // roots: the full path as given
        int32_t type = VAddFileType::File;
        int64_t size = 0;
        bool marked = true;
        Node *parent = nullptr;
        std::vector<std::unique_ptr<Node>> children;
    };

    VAddFilesTree() = default;
    VAddFilesTree(const VAddFilesTree &) = delete;
    VAddFilesTree &operator=(const VAddFilesTree &) = delete;

    // Builds the tree of the paths, every item marked. mask: the file
    // mask of the plain files ("*" or empty: every file).
    void Build(const QStringList &paths, const QString &mask = QString());
    // Paths given that did not exist (left out of the tree).
    const QStringList &Missing() const { return m_missing; }

    const std::vector<std::unique_ptr<Node>> &Roots() const { return m_roots; }
    // A file changes the counters once; a folder and all below it take the
    // new state.
    void SetMarked(Node *node, bool marked);
    void Toggle(Node *node) { SetMarked(node, !node->marked); }
    // Marks or unmarks every item whose name matches the mask; folders are
    // descended whether they match or not. Answers the items changed.
    int MarkByMask(const QString &mask, bool marked);

    int64_t MarkedFolders() const { return m_folders; }
    int64_t MarkedFiles() const { return m_files; }
    int64_t MarkedKb() const { return m_kb; }
    // "Всего отмечено %li папок, %li файлов (%li кб)".
    QString SummaryText() const;

    // The list of the marked items, closed by the end entry; an unmarked
    // folder is left out with everything below it.
    VAddFileList Collect() const;

private:
    void Scan(Node *folder, const QString &path, const QString &mask, QStringList &inside);
    void Count(const Node *node, int sign);
    void SetSubtree(Node *node, bool marked);

    std::vector<std::unique_ptr<Node>> m_roots;
    QStringList m_missing;
    int64_t m_folders = 0;
    int64_t m_files = 0;
    int64_t m_kb = 0;
};

// Opens the tree of the paths for the user to trim (the add-files dialog);
// true for OK. The window layer registers it; without one the whole tree is
// taken as it is (empty unregisters).
using VAddFilesChooser = std::function<bool(VAddFilesTree &tree)>;
void SetAddFilesChooser(VAddFilesChooser chooser);

// Turns the paths into the add-files list: one existing file at once, a
// folder or several paths through the chooser.
class VAddFilesResult
{
public:
    VAddFilesResult(const QStringList &paths, VAddFileList &list, const QString &mask = QString());

    bool IsDone() const { return m_done != 0; }
    int32_t GetFileCount() const { return m_files; }
    int32_t GetFolderCount() const { return m_folders; }
    int64_t GetTotalSizeKB() const { return m_kb; }

private:
    int32_t m_done = 0;
    int32_t m_files = 0;
    int32_t m_folders = 0;
    int64_t m_kb = 0;
};

// The new-document options the document operation hands to every document
// it creates.
struct VDocCreateParams
{
    int32_t category = 3;         // 1 incoming, 2 outgoing, 3 internal
    int32_t dateSource = 0;       // 0 the file's time, 1 the date below
    VServerTime date;             // the user-given creation date
    QString docKind;              // free text such as "Письмо"
    QString encoding;             // charset name
    int32_t takeAfterAdding = 0;
    int32_t deleteAfterAdding = 0;
    int32_t important = 0;        // flag 0x100 of the new documents
    int32_t quiet = 0;            // no registration dialog per document
    int32_t noSourceRows = 0;     // the registration dialogs hide their source rows
    int32_t uploadFlag = 1;       // passed on to the upload

    bool HasDate() const { return dateSource == 1 && !date.IsEmpty(); }
};
