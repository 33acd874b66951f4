/*
 * Gives tree nodes and list rows their shared default behaviour: delete questions, the
 * confirmation box, the children-loaded flag and the tie between an item and its tree node.
 * InsertIntoTree records the tree and node, and the destructor relies on that record to detach the
 * item. The question getters leave their text in m_question as well as returning it.
 */
#include "infoitem.h"

#include "vaskuser.h"
#include "vstringtable.h"

namespace {

constexpr int kDeleteQuestion = 63880;
constexpr int kFinalDeleteQuestion = 63881;

} // namespace

InfoItem::~InfoItem() = default;

QString InfoItem::GetDeleteQuestion()
{
    m_question = FormatResString(kDeleteQuestion, {m_name});
    return m_question;
}

QString InfoItem::GetFinalDeleteQuestion()
{
    m_question = FormatResString(kFinalDeleteQuestion, {m_name});
    return m_question;
}

QString InfoItem::GetReferenceText(QString &text)
{
    text.clear();
    return text;
}

int InfoItem::Invalidate()
{
    m_flags &= ~FlagChildrenLoaded;
    return 1;
}

int InfoItem::RightTypeToBit(int32_t columnId) const
{
    if (columnId < 224 || columnId > 231)
        return -1;
    // Column 224 gives 1 << 0 = 1, column 227 gives 8 and column 231 gives 128.
    return 1 << (columnId - 224);
}

bool InfoItem::ConfirmQuestion(const QString &question)
{
    if (question.isEmpty())
        return true;
    return AskUser(question, QString(), VMB::YesNo | VMB::IconQuestion) == VMB::IdYes;
}

TreeInfoItem::~TreeInfoItem()
{
    // An item that was not inserted, or was refused, still has node 0 and has nothing to detach.
    if (m_tree && m_node)
        m_tree->ClearNodeItem(m_node);
}

VTreeNode TreeInfoItem::InsertIntoTree(VItemTree *tree, VTreeNode parent, const QString &text)
{
    m_tree = tree;
    m_parentNode = parent;
    m_name = text;
    if (!tree)
        return 0;
    m_node = tree->InsertItemNode(parent, text, GetImageIndex(), this);
    return m_node;
}
