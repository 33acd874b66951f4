#include "uitestsupport.h"

#include "vmarkuprenderer.h"
#include "vmarkuptext.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace {

class MarkupTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }
    void SetUp() override { m_renderer.SetBoxFont(Font()); }

    static QFont Font(bool bold = false)
    {
        QFont font = UiTest::FixedUiFont();
        font.setPixelSize(20);
        font.setBold(bold);
        return font;
    }
    static QFont Mono()
    {
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setPixelSize(10);
        return font;
    }
    static int Advance(const QFont &font, const QString &text) { return QFontMetrics(font).horizontalAdvance(text); }
    QSize Measure(const QString &text, int width = 2000) { return m_renderer.Draw(nullptr, QRect(0, 0, width, 1000), text, false); }

    VMarkupRenderer m_renderer;
};

TEST_F(MarkupTest, BoldTogglesAndNormalEndsItInEitherCase)
{
    const int bold = Advance(Font(true), QStringLiteral("Слово"));
    const int normal = Advance(Font(), QStringLiteral("Слово"));
    ASSERT_NE(bold, normal);
    for (const QString &code : {QStringLiteral("B"), QStringLiteral("b")}) {
        EXPECT_NEAR(Measure(u'{' + code + QStringLiteral("}Слово{N}Слово")).width(), bold + normal, 1);
        EXPECT_NEAR(Measure(u'{' + code + QStringLiteral("}Слово{") + code + QStringLiteral("}Слово")).width(),
                    bold + normal, 1);
        EXPECT_NEAR(Measure(u'{' + code + QStringLiteral("}Слово{n}Слово")).width(), bold + normal, 1);
    }
}

TEST_F(MarkupTest, ItalicUnderlineStrikeAndUnknownCodesDoNotChangeTheAdvance)
{
    const int plain = Measure(QStringLiteral("ab")).width();
    for (const QString &text : {QStringLiteral("a{u}b"), QStringLiteral("a{s}b{s}"), QStringLiteral("a{zz}b"),
                                QStringLiteral("{}a{}b"), QStringLiteral("ab{")})
        EXPECT_EQ(Measure(text), QSize(plain, 1)) << text.toStdString();
}

// The text drawn dark on white.
QImage DrawText(VMarkupRenderer &renderer, const QString &text)
{
    QImage image(300, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer.Draw(&painter, QRect(0, 0, 300, 40), text, true);
    return image;
}

bool IsInk(QColor c)
{
    return c.red() < 100 && c.green() < 100 && c.blue() < 100;
}

// The row (top to bottom) of the longest horizontal run of ink, and its length.
std::pair<int, int> LongestInkRun(const QImage &image)
{
    std::pair<int, int> best{-1, 0};
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            run = IsInk(image.pixelColor(x, y)) ? run + 1 : 0;
            if (run > best.second)
                best = {y, run};
        }
    }
    return best;
}

// The leftmost ink in the rows [from, to).
int LeftmostInk(const QImage &image, int from, int to)
{
    int left = image.width();
    for (int y = from; y < to; ++y) {
        for (int x = 0; x < left; ++x) {
            if (IsInk(image.pixelColor(x, y)))
                left = x;
        }
    }
    return left;
}

