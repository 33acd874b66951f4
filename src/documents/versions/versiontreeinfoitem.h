#pragma once

#include "documentlistinfoitem.h"
#include "vfolderrecords.h"

#include <QList>
#include <QString>

#include <cstdint>

class VVersionTree;
struct VVersionTreeNode;

// One version of a document in the versions list: its record as the server
// gives it for that version, the row's texts and marks, the nodes of its
// sub-versions, and the version commands (make active, delete, open).
class VersionTreeInfoItem : public DocumentListInfoItem
{
public:
    // The column set of the versions list: 32 columns, 6 of them shown.
    static constexpr int kColumnCount = 32;
    // The string ids of the columns' titles, in set order.
    static constexpr int32_t kTitleStringBase = 61850;
    static void RegisterColumnTitles();

    VersionTreeInfoItem() = default;
    ~VersionTreeInfoItem() override;

    QString GetClassName() const override { return QStringLiteral("VersionTreeInfoItem"); }
    int FillTreeMenu(VItemMenu &menu) override;
    int Delete() override;
    QString GetDeleteQuestion() override;
    int HasDefaultAction() override { return 1; }
    int DoDefaultAction() override;
    int GetImageIndex() override;
    int LoadChildren() override;
    int Invalidate() override;
    int MakeActiveVersion() override;
    int QueryActiveVersion() override;
    int GetVersionState() override { return m_version; }
    int SetupColumns(ListColumns &columns) override;
    QString GetColumnText(int32_t columnId) override;
    int GetVersionTime(int64_t &time) override;

    // Keeps the tree, the parent node and the version and reads the
    // version's record; 0 (after telling the user) when it cannot be read.
    int Init(VVersionTree *tree, VVersionTreeNode *parent, int32_t version);
    // Makes the node of a version under parent (null: a root) with its
    // sub-versions; null when the version's record cannot be read or the
    // version already has a node.
    static VVersionTreeNode *CreateNode(VVersionTree &tree, VVersionTreeNode *parent, int32_t version,
                                        int32_t chainChild);

    int32_t GetVersionNumber() const { return m_record.GetVersion(); }
    bool IsActive() const { return m_bold != 0; }
    bool IsMarked() const { return m_grey != 0; }
    VVersionTreeNode *Node() const { return m_treeNode; }
    const QString &Comment() const { return m_comment; }

    // The first line of a comment: line breaks before any text vanish, and
    // "..." stands for the lines after the first.
    static QString CommentFirstLine(const QString &comment);
    // The caption of a column of the set ("Автор" of "Автор@Автор документа").
    static QString ColumnTitle(int32_t columnId);
    static QString ColumnTooltip(int32_t columnId);

private:
    QString BuildNodeText();
    QString CellText(int32_t columnId);

    VVersionTree *m_tree = nullptr;
    VVersionTreeNode *m_parentVersionNode = nullptr;
    VVersionTreeNode *m_treeNode = nullptr;
    int32_t m_version = 0;
    int32_t m_chainChild = 0;
    QString m_comment;
};
