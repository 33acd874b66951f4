/*
 * Checks how paths on disk become the flat list that adding documents works from. VAddFilesResult
 * builds a VAddFilesTree from the given paths, lets the installed chooser change or refuse it, and
 * fills the list and the counters; a single file goes past the chooser. Tests of that whole path
 * put a ChooserSpy in the chooser's place, while the others build the tree directly and look at
 * its nodes, marks and totals. The files are real ones in a temporary folder made anew for each
 * test.
 */
#include "qstringprinter.h"
#include "vaddfiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// The content is filler, since only name, place and size count in these tests. Missing parent
// folders are made on the way, so one call such as "A/B/X.doc" sets up a whole branch.
void Write(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
}

// Makes the chooser answer for the test and remembers that it was asked.
struct ChooserSpy
{
    // Without an answer of its own the spy agrees at once and leaves the tree's marks as they were
    // built. The installed function keeps a pointer to this object, so the spy must stay where it
    // was made while the chooser can be called.
    explicit ChooserSpy(std::function<bool(VAddFilesTree &)> answer = {})
    {
        SetAddFilesChooser([this, answer](VAddFilesTree &tree) {
            ++calls;
            return answer ? answer(tree) : true;
        });
    }
    // The chooser is shared by the whole program; taking it out here keeps later tests from
    // calling into a spy that is gone.
    ~ChooserSpy() { SetAddFilesChooser({}); }
    int calls = 0;
};

// Goes depth first and returns the first node of that name, or null. The starting node itself is
// not compared. The pointer belongs to the tree and is good only as long as the tree keeps its
// nodes.
VAddFilesTree::Node *Find(const VAddFilesTree::Node *node, const QString &name)
{
    for (const auto &child : node->children) {
        if (child->name == name)
            return child.get();
        if (VAddFilesTree::Node *below = Find(child.get(), name))
            return below;
    }
    return nullptr;
}

// The names of what the chooser lists inside one folder, in its order.
QStringList ChildNames(const QString &folder)
{
    VAddFilesTree tree;
    tree.Build({folder});
    QStringList names;
    // A folder that gave no root leaves the names empty, so a failed set-up shows as a difference
    // in the caller's comparison instead of a crash.
    if (tree.Roots().size() == 1) {
        for (const auto &child : tree.Roots().front()->children)
            names << child->name;
    }
    return names;
}

class AddFilesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path(const QString &relative) const { return m_dir.filePath(relative); }
    QTemporaryDir m_dir;
};

TEST_F(AddFilesTest, OneFileGivesTwoEntriesWithoutTheDialog)
{
    Write(Path("one.txt"), 2049);
    ChooserSpy chooser;
    VAddFileList list;
    const VAddFilesResult result({Path("one.txt")}, list);
    EXPECT_EQ(chooser.calls, 0);
    ASSERT_TRUE(result.IsDone());
    // A path given by the caller stays whole in the list. The size entry is in bytes, while the
    // total below counts started kilobytes: 2049 bytes are 2 full ones and one byte more, hence 3.
    const VAddFileList expected{{Path("one.txt"), VAddFileType::File, 2049},
                                {QStringLiteral("-= THE END=-"), VAddFileType::ListEnd, 0}};
    EXPECT_EQ(list, expected);
    EXPECT_EQ(result.GetFileCount(), 1);
    EXPECT_EQ(result.GetFolderCount(), 0);
    EXPECT_EQ(result.GetTotalSizeKB(), 3);
}

// Folder A holds folder B with file X, and beside B the file Y.
TEST_F(AddFilesTest, ExampleTreeGivesFoldersFilesAndEnds)
{
    Write(Path("A/B/X.doc"), 10);
    Write(Path("A/Y.txt"), 1500);
    ChooserSpy chooser;
    VAddFileList list;
    const VAddFilesResult result({Path("A")}, list);
    EXPECT_EQ(chooser.calls, 1);
    ASSERT_TRUE(result.IsDone());
    // Only the top folder carries its path, with a slash at the end; what lies below it has bare
    // names, and its place follows from the nesting. Each Folder entry is closed by a FolderEnd
    // with an empty name, so the first end here closes B and the second closes A.
    const VAddFileList expected{{Path("A") + "/", VAddFileType::Folder, 0},
                                {"B", VAddFileType::Folder, 0},
                                {"X.doc", VAddFileType::File, 10},
                                {QString(), VAddFileType::FolderEnd, 0},
                                {"Y.txt", VAddFileType::File, 1500},
                                {QString(), VAddFileType::FolderEnd, 0},
                                {"-= THE END=-", VAddFileType::ListEnd, 0}};
    EXPECT_EQ(list, expected);
    EXPECT_EQ(result.GetFolderCount(), 2);
    EXPECT_EQ(result.GetFileCount(), 2);
    EXPECT_EQ(result.GetTotalSizeKB(), 1 + 2);
}

