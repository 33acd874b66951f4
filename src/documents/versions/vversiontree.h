#pragma once

#include "vdocumentcells.h"
#include "vfolderrecords.h"
#include "vrequeststatus.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class VDocumentRecord;
class VItemList;
class VServerSession;
class VersionTreeInfoItem;

// One version shown by the versions list: its item, its sub-version nodes
// and where its row stands while it is shown.
struct VVersionTreeNode
{
    VVersionTreeNode();
    ~VVersionTreeNode();
    VVersionTreeNode(const VVersionTreeNode &) = delete;
    VVersionTreeNode &operator=(const VVersionTreeNode &) = delete;

    bool HasChildren() const { return !children.empty(); }
    int32_t Version() const;

    std::vector<std::unique_ptr<VVersionTreeNode>> children;
    VVersionTreeNode *parent = nullptr;
    std::unique_ptr<VersionTreeInfoItem> item;
    // True while the node has children that are not shown as rows.
    bool collapsed = false;
    // The row index while the node is shown; -1 while hidden.
    int row = -1;
    int level = 0;
    // Selection lives with the node, so it follows the row when rows are
    // inserted or removed above it.
    bool selected = false;
};

// The versions of one document as a tree laid over a flat list of rows:
// the main line (the active version, the version it was made from, and so
// on down to the first) as roots, sub-versions under the version they were
// made from, hidden until their parent is expanded. Rows are inserted and
// removed on expanding and collapsing; nothing is rebuilt.
class VVersionTree
{
public:
    // Reads the document record of one version (0: the active one).
    using RecordSource = std::function<bool(int32_t version, VDocumentRecord &record, VRequestStatus &status)>;

    enum class LoadResult { Loaded, NoVersions, Cycle };

    VVersionTree();
    ~VVersionTree();
    VVersionTree(const VVersionTree &) = delete;
    VVersionTree &operator=(const VVersionTree &) = delete;

    void SetDocument(int32_t hDoc, int32_t activeVersion);
    int32_t Document() const { return m_hDoc; }
    int32_t ActiveVersion() const { return m_active; }
    void SetActiveVersion(int32_t version) { m_active = version; }
    // The version shown grey that may not be chosen; -1 none.
    void SetMarkedVersion(int32_t version) { m_marked = version; }
    int32_t MarkedVersion() const { return m_marked; }
    // The session's records by default.
    void SetRecordSource(RecordSource source) { m_source = std::move(source); }
    bool ReadRecord(int32_t version, VDocumentRecord &record, VRequestStatus &status) const;
    void SetItemList(VItemList *list) { m_itemList = list; }
    VItemList *ItemList() const { return m_itemList; }
    const VDocumentCellSources &CellSources() const { return m_cellSources; }
    void SetCellSources(const VDocumentCellSources &sources)
    {
        m_cellSources = sources;
        m_ownSources = true;
    }
    // Told after an item made its version the active one (the dialog
    // updates its header).
    void SetActiveChangedHandler(std::function<void(int32_t version)> handler) { m_onActiveChanged = std::move(handler); }
    void NotifyActiveChanged(int32_t version)
    {
        if (m_onActiveChanged)
            m_onActiveChanged(version);
    }

    // Builds the tree from the versions (the answer of the version list).
    // NoVersions and Cycle build nothing; the caller tells the user. The
    // active version's node, when it got one, is selected.
    LoadResult Load(const QList<VVersionRecord> &versions);
    const QList<VVersionRecord> &Versions() const { return m_versions; }
    // Whether two versions name each other as parent, or one itself.
    static bool HasTwoCycle(const QList<VVersionRecord> &versions);
    // The parent of a version in the list; -1 when the list has none.
    static int32_t ParentOf(const QList<VVersionRecord> &versions, int32_t version);
    // The versions made from a version in the loaded list, in list order.
    QList<int32_t> Children(int32_t version) const { return m_children.value(version); }
    // The loaded list's entry of a version; null when it has none.
    const VVersionRecord *FindVersion(int32_t version) const
    {
        const auto at = m_versionIndex.constFind(version);
        return at == m_versionIndex.cend() ? nullptr : &m_versions[*at];
    }
    // The versions made from a version, in list order.
    static QList<int32_t> ChildrenOf(const QList<VVersionRecord> &versions, int32_t version);

