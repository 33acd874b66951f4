/*
 * Holds one document's versions as a tree of nodes and, in m_rows, as the flat list of the nodes
 * now shown, top to bottom. Parents own their children, while m_rows only points at them, so a
 * node must leave m_rows before it is destroyed. Load indexes the raw version list, checks it and
 * builds the main line from the active version; expanding and collapsing then move child rows in
 * and out. A shown node's row is its index in m_rows and a hidden node's is -1, which ReindexRows
 * restores after rows have moved.
 */
#include "vversiontree.h"

#include "versiontreeinfoitem.h"
#include "vclientcontext.h"
#include "vdocumentrecord.h"
#include "vserversession.h"

#include <algorithm>

VVersionTreeNode::VVersionTreeNode() = default;
VVersionTreeNode::~VVersionTreeNode() = default;

int32_t VVersionTreeNode::Version() const
{
    return item ? item->GetVersionNumber() : -1;
}

VVersionTree::VVersionTree() = default;

VVersionTree::~VVersionTree()
{
    ClearAll();
}

// Only the two numbers change; rows of the previous document stay until the next Load or ClearAll.
void VVersionTree::SetDocument(int32_t hDoc, int32_t activeVersion)
{
    m_hDoc = hDoc;
    m_active = activeVersion;
}

// Tries the record source that was set, then the prefetched records, then the server.
bool VVersionTree::ReadRecord(int32_t version, VDocumentRecord &record, VRequestStatus &status) const
{
    if (m_source)
        return m_source(version, record, status);
    if (const auto fetched = m_fetched.constFind(version); fetched != m_fetched.cend()) {
        record = *fetched;
        // A prefetched record is handed out once, after being copied; a second read of the same
        // version goes to the server and gets its present state.
        m_fetched.erase(fetched);
        return true;
    }
    VServerSession *session = VClientContext::CurrentSession();
    if (!session) {
        status.Set(-1, QStringLiteral("Нет соединения с сервером."));
        return false;
    }
    return session->GetDocumentInfo(m_hDoc, version, record, status);
}

// Finds a version that is its own parent and a pair such as 3 made from 5 and 5 made from 3. A
// ring of three, 2 to 3 to 4 to 2, is not found here.
bool VVersionTree::HasTwoCycle(const QList<VVersionRecord> &versions)
{
    QHash<int32_t, int32_t> parents;
    parents.reserve(versions.size());
    for (const VVersionRecord &r : versions)
        parents.insert(r.GetVersion(), r.GetParentVersion());
    for (const VVersionRecord &r : versions) {
        const int32_t parent = r.GetParentVersion();
        if (parent == r.GetVersion())
            return true;
        const auto grand = parents.constFind(parent);
        if (grand != parents.cend() && *grand == r.GetVersion())
            return true;
    }
    return false;
}

// Returns -1 for a version not in the list, which keeps it apart from a listed version whose
// parent is 0.
int32_t VVersionTree::ParentOf(const QList<VVersionRecord> &versions, int32_t version)
{
    for (const VVersionRecord &r : versions) {
        if (r.GetVersion() == version)
            return r.GetParentVersion();
    }
    return -1;
}

QList<int32_t> VVersionTree::ChildrenOf(const QList<VVersionRecord> &versions, int32_t version)
{
    QList<int32_t> children;
    for (const VVersionRecord &r : versions) {
        if (r.GetParentVersion() == version)
            children.append(r.GetVersion());
    }
    return children;
}

// Gets the records in one request, so that ReadRecord need not ask the server once per node. A
// record source that was set makes this needless.
void VVersionTree::PrefetchRecords()
{
    VServerSession *session = m_source ? nullptr : VClientContext::CurrentSession();
    if (!session || m_versions.isEmpty())
        return;
    // Without the answer every version is read on its own as its node is made.
    QList<VDocumentRecord> records;
    VRequestStatus status;
    if (!session->GetVersionDocuments(m_hDoc, records, status))
        return;
    m_fetched.reserve(records.size());
    for (const VDocumentRecord &record : records)
        m_fetched.insert(record.GetVersion(), record);
}

