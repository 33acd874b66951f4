/*
 * Checks the reader and the writer against each other through QTextDocument: RTF bytes are read
 * into a document, its text, formats and lists are compared with expected values, and several
 * tests write the document out and read it again. What must hold is that a second reading gives
 * the same document. Content that cannot be written back has to come out as read-only, with a
 * reason that names it. The fixture supplies one QGuiApplication for the whole suite, and the
 * sample files in the first table serve more than one test.
 */
#include "rtfdump.h"
#include "vrtfreader.h"
#include "vrtfwriter.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

namespace {

// The text as the document holds it: blocks end in "\n", non-breaking spaces
// and line separators stay what they are.
QString Text(const QTextDocument &document)
{
    // Raw text separates blocks with U+2029, and a separator stands only between blocks. A file
    // that ends in \par therefore gives a trailing "\n", because an empty last block follows it,
    // while one that ends in plain text gives none.
    return document.toRawText().replace(QChar::ParagraphSeparator, u'\n');
}

// QTextDocument needs a running QGuiApplication for its fonts, so it is made before the first test
// of the suite and shared by the rest.
class RtfTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so
        // these are static and outlast this function.
        static int argc = 1;
        static char name[] = "test_preview_rtf";
        static char *argv[] = {name, nullptr};
        // Qt allows one application object per process, so one that already exists is used as it
        // is.
        if (!QGuiApplication::instance())
            s_app = new QGuiApplication(argc, argv);
    }
    static inline QGuiApplication *s_app = nullptr;
};

struct RtfFile
{
    const char *name;
    const char *rtf;
    // UTF-16 in the form Text() returns: "\n" between blocks, with U+00A0 and U+2028 kept, so a
    // non-breaking space turned into a plain one would show as a difference.
    const char16_t *plainText; // what the document shows
};

// Files shaped like those word processors write, with Cyrillic both as
// Windows-1251 bytes and as Unicode escapes.
const RtfFile kFiles[] = {
    {"wordpad letter with bullets and colours",
         "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl{\\f0\\fswiss\\fcharset204{\\*\\fname Arial;}Arial "
     "CYR;}{\\f1\\fnil\\fcharset2 Symbol;}}\r\n{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}\r\n"
     "{\\*\\generator Msftedit 5.41.21.2510;}\\viewkind4\\uc1\\pard\\qc\\b\\f0\\fs28 \\'cf\\'f0\\'e8\\'ea\\'e0\\'e7 "
     "\\'b9 5\\b0\\fs20\\par\r\n\\pard{\\pntext\\f1\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'b7}}"
     "\\fi-360\\li720\\tx720\\cf1\\i\\'ef\\'e5\\'f0\\'e2\\'fb\\'e9\\cf0\\i0\\par\r\n{\\pntext\\f1\\'b7\\tab}\\ul"
     "\\'e2\\'f2\\'ee\\'f0\\'ee\\'e9\\ulnone\\par\r\n\\pard\\qr\\cf2\\strike\\u1046?\\u1025?\\strike0\\cf0\\par\r\n}\r\n",
     u"Приказ № 5\nпервый\nвторой\nЖЁ\n"},
    {"unicode escapes with a two-byte fallback and special characters",
     "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}{\\f1\\fmodern\\fcharset204 Courier "
     "New;}}\\uc2\\pard\\sb120\\sa240\\sl360\\slmult1\\f0\\fs24 \\u1055\\'3f\\'3f\\u1088\\'3f\\'3f\\u1080"
     "\\'3f\\'3f \\emdash\\~\\{x\\}\\tab y\\line z\\par\\pard\\li1440\\ri720\\f1\\fs18\\super 2\\nosupersub  "
     "\\highlight0 back\\\\slash\\par}",
     u"При —\u00a0{x}\ty\u2028z\n2 back\\slash\n"},
    {"dos code page document with a numbered list",
     "{\\rtf1\\ansi\\ansicpg866\\deff0{\\fonttbl{\\f0\\fnil Courier;}}\\pard{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody"
     "\\pnf0\\pnindent0\\pnstart1\\pndec{\\pntxta.}}\\fi-360\\li360 \\'8f\\'e3\\'ad\\'aa\\'e2 \\'ae\\'a4\\'a8\\'ad\\par"
     "{\\pntext 2.\\tab}\\'8f\\'e3\\'ad\\'aa\\'e2 \\'a4\\'a2\\'a0\\par\\pard\\qj \\'8a\\'ae\\'ad\\'A5\\'E6}",
     u"Пункт один\nПункт два\nКонец"},
    {"koi8 document with colours in a group",
     "{\\rtf1\\ansi\\ansicpg20866{\\fonttbl{\\f0 Arial;}{\\f1 Georgia;}}{\\colortbl;\\red0\\green128\\blue0;}"
     "\\pard\\tx480\\tx960\\tx1440 {\\cf1\\b\\i \\'f0\\'d2\\'c9}\\tab{\\f1\\fs32 \\'d7\\'c5\\'d4}\\par}",
     u"При\tвет\n"},
};

