#pragma once

#include "vfolderrecords.h"

#include <QColor>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class VRequestStatus;

// The folder object each node of the folder tree owns, and the one the
// document list keeps for the folder it shows. Only the folder record crosses
// from the tree to the list, as the payload of the selection message.
struct VFolderInfo
{
    static constexpr int kStateLoaded = 0x1; // the node's subfolders were read
    static constexpr int kKindFolder = 1;

    VFolderRecord folder;
    int state = 0;
    int kind = 0;

    int32_t Handle() const { return folder.GetHFolder(); }
    bool IsLoaded() const { return (state & kStateLoaded) != 0; }
    void SetLoaded(bool loaded) { state = loaded ? (state | kStateLoaded) : (state & ~kStateLoaded); }
};

// Flag bits of a folder record the tree reads.
namespace VTreeFolderFlag {
inline constexpr int32_t Service = 0x2;
inline constexpr int32_t Personal = 0x10;
inline constexpr int32_t Flag20 = 0x20;
inline constexpr int32_t Flag40 = 0x40;
inline constexpr int32_t Project = 0x80;
inline constexpr int32_t ByDays = 0x100;
inline constexpr int32_t ByMonths = 0x200;
inline constexpr int32_t ByYears = 0x400;
inline constexpr int32_t Flag800 = 0x800;
// Folders that cannot be marked for moving.
inline constexpr int32_t Unmovable = Service | Personal | Flag20 | Flag40;
} // namespace VTreeFolderFlag

// Indexes into the folder tree's image list; the selected picture of a
// node is always its index plus one.
namespace VFolderImage {
inline constexpr int Server = 0;
inline constexpr int Folder = 1;
inline constexpr int Personal = 3;
inline constexpr int Service = 5;
inline constexpr int Link = 7;
inline constexpr int Flag20 = 9;
inline constexpr int Flag40 = 11;
inline constexpr int Project = 13;
inline constexpr int Dated = 15;
inline constexpr int NotFolder = 17;
inline constexpr int Marked = 21;
inline constexpr int Count = 25;
} // namespace VFolderImage

// The text of a node: the name, or "%s  (%d)" when the folder holds documents.
QString FolderNodeText(const VFolderRecord &folder);
// The picture of a folder node: each later test wins over the earlier ones.
int FolderImageIndex(const VFolderRecord &folder, bool isLink, bool marked);
// The dark red of flag 0x800 in administrator mode: the window-text colour
// with its red component moved down by 81 (modulo 256).
QColor Flag800TextColour(const QColor &windowText);

// The kind of object a reference text names: the first of the letters D, F,
// U, T, S, V, P, G found anywhere in the text, in this order; 0 when none.
char ClassifyObjectType(const QString &text);
// The folder number of a folder reference: the digits after the letter F.
bool FolderNumberOfReference(const QString &text, int32_t *folder);
// The object reference of a folder node: "P<parent>-F<folder>".
QString FolderReferenceText(int32_t parent, int32_t folder);

// A growable array of folder handles. Made with n invalid handles; every
// growth leaves room for 31 more, and new slots hold the invalid handle.
class VHandleArray
{
public:
    static constexpr int32_t kInvalid = -1;
    static constexpr int32_t kSpare = 31;

    explicit VHandleArray(int32_t size = 0, bool copyAsHandles = true);

    int32_t GetSize() const { return static_cast<int32_t>(m_size); }
    int32_t Capacity() const { return static_cast<int32_t>(m_items.size()); }
    void SetSize(int32_t size);
    int32_t GetAt(int32_t index) const;
    void SetAt(int32_t index, int32_t handle);
    void Add(int32_t handle);
    void RemoveAt(int32_t index, int32_t count = 1);
    void RemoveAll() { SetSize(0); }
    bool Contains(int32_t handle) const { return IndexOf(handle) >= 0; }
    int32_t IndexOf(int32_t handle, int32_t from = 0) const;
    QList<int32_t> ToList() const;

private:
    std::vector<int32_t> m_items;
    size_t m_size = 0;
    bool m_copyAsHandles = true;
};

// The ancestry of a folder as the server tells it: the folder itself first,
// then its parent and so on up to (without) the archive's root, handle 0,
// or up to a top folder that names no parent (-1).
// The walk stops at the first failed request (its status is left in status)
// and never runs forever: a folder met twice, or a chain longer than
// kMaxAncestry, ends it as a failure.
using VFolderFetch = std::function<bool(int32_t handle, VFolderRecord &folder, VRequestStatus &status)>;
inline constexpr int kMaxAncestry = 4096;
bool CollectFolderAncestry(int32_t handle, const VFolderFetch &fetch, QList<VFolderRecord> &chain,
                           VRequestStatus &status);

// The saved set of open folders: section "ListExpandedTree" of Client.ini,
// keys "0", "1", ... without gaps, each a folder handle.
QString ExpandedTreeSection();
QList<int32_t> ReadExpandedTree(const QString &iniPath);
void WriteExpandedTree(const QString &iniPath, const QList<int32_t> &handles, bool keep);
