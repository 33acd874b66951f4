/*
 * Builds the security class branch of the administration tree and carries out the commands on it.
 * Loading the root asks the server for the class list and hangs a node per class. Loading a class
 * reads its access rights and hangs a node per right, filled with the subject ids found in the
 * matching set. The right nodes keep a raw pointer to their class item and edit the record it
 * owns, so the class item must outlive them. A request the server refuses ends in a message box
 * and a 0 or false result.
 */
#include "vsecurityitems.h"

#include "vadminitemtree.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vlistcolumns.h"
#include "vmarkuptext.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vusergroupcache.h"
#include "vuseritems.h"

#include <algorithm>
#include <memory>

namespace {

void ErrorBox(const QString &text)
{
    AskUser(text, QString(), VMB::Ok | VMB::IconHand);
}

// The id returned by the server is dropped and no node is inserted here; the caller learns just
// success or failure. fromRoot changes the wording of the error and nothing else.
bool CreateClass(const QString &name, bool fromRoot)
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return false;
    VRequestStatus status;
    int32_t classId = 0;
    if (!session->CreateSecurityClass(name, classId, status)) {
        // The status text is escaped because the message is written with brace tags such as {b};
        // braces coming from the server would otherwise be read as formatting.
        ErrorBox(fromRoot ? QStringLiteral("Не могу создать класс безопасности! {b}%1{n}").arg(EscapeMarkup(status.GetText()))
                          : EscapeMarkup(status.GetText()));
        return false;
    }
    return true;
}

} // namespace

const std::array<VSecurityRightNode, VAccessRights::kRightCount> &SecurityRightNodes()
{
    // The order here is the display order, not the bit order: 32 stands second and 2 third. Code
    // that needs the set of a right must go by the bit, not by the position in the array.
    static const std::array<VSecurityRightNode, VAccessRights::kRightCount> nodes = {{
        {1, u"Создать новый"},
        {32, u"Изменить класс безопасности"},
        {2, u"Удалить"},
        {16, u"Открыть"},
        {4, u"Переименовать/Редактировать"},
        {8, u"Просмотр"},
        {64, u"Управление версиями"},
        {128, u"Право подписи"},
        {256, u"Протокол"},
    }};
    return nodes;
}

VHookSlot<VSecurityDialogs *> &VSecurityDialogs::Hook()
{
    // A function-local static is built on first use, so a registration made early at start-up
    // finds the slot ready whatever the order of static initialisation.
    static VHookSlot<VSecurityDialogs *> slot;
    return slot;
}

// --- the branch root ---------------------------------------------------------------------------

int SecurityRootInfoItem::FillTreeMenu(VItemMenu &menu)
{
    AppendCommand(menu, VAdminCmd::Create);
    return 1;
}

VTreeNode SecurityRootInfoItem::InsertIntoTree(VItemTree *tree, VTreeNode parent, const QString &text)
{
    if (!tree || text.isEmpty())
        return 0;
    return TreeInfoItem::InsertIntoTree(tree, parent, text);
}

int SecurityRootInfoItem::LoadChildren()
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return 0;
    VRequestStatus status;
    VNameList classes;
    if (!session->GetSecurityClasses(classes, status)) {
        ErrorBox(EscapeMarkup(status.GetText()));
        return 0;
    }
    // Placeholders exist only on the administration tree. In another kind of tree the cast gives
    // null and the class nodes are inserted without them.
    auto *tree = dynamic_cast<VAdminItemTree *>(m_tree);
    for (const VNameListEntry &entry : classes.Entries()) {
        auto item = std::make_unique<SecurityInfoItem>();
        const VTreeNode node = item->Init(entry.GetId(), m_tree, m_node, entry.GetName());
        if (!node)
            continue;
        // From here the tree owns the item. When Init returns 0 the pointer is not released, so
        // the item is freed at the end of the round.
        item.release();
        if (tree)
            tree->InsertPlaceholder(node);
    }
    return 1;
}

