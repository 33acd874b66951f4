#pragma once

#include "infoitem.h"

#include <QString>

#include <cstdint>

// A document node of the tree in which the user picks the master of a
// compound document: it knows its document and offers to view it.
class CompoundSetMasterInfoItem : public TreeInfoItem
{
public:
    CompoundSetMasterInfoItem() = default;
    ~CompoundSetMasterInfoItem() override;

    // Inserts the node under the parent, sorted among its siblings, with the
    // last component of the path (the file name and extension) as its text.
    // 0 without a tree or a path.
    VTreeNode Init(VItemTree *tree, VTreeNode parent, int32_t hDoc, const QString &path);

    int FillTreeMenu(VItemMenu &menu) override;
    QString GetClassName() const override { return QStringLiteral("CompoundSetMasterInfoItem"); }
    // The node's document handle: the tree views and picks the document by it.
    const int32_t *GetCompoundData() override { return &m_hDoc; }

    int32_t Document() const { return m_hDoc; }

private:
    int32_t m_hDoc = 0;
};
