/*
 * Runs the two dialogs that show the structure of a compound document, one for viewing it and one
 * for choosing parts of it. The shared base puts two radio buttons over one tree; the button that
 * becomes checked calls the dialog's SwitchView, which sets the tree's mode and reloads it. On
 * opening, the record cache is emptied first, then FillFirstView sets up and loads the tree. In
 * the choosing dialog the caller's list carries the checked documents across a change of view and
 * out on OK.
 */
#include "vdlgcompoundstructure.h"

#include "compounddoctreeinfoitem.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vcompounddoctreectrl.h"
#include "vcontrolid.h"
#include "vdialogbuttonrow.h"
#include "vdocumentrecord.h"
#include "vstringtable.h"
#include "vusergroupcache.h"
#include "vwaitcursor.h"

#include <QButtonGroup>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// The tree is kWidth - 24 = 416 wide, which leaves 12 on each side; what stands below it starts at
// the tree's top + kTreeHeight + 12.
constexpr int kWidth = 440;
constexpr int kTreeHeight = 280;

} // namespace

// --- the shared part ---------------------------------------------------------------------------------

VDlgCompoundStructureBase::VDlgCompoundStructureBase(QWidget *parent, int templateId, int32_t hDoc, int treeTop)
    : VHelpDialog(parent, templateId)
    , m_hDoc(hDoc)
{
    setWindowTitle(QStringLiteral("Структура составного документа"));
    SetSizingBorder(false);
    m_directories = new QRadioButton(QStringLiteral("Просмотр в виде каталогов"), this);
    // The buttons stand 30 above the tree, so treeTop must leave room for them: 42 puts them at
    // 12, and 110 puts them at 80, under the question box that ends at 72.
    m_directories->setGeometry(12, treeTop - 30, 200, 22);
    SetControlId(m_directories, kDirectoriesId);
    m_hierarchy = new QRadioButton(QStringLiteral("Просмотр в виде иерархии"), this);
    m_hierarchy->setGeometry(222, treeTop - 30, 206, 22);
    SetControlId(m_hierarchy, kHierarchyId);
    // The group is exclusive: checking one button unchecks the other, and both emit toggled, so
    // one click reaches both handlers below.
    auto *views = new QButtonGroup(this);
    views->addButton(m_directories);
    views->addButton(m_hierarchy);
    // A click acts only on the button it checked.
    connect(m_directories, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            SwitchView(true);
    });
    connect(m_hierarchy, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            SwitchView(false);
    });
    m_tree = new VCompoundDocTreeCtrl(this);
    m_tree->setGeometry(12, treeTop, kWidth - 24, kTreeHeight);
    SetControlId(m_tree, kTreeId);
    m_tree->setObjectName(QString::number(kTreeId));
}

VDlgCompoundStructureBase::~VDlgCompoundStructureBase()
{
    ClearDocumentRecordCache();
}

// Meant for OnInitDialog, after the cache was emptied. Root, mode and icons must be set before
// Reload, which builds the nodes from them.
void VDlgCompoundStructureBase::FillFirstView(bool checkMarks)
{
    // The hierarchy view comes first; the switch must not fill it twice.
    const QSignalBlocker block(m_hierarchy);
    // Blocking one button is enough: neither is checked yet, so the other does not change and
    // emits nothing.
    m_hierarchy->setChecked(true);
    m_tree->SetRootDocument(m_hDoc);
    m_tree->SetMode(VCompoundDocTreeCtrl::ModeHierarchy | (checkMarks ? VCompoundDocTreeCtrl::ModeCheckMarks : 0));
    m_tree->CreateImageList();
    m_tree->Reload();
}

// Opens the document a tree node asks to view; the answer is 0 for any other message too. The
// message carries a pointer to the document number, so the number is read at once, while the
// sender still keeps it.
VLResult VDlgCompoundStructureBase::HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam)
{
    if (const auto view = ReadMessage<&RWM_VIEW_SUBDOCUMENT>(id, wParam, lParam)) {
        const int32_t *hDoc = view->lParam;
        if (!hDoc)
            return 0;
        // The node read the record when it was made; the cache still has it.
        std::unique_ptr<VDocumentRecord> record = GetDocumentRecordCached(VClientContext::CurrentSession(), *hDoc);
        if (!record)
            return 0;
        VDocManipulator operation;
        operation.OpenDocument(*record, VDocManipulator::ModeView, 1, 0);
        return 0;
    }
    return 0;
}

// --- dialog 470 --------------------------------------------------------------------------------------

VDlgCompoundStructureView::VDlgCompoundStructureView(QWidget *parent, int32_t hDoc)
    : VDlgCompoundStructureBase(parent, kTemplateId, hDoc, 42)
{
    auto *buttons = new VDialogButtonRow(this, VDialogButtonRow::Ok | VDialogButtonRow::Cancel | VDialogButtonRow::Help,
                                         kTemplateId);
    // The row starts 12 below the tree, at 42 + 280 + 12 = 334, and the window ends 12 below the
    // row.
    buttons->PlaceAt(kWidth - 12, 42 + kTreeHeight + 12);
    resize(kWidth, 42 + kTreeHeight + 12 + VDialogButtonRow::kButtonHeight + 12);
}

