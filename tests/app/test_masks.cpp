/*
 * Checks wildcard masks, the file search built on them, and a short string list kept in one ini
 * section. The mask tests compare names with masks, and masks with each other, in memory and also
 * bound the time a hard mask may take. The search test lays out a real folder tree and checks
 * which paths come back and in what order. The list test follows one list through its life: seeded
 * by hand, loaded, edited in memory, saved, and then loaded again by a second object.
 */
#include "vinistringlist.h"
#include "vwildcardmask.h"

#include "testenv.h"

#include "vinifile.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace {

TEST(WildcardMask, NamesAgainstMasks)
{
    // A literal part has to be present in full: ".do" is shorter than ".doc", "readme" has no dot
    // for "*.*", and "xaaybb" has no final z.
    const struct
    {
        const char *mask;
        const char *name;
        bool match;
    } cases[] = {
        {"*.doc", "report.doc", true},
        {"*.doc", "REPORT.DOC", true},
        {"*.doc", "report.docx", false},
        {"*.doc", ".do", false},
        {"*", "", true},
        {"?", "", false},
        {"?", "a", true},
        {"a?*b", "ab", true}, // folds to a*b
        {"a*b", "ab", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"*.*", "readme", false},
        {"отчёт*", "ОТЧЁТ за май", true},
        {"~*", "~a.doc", true},
        {"~*", "a.doc", false},
        {"x*y*z", "xaaybbz", true},
        {"x*y*z", "xaaybb", false},
    };
    for (const auto &c : cases) {
        // The table holds UTF-8. Read as Latin-1, each Cyrillic letter would become two characters
        // and the upper and lower case forms would no longer pair up.
        const QString mask = QString::fromUtf8(c.mask);
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(VWildcardMask(mask) == name, c.match) << c.mask << " vs " << c.name;
        EXPECT_EQ(VWildcardMask(mask) != name, !c.match) << c.mask << " vs " << c.name;
        // Here the name goes first and the mask second, the reverse of the operators above, and
        // the answer must not change.
        EXPECT_EQ(VWildcardMask::Match(name, mask), c.match) << "symmetry " << c.mask;
    }
}

TEST(WildcardMask, FoldingAndMaskAgainstMask)
{
    EXPECT_EQ(VWildcardMask::Fold(QStringLiteral("a?*b")), QStringLiteral("a*b"));
    EXPECT_EQ(VWildcardMask::Fold(QStringLiteral("a*?b")), QStringLiteral("a*b"));
    EXPECT_EQ(VWildcardMask::Fold(QStringLiteral("a***b")), QStringLiteral("a*b"));
    EXPECT_EQ(VWildcardMask::Fold(QStringLiteral("??*?")), QStringLiteral("*"));
    EXPECT_EQ(VWildcardMask::Fold(QStringLiteral("a??b")), QStringLiteral("a??b"));

    // These results agree with asking whether one name could fit both masks: "ab" fits "a*" and
    // "*b", "xaz" fits "x?z" and "x*", but no name ends in both ".doc" and ".xls".
    EXPECT_TRUE(VWildcardMask(QStringLiteral("a*")) == VWildcardMask(QStringLiteral("*b")));
    EXPECT_FALSE(VWildcardMask(QStringLiteral("*.doc")) == VWildcardMask(QStringLiteral("*.xls")));
    EXPECT_TRUE(VWildcardMask(QStringLiteral("x?z")) == VWildcardMask(QStringLiteral("x*")));
    VWildcardMask mask;
    mask = QStringLiteral("*.TXT");
    // The text keeps the case it was given; only the comparison ignores case.
    EXPECT_EQ(mask.Text(), QStringLiteral("*.TXT"));
    EXPECT_TRUE(mask == QStringLiteral("a.txt"));
}

TEST(WildcardMask, ManyStarsStayFast)
{
    // A mask of many stars against a long name that almost fits: the plain
    // recursion would try every way of placing the stars.
    const QString mask = QStringLiteral("*a").repeated(20) + QStringLiteral("*b");
    // Twenty letters can be picked out of 200 in about 10^27 ways, and each fails only because the
    // final "b" is missing.
    const QString name = QString(200, QLatin1Char('a'));
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(VWildcardMask(mask) == name);
    EXPECT_TRUE(VWildcardMask(mask) == name + QLatin1Char('b'));
    EXPECT_LT(timer.elapsed(), 2000);
}

