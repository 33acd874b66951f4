/*
 * Checks the text helpers with fixed inputs and exact expected strings, from table lookup and
 * printf-like formatting to size texts, parsing, splitting and name clean-up. The helpers are
 * called directly, with no window or server. Many expected values are literal Russian texts, so
 * rewording a table entry shows up here. The string table is shared state: the last test adds an
 * entry and leaves it there.
 */
#include "qstringprinter.h"
#include "vcolumntexts.h"
#include "vdocumentname.h"
#include "vprogramcaption.h"
#include "vsizetext.h"
#include "vstringtable.h"
#include "vtexthelpers.h"

#include <gtest/gtest.h>

namespace {

TEST(Texts, StringTableHoldsTheProgramsTexts)
{
    EXPECT_EQ(LoadResString(100), QStringLiteral("Tessivo 2.57"));
    EXPECT_EQ(LoadResString(63870), QStringLiteral("%d из %d"));
    EXPECT_EQ(LoadResString(63655), QStringLiteral("Orvant\\Tessivo ver 2"));
    EXPECT_EQ(LoadResString(63651), QStringLiteral("[ %s ]\r\n>%s\r\n\r\n"));
    // An id without an entry loads as empty text, so callers get no error from the load itself.
    EXPECT_TRUE(LoadResString(1).isEmpty());
    EXPECT_FALSE(HasResString(1));
}

TEST(Texts, FormatTextFillsCFormatsSafely)
{
    // A missing argument prints as nothing, and an unknown conversion is copied without using one
    // up: in "%q %d" the 1 goes to %d. Inserted text is not scanned again, so an argument "%s%d"
    // stays as it is. 1.25 is an exact tie and gives 1.2.
    const struct
    {
        QString format;
        QVariantList args;
        QString out;
    } cases[] = {
        {QStringLiteral("%d из %d"), {5, 10}, QStringLiteral("5 из 10")},
        {QStringLiteral("%s.%X"), {QStringLiteral("a"), 255}, QStringLiteral("a.FF")},
        {QStringLiteral("%02d:%02d"), {7, 5}, QStringLiteral("07:05")},
        {QStringLiteral("%ld%%"), {qint64(5000000000)}, QStringLiteral("5000000000%")},
        {QStringLiteral("%.1f Мб"), {1.25}, QStringLiteral("1.2 Мб")},
        {QStringLiteral("[%s]"), {}, QStringLiteral("[]")},
        {QStringLiteral("%s"), {QStringLiteral("%s%d")}, QStringLiteral("%s%d")},
        {QStringLiteral("%q %d"), {1}, QStringLiteral("%q 1")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatText(c.format, c.args), c.out) << c.format.toStdString();
}

TEST(Texts, SizesForPeople)
{
    // Units step by 1000, not 1024. Any remainder below a full Кб is cut, so 999999 gives 999, but
    // 1 to 999 bytes still show as 1 and only zero shows as 0.
    const struct
    {
        int64_t bytes;
        const char *kbmb;
    } kbmb[] = {{0, "0 Кб"}, {1, "1 Кб"}, {999, "1 Кб"}, {999999, "999 Кб"}, {1000000, "1.0 Мб"}, {2500000, "2.5 Мб"}};
    for (const auto &c : kbmb)
        EXPECT_EQ(FormatSizeKbMb(c.bytes), QString::fromUtf8(c.kbmb)) << c.bytes;

    // Here the unit is chosen before rounding: 999999 is below a million, stays in Кб and rounds
    // to 1000. A zero decimal is dropped, so 2000 gives "2 Кб".
    const struct
    {
        double bytes;
        const char *text;
    } sizes[] = {{500, "500 байт(ов)"}, {1500, "1.5 Кб"}, {2000, "2 Кб"}, {999999, "1000 Кб"},
                 {1000000, "1 Мб"},     {3.2e9, "3.2 Гб"}, {0, "0 байт(ов)"}};
    for (const auto &c : sizes)
        EXPECT_EQ(FormatFileSize(c.bytes), QString::fromUtf8(c.text)) << c.bytes;

    EXPECT_EQ(FormatByteCount(1234567, true), QStringLiteral("1 234 567 байт(ов)"));
    EXPECT_EQ(FormatByteCount(123), QStringLiteral("123"));
    // The minus sign is not counted as a digit when grouping by threes.
    EXPECT_EQ(FormatByteCount(-1234), QStringLiteral("-1 234"));
    EXPECT_EQ(FormatGroupedDouble(9876543.4, false), QStringLiteral("9 876 543"));
}

TEST(Texts, DecimalNumbersAreReadWhole)
{
    // Starting at -1 proves that the 7 comes from the parse.
    int32_t n = -1;
    EXPECT_TRUE(ParseDecimalNumber(QStringLiteral("007"), n));
    EXPECT_EQ(n, 7);
    EXPECT_FALSE(ParseDecimalNumber(QStringLiteral("12a"), n));
    EXPECT_FALSE(ParseDecimalNumber(QString(), n));
    // Above the int32 maximum of 2147483647, so the parse must fail and not wrap.
    EXPECT_FALSE(ParseDecimalNumber(QStringLiteral("99999999999"), n));
}

TEST(Texts, ProgramAndArgumentsSplitAtTheLastBlank)
{
    QString program, arguments;
    EXPECT_TRUE(SplitProgramAndArguments(QStringLiteral("run -a x /b"), program, arguments));
    EXPECT_EQ(program, QStringLiteral("run -a x"));
    EXPECT_EQ(arguments, QStringLiteral("/b"));
    EXPECT_TRUE(SplitProgramAndArguments(QStringLiteral("run -a"), program, arguments));
    EXPECT_EQ(program, QStringLiteral("run"));
    // With no blank there is nothing to split, and the call reports false.
    EXPECT_FALSE(SplitProgramAndArguments(QStringLiteral("run"), program, arguments));
}

TEST(Texts, ExtensionListsAreMatchedWithoutCase)
{
    QStringList parts;
    SplitExtensionList(QStringLiteral(".doc.RTF"), parts);
    // The leading dot yields an empty first part.
    EXPECT_EQ(parts, QStringList({QString(), QStringLiteral("doc"), QStringLiteral("RTF")}));
    EXPECT_TRUE(ExtensionInList(QStringLiteral(".doc.RTF"), QStringLiteral(".rtf")));
    EXPECT_FALSE(ExtensionInList(QStringLiteral(".doc.RTF"), QStringLiteral(".txt")));
}

TEST(Texts, NamesPathsAndLineBreaksAreNormalised)
{
    QString text = QStringLiteral("a\nb\r\nc");
    NormalizeLineBreaks(text);
    EXPECT_EQ(text, QStringLiteral("a\r\nb\r\nc"));
    QString name = QStringLiteral("Отчёт: 1+1.doc");
    // The result is the length of the name, 14, not the number of replacements, which is 4. The
    // letter ё and the dot are replaced too, while the blank stays.
    EXPECT_EQ(ReplaceDisallowedChars(name), name.size());
    EXPECT_EQ(name, QStringLiteral("Отч_т_ 1_1_doc"));
    EXPECT_EQ(GetDocumentDisplayName(QStringLiteral("договор"), QStringLiteral(".doc"), false, false),
              QStringLiteral("Договор"));
    EXPECT_EQ(GetDocumentDisplayName(QStringLiteral("договор"), QStringLiteral(".doc"), false, true),
              QStringLiteral("Договор.doc"));
    // A forward slash is trimmed as well, despite the helper's name.
    QString path = QStringLiteral("/home/a/");
    RemoveTrailingBackslash(path);
    EXPECT_EQ(path, QStringLiteral("/home/a"));
    EXPECT_EQ(FormatLoginCaption(), QStringLiteral("Tessivo 2.57.  Вход в систему"));
}

TEST(Texts, ServerVersionTextIsPutBeforeTheServersText)
{
    QString version = QStringLiteral("x");
    // A nonzero first number replaces the old "x" with the version line; with 0 the old text is
    // kept and the server's text is added to it.
    AppendServerVersionText(version, 3, 1, QStringLiteral("Сервер"));
    EXPECT_EQ(version, QStringLiteral("Версия сервера: 3.1\r\nСервер"));
    version = QStringLiteral("x");
    AppendServerVersionText(version, 0, 1, QStringLiteral("Сервер"));
    EXPECT_EQ(version, QStringLiteral("xСервер"));
}

TEST(Texts, ColumnStringsSplitAtTheFirstAtSign)
{
    EXPECT_EQ(GetColumnCaption(685), QStringLiteral("Последний доступ"));
    EXPECT_EQ(GetColumnTooltip(685), QStringLiteral("Дата последнего доступа к файлу в кеше"));
    // This text has no at sign, so caption and tooltip both get the whole of it.
    SetResString(99001, QStringLiteral("Имя"));
    EXPECT_EQ(GetColumnCaption(99001), QStringLiteral("Имя"));
    EXPECT_EQ(GetColumnTooltip(99001), QStringLiteral("Имя"));
}

} // namespace
