/*
 * These tests fix the rules for names of files, documents and folders, for cutting and building
 * paths, and for the small string helpers beside them. Many of the functions change the string
 * they are given, so the tests work on a copy and compare it afterwards. Where a function reports
 * a problem to the user, a scripted answerer created before the call records the question, and the
 * test reads its count, text and style. The tests that create folders work in a directory from the
 * test environment, while the temporary names lie in the system's temporary folder.
 */
#include "vfilenames.h"
#include "vfilenamerule.h"
#include "vnamevalidator.h"

#include "scriptedanswerer.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <QDir>
#include <QFileInfo>

namespace {

TEST(FileNames, AFileNameIsOneNameInAFolderWithoutForbiddenOrControlCharacters)
{
    const struct
    {
        QString name;
        // Two dots are refused only as the whole name, where they mean the parent folder; inside a
        // name, as in "a..b", they are ordinary. A leading dot is accepted by this kind, unlike by
        // the rule for document names further down.
        bool valid;
    } cases[] = {
        {QStringLiteral("Отчёт 2001"), true},
        {QStringLiteral("a..b"), true},
        {QStringLiteral(".hidden"), true},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("a:b"), false},
        {QStringLiteral("a*b"), false},
        {QStringLiteral("a?b"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral("a|b"), false},
        {QStringLiteral("a<b"), false},
        {QStringLiteral("a>b"), false},
        {QStringLiteral("a\"b"), false},
        {QStringLiteral("."), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("a\tb"), false},
        {QStringLiteral("a") + QChar(127), false},
        {QString(), false},
        {QStringLiteral(""), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VNameValidator::Accepts(VNameValidator::Kind::FileName, c.name), c.valid) << c.name.toStdString();
}

TEST(FileNames, ValidateObjectNameReportsEmptyAndForbidden)
{
    ScriptedAnswerer answerer;
    QString name = QStringLiteral("  Отчёт  ");
    EXPECT_TRUE(ValidateObjectName(name, VObjectKind::Document));
    // The name is trimmed in place, so the caller goes on with the cleaned text.
    EXPECT_EQ(name, QStringLiteral("Отчёт"));
    EXPECT_EQ(answerer.Count(), 0);

    const struct
    {
        QString name;
        // The kind decides how the message names the object: a document, a folder or a user.
        int kind;
        QString message;
    } cases[] = {
        {QStringLiteral(" \t "), VObjectKind::Document, QStringLiteral("Название документа не должно быть пустым")},
        {QString(), VObjectKind::Folder, QStringLiteral("Название папки не должно быть пустым")},
        {QStringLiteral(""), VObjectKind::User, QStringLiteral("Имя пользователя не должно быть пустым")},
        {QStringLiteral("a/b"), VObjectKind::Document, QStringLiteral("Название документа содержит запрещенные символы")},
        {QStringLiteral("a:b"), VObjectKind::Folder, QStringLiteral("Название папки содержит запрещенные символы")},
        {QStringLiteral(".."), VObjectKind::User, QStringLiteral("Имя пользователя содержит запрещенные символы")},
    };
    for (const auto &c : cases) {
        // A copy, because the function edits its argument and the table is constant.
        QString value = c.name;
        EXPECT_FALSE(ValidateObjectName(value, c.kind));
        // Only the beginning is compared, which leaves the rest of the message free.
        EXPECT_TRUE(answerer.LastText().startsWith(c.message)) << answerer.LastText().toStdString();
        // The low four bits of the style hold the set of buttons; here just an OK button, as there
        // is nothing to decide.
        EXPECT_EQ(answerer.Questions().last().style & 0xF, VMB::Ok);
    }
}

// The one rule the client and the server hold a document's name (and the
// file name made of it) to.
TEST(FileNames, ADocumentFileNameIsOneEveryPartyCarriesExactlyAndNoHiddenOrDeviceFile)
{
    using P = VFileNameRule::Problem;
    const struct
    {
        QString name;
        // Where more than one problem could apply, the table fixes which is named: ".." is a dot
        // name and not a leading dot, and the code 0x98, which Windows-1251 does not define,
        // counts as a control character. Blanks in front do not hide a leading dot. Device names
        // are refused in any letter case and with an extension, but "con2.txt" is free.
        P problem;
    } cases[] = {
        {QStringLiteral("Отчёт 2001.docx"), P::None},
        {QStringLiteral("Договор №7 «Альфа» — итог"), P::None},
        {QStringLiteral("a..b"), P::None},
        {QStringLiteral("con2.txt"), P::None},
        {QStringLiteral("   "), P::Empty},
        {QStringLiteral(".."), P::DotName},
        {QStringLiteral(".bash_profile"), P::LeadingDot},
        {QStringLiteral(" .profile"), P::LeadingDot},
        {QStringLiteral("a/b"), P::Forbidden},
        {QStringLiteral("a\\b"), P::Forbidden},
        {QStringLiteral("Что?"), P::Forbidden},
        {QStringLiteral("a\tb"), P::Control},
        {QStringLiteral("a") + QChar(0x0098), P::Control},
        {QStringLiteral("a") + QChar(0x202E) + QStringLiteral("txt.exe"), P::Control},
        {QStringLiteral("Важный ★"), P::NotCp1251},
        {QStringLiteral("Отчет 😀"), P::NotCp1251},
        {QStringLiteral("CON"), P::Reserved},
        {QStringLiteral("nul.txt"), P::Reserved},
        {QStringLiteral("Lpt1"), P::Reserved},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(VFileNameRule::NameProblem(c.name), c.problem);
        // The validator's answer for this kind must agree with the rule in every case, so that the
        // two cannot drift apart.
        EXPECT_EQ(VNameValidator::Accepts(VNameValidator::Kind::DocumentFileName, c.name), c.problem == P::None);
    }
    // Each character that cannot be carried is listed once, in order of first appearance: the
    // second star is dropped. The emoji takes two UTF-16 units in a QString and must come out
    // whole.
    EXPECT_EQ(VFileNameRule::Uncarried(QStringLiteral("★ a ★ 😀")), QStringLiteral("★😀"));
}

TEST(FileNames, ADocumentNameTheRuleRefusesIsReportedWithWhatIsWrong)
{
    ScriptedAnswerer answerer;
    const struct
    {
        QString name;
        QString message;
    } cases[] = {
        {QStringLiteral("Важный ★"), QStringLiteral("без искажения: ★")},
        {QStringLiteral(".bashrc"), QStringLiteral("не может начинаться с точки")},
        {QStringLiteral("PRN"), QStringLiteral("зарезервировано")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QString value = c.name;
        EXPECT_FALSE(ValidateObjectName(value, VObjectKind::Document));
        // The message has to name the actual trouble, down to the character that would be lost, so
        // the telling part is searched for inside the text.
        EXPECT_TRUE(answerer.LastText().contains(c.message)) << answerer.LastText().toStdString();
    }
    // Folders keep their own rules.
    QString folder = QStringLiteral(".папка");
    // The leading dot that stops a document does not stop a folder.
    EXPECT_TRUE(ValidateObjectName(folder, VObjectKind::Folder));
}

TEST(FileNames, MakeFileNameFromText)
{
    // Called before the first conversion below, so that the set of usable characters is in place.
    LoadFileNameCharacters();
    // Text with nothing usable still has to give a file name, and this fixed one is used.
    EXPECT_EQ(MakeFileNameFromText(QStringLiteral("   "), false), QStringLiteral("Clipboard"));
    // Only the first line counts. The "ё", the "№" and the dot turn into blanks, and the two
    // blanks that now stand before the 5 shrink to one.
    EXPECT_EQ(MakeFileNameFromText(QStringLiteral("Счёт №5 от 1.02\r\nвторая строка"), false),
              QStringLiteral("Сч т 5 от 1 02"));
    // An empty first line is skipped and the next line gives the name.
    EXPECT_EQ(MakeFileNameFromText(QStringLiteral("\r\nВторая строка\r\nтретья"), false), QStringLiteral("Вторая строка"));
    EXPECT_EQ(MakeFileNameFromText(QStringLiteral("a,b;c+d=e{f}g'h"), false), QStringLiteral("a b c d e f g h"));

    // 70 characters of words: at most 64, ending before a blank.
    const QString words = QStringLiteral("слово ").repeated(12).left(70);
    // Character 64 falls inside the eleventh word, which starts at 60, so the cut has to go back
    // to a blank. The longest result that satisfies the checks is ten words with nine blanks, 59
    // characters.
    const QString cut = MakeFileNameFromText(words, true);
    EXPECT_LE(cut.size(), 64);
    EXPECT_FALSE(cut.endsWith(QLatin1Char(' ')));
    EXPECT_TRUE(words.startsWith(cut + QLatin1Char(' ')));
    // With no blank to go back to, the text is cut hard at 64.
    EXPECT_EQ(MakeFileNameFromText(QString(70, QLatin1Char('x')), true), QString(64, QLatin1Char('x')));
    EXPECT_EQ(MakeFileNameFromText(QStringLiteral("short text"), true), QStringLiteral("short text"));
}

TEST(FileNames, MakeIdentifierFromText)
{
    EXPECT_EQ(MakeIdentifierFromText(QString()), QString());
    // Blanks around the text and the opening quote are dropped. Inside, "ё", the closing quote and
    // the dot each become an underscore, while blanks stay.
    EXPECT_EQ(MakeIdentifierFromText(QStringLiteral("  \"Отчёт\" за 2001.doc ")), QStringLiteral("Отч_т_ за 2001_doc"));
    // A run of unusable characters gives one underscore, not one each.
    EXPECT_EQ(MakeIdentifierFromText(QStringLiteral("a,,,b")), QStringLiteral("a_b"));
    // At the very start an unusable character vanishes instead of becoming an underscore.
    EXPECT_EQ(MakeIdentifierFromText(QStringLiteral(".name")), QStringLiteral("name"));
}

TEST(FileNames, ScriptAndOrderFiles)
{
    EXPECT_TRUE(IsScriptFile(QStringLiteral(".ads")));
    EXPECT_TRUE(IsScriptFile(QStringLiteral(".ADS")));
    // The argument is the extension itself with its dot, not a file name, so a name that ends in
    // it does not count.
    EXPECT_FALSE(IsScriptFile(QStringLiteral("x.ads")));
    // This one does take a path. The extension may carry a 1 but not a 2, its letter case is
    // ignored, and a matching ending on a folder's name means nothing.
    EXPECT_TRUE(IsOrderFile(QStringLiteral("/w/order.kza")));
    EXPECT_TRUE(IsOrderFile(QStringLiteral("/w/order.Kza1")));
    EXPECT_FALSE(IsOrderFile(QStringLiteral("/w/order.kza2")));
    EXPECT_FALSE(IsOrderFile(QStringLiteral("/w.kza/order")));
}

TEST(FileNames, PathPiecesAreCutFromAPath)
{
    const struct
    {
        QString path;
        QString folderPart; // StripFileName
        QString name;       // StripFolder
        // The name without its last extension: "x.tar.gz" gives "x.tar".
        QString title;
        // Begins with the dot and is taken from the last part of the path only, so the dot in the
        // folder "/a.d/" gives none.
        QString extension;
        // The root for an absolute path and empty for a relative one.
        QString drive;
    } cases[] = {
        {QStringLiteral("/a/b.doc"), QStringLiteral("/a/"), QStringLiteral("b.doc"), QStringLiteral("b"),
         QStringLiteral(".doc"), QStringLiteral("/")},
        {QStringLiteral("/a.d/b"), QStringLiteral("/a.d/"), QStringLiteral("b"), QStringLiteral("b"), QString(),
         QStringLiteral("/")},
        {QStringLiteral("rel/x.tar.gz"), QStringLiteral("rel/"), QStringLiteral("x.tar.gz"), QStringLiteral("x.tar"),
         QStringLiteral(".gz"), QString()},
        {QStringLiteral("file"), QString(), QStringLiteral("file"), QStringLiteral("file"), QString(), QString()},
        {QStringLiteral("/"), QStringLiteral("/"), QString(), QString(), QString(), QStringLiteral("/")},
    };
    for (const auto &c : cases) {
        QString p = c.path;
        StripFileName(p);
        EXPECT_EQ(p, c.folderPart) << c.path.toStdString();
        // Each function cuts the string it is given, so the full path is restored before the next
        // one.
        p = c.path;
        StripFolder(p);
        EXPECT_EQ(p, c.name) << c.path.toStdString();
        p = c.path;
        StripToFileTitle(p);
        EXPECT_EQ(p, c.title) << c.path.toStdString();
        p = c.path;
        GetFileExtension(p);
        EXPECT_EQ(p, c.extension) << c.path.toStdString();
        QString extension;
        // The variant that leaves the path alone and writes to a second string must give the same
        // extension.
        GetPathExtension(c.path, extension);
        EXPECT_EQ(extension, c.extension);
        p = c.path;
        ReduceToDrive(p);
        EXPECT_EQ(p, c.drive) << c.path.toStdString();
    }
}

TEST(FileNames, TitleFromAPathIsTheCapitalisedNameWithoutExtension)
{
    QString title;
    MakeTitleFromPath(QStringLiteral("/w/отчёт.doc"), title);
    // The folder and the extension go, and the first letter is raised, for Cyrillic as well.
    EXPECT_EQ(title, QStringLiteral("Отчёт"));
}

TEST(FileNames, AnAbsolutePathStandsForADriveLetter)
{
    // Blanks around the path are ignored before its first character is looked at.
    EXPECT_TRUE(HasDriveLetter(QStringLiteral("  /home/x ")));
    EXPECT_FALSE(HasDriveLetter(QStringLiteral("home/x")));
    EXPECT_FALSE(HasDriveLetter(QString()));
}

TEST(FileNames, TrailingSeparatorIsAddedOnceAndOnlyWhereThereIsRoom)
{
    QString folder = QStringLiteral("/a");
    EnsureTrailingBackslash(folder);
    EXPECT_EQ(folder, QStringLiteral("/a/"));
    EnsureTrailingBackslash(folder);
    EXPECT_EQ(folder, QStringLiteral("/a/"));
    QString empty;
    EnsureTrailingBackslash(empty);
    // An empty path stays empty; a separator added here would turn "nothing" into the root folder.
    EXPECT_EQ(empty, QString());

    char buffer[8] = "/a";
    // The size given is that of the whole buffer. The result "/a/" needs four bytes with its
    // closing zero, so it fits in eight.
    AppendBackslash(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "/a/");
    AppendBackslash(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "/a/");
    // Three letters and the closing zero fill the four bytes, so one more character would be
    // written past the end.
    char full[4] = "abc";
    AppendBackslash(full, sizeof full); // no room: unchanged
    EXPECT_STREQ(full, "abc");
    // A null buffer is accepted; there is nothing to check afterwards but that the call returns.
    AppendBackslash(nullptr, 4);
}

TEST(FileNames, SameFolderIgnoresBlanksAndTheTrailingSeparatorButNotCase)
{
    EXPECT_TRUE(IsSameFolder(QStringLiteral(" /a/b "), QStringLiteral("/a/b/")));
    EXPECT_FALSE(IsSameFolder(QStringLiteral("/a/B"), QStringLiteral("/a/b")));
}

TEST(FileNames, TheWindowsFolderIsTheRoot)
{
    QString root;
    EXPECT_EQ(GetWindowsFolder(root), 1);
    EXPECT_EQ(root, QStringLiteral("/"));
}

TEST(FileNames, CreateFolderPath)
{
    ScriptedAnswerer answerer;
    const QString base = TestEnv::MakeDir();
    // A path that does not start at the root is refused with its own code, and the message shows
    // the path between the codes that switch bold type on and off.
    EXPECT_EQ(CreateFolderPath(QStringLiteral("a/b"), true), 26);
    EXPECT_TRUE(answerer.LastText().contains(QStringLiteral("Не верно указан каталог{b}a/b{n}")));
    // The next four bits of the style hold the icon, as the low four hold the buttons.
    EXPECT_EQ(answerer.Questions().last().style & 0xF0, VMB::IconHand);

    // One level exists already, so the call below has to pass over it and create just the two
    // missing ones.
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/a")));
    EXPECT_EQ(CreateFolderPath(base + QStringLiteral("/a/b/c"), true), 0);
    EXPECT_TRUE(QFileInfo(base + QStringLiteral("/a/b/c")).isDir());
    // Mixed and doubled separators.
    EXPECT_EQ(CreateFolderPath(base + QStringLiteral("//x\\y/z/"), true), 0);
    EXPECT_TRUE(QFileInfo(base + QStringLiteral("/x/y/z")).isDir());

    // A file in the way: the system's error, reported only when asked.
    ASSERT_TRUE(TestEnv::WriteFile(base + QStringLiteral("/file"), "x"));
    // The answerer counts over the whole test, so the quiet call is measured against the number
    // reached so far.
    const int before = answerer.Count();
    EXPECT_NE(CreateFolderPath(base + QStringLiteral("/file/sub"), false), 0);
    EXPECT_EQ(answerer.Count(), before);
    EXPECT_NE(CreateFolderPath(base + QStringLiteral("/file/sub"), true), 0);
    EXPECT_TRUE(answerer.LastText().startsWith(QStringLiteral("Ошибка при создании каталога ")));
    // The file itself in the way is no folder either.
    EXPECT_EQ(CreateFolderPath(base + QStringLiteral("/file"), true), ENOTDIR);
    EXPECT_EQ(answerer.LastText(), QStringLiteral("Ошибка при создании каталога ") + base +
                                       QStringLiteral("/file\r\nОшибка: Это не каталог"));

    // Inserted paths are shown as they are, braces and all.
    EXPECT_EQ(CreateFolderPath(QStringLiteral("{b}x/y"), true), 26);
    // A brace from the path is written as {(} or {)}, so the text display shows it as a brace.
    // Without this the {b} in the name would be taken for the code for bold type.
    EXPECT_TRUE(answerer.LastText().startsWith(QStringLiteral("Не верно указан каталог{b}{(}b{)}x/y{n}")));
    ASSERT_TRUE(TestEnv::WriteFile(base + QStringLiteral("/{1}"), "x"));
    EXPECT_NE(CreateFolderPath(base + QStringLiteral("/{1}/sub"), true), 0);
    EXPECT_TRUE(answerer.LastText().startsWith(QStringLiteral("Ошибка при создании каталога ") + base +
                                               QStringLiteral("/{(}1{)}/sub\r\n")));
}

TEST(FileNames, TempFileNames)
{
    // Two objects live at the same time, so that their names can be shown to differ.
    VTempFileName first;
    VTempFileName second;
    EXPECT_TRUE(first.Path().startsWith(QDir::tempPath() + QLatin1Char('/')));
    // Without a given name the file is created at once, empty, which keeps the name taken.
    EXPECT_TRUE(QFileInfo(first.Path()).isFile());
    EXPECT_EQ(QFileInfo(first.Path()).size(), 0);
    EXPECT_NE(first.Path(), second.Path());
    // Only the owner may read what the program writes there.
    EXPECT_EQ(QFileInfo(first.Path()).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);
    QString path;
    {
        VTempFileName scoped;
        path = scoped.Path();
    }
    EXPECT_TRUE(QFileInfo(path).exists()); // the file outlives the object

    VTempFileName named(QStringLiteral("x.tmp"));
    EXPECT_EQ(named.Path(), QDir::tempPath() + QStringLiteral("/x.tmp"));
    // With a given name only the path is formed and no file is created.
    EXPECT_FALSE(QFileInfo(named.Path()).exists());
    named.SetExtension(QStringLiteral(".ads"));
    EXPECT_EQ(named.Path(), QDir::tempPath() + QStringLiteral("/x.ads"));
    VTempFileName bare(QStringLiteral("noext"));
    bare.SetExtension(QStringLiteral(".ads"));
    // A name without an extension gets one added, where "x.tmp" above had its own replaced.
    EXPECT_EQ(bare.Path(), QDir::tempPath() + QStringLiteral("/noext.ads"));
}

TEST(TextHelpers, TrimAndBuffers)
{
    // Tabs, line ends, vertical tab and form feed go from both ends, while the blank between the
    // letters stays.
    QString text = QStringLiteral("\t\r\n\v\f a b \n");
    TrimString(text);
    EXPECT_EQ(text, QStringLiteral("a b"));
    QString nbsp = QStringLiteral("\u00A0x\u00A0");
    TrimString(nbsp);
    EXPECT_EQ(nbsp, QStringLiteral("\u00A0x\u00A0")); // only the named white space goes

    char buffer[32] = "  ab c \t ";
    // Works from both ends on the buffer itself. The last blank goes, then the tab stops the
    // trimming, so the blank before the tab stays too.
    TrimInPlace(buffer);
    EXPECT_STREQ(buffer, "ab c \t"); // buffer trims remove blanks only
    char target[32];
    // These two write the trimmed copy to the first argument and leave the other end of the text
    // as it is.
    TrimLeftInPlace(target, "  x  ");
    EXPECT_STREQ(target, "x  ");
    TrimRightInPlace(target, "  y  ");
    EXPECT_STREQ(target, "  y");

    char small[4];
    // The size includes the closing zero, so four bytes keep three letters of the source.
    SafeStrCopy(small, "abcdef", sizeof small);
    EXPECT_STREQ(small, "abc");
    SafeStrCopy(small, "a", sizeof small);
    EXPECT_STREQ(small, "a");
    char exact[4];
    CopyTruncated(exact, "abcdef", sizeof exact);
    EXPECT_STREQ(exact, "abc");
    char cat[6] = "ab";
    // Six bytes hold five letters and the zero: two are there already, so three of the five new
    // ones fit.
    SafeStrCat(cat, "cdefg", sizeof cat);
    EXPECT_STREQ(cat, "abcde");
    // Once the buffer is full, a further call leaves it as it is.
    SafeStrCat(cat, "x", sizeof cat);
    EXPECT_STREQ(cat, "abcde");

    QString t = QStringLiteral("abcdef");
    TruncateString(t, 3);
    EXPECT_EQ(t, QStringLiteral("abc"));
    AppendInt(t, -42);
    EXPECT_EQ(t, QStringLiteral("abc-42"));
    QString lines = QStringLiteral("a\r\nb\nc");
    ReplaceLineBreaks(lines);
    // Each line-end character becomes one blank, so "\r\n" gives two and the length of the text
    // does not change.
    EXPECT_EQ(lines, QStringLiteral("a  b c"));
}

TEST(TextHelpers, SplitJoinSortAndSearch)
{
    const struct
    {
        QString text;
        // A separator closes a piece and does not open a new one at the end, so "a;;b;" gives
        // three pieces and a lone ";" gives one empty piece. Empty text gives no pieces at all.
        QStringList pieces;
    } cases[] = {
        {QStringLiteral("a;;b;"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {QStringLiteral("a;b"), {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral(";a"), {QString(), QStringLiteral("a")}},
        {QString(), {}},
        {QStringLiteral(";"), {QString()}},
    };
    for (const auto &c : cases) {
        // The old entry shows that the list is replaced and not added to.
        QStringList list{QStringLiteral("old")};
        EXPECT_EQ(SplitString(c.text, list, QLatin1Char(';')), c.pieces.size()) << c.text.toStdString();
        EXPECT_EQ(list, c.pieces) << c.text.toStdString();
    }
    // An empty piece keeps its place between two separators, so splitting the result would give
    // the same three pieces.
    EXPECT_EQ(JoinStrings({QStringLiteral("a"), QString(), QStringLiteral("b")}, QLatin1Char(';')),
              QStringLiteral("a;;b"));

    // Byte order of Windows-1251: capitals before small letters, "ё" (B8)
    // before every other Russian letter, Latin before Cyrillic.
    QStringList list{QStringLiteral("яблоко"), QStringLiteral("ёж"), QStringLiteral("Яма"), QStringLiteral("apple"),
                     QStringLiteral("Apple"), QStringLiteral("абв")};
    SortStringArray(list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("Apple"), QStringLiteral("apple"), QStringLiteral("ёж"),
                                 QStringLiteral("Яма"), QStringLiteral("абв"), QStringLiteral("яблоко")}));

    // The list is one string with blanks between its entries, and the letter case of the searched
    // entry is ignored.
    EXPECT_TRUE(IsInResourceList(QStringLiteral(".rtf .vrtf"), QStringLiteral(".RTF")));
    EXPECT_FALSE(IsInResourceList(QStringLiteral(".rtf .vrtf"), QStringLiteral(".doc")));
    // This means nothing at all or exactly one blank; two blanks are not blank here. HasText below
    // is the one that looks through any white space.
    EXPECT_TRUE(IsBlank(QString()));
    EXPECT_TRUE(IsBlank(QStringLiteral(" ")));
    EXPECT_FALSE(IsBlank(QStringLiteral("  ")));
    EXPECT_FALSE(HasText(QStringLiteral(" \t\r\n")));
    EXPECT_TRUE(HasText(QStringLiteral(" x ")));
    EXPECT_EQ(FindLast(QStringLiteral("a.b.c"), QStringLiteral(".")), 3);
    // Matches may overlap: the last "aa" in "aaa" starts at 1.
    EXPECT_EQ(FindLast(QStringLiteral("aaa"), QStringLiteral("aa")), 1);
    EXPECT_EQ(FindLast(QStringLiteral("abc"), QStringLiteral("x")), -1);
    // Searching for an empty string finds nothing, rather than matching at the end.
    EXPECT_EQ(FindLast(QStringLiteral("abc"), QString()), -1);
}

} // namespace
