#pragma once

#include "infoitem.h"
#include "vdocumentrecord.h"
#include "vfolderrecords.h"

class VAdminItemTree;

// The archive's folders, and optionally their documents, as nodes of the
// administration tree in its folder mode: what the folder or document
// picker shows. Every node answers the object reference it stands for.

// A folder node. Its children are read from the server the first time it is
// expanded: its sub-folders and, unless folders only are shown, its documents.
class VFolderTreeItem : public TreeInfoItem
{
public:
    ~VFolderTreeItem() override;

    int FillTreeMenu(VItemMenu &menu) override;
    int GetImageIndex() override;
    int LoadChildren() override;
    QString GetClassName() const override { return QStringLiteral("VFolderTreeItem"); }
    int Rename(const QString &text) override;
    int CreateChild(const QString *name) override;
    int RefreshNode() override;
    void SaveExpandedState(QStringList &texts) override;
    void RestoreExpandedState(const QStringList &texts) override;
    int GetObjectReference(QString &text) override;

    // Inserts the node last under the parent; 0 when there is no tree.
    VTreeNode InsertNode(const VFolderRecord &record, VAdminItemTree *tree, VTreeNode parent, int foldersOnly);
    // Whether the node gets an expand button: it counts sub-folders, or
    // documents when documents are shown.
    bool HasChildrenToShow() const;
    const VFolderRecord &Record() const { return m_record; }

private:
    VAdminItemTree *AdminTree() const;

    VFolderRecord m_record;
    int m_foldersOnly = 0;
};

// A document node: it never expands.
class VDocumentTreeItem : public TreeInfoItem
{
public:
    ~VDocumentTreeItem() override;

    int FillTreeMenu(VItemMenu &menu) override;
    int GetImageIndex() override { return -1; }
    QString GetClassName() const override { return QStringLiteral("VDocumentTreeItem"); }
    VDocumentRecord *GetDocumentRecord() override { return &m_record; }
    int GetObjectReference(QString &text) override;

    VTreeNode InsertNode(const VDocumentRecord &record, VAdminItemTree *tree, VTreeNode parent);

private:
    VDocumentRecord m_record;
};

// Makes the starting folders under the tree's root: the archive's root
// folder, then the user's personal folder; one that cannot be read is left
// out without a word. Answers the number of folders made.
int FillFolderPickerRoots(VAdminItemTree *tree, int foldersOnly);

// The commands of the picker's nodes.
namespace VPickerCmd {
inline constexpr int View = 32831;
inline constexpr int DocumentProperties = 32861;
} // namespace VPickerCmd
