/*
 * Tests ini handling at two levels: VIniFile, which is loaded or parsed, changed in memory and
 * written only by Save, and the VProfile functions, which take the path with each call. Results
 * are checked by another route than the one that made them: text against lookups, loaded bytes
 * against parsed text, saved files against literal bytes. The fixture only names a Client.ini; a
 * test that needs one on disk writes it first. The number parsers are tested apart from any file.
 */
#include "vinifile.h"

#include "testenv.h"
#include "vcp1251.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

class IniTest : public ::testing::Test
{
protected:
    QString dir = TestEnv::MakeDir();
    // Built from dir, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    QString path = dir + QStringLiteral("/Client.ini");
};

TEST_F(IniTest, LookupsIgnoreCaseAndBlanksAndStripQuotes)
{
    // [main] repeats WorkDir to show that the first of two sections of one name answers. Half has
    // a quote at one end only.
    ASSERT_TRUE(TestEnv::WriteFile(path, "; comment\n[Main]\n  WorkDir = /srv/work  \nQuoted=\"  a b  \"\n"
                                         "Single='x'\nHalf=\"y\nEmpty=\n[main]\nWorkDir=second\n"));
    VIniFile ini(path);
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.Value(QStringLiteral("MAIN"), QStringLiteral("workdir")), QStringLiteral("/srv/work"));
    // Nothing is trimmed once the quotes are off, so quoting is how a value keeps blanks at its
    // ends.
    EXPECT_EQ(ini.Value(QStringLiteral("Main"), QStringLiteral("Quoted")), QStringLiteral("  a b  "));
    EXPECT_EQ(ini.Value(QStringLiteral("Main"), QStringLiteral("Single")), QStringLiteral("x"));
    // A quote comes off only together with its partner at the other end; a lone one is part of the
    // value.
    EXPECT_EQ(ini.Value(QStringLiteral("Main"), QStringLiteral("Half")), QStringLiteral("\"y"));
    EXPECT_EQ(ini.Value(QStringLiteral("Main"), QStringLiteral("Missing"), QStringLiteral("def")), QStringLiteral("def"));
    const QString empty = ini.Value(QStringLiteral("Main"), QStringLiteral("Empty"));
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.isNull()) << "present but empty is not missing";
    // Without a default, something missing gives a null string, which is how a caller tells it
    // from an empty value.
    EXPECT_TRUE(ini.Value(QStringLiteral("Nowhere"), QStringLiteral("x")).isNull());
}

