#pragma once

#include "vaddfiles.h"
#include "vhelpdialog.h"

#include <QHash>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QRadioButton;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;
class VHistoryComboBox;

// "Добавление файлов": the tree of the paths with check marks, the mask
// to mark and unmark by, and the running count of what is marked.
class VDlgAddFiles : public VHelpDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 492;
    enum : int { kTreeId = 3689, kSummaryId = 3690, kMaskId = 3691, kMarkId = 3053, kUnmarkId = 3730 };

    // The tree is the caller's; the dialog changes its marks.
    explicit VDlgAddFiles(VAddFilesTree &tree, QWidget *parent = nullptr);
    ~VDlgAddFiles() override;

    QTreeWidget *Tree() const { return m_view; }
    QTreeWidgetItem *ItemOf(const VAddFilesTree::Node *node) const;

protected:
    void OnInitDialog() override;

private:
    QTreeWidgetItem *AddItem(QTreeWidgetItem *parent, VAddFilesTree::Node *node);
    void OnItemChanged(QTreeWidgetItem *item, int column);
    void OnMask(bool mark);
    // Shows the marks of the model on the items below item (all when null).
    void SyncChecks(QTreeWidgetItem *item);
    void UpdateSummary();

    VAddFilesTree &m_tree;
    QTreeWidget *m_view = nullptr;
    QLabel *m_summary = nullptr;
    VHistoryComboBox *m_mask = nullptr;
    QHash<QTreeWidgetItem *, VAddFilesTree::Node *> m_nodes;
    bool m_syncing = false;
};

// "Добавление документов в архив": how several added files are registered.
class VDlgAddDocuments : public VHelpDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 412;
    enum : int {
        kInternalId = 1020,
        kIncomingId = 1021,
        kOutgoingId = 3520,
        kFileDateId = 3227,
        kUserDateId = 3228,
        kDocKindId = 3270,
        kDateId = 3219,
        kTimeId = 3712,
        kTakeId = 3156,
        kDeleteId = 3237,
        kImportantId = 3378,
        kEncodingId = 3180,
        kAddId = 3012,
    };

    explicit VDlgAddDocuments(VDocCreateParams &options, QWidget *parent = nullptr);

protected:
    void OnInitDialog() override;
    bool ValidateAndSave() override;

private:
    void EnablePickers();

    VDocCreateParams &m_options;
    QRadioButton *m_internal = nullptr;
    QRadioButton *m_incoming = nullptr;
    QRadioButton *m_outgoing = nullptr;
    QRadioButton *m_fileDate = nullptr;
    QRadioButton *m_userDate = nullptr;
    VHistoryComboBox *m_docKind = nullptr;
    QDateEdit *m_date = nullptr;
    QTimeEdit *m_time = nullptr;
    QCheckBox *m_take = nullptr;
    QCheckBox *m_delete = nullptr;
    QCheckBox *m_important = nullptr;
    QComboBox *m_encoding = nullptr;
};