int SecurityRootInfoItem::CreateChild(const QString *name)
{
    return CreateClass(name && !name->isEmpty() ? *name : QStringLiteral("Новый класс безопасности"), true) ? 1 : 0;
}

// --- one class ----------------------------------------------------------------------------------

VTreeNode SecurityInfoItem::Init(int32_t classId, VItemTree *tree, VTreeNode parent, const QString &name)
{
    m_classId = classId;
    if (!tree || name.isEmpty())
        return 0;
    return TreeInfoItem::InsertIntoTree(tree, parent, name);
}

int SecurityInfoItem::FillTreeMenu(VItemMenu &menu)
{
    AppendCommand(menu, VAdminCmd::RemoveFromGroup);
    AppendCommand(menu, VAdminCmd::Rename);
    AppendSeparator(menu);
    AppendCommand(menu, VAdminCmd::Duplicate);
    AppendCommand(menu, VAdminCmd::Create);
    AppendSeparator(menu);
    AppendCommand(menu, VAdminCmd::Properties);
    return 1;
}

QString SecurityInfoItem::GetKey() const
{
    // Class 12 gives "SecurityInfoItem#12", so the key survives a rename of the class.
    return QStringLiteral("%1#%2").arg(GetClassName()).arg(m_classId);
}

bool SecurityInfoItem::LoadRights()
{
    if (m_rights)
        return true;
    // The record is allocated before anything can fail, so m_rights is not null after this call
    // whatever it returns. ShowProperties relies on that when it dereferences the record.
    m_rights = std::make_unique<VAccessRights>();
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return false;
    VRequestStatus status;
    VAccessRights rights;
    if (!session->GetAccessRights(m_classId, rights, status)) {
        ErrorBox(EscapeMarkup(status.GetText()));
        return false;
    }
    *m_rights = rights;
    return true;
}

int SecurityInfoItem::LoadChildren()
{
    // Must come before the loop, since Init of a right node copies the subject ids out of this
    // record. The result is not tested: the right nodes are inserted even when the read failed.
    LoadRights();
    for (const VSecurityRightNode &right : SecurityRightNodes()) {
        auto item = std::make_unique<SecurityTypeInfoItem>();
        if (item->Init(m_tree, m_node, QString::fromUtf16(right.label), right.bit, this))
            item.release();
    }
    m_flags |= FlagChildrenLoaded;
    return 1;
}

int SecurityInfoItem::Delete()
{
    VSecurityDialogs *dialogs = VSecurityDialogs::Instance();
    VServerSession *session = VClientContext::CurrentSession();
    if (!dialogs || !session)
        return 0;
    int32_t replacement = m_classId;
    // Cancelling the dialog ends here, before any request is sent.
    if (!dialogs->DeleteClass(replacement))
        return 0;
    VRequestStatus status;
    if (!session->DeleteSecurityClass(m_classId, status)) {
        ErrorBox(EscapeMarkup(status.GetText()));
        return 0;
    }
    return 1;
}

int SecurityInfoItem::ShowProperties()
{
    VSecurityDialogs *dialogs = VSecurityDialogs::Instance();
    if (!dialogs)
        return 0;
    LoadRights();
    return dialogs->ClassProperties(*m_rights) ? 1 : 0;
}

int SecurityInfoItem::Rename(const QString &text)
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return 0;
    VRequestStatus status;
    if (!session->RenameSecurityClass(m_classId, text, status)) {
        ErrorBox(EscapeMarkup(status.GetText()));
        return 0;
    }
    // The local names change only after the server has accepted the new one. A loaded rights
    // record carries its own class name and must follow, or the properties window would show the
    // old one.
    m_name = text;
    if (m_rights)
        m_rights->SetClassName(text);
    return 1;
}