// Lookups go through an index of names; every change that moves keys or
// sections must leave the index finding what a walk of the file would find.
TEST_F(IniTest, LookupsStayRightThroughEveryKindOfChange)
{
    VIniFile ini;
    // A and a are one name to a lookup but stay two sections, as k and K stay two keys. Each
    // removal below therefore has a duplicate to uncover.
    ini.Parse(QStringLiteral("[A]\nk=1\nK=2\n[b]\nx=3\n[a]\nk=4\n"));
    const auto value = [&](const char *section, const char *key) {
        return ini.Value(QLatin1String(section), QLatin1String(key), QStringLiteral("-"));
    };
    // The first of equal names wins, whatever their case.
    EXPECT_EQ(value("a", "K"), QStringLiteral("1"));
    EXPECT_EQ(value("B", "X"), QStringLiteral("3"));

    // Only the first k goes, so K=2 in the same section must answer next, and not k=4 from the
    // later [a].
    ini.RemoveKey(QStringLiteral("A"), QStringLiteral("k"));
    EXPECT_EQ(value("A", "k"), QStringLiteral("2")) << "the second key of the name comes forward";
    // The section that held K=2 goes and [b] moves up a place, so b is looked up again along with
    // the second [a].
    ini.RemoveSection(QStringLiteral("a"));
    EXPECT_EQ(value("A", "k"), QStringLiteral("4")) << "the second section of the name comes forward";
    EXPECT_EQ(value("b", "x"), QStringLiteral("3"));

    ini.SetValue(QStringLiteral("New"), QStringLiteral("one"), QStringLiteral("5"));
    // Three spellings of one section and two of one key: the section is not made twice, and ONE
    // replaces the value of one while the key keeps its first spelling, as Keys shows.
    ini.SetValue(QStringLiteral("new"), QStringLiteral("Two"), QStringLiteral("6"));
    ini.SetValue(QStringLiteral("NEW"), QStringLiteral("ONE"), QStringLiteral("7"));
    EXPECT_EQ(value("new", "one"), QStringLiteral("7"));
    EXPECT_EQ(value("new", "two"), QStringLiteral("6"));
    EXPECT_EQ(ini.Keys(QStringLiteral("New")), (QStringList{QStringLiteral("one"), QStringLiteral("Two")}));

    ini.SetSectionPairs(QStringLiteral("B"), {{QStringLiteral("y"), QStringLiteral("8")}});
    EXPECT_EQ(value("b", "x"), QStringLiteral("-"));
    EXPECT_EQ(value("b", "y"), QStringLiteral("8"));
    // A section that does not exist is made even when there are no pairs to put in it.
    ini.SetSectionPairs(QStringLiteral("Empty"), {});
    EXPECT_TRUE(ini.HasSection(QStringLiteral("empty")));

    // The copy is taken after lookups have run, so removing a section from ini must disturb
    // neither its contents nor what its own lookups find.
    const VIniFile copy = ini;
    ini.RemoveSection(QStringLiteral("new"));
    EXPECT_EQ(value("new", "one"), QStringLiteral("-"));
    EXPECT_EQ(copy.Value(QStringLiteral("New"), QStringLiteral("one")), QStringLiteral("7")) << "a copy keeps its own";
    EXPECT_EQ(value("A", "k"), QStringLiteral("4"));

    // Parse replaces the old content instead of adding to it, so the names found before must be
    // gone from the index too.
    ini.Parse(QStringLiteral("[Z]\nq=9\n"));
    EXPECT_EQ(value("A", "k"), QStringLiteral("-"));
    EXPECT_EQ(value("z", "Q"), QStringLiteral("9"));
}

// A file is read line by line straight from its bytes; what it gives must
// be what the text of those bytes gives, whatever the lines look like.
TEST_F(IniTest, LoadGivesWhatParsingTheDecodedTextGives)
{
    // In Windows-1251 the no-break space is the single byte 0xA0, which a test for ASCII blanks
    // passes over; the bracket comes first only once the line is decoded and trimmed.
    const QByteArray cp1251Header = VCp1251::FromUnicode(QStringLiteral("\u00A0[Раздел]\r\nключ=значение\r\n"));
    // Places where reading bytes and reading text could part ways: either kind of line end or
    // none, a lone carriage return at the end, empty and unclosed headers, keys before a section,
    // a byte order mark at the start and further down, and both encodings in one file with a UTF-8
    // sequence cut short.
    const QByteArray cases[] = {
        "",
        "\n",
        "\r\n\r\n",
        "[A]\nk=1",
        "[A]\r\nk=1\r",
        "  [A] tail\n\t key \t=\t v \t\n;c=d\n=x\n   \n[]\n[open\nk=2\n",
        "lead=1\n[A]\nk=1\n[a]\nk=2\n",
        "\xEF\xBB\xBF[Bom]\nk=1\n\xEF\xBB\xBFkey=2\n",
        "[U]\nk=\xD0\x98\xD0\xB2\n" + VCp1251::FromUnicode(QStringLiteral("ж=Жук\n")) + "cut=\xE2\x82",
        // A header behind a no-break space, which the bytes alone do not show.
        cp1251Header + "x=1\r\n",
    };
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        ASSERT_TRUE(TestEnv::WriteFile(path, bytes));
        VIniFile loaded(path);
        ASSERT_TRUE(loaded.Load());
        VIniFile parsed;
        // Only a mark at the very start, three bytes long, is cut off by hand; one further down
        // stays in, and both sides must treat it alike.
        const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
        parsed.Parse(VIniFile::DecodeLines(body));
        EXPECT_EQ(loaded.ToText(), parsed.ToText());
        // Equal text is not enough: a line could be kept as it was and still be taken for another
        // kind, so sections and pairs are compared as well.
        EXPECT_EQ(loaded.SectionNames(), parsed.SectionNames());
        for (const QString &section : parsed.SectionNames())
            EXPECT_EQ(loaded.SectionPairs(section), parsed.SectionPairs(section)) << section.toStdString();
    }
    // The last case: the hidden header is a section all the same.
    VIniFile loaded(path);
    // The loop's last round left its bytes at path, so the case with the hidden header must stay
    // last in the table.
    loaded.Load();
    EXPECT_EQ(loaded.Value(QStringLiteral("раздел"), QStringLiteral("КЛЮЧ")), QStringLiteral("значение"));
    // x=1 follows the hidden header; were that header missed, there would be no such section to
    // find it in.
    EXPECT_EQ(loaded.Value(QStringLiteral("Раздел"), QStringLiteral("x")), QStringLiteral("1"));
}