    // Node building, called by the items. A version that already has a node
    // gets none: however the parent links are broken (a cycle of any
    // length), every walk over them ends.
    bool HasNodeFor(int32_t version) const { return m_noded.contains(version); }
    void ClaimVersion(int32_t version) { m_noded.insert(version); }
    VVersionTreeNode *InsertRootVersion(std::unique_ptr<VersionTreeInfoItem> item);
    VVersionTreeNode *InsertVersion(VVersionTreeNode *parent, bool addRow, std::unique_ptr<VersionTreeInfoItem> item);

    // Rows.
    int RowCount() const { return int(m_rows.size()); }
    VVersionTreeNode *NodeAt(int row) const;
    int32_t VersionNumberAt(int row) const;
    const std::vector<std::unique_ptr<VVersionTreeNode>> &Roots() const { return m_roots; }
    // The row of the node by walking the tree in display order; -1 when it
    // is not shown (or not in the tree).
    int GetRowOfNode(const VVersionTreeNode *node) const;
    void ReindexRows();

    // Shows the children of a collapsed node under its row; returns the last
    // row inserted, or the row itself when nothing was inserted.
    int Expand(VVersionTreeNode *node, int row);
    // Hides every shown descendant; expanded nodes below become collapsed.
    void Collapse(VVersionTreeNode *node);
    // Expands the node and everything below it; last: the last row inserted.
    void ExpandAll(VVersionTreeNode *node, int &last);
    // Expands a collapsed node or collapses an expanded one; the last row
    // inserted (or the row) is returned, -1 when the node has no children.
    int Toggle(VVersionTreeNode *node);
    // Removes the node, its rows and its descendants. When row > 0 the row now
    // at that index (or the last) becomes the one selected; returns it, or -1.
    int DeleteNode(VVersionTreeNode *node, int row);
    void ClearAll();
    // Rows for the roots only, in their order; every node collapsed.
    void RebuildRows();

    // Selection.
    int GetSelectedIndex() const;
    // Every selected row from the first selected one to the last, in order.
    QList<int> GetSelectedRows() const;
    void SelectOnly(int row);
    void SetSelected(int row, bool selected);
    void ClearSelection();

    // Sorts the roots and each node's children by a column of the version
    // items: kind 3 as numbers, kind 4 by the versions' times, else the
    // texts without case; direction 1 ascending, -1 descending. Then only
    // the roots are rows again.
    void Sort(int32_t columnId, int32_t kind, int direction);

private:
    void InsertChildRows(VVersionTreeNode *node, int at);
    void PrefetchRecords();
    void RemoveShownDescendants(VVersionTreeNode *node);
    void SortNodes(std::vector<std::unique_ptr<VVersionTreeNode>> &nodes, int32_t columnId, int32_t kind,
                   int direction);

    int32_t m_hDoc = 0;
    int32_t m_active = 0;
    int32_t m_marked = -1;
    RecordSource m_source;
    VItemList *m_itemList = nullptr;
    VDocumentCellSources m_cellSources;
    bool m_ownSources = false;
    std::function<void(int32_t)> m_onActiveChanged;
    QList<VVersionRecord> m_versions;
    QHash<int32_t, qsizetype> m_versionIndex;
    QHash<int32_t, QList<int32_t>> m_children;
    // Every version's record, read in one request when the tree is loaded;
    // each serves the first read of its version, later reads ask again.
    mutable QHash<int32_t, VDocumentRecord> m_fetched;
    QSet<int32_t> m_noded;
    std::vector<std::unique_ptr<VVersionTreeNode>> m_roots;
    std::vector<VVersionTreeNode *> m_rows;
};

// The sort of every versions list of the process, kept for its lifetime:
// the column (index, kind and id) and the direction. Each click turns the
// direction, whichever column it hits.
struct VVersionSortState
{
    int column = -1;
    int32_t kind = 0;
    int32_t columnId = 0;
    int direction = 0;

    static VVersionSortState &Shared();
    // Records the click and returns the new direction.
    int Click(int columnIndex, int32_t columnKind, int32_t id);
};
