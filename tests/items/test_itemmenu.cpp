/*
 * Checks how the commands a row offers turn into a Qt menu. The row fills a VItemMenu with nodes,
 * FillItemMenu makes actions of them, and a command's action carries its id as data. A command
 * without a text takes the one that the main menu tables hold for its id. Those tables are one
 * shared instance, which is why the fixture builds them before each test and clears them
 * afterwards.
 */
#include "uitestsupport.h"

#include "infoitem.h"
#include "vitemmenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

namespace {

class ItemMenuTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }
    void SetUp() override
    {
        // The texts a command without its own text takes.
        const VMenuNodePtr main = VMenuNode::Popup(
            QString(), {VMenuNode::Popup(QStringLiteral("Документ"),
                                         {VMenuNode::Command(QStringLiteral("Удалить\tDel"), 32771),
                                          VMenuNode::Command(QStringLiteral("Свойства...\tAlt-Enter"), 32772)}),
                        VMenuNode::Popup(QStringLiteral("Контекст"), {})});
        VMenuTables::Instance().Build(main, 0, true);
    }
    void TearDown() override { VMenuTables::Instance().Clear(); }
};

// A row that offers commands, a separator and a submenu, as data.
class MenuItem : public ListInfoItem
{
public:
    QString GetClassName() const override { return QStringLiteral("MenuItem"); }
    int FillListMenu(VItemMenu &menu) override
    {
        // Ids 32771 and 32772 come without a text and are found in the tables built by the
        // fixture. 49999 has no text there either, and 40001 brings its own.
        menu.items << VMenuNode::Command(QString(), 32771) << VMenuNode::Separator()
                   << VMenuNode::Popup(QStringLiteral("Ещё"), {VMenuNode::Command(QString(), 32772),
                                                                VMenuNode::Command(QStringLiteral("Своё"), 40001),
                                                                VMenuNode::Command(QString(), 49999)});
        // A nonzero answer says that entries were added; the fill methods not overridden here
        // answer 0.
        return 1;
    }
};

// A plain copy of what the tests compare, so that a menu can be checked row by row without asking
// QAction each time.
struct ActionRow
{
    QString text;
    int id;
    bool separator;
    bool submenu;
};

QList<ActionRow> Rows(const QMenu &menu)
{
    QList<ActionRow> rows;
    // toInt gives 0 for an action without data, so the id says something for commands only.
    for (const QAction *action : menu.actions())
        rows.append({action->text(), action->data().toInt(), action->isSeparator(), action->menu() != nullptr});
    return rows;
}

TEST_F(ItemMenuTest, ItemCommandsBecomeActionsCarryingTheirIds)
{
    MenuItem item;
    VItemMenu entries;
    ASSERT_EQ(item.FillListMenu(entries), 1);
    QMenu menu;
    FillItemMenu(&menu, entries);

    const QList<ActionRow> top = Rows(menu);
    ASSERT_EQ(top.size(), 3);
    EXPECT_EQ(top[0].text, QStringLiteral("Удалить\tDel"));
    EXPECT_EQ(top[0].id, 32771);
    EXPECT_TRUE(top[1].separator);
    EXPECT_TRUE(top[2].submenu);
    EXPECT_EQ(top[2].text, QStringLiteral("Ещё"));

    const struct
    {
        const char16_t *text;
        int id;
    } cases[] = {
        {u"Свойства...\tAlt-Enter", 32772}, // the main menu's text
        {u"Своё", 40001},                   // the item's own text wins
        {u"???", 49999},                    // a command nobody names
    };
    // Index 2 is valid because the number of top entries was asserted above.
    const QList<ActionRow> sub = Rows(*menu.actions()[2]->menu());
    ASSERT_EQ(sub.size(), int(std::size(cases)));
    for (int i = 0; i < sub.size(); ++i) {
        EXPECT_EQ(sub[i].text, QString::fromUtf16(cases[i].text)) << i;
        EXPECT_EQ(sub[i].id, cases[i].id) << i;
        EXPECT_FALSE(sub[i].separator) << i;
    }
}

TEST_F(ItemMenuTest, ItemsWithoutCommandsLeaveTheMenuEmpty)
{
    MenuItem item;
    VItemMenu entries;
    EXPECT_EQ(item.FillTreeMenu(entries), 0);
    EXPECT_EQ(item.FillListBlankMenu(entries), 0);
    QMenu menu;
    FillItemMenu(&menu, entries);
    // A null menu has to be accepted quietly, just as an empty list of entries is.
    FillItemMenu(nullptr, entries);
    EXPECT_TRUE(menu.actions().isEmpty());
}

} // namespace
