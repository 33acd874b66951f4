/*
 * Indexes a tree of menu nodes and then trims its bar for the current user. Build clears the
 * tables, walks the tree level by level to record texts and submenus, and only then removes
 * top-level menus. The tables share the nodes with the tree, so a menu taken off the bar can still
 * be fetched by number or tag.
 */
#include "vmenutables.h"

std::shared_ptr<VMenuNode> VMenuNode::Command(const QString &text, int id)
{
    auto node = std::make_shared<VMenuNode>();
    node->text = text;
    node->id = id;
    return node;
}

std::shared_ptr<VMenuNode> VMenuNode::Separator()
{
    return std::make_shared<VMenuNode>();
}

std::shared_ptr<VMenuNode> VMenuNode::Popup(const QString &text, QList<std::shared_ptr<VMenuNode>> items)
{
    auto node = std::make_shared<VMenuNode>();
    node->text = text;
    node->id = kPopup;
    node->items = std::move(items);
    return node;
}

VMenuTables &VMenuTables::Instance()
{
    static VMenuTables tables;
    return tables;
}

void VMenuTables::Clear()
{
    m_text.clear();
    m_popups.clear();
    m_adminIds.clear();
}

// Needs a freshly built tree each time: it cuts tags out of the texts and removes entries, so a
// second pass over the same tree would find no tags and trim the bar again.
void VMenuTables::Build(const VMenuNodePtr &mainMenu, uint32_t serverFlags, bool showPreview)
{
    Clear();
    if (!mainMenu)
        return;
    const bool admin = (serverFlags & VServerFlag::Administrator) != 0;
    QList<VMenuNodePtr> &bar = mainMenu->items;

    if (admin && bar.size() > kAdminMenuPosition) {
        for (const VMenuNodePtr &item : bar[kAdminMenuPosition]->items) {
            if (item->id > 0)
                m_adminIds.append(item->id);
        }
    }

    m_popups.insert(0, mainMenu);
    int n = 0;
    // The map serves as the queue: submenus found on the way get the next number, and the loop
    // ends at the first number nobody was given.
    for (int k = 0; m_popups.contains(k); ++k) {
        const VMenuNodePtr menu = m_popups.value(k);
        QList<int> doomed;
        for (const VMenuNodePtr &item : menu->items) {
            if (item->id == kExtendedOnlyCommand && !(serverFlags & VServerFlag::ExtendedRequests))
                doomed.append(item->id);
            if (item->IsPopup()) {
                m_popups.insert(++n, item);
                const qsizetype tab = item->text.indexOf(u'\t');
                if (tab >= 0 && tab + 1 < item->text.size()) {
                    // The complement keeps tags apart from numbers and command ids: "N" is 78, so
                    // its key is -79, while the others are zero or positive.
                    const int key = ~int(item->text[tab + 1].unicode());
                    item->text.truncate(tab);
                    m_text.insert(key, item->text);
                    m_popups.insert(key, item);
                }
            } else {
                m_text.insert(item->id, item->text);
            }
        }
        // Removed after the walk, since erasing inside the loop would invalidate its iterators.
        // The command's text stays in the table.
        for (const int id : doomed)
            menu->items.removeIf([id](const VMenuNodePtr &item) { return item->id == id; });
    }

    // Counted from the bar as it was built: the administrator menu goes first.
    if (!admin && bar.size() > kAdminMenuPosition)
        bar.removeAt(kAdminMenuPosition);
    // With seven menus 0 to 6, a user without the administrator flag or preview loses 5, then 1,
    // then the last, leaving 0, 2, 3 and 4.
    if (!showPreview && bar.size() > kEditorMenuPosition)
        bar.removeAt(kEditorMenuPosition);
    if (!bar.isEmpty())
        bar.removeLast();
}

QString VMenuTables::NotYetAvailableTip()
{
    return QStringLiteral("Команда пока недоступна в этой версии программы");
}