VVersionTree::LoadResult VVersionTree::Load(const QList<VVersionRecord> &versions)
{
    ClearAll();
    m_versions = versions;
    // ClearAll does not touch these maps, and children of the previous load would otherwise mix
    // with the new ones.
    m_versionIndex.clear();
    m_children.clear();
    m_fetched.clear();
    for (qsizetype i = 0; i < m_versions.size(); ++i) {
        const VVersionRecord &r = m_versions[i];
        m_versionIndex.insert(r.GetVersion(), i);
        m_children[r.GetParentVersion()].append(r.GetVersion());
    }
    PrefetchRecords();
    if (!m_ownSources)
        m_cellSources = VDocumentCellSources::FromContext();
    if (versions.isEmpty())
        return LoadResult::NoVersions;
    // Checked before the first node is made, so a refused list leaves the tree without rows.
    if (HasTwoCycle(versions))
        return LoadResult::Cycle;
    // The main line: the active version, the one it was made from, and so on
    // down to the first. Longer cycles pass the check above; the walk stops
    // at the first version it meets again.
    QSet<int32_t> walked;
    // With 7 active, made from 4, made from 1 whose parent is 0, the walk visits 7, 4 and 1 and
    // passes 0, 7 and 4 as mainChild.
    VVersionTreeNode *activeNode = nullptr;
    int32_t version = m_active;
    int32_t mainChild = 0;
    while (!walked.contains(version)) {
        walked.insert(version);
        VVersionTreeNode *node = VersionTreeInfoItem::CreateNode(*this, nullptr, version, mainChild);
        if (node && version == m_active)
            activeNode = node;
        mainChild = version;
        // A parent missing from the list yields -1 and ends the walk, as does 0, the parent of a
        // first version.
        const VVersionRecord *entry = FindVersion(version);
        version = entry ? entry->GetParentVersion() : -1;
        if (version == 0 || version == -1)
            break;
    }
    ClearSelection();
    // If no node could be made for the active version, nothing is selected.
    if (activeNode && activeNode->row >= 0)
        SelectOnly(activeNode->row);
    return LoadResult::Loaded;
}

// The new root becomes the last row. The raw pointer is taken before the node is moved into
// m_roots, which owns it from then on.
VVersionTreeNode *VVersionTree::InsertRootVersion(std::unique_ptr<VersionTreeInfoItem> item)
{
    auto node = std::make_unique<VVersionTreeNode>();
    node->item = std::move(item);
    node->level = 0;
    node->row = int(m_rows.size());
    VVersionTreeNode *raw = node.get();
    m_roots.push_back(std::move(node));
    m_rows.push_back(raw);
    return raw;
}

// With addRow the row goes to the end of m_rows, so the order is right only while the parent's
// branch is the last one shown. A null parent inserts nothing, and the item passed in is
// destroyed.
VVersionTreeNode *VVersionTree::InsertVersion(VVersionTreeNode *parent, bool addRow,
                                              std::unique_ptr<VersionTreeInfoItem> item)
{
    if (!parent)
        return nullptr;
    auto node = std::make_unique<VVersionTreeNode>();
    node->item = std::move(item);
    node->parent = parent;
    node->level = parent->level + 1;
    VVersionTreeNode *raw = node.get();
    parent->children.push_back(std::move(node));
    if (addRow) {
        raw->row = int(m_rows.size());
        m_rows.push_back(raw);
    } else {
        // A child without a row marks its parent collapsed, which is what Expand requires before
        // it will add the rows.
        raw->row = -1;
        parent->collapsed = true;
    }
    return raw;
}

// Any row out of range gives null, -1 included, so the result of GetSelectedIndex can be passed in
// unchecked.
VVersionTreeNode *VVersionTree::NodeAt(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)] : nullptr;
}

int32_t VVersionTree::VersionNumberAt(int row) const
{
    const VVersionTreeNode *node = NodeAt(row);
    if (!node || !node->item)
        return -1;
    return node->item->GetVersionNumber();
}

namespace {

// Counts the nodes shown before the wanted one, parents before children. With A expanded over B
// and C and followed by D, looking for D counts A, B and C and gives 3. On false, row has moved
// past this whole branch, so the caller can go on counting.
bool FindRow(const std::vector<std::unique_ptr<VVersionTreeNode>> &nodes, const VVersionTreeNode *wanted, int &row)
{
    for (const auto &node : nodes) {
        if (node.get() == wanted)
            return true;
        ++row;
        if (!node->collapsed && FindRow(node->children, wanted, row))
            return true;
    }
    return false;
}

} // namespace

