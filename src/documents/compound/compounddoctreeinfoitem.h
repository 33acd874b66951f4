#pragma once

#include "infoitem.h"
#include "vfolderrecords.h"

#include <QString>

#include <cstdint>
#include <memory>

class VDocumentRecord;

// A node of the structure tree of a compound document: one document, the
// document it is linked under (-1 for the master at the root) and the path
// from the top of the structure. The node reads its record once, when it is
// inserted; removing the node's link is the only change it makes on the
// server.
class CompoundDocTreeInfoItem : public TreeInfoItem
{
public:
    // The tree's style bit: nodes carry check marks.
    static constexpr int kStyleCheckMarks = 0x4;
    static constexpr int32_t kNoMaster = -1;

    CompoundDocTreeInfoItem();
    ~CompoundDocTreeInfoItem() override;

    // Reads the document's record (through the shared record cache) and
    // appends the node after the parent's last child: the text is the
    // document's name with its extension, whatever the list shows; the path
    // is the prefix followed by that text. 0, and no node, without a tree or
    // a record (the failure was shown).
    VTreeNode InsertIntoTree(VItemTree *tree, VTreeNode parent, int32_t hDoc, int style, const QString &prefix,
                             int master, int32_t linkedUnder);

    int FillTreeMenu(VItemMenu &menu) override;
    // Removes the link between the node's document and the one it is
    // linked under (request 241); 0 for the master or after a failure,
    // which was shown.
    int Delete() override;
    QString GetDeleteQuestion() override;
    QString GetFinalDeleteQuestion() override;
    int HasDefaultAction() override { return 1; }
    // Opens the document for viewing; 2 when it opened.
    int DoDefaultAction() override;
    // The tree inserts the children itself.
    int LoadChildren() override { return 1; }
    QString GetClassName() const override { return QStringLiteral("CompoundDocTreeInfoItem"); }
    int IsUndeletable() override { return m_master; }
    // The node's document handle.
    const int32_t *GetCompoundData() override { return &m_hDoc; }
    // The node's part: its document with the prefix and its file name.
    const VCompoundLink *GetCompoundPart() override { return &m_part; }
    VDocumentRecord *GetDocumentRecord() override { return m_record.get(); }
    // The link that put the node here: linked-under document, document,
    // prefix, file name; 1.
    int GetCompoundLinkRecord(VCompoundLink &link) override;

    int32_t Document() const { return m_hDoc; }
    int32_t LinkedUnder() const { return m_linkedUnder; }
    bool IsMaster() const { return m_master != 0; }
    const QString &Prefix() const { return m_prefix; }
    // The prefix followed by the file name.
    QString PartPath() const { return m_part.GetRelativeFolder() + m_part.GetFileName(); }
    int Style() const { return m_further; }
    // Sets the check mark; the tree shows it.
    void SetChecked(bool checked) { m_checked = checked ? 1 : 0; }
    bool IsChecked() const { return m_checked != 0; }

private:
    int32_t m_hDoc = 0;
    int32_t m_linkedUnder = kNoMaster;
    std::unique_ptr<VDocumentRecord> m_record;
    VCompoundLink m_part;
    QString m_prefix;
    int m_master = 0;
};