// Takes each sample through read, write and read. The text is checked against the table first, so
// an error of the first reading isn't hidden by a second one that repeats it.
TEST_F(RtfTest, RealWorldFilesSurviveReadWriteRead)
{
    for (const RtfFile &file : kFiles) {
        SCOPED_TRACE(file.name);
        QTextDocument first;
        const VRtfReadResult read = VRtfReader::Read(QByteArray(file.rtf), &first);
        // Stops the test here, since nothing below means anything if the bytes weren't taken for
        // RTF.
        ASSERT_TRUE(read.rtf);
        EXPECT_FALSE(read.readOnly) << read.reason.toStdString();
        EXPECT_EQ(Text(first), QString::fromUtf16(file.plainText));

        const QByteArray written = VRtfWriter::Write(first);
        QTextDocument second;
        const VRtfReadResult again = VRtfReader::Read(written, &second);
        ASSERT_TRUE(again.rtf);
        EXPECT_FALSE(again.readOnly) << again.reason.toStdString();
        // The written RTF need not look like the source file, so the two documents are compared
        // through their dumps. The RTF is printed on failure to show which side went wrong.
        EXPECT_EQ(DumpDocument(second), DumpDocument(first)) << written.toStdString();
        // Writing settles: the second write is the first one byte for byte.
        EXPECT_EQ(VRtfWriter::Write(second), written);
    }
}

