// Painting of the versions list: row backgrounds (plain, banded or tinted
// paper), icons, tree lines with their boxes, and the shortened cell texts.
#include "cversiontreectrl.h"

#include "vdoclisticons.h"
#include "versiontreeinfoitem.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// The paper tile's size in pixels. DrawRowBackground steps its tiling by the same two numbers that
// MakePaperTile builds with, so a change here keeps both in step.
constexpr int kTileWidth = 300;
constexpr int kTileHeight = 200;

// The grey of a pixel follows from its x and y alone, with no random part, so every call gives the
// same tile. The first term is a checker of 3 by 3 pixel cells worth 0 or 5, the second a fine
// grain of 0 to 3. Together they take at most 8 from 250, so the paper stays between 242 and 250.
QImage MakePaperTile()
{
    QImage paper(kTileWidth, kTileHeight, QImage::Format_RGB32);
    for (int y = 0; y < kTileHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(paper.scanLine(y));
        for (int x = 0; x < kTileWidth; ++x) {
            const int weave = ((x / 3 + y / 3) % 2) * 5 + ((x * 13 + y * 7) % 11) / 3;
            const int v = 250 - weave;
            line[x] = qRgb(v, v, v);
        }
    }
    return paper;
}

// The string is built on the first call and shared after that, so that measuring the dots and
// appending them use the same text.
const QString &Dots()
{
    static const QString dots = QStringLiteral("...");
    return dots;
}

} // namespace

// Returns a new tile and leaves the source as it was, so one paper can serve several colours. Each
// pixel moves 180/256, about 70 percent, of the way to the target colour, and the rest of the
// paper's weave shows through.
QImage CVersionTreeCtrl::TintTile(const QImage &source, const QColor &colour)
{
    // The colour is made a little more vivid first, so that the paper keeps
    // the hue after the blend.
    const double y = 0.3 * colour.red() + 0.59 * colour.green() + 0.11 * colour.blue();
    // Pushes each channel away from the colour's brightness by a fifth. For (200, 100, 100) the
    // brightness is 130, so red goes to about 214 and the others to about 94. The clamp is needed
    // because strong colours would otherwise leave 0 to 255.
    auto vivid = [y](int channel) { return std::clamp(int(y + 1.2 * (channel - y)), 0, 255); };
    const int target[3] = {vivid(colour.red()), vivid(colour.green()), vivid(colour.blue())};
    QImage out = source.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < out.height(); ++row) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(row));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            // With a paper value of 250 and a target of 100 this is 250 + (180 * -150 >> 8) = 250
            // - 106 = 144. The result lies between paper and target, so it needs no clamp.
            const int r = qRed(p) + ((180 * (target[0] - qRed(p))) >> 8);
            const int g = qGreen(p) + ((180 * (target[1] - qGreen(p))) >> 8);
            const int b = qBlue(p) + ((180 * (target[2] - qBlue(p))) >> 8);
            line[x] = qRgb(r, g, b);
        }
    }
    return out;
}

// The tints are made from m_colours as they are now, so the colours must be set before this call
// and a later change of them needs another one.
void CVersionTreeCtrl::PrepareBackgrounds()
{
    if (m_useBackground) {
        const QImage paper = MakePaperTile();
        for (int kind = 0; kind < 4; ++kind)
            m_tiles[kind] = TintTile(paper, m_colours[kind]);
    }
    // Set without paper too: the flag then means that DrawRowBackground may fill with the plain
    // colours.
    m_backgroundsReady = true;
}

// The selection is tested before the banding, so a selected row never shows as banded. The answer
// depends on the keyboard focus, so the selected rows need a repaint when the focus comes or goes.
// With a step of 3, rows 0, 3 and 6 stay plain and the rows between them are banded; a step of 1
// bands none.
int CVersionTreeCtrl::BackgroundKindOf(int row) const
{
    const VVersionTreeNode *node = m_list.Tree().NodeAt(row);
    if (node && node->selected)
        return hasFocus() ? 2 : 3;
    // A step below 1 would divide by nothing: such a setting bands no row.
    if (m_bandingEnabled && m_bandingStep >= 1 && row % m_bandingStep != 0)
        return 1;
    return 0;
}

