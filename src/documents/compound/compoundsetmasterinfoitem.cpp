#include "compoundsetmasterinfoitem.h"

#include "vstringtable.h"

#include <algorithm>

namespace {

constexpr int kViewCommand = 32815;

} // namespace

CompoundSetMasterInfoItem::~CompoundSetMasterInfoItem() = default;

VTreeNode CompoundSetMasterInfoItem::Init(VItemTree *tree, VTreeNode parent, int32_t hDoc, const QString &path)
{
    if (!tree || path.isEmpty())
        return 0;
    m_hDoc = hDoc;
    // The entries' paths separate their directories by "\"; a path typed
    // with "/" names its file the same way.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return TreeInfoItem::InsertIntoTree(tree, parent, path.mid(slash + 1));
}

int CompoundSetMasterInfoItem::FillTreeMenu(VItemMenu &menu)
{
    menu.items.append(VMenuNode::Command(LoadResString(64119), kViewCommand));
    return 1;
}