TEST_F(RtfTest, FormatsOfTheLetterAreRead)
{
    QTextDocument document;
    // Entry 0 must stay the WordPad letter: the checks below go through its four paragraphs in
    // order, from the title to the right-aligned last line.
    VRtfReader::Read(QByteArray(kFiles[0].rtf), &document);
    const QTextBlock title = document.begin();
    // The mask leaves only the horizontal part, so vertical flags can't upset the comparison.
    EXPECT_EQ(title.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    const QTextCharFormat titleFormat = title.begin().fragment().charFormat();
    EXPECT_EQ(titleFormat.fontWeight(), QFont::Bold);
    // \fs counts half points: \fs28 is 14 pt.
    EXPECT_EQ(titleFormat.fontPointSize(), 14);
    // The name comes from the font entry itself, "Arial CYR", and not from the nested \fname
    // group, which holds "Arial".
    EXPECT_EQ(titleFormat.fontFamilies().toStringList(), QStringList{QStringLiteral("Arial CYR")});

    const QTextBlock first = title.next();
    ASSERT_NE(first.textList(), nullptr);
    EXPECT_EQ(first.textList()->format().style(), QTextListFormat::ListDisc);
    // Compares pointers: both bullets must belong to one QTextList. The second paragraph has no
    // \pn of its own and no \pard before it, so it carries on the list of the first.
    EXPECT_EQ(first.textList(), first.next().textList());
    // The reader turns twips into document units at 15 to one, which is 1440 twips an inch over 96
    // units an inch. \li720 becomes a margin of 48 and \fi-360 an indent of -24.
    EXPECT_DOUBLE_EQ(first.blockFormat().leftMargin() * 15, 720);
    EXPECT_DOUBLE_EQ(first.blockFormat().textIndent() * 15, -360);
    const QTextCharFormat red = first.begin().fragment().charFormat();
    // The colour table opens with an empty entry, index 0, the default colour. That makes \cf1 the
    // red that follows it.
    EXPECT_EQ(red.foreground().color(), QColor(255, 0, 0));
    EXPECT_TRUE(red.fontItalic());
    EXPECT_TRUE(first.next().begin().fragment().charFormat().fontUnderline());

    const QTextBlock last = first.next().next();
    EXPECT_EQ(last.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_TRUE(last.begin().fragment().charFormat().fontStrikeOut());
    // The \pard before this line ends the list along with the other paragraph settings.
    EXPECT_EQ(last.textList(), nullptr);
}

TEST_F(RtfTest, ParagraphFormatsThatComeBackAreEachParagraphsOwn)
{
    // Formats alternate and recur, with and without a list between them.
    QTextDocument document;
    // The fourth and fifth paragraphs differ only in \pn, and the others repeat earlier formats. A
    // reader that reuses a format it has seen must not bring the list or margin of another
    // paragraph with it.
    VRtfReader::Read(QByteArray("{\\rtf1\\ansi\\pard\\qc a\\par\\pard\\qr\\li720 b\\par\\pard\\qc c\\par"
                                "\\pard{\\*\\pn\\pnlvlblt}\\qr\\li720 d\\par\\pard\\qr\\li720 e\\par\\pard\\qc f}"),
                     &document);
    struct Expected
    {
        Qt::Alignment align;
        double leftTwips;
        bool listed;
    };
    const Expected expected[] = {{Qt::AlignHCenter, 0, false}, {Qt::AlignRight, 720, false},
                                 {Qt::AlignHCenter, 0, false}, {Qt::AlignRight, 720, true},
                                 {Qt::AlignRight, 720, false}, {Qt::AlignHCenter, 0, false}};
    // The last paragraph has no \par, so there are six blocks and no empty seventh. The loop below
    // relies on this count to stay within the document.
    ASSERT_EQ(document.blockCount(), int(std::size(expected)));
    QTextBlock block = document.begin();
    for (const Expected &paragraph : expected) {
        SCOPED_TRACE(block.text().toStdString());
        EXPECT_EQ(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, paragraph.align);
        EXPECT_DOUBLE_EQ(block.blockFormat().leftMargin() * 15, paragraph.leftTwips);
        EXPECT_EQ(block.textList() != nullptr, paragraph.listed);
        block = block.next();
    }
}

// A list of thousands of paragraphs: Qt's list touches each of its items
// whenever one joins it. Bullets go into short lists that look and write
// back the same; a numbered run stays one list and counts on.
TEST_F(RtfTest, LongListsKeepTheirBulletsAndNumbers)
{
    constexpr int kItems = 1000;
    QByteArray rtf = "{\\rtf1\\ansi";
    for (int i = 0; i < kItems; ++i)
        rtf += "\\pard{\\*\\pn\\pnlvlblt} b" + QByteArray::number(i) + "\\par";
    // The numbered run follows the bullets with nothing between, so the change of kind alone has
    // to start a new list.
    for (int i = 0; i < kItems; ++i)
        rtf += "\\pard{\\*\\pn\\pndec} n" + QByteArray::number(i) + "\\par";
    rtf += "\\pard after}";
    QTextDocument document;
    VRtfReader::Read(rtf, &document);
    // 1000 bullets, 1000 numbers and the closing "after" make 2001 blocks.
    ASSERT_EQ(document.blockCount(), 2 * kItems + 1);
    QTextBlock block = document.begin();
    for (int i = 0; i < kItems; ++i, block = block.next()) {
        const QTextList *list = block.textList();
        ASSERT_NE(list, nullptr) << i;
        EXPECT_EQ(list->format().style(), QTextListFormat::ListDisc);
        // Shows that the bullets were split: one list of them all would count 1000 here.
        EXPECT_LE(list->count(), 64) << i;
    }
    // The loop has left block on the first numbered paragraph, number 1000 counting from 0.
    const QTextList *numbered = block.textList();
    ASSERT_NE(numbered, nullptr);
    EXPECT_EQ(numbered->format().style(), QTextListFormat::ListDecimal);
    // Numbers can't be split as bullets are, since a second list would begin at 1 again.
    EXPECT_EQ(numbered->count(), kItems);
    EXPECT_EQ(document.lastBlock().textList(), nullptr);

    const QByteArray written = VRtfWriter::Write(document);
    // Each bulleted paragraph carries its own \pntext group, so the count shows that none lost its
    // bullet where one short list ends and the next begins.
    EXPECT_EQ(written.count("{\\pntext\\f0\\'b7\\tab}"), kItems);
    EXPECT_TRUE(written.contains("{\\pntext 1.\\tab}"));
    EXPECT_TRUE(written.contains("{\\pntext 1000.\\tab}"));
    QTextDocument back;
    VRtfReader::Read(written, &back);
    // Bullets and numbers belong to the list format and not to the block text. If the second
    // reading took the \pntext groups for text, the two would differ.
    EXPECT_EQ(Text(back), Text(document));
}

// Past the items one list may hold, a numbered run counts on in text, and
// the document, which could not be written back as a list, is read-only.
TEST_F(RtfTest, ANumberedRunPastTheListsSizeCountsOnInText)
{
    // Two items too many: one to show where the text numbers begin and one to show that they go
    // on.
    constexpr int kItems = VRtfReader::kMaxListNumbers + 2;
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}";
    // After \b0 the first space ends the control word and the second is text, so item 7 reads "n7
    // end" with only "n7" in bold.
    for (int i = 1; i <= kItems; ++i)
        rtf += "\\pard{\\*\\pn\\pndec}\\b n" + QByteArray::number(i) + "\\b0  end\\par";
    rtf += "\\pard after}";
    QTextDocument document;
    const VRtfReadResult result = VRtfReader::Read(rtf, &document);
    ASSERT_EQ(document.blockCount(), kItems + 1);
    const QTextList *list = document.begin().textList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), VRtfReader::kMaxListNumbers);
    // Blocks count from 0, so the block with this number is the first item past the limit, item
    // kMaxListNumbers + 1.
    const QTextBlock past = document.findBlockByNumber(VRtfReader::kMaxListNumbers);
    EXPECT_EQ(past.textList(), nullptr);
    // arg() fills both places of %1. With a limit of 10 this would be "11.", a tab and "n11 end".
    EXPECT_EQ(past.text(), QStringLiteral("%1.\tn%1 end").arg(VRtfReader::kMaxListNumbers + 1));
    EXPECT_EQ(past.next().text(), QStringLiteral("%1.\tn%1 end").arg(kItems));
    EXPECT_GT(past.blockFormat().indent(), 0);
    // The first fragment begins with the number put in as text, so its weight shows that the
    // number took the bold of the text after it.
    EXPECT_TRUE(past.begin().fragment().charFormat().fontWeight() >= QFont::Bold) << "the number as its text";
    EXPECT_EQ(document.lastBlock().text(), QStringLiteral("after"));
    EXPECT_TRUE(result.readOnly);
    EXPECT_TRUE(result.reason.contains(QStringLiteral("оформление"))) << result.reason.toStdString();
}

