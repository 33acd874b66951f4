#include "vmenubuilder.h"

#include "vclientcontext.h"
#include "vclientsettings.h"
#include "vserversession.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

QAction *AddCommand(QMenu *menu, const QString &text, int id)
{
    QAction *action = menu->addAction(text);
    action->setData(id);
    return action;
}

} // namespace

int MenuCommandId(const QAction *action)
{
    return action ? action->data().toInt() : 0;
}

void FillMenuFromNode(QMenu *menu, const VMenuNode &node)
{
    for (const VMenuNodePtr &item : node.items) {
        if (item->IsPopup())
            FillMenuFromNode(menu->addMenu(item->text), *item);
        else if (item->id == 0)
            menu->addSeparator();
        else
            AddCommand(menu, item->text, item->id);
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
}

void BuildMenuTables(QMenuBar *menuBar)
{
    const VClientContext *context = VClientContext::Instance();
    const VServerSession *session = context ? context->ServerSession() : nullptr;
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