TEST_F(AddFilesTest, CancelledChooserLeavesTheResultNotDone)
{
    Write(Path("a.txt"), 1);
    Write(Path("b.txt"), 1);
    ChooserSpy chooser([](VAddFilesTree &) { return false; });
    VAddFileList list;
    // Two paths are enough to bring up the chooser, even though both are plain files. Its refusal
    // must leave the caller's list empty, not partly filled.
    const VAddFilesResult result({Path("a.txt"), Path("b.txt")}, list);
    EXPECT_EQ(chooser.calls, 1);
    EXPECT_FALSE(result.IsDone());
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(AddFilesTest, DotNamesAreLeftOutAndHiddenOnesAreNot)
{
    Write(Path("F/.git/config"), 1);
    Write(Path("F/.profile"), 1);
    Write(Path("F/visible.txt"), 1);
    EXPECT_EQ(ChildNames(Path("F")), QStringList{"visible.txt"});
}

// A folder's files are listed, and become documents, in the order of their
// names, ignoring case, whatever order the file system keeps them in.
TEST_F(AddFilesTest, FilesComeInTheOrderOfTheirNames)
{
    const QStringList created{"письмо.txt", "Zeta.doc", "b10.txt", "B2.txt", "alpha.txt", "a.txt", "Акт.pdf"};
    for (const QString &name : created)
        Write(Path("F/" + name), 1);
    // Names compare character by character, not by the value of their digits: "b10" comes before
    // "B2" because 1 sorts before 2. Latin names come ahead of the Cyrillic ones.
    EXPECT_EQ(ChildNames(Path("F")), (QStringList{"a.txt", "alpha.txt", "b10.txt", "B2.txt", "Zeta.doc", "Акт.pdf", "письмо.txt"}));
}

TEST_F(AddFilesTest, MissingPathsAreSkippedNotTurnedIntoFolders)
{
    Write(Path("real.txt"), 5);
    ChooserSpy chooser;
    VAddFileList list;
    const VAddFilesResult result({Path("real.txt"), Path("gone")}, list);
    ASSERT_TRUE(result.IsDone());
    const VAddFileList expected{{Path("real.txt"), VAddFileType::File, 5}, {"-= THE END=-", VAddFileType::ListEnd, 0}};
    EXPECT_EQ(list, expected);

    VAddFileList nothing;
    // With no path left after the skipping there is nothing to add, and the result is not done,
    // just as after a cancel.
    const VAddFilesResult none({Path("gone")}, nothing);
    EXPECT_FALSE(none.IsDone());
}

TEST_F(AddFilesTest, LinkBackUpTheTreeIsNotFollowed)
{
    Write(Path("L/inside/file.txt"), 3);
    // The link points to a folder that contains it, so following it would never end. It still gets
    // a node of its own, but one without children, and file.txt is counted once.
    ASSERT_TRUE(QFile::link(Path("L"), Path("L/inside/loop")));
    VAddFilesTree tree;
    tree.Build({Path("L")});
    EXPECT_EQ(tree.MarkedFiles(), 1);
    const VAddFilesTree::Node *loop = Find(tree.Roots().front().get(), "loop");
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(loop->children.empty());
}

TEST_F(AddFilesTest, UnmarkedFolderKeepsItsMarkedFileOutOfTheList)
{
    Write(Path("A/B/X.doc"), 10);
    Write(Path("A/Y.txt"), 10);
    VAddFilesTree tree;
    tree.Build({Path("A")});
    VAddFilesTree::Node *b = Find(tree.Roots().front().get(), "B");
    VAddFilesTree::Node *x = Find(tree.Roots().front().get(), "X.doc");
    // A mark spreads down to everything below the folder but never up. Marking X again therefore
    // leaves B unmarked, and the two differ: the counter says 2 files, X and Y, while the
    // collected list has Y alone.
    tree.SetMarked(b, false);
    EXPECT_FALSE(x->marked);
    tree.SetMarked(x, true);
    EXPECT_EQ(tree.MarkedFiles(), 2);
    EXPECT_EQ(tree.MarkedFolders(), 1);
    const VAddFileList expected{{Path("A") + "/", VAddFileType::Folder, 0},
                                {"Y.txt", VAddFileType::File, 10},
                                {QString(), VAddFileType::FolderEnd, 0},
                                {"-= THE END=-", VAddFileType::ListEnd, 0}};
    EXPECT_EQ(tree.Collect(), expected);
}

TEST_F(AddFilesTest, CountersFollowTheMarksWhateverTheOrderOfToggles)
{
    Write(Path("A/B/X.doc"), 1025);
    Write(Path("A/B/Z.doc"), 1);
    Write(Path("A/Y.txt"), 2048);
    VAddFilesTree tree;
    tree.Build({Path("A")});
    auto *root = tree.Roots().front().get();
    auto *b = Find(root, "B");
    auto *x = Find(root, "X.doc");
    struct Step
    {
        VAddFilesTree::Node *node;
        bool mark;
        int64_t folders, files, kb;
    };
    // The steps run on one tree, each starting from the marks the last one left. Rounding is per
    // file: X with 1025 bytes counts 2, Z with one byte counts 1 and Y counts 2, so the full tree
    // has 5 kb.
    const Step steps[] = {
        {x, false, 2, 2, 1 + 2},       // X out
        {b, false, 1, 1, 2},           // B and Z out (X already was)
        {b, true, 2, 3, 2 + 1 + 2},    // B gives everything below it the mark
        {root, false, 0, 0, 0},        // the whole tree out
        {root, false, 0, 0, 0},        // twice changes nothing
        {x, true, 0, 1, 2},            // a file alone
    };
    for (const Step &step : steps) {
        tree.SetMarked(step.node, step.mark);
        EXPECT_EQ(tree.MarkedFolders(), step.folders) << step.node->name.toStdString();
        EXPECT_EQ(tree.MarkedFiles(), step.files) << step.node->name.toStdString();
        EXPECT_EQ(tree.MarkedKb(), step.kb) << step.node->name.toStdString();
    }
    EXPECT_EQ(tree.SummaryText(), QStringLiteral("Всего отмечено 0 папок, 1 файлов (2 кб)"));
}

TEST_F(AddFilesTest, MaskMarksMatchingFilesInEveryFolderInAnyCase)
{
    Write(Path("A/B/one.DOC"), 1);
    Write(Path("A/two.doc"), 1);
    Write(Path("A/three.txt"), 1);
    Write(Path("A/docs.doc/four.doc"), 1);
    VAddFilesTree tree;
    tree.Build({Path("A")});
    // A new tree has everything marked, so it is cleared first; otherwise the marks found later
    // would prove nothing about the mask.
    tree.SetMarked(tree.Roots().front().get(), false);
    tree.MarkByMask(QStringLiteral("*.doc"), true);
    auto *root = tree.Roots().front().get();
    EXPECT_TRUE(Find(root, "one.DOC")->marked);
    EXPECT_TRUE(Find(root, "two.doc")->marked);
    EXPECT_TRUE(Find(root, "four.doc")->marked);
    EXPECT_FALSE(Find(root, "three.txt")->marked);
    EXPECT_FALSE(Find(root, "B")->marked);
    EXPECT_TRUE(Find(root, "docs.doc")->marked); // a folder whose own name matches
    EXPECT_EQ(tree.MarkedFiles(), 3);
    EXPECT_EQ(tree.MarkedFolders(), 1);

    // The same call with false takes marks away from the names that match and leaves the rest
    // alone. Both two.doc and three.txt fit "t*", but only the first was marked, so the count goes
    // from 3 to 2.
    tree.MarkByMask(QStringLiteral("t*"), false);
    EXPECT_FALSE(Find(root, "two.doc")->marked);
    EXPECT_EQ(tree.MarkedFiles(), 2);
}

TEST_F(AddFilesTest, CreationOptionsStartWithTheirDefaults)
{
    const VDocCreateParams options;
    EXPECT_EQ(options.category, 3);
    EXPECT_EQ(options.dateSource, 0);
    EXPECT_TRUE(options.date.IsEmpty());
    EXPECT_EQ(options.uploadFlag, 1);
    // Added up to check five switches at once: the sum is zero when each of them starts switched
    // off.
    EXPECT_EQ(options.quiet + options.takeAfterAdding + options.deleteAfterAdding + options.important +
                  options.noSourceRows,
              0);
    EXPECT_FALSE(options.HasDate());
}

} // namespace
