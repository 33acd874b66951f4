/*
 * Checks how menus are built from a node tree: which top-level menus and commands survive given
 * server flags and a preview option, and what the shared tables can still answer afterwards.
 * Nearly every test first calls BuildMenuTables, which fills both a menu bar and the VMenuTables
 * singleton; context menus are then assembled from those tables by command id or by a one-letter
 * tag. Small helpers flatten the resulting Qt menus into lists of titles, texts or ids for
 * comparison.
 */
#include "uitestsupport.h"

#include "vclientglobals.h"
#include "vclientsettings.h"
#include "vmenubuilder.h"
#include "vuihelpers.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

namespace {

class MenuBuilderTest : public ::testing::Test
{
protected:
    // Qt widgets need an application object before the first one is constructed, so this runs
    // ahead of the suite's tests.
    static void SetUpTestSuite() { UiTest::App(); }
    // The tables outlive a test's own menu bar, so they are emptied here to keep one test's menus
    // out of the next.
    void TearDown() override { VMenuTables::Instance().Clear(); }

    static QStringList Titles(const QMenuBar &bar)
    {
        QStringList titles;
        for (const QAction *a : bar.actions())
            titles << a->text();
        return titles;
    }
    static QStringList Texts(const QMenu &menu)
    {
        QStringList texts;
        for (const QAction *a : menu.actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return texts;
    }
    // Walks depth first: a submenu contributes its commands at the place where it stands and no id
    // of its own, and separators are dropped. The expected lists therefore depend on menu order.
    static QList<int> AllIds(const QMenu &menu)
    {
        QList<int> ids;
        for (const QAction *a : menu.actions()) {
            if (a->menu())
                ids += AllIds(*a->menu());
            else if (!a->isSeparator())
                ids << MenuCommandId(a);
        }
        return ids;
    }
    static QList<int> AllIds(const QMenuBar &bar)
    {
        QList<int> ids;
        // Each entry of the bar must carry a menu, since the pointer is dereferenced unchecked.
        for (const QAction *a : bar.actions())
            ids += AllIds(*a->menu());
        return ids;
    }
};

TEST_F(MenuBuilderTest, ServerFlagsAndThePreviewSettingTrimTheMenuBar)
{
    const QStringList full = {"&Документ", "Редактор", "&Папка", "Поручения", "Поиск",
                              "Администратор", "Сервис", "Вид", "Справка"};
    const struct
    {
        uint32_t flags;
        bool preview;
        QStringList removed;
        QList<int> adminIds;
    } cases[] = {
        {0, false, {"Редактор", "Администратор"}, {}},
        {0, true, {"Администратор"}, {}},
        {VServerFlag::Administrator, false, {"Редактор"}, {32779, 32799, 32816}},
        {VServerFlag::Administrator | VServerFlag::ExtendedRequests, true, {}, {32779, 32799, 32816}},
    };
    for (const auto &c : cases) {
        // Gives each case its own number in a failure message: without flags, 0 means preview off
        // and 1 preview on.
        SCOPED_TRACE(c.flags * 10 + c.preview);
        QMenuBar bar;
        BuildMenuTables(&bar, c.flags, c.preview);
        QStringList expected = full;
        for (const QString &r : c.removed)
            expected.removeAll(r);
        EXPECT_EQ(Titles(bar), expected); // the context-only menu "<>" never shows
        EXPECT_EQ(VMenuTables::Instance().AdminCommandIds(), c.adminIds);
        // Every command keeps its text in the tables, trimmed menus too.
        EXPECT_EQ(VMenuTables::Instance().Text(32799), QStringLiteral("Занятые документы..."));
    }
}

TEST_F(MenuBuilderTest, MainWindowsCallTakesThePreviewOptionFromTheSettings)
{
    VClientGlobals globals;
    // The one-argument call takes no preview value, so the setting has to be in place before each
    // build.
    globals.Settings().m_Show3dEyeOnNextStart = 0;
    QMenuBar bar;
    BuildMenuTables(&bar); // no session yet: no server flags
    EXPECT_EQ(Titles(bar), QStringList({"&Документ", "&Папка", "Поручения", "Поиск", "Сервис", "Вид", "Справка"}));
    globals.Settings().m_Show3dEyeOnNextStart = 1;
    BuildMenuTables(&bar);
    EXPECT_TRUE(Titles(bar).contains(QStringLiteral("Редактор")));
}

TEST_F(MenuBuilderTest, TheLastMenuGivesTheTextOfACommandThatAppearsTwice)
{
    QMenuBar bar;
    BuildMenuTables(&bar, VServerFlag::Administrator, true);
    QMenu menu;
    AppendCommandToMenu(&menu, 32779);
    AppendCommandToMenu(&menu, kMenuSeparatorId);
    AppendCommandToMenu(&menu, 12345);
    AppendCommandToMenu(&menu, 32861, VMF::Grayed | VMF::Checked);
    EXPECT_EQ(Texts(menu), QStringList({"Создать ...", "-", "???", "Свойства...\tAlt-Enter"}));
    // The separator occupies index 1, so the unknown command is at 2 and the grayed, checked one
    // at 3.
    EXPECT_EQ(MenuCommandId(menu.actions()[0]), 32779);
    EXPECT_EQ(MenuCommandId(menu.actions()[2]), 12345);
    EXPECT_FALSE(menu.actions()[3]->isEnabled());
    EXPECT_TRUE(menu.actions()[3]->isChecked());
}

TEST_F(MenuBuilderTest, TaggedSubmenusBuildContextMenus)
{
    QMenuBar bar;
    BuildMenuTables(&bar, 0, false);
    QMenu context;
    QMenu popup;
    AppendCommandToMenu(&context, 32861);
    AppendPopupToMenu(&context, &popup, u'N');
    EXPECT_EQ(popup.title(), QStringLiteral("Новый"));
    EXPECT_EQ(Texts(popup),
              QStringList({"Внутренний\tCtrl-1", "Входящий\tCtrl-2", "Исходящий\tCtrl-3", "-", "Импорт файлов..."}));
    EXPECT_EQ(context.actions().size(), 2);
    EXPECT_EQ(context.actions()[1]->menu(), &popup);

    QMenu versions;
    QString title;
    FillMenuFromPopup(&versions, u'V', &title);
    EXPECT_EQ(title, QStringLiteral("Версии"));
    EXPECT_EQ(AllIds(versions), QList<int>({32832, 32818, 32801, 32802}));

    // In the menu bar the submenu shows its text without the tag.
    QStringList documentMenu = Texts(*bar.actions()[0]->menu());
    EXPECT_EQ(documentMenu.first(), QStringLiteral("Новый"));
    EXPECT_TRUE(documentMenu.contains(QStringLiteral("Версии")));

    // A tag nothing carries gives an empty menu and text.
    QMenu none;
    // title still holds "Версии" from the call above, so finding it empty proves that a failed
    // lookup clears it.
    FillMenuFromPopup(&none, u'Z', &title);
    EXPECT_TRUE(title.isEmpty());
    EXPECT_TRUE(none.actions().isEmpty());
}

TEST_F(MenuBuilderTest, ExtendedOnlyCommandIsRemovedFromEveryMenuWithoutTheFlag)
{
    // Returns a fresh tree for each build. The empty menus B to E put "Adm" sixth, where
    // "Администратор" stands in the full bar; its id 7 disappears without the Administrator flag
    // despite the different title. In "Sub\tS" the part after the tab is the tag.
    const auto resource = [] {
        using N = VMenuNode;
        return N::Popup(QString(), {
            N::Popup("A", {N::Command("x", 1), N::Command("ext", 40020),
                           N::Popup("Sub\tS", {N::Command("ext", 40020), N::Command("y", 2),
                                               N::Popup("Deep", {N::Command("z", 3)})})}),
            N::Popup("B", {}), N::Popup("C", {}), N::Popup("D", {}), N::Popup("E", {}),
            N::Popup("Adm", {N::Command("a", 7)}),
            N::Popup("<>", {N::Command("ctx", 9)}),
        });
    };
    QMenuBar without;
    BuildMenuTables(&without, 0, true, resource());
    EXPECT_FALSE(AllIds(without).contains(40020));
    EXPECT_EQ(AllIds(without), QList<int>({1, 2, 3}));
    QMenu sub;
    FillMenuFromPopup(&sub, u'S');
    EXPECT_EQ(AllIds(sub), QList<int>({2})); // the nested submenu is skipped

    QMenuBar with;
    BuildMenuTables(&with, VServerFlag::ExtendedRequests | VServerFlag::Administrator, true, resource());
    // Both copies of 40020 return, at top level and inside the submenu. Id 9 is missing because
    // "<>" stays off the bar, yet its text can be looked up.
    EXPECT_EQ(AllIds(with), QList<int>({1, 40020, 40020, 2, 3, 7}));
    EXPECT_EQ(VMenuTables::Instance().Text(9), QStringLiteral("ctx"));
}

TEST_F(MenuBuilderTest, ChosenCommandIsHandedToTheOwner)
{
    QMenuBar bar;
    BuildMenuTables(&bar, 0, false);
    QMenu menu;
    AppendCommandToMenu(&menu, 32831);
    AppendCommandToMenu(&menu, 32830);
    QList<int> sent;
    // Queued beforehand because the tracking call doesn't return until the menu closes; the timer
    // fires while it waits. The first Down highlights 32831, the second 32830, and Return picks
    // it.
    QTimer::singleShot(0, [] {
        QWidget *popup = QApplication::activePopupWidget();
        ASSERT_TRUE(popup);
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    EXPECT_EQ(TrackPopupMenuAndSend(&menu, QPoint(10, 10), [&](int id) { sent << id; }), 32830);
    QTimer::singleShot(0, [] { QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape); });
    EXPECT_EQ(TrackPopupMenuAndSend(&menu, QPoint(10, 10), [&](int id) { sent << id; }), 0);
    // Cancelling with Escape reaches the owner too, as id 0.
    EXPECT_EQ(sent, QList<int>({32830, 0}));
}

} // namespace
