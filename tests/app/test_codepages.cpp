/*
 * Checks the five Cyrillic code pages: their names, conversion to and from Unicode, direct
 * conversion between pages, detection by letter pairs, and the Windows-1251 character classes.
 * Single bytes are compared with iconv, while conversions between pages are checked by running
 * them there and back. Detection tests encode a known text in each page and expect that page's
 * index, or a lower one where both pages give identical bytes. Tables and loops here use the page
 * index directly, so they depend on the order of the VCodePage values.
 */
#include "vcodepages.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>

#include <iconv.h>

namespace {

// Indexed by page number, so the order must follow VCodePage: 0 is Windows-1251 and 4 is
// ISO-8859-5.
const char *const kIconvNames[VCodePage::Count] = {"CP1251", "CP866", "KOI8-R", "MACCYRILLIC", "ISO-8859-5"};

// The C library's own converter serves as the independent reference for the
// published code pages.
QString IconvDecode(int page, unsigned char byte, bool *ok)
{
    iconv_t cd = iconv_open("UTF-8", kIconvNames[page]);
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char *inPtr = in;
    char *outPtr = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    *ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    // outLeft is the room still free, so the difference is the number of bytes written: a Cyrillic
    // letter takes 2 of the 8, leaving 6. A failed conversion writes nothing and gives an empty
    // string.
    return QString::fromUtf8(out, static_cast<qsizetype>(sizeof out - outLeft));
}

// Holds all 256 values, low half included, each at the position equal to its value. The round-trip
// test relies on this ascending order when it compares sorted results.
QByteArray AllHighBytes()
{
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    return bytes;
}

TEST(CodePages, NamesAndLookup)
{
    // The last two rows lie just outside the valid range 0 to 4 and must give the placeholder
    // names.
    const struct
    {
        int index;
        const char *charset;
        const char *display;
        const char *shortName;
    } cases[] = {
        {0, "Windows-1251", "Windows (CP1251)", "WIN"},
        {1, "IBM866", "DOS (CP866)", "DOS"},
        {2, "KOI8-R", "KOI (KOI8-R)", "KOI"},
        {3, "x-mac-cyrillic", "MAC (apple)", "MAC"},
        {4, "ISO-8859-5", "ISO (ISO-8859-5)", "ISO"},
        {5, "UNKNOWN", "UNKNOWN", "???"},
        {-1, "UNKNOWN", "UNKNOWN", "???"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(GetCodePageCharsetName(c.index), QString::fromLatin1(c.charset));
        EXPECT_EQ(GetCodePageDisplayName(c.index), QString::fromLatin1(c.display));
        EXPECT_EQ(GetCodePageShortName(c.index), QString::fromLatin1(c.shortName));
    }
    // Lookup ignores case and accepts the charset, display or short name, but only as a whole:
    // "cp1251" is merely part of a display name and is not found.
    EXPECT_EQ(FindCodePage(QStringLiteral("koi8-r")), 2);
    EXPECT_EQ(FindCodePage(QStringLiteral("KOI (KOI8-R)")), 2);
    EXPECT_EQ(FindCodePage(QStringLiteral("koi")), 2);
    EXPECT_EQ(FindCodePage(QStringLiteral("x-MAC-cyrillic")), 3);
    EXPECT_EQ(FindCodePage(QStringLiteral("cp1251")), -1);
    EXPECT_EQ(FindCodePage(QString()), -1);
}

TEST(CodePages, ChartsAgreeWithThePublishedPages)
{
    for (int page = 0; page < VCodePage::Count; ++page) {
        // Only the upper half is compared, since the lower 128 bytes are plain ASCII in these
        // pages.
        for (int b = 128; b < 256; ++b) {
            bool ok = false;
            const QString reference = IconvDecode(page, static_cast<unsigned char>(b), &ok);
            const QString ours = CodePageToUnicode(page, QByteArray(1, static_cast<char>(b)));
            // Both exceptions are handled before ok is tested, because iconv has no character for
            // an unassigned byte and the ASSERT below would end the whole test.
            if (page == VCodePage::Windows1251 && b == 0x98) {
                EXPECT_EQ(ours, QString(QChar(0x98))); // unassigned; kept as Windows keeps it
                continue;
            }
            if (page == VCodePage::MacCyrillic && b == 0xFF) {
                EXPECT_EQ(ours, QString(QChar(0x20AC))); // the current Apple table has the euro here
                continue;
            }
            ASSERT_TRUE(ok) << page << " " << b;
            EXPECT_EQ(ours, reference) << "page " << page << " byte " << b;
        }
    }
}

TEST(CodePages, EveryByteRoundTripsBetweenEveryPair)
{
    const QByteArray all = AllHighBytes();
    for (int from = 0; from < VCodePage::Count; ++from) {
        for (int to = 0; to < VCodePage::Count; ++to) {
            QByteArray text = all;
            // Converts in place and returns the source page, here the one passed in. The argument
            // order is target first, then source.
            EXPECT_EQ(ConvertCodePage(text, to, from), from);
            if (from != to) {
                EXPECT_NE(text, all) << from << "->" << to;
            }
            EXPECT_EQ(text.left(128), all.left(128)); // ASCII never moves
            // The result is a permutation: every byte appears once.
            QByteArray sorted = text;
            // Compared as uchar because char may be signed, which would sort bytes 128 to 255
            // ahead of 0 to 127.
            std::sort(sorted.begin(), sorted.end(),
                      [](char a, char b) { return uchar(a) < uchar(b); });
            EXPECT_EQ(sorted, all);
            // Going back works only because the first conversion merged no two bytes into one.
            EXPECT_EQ(ConvertCodePage(text, from, to), to);
            EXPECT_EQ(text, all) << from << "->" << to << "->" << from;
        }
    }
}

TEST(CodePages, LettersAndSpecialPositionsMapAsPublished)
{
    const QString letters = QStringLiteral("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюяЁё");
    for (int from = 0; from < VCodePage::Count; ++from) {
        for (int to = 0; to < VCodePage::Count; ++to) {
            // Encode in one page, convert the bytes, decode in the other: the letters must come
            // out unchanged for all pairs, including Ё and ё, which lie outside the main alphabet
            // block in several pages.
            QByteArray text = CodePageFromUnicode(from, letters);
            ConvertCodePage(text, to, from);
            EXPECT_EQ(CodePageToUnicode(to, text), letters) << from << "->" << to;
        }
    }
    // The no-break space of every page lands on base byte 136.
    for (int page = 0; page < VCodePage::Iso88595; ++page) {
        // The loop ends before Iso88595, which is the base and the last index. Windows-1251 writes
        // this space as 0xA0 and KOI8-R as 0x9A, yet both must become 136 (0x88).
        QByteArray nbsp = CodePageFromUnicode(page, QString(QChar(0xA0)));
        ConvertCodePage(nbsp, VCodePage::Iso88595, page);
        EXPECT_EQ(uchar(nbsp.at(0)), 136) << page;
    }
    // The base's own no-break space takes the left guillemet in
    // Windows-1251 and x-mac-cyrillic and a box-drawing character elsewhere.
    for (int page = 0; page < VCodePage::Iso88595; ++page) {
        // Since 136 is already taken by the other pages' no-break space, base byte 0xA0 has to go
        // elsewhere to keep the mapping one to one. The character therefore changes here, unlike
        // the letters.
        QByteArray byte(1, char(0xA0));
        ConvertCodePage(byte, page, VCodePage::Iso88595);
        const QChar ch = CodePageToUnicode(page, byte).at(0);
        if (page == VCodePage::Windows1251 || page == VCodePage::MacCyrillic)
            EXPECT_EQ(ch, QChar(0xAB)) << page;
        else
            EXPECT_TRUE(ch.unicode() >= 0x2500 && ch.unicode() <= 0x257F) << page;
    }
    QByteArray nbsp1251("\xA0", 1);
    // Between two pages other than the base the space survives: 0xA0 corresponds to base byte 136,
    // which is the no-break space of KOI8-R too.
    ConvertCodePage(nbsp1251, VCodePage::Koi8R, VCodePage::Windows1251);
    EXPECT_EQ(CodePageToUnicode(VCodePage::Koi8R, nbsp1251), QString(QChar(0xA0)));
}

TEST(CodePages, KnownByteSequences)
{
    // "Привет" as the pages are commonly known to write it.
    const char *const expected[VCodePage::Count] = {
        "\xCF\xF0\xE8\xE2\xE5\xF2", "\x8F\xE0\xA8\xA2\xA5\xE2", "\xF0\xD2\xC9\xD7\xC5\xD4",
        "\x8F\xF0\xE8\xE2\xE5\xF2", "\xBF\xE0\xD8\xD2\xD5\xE2"};
    // The expected strings stand in page index order. Windows-1251 and x-mac-cyrillic differ only
    // in the capital, 0xCF against 0x8F.
    for (int page = 0; page < VCodePage::Count; ++page)
        EXPECT_EQ(CodePageFromUnicode(page, QStringLiteral("Привет")), QByteArray(expected[page])) << page;
}

TEST(CodePages, SourceEqualToTargetAndUnknownSource)
{
    QByteArray text = CodePageFromUnicode(VCodePage::Koi8R, QStringLiteral("текст"));
    const QByteArray before = text;
    // With equal pages the call returns the source and leaves the bytes as they are.
    EXPECT_EQ(ConvertCodePage(text, 2, 2), 2);
    EXPECT_EQ(text, before);
    QByteArray shortText("\xE0\xE1");
    // Without a third argument the source page is detected. Two bytes are too few for that, so the
    // result is -1 and the text must stay untouched.
    EXPECT_EQ(ConvertCodePage(shortText, 1), -1);
    EXPECT_EQ(shortText, QByteArray("\xE0\xE1"));
}

// Sentences of every length, from a short greeting to a paragraph.
const char *const kSentences[] = {
    "Привет, мир",
    "Добрый день!",
    "Счёт на оплату",
    "Договор поставки 15/3 от 3 марта",
    "Прошу согласовать проект приказа до пятницы.",
    "Съешь же ещё этих мягких французских булок, да выпей чаю.",
    "Зима в этом году выдалась снежной, и дороги замело уже в ноябре.",
    "Отчёт о работе отдела за третий квартал",
    "Уважаемые коллеги! Собрание переносится на четверг.",
    "ВНИМАНИЕ: ПЛАНОВЫЕ РАБОТЫ НА СЕРВЕРЕ",
    "Письмо от Ивана Петровича получено, ответ подготовлен.",
    "Щука, ёж и объявление в подъезде",
    "Документ Plan_2024.docx передан в архив.",
    ("Мы встретились у фонтана и долго гуляли по набережной, разговаривая о книгах, "
     "о путешествиях и о том, что ждёт нас через несколько лет."),
};

// Pages that write a text with the same bytes cannot be told apart (small
// letters other than "я" are alike in Windows-1251 and x-mac-cyrillic,
// capitals in IBM866 and x-mac-cyrillic); the lower index is then the answer.
int ExpectedPage(const QString &text, int page)
{
    // Looks for the first lower page that writes the same bytes. For "ПРИВЕТ МИР" in
    // x-mac-cyrillic (3) that is IBM866 (1), so 1 is expected.
    const QByteArray bytes = CodePageFromUnicode(page, text);
    for (int lower = 0; lower < page; ++lower) {
        if (CodePageFromUnicode(lower, text) == bytes)
            return lower;
    }
    return page;
}

TEST(CodePageDetection, EverySentenceInEveryPage)
{
    for (const char *sentence : kSentences) {
        const QString text = QString::fromUtf8(sentence);
        for (int page = 0; page < VCodePage::Count; ++page) {
            const QByteArray bytes = CodePageFromUnicode(page, text);
            // No sentence contains a question mark, so one in the bytes would be a replacement for
            // a character the page cannot write, and the detection result would mean little.
            ASSERT_FALSE(bytes.contains('?')) << sentence;
            EXPECT_EQ(DetectCodePage(bytes), ExpectedPage(text, page))
                << GetCodePageShortName(page).toStdString() << ": " << sentence;
        }
    }
}

TEST(CodePageDetection, HelloWorldInEachPage)
{
    const QString text = QStringLiteral("Привет, мир");
    for (int page = 0; page < VCodePage::Count; ++page) {
        // Checked first so that the next line may demand the page itself and not a lower twin.
        EXPECT_EQ(ExpectedPage(text, page), page); // the phrase's bytes differ in every page
        EXPECT_EQ(DetectCodePage(CodePageFromUnicode(page, text)), page) << page;
    }
}

TEST(CodePageDetection, ShortAndMixedTexts)
{
    EXPECT_EQ(DetectCodePage(QByteArray()), -1);
    // Two bytes give no answer, while the three of "abc" below already do.
    EXPECT_EQ(DetectCodePage(QByteArray("\xCF\xF0")), -1);
    EXPECT_EQ(DetectCodePage(QByteArray("abc")), 0);
    EXPECT_EQ(DetectCodePage(QByteArray("Hello, world! 12345")), 0); // all totals 0: Windows-1251

    // Capitals only: IBM866 and x-mac-cyrillic share the bytes, total alike,
    // and the lower index wins.
    const QByteArray capitals = CodePageFromUnicode(VCodePage::Dos866, QStringLiteral("ПРИВЕТ МИР"));
    EXPECT_EQ(capitals, CodePageFromUnicode(VCodePage::MacCyrillic, QStringLiteral("ПРИВЕТ МИР")));
    // Adds up the scores of neighbouring bytes, as read in each of the two pages. Ten bytes make
    // nine pairs, which is why the inner loop starts at 1.
    long totals[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        // Maps k to the pages under comparison: IBM866 and x-mac-cyrillic.
        const int page = k == 0 ? 1 : 3;
        for (qsizetype i = 1; i < capitals.size(); ++i)
            totals[k] += CodePagePairScore(page, uchar(capitals[i - 1]), uchar(capitals[i]));
    }
    EXPECT_EQ(totals[0], totals[1]);
    EXPECT_EQ(DetectCodePage(capitals), VCodePage::Dos866);

    // Russian with Latin words and digits mixed in is still found.
    for (const QString &mixed : {QStringLiteral("Version 2.5: исправлены ошибки в модуле Import и добавлен экспорт в PDF"),
                                 QStringLiteral("Файл report_2024.xlsx: Данные за Январь"),
                                 QStringLiteral("E-mail: ivanov@example.com, тел. 123-45-67, Иванов")}) {
        for (int page = 0; page < VCodePage::Count; ++page)
            EXPECT_EQ(DetectCodePage(CodePageFromUnicode(page, mixed)), ExpectedPage(mixed, page)) << page;
    }

    // A text with no total above the others' still gets a page.
    EXPECT_GE(DetectCodePage(QByteArray("\xFF\xFF\xFF")), 0);
}

TEST(CodePageDetection, TellingCells)
{
    // Takes a string of exactly two characters, each one byte in ISO-8859-5, and scores them as
    // neighbours.
    const auto score = [](const QString &pair) {
        const QByteArray b = CodePageFromUnicode(VCodePage::Iso88595, pair);
        return CodePagePairScore(VCodePage::Iso88595, uchar(b[0]), uchar(b[1]));
    };
    // Frequent pairs earn 2 and weaker evidence 1. An implausible pair costs 10, as much as five
    // frequent ones bring in, so a few of them can sink a wrong page.
    for (const char *p : {"ст", "но", "то", "ов", "ен", "ра", "СТ", "НО"})
        EXPECT_EQ(score(QString::fromUtf8(p)), 2) << p;
    for (const char *p : {"о ", " о", "ый"})
        EXPECT_EQ(score(QString::fromUtf8(p)), 1) << p;
    // Besides pairs Russian does not write, a small letter followed by a capital is penalised,
    // which counts against pages that swap the case of letters.
    for (const char *p : {"ъь", "ьъ", "чя", "ёё", " ъ", " ь", "сТ", "оВ"})
        EXPECT_EQ(score(QString::fromUtf8(p)), -10) << p;
    // Latin letters, digits and spaces score 0 and so neither help nor hurt any page.
    for (const char *p : {"th", "ab", "QZ", "  ", "1,"})
        EXPECT_EQ(score(QString::fromUtf8(p)), 0) << p;
    // The same letters score alike in every page once read in it.
    const QByteArray koi = CodePageFromUnicode(VCodePage::Koi8R, QStringLiteral("ст"));
    EXPECT_EQ(CodePagePairScore(VCodePage::Koi8R, uchar(koi[0]), uchar(koi[1])), 2);
}

TEST(Cp1251Classification, FlagsAndCase)
{
    using namespace VCp1251Flags;
    EXPECT_EQ(Cp1251CharFlags(' '), Blank);
    EXPECT_EQ(Cp1251CharFlags('\t'), Blank | Control);
    EXPECT_EQ(Cp1251CharFlags(0), Control);
    EXPECT_EQ(Cp1251CharFlags(127), Control);
    EXPECT_EQ(Cp1251CharFlags('7'), Digit);
    // Flags combine: B is a capital and also a hexadecimal digit, while g lies past F and carries
    // no HexLetter.
    EXPECT_EQ(Cp1251CharFlags('B'), LatinCapital | HexLetter);
    EXPECT_EQ(Cp1251CharFlags('g'), LatinSmall);
    EXPECT_EQ(Cp1251CharFlags('~'), Punctuation);
    // Capitals fill 192 to 223 and small letters 224 to 255. Ё (168) and ё (184) lie outside both
    // runs and carry no flag.
    EXPECT_EQ(Cp1251CharFlags(192), CyrillicCapital);
    EXPECT_EQ(Cp1251CharFlags(255), CyrillicSmall);
    EXPECT_EQ(Cp1251CharFlags(168), 0); // Ё
    EXPECT_EQ(Cp1251CharFlags(184), 0); // ё
    EXPECT_EQ(Cp1251CharFlags(160), 0);
    EXPECT_FALSE(IsCp1251CyrillicLetter(168));
    EXPECT_TRUE(IsCp1251CyrillicLetter(224));

    // Case conversion moves only flagged letters, by 32: 255 becomes 223, whereas ё (184) has no
    // flag and stays.
    EXPECT_EQ(ToUpperCp1251(184), 184);
    EXPECT_EQ(ToUpperCp1251(255), 223);
    EXPECT_EQ(ToLowerCp1251(223), 255);
    EXPECT_EQ(ToUpperCp1251('q'), 'Q');
    EXPECT_EQ(ToLowerCp1251('Q'), 'q');
    EXPECT_EQ(ToUpperCp1251('5'), '5');
    // A writable array, because the string functions change the text in place and return the same
    // pointer. The last byte is ё, which neither direction alters.
    char buffer[] = "abc \xE0\xFF\xB8";
    EXPECT_EQ(StringToUpperCp1251(buffer), buffer);
    EXPECT_EQ(QByteArray(buffer), QByteArray("ABC \xC0\xDF\xB8"));
    StringToLowerCp1251(buffer);
    EXPECT_EQ(QByteArray(buffer), QByteArray("abc \xE0\xFF\xB8"));
    // Null is accepted and handed back.
    EXPECT_EQ(StringToUpperCp1251(nullptr), nullptr);
}

} // namespace
