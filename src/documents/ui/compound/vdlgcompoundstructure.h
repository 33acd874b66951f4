#pragma once

#include "vdocmanipulator.h"
#include "vhelpdialog.h"
#include "vwindowmessages.h"

#include <cstdint>

class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class VCompoundDocTreeCtrl;

// The part the two structure dialogs share: the view switch, the tree and
// viewing a document of it. The record cache is emptied when the dialog opens
// and when it goes, so the nodes show fresh records.
class VDlgCompoundStructureBase : public VHelpDialog, public VMessageTarget
{
    Q_OBJECT
public:
    enum : int { kDirectoriesId = 3509, kHierarchyId = 3510, kTreeId = 3725, kOkId = 1, kCancelId = 2 };

    ~VDlgCompoundStructureBase() override;

    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override;
    VCompoundDocTreeCtrl *Tree() const { return m_tree; }
    QRadioButton *DirectoriesButton() const { return m_directories; }
    QRadioButton *HierarchyButton() const { return m_hierarchy; }

protected:
    VDlgCompoundStructureBase(QWidget *parent, int templateId, int32_t hDoc, int treeTop);
    // Fills the tree in the hierarchy view; checkMarks adds the check marks.
    void FillFirstView(bool checkMarks);
    // Called when a view button became checked.
    virtual void SwitchView(bool directories) = 0;

    VCompoundDocTreeCtrl *m_tree = nullptr;
    QRadioButton *m_directories = nullptr;
    QRadioButton *m_hierarchy = nullptr;
    int32_t m_hDoc = 0;
};

// "Структура составного документа" (dialog 470): shows the structure of a
// compound document as its directories or as its hierarchy; links can be
// removed from the tree's menu or with Delete.
class VDlgCompoundStructureView : public VDlgCompoundStructureBase
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 470;

    VDlgCompoundStructureView(QWidget *parent, int32_t hDoc);

protected:
    void OnInitDialog() override;
    void SwitchView(bool directories) override;
};

// "Структура составного документа" (dialog 471): the documents of a compound
// document that an operation takes. The marks stay with their documents when
// the view changes; OK leaves the checked documents in the caller's list.
class VDlgCompoundStructure : public VDlgCompoundStructureBase
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 471;
    enum : int { kQuestionId = 3242, kCheckAllId = 311, kUncheckAllId = 312 };

    VDlgCompoundStructure(QWidget *parent, int32_t hDoc, VPartArray *parts, const QString &question);

protected:
    void OnInitDialog() override;
    bool ValidateAndSave() override;
    void SwitchView(bool directories) override;

private:
    VPartArray *m_parts = nullptr;
    QString m_question;
};

// Dialog 470 for a document: when it is not compound, says so instead.
// True when the dialog was shown.
bool ShowCompoundStructureDialog(QWidget *parent, const VDocumentRecord &record);
// Dialog 471 for the operations: 1 with the checked documents in parts, 0
// when cancelled.
int ChooseCompoundPartsDialog(QWidget *parent, int32_t hDoc, const QString &question, VPartArray &parts);
