/*
 * Turns local paths into the flat list of entries that stands for them, by way of a tree whose
 * items carry check marks. Build reads the disk into the tree with every item marked, and the
 * folder, file and kilobyte counters are kept in step with each later change of a mark. Collect
 * then flattens what is still marked. The constructor of VAddFilesResult drives the whole: a lone
 * existing file skips the tree, anything else is built, shown to the registered chooser if there
 * is one, and collected with its totals.
 */
#include "vaddfiles.h"

#include "vhooks.h"
#include "vstringtable.h"
#include "vwildcardmask.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace {

// The slot is made on the first call, so a chooser can be registered from another file's static
// initialiser whatever the order of initialisation.
VHookSlot<VAddFilesChooser> &ChooserSlot()
{
    static VHookSlot<VAddFilesChooser> slot;
    return slot;
}

// "*.*" stands for every file here, so a name without a dot, such as "README", passes it too.
bool IsAllMask(const QString &mask)
{
    return mask.isEmpty() || mask == QStringLiteral("*") || mask == QStringLiteral("*.*");
}

// Roots are sorted without regard to case. upper_bound puts an equal name behind the one already
// there, so a path given twice gives two roots, in the order given.
void InsertSorted(std::vector<std::unique_ptr<VAddFilesTree::Node>> &list, std::unique_ptr<VAddFilesTree::Node> node)
{
    auto at = std::upper_bound(list.begin(), list.end(), node, [](const auto &a, const auto &b) {
        return QString::compare(a->name, b->name, Qt::CaseInsensitive) < 0;
    });
    list.insert(at, std::move(node));
}

// Writes a folder as a bracketed run: "docs/" holding a.txt gives Folder "docs/", File "a.txt",
// FolderEnd "". Even an empty folder gets its closing entry, so the nesting can be followed from
// the flat list alone.
void CollectNode(const VAddFilesTree::Node &node, VAddFileList &list)
{
    if (!node.marked)
        return;
    if (node.type == VAddFileType::File) {
        list.append({node.name, VAddFileType::File, node.size});
        return;
    }
    list.append({node.name, VAddFileType::Folder, 0});
    for (const auto &child : node.children)
        CollectNode(*child, list);
    list.append({QString(), VAddFileType::FolderEnd, 0});
}

} // namespace

void VAddFilesTree::Build(const QStringList &paths, const QString &mask)
{
    m_roots.clear();
    m_missing.clear();
    m_folders = m_files = m_kb = 0;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.exists()) {
            m_missing.append(path);
            continue;
        }
        auto node = std::make_unique<Node>();
        node->name = path;
        if (info.isDir()) {
            node->type = VAddFileType::Folder;
            // The slash goes on the stored name only; the scan below works with the path as given.
            // MarkByMask has to strip it again before it can compare names.
            if (!node->name.endsWith(QLatin1Char('/')))
                node->name += QLatin1Char('/');
            QStringList inside;
            Scan(node.get(), path, mask, inside);
        } else {
            node->type = VAddFileType::File;
            node->size = info.size();
        }
        // Counted after the scan, so one call takes in the whole subtree, and before the move,
        // which leaves node empty.
        Count(node.get(), +1);
        InsertSorted(m_roots, std::move(node));
    }
}

// inside is the chain of canonical paths from the root down to this folder, not a list of all
// folders seen. Two sibling links to the same folder are therefore both scanned; only a way back
// to an ancestor is stopped.
void VAddFilesTree::Scan(Node *folder, const QString &path, const QString &mask, QStringList &inside)
{
    // A folder reached again through a link would repeat itself for ever.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // The canonical path is empty when the folder is gone. Either way the caller keeps the node,
    // just without children, and the chain is untouched because nothing was added yet.
    if (canonical.isEmpty() || inside.contains(canonical))
        return;
    inside.append(canonical);

    const QDir dir(path);
    const QFileInfoList folders =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &sub : folders) {
        // QDir::Hidden is asked for so that items hidden by an attribute are listed; it also
        // brings in dot names, which are dropped here.
        if (sub.fileName().startsWith(QLatin1Char('.')))
            continue;
        auto node = std::make_unique<Node>();
        node->name = sub.fileName();
        node->type = VAddFileType::Folder;
        node->parent = folder;
        Scan(node.get(), sub.filePath(), mask, inside);
        folder->children.push_back(std::move(node));
    }
    // In the order of their names, as the folders: the order the file system
    // keeps them in means nothing to the user, and it is the order in which
    // the documents are made.
    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : files) {
        if (file.fileName().startsWith(QLatin1Char('.')))
            continue;
        // The mask applies to files only, so a folder in which no file matches still stays in the
        // tree.
        if (!IsAllMask(mask) && !VWildcardMask::Match(mask, file.fileName()))
            continue;
        auto node = std::make_unique<Node>();
        node->name = file.fileName();
        node->type = VAddFileType::File;
        node->size = file.size();
        node->parent = folder;
        folder->children.push_back(std::move(node));
    }
    inside.removeLast();
}

