/*
 * Checks how a flat list of document paths becomes a tree, and how picking one node makes its
 * document the master of others in the list. The first two tests work on plain data in memory. The
 * rest share a fixture that creates cards, hands entries and an index path to SetMasterDocument,
 * and reads the resulting links back through the session. Message boxes are recorded by a
 * ScriptedAnswerer, which has to exist before the call whose messages are checked.
 */
#include "docsfixture.h"
#include "qstringprinter.h"
#include "vcompoundlinks.h"
#include "vmasterdoctree.h"
#include "vstringtable.h"

#include <gtest/gtest.h>

namespace {

// The tree as text: one line per node, indented by depth, documents with
// their handle.
void Describe(const std::vector<VMasterDocNode> &nodes, int depth, QStringList &lines)
{
    // Each parent comes before its children, so the order of the lines shows the sorting as well
    // as the nesting. The handle depends on the document flag, which keeps a directory apart from
    // a document of the same name.
    for (const VMasterDocNode &node : nodes) {
        lines << QString(depth * 2, u' ') + node.text + (node.document ? QStringLiteral(" #%1").arg(node.hDoc) : QString());
        Describe(node.children, depth + 1, lines);
    }
}

TEST(MasterDocTree, EntriesAreArrangedByTheirPathsSortedAndDirectoriesShareANodeWithoutRegardToCase)
{
    VMasterDocTree tree;
    // Entries 1 and 2 spell the top directory with different case and must still meet in one node.
    // Entry 5 has no path and gets no node, while entry 6 ends in a separator and so yields a
    // directory without a document.
    tree.Fill({{1, QStringLiteral("Проект\\Отчет.txt")},
               {2, QStringLiteral("проект\\Схемы\\б.png")},
               {3, QStringLiteral("Проект\\Схемы\\А.png")},
               {4, QStringLiteral("Акт.doc")},
               {5, QString()},
               {6, QStringLiteral("Архив\\")}});
    QStringList lines;
    Describe(tree.TopLevel(), 0, lines);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Акт.doc #4"), QStringLiteral("Архив"), QStringLiteral("Проект"),
                                  QStringLiteral("  Отчет.txt #1"), QStringLiteral("  Схемы"),
                                  QStringLiteral("    А.png #3"), QStringLiteral("    б.png #2")}));
    // The count is of entries, not nodes: the empty path and the bare directory are included
    // although only four documents appear in the tree.
    EXPECT_EQ(tree.EntryCount(), 6);
    // An index path goes down from the top, one sorted position per level: 2 is "Проект", 1 is
    // "Схемы", 0 is "А.png", which carries handle 3. An index past the last child, or an empty
    // path, gives null.
    ASSERT_NE(tree.NodeAt({2, 1, 0}), nullptr);
    EXPECT_EQ(tree.NodeAt({2, 1, 0})->hDoc, 3);
    EXPECT_EQ(tree.NodeAt({2, 5}), nullptr);
    EXPECT_EQ(tree.NodeAt({}), nullptr);
}

TEST(CompoundLinks, TheFirstMatchingElementDecidesTheKind)
{
    auto link = [](int32_t master, int32_t part, const QString &folder, const QString &name) {
        VCompoundLink l;
        l.SetHMaster(master);
        l.SetHPart(part);
        l.SetRelativeFolder(folder);
        l.SetFileName(name);
        return l;
    };
    VPartArray parts;
    parts.Add(link(1, 2, QStringLiteral("Гл\\"), QStringLiteral("Один.txt")));
    parts.Add(link(1, 3, QString(), QStringLiteral("Два.txt")));
    // The probes run from the strongest match to none. An equal master and part win even if folder
    // and name differ; then the same part at the same folder and name, ignoring case; then another
    // part at that place. The last probe has the part and name of the second element but not its
    // empty folder, so it matches nothing.
    const struct
    {
        VCompoundLink probe;
        int kind;
    } cases[] = {
        {link(1, 2, QStringLiteral("другое\\"), QStringLiteral("x.txt")), VCompoundMatch::SameLink},
        {link(7, 2, QStringLiteral("гл\\"), QStringLiteral("ОДИН.TXT")), VCompoundMatch::SamePlace},
        {link(7, 9, QStringLiteral("Гл\\"), QStringLiteral("Один.txt")), VCompoundMatch::NameClash},
        {link(7, 3, QStringLiteral("Гл\\"), QStringLiteral("Два.txt")), VCompoundMatch::None},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        int kind = -1;
        // The return value is nonzero exactly when a kind other than None is reported, so callers
        // may test either one.
        EXPECT_EQ(FindCompoundLink(parts, c.probe, kind) != 0, c.kind != VCompoundMatch::None);
        EXPECT_EQ(kind, c.kind);
    }
}

