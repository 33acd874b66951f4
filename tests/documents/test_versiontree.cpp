// The versions tree without a server: its shape for the version links, the
// row indexes while expanding and collapsing, sorting, the comment rule, the
// stored layout text and the line comparison.

#include "scriptedanswerer.h"
#include "vdocumentrecord.h"
#include "versiontreeinfoitem.h"
#include "vversiondiff.h"
#include "vversionlayout.h"
#include "vversiontree.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

// Checks the versions tree with records made in memory, so neither a server nor a window takes
// part. Records turns parent links into version records, and FakeTree owns a VVersionTree whose
// record source answers from memory and counts its calls. A test loads the links, expands,
// collapses, sorts or deletes rows, and compares Shape, which writes the visible rows as short
// strings. In the tests that load a tree a ScriptedAnswerer must exist first, so that they can
// tell what was asked or reported. The last tests call the stored column layout and the line
// comparison directly, with no tree.
struct Link
{
    int32_t version;
    int32_t parent;
};

// Keeps the order of the links, so a test can reach a record by its position: in NodeTextAndMarks
// records[1] is version 2. Fields other than the version and its parent stay as a new record has
// them.
QList<VVersionRecord> Records(const QList<Link> &links)
{
    QList<VVersionRecord> records;
    for (const Link &link : links) {
        VVersionRecord r;
        r.SetVersion(link.version);
        r.SetParentVersion(link.parent);
        records.append(r);
    }
    return records;
}

// A tree whose records come from memory: every version is readable except
// those named unreadable.
class FakeTree
{
public:
    // The record source captures this, so a FakeTree must stay at the address where it was built
    // for as long as its tree may read records.
    explicit FakeTree(int32_t active, QSet<int32_t> unreadable = {})
        : m_unreadable(std::move(unreadable))
    {
        tree.SetDocument(7, active);
        VDocumentCellSources sources;
        tree.SetCellSources(sources);
        tree.SetRecordSource([this](int32_t version, VDocumentRecord &record, VRequestStatus &status) {
            ++reads;
            if (m_unreadable.contains(version)) {
                // A refusal fills the status and returns false.
                // UnreadableVersionGetsNoNodeAndLoadingGoesOn expects to find this very text in
                // the message shown to the user.
                status.Set(5, QStringLiteral("Нет доступа"));
                return false;
            }
            record.SetHDoc(7);
            record.SetName(QStringLiteral("Договор"));
            record.SetExtension(QStringLiteral(".txt"));
            // A request for version 0 means the active one, so the record gets that version's real
            // number: with active 3, a request for 0 answers version 3 and a request for 2 answers
            // version 2.
            record.SetVersion(version == 0 ? tree.ActiveVersion() : version);
            record.SetSize(100 * version);
            return true;
        });
    }

    // The rows as "version/level", top to bottom.
    QStringList Shape() const
    {
        QStringList rows;
        for (int row = 0; row < tree.RowCount(); ++row) {
            const VVersionTreeNode *node = tree.NodeAt(row);
            // A node with children ends in + while collapsed and in - while expanded; a leaf has
            // no sign. So 3/0+ is version 3 at the top level with hidden children, and 5/1 is a
            // leaf one level down.
            rows.append(QStringLiteral("%1/%2%3")
                            .arg(node->Version())
                            .arg(node->level)
                            .arg(node->HasChildren() ? (node->collapsed ? QStringLiteral("+") : QStringLiteral("-"))
                                                     : QString()));
        }
        return rows;
    }

    // Searches the visible rows, so a version hidden under a collapsed node answers -1 just like
    // one that was not loaded.
    int RowOf(int32_t version) const
    {
        for (int row = 0; row < tree.RowCount(); ++row) {
            if (tree.NodeAt(row)->Version() == version)
                return row;
        }
        return -1;
    }

    void ExpandEverything()
    {
        // Goes by the roots and not by the rows, because expanding adds rows while the roots stay
        // the same.
        for (size_t i = 0; i < tree.Roots().size(); ++i) {
            int last = -1;
            tree.ExpandAll(tree.Roots()[i].get(), last);
        }
    }

