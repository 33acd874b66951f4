/*
 * Shows the documents the user holds for editing, and carries out the actions on document rows in
 * the administration lists. The host makes a root of such documents for the current user, counts
 * its rows and lends it to the dialog, whose list asks for that root by message and reports its
 * filling the same way. Row actions are passed on to document operations made afresh for each
 * call. InstallCheckedDocuments registers both objects, and the rest of the program reaches them
 * through their interfaces.
 */
#include "vcheckeddocsdlg.h"
#include "vsheetlaunchers.h"

#include "cmainframe.h"
#include "vactivityitems.h"
#include "vadminlistctrl.h"
#include "vaskuser.h"
#include "vbusyindicator.h"
#include "vcachedfilelookup.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vcontrolid.h"
#include "vdocdialogs.h"
#include "vdocmanipulator.h"
#include "vdocumentcells.h"
#include "vobjectlocation.h"
#include "vstringtable.h"
#include "vtypedmessages.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

// The root is borrowed: the caller keeps it alive until the dialog is destroyed, because the list
// still uses it while going.
VCheckedDocsDlg::VCheckedDocsDlg(LockedDocumentsRootInfoItem *root, QWidget *parent, VFrameTimerClock *clock)
    : VHelpDialog(parent, kTemplateId)
    , m_root(root)
{
    setObjectName(QStringLiteral("VCheckedDocsDlg"));
    setWindowTitle(QStringLiteral("Список занятых документов"));
    // Stored under the list's control id, where the context help looks for its text.
    SetResString(kListId, QStringLiteral("Полный список занятых Вами для редактирования документов. Используйте "
                                         "контекстное меню (правая кнопка мыши) для просмотра, освобождения или "
                                         "перехода к нужным документам. Удобно настроить автоматический вывод "
                                         "списка занятых документов при выходе их программы."));
    m_list = new VAdminListCtrl(this, clock);
    SetControlId(m_list, kListId);
    m_list->SetViewName(QStringLiteral("VCheckedDocsDlg"));
    m_progress = LayOutAdminListDialog(this, m_list, kProgressId, kTemplateId,
                                       QStringLiteral("Список занятых документов"));
    // 388 by 206 dialog units.
    resize(776, 412);
}

VCheckedDocsDlg::~VCheckedDocsDlg()
{
    // The list goes (saving its columns, dropping its rows) while the root
    // it asks for is still here.
    delete m_list;
    m_list = nullptr;
}

QWidget *VCheckedDocsDlg::GetEmbeddedList() const
{
    return m_list;
}

void VCheckedDocsDlg::OnInitDialog()
{
    VBusyIndicator busy(QStringLiteral("Подождите, идет проверка занятых Вами документов..."));
    VHelpDialog::OnInitDialog();
    AllowResize(true, true);
    LoadPlacement();
    m_list->SetMode(VAdminListCtrl::kModeInDialog);
    m_list->Init();
    // The list fills itself once the dialog is up.
    PostMessageTo(m_list->Ref(), MakeMessage<&RWM_ADMIN_TREE_ITEM_IN_DIALOG_SELECTED>(0, m_root));
}

VLResult VCheckedDocsDlg::HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam)
{
    // Whatever string the list asks about, the answer is this dialog's single root.
    if (ReadMessage<&RWM_ADMIN_GET_BASE_ITEM_FROM_STRING>(id, wParam, lParam))
        return MakeAnswer<&RWM_ADMIN_GET_BASE_ITEM_FROM_STRING>(m_root);
    if (const auto filled = ReadMessage<&RWM_ADMIN_LIST_ITEM_IS_BEING_FILLED>(id, wParam, lParam)) {
        const int index = filled->wParam;
        const int count = filled->lParam;
        // The index counts from 0: with 3 rows, index 0 shows "1 из 3" and index 2, the last,
        // clears the text. A count of 0 clears it as well.
        if (index + 1 >= count)
            m_progress->clear();
        else
            m_progress->setText(QStringLiteral("%1 из %2").arg(index + 1).arg(count));
        // 1 marks the message as handled; 0 below leaves it unhandled.
        return 1;
    }
    return 0;
}