TEST_F(RtfTest, WrittenRtfCarriesCyrillicAsWindows1251)
{
    QTextDocument document;
    document.setPlainText(QStringLiteral("Ёлка ☺ {x}\\"));
    const QByteArray rtf = VRtfWriter::Write(document);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1251"));
    // The first word in Windows-1251: Ё is a8, л is eb, к is ea and а is e0.
    EXPECT_TRUE(rtf.contains("\\'a8\\'eb\\'ea\\'e0")) << rtf.toStdString();
    // The smiley is U+263A, 9786 in decimal, and has no Windows-1251 byte. It goes out as a
    // Unicode escape, with "?" as the one fallback character.
    EXPECT_TRUE(rtf.contains("\\u9786?")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("\\{x\\}\\\\")) << rtf.toStdString();
    QTextDocument back;
    VRtfReader::Read(rtf, &back);
    EXPECT_EQ(Text(back), Text(document));
}

// Whole files as the writer puts them: numbered lists count on, a letter
// that breaks a paragraph inside a text keeps the paragraphs it made, a font
// table after the text still names the text's font.
TEST_F(RtfTest, TrickyFilesAreWrittenBackByteForByte)
{
    // The expected bytes are whole files, so any change in the writer's header, line ends or order
    // of control words shows here. In the second case byte 0a breaks the paragraph: "a" comes back
    // without centring or bullet, while "b" and "c" keep both. In the third, "y" and "z" share
    // \f1, though the table that names it stands between them.
    const struct
    {
        const char *name;
        const char *rtf;
        const char *written;
    } cases[] = {
        {"numbered list", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard{\\*\\pn\\pndec} one\\par{\\*\\pn\\pndec} two\\par"
                          "{\\*\\pn\\pndec} three\\par\\pard after}",
         "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Courier New;}{\\f1\\fnil\\fcharset204 Arial;}}\r\n"
         "\\viewkind4\\uc1\\pard{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart1\\pndec{\\pntxta.}}\\f1  one\\par\r\n"
         "\\pard{\\pntext 2.\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart1\\pndec{\\pntxta.}} two\\par\r\n"
         "\\pard{\\pntext 3.\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart1\\pndec{\\pntxta.}} three\\par\r\n"
         "\\pard after}\r\n"},
        {"line break byte in a list", "{\\rtf1\\ansi\\pard\\qc{\\*\\pn\\pnlvlblt} a\\'0ab\\par{\\*\\pn\\pnlvlblt} c\\par\\pard d}",
         "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Courier New;}}\r\n"
         "\\viewkind4\\uc1\\pard  a\\par\r\n"
         "\\pard\\qc{\\pntext\\f0\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf0\\pnindent0{\\pntxtb\\'b7}}b\\par\r\n"
         "\\pard\\qc{\\pntext\\f0\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf0\\pnindent0{\\pntxtb\\'b7}} c\\par\r\n"
         "\\pard d}\r\n"},
        {"font table after the text", "{\\rtf1\\ansi\\deff1 x\\f1 y{\\fonttbl{\\f1\\fcharset204 Arial;}}z\\par}",
         "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Courier New;}{\\f1\\fnil\\fcharset204 Arial;}}\r\n"
         "\\viewkind4\\uc1\\pard x\\f1 yz\\par\r\n"
         "\\pard}\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        // Set before reading, because text without a named font takes the default one, which is
        // written as \f0. The system's own default would make the expected bytes depend on the
        // machine.
        document.setDefaultFont(QFont(QStringLiteral("Courier New")));
        VRtfReader::Read(QByteArray(c.rtf), &document);
        EXPECT_EQ(VRtfWriter::Write(document), QByteArray(c.written));
    }
}

struct KeptCase
{
    const char *name;
    const char *rtf;
    // Matched as a part of the reason, so the wording around it may change.
    const char *reasonPart; // a word of the reason
};

TEST_F(RtfTest, ContentTheWriterCannotKeepMakesTheDocumentReadOnly)
{
    // The checks after the loop pick the table, the binary picture and the link by index 0, 2 and
    // 5, so new cases belong at the end.
    const KeptCase cases[] = {
        {"table", "{\\rtf1\\ansi\\trowd\\cellx1000\\cellx2000 a\\cell b\\cell\\row\\pard after\\par}", "таблицы"},
        {"picture", "{\\rtf1\\ansi text{\\pict\\pngblip\\picw10\\pich10 89504e47}\\par}", "рисунки"},
        {"binary picture", "{\\rtf1\\ansi x{\\pict\\wmetafile8\\bin4 {{{{}\\par}", "рисунки"},
        {"object", "{\\rtf1\\ansi {\\object\\objemb{\\*\\objdata 0105}{\\result z}}\\par}", "объекты"},
        {"style", "{\\rtf1\\ansi{\\stylesheet{\\s0 Normal;}{\\s1\\b heading 1;}}\\pard\\s1 Title\\par}", "стили"},
        {"hyperlink", "{\\rtf1\\ansi{\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt link}}\\par}", "ссылки"},
        {"header", "{\\rtf1\\ansi{\\header page}body\\par}", "колонтитулы"},
        {"footnote", "{\\rtf1\\ansi a{\\footnote note}\\par}", "сноски"},
        {"hidden text", "{\\rtf1\\ansi a{\\v hidden}\\par}", "оформление"},
        {"damaged nesting", "{\\rtf1\\ansi {{{{ a", "повреждён"},
    };
    for (const KeptCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        const VRtfReadResult result = VRtfReader::Read(QByteArray(c.rtf), &document);
        // Such a file still counts as RTF and is shown; it only can't be edited.
        EXPECT_TRUE(result.rtf);
        EXPECT_TRUE(result.readOnly);
        EXPECT_TRUE(result.reason.contains(QString::fromUtf8(c.reasonPart))) << result.reason.toStdString();
    }
    // What is shown of them: the cells' text, the link's text, not the picture.
    QTextDocument table;
    VRtfReader::Read(QByteArray(cases[0].rtf), &table);
    // Each \cell leaves a tab and \row ends the paragraph, so the row with "a" and "b" becomes one
    // line with a tab after each cell.
    EXPECT_EQ(Text(table), QStringLiteral("a\tb\t\nafter\n"));
    QTextDocument link;
    VRtfReader::Read(QByteArray(cases[5].rtf), &link);
    // Only the \fldrslt text is shown; the field instruction with the address stays out.
    EXPECT_EQ(Text(link), QStringLiteral("link\n"));
    QTextDocument binary;
    VRtfReader::Read(QByteArray(cases[2].rtf), &binary);
    // \bin4 takes the next four bytes as data, so the four braces open no groups. The "}" after
    // them closes the picture, and \par is body text again. Counted as groups, they would swallow
    // the paragraph end.
    EXPECT_EQ(Text(binary), QStringLiteral("x\n"));
}

TEST_F(RtfTest, BytesThatAreNoRtfAreRefusedAndCapsHoldOnHostileInput)
{
    QTextDocument document;
    // The header decides: bytes that don't begin as RTF are reported through the rtf flag.
    EXPECT_FALSE(VRtfReader::Read(QByteArray("plain text"), &document).rtf);

    // Nesting far beyond the cap, a huge parameter, a long control word, a
    // \bin longer than the file and a \uc that would skip everything.
    QByteArray deep = "{\\rtf1 ";
    deep += QByteArray(100000, '{') + "deep" + QByteArray(100000, '}');
    // Each of these follows the closed groups but stays inside the outer one, which is never
    // closed.
    deep += "\\fs99999999999999999 \\" + QByteArray(5000, 'a') + " \\uc99999 \\u65\\bin999999999";
    QElapsedTimer timer;
    timer.start();
    const VRtfReadResult result = VRtfReader::Read(deep, &document);
    EXPECT_TRUE(result.readOnly);
    // In milliseconds. The bound is wide so that a slow machine passes; it is there to catch work
    // that grows out of proportion to the input.
    EXPECT_LT(timer.elapsed(), 30000);
}

} // namespace