    VVersionTree tree;
    // Refused requests count too, since the counter rises before the check for unreadable
    // versions.
    int reads = 0;

private:
    QSet<int32_t> m_unreadable;
};

struct ShapeCase
{
    // Becomes the end of the test's name, so it must be unique and hold nothing but letters,
    // digits and underscores.
    const char *name;
    QList<Link> links;
    int32_t active;
    QStringList loaded;   // rows right after loading
    QStringList expanded; // rows with every node expanded
};

class VersionTreeShape : public ::testing::TestWithParam<ShapeCase>
{
};

// The rows are compared before and after expanding, because a node hung in the wrong place can
// stay hidden under a collapsed parent until then.
TEST_P(VersionTreeShape, MainLineAsRootsAndSubVersionsUnderTheirVersion)
{
    ScriptedAnswerer answers;
    const ShapeCase &c = GetParam();
    FakeTree fake(c.active);
    ASSERT_EQ(fake.tree.Load(Records(c.links)), VVersionTree::LoadResult::Loaded);
    EXPECT_EQ(fake.Shape(), c.loaded);
    // The active version's row is the one selected.
    ASSERT_EQ(fake.tree.GetSelectedRows(), QList<int>{fake.RowOf(c.active)});
    EXPECT_TRUE(fake.tree.NodeAt(fake.RowOf(c.active))->item->IsActive());
    fake.ExpandEverything();
    EXPECT_EQ(fake.Shape(), c.expanded);
    EXPECT_EQ(answers.Count(), 0);
}

// The parents followed from the active version give the roots, newest on top. In
// MadeFromAnOlderOne the active version is 3, so 3, 2 and 1 are roots, and 4, made from 2, goes
// under 2. In ChainLiesFlat 2 is active, and 3 and 4 both lie at level 1 although 4 was made from
// 3. In TwoBranchesNest 1 is the single root: 2 is at level 1, its children 3 and 4 at level 2,
// and 5 and 6 at level 3 under their own parents.
INSTANTIATE_TEST_SUITE_P(
    Shapes, VersionTreeShape,
    ::testing::Values(
        ShapeCase{"OnlyFirst", {{1, 0}}, 1, {"1/0"}, {"1/0"}},
        ShapeCase{"ChainLiesFlat", {{1, 0}, {2, 1}, {3, 2}, {4, 3}}, 2, {"2/0+", "1/0"},
                  {"2/0-", "3/1", "4/1", "1/0"}},
        ShapeCase{"MadeFromTheActive", {{1, 0}, {2, 1}, {3, 2}, {4, 3}}, 3, {"3/0+", "2/0", "1/0"},
                  {"3/0-", "4/1", "2/0", "1/0"}},
        ShapeCase{"MadeFromAnOlderOne", {{1, 0}, {2, 1}, {3, 2}, {4, 2}}, 3, {"3/0", "2/0+", "1/0"},
                  {"3/0", "2/0-", "4/1", "1/0"}},
        ShapeCase{"TwoBranchesNest",
                  {{1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 4}},
                  1,
                  {"1/0+"},
                  {"1/0-", "2/1-", "3/2-", "5/3", "4/2-", "6/3"}}),
    [](const ::testing::TestParamInfo<ShapeCase> &info) { return std::string(info.param.name); });