void VDlgCompoundStructureView::OnInitDialog()
{
    WaitCursor wait;
    VHelpDialog::OnInitDialog();
    // Emptied before the fill and not after it, so that HandleWindowMessage can still find the
    // records which the fill read.
    ClearDocumentRecordCache();
    FillFirstView(false);
    // Another program may have asked for the dialog: it comes to the front.
    raise();
    activateWindow();
    m_tree->setFocus();
}

void VDlgCompoundStructureView::SwitchView(bool directories)
{
    WaitCursor wait;
    m_tree->SetMode(directories ? VCompoundDocTreeCtrl::ModeDirectories : VCompoundDocTreeCtrl::ModeHierarchy);
    m_tree->Reload();
}

// --- dialog 471 --------------------------------------------------------------------------------------

VDlgCompoundStructure::VDlgCompoundStructure(QWidget *parent, int32_t hDoc, VPartArray *parts,
                                             const QString &question)
    : VDlgCompoundStructureBase(parent, kTemplateId, hDoc, 110)
    , m_parts(parts)
    , m_question(question)
{
    // A read-only edit and not a label, so that a question longer than the box can be scrolled.
    auto *text = new QPlainTextEdit(question, this);
    text->setReadOnly(true);
    text->setGeometry(12, 12, kWidth - 24, 60);
    SetControlId(text, kQuestionId);
    const int buttonsTop = 110 + kTreeHeight + 12;
    auto *checkAll = new QPushButton(QStringLiteral("Отметить все"), this);
    checkAll->setGeometry(12, buttonsTop, 130, VDialogButtonRow::kButtonHeight);
    SetControlId(checkAll, kCheckAllId);
    connect(checkAll, &QPushButton::clicked, this, [this] { m_tree->CheckAll(); });
    auto *uncheckAll = new QPushButton(QStringLiteral("Снять отметку со всех"), this);
    uncheckAll->setGeometry(150, buttonsTop, 160, VDialogButtonRow::kButtonHeight);
    SetControlId(uncheckAll, kUncheckAllId);
    connect(uncheckAll, &QPushButton::clicked, this, [this] { m_tree->UncheckAll(); });
    auto *buttons = new VDialogButtonRow(this, VDialogButtonRow::Ok | VDialogButtonRow::Cancel | VDialogButtonRow::Help,
                                         kTemplateId);
    // Two rows stand under the tree: the check buttons at 110 + 280 + 12 = 402 and this one a
    // button height and 12 further down. The window height counts both rows with 12 after each.
    buttons->PlaceAt(kWidth - 12, buttonsTop + VDialogButtonRow::kButtonHeight + 12);
    resize(kWidth, buttonsTop + 2 * (VDialogButtonRow::kButtonHeight + 12));
}

// The caller's list is not read here. It is first written at a change of view or on OK.
void VDlgCompoundStructure::OnInitDialog()
{
    WaitCursor wait;
    VHelpDialog::OnInitDialog();
    ClearDocumentRecordCache();
    // The master and the documents the user holds start checked.
    FillFirstView(true);
    m_tree->setFocus();
}

void VDlgCompoundStructure::SwitchView(bool directories)
{
    WaitCursor wait;
    // The marks follow their documents into the other view.
    VPartArray kept;
    // The marks must be collected before Reload, which deletes every node, and set again after it.
    // Without a caller's list the local one carries them.
    m_tree->GetCheckedDocuments(m_parts ? *m_parts : kept);
    m_tree->SetMode((directories ? VCompoundDocTreeCtrl::ModeDirectories : VCompoundDocTreeCtrl::ModeHierarchy) |
                    VCompoundDocTreeCtrl::ModeCheckMarks);
    m_tree->Reload();
    m_tree->CheckListedDocuments(m_parts ? *m_parts : kept);
}

// Takes the marks as they stand at OK. An empty choice is accepted as well.
bool VDlgCompoundStructure::ValidateAndSave()
{
    if (m_parts)
        m_tree->GetCheckedDocuments(*m_parts);
    return true;
}

bool ShowCompoundStructureDialog(QWidget *parent, const VDocumentRecord &record)
{
    if (!record.IsCompound()) {
        AskUser(LoadResString(63591), QString(), VMB::Ok);
        return false;
    }
    // The result of exec is not needed: links are removed from within the tree, so OK and Cancel
    // give the caller the same answer.
    VDlgCompoundStructureView dialog(parent, record.GetHDoc());
    dialog.exec();
    return true;
}

// A change of view already writes to parts, so after a result of 0 the caller must not count on
// its former content.
int ChooseCompoundPartsDialog(QWidget *parent, int32_t hDoc, const QString &question, VPartArray &parts)
{
    VDlgCompoundStructure dialog(parent, hDoc, &parts, question);
    return dialog.exec() == QDialog::Accepted ? 1 : 0;
}
