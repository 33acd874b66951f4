/*
 * Turns text with brace markup into a formatted QTextDocument. RenderMarkupText first splits its
 * input into plain text and a list of tags with positions in that text, then resets the document
 * through ApplyDefaultFormat, inserts the text and lays each tag's format over its range.
 * Positions found while parsing serve directly as cursor positions, so the inserted text must
 * match the counted text character for character.
 */
#include "vmarkupdocument.h"

#include "vmarkuptext.h"

#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <vector>

namespace {

// Tab stops every 480 twips.
constexpr double kTabStopPixels = 480.0 / 15.0;

// Sets every effect explicitly off instead of leaving it unset, because a merge changes only the
// properties a format carries. Twips are twentieths of a point: a height of 180 gives 9 points.
QTextCharFormat NormalFormat(const VTextViewerStyle &style)
{
    QTextCharFormat format;
    format.setFontFamilies({style.fontName});
    format.setFontPointSize(style.heightTwips / 20.0);
    format.setFontWeight(QFont::Normal);
    format.setFontItalic(false);
    format.setFontUnderline(false);
    format.setFontStrikeOut(false);
    format.clearForeground();
    return format;
}

// Any alignment value other than centre or right falls back to left. The stops lie at 32, 64 and
// so on up to 1024 pixels.
QTextBlockFormat ParagraphFormat(int alignment)
{
    QTextBlockFormat format;
    format.setAlignment(alignment == kAlignCentre ? Qt::AlignHCenter
                        : alignment == kAlignRight ? Qt::AlignRight
                                                   : Qt::AlignLeft);
    QList<QTextOption::Tab> tabs;
    for (int i = 0; i < 32; ++i)
        tabs.append(QTextOption::Tab(kTabStopPixels * (i + 1), QTextOption::LeftTab));
    format.setTabPositions(tabs);
    return format;
}

struct Tag
{
    QString name;
    int position; // in the text without markup
};

} // namespace

// The order matters: a number tag picks its colour by index, so with this table {0} is black and
// {10} red.
std::array<QColor, 16> DefaultMarkupColors()
{
    return {QColor(0, 0, 0),     QColor(255, 255, 255), QColor(127, 127, 127), QColor(192, 192, 192),
            QColor(127, 0, 0),   QColor(0, 127, 0),     QColor(127, 127, 0),   QColor(0, 0, 127),
            QColor(127, 0, 127), QColor(0, 127, 127),   QColor(255, 0, 0),     QColor(0, 255, 0),
            QColor(255, 255, 0), QColor(0, 0, 255),     QColor(255, 0, 255),   QColor(0, 255, 255)};
}

void ApplyDefaultFormat(QTextDocument *document, int alignment, const VTextViewerStyle &style)
{
    const QTextCharFormat normal = NormalFormat(style);
    QFont font(style.fontName);
    font.setPointSizeF(style.heightTwips / 20.0);
    document->setDefaultFont(font);
    // Paragraphs without tab stops of their own (a text file's) get the same
    // stops as the default paragraph format.
    QTextOption option = document->defaultTextOption();
    if (option.tabStopDistance() != kTabStopPixels) {
        option.setTabStopDistance(kTabStopPixels);
        document->setDefaultTextOption(option);
    }
    // One change: the paragraph format of a single paragraph set on its
    // own leaves that paragraph unlaid out, its text blank on the screen.
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.setCharFormat(normal);
    cursor.setBlockFormat(ParagraphFormat(alignment));
    // An empty paragraph has no characters to carry a format; text later inserted there takes the
    // block's own.
    cursor.setBlockCharFormat(normal);
    cursor.endEditBlock();
}

void RenderMarkupText(QTextDocument *document, const QString &text, int alignment, const VTextViewerStyle &style)
{
    // The program's texts break lines the Windows way; one break is one line.
    QString markedText = text;
    // Must come before positions are counted: the cursor turns the pair into one paragraph break,
    // while the plain text would count two characters and shift every later tag.
    markedText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString plain;
    std::vector<Tag> tags;
    for (qsizetype i = 0; i < markedText.size(); ++i) {
        const QChar c = markedText.at(i);
        if (c != u'{') {
            plain += c;
            continue;
        }
        // An opening brace that is never closed is shown as it stands, with everything after it.
        const qsizetype close = markedText.indexOf(u'}', i + 1);
        if (close < 0) {
            plain += markedText.mid(i);
            break;
        }
        // For "a{b}bc{n}d" the plain text becomes "abcd", with b at 1 and n at 3, so "bc" turns
        // bold.
        const QString inner = markedText.mid(i + 1, close - i - 1);
        if (inner.size() == 1 && inner.at(0) == kMarkupOpenBraceCode)
            plain += u'{';
        else if (inner.size() == 1 && inner.at(0) == kMarkupCloseBraceCode)
            plain += u'}';
        else
            tags.push_back({inner.toLower(), int(plain.size())});
        i = close;
    }

    document->clear();
    ApplyDefaultFormat(document, alignment, style);
    QTextCursor cursor(document);
    cursor.insertText(plain, NormalFormat(style));
    cursor.select(QTextCursor::Document);
    cursor.setBlockFormat(ParagraphFormat(alignment));
    const int end = int(plain.size());

    // Merging lets overlapping tags add up, such as bold with italic; tags at the same position
    // give an empty range, which is skipped.
    const auto apply = [&](int from, int to, const QTextCharFormat &format) {
        if (to <= from)
            return;
        QTextCursor range(document);
        range.setPosition(from);
        range.setPosition(to, QTextCursor::KeepAnchor);
        range.mergeCharFormat(format);
    };
    // Tags go in text order, so an {n} that resets up to the end is laid down before the formats
    // of the tags behind it.
    for (size_t t = 0; t < tags.size(); ++t) {
        const Tag &tag = tags[t];
        if (tag.name == QLatin1String("n")) {
            apply(tag.position, end, NormalFormat(style));
            continue;
        }
        QTextCharFormat format;
        bool number = false;
        // A number too large for int fails here and its tag is ignored. The later digit test also
        // rejects a leading minus, which could make the remainder a negative index; 17 wraps to
        // entry 1.
        const int colour = tag.name.toInt(&number);
        if (tag.name == QLatin1String("b"))
            format.setFontWeight(QFont::Bold);
        else if (tag.name == QLatin1String("i"))
            format.setFontItalic(true);
        else if (tag.name == QLatin1String("u"))
            format.setFontUnderline(true);
        else if (tag.name == QLatin1String("s"))
            format.setFontStrikeOut(true);
        else if (tag.name == QLatin1String("l"))
            format.setFontPointSize(style.heightTwips * 5 / 3 / 20.0);
        else if (number && !tag.name.isEmpty() && tag.name.at(0).isDigit())
            format.setForeground(style.colors[size_t(colour % 16)]);
        else
            continue;
        // A run without a later {n} has no effect.
        for (size_t n = t + 1; n < tags.size(); ++n) {
            if (tags[n].name == QLatin1String("n")) {
                apply(tag.position, tags[n].position, format);
                break;
            }
        }
    }
    // Filling the document marks it as modified, so the flag is cleared last.
    document->setModified(false);
}