TEST(VersionTree, BrokenParentLinksEndTheWalks)
{
    ScriptedAnswerer answers;
    struct Case
    {
        const char *name;
        QList<Link> links;
        int32_t active;
        VVersionTree::LoadResult result;
    };
    // Two versions naming each other and a version naming itself are reported as a cycle, while a
    // ring of three still loads. With 5 active, following the parents goes 5, 7, 6 and back to 5,
    // so the walk has to notice that it has been there.
    const Case cases[] = {
        {"two versions name each other", {{1, 0}, {5, 6}, {6, 5}}, 1, VVersionTree::LoadResult::Cycle},
        {"a version names itself", {{1, 0}, {4, 4}}, 1, VVersionTree::LoadResult::Cycle},
        {"three versions in a ring, active in it", {{1, 0}, {5, 7}, {6, 5}, {7, 6}}, 5,
         VVersionTree::LoadResult::Loaded},
        {"three versions in a ring, active outside", {{1, 0}, {2, 1}, {5, 7}, {6, 5}, {7, 6}}, 2,
         VVersionTree::LoadResult::Loaded},
        {"no versions", {}, 1, VVersionTree::LoadResult::NoVersions},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeTree fake(c.active);
        EXPECT_EQ(fake.tree.Load(Records(c.links)), c.result);
        fake.ExpandEverything();
        // No version gets two rows, and nothing is read endlessly.
        QSet<int32_t> seen;
        for (int row = 0; row < fake.tree.RowCount(); ++row)
            seen.insert(fake.tree.NodeAt(row)->Version());
        // A set drops duplicates, so equal sizes mean that no version has two rows.
        EXPECT_EQ(seen.size(), fake.tree.RowCount());
        // The bound is one read for each link. For the empty list it is 0, so there no record may
        // be requested at all.
        EXPECT_LE(fake.reads, int(c.links.size()));
    }
}

TEST(VersionTree, UnreadableVersionGetsNoNodeAndLoadingGoesOn)
{
    ScriptedAnswerer answers;
    FakeTree fake(3, {2});
    // The walk from 3 has to pass the refused version 2 to reach 1, which then still stands as a
    // root at level 0.
    ASSERT_EQ(fake.tree.Load(Records({{1, 0}, {2, 1}, {3, 2}})), VVersionTree::LoadResult::Loaded);
    EXPECT_EQ(fake.Shape(), (QStringList{"3/0", "1/0"}));
    ASSERT_EQ(answers.Count(), 1);
    EXPECT_EQ(answers.LastText(), QStringLiteral("Нет доступа"));
}

TEST(VersionTree, RowIndexesFollowExpandingCollapsingAndDeleting)
{
    ScriptedAnswerer answers;
    // 3 is active with the sub-versions 4 (with 6 and 7 of its own) and 5.
    FakeTree fake(3);
    ASSERT_EQ(fake.tree.Load(Records({{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 3}, {6, 4}, {7, 4}})),
              VVersionTree::LoadResult::Loaded);
    VVersionTree &tree = fake.tree;
    VVersionTreeNode *three = tree.NodeAt(0);
    ASSERT_EQ(fake.Shape(), (QStringList{"3/0+", "2/0", "1/0"}));

    // Expanding inserts the children right under the row and answers the
    // last one; the rows below move down and know their new index.
    EXPECT_EQ(tree.Expand(three, 0), 2);
    EXPECT_EQ(fake.Shape(), (QStringList{"3/0-", "4/1+", "5/1", "2/0", "1/0"}));
    // A node's stored row and the lookup must both agree with its real position after the
    // insertion moved the rows below.
    for (int row = 0; row < tree.RowCount(); ++row) {
        EXPECT_EQ(tree.NodeAt(row)->row, row);
        EXPECT_EQ(tree.GetRowOfNode(tree.NodeAt(row)), row);
    }
    // Expanding an expanded node inserts nothing and answers its row.
    EXPECT_EQ(tree.Expand(three, 0), 0);

    VVersionTreeNode *four = tree.NodeAt(1);
    // Versions 6 and 7 go in at rows 2 and 3, so the answer is 3, the row of the last child.
    // Version 5 moves from row 2 to row 4.
    EXPECT_EQ(tree.Expand(four, 1), 3);
    EXPECT_EQ(fake.Shape(), (QStringList{"3/0-", "4/1-", "6/2", "7/2", "5/1", "2/0", "1/0"}));

    // Collapsing the top hides every descendant; the expanded node below it
    // comes back collapsed.
    tree.SetSelected(2, true);
    // The selection now holds row 0, selected since loading, and row 2, which is version 6.
    // Collapsing hides version 6, so row 0 alone stays selected.
    tree.Collapse(three);
    EXPECT_EQ(fake.Shape(), (QStringList{"3/0+", "2/0", "1/0"}));
    EXPECT_EQ(tree.GetRowOfNode(four), -1);
    EXPECT_EQ(tree.GetSelectedRows(), QList<int>{0}) << "hidden rows are no longer selected";
    // Toggling a collapsed node answers as Expand does, with the row of the last child inserted: 4
    // and 5 take rows 1 and 2.
    EXPECT_EQ(tree.Toggle(three), 2);
    EXPECT_EQ(fake.Shape(), (QStringList{"3/0-", "4/1+", "5/1", "2/0", "1/0"}));

    // Deleting a row selects the row that takes its place.
    const int selected = tree.DeleteNode(tree.NodeAt(2), 2);
    // Version 5 was at row 2; version 2 moves up into its place and becomes the selected one, so
    // the index stays 2 while the version behind it changes.
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(fake.Shape(), (QStringList{"3/0-", "4/1+", "2/0", "1/0"}));
    EXPECT_EQ(tree.GetSelectedRows(), QList<int>{2});
    EXPECT_EQ(tree.VersionNumberAt(2), 2);
    EXPECT_EQ(tree.VersionNumberAt(9), -1);
    tree.ClearAll();
    EXPECT_EQ(tree.RowCount(), 0);
    EXPECT_TRUE(tree.Roots().empty());
}

