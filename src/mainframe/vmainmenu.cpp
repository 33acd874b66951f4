/*
 * Builds the command tree from nested literals and keeps no state of its own. BuildMenuTables
 * hands the tree to VMenuTables first and then fills the menu bar from the same nodes, where each
 * command id becomes the data of its action. The part of a command text after the tab is more than
 * decoration, as SetMenuShortcuts turns it into keys. An id may stand in several places with
 * different texts: 32779 is "Новая группа ..." in one popup and "Создать ..." in another, so a
 * change to one entry does not reach its twin.
 */
#include "vmainmenu.h"

// The main menu (menu 100). Each window brings its commands here as it is
// built; context menus take their texts from this one place.
VMenuNodePtr LoadMainMenu()
{
    using N = VMenuNode;
    // MenuTextKeys reads what follows the tab: "Ctrl-1" becomes Ctrl+1, and "Alt-Shift-Enter"
    // gives both the main and the numeric pad key. "Del" is shown but gets no shortcut, because
    // the panes handle that key themselves.
    const auto cmd = [](const char16_t *text, int id) { return N::Command(QString::fromUtf16(text), id); };
    // FillMenuFromNode knows a separator by its id 0, so a command needs a positive id to appear
    // and to get its keys.
    const auto sep = [] { return N::Separator(); };
    // The letter after the tab in "Новый" and "Версии" does not become a shortcut, since
    // SetMenuShortcuts descends into a submenu instead of giving it keys.
    const auto popup = [](const char16_t *text, QList<VMenuNodePtr> items) {
        return N::Popup(QString::fromUtf16(text), std::move(items));
    };

    // The root's empty text is not shown. BuildMenuTables adds each of its items as a menu of the
    // bar, so only popups belong directly under it.
    return N::Popup(QString(), {
        popup(u"&Документ", {
            popup(u"Новый\tN", {
                cmd(u"Внутренний\tCtrl-1", 32772),
                cmd(u"Входящий\tCtrl-2", 32773),
                cmd(u"Исходящий\tCtrl-3", 32774),
                sep(),
                cmd(u"Импорт файлов...", 32843),
            }),
            sep(),
            cmd(u"Просмотр\tEnter", 32831),
            cmd(u"Взять для редактирования", 32830),
            cmd(u"Закончить редактирование", 32821),
            cmd(u"Опубликовать", 32913),
            sep(),
            popup(u"Версии\tV", {
                cmd(u"Получить активную", 32832),
                cmd(u"Структура версий", 32818),
                sep(),
                cmd(u"Сравнить с ...", 32801),
                cmd(u"Сравнить с локальной", 32802),
            }),
            cmd(u"Открыть при помощи ...", 32895),
            sep(),
            cmd(u"Переименовать", 32870),
            cmd(u"Удалить\tDel", 32809),
            sep(),
            cmd(u"Установить главный документ", 32886),
            sep(),
            cmd(u"Права доступа", 32874),
            cmd(u"Карточка...\tAlt-Shift-Enter", 32862),
            cmd(u"Свойства...", 32861),
        }),
        popup(u"Редактор", {
            cmd(u"Авто-кодировка", 32864),
        }),
        popup(u"&Папка", {
            cmd(u"Новая папка", 32848),
            cmd(u"Импорт файлов...", 32843),
            cmd(u"Экспорт папки в каталог", 32904),
            sep(),
            cmd(u"Переименовать\tF2", 32871),
            sep(),
            cmd(u"Права доступа", 32874),
            sep(),
            cmd(u"Свойства...\tAlt-Enter", 32863),
        }),
        popup(u"Поручения", {
            cmd(u"Новое поручение", 32849),
            sep(),
            cmd(u"На сегодня...\tShift-F7", 32845),
            cmd(u"На контроле...", 32853),
            cmd(u"Исходящие...", 32855),
        }),
        popup(u"Поиск", {
            cmd(u"По документу...", 32922),
        }),
        popup(u"Администратор", {
            cmd(u"Новая группа ...", 32779),
            sep(),
            cmd(u"Занятые документы...", 32799),
            cmd(u"Протоколы работы...", 32816),
        }),
        popup(u"Сервис", {
            cmd(u"Экспорт в MS Excel...", 32785),
            sep(),
            cmd(u"Информация о сервере", 32846),
        }),
        popup(u"Вид", {
            cmd(u"Обновить", 32865),
        }),
        popup(u"Справка", {
            cmd(u"О программе...", 57664),
        }),
        popup(u"<>", {
            cmd(u"Создать ...", 32779),
            cmd(u"Удалить из группы", 32781),
            cmd(u"Удалить полностью", 32782),
            cmd(u"Права", 32783),
            cmd(u"Дуплицировать", 32784),
            cmd(u"Открыть папку документа", 32786),
            cmd(u"Группы", 32787),
            cmd(u"Импорт пользователей Windows NT", 32788),
            cmd(u"Переименовать", 32789),
            cmd(u"Показывать всех пользователей в этой группе", 32791),
            cmd(u"Свойства...", 32792),
            cmd(u"Освободить документ", 32911),
            cmd(u"Отправить сообщение...", 32885),
            cmd(u"Открыть документ", 40017),
            cmd(u"Перейти на документ", 40018),
        }),
    });
}
