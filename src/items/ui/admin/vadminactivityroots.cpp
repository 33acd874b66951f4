/*
 * Inserts the optional roots of the administration tree: security classes, locked documents and
 * connected users. The bits of m_mode choose which ones appear, none appears inside a dialog, and
 * the security root also needs a setting in the client's ini file. Each root is held by a
 * unique_ptr until the tree accepts its node.
 */
#include "vadmintreectrl.h"

#include "vactivityitems.h"
#include "vclientsettings.h"
#include "vinifile.h"
#include "vsecurityitems.h"

#include <memory>

bool VAdminTreeCtrl::ShowsSecurityClasses()
{
    const VClientSettings *settings = VClientSettings::Instance();
    if (!settings || settings->m_clientIniPath.isEmpty())
        return false;
    return VProfile::GetInt(settings->m_clientIniPath, QStringLiteral("Main"), QStringLiteral("ShowSecurityClasses"),
                            0) != 0;
}

int VAdminTreeCtrl::FillSecurityRoot()
{
    if (IsInDialog() || !(m_mode & ModeSecurityRoot) || !ShowsSecurityClasses())
        return 0;
    auto root = std::make_unique<SecurityRootInfoItem>();
    const VTreeNode node = root->InsertIntoTree(this, kTreeRootNode, QStringLiteral("Классы безопасности"));
    if (!node)
        return 0;
    // The node now carries the pointer, so ownership passes to the tree; on the early return above
    // the unique_ptr deletes the item.
    root.release();
    InsertPlaceholder(node);
    return 1;
}

int VAdminTreeCtrl::FillActivityRoots()
{
    // The pickers of users in dialogs show neither.
    if (IsInDialog())
        return 0;
    if (m_mode & ModeLockedRoot) {
        auto root = std::make_unique<LockedDocumentsRootInfoItem>();
        if (root->InsertIntoTree(this, kTreeRootNode, QStringLiteral("Занятые документы"), 0))
            root.release();
    }
    if (m_mode & ModeConnectedRoot) {
        auto root = std::make_unique<WorkingUsersRootInfoItem>();
        if (root->InsertIntoTree(this, kTreeRootNode, QStringLiteral("Подключенные пользователи")))
            root.release();
    }
    return 1;
}