TEST(WildcardMask, CollectFilesByMasks)
{
    const QString root = TestEnv::MakeDir();
    for (const char *file : {"a.doc", "b.rtf", "~a.doc", "c.txt", "sub/d.DOC", "sub/deeper/e.rtf", ".svn/f.doc",
                             "sub/.git/g.doc"})
        ASSERT_TRUE(TestEnv::WriteFile(root + QLatin1Char('/') + QString::fromLatin1(file), "x"));

    // The old entry must be gone afterwards: the search replaces the list rather than adding to
    // it.
    QStringList found{QStringLiteral("stale")};
    // Masks to take come first, separated by semicolons, then masks to leave out; the last
    // argument says whether subfolders are entered.
    EXPECT_TRUE(CollectFilesByMasks(root, found, QStringLiteral("*.doc;*.rtf"), QStringLiteral("~*"), false));
    EXPECT_EQ(found, (QStringList{root + QStringLiteral("/a.doc"), root + QStringLiteral("/b.rtf")}));

    EXPECT_TRUE(CollectFilesByMasks(root, found, QStringLiteral("*.doc;*.rtf"), QStringLiteral("~*"), true));
    // Breadth first; folders whose names begin with "." are never entered.
    EXPECT_EQ(found, (QStringList{root + QStringLiteral("/a.doc"), root + QStringLiteral("/b.rtf"),
                                  root + QStringLiteral("/sub/d.DOC"), root + QStringLiteral("/sub/deeper/e.rtf")}));

    // With no mask to take, nothing is found, and the four paths of the previous search are
    // cleared as well.
    EXPECT_FALSE(CollectFilesByMasks(root, found, QString(), QString(), true));
    EXPECT_TRUE(found.isEmpty());
    EXPECT_FALSE(CollectFilesByMasks(root + QStringLiteral("/missing"), found, QStringLiteral("*"), QString(), true));
}

TEST(IniStringList, AddSaveLoad)
{
    const QString ini = TestEnv::MakeDir() + QStringLiteral("/Client.ini");
    ASSERT_TRUE(VProfile::WriteString(ini, QStringLiteral("ListScanMask"), QStringLiteral("Str0"), QStringLiteral("a")));
    ASSERT_TRUE(VProfile::WriteString(ini, QStringLiteral("ListScanMask"), QStringLiteral("Str1"), QStringLiteral("X")));
    ASSERT_TRUE(VProfile::WriteString(ini, QStringLiteral("ListScanMask"), QStringLiteral("Str2"), QStringLiteral("b")));
    ASSERT_TRUE(VProfile::WriteString(ini, QStringLiteral("ListScanMask"), QStringLiteral("Str4"), QStringLiteral("gap")));

    VIniStringList list;
    EXPECT_FALSE(list.IsInitialised());
    list.Init(ini, QStringLiteral("ListScanMask"));
    EXPECT_TRUE(list.IsInitialised());
    EXPECT_EQ(list.Items(), (QStringList{QStringLiteral("a"), QStringLiteral("X"), QStringLiteral("b")})); // stops at Str3

    // The text is trimmed and the equal entry "X" is dropped whatever its case, so the new
    // spelling moves to index 0 and the count stays at three.
    EXPECT_EQ(list.AddToFront(QStringLiteral(" x ")), 0);
    EXPECT_EQ(list.Items(), (QStringList{QStringLiteral("x"), QStringLiteral("a"), QStringLiteral("b")}));
    // This one adds at the end: the old "a" goes, "A" becomes the last of three, and its index 2
    // is returned.
    EXPECT_EQ(list.AddUnique(QStringLiteral("A")), 2);
    EXPECT_EQ(list.Items(), (QStringList{QStringLiteral("x"), QStringLiteral("b"), QStringLiteral("A")}));

    EXPECT_EQ(list.GetAt(1), QStringLiteral("b"));
    // An index outside the list gives an empty string on reading, and removing at such an index
    // changes nothing.
    EXPECT_EQ(list.GetAt(3), QString());
    EXPECT_EQ(list.GetAt(-1), QString());
    list.RemoveAt(7);
    EXPECT_EQ(list.GetCount(), 3);
    list.RemoveAt(1);
    EXPECT_EQ(list.Items(), (QStringList{QStringLiteral("x"), QStringLiteral("A")}));

    // With ten entries the oldest goes first.
    for (int i = 0; i < 12; ++i)
        list.AddToFront(QStringLiteral("t%1").arg(i));
    // The list held "x" and "A" before the loop. Those two, then "t0" and "t1", fall off the end,
    // which leaves "t11" down to "t2".
    EXPECT_EQ(list.GetCount(), VIniStringList::kMaxCount);
    EXPECT_EQ(list.GetAt(0), QStringLiteral("t11"));
    EXPECT_EQ(list.GetAt(9), QStringLiteral("t2"));

    ASSERT_TRUE(list.Save());
    VProfile::DropCache();
    // Ten entries take Str0 to Str9, so Str4 now holds "t7" instead of "gap".
    EXPECT_EQ(VProfile::GetKeys(ini, QStringLiteral("ListScanMask")).size(), 10); // the old Str4 is gone
    VIniStringList again;
    again.Init(ini, QStringLiteral("ListScanMask"));
    EXPECT_EQ(again.Items(), list.Items());
}

} // namespace