// Worked out from the tree itself and not from the node's row field; a node under a collapsed
// parent is not reached and gives -1.
int VVersionTree::GetRowOfNode(const VVersionTreeNode *node) const
{
    int row = 0;
    if (!node || !FindRow(m_roots, node, row))
        return -1;
    return row;
}

void VVersionTree::ReindexRows()
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i]->row = int(i);
}

// Adds only the direct children and leaves the row numbers stale, so the caller must call
// ReindexRows.
void VVersionTree::InsertChildRows(VVersionTreeNode *node, int at)
{
    std::vector<VVersionTreeNode *> shown;
    shown.reserve(node->children.size());
    for (const auto &child : node->children)
        shown.push_back(child.get());
    m_rows.insert(m_rows.begin() + at, shown.begin(), shown.end());
}

// Returns the row of the last child added: row 2 with three children fills rows 3 to 5 and gives
// 5. When there is nothing to expand, the row comes back unchanged.
int VVersionTree::Expand(VVersionTreeNode *node, int row)
{
    if (!node || !node->HasChildren() || !node->collapsed || row < 0 || row >= RowCount())
        return row;
    node->collapsed = false;
    InsertChildRows(node, row + 1);
    ReindexRows();
    return row + int(node->children.size());
}

void VVersionTree::RemoveShownDescendants(VVersionTreeNode *node)
{
    for (const auto &child : node->children) {
        if (!child->collapsed)
            RemoveShownDescendants(child.get());
        if (child->row >= 0) {
            // Searched by pointer, because the row numbers are out of date from the first erase
            // until the caller reindexes.
            const auto at = std::find(m_rows.begin(), m_rows.end(), child.get());
            if (at != m_rows.end())
                m_rows.erase(at);
        }
        child->row = -1;
        // ClearSelection goes through shown rows only, so a mark left on a hidden node would come
        // back when it is shown again.
        child->selected = false;
        // Nested levels close as well, in step with Expand, which brings back just one level.
        if (child->HasChildren())
            child->collapsed = true;
    }
}

void VVersionTree::Collapse(VVersionTreeNode *node)
{
    if (!node || !node->HasChildren())
        return;
    if (!node->collapsed)
        RemoveShownDescendants(node);
    node->collapsed = true;
    ReindexRows();
}

void VVersionTree::ExpandAll(VVersionTreeNode *node, int &last)
{
    if (!node || !node->HasChildren())
        return;
    // Expand renumbers the rows before the children are visited, so each child's row is current
    // when its turn comes. A node without children leaves last as it was.
    last = Expand(node, node->row);
    for (const auto &child : node->children)
        ExpandAll(child.get(), last);
}

// Gives the last child's row after expanding, the node's own row after collapsing, and -1 for a
// node that has no children or is not shown.
int VVersionTree::Toggle(VVersionTreeNode *node)
{
    if (!node || !node->HasChildren() || node->row < 0)
        return -1;
    if (node->collapsed)
        return Expand(node, node->row);
    Collapse(node);
    return node->row;
}

int VVersionTree::DeleteNode(VVersionTreeNode *node, int row)
{
    if (!node)
        return -1;
    // The descendants are destroyed together with the node below, so their pointers must leave
    // m_rows first.
    if (!node->collapsed)
        RemoveShownDescendants(node);
    const auto at = std::find(m_rows.begin(), m_rows.end(), node);
    if (at != m_rows.end())
        m_rows.erase(at);
    auto &siblings = node->parent ? node->parent->children : m_roots;
    const auto own = std::find_if(siblings.begin(), siblings.end(), [node](const auto &n) { return n.get() == node; });
    if (own != siblings.end())
        siblings.erase(own);
    ReindexRows();
    if (row <= 0 || m_rows.empty())
        return -1;
    // The row that moved up is selected, or the new last one: deleting a leaf at row 4 of five
    // leaves four rows and selects 3.
    const int selected = std::min(row, RowCount() - 1);
    SelectOnly(selected);
    return selected;
}

void VVersionTree::ClearAll()
{
    // The rows go first, as they only point at nodes about to be destroyed. The version list, the
    // document and the active version are kept.
    m_rows.clear();
    // Children first, so no item outlives the node it points to.
    while (!m_roots.empty())
        m_roots.pop_back();
    m_noded.clear();
}

