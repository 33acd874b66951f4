/*
 * Walks a tree of menu nodes and calls itself for each popup, so submenus may nest to any depth; a
 * null menu or null node is skipped.
 */
#include "vitemmenu.h"

#include <QAction>
#include <QMenu>

void FillItemMenu(QMenu *menu, const VItemMenu &entries)
{
    if (!menu)
        return;
    const VMenuTables &tables = VMenuTables::Instance();
    for (const VMenuNodePtr &entry : entries.items) {
        if (!entry)
            continue;
        // Tested before the id, so a popup whose id is 0 becomes a submenu and not a separator.
        if (entry->IsPopup()) {
            FillItemMenu(menu->addMenu(entry->text), *entry);
        } else if (entry->id == 0) {
            menu->addSeparator();
        } else {
            QString text = entry->text;
            if (text.isEmpty())
                text = tables.HasText(entry->id) ? tables.Text(entry->id) : QStringLiteral("???");
            menu->addAction(text)->setData(entry->id);
        }
    }
}