class MasterDocE2E : public DocsE2E
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the folder is created with what it prepares.
        DocsE2E::SetUp();
        m_folder = NewFolder(QStringLiteral("Составные"));
    }
    int32_t Make(const QString &name, const QString &workingDir = QString())
    {
        return NewCard(m_folder, name, QStringLiteral(".txt"), workingDir);
    }
    // Adds the link straight through the session, without the checks SetMasterDocument makes. That
    // lets a test build a cycle or a name clash on purpose.
    void Link(int32_t master, int32_t part, const QString &folder = QString(), const QString &name = QString())
    {
        VCompoundLink link;
        link.SetHMaster(master);
        link.SetHPart(part);
        link.SetRelativeFolder(folder);
        link.SetFileName(name);
        VRequestStatus status;
        ASSERT_TRUE(Session().AddSubordinateDocument(link, status)) << status.GetText().toStdString();
    }
    QList<VCompoundLink> Links(int32_t master)
    {
        QList<VCompoundLink> links;
        VRequestStatus status;
        // EXPECT is used because an ASSERT macro cannot return from a function that has a result;
        // on failure the list is handed back as it stands.
        EXPECT_TRUE(Session().GetSubordinateDocuments(master, links, status)) << status.GetText().toStdString();
        return links;
    }
    // The selected list is the index path to the chosen node. The result tells success, not the
    // number of links: it is 0 in the last test even though one link was made.
    int SetMaster(const VMasterDocEntryArray &entries, const QList<int> &selected)
    {
        VMasterDocTree tree;
        tree.Fill(entries);
        return SetMasterDocument(Session(), tree, selected);
    }

    int32_t m_folder = -1;
};

TEST_F(MasterDocE2E, TheMasterGetsTheDocumentsOfItsDirectoryAndBelowWithPathsRelativeToIt)
{
    const int32_t report = Make(QStringLiteral("Отчет"));
    const int32_t scheme = Make(QStringLiteral("Схема"));
    ScriptedAnswerer answerer;
    // "Проект" holds "Отчет.txt" (index 0) and then "Приложения" (index 1).
    ASSERT_EQ(SetMaster({{report, QStringLiteral("Проект\\Отчет.txt")},
                         {scheme, QStringLiteral("Проект\\Приложения\\Схема.txt")}},
                        {0, 0}),
              1);
    EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
    const QList<VCompoundLink> links = Links(report);
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0].GetHMaster(), report);
    EXPECT_EQ(links[0].GetHPart(), scheme);
    // The folder is what remains of the part's path after the master's directory:
    // "Проект\Приложения\" without "Проект\" leaves "Приложения\", with its closing separator.
    EXPECT_EQ(links[0].GetRelativeFolder(), QStringLiteral("Приложения\\"));
    EXPECT_EQ(links[0].GetFileName(), QStringLiteral("Схема.txt"));
    EXPECT_TRUE(Record(report).IsCompound());

    // The whole structure as the part walk sees it, paths from the top.
    const int32_t figure = Make(QStringLiteral("Рисунок"));
    Link(scheme, figure, QStringLiteral("рис\\"), QStringLiteral("Рисунок.txt"));
    VPartArray parts;
    // The empty last argument is the folder prefix at the top. The result 1 means the walk
    // finished; the parts themselves, two here, are in the array.
    EXPECT_EQ(CollectCompoundParts(Session(), report, Record(report), parts, QString()), 1);
    ASSERT_EQ(parts.GetSize(), 2);
    EXPECT_EQ(parts.GetAt(1).GetHMaster(), scheme);
    // The walk joins the folders on the way down, "Приложения\" and "рис\", while the master stays
    // the direct one. The stored link still holds only "рис\".
    EXPECT_EQ(parts.GetAt(1).GetRelativeFolder(), QStringLiteral("Приложения\\рис\\"));
    // A link that exists is a repeat; one more level down is not a cycle.
    EXPECT_NE(IsCyclicLink(Session(), links[0]), 0);
    VCompoundLink deeper;
    deeper.SetHMaster(report);
    deeper.SetHPart(figure);
    EXPECT_EQ(IsCyclicLink(Session(), deeper), 0);
    EXPECT_EQ(answerer.Count(), 0);
}

TEST_F(MasterDocE2E, ARefusedChoiceMakesNoLinkAndSaysWhy)
{
    const int32_t a = Make(QStringLiteral("А"));
    const int32_t b = Make(QStringLiteral("Б"));
    const int32_t kept = Make(QStringLiteral("С рабочей папкой"), QStringLiteral("/home/user/work"));
    const VMasterDocEntryArray flat = {{a, QStringLiteral("А.txt")}, {b, QStringLiteral("Б.txt")}};
    // Indexes refer to the sorted tree, not to the order of the entries. In the third case "Б.txt"
    // sorts before "С рабочей папкой.txt", so {1} picks the card with the working folder although
    // it is listed first.
    const struct
    {
        const char *name;
        VMasterDocEntryArray entries;
        QList<int> selected;
        QString message;
        uint32_t style;
    } cases[] = {
        {"nothing selected", flat, {}, LoadResString(63806), VMB::Ok},
        {"a directory selected", {{a, QStringLiteral("Д\\А.txt")}, {b, QStringLiteral("Д\\Б.txt")}}, {0},
         LoadResString(63806), VMB::Ok},
        {"a master with a working folder", {{kept, QStringLiteral("С рабочей папкой.txt")}, {b, QStringLiteral("Б.txt")}},
         {1}, LoadResString(63966), VMB::Ok | VMB::IconHand},
        {"not every document below the master, answered No",
         {{a, QStringLiteral("Д\\А.txt")}, {b, QStringLiteral("Е\\Б.txt")}}, {0, 0}, LoadResString(63802), VMB::YesNo},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh answerer for each case starts the count at zero, so question 0 belongs to this
        // case.
        ScriptedAnswerer answerer;
        EXPECT_EQ(SetMaster(c.entries, c.selected), 0);
        ASSERT_EQ(answerer.Count(), 1);
        EXPECT_EQ(answerer.Questions()[0].text, c.message);
        EXPECT_EQ(answerer.Questions()[0].style, c.style);
        // All three cards are read, since a link made in the wrong direction would show up under
        // another master.
        for (const int32_t hDoc : {a, b, kept})
            EXPECT_TRUE(Links(hDoc).isEmpty());
    }
}

