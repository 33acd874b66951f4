// The folder tree's rules that need no server: reference letters, the
// handle array, node texts and pictures, colours, the ancestry walk and the
// saved list of open folders.

#include "testenv.h"
#include "vfolderinfo.h"
#include "vtreectrlbase.h"
#include "vinifile.h"
#include "vrequeststatus.h"

#include <QMap>

#include <gtest/gtest.h>

// Calls the tree's free functions and small classes with literal input and compares the results,
// one group of rules per test. Rule tables are local struct arrays walked with EXPECT checks, so
// one failing row does not hide the next. The ancestry walk gets its folders from a lambda over a
// map, and the saved list goes through an ini file in a directory of its own. No test leaves state
// that another one needs.
TEST(FolderTreeRules, ClassifiesReferencesByTheFirstLetterInOrder)
{
    const struct
    {
        const char *text;
        char letter;
    } cases[] = {
        {"P12-F34", 'F'},   // a parent-and-folder reference is a folder
        {"G3-U5", 'U'},     // a group-and-user reference is a user
        {"G7", 'G'},        {"D10-V2", 'D'}, {"T4", 'T'}, {"V1", 'V'},
        {"S9", 'S'},        {"P1", 'P'},     {"", 0},     {"123", 0},
        {"F1-D2", 'D'},     // D is tested before F wherever it stands
    };
    for (const auto &c : cases)
        EXPECT_EQ(ClassifyObjectType(QString::fromLatin1(c.text)), c.letter) << c.text;
}

TEST(FolderTreeRules, ReadsTheFolderNumberAfterTheLetterF)
{
    // Preset to 0, so that 345 can only have come from the call.
    int32_t folder = 0;
    EXPECT_TRUE(FolderNumberOfReference(QStringLiteral("P12-F345"), &folder));
    EXPECT_EQ(folder, 345);
    // The reverse direction: the text built from parent 12 and folder 345 is the form that was
    // parsed above.
    EXPECT_EQ(FolderReferenceText(12, 345), QStringLiteral("P12-F345"));
    EXPECT_FALSE(FolderNumberOfReference(QStringLiteral("P12-Fx"), &folder));
    EXPECT_FALSE(FolderNumberOfReference(QStringLiteral("D5"), &folder));
    // 99999999999 is above 2147483647, the largest int32_t, so it must be refused and not cut down
    // to some other handle.
    EXPECT_FALSE(FolderNumberOfReference(QStringLiteral("F99999999999"), &folder));
}

TEST(FolderTreeRules, HandleArrayGrowsWithSpareRoomAndInvalidSlots)
{
    // Both settings of the flag must give the same sizes and contents.
    for (const bool copy : {true, false}) {
        VHandleArray array(2, copy);
        EXPECT_EQ(array.GetSize(), 2);
        EXPECT_EQ(array.Capacity(), 2 + 31);
        EXPECT_EQ(array.GetAt(0), -1);
        array.SetAt(0, 7);
        array.SetAt(1, 8);
        // 40 is more than the capacity of 33, so the array has to move to a larger block, again
        // with 31 spare slots.
        array.SetSize(40);
        EXPECT_EQ(array.Capacity(), 40 + 31);
        EXPECT_EQ(array.GetAt(0), 7) << "old elements survive growth, copy " << copy;
        EXPECT_EQ(array.GetAt(1), 8);
        EXPECT_EQ(array.GetAt(39), -1);
        // Takes out the 7 and the 8: 40 - 2 = 38 are left, and slot 0 now shows the -1 that stood
        // at index 2.
        array.RemoveAt(0, 2);
        EXPECT_EQ(array.GetSize(), 38);
        EXPECT_EQ(array.GetAt(0), -1);
        EXPECT_EQ(array.GetAt(100), -1) << "reading past the end gives the invalid handle";
    }
    VHandleArray pairs;
    for (int32_t i = 1; i <= 4; ++i)
        pairs.Add(i);
    // The second argument is a number of elements. Different values show what the loop above
    // cannot: the rest moves down and keeps its order.
    pairs.RemoveAt(0, 2);
    EXPECT_EQ(pairs.ToList(), (QList<int32_t>{3, 4}));
}