// Every marked item counts, whatever its folders say: the counters show
// what the check marks show.
void VAddFilesTree::Count(const Node *node, int sign)
{
    if (node->marked) {
        if (node->type == VAddFileType::File) {
            m_files += sign;
            // Each file is rounded up before it is added: files of 1 and 1025 bytes count as 1 + 2
            // = 3 KB, not 2.
            m_kb = std::max<int64_t>(0, m_kb + sign * SizeInKb(node->size));
        } else {
            m_folders += sign;
        }
    }
    for (const auto &child : node->children)
        Count(child.get(), sign);
}

void VAddFilesTree::SetSubtree(Node *node, bool marked)
{
    node->marked = marked;
    for (const auto &child : node->children)
        SetSubtree(child.get(), marked);
}

void VAddFilesTree::SetMarked(Node *node, bool marked)
{
    if (!node || node->marked == marked)
        return;
    if (node->type == VAddFileType::File) {
        // Count passes over unmarked items, so just one of the two calls has an effect: the first
        // when the mark is taken away, the second when it is set.
        Count(node, -1);
        node->marked = marked;
        Count(node, +1);
        return;
    }
    // Take the old subtree out of the counters, set it, count it again.
    Count(node, -1);
    SetSubtree(node, marked);
    Count(node, +1);
}

int VAddFilesTree::MarkByMask(const QString &mask, bool marked)
{
    int changed = 0;
    std::function<void(Node *)> visit = [&](Node *node) {
        // A root holds a full path, and fileName() of "/home/docs/" is empty. cleanPath drops the
        // last slash first, so the mask is compared with "docs".
        const QString name = node->parent ? node->name : QFileInfo(QDir::cleanPath(node->name)).fileName();
        if (VWildcardMask::Match(mask, name) && node->marked != marked) {
            // The item alone: the mask decides for every item below too.
            if (node->type == VAddFileType::File) {
                SetMarked(node, marked);
            } else {
                // The counter is changed by hand because SetMarked on a folder would carry the new
                // state to everything below it.
                m_folders += marked ? 1 : -1;
                node->marked = marked;
            }
            ++changed;
        }
        for (const auto &child : node->children)
            visit(child.get());
    };
    for (const auto &root : m_roots)
        visit(root.get());
    return changed;
}

QString VAddFilesTree::SummaryText() const
{
    return FormatResString(63437, {qlonglong(m_folders), qlonglong(m_files), qlonglong(m_kb)});
}

VAddFileList VAddFilesTree::Collect() const
{
    VAddFileList list;
    for (const auto &root : m_roots)
        CollectNode(*root, list);
    list.append({kAddFilesListEnd, VAddFileType::ListEnd, 0});
    return list;
}

void SetAddFilesChooser(VAddFilesChooser chooser)
{
    ChooserSlot().Set(std::move(chooser));
}

// IsDone stays false and the list empty when no path is given, when none of them exists, or when
// the chooser answers false.
VAddFilesResult::VAddFilesResult(const QStringList &paths, VAddFileList &list, const QString &mask)
{
    list.clear();
    if (paths.isEmpty())
        return;
    if (paths.size() == 1) {
        const QFileInfo info(paths.first());
        // A single file is taken whatever the mask says. A single path that does not exist goes on
        // to the tree, which then has no roots.
        if (info.exists() && !info.isDir()) {
            list.append({paths.first(), VAddFileType::File, info.size()});
            list.append({kAddFilesListEnd, VAddFileType::ListEnd, 0});
            m_files = 1;
            m_kb = SizeInKb(info.size());
            m_done = 1;
            return;
        }
    }
    VAddFilesTree tree;
    tree.Build(paths, mask);
    if (tree.Roots().empty())
        return;
    const VAddFilesChooser chooser = ChooserSlot().Get();
    if (chooser && !chooser(tree))
        return;
    list = tree.Collect();
    m_done = 1;
    m_files = int32_t(tree.MarkedFiles());
    m_folders = int32_t(tree.MarkedFolders());
    m_kb = tree.MarkedKb();
}