TEST_F(MasterDocE2E, ALinkThatWouldCloseACycleIsRefusedBeforeAnyLinkIsMade)
{
    const int32_t a = Make(QStringLiteral("А"));
    const int32_t b = Make(QStringLiteral("Б"));
    const int32_t c = Make(QStringLiteral("В"));
    Link(b, a, QString(), QStringLiteral("А.txt")); // Б is already the master of А
    ScriptedAnswerer answerer;
    // А picked among А, Б and В: В would be fine, Б would close the cycle.
    EXPECT_EQ(SetMaster({{a, QStringLiteral("А.txt")}, {b, QStringLiteral("Б.txt")}, {c, QStringLiteral("В.txt")}}, {0}),
              0);
    ASSERT_EQ(answerer.Count(), 1);
    EXPECT_EQ(answerer.LastText(), LoadResString(64068));
    // The link to В was allowed, yet it is not there either: the cycle test covers the whole
    // choice before the first link is written.
    EXPECT_TRUE(Links(a).isEmpty());
    EXPECT_EQ(Links(b).size(), 1);

    // The part walk meets the same pair again and stops with its message.
    Link(a, b, QString(), QStringLiteral("Б.txt"));
    VPartArray parts;
    // Starting at А the walk records А to Б, then Б to А, and then meets А to Б again. It stops
    // there with 0 instead of descending forever.
    EXPECT_EQ(CollectCompoundParts(Session(), a, Record(a), parts, QString()), 0);
    EXPECT_EQ(answerer.LastText(), FormatResString(63852, {QStringLiteral("Б.txt")}));
    EXPECT_EQ(parts.GetSize(), 2) << "the parts met before the repeat stay";
}

TEST_F(MasterDocE2E, TwoPartsWithTheSameNameAtTheSamePlaceAreAClash)
{
    const int32_t master = Make(QStringLiteral("Сборник"));
    Link(master, Make(QStringLiteral("Один")), QStringLiteral("гл\\"), QStringLiteral("Часть.txt"));
    Link(master, Make(QStringLiteral("Другой")), QStringLiteral("ГЛ\\"), QStringLiteral("часть.txt"));
    ScriptedAnswerer answerer;
    VPartArray parts;
    // Folder and name differ from the first link only in case, which counts as the same place. The
    // message quotes the second link's spelling, and that link is not added to the parts.
    EXPECT_EQ(CollectCompoundParts(Session(), master, Record(master), parts, QString()), 0);
    ASSERT_EQ(answerer.Count(), 1);
    EXPECT_EQ(answerer.LastText(), FormatResString(63851, {QStringLiteral("часть.txt"), QStringLiteral("ГЛ\\")}));
    EXPECT_EQ(parts.GetSize(), 1);
}

TEST_F(MasterDocE2E, ARefusedLinkStopsTheRestAndKeepsTheLinksMadeBeforeIt)
{
    const int32_t master = Make(QStringLiteral("А"));
    const int32_t part = Make(QStringLiteral("Б"));
    const int32_t missing = 987654;
    ScriptedAnswerer answerer;
    EXPECT_EQ(SetMaster({{master, QStringLiteral("А.txt")}, {part, QStringLiteral("Б.txt")},
                         {missing, QStringLiteral("В.txt")}},
                        {0}),
              0);
    // The cycle test cannot read the missing document and says so; the
    // server then refuses its link.
    ASSERT_EQ(answerer.Count(), 2);
    EXPECT_EQ(answerer.Questions()[0].style, VMB::Ok | VMB::IconHand);
    EXPECT_EQ(answerer.Questions()[1].style, VMB::Ok);
    EXPECT_FALSE(answerer.Questions()[1].text.isEmpty());
    // Б sorts before В, so its link is made first and is not taken back when В is refused. It also
    // shows that an unreadable part is reported but not treated as a cycle, which would have
    // prevented both links.
    const QList<VCompoundLink> links = Links(master);
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0].GetHPart(), part);
    EXPECT_TRUE(links[0].GetRelativeFolder().isEmpty());
}

} // namespace