// Leaves just the roots shown and closes every branch. Selection marks are dropped below the
// roots, while the roots keep theirs.
void VVersionTree::RebuildRows()
{
    // A std::function, because a plain lambda cannot call itself by its own name.
    std::function<void(VVersionTreeNode *)> hide = [&hide](VVersionTreeNode *node) {
        for (const auto &child : node->children) {
            child->row = -1;
            child->selected = false;
            hide(child.get());
        }
        if (node->HasChildren())
            node->collapsed = true;
    };
    m_rows.clear();
    for (const auto &root : m_roots) {
        hide(root.get());
        m_rows.push_back(root.get());
    }
    ReindexRows();
}

int VVersionTree::GetSelectedIndex() const
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i]->selected)
            return int(i);
    }
    return -1;
}

QList<int> VVersionTree::GetSelectedRows() const
{
    QList<int> rows;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i]->selected)
            rows.append(int(i));
    }
    return rows;
}

// A row out of range only clears the selection.
void VVersionTree::SelectOnly(int row)
{
    ClearSelection();
    SetSelected(row, true);
}

void VVersionTree::SetSelected(int row, bool selected)
{
    if (VVersionTreeNode *node = NodeAt(row))
        node->selected = selected;
}

void VVersionTree::ClearSelection()
{
    for (VVersionTreeNode *node : m_rows)
        node->selected = false;
}

namespace {

// Reads the first number in a text, skipping blanks between its digits and stopping at any other
// character after them: "1 234 KB" gives 1234, "12,5" gives 12, and a text without digits gives 0.
int64_t NumberOf(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit() || (c == u'-' && digits.isEmpty()))
            digits.append(c);
        else if (!c.isSpace() && c != QChar(0xA0) && !digits.isEmpty())
            break;
    }
    return digits.toLongLong();
}

// Brings a 64-bit difference down to -1, 0 or 1; cut to an int instead, 4294967296 would turn into
// 0, that is, equal.
int Sign(int64_t value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

} // namespace

void VVersionTree::SortNodes(std::vector<std::unique_ptr<VVersionTreeNode>> &nodes, int32_t columnId, int32_t kind,
                             int direction)
{
    auto compare = [columnId, kind](VVersionTreeNode *a, VVersionTreeNode *b) -> int {
        if (!a->item || !b->item)
            return 0;
        const QString textA = a->item->GetColumnText(columnId);
        const QString textB = b->item->GetColumnText(columnId);
        if (kind == 3)
            return Sign(NumberOf(textA) - NumberOf(textB));
        // Times are compared only when both items have one; otherwise the texts decide.
        if (kind == 4) {
            int64_t timeA = 0;
            int64_t timeB = 0;
            if (a->item->GetVersionTime(timeA) && b->item->GetVersionTime(timeB))
                return Sign(timeA - timeB);
        }
        return Sign(QString::compare(textA, textB, Qt::CaseInsensitive));
    };
    // Direction -1 turns the sign: 5 against 3 compares as 1, becomes -1, and 5 goes first. Equal
    // nodes give 0 either way and, the sort being stable, keep their order.
    std::stable_sort(nodes.begin(), nodes.end(), [&](const auto &a, const auto &b) {
        return compare(a.get(), b.get()) * direction < 0;
    });
    // Only siblings are sorted among themselves, so no version leaves its parent.
    for (auto &node : nodes)
        SortNodes(node->children, columnId, kind, direction);
}

void VVersionTree::Sort(int32_t columnId, int32_t kind, int direction)
{
    SortNodes(m_roots, columnId, kind, direction == 0 ? 1 : direction);
    // Sorting reorders the owning lists but not m_rows, so the rows are built again, with all
    // branches collapsed. A direction of 0 was taken as ascending.
    RebuildRows();
}

// One state for the whole program, created at the first call, so the order chosen in one list is
// there for the next.
VVersionSortState &VVersionSortState::Shared()
{
    static VVersionSortState state;
    return state;
}

// The direction turns at each click, whichever column it falls on: 1 becomes -1, and any other
// value becomes 1.
int VVersionSortState::Click(int columnIndex, int32_t columnKind, int32_t id)
{
    column = columnIndex;
    kind = columnKind;
    columnId = id;
    direction = direction == 1 ? -1 : 1;
    return direction;
}