TEST(FolderTreeRules, NodeTextShowsTheDocumentCountWithTwoSpaces)
{
    VFolderRecord folder;
    folder.SetName(QStringLiteral("Входящие"));
    EXPECT_EQ(FolderNodeText(folder), QStringLiteral("Входящие"));
    folder.SetHasDocuments(12);
    EXPECT_EQ(FolderNodeText(folder), QStringLiteral("Входящие  (12)"));
}

TEST(FolderTreeRules, PictureOfAFolderFollowsItsFlagsInOrder)
{
    // Rows with two flags fix the order of the tests: 0x12 is 0x10 and 0x2 together and gives 3,
    // not 5. A link turns the 5 of 0x2 into 7, and a mark turns the 13 of 0x80 into 21. Flag 0x800
    // leaves the picture at 1.
    const struct
    {
        int32_t flags;
        bool link;
        bool marked;
        int image;
    } cases[] = {
        {0, false, false, 1},        {0x2, false, false, 5},     {0x10, false, false, 3},
        {0x12, false, false, 3},     {0x2, true, false, 7},      {0x20, true, false, 9},
        {0x40, false, false, 11},    {0x80, false, false, 13},   {0x100, false, false, 15},
        {0x200, false, false, 15},   {0x400, false, false, 15},  {0x80, false, true, 21},
        {0x800, false, false, 1},
    };
    for (const auto &c : cases) {
        VFolderRecord folder;
        folder.SetFlags(c.flags);
        EXPECT_EQ(FolderImageIndex(folder, c.link, c.marked), c.image) << std::hex << c.flags;
    }
}

TEST(FolderTreeRules, ColoursOfTheTintAndOfFlag800)
{
    EXPECT_EQ(TreeTintColour(QColor(255, 255, 255)), QColor(255, 255, 255));
    EXPECT_EQ(TreeTintColour(QColor(255, 0, 0)), QColor(255, 0, 0));
    // Grey stays grey; a mild colour gets more saturated.
    EXPECT_EQ(TreeTintColour(QColor(128, 128, 128)), QColor(128, 128, 128));
    // Only the direction is checked: the lowest channel must fall and the highest must rise.
    const QColor tint = TreeTintColour(QColor(200, 220, 240));
    EXPECT_LT(tint.red(), 200);
    EXPECT_GT(tint.blue(), 240);
    // Only red changes, by adding 175 within one byte: 0 gives 175, and 100 gives 275 - 256 = 19.
    // Stopping at 255 would fail the second check.
    EXPECT_EQ(Flag800TextColour(QColor(0, 0, 0)), QColor(175, 0, 0));
    EXPECT_EQ(Flag800TextColour(QColor(100, 20, 30)), QColor(19, 20, 30));
}

// The picture behind the tree moves each channel 180/256 of the way toward
// the tint, rounded down as the pixel buffer blends (v x 256 + 180 x (t - v))
// >> 8; a channel that falls is not rounded toward the tint.
TEST(FolderTreeRules, TheTreePictureIsTintedByThePixelBuffersBlend)
{
    // First row: (255 x 256 - 180 x 255) >> 8 = 19380 >> 8 = 75. In the third row the tint stays
    // 128, so channel 1 becomes (256 + 180 x 127) >> 8 = 90.
    const struct
    {
        QRgb pixel;
        QColor window;
        QRgb tinted;
    } cases[] = {
        {qRgb(255, 255, 255), QColor(0, 0, 0), qRgb(75, 75, 75)},
        {qRgb(0, 0, 0), QColor(255, 255, 255), qRgb(179, 179, 179)},
        {qRgb(200, 100, 1), QColor(128, 128, 128), qRgb(149, 119, 90)},
        {qRgb(17, 250, 129), QColor(255, 0, 0), qRgb(184, 74, 38)},
    };
    for (const auto &c : cases) {
        QImage picture(3, 2, QImage::Format_RGB32);
        picture.fill(c.pixel);
        const QImage tinted = VTreeCtrlBase::TintPicture(picture, c.window);
        // The loops below run over the result's own size, so an empty picture would pass them
        // without a single check.
        ASSERT_EQ(tinted.size(), picture.size());
        const QColor tint = TreeTintColour(c.window);
        for (int y = 0; y < tinted.height(); ++y) {
            for (int x = 0; x < tinted.width(); ++x)
                EXPECT_EQ(QColor(tinted.pixel(x, y)), QColor(c.tinted))
                    << x << "," << y << " toward " << tint.name().toStdString();
        }
    }
}

