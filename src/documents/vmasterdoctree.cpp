/*
 * Builds a tree of directories and documents from backslash-separated paths and links documents
 * under one chosen as their master. Fill replaces the tree, and NodeAt follows a list of indexes,
 * one per level, to a node. SetMasterDocument takes such a list, collects the documents in the
 * chosen one's directory and below, and runs its questions and tests before it adds the first
 * link.
 */
#include "vmasterdoctree.h"

#include "vaskuser.h"
#include "vcompoundlinks.h"
#include "vdocumentrecord.h"
#include "vfolderrecords.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vstringtable.h"

#include <algorithm>

namespace {

// Sorted insertion: after the last sibling whose text does not come later.
VMasterDocNode &InsertSorted(std::vector<VMasterDocNode> &siblings, VMasterDocNode node)
{
    auto at = siblings.begin();
    while (at != siblings.end() && at->text.compare(node.text, Qt::CaseInsensitive) <= 0)
        ++at;
    // The reference points into the vector and holds only until the next insertion among the same
    // siblings.
    return *siblings.insert(at, std::move(node));
}

// Depth first below a node: every document with its directory path from
// where the walk began, each directory name followed by "\".
void CollectCandidates(const std::vector<VMasterDocNode> &nodes, const QString &path, QList<VCompoundLink> &links)
{
    for (const VMasterDocNode &node : nodes) {
        if (node.document) {
            VCompoundLink link;
            link.SetHPart(node.hDoc);
            link.SetRelativeFolder(path);
            link.SetFileName(node.text);
            links.append(link);
        } else {
            CollectCandidates(node.children, path + node.text + QLatin1Char('\\'), links);
        }
    }
}

struct BusyScope
{
    // Only a reference is kept, so the function must outlive the scope. The destructor reports
    // false on each way out, early returns included.
    explicit BusyScope(const std::function<void(bool)> &busy) : m_busy(busy)
    {
        if (m_busy)
            m_busy(true);
    }
    ~BusyScope()
    {
        if (m_busy)
            m_busy(false);
    }
    const std::function<void(bool)> &m_busy;
};

} // namespace

void VMasterDocTree::Fill(const VMasterDocEntryArray &entries)
{
    m_top.clear();
    m_entryCount = int(entries.size());
    for (const VMasterDocEntry &entry : entries) {
        // Each entry starts again at the top. Within one entry, insertions go only into the
        // current level before the walk moves below it, so the pointer stays valid.
        std::vector<VMasterDocNode> *level = &m_top;
        QString rest = entry.path;
        for (;;) {
            // For "X\\Y\a" the names cut off are X, an empty one that is skipped, and Y; the
            // remaining "a" becomes the document under Y.
            const qsizetype separator = rest.indexOf(QLatin1Char('\\'));
            if (separator < 0) {
                if (!rest.isEmpty())
                    InsertSorted(*level, VMasterDocNode{rest, entry.hDoc, true, {}, entry.edition});
                break;
            }
            const QString name = rest.left(separator);
            rest = rest.mid(separator + 1);
            if (name.isEmpty())
                continue;
            // Directory names that differ only in case share one node.
            auto found = std::find_if(level->begin(), level->end(), [&](const VMasterDocNode &node) {
                // A document never serves as a directory, so both may stand side by side under the
                // same name.
                return !node.document && node.text.compare(name, Qt::CaseInsensitive) == 0;
            });
            level = found != level->end() ? &found->children
                                          : &InsertSorted(*level, VMasterDocNode{name, 0, false, {}}).children;
        }
    }
}

const VMasterDocNode *VMasterDocTree::NodeAt(const QList<int> &indexes) const
{
    const std::vector<VMasterDocNode> *level = &m_top;
    // An empty list gives null. So does an index below a document, as its children are empty.
    const VMasterDocNode *node = nullptr;
    for (const int index : indexes) {
        if (index < 0 || size_t(index) >= level->size())
            return nullptr;
        node = &(*level)[size_t(index)];
        level = &node->children;
    }
    return node;
}

int SetMasterDocument(VServerSession &session, const VMasterDocTree &tree, const QList<int> &selected,
                      const std::function<void(bool)> &busy)
{
    const VMasterDocNode *node = tree.NodeAt(selected);
    if (!node || !node->document) {
        AskUser(LoadResString(63806), QString(), VMB::Ok);
        return 0;
    }
    const int32_t master = node->hDoc;
    VDocumentRecord record;
    VRequestStatus status;
    if (!session.GetDocumentInfo(master, 0, record, status)) {
        AskUser(status.GetText(), QString(), VMB::Ok | VMB::IconHand);
        return 0;
    }
    if (!record.GetWorkingDir().isEmpty()) {
        AskUser(LoadResString(63966), QString(), VMB::Ok | VMB::IconHand);
        return 0;
    }

    // The candidates: the master's directory and everything below it, with
    // paths relative to that directory.
    QList<VCompoundLink> candidates;
    // A document at the top level has no parent node; NodeAt would return null for the shortened
    // list.
    if (selected.size() == 1) {
        CollectCandidates(tree.TopLevel(), QString(), candidates);
    } else {
        const VMasterDocNode *parent = tree.NodeAt(selected.mid(0, selected.size() - 1));
        CollectCandidates(parent->children, QString(), candidates);
    }
    // With 5 entries in the tree and 3 documents collected here, the user must agree to go on.
    if (candidates.size() != tree.EntryCount() &&
        AskUser(LoadResString(63802), QString(), VMB::YesNo) != VMB::IdYes)
        return 0;

    BusyScope scope(busy);
    for (VCompoundLink &candidate : candidates)
        candidate.SetHMaster(master);
    // Every link is tested before the first one is made.
    for (const VCompoundLink &candidate : candidates) {
        // The walk over its directory finds the master too, and it must not be linked to itself.
        if (candidate.GetHPart() == master)
            continue;
        if (IsCyclicLink(session, candidate)) {
            AskUser(LoadResString(64068), QString(), VMB::Ok | VMB::IconHand);
            return 0;
        }
    }
    for (const VCompoundLink &candidate : candidates) {
        if (candidate.GetHPart() == master)
            continue;
        // The first failure ends the loop. Nothing here takes back the links added before it, so a
        // result of 0 does not mean that nothing changed.
        if (!session.AddSubordinateDocument(candidate, status)) {
            AskUser(status.GetText(), QString(), VMB::Ok);
            return 0;
        }
    }
    return 1;
}
