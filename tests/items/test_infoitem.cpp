/*
 * Exercises the base class of list and tree items and the handle for shared libraries. Small
 * concrete items override just enough to be created, and a tree double owns the items of its nodes
 * so that the tests can follow who deletes what. The link runs both ways: the tree deletes an item
 * along with its node, while an item deleted elsewhere has its node cleared first. Questions about
 * deletion go to a scripted answerer.
 */
#include "infoitem.h"
#include "scriptedanswerer.h"
#include "vlibraryhandle.h"
#include "vstringtable.h"

#include <gtest/gtest.h>

#include <QHash>

#include <memory>

namespace {

// Outlives the items it counts, so each part of a test that reads it sets it back to 0 first.
int g_destroyed = 0;

// The smallest concrete item: counts its destructions.
class CountedTreeItem : public TreeInfoItem
{
public:
    explicit CountedTreeItem(const QString &name = QString()) { m_name = name; }
    ~CountedTreeItem() override { ++g_destroyed; }
    QString GetClassName() const override { return QStringLiteral("CountedTreeItem"); }
    int GetImageIndex() override { return 7; }
};

class DeletingItem : public ListInfoItem
{
public:
    QString GetClassName() const override { return QStringLiteral("DeletingItem"); }
    int Delete() override { return ++deletes; }
    int deletes = 0;
};

class SilentItem : public ListInfoItem
{
public:
    QString GetClassName() const override { return QStringLiteral("SilentItem"); }
    QString GetDeleteQuestion() override { return QString(); }
};

// A tree as the controls keep one: it owns the items of its nodes and
// deletes an item when its node goes.
class OwningTree : public VItemTree
{
public:
    ~OwningTree() override
    {
        // begin() is fetched anew in each round because DeleteNode removes the entry, and an
        // iterator must not be kept across that. The loop runs in the destructor's body, while the
        // map still exists and calls from dying items still arrive at this class.
        while (!m_nodes.isEmpty())
            DeleteNode(m_nodes.begin().key());
    }

    VTreeNode InsertItemNode(VTreeNode parent, const QString &text, int image, InfoItem *item) override
    {
        // Numbers start at 1, which leaves 0 free to mean that there is no node.
        const VTreeNode node = ++m_last;
        m_nodes.insert(node, item);
        lastParent = parent;
        lastText = text;
        lastImage = image;
        return node;
    }
    void ClearNodeItem(VTreeNode node) override
    {
        // Without this test operator[] would insert a null entry for a node that DeleteNode has
        // already taken out.
        if (m_nodes.contains(node))
            m_nodes[node] = nullptr;
    }
    void DeleteNode(VTreeNode node)
    {
        // The entry leaves the map before the item is deleted. When the item's destructor then
        // asks for its node to be cleared, ClearNodeItem finds nothing and the item is deleted
        // just once.
        InfoItem *item = m_nodes.take(node);
        delete item;
    }
    InfoItem *ItemOf(VTreeNode node) const { return m_nodes.value(node); }

