// The version commands of the document list: the versions dialog and the
// comparison of the selected document's active version with another one.
#include "clientview.h"

#include "vaskuser.h"
#include "vclientmessages.h"
#include "vhooks.h"
#include "vstringtable.h"
#include "vversiondiff.h"
#include "vversiondiffview.h"
#include "vversionsdialog.h"

namespace {

using VersionsDialogRunner = std::function<int32_t(QWidget *parent, int32_t hDoc, int32_t activeVersion)>;
using VersionChoiceRunner =
    std::function<int32_t(QWidget *parent, int32_t hDoc, int32_t activeVersion, int32_t markedVersion)>;

// The static is created on first use, so the slot does not depend on the order in which other
// globals are initialised.
VHookSlot<VersionsDialogRunner> &VersionsDialogSlot()
{
    static VHookSlot<VersionsDialogRunner> slot;
    return slot;
}

VHookSlot<VersionChoiceRunner> &VersionChoiceSlot()
{
    static VHookSlot<VersionChoiceRunner> slot;
    return slot;
}

} // namespace

// The slots belong to the process and not to one view, so the runners set here serve every
// ClientView. Where the slot yields an empty runner, the commands open the real windows.
void ClientView::SetVersionWindowsForTests(
    std::function<int32_t(QWidget *parent, int32_t hDoc, int32_t activeVersion)> versions,
    std::function<int32_t(QWidget *parent, int32_t hDoc, int32_t activeVersion, int32_t markedVersion)> choice)
{
    VersionsDialogSlot().Set(std::move(versions));
    VersionChoiceSlot().Set(std::move(choice));
}

void ClientView::OnVersions()
{
    const DocumentListInfoItem *item = ItemOf(FirstSelectedRow());
    if (!item)
        return;
    // Handle and version are copied out because the list may be refilled while the dialog is open,
    // which would leave item dangling.
    const int32_t hDoc = item->m_record.GetHDoc();
    const int32_t active = item->m_record.GetVersion();
    const VersionsDialogRunner runner = VersionsDialogSlot().Get();
    const int32_t flags = runner ? runner(this, hDoc, active) : ShowVersionsDialog(this, hDoc, active);
    // The result is a set of flags; without kActiveChanged the row is still right and nothing is
    // refreshed.
    if (!(flags & VersionsDialog::kActiveChanged))
        return;
    // The row is looked up anew after the dialog, and once more after the refresh, since either
    // may have moved it. The frame is then told with the refreshed record.
    const int row = FindRowByHandle(hDoc);
    if (RefreshItem(row)) {
        if (const DocumentListInfoItem *changed = ItemOf(FindRowByHandle(hDoc)))
            SendToMainFrame(MakeMessage<&RWM_LIST_ITEMSELCHANGED>(0, &changed->m_record), true);
    }
}

void ClientView::OnCompareVersions()
{
    const DocumentListInfoItem *item = ItemOf(FirstSelectedRow());
    if (!item)
        return;
    // A full copy, because the record is still needed after the modal choice has run.
    const VDocumentRecord record = item->m_record;
    if (!VVersionDiff::IsComparableFile(record.GetExtension())) {
        AskUser(LoadResString(VVersionDiff::kNotComparableId), QString(), VMB::Ok | VMB::IconAsterisk);
        return;
    }
    const int32_t hDoc = record.GetHDoc();
    // -1 means that no version was chosen, and a runner cancels by returning it.
    int32_t chosen = -1;
    if (const VersionChoiceRunner runner = VersionChoiceSlot().Get()) {
        chosen = runner(this, hDoc, record.GetVersion(), record.GetVersion());
    } else {
        VDlgSelectVersion choice(this, window(), &hDoc, record.GetVersion(), &chosen,
                                 QStringLiteral("Выберите версию для сравнения"), record.GetVersion());
        if (choice.exec() != QDialog::Accepted)
            return;
    }
    if (chosen == -1)
        return;
    CompareDocumentVersions(this, hDoc, record.GetVersion(), record, chosen, m_diffSink);
}

void ClientView::OnCompareLocal()
{
    const DocumentListInfoItem *item = ItemOf(FirstSelectedRow());
    if (!item)
        return;
    // Copied so that the comparison does not depend on the list keeping this item.
    const VDocumentRecord record = item->m_record;
    CompareWithLocalCopy(this, record, m_diffSink);
}