namespace {

QWidget *MainWindowWidget()
{
    CMainFrame *frame = CMainFrame::Instance();
    return frame;
}

// The rows of documents in the administration lists, done by the document
// operations.
class VDocumentRowActionsImpl final : public VDocumentRowActions
{
public:
    QString CellText(int32_t columnId, DocumentListInfoItem &row) override
    {
        VDocumentCell cell;
        BuildDocumentCell(columnId, row, VDocumentCellSources::FromContext(), cell);
        return cell.text;
    }
    int Release(VDocumentRecord &record) override
    {
        // The question was asked by the row, naming whose changes are lost.
        VDocManipulator operation;
        // The status stays here; the list learns the outcome from the returned number alone.
        VRequestStatus status;
        return operation.CheckIn(record, status, 1, 1, nullptr);
    }
    int EndEdit(VDocumentRecord &record) override
    {
        VDocManipulator operation;
        VRequestStatus status;
        return operation.EndEdit(record, status);
    }
    int ShowProperties(VDocumentRecord &record) override
    {
        // Turns the sheet's result into the 1 or 0 of this interface.
        return ShowDocPropertiesSheet(MainWindowWidget(), record) == QDialog::Accepted ? 1 : 0;
    }
    int ShowCard(VDocumentRecord &record) override
    {
        VDocManipulator operation;
        return operation.ShowCard(record, VRegMode::Card);
    }
    int OpenDocument(VDocumentRecord &record, int access, int current, int callerFlag) override
    {
        VDocManipulator operation;
        return operation.OpenDocument(record, access, current, callerFlag);
    }
    QString LocalFile(VDocumentRecord &record) override
    {
        QString path;
        // A cached file of exactly this edition is used first, which spares fetching the document.
        if (GetCachedFilePath(&path, record.GetHDoc(), record.GetEdition()))
            return path;
        VDocManipulator operation;
        // Success with an empty path counts as failure, so a caller only has to test for an empty
        // string.
        if (operation.GetLatestVersion(record, &path, VDocManipulator::ModeGet, 1, nullptr, nullptr, 0) &&
            !path.isEmpty())
            return path;
        return QString();
    }
};

// The root made for one closing or one menu command, shown by the dialog.
class VCheckedDocumentsHostImpl final : public VCheckedDocumentsHost
{
public:
    int Count() override
    {
        // Each count starts from a new root and drops one left by an earlier count that was never
        // shown. The new root is kept, so a following Show presents the same rows that were
        // counted.
        m_root = std::make_unique<LockedDocumentsRootInfoItem>();
        const VClientContext *context = VClientContext::Instance();
        m_root->InsertIntoTree(nullptr, 0, QStringLiteral(""), context ? context->UserId() : 0);
        // The rows have to be fetched before RowCount can tell their number.
        m_root->GetListItems();
        return m_root->RowCount();
    }
    int Show(QWidget *owner) override
    {
        // Show also works without a count before it.
        if (!m_root)
            Count();
        // Taken out of the member, so the next count or show reads the documents again, and a
        // Count made while the dialog is open cannot destroy the root on display.
        std::unique_ptr<LockedDocumentsRootInfoItem> root = std::move(m_root);
        int answer = VMB::IdCancel;
        {
            // The inner block destroys the dialog while the root still exists, as its destructor
            // requires.
            VCheckedDocsDlg dialog(root.get(), owner ? owner : MainWindowWidget());
            answer = dialog.exec() == QDialog::Accepted ? VMB::IdOk : VMB::IdCancel;
        }
        return answer;
    }

private:
    std::unique_ptr<LockedDocumentsRootInfoItem> m_root;
};

// Static objects, so the pointers registered below stay valid until the program ends, and nobody
// has to delete them.
VDocumentRowActionsImpl g_rowActions;
VCheckedDocumentsHostImpl g_checkedDocuments;

} // namespace

void InstallCheckedDocuments(bool install)
{
    // Passing false takes both registrations back by setting null, so users of these interfaces
    // have to expect no instance.
    VDocumentRowActions::SetInstance(install ? &g_rowActions : nullptr);
    VCheckedDocumentsHost::SetInstance(install ? &g_checkedDocuments : nullptr);
}