    VTreeNode lastParent = 0;
    QString lastText;
    int lastImage = -1;

private:
    QHash<VTreeNode, InfoItem *> m_nodes;
    VTreeNode m_last = 0;
};

TEST(InfoItem, BaseOperationsKeepTheirDefaults)
{
    DeletingItem item;
    // Without an override of its own the key is the class name.
    EXPECT_EQ(item.GetKey(), QStringLiteral("DeletingItem"));
    EXPECT_EQ(item.m_columnText, QStringLiteral("dummy"));
    EXPECT_EQ(item.m_list, nullptr);
    EXPECT_EQ(item.GetImageIndex(), 0);
    EXPECT_EQ(item.GetVersionState(), -1);
    EXPECT_TRUE(item.GetColumnText(1).isNull());
    EXPECT_TRUE(item.GetDeleteSelectedQuestion().isEmpty());
    EXPECT_EQ(item.GetDocumentRecord(), nullptr);
    // Starts with a text, to show that the reference is emptied although the call answers 0.
    QString reference = QStringLiteral("old");
    EXPECT_EQ(item.GetObjectReference(reference), 0);
    EXPECT_TRUE(reference.isEmpty());

    // The final deletion of a class that only knows Delete is that Delete.
    EXPECT_EQ(item.DeleteCompletely(), 1);
    EXPECT_EQ(item.deletes, 1);

    // Two flags are set so that Invalidate can be seen to drop the one for loaded children and
    // leave the other alone.
    item.m_flags = InfoItem::FlagChildrenLoaded | InfoItem::FlagRenamable;
    EXPECT_EQ(item.Invalidate(), 1);
    EXPECT_EQ(item.m_flags, InfoItem::FlagRenamable);
}

TEST(InfoItem, OnlyRootsRefuseDeletion)
{
    DeletingItem item;
    EXPECT_EQ(item.IsUndeletable(), 0);
    EXPECT_EQ(item.IsFinallyUndeletable(), 0);
    item.m_flags = InfoItem::FlagRoot;
    EXPECT_NE(item.IsUndeletable(), 0);
    EXPECT_NE(item.IsFinallyUndeletable(), 0);
}

TEST(InfoItem, RightColumnsMapToTheirBits)
{
    // Column 224 stands for bit 1 and each further column for the next bit, so 227 gives 1 << 3 =
    // 8 and 231 gives 128. The neighbours 223 and 232, zero and a negative column answer -1.
    const struct
    {
        int32_t column;
        int bit;
    } cases[] = {{223, -1}, {224, 1}, {225, 2}, {226, 4}, {227, 8}, {228, 16},
                 {229, 32}, {230, 64}, {231, 128}, {232, -1}, {0, -1}, {-224, -1}};
    DeletingItem item;
    for (const auto &c : cases)
        EXPECT_EQ(item.RightTypeToBit(c.column), c.bit) << c.column;
}

TEST(InfoItem, DeleteQuestionsCarryTheNameAndAreAskedOnlyWhenNotEmpty)
{
    DeletingItem item;
    // The name ends in a percent sign so that a name treated as a format pattern would show; it
    // has to reach the question unchanged.
    item.m_name = QStringLiteral("Отдел «Кадры» 100%");
    EXPECT_EQ(item.GetDeleteQuestion(), QStringLiteral("Вы действительно хотите {b}удалить{n} Отдел «Кадры» 100%?"));
    EXPECT_EQ(item.m_question, item.GetDeleteQuestion());
    EXPECT_EQ(item.GetFinalDeleteQuestion(),
              QStringLiteral("Вы действительно хотите {4}{b}окончательно{n} {b}удалить{n} Отдел «Кадры» 100%?"));

    // The answers are used up in order: No makes the first confirmation false, Yes the second one
    // true.
    ScriptedAnswerer answers({VMB::IdNo, VMB::IdYes});
    EXPECT_FALSE(InfoItem::ConfirmQuestion(item.GetDeleteQuestion()));
    EXPECT_TRUE(InfoItem::ConfirmQuestion(item.GetDeleteQuestion()));
    ASSERT_EQ(answers.Questions().size(), 2);
    // The low four bits of the style hold the set of buttons; the mask keeps other style bits out
    // of the comparison.
    EXPECT_EQ(answers.Questions().first().style & 0xF, VMB::YesNo);

    SilentItem silent;
    silent.m_name = QStringLiteral("тихий");
    // An empty question counts as agreed and opens no box, so the number of questions stays at 2.
    EXPECT_TRUE(InfoItem::ConfirmQuestion(silent.GetDeleteQuestion()));
    EXPECT_EQ(answers.Questions().size(), 2);
}

TEST(InfoItem, TreeNodeItemIsDeletedExactlyOnceWhoeverStarts)
{
    // The tree deletes the node: the item goes with it.
    g_destroyed = 0;
    {
        OwningTree tree;
        auto *item = new CountedTreeItem;
        // From here on the tree owns the item and nothing in this block deletes it directly. The
        // count is read again after the block to catch a second deletion by the tree's destructor.
        const VTreeNode node = item->InsertIntoTree(&tree, kTreeRootNode, QStringLiteral("Пользователи"));
        ASSERT_NE(node, 0u);
        EXPECT_EQ(item->m_node, node);
        EXPECT_EQ(item->m_parentNode, kTreeRootNode);
        EXPECT_EQ(item->m_name, QStringLiteral("Пользователи"));
        // 7 is what CountedTreeItem answers as its image index; insertion passes it on to the
        // tree.
        EXPECT_EQ(tree.lastImage, 7);
        EXPECT_EQ(tree.ItemOf(node), item);
        tree.DeleteNode(node);
        EXPECT_EQ(g_destroyed, 1);
    }
    EXPECT_EQ(g_destroyed, 1);

    // Other code deletes the item: the node forgets it and the tree, going,
    // does not delete it again.
    g_destroyed = 0;
    {
        OwningTree tree;
        auto *item = new CountedTreeItem;
        const VTreeNode node = item->InsertIntoTree(&tree, kTreeRootNode, QStringLiteral("Группы"));
        delete item;
        EXPECT_EQ(g_destroyed, 1);
        EXPECT_EQ(tree.ItemOf(node), nullptr);
    }
    EXPECT_EQ(g_destroyed, 1);

    // An item never inserted touches no tree.
    g_destroyed = 0;
    delete new CountedTreeItem;
    EXPECT_EQ(g_destroyed, 1);
}

TEST(LibraryHandle, LoadsOnceAndUnloadsWithItsLastHolder)
{
    // A failed load gives an empty handle, and asking that handle for a symbol gives null instead
    // of failing.
    VLibraryHandle missing = VLibraryHandle::Load(QStringLiteral("libнет-такой-библиотеки.so"));
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.Symbol("cos"), nullptr);
    EXPECT_FALSE(VLibraryHandle::Load(QString()));

    VLibraryHandle math = VLibraryHandle::Load(QStringLiteral("libm.so.6"));
    ASSERT_TRUE(math);
    EXPECT_NE(math.Symbol("cos"), nullptr);
    EXPECT_EQ(math.Symbol(nullptr), nullptr);

    // The raw pointer is kept to show that a move hands over the same load. The source becomes
    // empty each time, which leaves a single holder to unload the library.
    void *const raw = math.Get();
    VLibraryHandle moved(std::move(math));
    EXPECT_FALSE(math);
    EXPECT_EQ(moved.Get(), raw);

    VLibraryHandle assigned;
    assigned = std::move(moved);
    EXPECT_FALSE(moved);
    EXPECT_EQ(assigned.Get(), raw);
    assigned.Reset();
    EXPECT_FALSE(assigned);
    // Resetting a handle that is already empty has to do nothing.
    assigned.Reset();
}

} // namespace