int SecurityInfoItem::CreateChild(const QString *name)
{
    return CreateClass(name && !name->isEmpty() ? *name : QStringLiteral("Новый класс безопасности"), false) ? 1 : 0;
}

int SecurityInfoItem::Duplicate()
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return 0;
    VRequestStatus status;
    int32_t copy = 0;
    if (!session->DuplicateSecurityClass(m_classId, copy, status)) {
        ShowServerError(QStringLiteral("Ошибка при дуплицировании класса безопасности!"), status);
        return 0;
    }
    return 1;
}

// --- one right of a class ------------------------------------------------------------------------

bool SecurityTypeInfoItem::Init(VItemTree *tree, VTreeNode parent, const QString &label, int32_t bit,
                                SecurityInfoItem *owner)
{
    if (!tree || label.isEmpty() || !owner)
        return false;
    m_bit = bit;
    m_owner = owner;
    m_classId = owner->ClassId();
    m_flags |= FlagRoot;
    // The ids are a snapshot of the set taken at insertion. When the class has no record or no set
    // for this bit, the list simply stays empty.
    m_ids.clear();
    if (const VAccessRights *rights = owner->GetAccessRights())
        if (const VRightSet *set = rights->GetRightArray(bit))
            for (const VRightEntry &entry : *set)
                m_ids.append(VListRecord(entry.GetSubjectId()));
    if (!TreeInfoItem::InsertIntoTree(tree, parent, label))
        return false;
    // The subjects appear in the list and not as child nodes, so there is nothing more to load
    // below this node.
    m_flags |= FlagChildrenLoaded;
    return true;
}

int SecurityTypeInfoItem::FillListMenu(VItemMenu &menu)
{
    AppendCommand(menu, VAdminCmd::RemoveFromGroup);
    AppendSeparator(menu);
    AppendCommand(menu, VAdminCmd::Rename);
    return 1;
}

int SecurityTypeInfoItem::RemoveMember(InfoItem *member)
{
    VServerSession *session = VClientContext::CurrentSession();
    const int32_t *identity = member ? member->GetIdentity() : nullptr;
    VAccessRights *rights = m_owner ? m_owner->GetAccessRights() : nullptr;
    VRightSet *set = rights ? rights->GetRightArray(m_bit) : nullptr;
    if (!session || !identity || !set)
        return 0;
    const int32_t subject = *identity;
    // The request sends the whole record, so the entry has to leave the shared record before the
    // call. This copy allows the set to be put back if the server refuses.
    const VRightSet before = *set;
    auto found = std::find_if(set->begin(), set->end(),
                              [subject](const VRightEntry &entry) { return entry.GetSubjectId() == subject; });
    if (found != set->end())
        set->erase(found);
    VRequestStatus status;
    if (!session->SetSecurityClassRight(m_classId, m_bit, *rights, status)) {
        // What the class holds on the server stays what the client holds.
        *set = before;
        ShowServerError(QStringLiteral("Ошибка при изменении класса безопасности!"), status);
        return 0;
    }
    return 1;
}

int SecurityTypeInfoItem::SetupColumns(ListColumns &columns)
{
    return SetupUserColumns(columns);
}

InfoItem *SecurityTypeInfoItem::CreateListItem(const VListRecord &record, VItemList *list, InfoItem *root)
{
    // List records are a variant; only one holding an integer id can become a row here. Anything
    // else gives null.
    const int32_t *id = std::get_if<int32_t>(&record);
    if (!id || !list)
        return nullptr;
    auto *row = new SecurityUserListInfoItem();
    if (!row->Init(*id, list, root)) {
        delete row;
        return nullptr;
    }
    return row;
}

QString SecurityTypeInfoItem::GetKey() const
{
    // Class 12 and bit 16 give "SecurityTypeInfoItem#12#16"; the bit keeps the right nodes of one
    // class apart.
    return QStringLiteral("%1#%2#%3").arg(GetClassName()).arg(m_classId).arg(m_bit);
}
