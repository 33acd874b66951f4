#include "vmenubuilder.h"

#include "vclientcontext.h"
#include "vclientsettings.h"
#include "vserversession.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace {

// Keys the document list and the folder tree handle in their own key
// handlers (each pane gives them its own meaning: Delete removes a document
// in the list and a folder in the tree). A window-wide shortcut would take
// them from the panes, so the menus only show them.
bool IsPaneKey(const QKeySequence &key)
{
    static const QList<QKeySequence> paneKeys = {
        QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Delete),
        QKeySequence(Qt::Key_F1),     QKeySequence(Qt::Key_F2),    QKeySequence(Qt::Key_F4),
        QKeySequence(Qt::Key_F5),     QKeySequence(Qt::ALT | Qt::Key_Return),
        QKeySequence(Qt::ALT | Qt::Key_Enter),
    };
    return paneKeys.contains(key);
}

// Second keys of a command besides the one its menu text names.
QList<QKeySequence> ExtraKeys(int commandId)
{
    switch (commandId) {
    case 57637: return {QKeySequence(Qt::SHIFT | Qt::Key_Insert)}; // paste
    default: return {};
    }
}

void SetShortcuts(QAction *action, int commandId)
{
    QList<QKeySequence> keys = MenuTextKeys(action->text());
    keys.removeIf(IsPaneKey);
    keys += ExtraKeys(commandId);
    if (keys.isEmpty())
        return;
    action->setShortcuts(keys);
    // The menu shows the key as its text names it; the action only listens.
    action->setShortcutVisibleInContextMenu(false);
}

QAction *AddCommand(QMenu *menu, const QString &text, int id)
{
    QAction *action = menu->addAction(text);
    action->setData(id);
    return action;
}

} // namespace

QList<QKeySequence> MenuTextKeys(const QString &text)
{
    const qsizetype tab = text.indexOf(u'\t');
    if (tab < 0)
        return {};
    // "Ctrl-1", "Alt-Shift-Enter", "Shift-F7", "Del": the resource's spelling
    // of a key, parts joined by "-".
    QString spelled = text.mid(tab + 1).trimmed();
    if (spelled.isEmpty())
        return {};
    QStringList parts = spelled.split(u'-', Qt::SkipEmptyParts);
    if (spelled.endsWith(u'-'))
        parts << QStringLiteral("-");
    const bool enter = !parts.isEmpty() && parts.last().compare(QLatin1String("Enter"), Qt::CaseInsensitive) == 0;
    if (enter)
        parts.last() = QStringLiteral("Return");
    const QKeySequence key = QKeySequence::fromString(parts.join(u'+'), QKeySequence::PortableText);
    if (key.isEmpty() || key[0].key() == Qt::Key_unknown)
        return {};
    QList<QKeySequence> keys{key};
    if (enter) // the main key and the one of the numeric pad
        keys << QKeySequence(QKeyCombination(key[0].keyboardModifiers(), Qt::Key_Enter));
    return keys;
}

int MenuCommandId(const QAction *action)
{
    return action ? action->data().toInt() : 0;
}

void FillMenuFromNode(QMenu *menu, const VMenuNode &node)
{
    // Commands whose windows come later say so in their tooltips.
    menu->setToolTipsVisible(true);
    for (const VMenuNodePtr &item : node.items) {
        if (item->IsPopup())
            FillMenuFromNode(menu->addMenu(item->text), *item);
        else if (item->id == 0)
            menu->addSeparator();
        else
            AddCommand(menu, item->text, item->id);
    }
}

void SetMenuShortcuts(const QList<QAction *> &actions)
{
    for (QAction *action : actions) {
        if (QMenu *menu = action->menu())
            SetMenuShortcuts(menu->actions());
        else if (const int id = MenuCommandId(action); id > 0)
            SetShortcuts(action, id);
    }
}

void BuildMenuTables(QMenuBar *menuBar, uint32_t serverFlags, bool showPreview, const VMenuNodePtr &mainMenu)
{
    VMenuTables::Instance().Build(mainMenu, serverFlags, showPreview);
    if (!menuBar || !mainMenu)
        return;
    menuBar->clear();
    for (const VMenuNodePtr &top : mainMenu->items) {
        QMenu *menu = menuBar->addMenu(top->text);
        FillMenuFromNode(menu, *top);
    }
    SetMenuShortcuts(menuBar->actions());
}

void BuildMenuTables(QMenuBar *menuBar)
{
    const VServerSession *session = VClientContext::CurrentSession();
    const VClientSettings *settings = VClientSettings::Instance();
    BuildMenuTables(menuBar, session ? uint32_t(session->ServerFlags()) : 0,
                    settings ? settings->m_Show3dEyeOnNextStart != 0 : true);
}

void AppendCommandToMenu(QMenu *menu, int commandId, unsigned flags)
{
    if (!menu)
        return;
    if (commandId == kMenuSeparatorId) {
        menu->addSeparator();
        return;
    }
    const VMenuTables &tables = VMenuTables::Instance();
    QAction *action =
        AddCommand(menu, tables.HasText(commandId) ? tables.Text(commandId) : QStringLiteral("???"), commandId);
    if (flags & (VMF::Grayed | VMF::Disabled))
        action->setEnabled(false);
    if (flags & VMF::Checked) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    if (flags & VMF::Default)
        menu->setDefaultAction(action);
}

void FillMenuFromPopup(QMenu *menu, char16_t tag, QString *text)
{
    const VMenuTables &tables = VMenuTables::Instance();
    if (text)
        *text = tables.TaggedText(tag);
    const VMenuNodePtr popup = tables.TaggedPopup(tag);
    if (!menu || !popup)
        return;
    for (const VMenuNodePtr &item : popup->items) {
        if (item->IsPopup())
            continue;
        if (item->id == 0)
            menu->addSeparator();
        else
            AddCommand(menu, item->text, item->id);
    }
}

void AppendPopupToMenu(QMenu *menu, QMenu *popup, char16_t tag)
{
    if (!menu || !popup)
        return;
    QString title;
    FillMenuFromPopup(popup, tag, &title);
    popup->setTitle(title);
    menu->addMenu(popup);
}