TEST_F(MarkupTest, StyleCodesChangeHowTheTextIsDrawn)
{
    // Letters without a long horizontal stroke, so a line across them can
    // only come from the style.
    const QString word = QStringLiteral("ЖЖЖЖ");
    const int width = Advance(Font(), word);
    const QFontMetrics fm(Font());
    const QImage plain = DrawText(m_renderer, word);
    EXPECT_LT(LongestInkRun(plain).second, width / 2);

    // Underline: a line as wide as the word below the baseline; strike-out:
    // one above it. Both end with their codes.
    const auto [underRow, underRun] = LongestInkRun(DrawText(m_renderer, QStringLiteral("{u}") + word + QStringLiteral("{u}")));
    EXPECT_GE(underRun, width * 9 / 10);
    EXPECT_GE(underRow, fm.ascent());
    const auto [strikeRow, strikeRun] = LongestInkRun(DrawText(m_renderer, QStringLiteral("{S}") + word + QStringLiteral("{n}")));
    EXPECT_GE(strikeRun, width * 9 / 10);
    EXPECT_LT(strikeRow, fm.ascent());
    EXPECT_GT(strikeRow, 0);
    EXPECT_LT(LongestInkRun(DrawText(m_renderer, QStringLiteral("{u}{u}") + word)).second, width / 2);

    // Italic slants the letters: their tops stand further right than their
    // feet, which upright letters do not.
    const int top = fm.ascent() - fm.capHeight();
    const auto slant = [&](const QImage &image) {
        return LeftmostInk(image, top, top + 3) - LeftmostInk(image, fm.ascent() - 3, fm.ascent());
    };
    EXPECT_LE(qAbs(slant(plain)), 1);
    EXPECT_GE(slant(DrawText(m_renderer, QStringLiteral("{i}") + word)), 2);

    // Grayed text has no ink of the text colour.
    bool grayedInk = false;
    bool drawn = false;
    const QImage grayed = DrawText(m_renderer, QStringLiteral("{g}") + word);
    for (int y = 0; y < grayed.height(); ++y) {
        for (int x = 0; x < grayed.width(); ++x) {
            grayedInk |= grayed.pixelColor(x, y).red() < 40;
            drawn |= grayed.pixelColor(x, y) != QColor(Qt::white);
        }
    }
    EXPECT_TRUE(drawn);
    EXPECT_FALSE(grayedInk);
}

// Draws into an image and tells which colours the glyphs of each half use.
struct Halves
{
    bool leftRed = false, leftBlack = false, rightRed = false, rightBlack = false;
};

Halves DrawHalves(VMarkupRenderer &renderer, const QString &text, int split)
{
    QImage image(400, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        renderer.Draw(&painter, QRect(0, 0, 400, 60), text, true);
    }
    Halves h;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const bool red = c.red() > 200 && c.green() < 80 && c.blue() < 80;
            const bool black = c.red() < 60 && c.green() < 60 && c.blue() < 60;
            (x < split ? h.leftRed : h.rightRed) |= red;
            (x < split ? h.leftBlack : h.rightBlack) |= black;
        }
    }
    return h;
}

TEST_F(MarkupTest, ColourCodesPickTheTableAndZeroReturnsToBlack)
{
    const int split = Advance(Font(), QStringLiteral("ЖЖЖ"));
    const Halves h = DrawHalves(m_renderer, QStringLiteral("{10}ЖЖЖ{0}ЖЖЖ"), split);
    EXPECT_TRUE(h.leftRed);
    EXPECT_FALSE(h.leftBlack);
    EXPECT_TRUE(h.rightBlack);
    EXPECT_FALSE(h.rightRed);
    // {N} also returns to colour 0; a colour outside the table draws as 0.
    const Halves n = DrawHalves(m_renderer, QStringLiteral("{10}ЖЖЖ{n}ЖЖЖ"), split);
    EXPECT_TRUE(n.leftRed && n.rightBlack && !n.rightRed);
    const Halves out = DrawHalves(m_renderer, QStringLiteral("{99}ЖЖЖ"), split);
    EXPECT_TRUE(out.leftBlack && !out.leftRed);
    // The table can be changed, one index at a time.
    EXPECT_EQ(m_renderer.SetColor(3, Qt::red), QColor(192, 192, 192));
    EXPECT_FALSE(m_renderer.SetColor(16, Qt::red).isValid());
    EXPECT_TRUE(DrawHalves(m_renderer, QStringLiteral("{3}ЖЖЖ"), split).leftRed);
}

