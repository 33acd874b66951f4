/*
 * Backs one document node of a compound structure tree. InsertIntoTree comes first: it stores the
 * record, the handles, the name and the master flag, and the menu, the questions, the deletion and
 * the default action then work from these. The master is refused deletion twice, by an empty
 * question and by Delete itself.
 */
#include "compounddoctreeinfoitem.h"

#include "vaskuser.h"
#include "vclientcontext.h"
#include "vdocmanipulator.h"
#include "vdocumentrecord.h"
#include "vmarkuptext.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vstringtable.h"
#include "vusergroupcache.h"

namespace {

constexpr int kViewCommand = 32815;
constexpr int kRemoveLinkCommand = 32781;

int32_t CurrentUserId()
{
    VClientContext *context = VClientContext::Instance();
    return context ? context->UserId() : 0;
}

} // namespace

CompoundDocTreeInfoItem::CompoundDocTreeInfoItem() = default;

CompoundDocTreeInfoItem::~CompoundDocTreeInfoItem() = default;

VTreeNode CompoundDocTreeInfoItem::InsertIntoTree(VItemTree *tree, VTreeNode parent, int32_t hDoc, int style,
                                                  const QString &prefix, int master, int32_t linkedUnder)
{
    if (!tree)
        return 0;
    m_tree = tree;
    m_parentNode = parent;
    m_hDoc = hDoc;
    m_further = style;
    m_prefix = prefix;
    m_master = master;
    m_linkedUnder = linkedUnder;
    m_record = GetDocumentRecordCached(VClientContext::CurrentSession(), hDoc);
    // The handles, prefix and flags above are already stored at this point, but the tree gets no
    // node.
    if (!m_record)
        return 0;
    m_name = m_record->GetName() + m_record->GetExtension();
    m_part.SetHMaster(linkedUnder);
    m_part.SetHPart(hDoc);
    m_part.SetRelativeFolder(prefix);
    m_part.SetFileName(m_name);
    const int32_t holder = m_record->GetHolderId();
    // The holder is tested against 0 first because CurrentUserId also gives 0 without a context,
    // and 0 == 0 would check a document nobody holds. Holder 7 with user 7 gives 1.
    m_checked = (master || (holder != 0 && holder == CurrentUserId())) ? 1 : 0;
    m_bold = master ? 1 : 0;
    m_node = tree->InsertItemNode(parent, m_name, GetImageIndex(), this);
    return m_node;
}

int CompoundDocTreeInfoItem::FillTreeMenu(VItemMenu &menu)
{
    menu.items.append(VMenuNode::Command(LoadResString(64119), kViewCommand));
    if (!m_master)
        menu.items.append(VMenuNode::Command(LoadResString(64120), kRemoveLinkCommand));
    return 1;
}

QString CompoundDocTreeInfoItem::GetDeleteQuestion()
{
    // The name is escaped so that a character such as < in it is shown as text.
    m_question = m_master ? QString() : FormatResString(63913, {EscapeMarkup(m_name)});
    return m_question;
}

QString CompoundDocTreeInfoItem::GetFinalDeleteQuestion()
{
    return GetDeleteQuestion();
}

int CompoundDocTreeInfoItem::Delete()
{
    if (m_master || IsUndeletable())
        return 0;
    VServerSession *session = VClientContext::CurrentSession();
    VRequestStatus status;
    // A missing session takes the same error path as a refused request, with a local text.
    if (!session)
        status.Set(-1, LoadResString(63304));
    else if (session->RemoveSubordinateDocument(m_linkedUnder, m_hDoc, status))
        return 1;
    ShowServerError(LoadResString(63914), status);
    return 0;
}

int CompoundDocTreeInfoItem::DoDefaultAction()
{
    if (!m_record)
        return 0;
    // A copy is opened, so changes made to it do not reach m_record.
    VDocumentRecord record = *m_record;
    VDocManipulator operation;
    return operation.OpenDocument(record, VDocManipulator::ModeView, 1, 0) ? 2 : 0;
}

int CompoundDocTreeInfoItem::GetCompoundLinkRecord(VCompoundLink &link)
{
    // The reset clears whatever the caller's link held before.
    link = VCompoundLink();
    link.SetHMaster(m_linkedUnder);
    link.SetHPart(m_hDoc);
    link.SetRelativeFolder(m_prefix);
    link.SetFileName(m_name);
    return 1;
}