// Draws nothing until PrepareBackgrounds has run; paintEvent fills the viewport itself in that
// case. An unknown kind gives mid grey in plain mode and the nearest valid tile in paper mode.
void CVersionTreeCtrl::DrawRowBackground(QPainter &painter, const QRect &rect, int kind)
{
    if (!m_backgroundsReady || rect.isEmpty())
        return;
    if (!m_useBackground) {
        painter.fillRect(rect, kind >= 0 && kind < 4 ? m_colours[kind] : QColor(128, 128, 128));
        return;
    }
    const QImage &tile = m_tiles[std::clamp(kind, 0, 3)];
    // Tiles lie at multiples of the tile size in the window, so the paper
    // stays put under rows of any height.
    const int startX = (rect.left() / kTileWidth) * kTileWidth - (rect.left() < 0 ? kTileWidth : 0);
    // Integer division rounds towards zero, so a negative edge needs one more tile before it. A
    // top of 450 starts at 400, while a top of -10 gives 0 and is moved to -200, without which the
    // first ten pixels would stay bare.
    const int startY = (rect.top() / kTileHeight) * kTileHeight - (rect.top() < 0 ? kTileHeight : 0);
    painter.save();
    // Whole tiles are drawn and cut to the rectangle. Intersecting keeps the clip that paintEvent
    // has set for the exposed area.
    painter.setClipRect(rect, Qt::IntersectClip);
    for (int y = startY; y <= rect.bottom(); y += kTileHeight) {
        for (int x = startX; x <= rect.right(); x += kTileWidth)
            painter.drawImage(x, y, tile);
    }
    painter.restore();
}

// The offset is the space the caller loses to margins. With a width of 80 and an offset of 12, a
// text of up to 68 pixels comes back unchanged. Callers compare the result with the full text to
// learn whether it was shortened.
QString CVersionTreeCtrl::MakeShortString(const QFontMetrics &metrics, const QString &text, int width, int offset)
{
    if (text.isEmpty() || metrics.horizontalAdvance(text) + offset <= width)
        return text;
    const int dots = metrics.horizontalAdvance(Dots());
    QString cut = text;
    // At least one character is kept, however narrow the column.
    while (cut.size() > 1) {
        cut.chop(1);
        if (metrics.horizontalAdvance(cut) + offset + dots <= width)
            break;
    }
    // When the dots alone do not fit, the cut text is returned without them.
    if (width >= offset + dots)
        cut += Dots();
    return cut;
}

void CVersionTreeCtrl::DrawTreeLines(QPainter &painter, const VVersionTreeNode *node, const QRect &bounds)
{
    const int x0 = bounds.left() + kIndent;
    const int firstColumnRight = bounds.left() + (m_header->count() > 0 ? m_header->sectionSize(0) : 0);
    // The middle of the row, where the branch and the box sit: for a row 18 high it is top + 8 +
    // 1.
    const int centre = bounds.top() + 8 + (bounds.height() - kBoxHeight) / 2;
    painter.setPen(QPen(QColor(192, 192, 192), 1));
    // The line of level 0 lies 8 pixels from the left edge, that of level 1 at 24, and so on.
    auto lineX = [x0](int level) { return x0 + kIndent * level - 8; };
    auto hasLaterSibling = [](const VVersionTreeNode *n) {
        if (!n->parent)
            return false;
        const auto &siblings = n->parent->children;
        return !siblings.empty() && siblings.back().get() != n;
    };
    // A node without a parent gets no branch. For the others, the last child's line ends at the
    // middle of its row, while a child with siblings below it carries the line on to the next row.
    if (node->parent) {
        const int x = lineX(node->level);
        const int right = std::min(firstColumnRight, x + 8);
        if (hasLaterSibling(node)) {
            painter.drawLine(x, bounds.top(), x, bounds.bottom());
        } else {
            painter.drawLine(x, bounds.top(), x, centre);
        }
        painter.drawLine(x, centre, right, centre);
        // An ancestor with a later sibling carries its line through this row.
        for (const VVersionTreeNode *up = node->parent; up && up->parent; up = up->parent) {
            if (hasLaterSibling(up)) {
                const int ux = lineX(up->level);
                painter.drawLine(ux, bounds.top(), ux, bounds.bottom());
            }
        }
    }
    if (node->HasChildren()) {
        const int x = lineX(node->level);
        // The box is painted after the lines, so that its fill covers the part of them that runs
        // behind it.
        const QRect box(x - kBoxSide / 2, centre - kBoxSide / 2, kBoxSide, kBoxSide);
        painter.fillRect(box, palette().color(QPalette::Base));
        painter.setPen(QPen(palette().color(QPalette::Dark), 1));
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        painter.setPen(QPen(Qt::black, 1));
        painter.drawLine(x - 2, centre, x + 2, centre);
        if (node->collapsed) {
            painter.drawLine(x, centre - 2, x, centre + 2);
        } else {
            painter.setPen(QPen(QColor(192, 192, 192), 1));
            // Starts the children's line below the icon, one indent to the right. That is the x at
            // which a row one level deeper draws its own line, so the two meet.
            painter.drawLine(x + kIndent, bounds.top() + kBoxHeight + (bounds.height() - kBoxHeight) / 2, x + kIndent,
                             bounds.bottom());
        }
    }
}