TEST(FolderTreeRules, AncestryWalkStopsAtTheRootAndAtALoop)
{
    // folder -> parent, as a server would answer; 0 is the archive's root.
    QMap<int32_t, int32_t> parents{{5, 4}, {4, 3}, {3, 0}, {10, 11}, {11, 12}, {12, 10}, {20, -1}};
    int requests = 0;
    // Counts each call and fails for a handle the map lacks, leaving code 305 for the caller.
    const VFolderFetch fetch = [&](int32_t handle, VFolderRecord &folder, VRequestStatus &status) {
        ++requests;
        if (!parents.contains(handle)) {
            status.Set(305, QStringLiteral("нет папки"));
            return false;
        }
        folder.SetHFolder(handle);
        folder.SetHParent(parents.value(handle));
        return true;
    };
    QList<VFolderRecord> chain;
    VRequestStatus status;
    // The chain runs from the folder itself upward: 5, 4, 3. The map has no key 0, so a request
    // for the root would fail the walk.
    EXPECT_TRUE(CollectFolderAncestry(5, fetch, chain, status));
    ASSERT_EQ(chain.size(), 3);
    EXPECT_EQ(chain.first().GetHFolder(), 5);
    EXPECT_EQ(chain.last().GetHFolder(), 3);

    // A folder that is its own ancestor ends the walk after one round.
    requests = 0;
    EXPECT_FALSE(CollectFolderAncestry(10, fetch, chain, status));
    // 10, 11 and 12 are fetched once each; 10 is not asked for again. Every fetch succeeded, so
    // the failed status comes from the walk itself.
    EXPECT_EQ(requests, 3);
    EXPECT_TRUE(status.Failed());

    // A top folder names no parent.
    EXPECT_TRUE(CollectFolderAncestry(20, fetch, chain, status));
    // The list held three folders after the first walk, so a size of 1 shows that old results do
    // not stay in it.
    EXPECT_EQ(chain.size(), 1);

    VRequestStatus missing;
    EXPECT_FALSE(CollectFolderAncestry(99, fetch, chain, missing));
    EXPECT_EQ(missing.Code(), 305);
}

TEST(FolderTreeRules, SavedOpenFoldersAreReadUpToTheFirstGap)
{
    const QString ini = TestEnv::MakeDir(QStringLiteral("expanded")) + QStringLiteral("/Client.ini");
    WriteExpandedTree(ini, {4, 9, 12}, true);
    // Keys are positions counted from 0, so key 1 holds the second handle.
    EXPECT_EQ(VProfile::GetString(ini, QStringLiteral("ListExpandedTree"), QStringLiteral("1")), QStringLiteral("9"));
    EXPECT_EQ(ReadExpandedTree(ini), (QList<int32_t>{4, 9, 12}));

    VProfile::WriteString(ini, QStringLiteral("ListExpandedTree"), QStringLiteral("1"), QString());
    EXPECT_EQ(ReadExpandedTree(ini), (QList<int32_t>{4})) << "keys 0 and 2 without 1 restore key 0 only";

    // With the gap closed, 12 is read again: it had stayed under key 2 all along.
    VProfile::WriteString(ini, QStringLiteral("ListExpandedTree"), QStringLiteral("1"), QStringLiteral("77abc"));
    EXPECT_EQ(ReadExpandedTree(ini), (QList<int32_t>{4, 77, 12})) << "values are read as leading digits";

    // The list passed is not empty, so it is the switch that decides.
    WriteExpandedTree(ini, {4, 9}, false);
    EXPECT_TRUE(ReadExpandedTree(ini).isEmpty()) << "switched off: the section is only deleted";
}