TEST(VersionTree, SortingTurnsTheSharedDirectionOnEveryClick)
{
    ScriptedAnswerer answers;
    VVersionSortState &state = VVersionSortState::Shared();
    // The state is shared by the whole process, so it is reset here. A direction left over from an
    // earlier click would turn the order expected below.
    state = VVersionSortState();
    FakeTree fake(3);
    ASSERT_EQ(fake.tree.Load(Records({{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 3}})), VVersionTree::LoadResult::Loaded);
    // Expanded first, so that the next check can show that sorting collapses the roots.
    fake.tree.Expand(fake.tree.NodeAt(0), 0);
    // The first click sorts ascending and shows the roots only.
    fake.tree.Sort(2, 3, state.Click(1, 3, 2));
    EXPECT_EQ(fake.Shape(), (QStringList{"1/0", "2/0", "3/0+"}));
    fake.tree.Expand(fake.tree.NodeAt(2), 2);
    EXPECT_EQ(fake.Shape(), (QStringList{"1/0", "2/0", "3/0-", "4/1", "5/1"}));
    // A click on another column sorts descending: every list by itself.
    fake.tree.Sort(7, 3, state.Click(4, 3, 7));
    // The direction turns with each click even when the column is a new one, so the second click
    // gives -1 and not a fresh ascending order.
    EXPECT_EQ(state.direction, -1);
    fake.tree.Expand(fake.tree.NodeAt(0), 0);
    // Roots and children are ordered separately: the roots become 3, 2, 1, and 5 stands before 4
    // under their parent without leaving it.
    EXPECT_EQ(fake.Shape(), (QStringList{"3/0-", "5/1", "4/1", "2/0", "1/0"}));
}