// The numbered keys of a section in one walk: each number as a lookup of
// its own would find it.
TEST_F(IniTest, NumberedValuesAreWhatLookupsOneByOneFind)
{
    VIniFile ini;
    // The near misses are org00 with padding, org+2 with a sign, org 2 with a blank and org2x with
    // a tail. A lenient number parser would take some of them for org2 or org0, while a lookup of
    // the exact name finds none of them.
    ini.Parse(QStringLiteral("[Other]\norg0=not this section\n"
                             "[list]\nORG1=\"one\"\nSorted=1\norg0=zero\norg00=padded\norg+2=signed\n"
                             "org 2=spaced\norg2x=tail\nOrg1=second of its name\norg3=\norg9=past the run\n"
                             "; org4=comment\nadr0=a\n[LIST]\norg2=later section\n"));
    const QStringList values = ini.NumberedValues(QStringLiteral("LIST"), QStringLiteral("Org"));
    // Five keys are named so (ORG1, org0, Org1, org3, org9): no run from 0
    // reaches past 4, and org9 is left out.
    ASSERT_EQ(values.size(), 5);
    EXPECT_EQ(values, (QStringList{QStringLiteral("zero"), QStringLiteral("one"), QString(), QString(), QString()}));
    // org2 stands only in the later [LIST], and a lookup stops at the first section of the name,
    // so number 2 counts as missing.
    EXPECT_TRUE(values.at(2).isNull());
    EXPECT_FALSE(values.at(3).isNull()) << "present but empty";
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString single = ini.Value(QStringLiteral("list"), QStringLiteral("org%1").arg(i));
        EXPECT_EQ(values.at(i), single) << i;
        // QString compares null and empty as equal, so the check above cannot tell them apart and
        // this one is needed.
        EXPECT_EQ(values.at(i).isNull(), single.isNull()) << i << ": missing and empty stay apart";
    }
    EXPECT_TRUE(ini.NumberedValues(QStringLiteral("None"), QStringLiteral("org")).isEmpty());
    EXPECT_EQ(ini.NumberedValues(QStringLiteral("list"), QStringLiteral("adr")), QStringList{QStringLiteral("a")});
}

// A file larger than the reader allows is not read at all.
TEST_F(IniTest, AFileOverTheLimitIsNotRead)
{
    // The file is 4 + 2 + 100 + 1 = 107 bytes long: over the limit of 64 and under that of 200.
    ASSERT_TRUE(TestEnv::WriteFile(path, "[A]\nk=" + QByteArray(100, 'x') + "\n"));
    VIniFile ini(path);
    EXPECT_FALSE(ini.Load(64));
    EXPECT_TRUE(ini.TooLarge());
    EXPECT_FALSE(ini.HasSection(QStringLiteral("A")));
    // The same object can be loaded again after a refusal, and a load that succeeds takes TooLarge
    // back.
    EXPECT_TRUE(ini.Load(200));
    EXPECT_FALSE(ini.TooLarge());
    EXPECT_EQ(ini.Value(QStringLiteral("A"), QStringLiteral("k")).size(), 100);
}