void CVersionTreeCtrl::DrawRow(QPainter &painter, int row)
{
    const VVersionTreeNode *node = m_list.Tree().NodeAt(row);
    if (!node || !node->item)
        return;
    VersionTreeInfoItem *item = node->item.get();
    const QRect bounds = RowRect(row);
    // The background starts here and not at the row's edge, so the tree lines stand on the list's
    // own background even in a selected row.
    const int labelLeft = bounds.left() + kIndent + kIndent * node->level + 2;
    const int kind = BackgroundKindOf(row);
    const bool highlighted = node->selected;
    DrawRowBackground(painter, QRect(QPoint(labelLeft, bounds.top()), bounds.bottomRight()), kind);

    QColor text = palette().color(QPalette::Text);
    if (highlighted && hasFocus())
        text = palette().color(QPalette::HighlightedText);
    else if (item->IsMarked())
        text = palette().color(QPalette::Dark);

    const int firstWidth = m_header->count() > 0 ? m_header->sectionSize(0) : 0;
    const int firstRight = bounds.left() + firstWidth;
    if (firstWidth >= 0 && m_icons) {
        const int iconTop = bounds.bottom() - 16 - (bounds.height() - 16) / 2;
        const QIcon icon = m_icons->Icon(item->GetImageIndex());
        const QRect iconRect(labelLeft, iconTop, 16, 16);
        painter.save();
        painter.setClipRect(QRect(bounds.left(), bounds.top(), std::max(0, firstRight - 2 - bounds.left()),
                                  bounds.height()),
                            Qt::IntersectClip);
        icon.paint(&painter, iconRect, Qt::AlignCenter, highlighted ? QIcon::Selected : QIcon::Normal);
        painter.restore();
        DrawTreeLines(painter, node, bounds);
    } else if (firstWidth >= 0) {
        DrawTreeLines(painter, node, bounds);
    }

    QFont font = painter.font();
    font.setBold(item->IsActive());
    painter.setFont(font);
    painter.setPen(text);
    // Measured with the bold setting already applied, since bold text is wider and would otherwise
    // be shortened too late.
    const QFontMetrics metrics(font);
    const ListColumns &view = m_list.CurrentView();
    int left = bounds.left();
    for (int i = 0; i < view.m_columns.size() && i < m_header->count(); ++i) {
        const int width = m_header->sectionSize(i);
        const ColumnDescriptor &column = view.m_columns[i];
        const QRect cell(left, bounds.top(), width, bounds.height());
        // Moved on before the skips below, so that a hidden or empty cell still takes its width.
        left += width;
        if (cell.right() < 0 || cell.left() > viewport()->width())
            continue;
        const QString full = item->GetColumnText(column.columnId);
        if (full.isEmpty())
            continue;
        if (i == 0) {
            const QRect label(labelLeft + kIndent, bounds.top(), std::max(0, firstRight - labelLeft - kIndent),
                              bounds.height());
            const QRect inset = label.adjusted(2, 0, -2, 0);
            // The offset is 0 because the inset has already taken 2 pixels from each side.
            const QString shown = MakeShortString(metrics, full, inset.width(), 0);
            painter.save();
            painter.setClipRect(label, Qt::IntersectClip);
            painter.drawText(inset, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
            painter.restore();
            continue;
        }
        // The 12 matches the 6 pixels that drawText below leaves on each side. A shortened text is
        // drawn to the left whatever the column's alignment, so that its beginning stays in view.
        const QString shown = MakeShortString(metrics, full, width, 12);
        Qt::Alignment alignment = Qt::AlignLeft;
        if (shown == full && column.alignment == 1)
            alignment = Qt::AlignRight;
        else if (shown == full && column.alignment == 2)
            alignment = Qt::AlignHCenter;
        painter.drawText(cell.adjusted(6, 0, -6, 0), alignment | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
    if (row == m_focusRow && hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(bounds.adjusted(0, 0, -1, -1));
    }
}

void CVersionTreeCtrl::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.setClipRect(event->rect());
    // The whole viewport is filled before the row count is looked at, so an empty list still gets
    // its background.
    if (m_backgroundsReady)
        DrawRowBackground(painter, viewport()->rect(), 0);
    else
        painter.fillRect(viewport()->rect(), m_colours[0]);
    const int count = m_list.Tree().RowCount();
    if (count == 0)
        return;
    // Only the rows that touch the exposed area are drawn. With rows 18 high, a scroll value of
    // 100 and an area from 40 to 75, these are rows 140 / 18 = 7 to 175 / 18 = 9.
    const int first = std::max(0, (event->rect().top() + verticalScrollBar()->value()) / m_rowHeight);
    const int last = std::min(count - 1, (event->rect().bottom() + verticalScrollBar()->value()) / m_rowHeight);
    const QFont base = painter.font();
    for (int row = first; row <= last; ++row) {
        // DrawRow leaves its own font in the painter, so each row starts again from the base font.
        painter.setFont(base);
        DrawRow(painter, row);
    }
}