TEST(VersionTree, CommentShowsItsFirstLine)
{
    struct Case
    {
        QString comment;
        QString shown;
    };
    // Leading line breaks are skipped, and a lone \r ends a line too. The dots appear when text
    // follows the first line, so "a\rb\nc" gives "a...", while a single line that merely ends in a
    // break stays without them.
    const Case cases[] = {
        {QString(), QString()},
        {QStringLiteral("Правка сроков"), QStringLiteral("Правка сроков")},
        {QStringLiteral("\r\nПервая строка\r\nВторая строка"), QStringLiteral("Первая строка...")},
        {QStringLiteral("Одна\n"), QStringLiteral("Одна")},
        {QStringLiteral("\n\n\nСнизу"), QStringLiteral("Снизу")},
        {QStringLiteral("a\rb\nc"), QStringLiteral("a...")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VersionTreeInfoItem::CommentFirstLine(c.comment), c.shown) << c.comment.toStdString();
}

TEST(VersionTree, FirstAndActiveVersionAreRefusedWithoutARequest)
{
    ScriptedAnswerer answers;
    FakeTree fake(3);
    ASSERT_EQ(fake.tree.Load(Records({{1, 0}, {2, 1}, {3, 2}})), VVersionTree::LoadResult::Loaded);
    // Version 1 is the first and 3 the active one. Delete must answer 0 and give the reason
    // itself; version 2, which is neither, stays deletable.
    for (const int32_t version : {1, 3}) {
        SCOPED_TRACE(version);
        VersionTreeInfoItem *item = fake.tree.NodeAt(fake.RowOf(version))->item.get();
        EXPECT_TRUE(item->IsUndeletable());
        EXPECT_EQ(item->Delete(), 0);
        EXPECT_EQ(answers.LastText(), QStringLiteral("Не могу удалить версию документа!"));
    }
    EXPECT_FALSE(fake.tree.NodeAt(fake.RowOf(2))->item->IsUndeletable());
    // The delete question names the node by its text.
    const QString question = fake.tree.NodeAt(fake.RowOf(2))->item->GetDeleteQuestion();
    EXPECT_TRUE(question.startsWith(QStringLiteral("Вы действительно хотите удалить версию документа:\r\n{b}В.2  ")))
        << question.toStdString();
}

TEST(VersionTree, NodeTextAndMarks)
{
    ScriptedAnswerer answers;
    FakeTree fake(2);
    fake.tree.SetMarkedVersion(1);
    QList<VVersionRecord> records = Records({{1, 0}, {2, 1}});
    // The second line must not reach the node's text: the first one follows the size unit directly
    // and ends in dots. Version 1 has no comment, so its text ends with the unit.
    records[1].SetText(QStringLiteral("Сверено\r\nс бухгалтерией"));
    ASSERT_EQ(fake.tree.Load(records), VVersionTree::LoadResult::Loaded);
    const VersionTreeInfoItem *two = fake.tree.NodeAt(0)->item.get();
    const VersionTreeInfoItem *one = fake.tree.NodeAt(1)->item.get();
    EXPECT_TRUE(two->m_name.startsWith(QStringLiteral("В.2  "))) << two->m_name.toStdString();
    EXPECT_TRUE(two->m_name.endsWith(QStringLiteral("байт(ов)Сверено..."))) << two->m_name.toStdString();
    EXPECT_TRUE(one->m_name.endsWith(QStringLiteral("байт(ов)"))) << one->m_name.toStdString();
    EXPECT_TRUE(two->IsActive());
    EXPECT_FALSE(two->IsMarked());
    EXPECT_TRUE(one->IsMarked());
    EXPECT_FALSE(one->IsActive());
}

TEST(VersionLayout, RoundTripAndForeignTextsIgnored)
{
    QList<int32_t> widths;
    for (int i = 0; i < 32; ++i)
        widths.append(50 + i);
    const QList<int> shown = {0, 1, 2, 3, 4, 8};
    const QString text = VVersionLayout::Format(widths, shown);
    // The head holds the number of widths and the number of shown columns, here 32 and 6, and the
    // widths follow from 50 upwards.
    EXPECT_TRUE(text.startsWith(QStringLiteral("(32,6) 50 51 52"))) << text.toStdString();
    QList<int32_t> readWidths;
    QList<int> readShown;
    ASSERT_TRUE(VVersionLayout::Parse(text, 32, readWidths, readShown));
    EXPECT_EQ(readWidths, widths);
    EXPECT_EQ(readShown, shown);

    struct Case
    {
        const char *name;
        QString text;
    };
    // Parse compares the text with the expected 32 columns. A text written for 31 widths does not
    // fit, index 32 is one past the last valid 31, and a text cut by four characters holds less
    // than its head promises.
    const Case refused[] = {
        {"empty", QString()},
        {"written for another set", VVersionLayout::Format(widths.mid(0, 31), {0, 1})},
        {"no shown column", VVersionLayout::Format(widths, {})},
        {"cut short", text.left(text.size() - 4)},
        {"index beyond the set", VVersionLayout::Format(widths, {0, 32})},
        {"negative index", VVersionLayout::Format(widths, {-1})},
        {"not a layout", QStringLiteral("garbage")},
    };
    for (const Case &c : refused) {
        // The outputs start with a known value, so the checks below prove that a refused text
        // leaves the caller's lists as they were.
        QList<int32_t> w{1};
        QList<int> s{1};
        EXPECT_FALSE(VVersionLayout::Parse(c.text, 32, w, s)) << c.name;
        EXPECT_EQ(w, QList<int32_t>{1}) << c.name;
        EXPECT_EQ(s, QList<int>{1}) << c.name;
    }
}

TEST(VersionDiff, PairsLinesOlderOnTheLeft)
{
    using K = VVersionDiff::Kind;
    struct Case
    {
        const char *name;
        QStringList left;
        QStringList right;
        QList<VVersionDiff::Row> rows;
    };
    const Case cases[] = {
        {"identical", {"a", "b"}, {"a", "b"}, {{K::Same, 0, 0}, {K::Same, 1, 1}}},
        {"changed line", {"a", "b", "c"}, {"a", "x", "c"}, {{K::Same, 0, 0}, {K::Changed, 1, 1}, {K::Same, 2, 2}}},
        {"added at end", {"a"}, {"a", "b"}, {{K::Same, 0, 0}, {K::Added, -1, 1}}},
        {"removed at start", {"a", "b"}, {"b"}, {{K::Removed, 0, -1}, {K::Same, 1, 0}}},
        {"empty left", {}, {"a"}, {{K::Added, -1, 0}}},
        {"moved block",
         {"a", "b", "c", "d"},
         {"c", "d", "a", "b"},
         {{K::Removed, 0, -1}, {K::Removed, 1, -1}, {K::Same, 2, 0}, {K::Same, 3, 1}, {K::Added, -1, 2},
          {K::Added, -1, 3}}},
    };
    for (const Case &c : cases) {
        const QList<VVersionDiff::Row> rows = VVersionDiff::Compare(c.left, c.right);
        // Stops the test on a different length, since the loop below indexes both lists by the
        // same i.
        ASSERT_EQ(rows.size(), c.rows.size()) << c.name;
        for (int i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].kind, c.rows[i].kind) << c.name << " row " << i;
            EXPECT_EQ(rows[i].leftLine, c.rows[i].leftLine) << c.name << " row " << i;
            EXPECT_EQ(rows[i].rightLine, c.rows[i].rightLine) << c.name << " row " << i;
        }
    }
}

