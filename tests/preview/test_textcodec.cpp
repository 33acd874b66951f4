/*
 * Checks how text files are decoded and written back, and how marked-up text is rendered into a
 * QTextDocument. The codec tests load encoded bytes, compare the text and the page chosen, and
 * save to see that the bytes return unchanged. The markup tests render short strings and read the
 * formats back from the document.
 */
#include "vcodepages.h"
#include "vmarkupdocument.h"
#include "vtextfilecodec.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// A Russian letter of some length in each page, with CRLF line ends.
const QString kLetter = QStringLiteral("Уважаемый Иван Петрович!\nПрошу рассмотреть заявление о переводе.\n"
                                       "С уважением, отдел кадров.\n");

class TextCodecTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // QGuiApplication keeps references to argc and argv for as long as it lives, so they are
        // static.
        static int argc = 1;
        static char name[] = "test_preview_textcodec";
        static char *argv[] = {name, nullptr};
        // Qt allows one application object per process, so an existing one is used as it is.
        if (!QGuiApplication::instance())
            new QGuiApplication(argc, argv);
    }
};

TEST_F(TextCodecTest, EachCyrillicPageIsShownAsTextAndSavedBackByteForByte)
{
    for (int page = VCodePage::Windows1251; page < VCodePage::Count; ++page) {
        SCOPED_TRACE(page);
        // The file has CRLF line ends while the codec's text has bare line feeds. Saving must
        // therefore put the carriage returns back.
        QString crlf = kLetter;
        crlf.replace(u'\n', QStringLiteral("\r\n"));
        const QByteArray bytes = CodePageFromUnicode(page, crlf);
        VTextFileCodec codec;
        codec.Load(bytes, QString(), true);
        EXPECT_EQ(codec.DetectedPage(), page);
        EXPECT_EQ(codec.Text(), kLetter);
        // Through a text document as the viewer holds it.
        QTextDocument document;
        document.setPlainText(codec.Text());
        // The raw text of a document separates paragraphs with U+2029, which has to become a line
        // feed before the codec can save it.
        const QString shown = document.toRawText().replace(QChar::ParagraphSeparator, u'\n');
        EXPECT_EQ(codec.Save(shown), bytes);
        // An edit keeps the page.
        QTextCursor cursor(&document);
        // A new cursor stands at position 0, so the words land in front of the whole letter.
        cursor.insertText(QStringLiteral("Ещё: "));
        const QByteArray edited = codec.Save(document.toRawText().replace(QChar::ParagraphSeparator, u'\n'));
        EXPECT_EQ(edited, CodePageFromUnicode(page, QStringLiteral("Ещё: ") + crlf));
    }
}

TEST_F(TextCodecTest, TheRecordsEncodingBeatsTheDetectorAndRecodingCanBeOff)
{
    const QByteArray dos = CodePageFromUnicode(VCodePage::Dos866, kLetter);
    VTextFileCodec named;
    // The last argument switches automatic recoding, and the encoding name works even with it off.
    named.Load(dos, QStringLiteral("ibm866"), false);
    EXPECT_EQ(named.Text(), kLetter);
    EXPECT_EQ(named.SourcePage(), VCodePage::Dos866);

    // A wrong name wins too: the bytes are read as KOI8-R.
    VTextFileCodec wrong;
    wrong.Load(dos, QStringLiteral("KOI (KOI8-R)"), true);
    EXPECT_EQ(wrong.SourcePage(), VCodePage::Koi8R);
    // The detector's finding is still reported although the name overruled it.
    EXPECT_EQ(wrong.DetectedPage(), VCodePage::Dos866);

    // Automatic recoding off: the bytes are shown as Windows-1251 letters.
    VTextFileCodec off;
    off.Load(dos, QString(), false);
    EXPECT_EQ(off.Text(), CodePageToUnicode(VCodePage::Windows1251, dos));
    // Read as the wrong page, the text is unreadable, but saving it through that same page
    // restores the bytes.
    EXPECT_EQ(off.Save(off.Text()), dos);

    // A name that names no page counts as none.
    VTextFileCodec unknown;
    unknown.Load(dos, QStringLiteral("UTF-7"), true);
    EXPECT_EQ(unknown.SourcePage(), VCodePage::Dos866);
}

// One marked string, the text it should leave, and the format expected at one character of it.
struct MarkupCase
{
    const char16_t *marked;
    const char16_t *shown;
    int position; // a character to look at
    bool bold;
    bool italic;
    bool strike;
    int colour; // table entry, -1 automatic
    double points;
};

TEST_F(TextCodecTest, MarkupRunsLastUpToTheNextN)
{
    VTextViewerStyle style;
    style.colors = DefaultMarkupColors();
    // The first two rows look at both sides of {n}: character 2 is bold and character 5 is plain
    // again. A {b} with no {n} after it has no effect. Unknown names vanish, and {(} and {)}
    // produce literal braces.
    const MarkupCase cases[] = {
        {u"a{b}bold{n}x", u"aboldx", 2, true, false, false, -1, 9},
        {u"a{b}bold{n}x", u"aboldx", 5, false, false, false, -1, 9},
        {u"{B}upper{N}", u"upper", 0, true, false, false, -1, 9},
        {u"{b}no end", u"no end", 1, false, false, false, -1, 9},
        {u"{23}blue{n}", u"blue", 0, false, false, false, 7, 9},
        {u"{10}{s}red{n}", u"red", 1, false, false, true, 10, 9},
        {u"{l}{i}big{n}", u"big", 1, false, true, false, -1, 15},
        {u"{unknown}t{n}", u"t", 0, false, false, false, -1, 9},
        {u"{(}name{)}", u"{name}", 0, false, false, false, -1, 9},
    };
    for (const MarkupCase &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.marked).toStdString());
        QTextDocument document;
        RenderMarkupText(&document, QString::fromUtf16(c.marked), kAlignLeft, style);
        EXPECT_EQ(document.toPlainText(), QString::fromUtf16(c.shown));
        QTextCursor cursor(&document);
        // A cursor reports the format of the character before it, so looking at character 2 needs
        // position 3.
        cursor.setPosition(c.position + 1);
        const QTextCharFormat format = cursor.charFormat();
        EXPECT_EQ(format.fontWeight() == QFont::Bold, c.bold);
        EXPECT_EQ(format.fontItalic(), c.italic);
        EXPECT_EQ(format.fontStrikeOut(), c.strike);
        // An automatic colour means that no foreground is set at all, not that it is set to black.
        if (c.colour < 0)
            EXPECT_FALSE(format.hasProperty(QTextFormat::ForegroundBrush));
        else
            EXPECT_EQ(format.foreground().color(), style.colors[size_t(c.colour)]);
        EXPECT_DOUBLE_EQ(format.fontPointSize(), c.points);
    }
}

TEST_F(TextCodecTest, DefaultFormatHas32TabStopsEvery480Twips)
{
    VTextViewerStyle style;
    QTextDocument document;
    RenderMarkupText(&document, QStringLiteral("\ta"), kAlignCentre, style);
    const QTextBlockFormat format = document.begin().blockFormat();
    ASSERT_EQ(format.tabPositions().size(), 32);
    // Positions are in pixels of 15 twips, as 1440 twips make an inch of 96 pixels. The first stop
    // is at 32 pixels, or 480 twips, and the last at 32 * 480 = 15360.
    EXPECT_DOUBLE_EQ(format.tabPositions().first().position * 15, 480);
    EXPECT_DOUBLE_EQ(format.tabPositions().last().position * 15, 15360);
    EXPECT_EQ(format.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

} // namespace