TEST_F(IniTest, RewriteKeepsOrderCommentsAndLayout)
{
    const QByteArray original = "; settings\n[B]\nz=1\na=2\n\n[A]\nk=v\n";
    ASSERT_TRUE(TestEnv::WriteFile(path, original));
    VIniFile ini(path);
    ini.Load();
    // Section and key are both spelt in another case than in the file: the value changes in place
    // and the line keeps its own spelling, a=3.
    ini.SetValue(QStringLiteral("b"), QStringLiteral("A"), QStringLiteral("3"));
    // A new key goes right after the section's last key, ahead of the blank line that parts it
    // from [A].
    ini.SetValue(QStringLiteral("B"), QStringLiteral("new"), QStringLiteral("4"));
    ini.SetValue(QStringLiteral("C"), QStringLiteral("c"), QStringLiteral("5"));
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(TestEnv::ReadFile(path), QByteArray("; settings\n[B]\nz=1\na=3\nnew=4\n\n[A]\nk=v\n\n[C]\nc=5\n"));
    EXPECT_EQ(ini.SectionNames(), (QStringList{QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("C")}));
    EXPECT_EQ(ini.Keys(QStringLiteral("b")), (QStringList{QStringLiteral("z"), QStringLiteral("a"), QStringLiteral("new")}));
}