TEST_F(MarkupTest, LineFeedsStartLinesAndCarriageReturnsAreSkipped)
{
    const int a = Measure(QStringLiteral("a")).width();
    const struct
    {
        QString text;
        QSize size;
    } cases[] = {
        {QStringLiteral("a\na"), {a, 2}},
        {QStringLiteral("a\r\na"), {a, 2}},
        {QStringLiteral("a\rbbbbbb\na"), {a, 2}},
        {QStringLiteral("a\n"), {a, 2}},
        {QStringLiteral("a\n\n\na"), {a, 4}},
        {QStringLiteral(""), {0, 1}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Measure(c.text), c.size) << c.text.toStdString();
}

TEST_F(MarkupTest, WordsWrapAtTheWidthOnAFixedFont)
{
    m_renderer.SetBoxFont(Mono());
    const int ch = Advance(Mono(), QStringLiteral("a"));
    ASSERT_EQ(Advance(Mono(), QStringLiteral("aaaaaaaaaa")), 10 * ch);
    const int width = 10 * ch;
    const struct
    {
        QString text;
        int lines;
        int widest;
    } cases[] = {
        {QStringLiteral("aaaa bbbb"), 1, 9 * ch},                     // fits
        {QStringLiteral("aaaa bbbb cccc"), 2, width},                 // cut after the last space that fits
        {QStringLiteral("aaaa bbbb cccc dddd eeee"), 3, width},
        {QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaa"), 3, width},      // no space at the line start: cut at the edge
        {QStringLiteral("aaaaaaa{b}bbbbbbb"), 2, 7 * ch},             // a piece without space moves to the next line
        {QStringLiteral("aaaaaaaaaa\nbbb"), 2, width},
    };
    for (const auto &c : cases) {
        const QSize size = Measure(c.text, width);
        EXPECT_EQ(size.height(), c.lines) << c.text.toStdString();
        EXPECT_EQ(size.width(), c.widest) << c.text.toStdString();
    }
    // A character wider than the whole line still takes a line of its own
    // instead of stopping the layout.
    EXPECT_EQ(Measure(QStringLiteral("www"), 1).height(), 3);
}

TEST_F(MarkupTest, DrawingKeepsTheMeasuredLayoutAndClipsAtTheBottom)
{
    m_renderer.SetBoxFont(Mono());
    const int line = m_renderer.LineHeight();
    QImage image(200, 3 * line, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // Three lines into a rectangle two lines high: the third is not drawn.
        EXPECT_EQ(m_renderer.Draw(&painter, QRect(0, 0, 200, 2 * line), QStringLiteral("a\nb\nc"), true), QSize(Advance(Mono(), "a"), 3));
    }
    const auto rowHasInk = [&](int top) {
        for (int y = top; y < top + line; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    return true;
        return false;
    };
    EXPECT_TRUE(rowHasInk(0));
    EXPECT_TRUE(rowHasInk(line));
    EXPECT_FALSE(rowHasInk(2 * line));
}

TEST_F(MarkupTest, EscapedValuesShowTheirBracesLiterally)
{
    const QString value = QStringLiteral("Отчёт {b}{10}итог}");
    const QString escaped = EscapeMarkup(value);
    EXPECT_EQ(StripMarkup(escaped), value);
    // The value is measured as plain text: no code in it took effect (each
    // brace is a piece of its own, so a pixel of rounding per piece).
    EXPECT_NEAR(Measure(escaped).width(), Advance(Font(), value), 6);
    EXPECT_NEAR(Measure(QStringLiteral("{b}") + escaped + QStringLiteral("{n}")).width(), Advance(Font(true), value), 6);
    // Unescaped, the same value would have switched to bold.
    EXPECT_NE(Measure(value).width(), Advance(Font(), value));
}

TEST_F(MarkupTest, StripMarkupDropsCodesAndKeepsLineBreaks)
{
    const struct
    {
        QString in, out;
    } cases[] = {
        {QStringLiteral("{b}{4}Внимание!{n} Текст\r\nдалее"), QStringLiteral("Внимание! Текст\r\nдалее")},
        {QStringLiteral("a}b"), QStringLiteral("ab")},
        {QStringLiteral("a{b"), QStringLiteral("a")},
        {QStringLiteral("{(}x{)}"), QStringLiteral("{x}")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StripMarkup(c.in), c.out);
}

TEST_F(MarkupTest, HeightHelperIsBoundByTheRectangle)
{
    QImage image(100, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setFont(Font());
    const int line = QFontMetrics(Font()).height() + QFontMetrics(Font()).leading();
    EXPECT_EQ(DrawMarkupTextHeight(&painter, QString(), QRect(0, 0, 100, 100)), 0);
    EXPECT_EQ(DrawMarkupTextHeight(&painter, QStringLiteral("a\nb"), QRect(0, 0, 100, 100)), 2 * line);
    EXPECT_EQ(DrawMarkupTextHeight(&painter, QStringLiteral("a\nb\nc\nd\ne\nf\ng\nh\ni"), QRect(0, 0, 100, 30)), 30);
}

} // namespace