TEST(VersionDiff, LinesOfAFileInEitherEncoding)
{
    // \r\n counts as one break, a lone \r or \n as one each, and the break at the end adds no
    // empty fifth line.
    EXPECT_EQ(VVersionDiff::SplitLines("one\r\ntwo\rthree\nfour\n"), (QStringList{"one", "two", "three", "four"}));
    EXPECT_EQ(VVersionDiff::SplitLines(QStringLiteral("Приказ\n").toUtf8()), QStringList{QStringLiteral("Приказ")});
    // Windows-1251 bytes are not UTF-8: "Да".
    EXPECT_EQ(VVersionDiff::SplitLines(QByteArray("\xC4\xE0")), QStringList{QStringLiteral("Да")});
    // The extension is matched without regard to case.
    EXPECT_TRUE(VVersionDiff::IsTextComparable(QStringLiteral("отчёт.TXT")));
    EXPECT_FALSE(VVersionDiff::IsTextComparable(QStringLiteral("отчёт.doc")));
    EXPECT_TRUE(VVersionDiff::IsTextComparable(QStringLiteral("main.cpp")));
    // The two questions differ: a .doc file can be compared as a file but not as plain text lines,
    // and a .pdf file cannot be compared.
    EXPECT_TRUE(VVersionDiff::IsComparableFile(QStringLiteral(".doc")));
    EXPECT_FALSE(VVersionDiff::IsComparableFile(QStringLiteral(".pdf")));
}

} // namespace