// Replacing a whole section's keys at once leaves what setting them one by
// one leaves: a name given twice (in any case) keeps its first place with
// the later value, the section's comments stay, its blank lines go, and a
// missing section is added at the end after a blank line. Lookups and later
// changes see the new keys.
TEST_F(IniTest, ReplacingASectionsKeysAtOnce)
{
    using Pairs = QList<QPair<QString, QString>>;
    struct Case
    {
        const char *what;
        QString before;
        QString section;
        Pairs pairs;
        QString after;
    };
    // In the first case y=8 followed by Y=9 ends as y=9, with the spelling and place of the first
    // and the value of the last, and the name given as " w " is stored without its blanks.
    const Case cases[] = {
        {"a section between others", QStringLiteral("[A]\nk=1\n[B]\n; note\nx=1\ny=0\n\n[C]\nz=3\n"),
         QStringLiteral("b"),
         Pairs{{QStringLiteral("y"), QStringLiteral("8")}, {QStringLiteral(" w "), QStringLiteral("7")},
               {QStringLiteral("Y"), QStringLiteral("9")}},
         QStringLiteral("[A]\nk=1\n[B]\n; note\ny=9\nw=7\n\n[C]\nz=3\n")},
        {"a missing section", QStringLiteral("[A]\nk=1\n"), QStringLiteral("N"),
         Pairs{{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("")}},
         QStringLiteral("[A]\nk=1\n\n[N]\na=1\nb=\n")},
        {"no pairs left", QStringLiteral("[A]\nk=1\n[B]\nx=1\n"), QStringLiteral("A"), Pairs{},
         QStringLiteral("[A]\n[B]\nx=1\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VIniFile ini;
        ini.Parse(c.before);
        ini.Value(c.section, QStringLiteral("x")); // the old keys are indexed
        ini.SetSectionPairs(c.section, c.pairs);
        EXPECT_EQ(ini.ToText(), c.after);
        // The same pairs again change nothing: a save that repeats them
        // leaves the file alone.
        ini.SetSectionPairs(c.section, c.pairs);
        EXPECT_EQ(ini.ToText(), c.after);
        // Each name is looked up once in upper case with its blanks left on and once trimmed: " W
        // " and "w" must find the same key.
        for (const auto &pair : c.pairs)
            EXPECT_EQ(ini.Value(c.section, pair.first.toUpper()), ini.Value(c.section, pair.first.trimmed()));
        // No case passes x among its pairs, so an x found here could only be left over from the
        // keys before the replacement.
        EXPECT_EQ(ini.Value(c.section, QStringLiteral("x"), QStringLiteral("-")), QStringLiteral("-"));
        ini.SetValue(c.section, QStringLiteral("Y"), QStringLiteral("new"));
        ini.SetValue(c.section, QStringLiteral("last"), QStringLiteral("5"));
        EXPECT_EQ(ini.Value(c.section, QStringLiteral("y")), QStringLiteral("new"));
        const QStringList keys = ini.Keys(c.section);
        EXPECT_EQ(keys.last(), QStringLiteral("last"));
        // count tells case apart, so both spellings are added up: the first case overwrites its y,
        // the other two gain a Y, and each ends with one key of the name.
        EXPECT_EQ(keys.count(QStringLiteral("y")) + keys.count(QStringLiteral("Y")), 1);
    }
    // Here no lookup runs before the replacement, unlike in the loop, so the lookups start from
    // the new keys. Section C behind the replaced one must still be found.
    VIniFile ini;
    ini.Parse(cases[0].before);
    ini.SetSectionPairs(QStringLiteral("B"), cases[0].pairs);
    EXPECT_EQ(ini.Value(QStringLiteral("B"), QStringLiteral("Y")), QStringLiteral("9"));
    EXPECT_EQ(ini.Value(QStringLiteral("b"), QStringLiteral("W")), QStringLiteral("7"));
    EXPECT_EQ(ini.Value(QStringLiteral("C"), QStringLiteral("z")), QStringLiteral("3"));
}

TEST_F(IniTest, WindowsLineEndsAreKept)
{
    ASSERT_TRUE(TestEnv::WriteFile(path, "[S]\r\nk=1\r\n"));
    VIniFile ini(path);
    ini.Load();
    // The added line has to end as the file's other lines do, so j=2 gets a carriage return too.
    ini.SetValue(QStringLiteral("S"), QStringLiteral("j"), QStringLiteral("2"));
    ini.Save();
    EXPECT_EQ(TestEnv::ReadFile(path), QByteArray("[S]\r\nk=1\r\nj=2\r\n"));
}

TEST_F(IniTest, ProfileFunctionsDeleteKeysAndSections)
{
    EXPECT_TRUE(VProfile::WriteString(path, QStringLiteral("One"), QStringLiteral("a"), QStringLiteral("1")));
    EXPECT_TRUE(VProfile::WriteString(path, QStringLiteral("One"), QStringLiteral("b"), QStringLiteral("2")));
    EXPECT_TRUE(VProfile::WriteString(path, QStringLiteral("Two"), QStringLiteral("c"), QStringLiteral("3")));
    // A null value deletes the key, which is found although both names are spelt in another case.
    EXPECT_TRUE(VProfile::WriteString(path, QStringLiteral("one"), QStringLiteral("A"), QString()));
    EXPECT_EQ(VProfile::GetKeys(path, QStringLiteral("One")), QStringList{QStringLiteral("b")});
    // A null key deletes the whole section.
    EXPECT_TRUE(VProfile::WriteString(path, QStringLiteral("TWO"), QString(), QString()));
    EXPECT_EQ(VProfile::GetSectionNames(path), QStringList{QStringLiteral("One")});
    // The blank line that parted the two sections stays behind: the removal starts at the header
    // of [Two].
    EXPECT_EQ(TestEnv::ReadFile(path), QByteArray("[One]\nb=2\n\n"));
    EXPECT_EQ(VProfile::GetString(path, QStringLiteral("Two"), QStringLiteral("c"), QStringLiteral("gone")),
              QStringLiteral("gone"));
}

TEST_F(IniTest, ProfileFunctionsSeeChangesMadeOnDisk)
{
    VProfile::WriteString(path, QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("1"));
    EXPECT_EQ(VProfile::GetInt(path, QStringLiteral("S"), QStringLiteral("k"), 0), 1);
    // The new content is 17 bytes against 8 before, so the change shows in the size even if both
    // writes carry the same time stamp.
    ASSERT_TRUE(TestEnv::WriteFile(path, "[S]\nk=22\nextra=x\n"));
    EXPECT_EQ(VProfile::GetInt(path, QStringLiteral("S"), QStringLiteral("k"), 0), 22);
}

TEST_F(IniTest, BatchWritesOnce)
{
    {
        // While the batch lives, writes to its path are held back, yet reads through the profile
        // functions already see them, as k7 does. The end of the scope puts them on disk.
        VProfile::Batch batch(path);
        for (int i = 0; i < 50; ++i)
            VProfile::WriteInt(path, QStringLiteral("S"), QStringLiteral("k%1").arg(i), i);
        EXPECT_FALSE(QFile::exists(path)) << "nothing reaches the disk before the batch ends";
        EXPECT_EQ(VProfile::GetInt(path, QStringLiteral("S"), QStringLiteral("k7"), -1), 7);
    }
    EXPECT_TRUE(QFile::exists(path));
    VIniFile ini(path);
    ini.Load();
    EXPECT_EQ(ini.Keys(QStringLiteral("S")).size(), 50);
}

TEST(IniParseInt, AsTheWindowsCallParses)
{
    struct Case
    {
        const char *text;
        int32_t value;
    };
    // The prefixes 0x, 0o and 0b choose the base, but a leading zero alone does not, so 08 is 8.
    // Parsing stops at the first character that is no digit of the base: 12abc gives 12 and 0x
    // gives 0. Larger numbers wrap to 32 bits: 4294967295 is 2^32 - 1 and becomes -1, 2147483648
    // is 2^31 and becomes INT32_MIN.
    const Case cases[] = {
        {"42", 42},       {"  17", 17},      {"-5", -5},        {"+8", 8},         {"12abc", 12},
        {"abc", 0},       {"0x1F", 31},      {"0X10", 16},      {"0b101", 5},      {"0o17", 15},
        {"-0x10", -16},   {"4294967295", -1}, {"2147483648", INT32_MIN}, {"0", 0},  {"1 2", 1},
        {"08", 8},        {"0x", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VIniFile::ParseInt(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(IniParseInt, DecimalTakesDigitsAfterOneMinusSignOnly)
{
    struct Case
    {
        const char *text;
        int32_t value;
    };
    // Unlike above, a plus sign is not taken and no prefix changes the base: 0x1F stops at the x
    // with 0 read so far. Leading blanks and the wrap to 32 bits work the same in both.
    const Case cases[] = {
        {"42", 42},     {"  17", 17},     {"-5", -5},     {"+8", 0},          {"--5", 0},
        {"12abc", 12},  {"abc", 0},       {"0x1F", 0},    {"0b101", 0},       {"0o17", 0},
        {"08", 8},      {"-0", 0},        {"4294967295", -1}, {"2147483648", INT32_MIN}, {"1 2", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VIniFile::ParseDecimal(QString::fromLatin1(c.text)), c.value) << c.text;

    // The syntax is the reader's choice; the Windows one stays the default.
    VIniFile ini;
    ini.Parse(QStringLiteral("[S]\nport=0x50\n"));
    EXPECT_EQ(ini.IntValue(QStringLiteral("S"), QStringLiteral("port"), 9), 80);
    // The default syntax gives 5 * 16 = 80. The decimal one reads the 0 and stops at the x, and
    // since that is a value read from the file, the fallback of 9 is not used.
    EXPECT_EQ(ini.IntValue(QStringLiteral("S"), QStringLiteral("port"), 9, VIniFile::IntSyntax::Decimal), 0);
}

TEST_F(IniTest, IntValueFallsBackOnlyWhenMissingOrEmpty)
{
    ASSERT_TRUE(TestEnv::WriteFile(path, "[S]\nempty=\ntext=abc\nnum=7\n"));
    VIniFile ini(path);
    ini.Load();
    EXPECT_EQ(ini.IntValue(QStringLiteral("S"), QStringLiteral("empty"), 9), 9);
    EXPECT_EQ(ini.IntValue(QStringLiteral("S"), QStringLiteral("missing"), 9), 9);
    // abc is present and parses to 0, so 0 is the answer and not the fallback.
    EXPECT_EQ(ini.IntValue(QStringLiteral("S"), QStringLiteral("text"), 9), 0);
    EXPECT_EQ(ini.IntValue(QStringLiteral("S"), QStringLiteral("num"), 9), 7);
}

TEST_F(IniTest, Windows1251FilesAreReadAndUtf8IsWritten)
{
    ASSERT_TRUE(TestEnv::WriteFile(path, VCp1251::FromUnicode(QStringLiteral("[Профиль]\nИмя=Иванов\n"))));
    VIniFile ini(path);
    ini.Load();
    EXPECT_EQ(ini.Value(QStringLiteral("профиль"), QStringLiteral("имя")), QStringLiteral("Иванов"));
    // The load recognises Windows-1251 without being told, but the save writes the whole file in
    // UTF-8, the lines it did not change included.
    ini.SetValue(QStringLiteral("Профиль"), QStringLiteral("Город"), QStringLiteral("Москва"));
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(TestEnv::ReadFile(path), QStringLiteral("[Профиль]\nИмя=Иванов\nГород=Москва\n").toUtf8());

    // The file is UTF-8 by now and is still read rightly: the encoding given here decides how Save
    // writes. The save converts the file although no value was changed.
    VIniFile legacy(path, VIniFile::Encoding::Windows1251);
    legacy.Load();
    legacy.Save();
    EXPECT_EQ(TestEnv::ReadFile(path), VCp1251::FromUnicode(QStringLiteral("[Профиль]\nИмя=Иванов\nГород=Москва\n")));
}

TEST_F(IniTest, ADamagedLineLeavesTheOtherLinesAndTheSizeAsTheyWere)
{
    // Our UTF-8 file with one line in Windows-1251 and one broken byte.
    QByteArray bytes = QStringLiteral("[Main]\nИмя=Иванов\n").toUtf8();
    bytes += VCp1251::FromUnicode(QStringLiteral("Город=Москва\n"));
    // Neither byte can occur in UTF-8, so this line cannot be decoded as such; the sound UTF-8
    // lines before and after it must not be read in another encoding on its account.
    bytes += QByteArray("Bad=\xFF\xFE\n");
    bytes += QStringLiteral("Папка=/home/иванов\n").toUtf8();
    ASSERT_TRUE(TestEnv::WriteFile(path, bytes));
    // -1 stands for no size yet. The first round may change the size, as it adds StartCount and
    // rewrites the odd lines, so comparing begins with the second.
    qsizetype size = -1;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        VIniFile ini(path);
        ASSERT_TRUE(ini.Load());
        EXPECT_EQ(ini.Value(QStringLiteral("Main"), QStringLiteral("Имя")), QStringLiteral("Иванов"));
        EXPECT_EQ(ini.Value(QStringLiteral("Main"), QStringLiteral("Город")), QStringLiteral("Москва"));
        EXPECT_EQ(ini.Value(QStringLiteral("Main"), QStringLiteral("Папка")), QStringLiteral("/home/иванов"));
        // The rounds 0 to 2 are one digit each, so the counter never changes the size; growth
        // could only come from a line being encoded again at every save.
        ini.SetIntValue(QStringLiteral("Main"), QStringLiteral("StartCount"), round);
        ASSERT_TRUE(ini.Save());
        const qsizetype now = TestEnv::ReadFile(path).size();
        if (size >= 0) {
            EXPECT_EQ(now, size);
        }
        size = now;
    }
}

TEST_F(IniTest, FailedWriteLeavesTheOldFileIntact)
{
    ASSERT_TRUE(TestEnv::WriteFile(path, "[S]\nk=old\n"));
    // Each round loads the file afresh, so it also proves that the failed save before it left
    // something whole to read.
    for (int64_t cut : {0, 3, 9}) {
        VIniFile ini(path);
        ini.Load();
        ini.SetValue(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("a much longer new value"));
        // Set on the class and not on ini, so it can also reach the save behind the profile call
        // further down, where the test holds no VIniFile.
        VIniFile::SetSaveFailureForTests(cut);
        EXPECT_FALSE(ini.Save());
        EXPECT_EQ(TestEnv::ReadFile(path), QByteArray("[S]\nk=old\n")) << cut;
    }
    // Through the profile functions: the call reports the failure and later
    // reads see what is on disk.
    VIniFile::SetSaveFailureForTests(2);
    EXPECT_FALSE(VProfile::WriteString(path, QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("new")));
    EXPECT_EQ(VProfile::GetString(path, QStringLiteral("S"), QStringLiteral("k")), QStringLiteral("old"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("Client.ini")}) << "no temporary files left";
}

} // namespace
