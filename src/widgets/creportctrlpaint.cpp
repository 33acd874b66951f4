// Layout, scrolling and painting of the report control, and its title tip.
#include "creportctrl.h"
#include "vhooks.h"

#include "cflatheaderctrl.h"
#include "vcelltextfitter.h"
#include "vclientsettings.h"
#include "vcolumnchooserlist.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

namespace {

// A function-local static is built on first use, so the handler can be set before any control
// exists. All controls share this one slot.
VHookSlot<std::function<void(const QString &text)>> &PaintFailureSlot()
{
    static VHookSlot<std::function<void(const QString &text)>> slot;
    return slot;
}

// The weight is a share out of 255: a tile is 150 parts colour and 105 parts paper grain.
constexpr int kBackgroundWeight = 150;
constexpr int kTextureWidth = 300;
constexpr int kTextureHeight = 200;

// A quiet paper grain: near-white, so that the tinted copies stay close to
// their colours and text keeps its contrast.
QImage MakeTexture()
{
    // Format_RGB32 stores each pixel as one 32-bit QRgb, which the scan line casts here and in
    // BlendToColour depend on.
    QImage texture(kTextureWidth, kTextureHeight, QImage::Format_RGB32);
    // The fixed seed makes each call produce the same grain, so tiles rebuilt after a colour
    // change keep their pattern.
    uint32_t seed = 0x2545F491u;
    for (int y = 0; y < kTextureHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(texture.scanLine(y));
        for (int x = 0; x < kTextureWidth; ++x) {
            // The unsigned product wraps on purpose. The grain comes from the top byte because the
            // low bits of such a generator repeat after short cycles.
            seed = seed * 1664525u + 1013904223u;
            const int grain = int((seed >> 24) % 12);
            const int wave = int(4.0 * ((x * 7 + y * 3) % 97) / 97.0);
            // grain runs from 0 to 11 and wave from 0 to 3, so v stays within 241 to 255. Only the
            // blue channel, one step brighter, needs the cap at 255.
            const int v = 255 - grain - wave;
            line[x] = qRgb(v, v, qMin(255, v + 1));
        }
    }
    return texture;
}

// Mixes each channel as (source * (255 - weight) + colour * weight) / 255. With weight 150, a
// source of 245 and a colour of 200 give (25725 + 30000) / 255 = 218. The weight must lie within 0
// to 255, or the channels leave their range.
QImage BlendToColour(const QImage &source, const QColor &colour, int weight)
{
    QImage out = source.copy();
    const int keep = 255 - weight;
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgb((qRed(p) * keep + colour.red() * weight) / 255,
                           (qGreen(p) * keep + colour.green() * weight) / 255,
                           (qBlue(p) * keep + colour.blue() * weight) / 255);
        }
    }
    return out;
}

} // namespace

// The handler serves the whole process, not one control: setting it replaces the one that every
// report control uses.
void CReportCtrl::SetPaintFailureHandler(std::function<void(const QString &text)> handler)
{
    PaintFailureSlot().Set(std::move(handler));
}

// The flag is raised with the first failure, and while it stays up later failures are dropped. A
// fault that recurs with every repaint is therefore told once.
void CReportCtrl::ReportPaintFailure(const QString &text)
{
    // Never a box from inside a paint: note it once and tell after the paint.
    if (m_paintFailed)
        return;
    m_paintFailed = true;
    m_paintFailure = text;
    // A zero timer fires when control is back in the event loop, after the paint has ended.
    // Passing this as context cancels the call if the control dies first, and the text is captured
    // by value so that it outlives the caller's string.
    QTimer::singleShot(0, this, [text] {
        if (const auto handler = PaintFailureSlot().Get())
            handler(text);
    });
}

// The tiles hold their colours baked in, so this must run again whenever one of the four source
// colours changes. The order of the colours must match the kinds in DrawBackground, which falls
// back on the same four when it paints without tiles.
void CReportCtrl::MakeBackgroundTiles()
{
    const QImage texture = MakeTexture();
    const QColor colours[4] = {m_sysColors[1], m_bandingColour, m_sysColors[2], m_sysColors[3]};
    for (int kind = 0; kind < 4; ++kind)
        m_backgroundTiles[kind] = BlendToColour(texture, colours[kind], kBackgroundWeight);
}

// --- layout ---------------------------------------------------------------------------------------

QRect CReportCtrl::RowsRect() const
{
    return viewport()->rect();
}

// Reserves a strip above the viewport for the header, then scrolls both bars to their present
// values. That looks idle, but ScrollTo recomputes ranges and page steps from the new size and
// places the header.
void CReportCtrl::Layout()
{
    if (!m_header)
        return;
    if (m_style & RCS_NOHEADER) {
        setViewportMargins(0, 0, 0, 0);
        m_headerClip->hide();
    } else {
        const int height = m_header->LayoutHeight();
        // The margin must be set before the clip's geometry is computed, since it changes the
        // viewport whose width is read below.
        setViewportMargins(0, height, 0, 0);
        const QRect contents = contentsRect();
        m_headerClip->setGeometry(contents.left(), contents.top(), viewport()->width(), height);
        m_headerClip->show();
    }
    ScrollTo(Qt::Horizontal, horizontalScrollBar()->value());
    ScrollTo(Qt::Vertical, verticalScrollBar()->value());
}

void CReportCtrl::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    Layout();
    // A smaller viewport may push the selection out of sight, so the first selected row is brought
    // back once the new layout stands.
    const int first = GetFirstSelectedItem();
    if (first >= 0)
        EnsureVisible(first, true);
}

// Takes a display position, not a row index. With a row height of 18, a preview line height of 14,
// an extra of 2 and two preview lines, the result is 18 + 28 + 2 = 48. The extra is added even to
// a row without preview lines.
int CReportCtrl::RowHeightAt(int position) const
{
    if (!m_previewEnabled)
        return m_rowHeight;
    const int row = RowAt(position);
    const int lines = row >= 0 ? m_rows.at(row).previewLines : 0;
    return m_rowHeight + m_previewLineHeight * lines + m_previewExtra;
}

int CReportCtrl::FirstVisiblePosition() const
{
    // The vertical bar counts rows, so its value is a display position. The horizontal bar counts
    // pixels.
    return verticalScrollBar()->value();
}

int CReportCtrl::ScrollPos(Qt::Orientation bar) const
{
    return bar == Qt::Vertical ? verticalScrollBar()->value() : horizontalScrollBar()->value();
}

// Counts the rows that fit the viewport, walking down or up. Going down, *first is the start (the
// scroll position if null or negative) and *last receives the end. Going backwards the roles swap:
// *last is the start (the last row if null) and *first receives the topmost row reached. Either
// pointer may be null.
int CReportCtrl::CalcRowPosition(bool fully, int *first, int *last, bool backwards) const
{
    const int n = int(m_displayOrder.size());
    int space = RowsRect().height();
    int count = 0;
    if (!backwards) {
        const int start = first && *first >= 0 ? *first : FirstVisiblePosition();
        int position = start;
        // If no row is counted, *last comes back as start - 1, an empty span.
        int lastCounted = start - 1;
        while (position < n && space > 0) {
            space -= RowHeightAt(position);
            // With fully set, a row counts only if space is left after it. Five rows of 20 in a
            // height of 110 all count, as 10 remains; in a height of 100 the fifth leaves 0 and is
            // not counted.
            if (fully && space <= 0)
                break;
            ++count;
            lastCounted = position;
            ++position;
        }
        if (last)
            *last = lastCounted;
        return count;
    }
    const int start = last ? *last : n - 1;
    int position = start;
    // Unlike the downward walk, this one reports the start itself when nothing fits. A row taller
    // than the viewport can so still be scrolled to.
    int firstCounted = start;
    while (position >= 0 && space > 0) {
        space -= RowHeightAt(position);
        if (fully && space <= 0)
            break;
        ++count;
        firstCounted = position;
        --position;
    }
    if (first)
        *first = firstCounted;
    return count;
}

// Sets range, steps and value of one bar from the present sizes, then repaints. The value is
// clamped by the bar, so callers may pass a position that is out of range or stale.
void CReportCtrl::ScrollTo(Qt::Orientation bar, int position)
{
    const QRect rows = RowsRect();
    if (bar == Qt::Horizontal) {
        const int page = rows.width();
        if (page > 0 && rows.height() > 0) {
            QScrollBar *h = horizontalScrollBar();
            // The range goes out unblocked: its signal is how the frame learns
            // to show or hide the bar.
            h->setRange(0, m_totalWidth > page ? m_totalWidth - page : 0);
            // With signals blocked, setValue does not reach scrollContentsBy. The header is
            // therefore moved and the viewport updated by hand further down.
            const QSignalBlocker blocker(h);
            h->setPageStep(page);
            h->setSingleStep(qMax(1, page / 8));
            h->setValue(position);
        }
        // Read back rather than taken from position, because the bar may have clamped it. With
        // 1000 pixels of columns in a 400 pixel viewport the largest offset is 600.
        const int x = horizontalScrollBar()->value();
        if (m_header) {
            // The widened layout reaches two border widths past the right edge.
            const int widen = m_header->WidenedLayout() ? 2 : 0;
            m_header->setGeometry(-x, 0, qMax(m_totalWidth, rows.width()) + widen, m_header->LayoutHeight());
            m_header->setVisible(!(m_style & RCS_NOHEADER));
        }
    } else {
        if (rows.width() <= 0 || rows.height() <= 0)
            return;
        QScrollBar *v = verticalScrollBar();
        const int n = int(m_displayOrder.size());
        // The range ends at the first row of the last full page, found by walking back from the
        // last row. With 50 rows of 20 in a height of 110, five fit, so lastPage is 45 and the
        // list cannot scroll on into empty space.
        int lastPage = 0;
        if (n > 0) {
            int last = n - 1;
            CalcRowPosition(true, &lastPage, &last, true);
        }
        v->setRange(0, qMax(0, lastPage));
        const QSignalBlocker blocker(v);
        v->setSingleStep(1);
        v->setValue(position);
        // Rows may differ in height, so the page step is counted from the row now on top. At least
        // 1 keeps paging alive when no row fits fully.
        int from = v->value();
        v->setPageStep(qMax(1, CalcRowPosition(true, &from, nullptr, false)));
    }
    viewport()->update();
}

// The pixel shifting a scroll area might do is of no use here, as the vertical distance is in rows
// of varying height. Everything is repainted, and only the header is moved directly.
void CReportCtrl::scrollContentsBy(int, int dx)
{
    Q_UNUSED(dx)
    if (m_header) {
        const int x = horizontalScrollBar()->value();
        m_header->move(-x, 0);
    }
    viewport()->update();
}

void CReportCtrl::UpdateScrollBars()
{
    // One paint pass first: it takes up a changed column order and trims the
    // preview lines, both of which change the heights the bars count. Without
    // preview lines nothing is trimmed, and the pass's other work needs no
    // drawing.
    if (m_previewEnabled) {
        // At least one pixel each way: an image of zero size is null and cannot be painted on.
        QImage scratch(qMax(1, viewport()->width()), qMax(1, viewport()->height()), QImage::Format_RGB32);
        QPainter painter(&scratch);
        DrawRows(painter, scratch.rect());
    } else if (m_header->GetItemCount() > 0) {
        // The same preparation as in DrawRows, in the same order: the column order must be current
        // before its size is compared, and cells are built only if it agrees with the header
        // items.
        if (m_headerOrderChanged)
            ReadHeaderOrder();
        if (m_headerOrder.size() == m_headerItems.size())
            BuildShownRows(qMax(0, viewport()->height() - 1));
    }
    ScrollTo(Qt::Horizontal, horizontalScrollBar()->value());
    ScrollTo(Qt::Vertical, verticalScrollBar()->value());
}

// Takes a row index and returns false if that row has no display position. Otherwise it scrolls
// only as far as needed: a row above the view becomes the top one, a row below it becomes the last
// one.
bool CReportCtrl::EnsureVisible(int row, bool fully)
{
    const int position = FindItem(row);
    if (position < 0)
        return false;
    int top = FirstVisiblePosition();
    if (position < top) {
        ScrollTo(Qt::Vertical, position);
        return true;
    }
    int last = -1;
    CalcRowPosition(fully, &top, &last, false);
    if (position > last) {
        // Walks up from the wanted row to find the top that leaves it last in view. If five rows
        // fit and position 9 is wanted while 0 to 4 show, the walk ends at 5 and the view becomes
        // 5 to 9.
        int first = -1;
        int end = position;
        CalcRowPosition(fully, &first, &end, true);
        ScrollTo(Qt::Vertical, first);
    }
    return true;
}

// Takes viewport coordinates. Both outputs may be null and are written only on success.
bool CReportCtrl::HitTestCell(const QPoint &point, int *position, int *column) const
{
    int found = -1;
    int x = -horizontalScrollBar()->value();
    for (int index : m_headerOrder) {
        const VReportHeaderItem &item = m_headerItems.at(index);
        // Both edges are inclusive, and the first match wins, so a shared edge belongs to the
        // column on its left. With widths 100 and 50 and an offset of 30, the first column spans
        // -30 to 70, and x = 70 still hits it.
        if (point.x() >= x && point.x() <= x + item.width) {
            found = item.column;
            break;
        }
        x += item.width;
    }
    if (found < 0)
        return false;
    int top = 0;
    for (int p = FirstVisiblePosition(); p < m_displayOrder.size() && top <= RowsRect().bottom(); ++p) {
        // The full height counts, so a point on the preview lines also hits the row, under
        // whichever column lies above it.
        const int h = RowHeightAt(p);
        if (point.y() >= top && point.y() <= top + h) {
            if (position)
                *position = p;
            if (column)
                *column = found;
            return true;
        }
        top += h;
    }
    return false;
}

// The rectangle covers the cell line only, without the preview lines below it. Tops are summed
// from the first visible row, so position must not lie above that row. A column absent from the
// header order gives a null rectangle.
QRect CReportCtrl::GetCellRect(int position, int column) const
{
    int x = -horizontalScrollBar()->value();
    int left = 0;
    int width = -1;
    for (int index : m_headerOrder) {
        const VReportHeaderItem &item = m_headerItems.at(index);
        if (item.column == column) {
            left = x;
            width = item.width;
            break;
        }
        x += item.width;
    }
    if (width < 0)
        return QRect();
    int top = 0;
    for (int p = FirstVisiblePosition(); p < position && p < m_displayOrder.size(); ++p)
        top += RowHeightAt(p);
    return QRect(left, top, width, m_rowHeight);
}

// --- painting -------------------------------------------------------------------------------------

void CReportCtrl::ReadHeaderOrder()
{
    // The order is cached because painting, hit testing and cell geometry all walk it. It is
    // refreshed lazily, when DrawRows or UpdateScrollBars finds the changed flag set.
    m_headerOrder = m_header->GetOrderArray();
    RefillChooser();
    m_headerOrderChanged = false;
}

void CReportCtrl::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    if (!m_paintingEnabled) {
        // Still keep the column order and the preview lines current.
        QImage scratch(qMax(1, viewport()->width()), qMax(1, viewport()->height()), QImage::Format_RGB32);
        {
            QPainter hidden(&scratch);
            DrawRows(hidden, event->rect());
        }
        // While painting is off the viewport shows the stored frame, so changes made in the
        // meantime stay unseen. A null frame draws nothing.
        if (!m_frozenFrame.isNull())
            painter.drawImage(0, 0, m_frozenFrame);
        return;
    }
    DrawRows(painter, event->rect());
}

// Kinds: 0 for plain rows and empty space, 1 for banded rows, 2 for a selection with focus, 3 for
// one without. Any other kind is filled with mid grey. The tile is used only if backgrounds are on
// and the tile exists.
void CReportCtrl::DrawBackground(QPainter &painter, const QRect &rect, int kind)
{
    if (rect.isEmpty())
        return;
    if (m_useBackground && kind >= 0 && kind < 4 && !m_backgroundTiles[kind].isNull()) {
        // Tiles anchored at the viewport's origin, like the painter's brush origin.
        painter.fillRect(rect, QBrush(m_backgroundTiles[kind]));
        return;
    }
    QColor colour;
    switch (kind) {
    case 0: colour = m_sysColors[1]; break;
    case 1: colour = m_bandingColour; break;
    case 2: colour = m_sysColors[2]; break;
    case 3: colour = m_sysColors[3]; break;
    default: colour = QColor(128, 128, 128); break;
    }
    painter.fillRect(rect, colour);
}

// Returns the width the image takes up, by which the caller shifts the text. A cell without an
// image still reports the width if the column reserves it, so that texts line up; an index past
// the list's end gives 0.
int CReportCtrl::DrawCellImage(QPainter &painter, const QRect &rect, const VReportRow &, const VReportCell &cell,
                               uint32_t format)
{
    if (cell.image < 0)
        return (format & RCCF_RESERVEIMAGE) ? m_imageWidth : 0;
    if (rect.width() <= 0 || !m_images || cell.image >= m_images->Count())
        return 0;
    // For a row of 18 at top 0 the centre is 8, and 8 - 9 + 1 puts the image at 0, the row's top.
    const int y = rect.center().y() - m_rowHeight / 2 + 1;
    const int x = (format & HDF_JUSTIFYMASK) == HDF_CENTER ? rect.center().x() - m_imageWidth / 2 : rect.left();
    const QPixmap &image = m_images->images.at(cell.image);
    // A marked cell gets its image whole, with the overlay on top if the index is valid. The other
    // branch crops the image to the cell.
    if (cell.mark & 1) {
        painter.drawPixmap(x, y, image);
        const int overlay = m_images->overlayImage;
        if (overlay >= 0 && overlay < m_images->Count())
            painter.drawPixmap(x, y, m_images->images.at(overlay));
    } else {
        const int width = qMin(rect.width(), m_imageWidth);
        // A centred image wider than its cell starts left of it, and skip cuts off that part. With
        // a cell at 10, 10 wide, and an image of 16, x is 14 - 8 = 6 and skip is 4: six pixels are
        // drawn at 10, taken from source column 4 on.
        const int skip = qMax(0, rect.left() - x);
        painter.drawPixmap(QRect(x + skip, y, width - skip, m_imageHeight), image,
                           QRect(skip, 0, width - skip, m_imageHeight));
    }
    return m_imageWidth;
}

void CReportCtrl::DrawCellText(QPainter &painter, const QRect &rect, const VReportCell &cell, uint32_t format,
                               VCellTextFitter &fitter)
{
    if (cell.text.isEmpty() || rect.width() <= 0)
        return;
    int width = 0;
    const QString shown = fitter.Fit(cell.text, rect.width(), &width);
    if (shown.isEmpty())
        return;
    int x = rect.left();
    const uint32_t align = format & HDF_JUSTIFYMASK;
    // QRect::right() is the last pixel inside, hence the + 1. A cell from 10 to 59 with a text of
    // 20 starts it at 40.
    if (align == HDF_RIGHT)
        x = rect.right() + 1 - width;
    else if (align == HDF_CENTER)
        x = rect.left() + (rect.width() - width) / 2;
    const QFontMetrics &metrics = fitter.Metrics();
    // The text is placed by its baseline. For a line of 18 and a font of height 14 with ascent 11,
    // it lies 2 + 11 = 13 below the top.
    const int baseline = rect.top() + (rect.height() - metrics.height()) / 2 + metrics.ascent();
    fitter.Draw(painter, QPoint(x, baseline), shown);
}

void CReportCtrl::BuildShownRows(int bottom) const
{
    int y = RowsRect().top();
    // The test looks at the row's top, so a row cut off by the bottom edge is built too.
    for (int p = verticalScrollBar()->value(); p < m_displayOrder.size() && y <= bottom; ++p) {
        y += RowHeightAt(p);
        BuildShownCells(m_displayOrder.at(p));
    }
}

// Paints the clipped part, but also changes state: it takes up a new column order, has waiting
// cells built and trims unused preview lines. UpdateScrollBars and a control with painting off
// rely on this and call it with a scratch image.
void CReportCtrl::DrawRows(QPainter &painter, const QRect &clip)
{
    if (clip.isEmpty())
        return;
    const QRect client = viewport()->rect();
    const QRect rows = RowsRect();
    const int hpos = horizontalScrollBar()->value();
    const int vpos = verticalScrollBar()->value();

    if (m_header->GetItemCount() == 0) {
        DrawBackground(painter, clip, 0);
        return;
    }
    const QColor gridColour = m_sysColors[7];
    painter.setFont(m_normalFont);
    const int columnsLeft = rows.left() - hpos;
    const int columnsRight = columnsLeft + m_totalWidth;
    if (m_headerOrderChanged)
        ReadHeaderOrder();
    // The order holds indexes into m_headerItems. If the sizes differ an index might point past
    // the end, so nothing is drawn from them.
    if (m_headerOrder.size() != m_headerItems.size()) {
        ReportPaintFailure(QStringLiteral("The list's columns and its header disagree."));
        DrawBackground(painter, clip, 0);
        return;
    }

    // Cells still waiting are built before the first row is drawn: building
    // may ask the server, and nothing may change the rows under the loop.
    BuildShownRows(clip.bottom());
    const bool grid = m_style & (RCS_HGRID | RCS_VGRID);
    int top = rows.top();
    int position = vpos;
    const int n = int(m_displayOrder.size());
    if (n == 0) {
        const QRect area(client.left(), rows.top(), client.width(), client.bottom() - rows.top() + 1);
        DrawBackground(painter, area, 0);
        painter.setPen(m_sysColors[4]);
        const QString text = GetEmptyText();
        painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(text, Qt::ElideRight, area.width()));
        return;
    }

    // Every step-th row from the first keeps the window colour, the rows
    // between are banded; a step below 2 bands no row.
    int bandingStep = 0;
    // Without settings every second row is banded. A step of 3 leaves positions 0, 3 and 6 plain
    // and bands 1, 2, 4 and 5. Counting by display position rather than by place on screen keeps a
    // row's band while scrolling.
    if (m_style & RCS_BANDING) {
        const VClientSettings *settings = VClientSettings::Instance();
        bandingStep = !settings ? 2 : (settings->m_BandingStepEnable != 0 ? settings->m_BandingStep : 0);
    }
    for (; position < n && top <= clip.bottom(); ++position) {
        const int rowIndex = m_displayOrder.at(position);
        VReportRow &row = m_rows[rowIndex];
        int rowHeight = RowHeightAt(position);
        // Rows wholly above the clip are not drawn, but their height must still be added or all
        // later rows would move up.
        if (top + rowHeight - 1 < clip.top()) {
            top += rowHeight;
            continue;
        }
        QRect rowRect(columnsLeft, top, m_totalWidth, rowHeight);
        const bool selected = row.state & RCRS_SELECTED;
        int kind = bandingStep > 1 && position % bandingStep != 0 ? 1 : 0;
        // Selection overrides banding. Without focus, a selection is highlighted only if
        // RCS_SHOWSELALWAYS asks for it.
        if (selected) {
            if (m_hasFocus)
                kind = 2;
            else if (m_style & RCS_SHOWSELALWAYS)
                kind = 3;
        }
        DrawBackground(painter, rowRect.intersected(clip), kind);

        QColor textColour = m_sysColors[4];
        // The colour is settled in steps, each overriding the last: default, the row's palette
        // entry, greyed, selection. RCS_KEEPROWCOLOR skips the selection step for a row with its
        // own colour. A palette index out of range is reported and leaves the default.
        if (row.textColor >= 0 && row.textColor < m_palette.size())
            textColour = m_palette.at(row.textColor);
        else if (row.textColor >= 0)
            ReportPaintFailure(QStringLiteral("A row names a colour the list does not have."));
        if (row.flags & RCRF_GRAYED)
            textColour = m_sysColors[8];
        if (selected && !((m_style & RCS_KEEPROWCOLOR) && row.textColor >= 0))
            textColour = m_hasFocus ? m_sysColors[5] : m_sysColors[6];
        QFont rowFont = m_normalFont;
        if (row.flags & RCRF_BOLD)
            rowFont = m_boldFont;
        // Tested after bold, so a row with both flags gets the strike-out font. The fitter below
        // follows the same precedence, since its widths must match the font drawn.
        if (row.flags & RCRF_STRIKEOUT)
            rowFont = m_strikeFont;
        // Strike-out keeps the normal font's widths.
        VCellTextFitter *rowFitter = (row.flags & RCRF_BOLD) && !(row.flags & RCRF_STRIKEOUT) ? m_fitBold.get()
                                                                                             : m_fitNormal.get();
        painter.setFont(rowFont);
        painter.setPen(textColour);

        int x = columnsLeft;
        for (int index : m_headerOrder) {
            const VReportHeaderItem &header = m_headerItems.at(index);
            const int width = header.width;
            // Columns are walked left to right, so the first one past the clip ends the row.
            if (x > clip.right())
                break;
            if (x + width <= clip.left() || width <= 0) {
                x += width;
                continue;
            }
            const VReportCell &cell = row.Cell(header.column);
            const uint32_t format = m_columns.at(header.column).format;
            // Only m_rowHeight high, as the preview lines lie beneath the cells. A column narrower
            // than two margins yields an empty width, which the drawing helpers turn away.
            QRect cellRect(x + m_textMargin, top, width - 2 * m_textMargin, m_rowHeight);
            VCellTextFitter *fitter = rowFitter;
            // A negative progress means the cell has no bar. Text on a bar is set in bold, so
            // fitter and painter font are switched together.
            if (cell.progress >= 0) {
                fitter = m_fitBold.get();
                const int progress = qMin(cell.progress, 100);
                const QRect bar = cellRect.adjusted(0, 1, 0, -1);
                if (bar.width() > 0) {
                    const bool hot = selected && m_hasFocus;
                    const QColor frameFill = hot ? QColor(220, 220, 220) : QColor(150, 150, 150);
                    const QColor framePen = hot ? Qt::black : Qt::white;
                    const QColor barColour = hot ? QColor(255, 255, 0) : QColor(0, 0, 200);
                    const QColor barText = hot ? QColor(100, 100, 100) : Qt::white;
                    painter.setPen(framePen);
                    painter.setBrush(frameFill);
                    painter.drawRect(bar.adjusted(0, 0, -1, -1));
                    const int w = bar.width();
                    const int filled = w * progress / 100;
                    // Leaves a one pixel gap inside the frame's right edge. For w = 100, 40
                    // percent gives q = 62 and a fill of 37, 100 percent gives 97, and 0 percent
                    // gives -3, so nothing is filled.
                    const int q = qMax(0, w - filled) + 2;
                    const QRect fill(bar.left() + 1, bar.top() + 1, w - 1 - q, bar.height() - 2);
                    if (fill.width() > 0)
                        painter.fillRect(fill, barColour);
                    painter.setBrush(Qt::NoBrush);
                    painter.setPen(barText);
                    painter.setFont(m_boldFont);
                }
            }
            uint32_t cellFormat = format;
            QRect imageRect = cellRect;
            if ((format & HDF_JUSTIFYMASK) == HDF_CENTER && cell.image >= 0 && !cell.text.isEmpty()) {
                // An icon beside a centred text: both are centred as one, the
                // icon before the text, so that neither covers the other.
                const int block = m_imageWidth + m_textMargin + fitter->Metrics().horizontalAdvance(cell.text);
                imageRect.setLeft(qMax(cellRect.left(), cellRect.center().x() - block / 2));
                cellFormat = (format & ~HDF_JUSTIFYMASK) | HDF_LEFT;
            }
            const int used = DrawCellImage(painter, imageRect, row, cell, cellFormat);
            if (used > 0)
                cellRect.setLeft(imageRect.left() + used + m_textMargin);
            DrawCellText(painter, cellRect, cell, cellFormat, *fitter);
            // The bar left its own pen and the bold font behind. The next cells of this row need
            // the row's again.
            if (cell.progress >= 0) {
                painter.setFont(rowFont);
                painter.setPen(textColour);
            }
            x += width;
        }

        if (m_previewEnabled && row.previewLines > 0) {
            // The preview text lines up with the text of the first column that is not an image
            // column. After an image column of 20, with a margin of 4, indent is 24; an icon of 16
            // in that first cell makes it 44.
            int indent = 0;
            int first = -1;
            int cx = columnsLeft;
            for (int index : m_headerOrder) {
                const VReportHeaderItem &header = m_headerItems.at(index);
                if (cx > clip.right())
                    break;
                if (!(m_columns.at(header.column).format & HDF_IMAGE)) {
                    first = header.column;
                    break;
                }
                indent += header.width;
                cx += header.width;
            }
            indent += m_textMargin;
            if (first >= 0 && row.Cell(first).image >= 0)
                indent += m_imageWidth + m_textMargin;
            QRect textRect(columnsLeft + indent, top + m_rowHeight, m_totalWidth - indent, rowHeight - m_rowHeight);
            // The save undoes the narrowed clip and the pen, which would otherwise affect the grid
            // and the rows that follow.
            painter.save();
            painter.setClipRect(textRect.intersected(clip));
            // The highlight's text colour only on the highlight itself: an
            // unfocused selection keeps a light background.
            painter.setPen(selected && m_hasFocus ? m_sysColors[5] : QColor(0, 0, 255));
            const int flags = Qt::TextWordWrap | Qt::TextExpandTabs | Qt::AlignLeft | Qt::AlignTop;
            const QRect used = painter.fontMetrics().boundingRect(textRect, flags, row.PreviewText());
            painter.drawText(textRect, flags, row.PreviewText());
            painter.restore();
            // Gives back preview lines the wrapped text does not need. Four lines of 14 reserve
            // 56; if the text uses 28, two are spare and the row shrinks by 28. Grid line, focus
            // frame and the next row's top all use the reduced height, and the row keeps it for
            // later layouts.
            if (used.height() < textRect.height()) {
                const int spare = qMin(row.previewLines, (textRect.height() - used.height()) / m_previewLineHeight);
                if (spare > 0) {
                    row.previewLines -= spare;
                    rowHeight -= spare * m_previewLineHeight;
                    rowRect.setHeight(rowHeight);
                }
            }
        }

        if (m_style & RCS_HGRID) {
            painter.setPen(gridColour);
            painter.drawLine(rowRect.left(), rowRect.bottom(), rowRect.right(), rowRect.bottom());
        }
        if (m_hasFocus && (row.state & RCRS_FOCUSED)) {
            QRect focus = rowRect;
            // With a grid the frame is drawn one pixel inside, clear of the grid lines.
            if (grid)
                focus.adjust(1, 0, -1, -1);
            painter.save();
            QPen pen(Qt::white, 1, Qt::DotLine);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            // XOR with white inverts what lies below, so the dots show on any row colour. The mode
            // must not outlast this frame, hence the save and restore around it.
            painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            painter.drawRect(focus.adjusted(0, 0, -1, -1));
            painter.restore();
        }
        top += rowHeight;
    }

    // Beyond the rows and the columns.
    if (columnsRight <= client.right())
        DrawBackground(painter, QRect(columnsRight, rows.top(), client.right() - columnsRight + 1, client.height()).intersected(clip), 0);
    // top already reflects the rows trimmed in this pass, so the space they gave up below the last
    // row is cleared here.
    if (top <= client.bottom())
        DrawBackground(painter, QRect(client.left(), top, client.width(), client.bottom() - top + 1).intersected(clip), 0);
    painter.setPen(gridColour);
    if (grid) {
        painter.drawLine(columnsLeft, rows.top(), columnsLeft, rows.bottom());
        painter.drawLine(columnsRight - 1, rows.top(), columnsRight - 1, rows.bottom());
    }
    // Only when the rows ran out above the clip's bottom: the lines go on through the empty space
    // at plain row height. With top at 60 and a height of 20 they fall at 79 and 99.
    if ((m_style & RCS_HGRID) && position >= n && top <= clip.bottom()) {
        for (int y = top + m_rowHeight - 1; y <= clip.bottom(); y += m_rowHeight)
            painter.drawLine(columnsLeft, y, columnsRight - 1, y);
    }
    // Drawn after the backgrounds, which would cover them. Each line takes the last pixel of its
    // column and runs on below the last row.
    if (m_style & RCS_VGRID) {
        int x = columnsLeft;
        for (int index : m_headerOrder) {
            x += m_headerItems.at(index).width;
            if (x - 1 > clip.right())
                break;
            painter.drawLine(x - 1, rows.top(), x - 1, rows.bottom());
        }
    }
}

// --- title tip ------------------------------------------------------------------------------------

void CReportCtrl::ShowTitleTip(const QPoint &point)
{
    int position = -1;
    int column = -1;
    if (!HitTestCell(point, &position, &column))
        return;
    const int row = RowAt(position);
    const QString text = GetItemText(row, column);
    if (text.isEmpty())
        return;
    QRect rect = GetCellRect(position, column);
    // HitTestCell also accepts the preview lines, while the cell rectangle ends above them. This
    // test drops points on the preview.
    if (!rect.contains(point))
        return;
    // Repeats the margins DrawRows leaves before left-aligned text, so the tip lies over the text
    // and a pointer on the icon raises none.
    rect.setLeft(rect.left() + m_textMargin);
    if (GetItemImage(row, column) >= 0)
        rect.setLeft(rect.left() + m_imageWidth + m_textMargin);
    if (rect.contains(point))
        m_titleTip->Show(rect, text);
}

VTitleTip::VTitleTip(CReportCtrl *parent)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_report(parent)
{
    // The list's window must stay active while the tip is up.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Moves must arrive without a button held, since they are what closes the tip.
    setMouseTracking(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    setPalette(pal);
    setAutoFillBackground(true);
    // The tip is a top-level window without a Qt parent, so it does not go with the control by
    // itself. This connection removes it.
    connect(parent, &QObject::destroyed, this, &QObject::deleteLater);
}

// Returns true only if the tip was put up. It refuses while a tip is visible, while the
// application has no active window, and when the text fits the cell anyway.
bool VTitleTip::Show(const QRect &rect, const QString &text)
{
    if (isVisible() || !QApplication::activeWindow())
        return false;
    const QFontMetrics metrics(m_report->font());
    if (metrics.elidedText(text, Qt::ElideRight, rect.width() - 4) == text)
        return false;
    // In the tip's own coordinates, and only as large as the cell. The tip is usually wider: over
    // a cell of 80, a pointer at x = 100 is still on the tip but has left the cell, and the tip
    // closes.
    m_hover = QRect(-1, -1, rect.width() + 1, rect.height() + 1);
    m_text = text;
    setFont(m_report->font());
    const QPoint global = m_report->viewport()->mapToGlobal(rect.topLeft());
    setGeometry(global.x(), global.y(), metrics.horizontalAdvance(text) + 3 + 2, rect.height());
    show();
    raise();
    // With the mouse grabbed, the tip also hears of moves outside its own window and so notices
    // when the pointer leaves. Hide must release the grab.
    grabMouse();
    return true;
}

void VTitleTip::Hide()
{
    if (!isVisible())
        return;
    releaseMouse();
    hide();
}

void VTitleTip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::ToolTipText));
    painter.drawText(QRect(2, -1, width() - 2, height()), Qt::AlignVCenter | Qt::TextSingleLine, m_text);
    painter.setPen(palette().color(QPalette::Shadow));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Sends the event on to the list's viewport, with the position mapped through global coordinates
// because the two windows have different origins. The type is passed separately, as a press may go
// on as a double click.
void VTitleTip::Forward(QMouseEvent *event, QEvent::Type type)
{
    const QPointF global = event->globalPosition();
    QWidget *target = m_report->viewport();
    QMouseEvent forwarded(type, target->mapFromGlobal(global), global, event->button(), event->buttons(),
                          event->modifiers());
    QCoreApplication::sendEvent(target, &forwarded);
}

void VTitleTip::mouseMoveEvent(QMouseEvent *event)
{
    if (m_hover.contains(event->position().toPoint()))
        return;
    Hide();
    Forward(event, QEvent::MouseMove);
}

void VTitleTip::mousePressEvent(QMouseEvent *event)
{
    Hide();
    QEvent::Type type = QEvent::MouseButtonPress;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const bool left = event->button() == Qt::LeftButton;
    // A zero m_lastPress means no press is noted. A second left press on a tip that has come up
    // again within the interval goes on as a double click.
    if (left && m_lastPress && now - m_lastPress <= QApplication::doubleClickInterval())
        type = QEvent::MouseButtonDblClick;
    Forward(event, type);
    // Noted after the forward: the list must not take its own press for
    // the second of a double click.
    if (left) {
        m_lastPress = now;
        m_lastPressAt = event->globalPosition();
    }
    // Hidden, the tip loses the mouse: the window system gives the release
    // to nobody, and the list, which selects on the release, would see only
    // half a click. The release goes with the press.
    const QPointF global = event->globalPosition();
    QWidget *target = m_report->viewport();
    // A release event lists the buttons still held after it, so the released one is masked out.
    QMouseEvent release(QEvent::MouseButtonRelease, target->mapFromGlobal(global), global, event->button(),
                        event->buttons() & ~event->button(), event->modifiers());
    QCoreApplication::sendEvent(target, &release);
    // Should the real release arrive after all, mouseReleaseEvent swallows it and the list does
    // not see two.
    m_releaseSent = true;
}

// Tells whether a press at this global point completes a double click begun on the tip. It must be
// soon enough and near enough: with limits of 400 ms and 10 pixels, a press 250 ms later and (3,
// 4) away has distance 7 and counts.
bool VTitleTip::TakesDoubleClick(const QPointF &global)
{
    if (!m_lastPress)
        return false;
    const bool soon = QDateTime::currentMSecsSinceEpoch() - m_lastPress <= QApplication::doubleClickInterval();
    const bool near = (global - m_lastPressAt).manhattanLength() <= QApplication::startDragDistance();
    // The note is used up whatever the answer, so one press cannot be paired twice.
    m_lastPress = 0;
    return soon && near;
}

void VTitleTip::mouseReleaseEvent(QMouseEvent *event)
{
    Hide();
    if (m_releaseSent) {
        m_releaseSent = false; // went with its press
        return;
    }
    Forward(event, QEvent::MouseButtonRelease);
}

void VTitleTip::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt delivers a double click in place of the second press, so it is passed on under its own
    // type.
    Hide();
    Forward(event, QEvent::MouseButtonDblClick);
}

// The window system asks the window under the pointer for its menu: the tip
// took the press, so the list's menu would never open while a tip is shown
// (as it is whenever the pointer comes back over a cut-off cell).
void VTitleTip::contextMenuEvent(QContextMenuEvent *event)
{
    Hide();
    QWidget *target = m_report->viewport();
    QContextMenuEvent forwarded(event->reason(), target->mapFromGlobal(event->globalPos()), event->globalPos(),
                                event->modifiers());
    QCoreApplication::sendEvent(target, &forwarded);
    // Hands the list's answer back: if it ignored the request, the tip's event counts as ignored
    // too.
    event->setAccepted(forwarded.isAccepted());
}

void VTitleTip::keyPressEvent(QKeyEvent *event)
{
    Hide();
    QKeyEvent forwarded(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                        ushort(event->count()));
    // Keys go to the control itself, not to its viewport as the mouse events do.
    QCoreApplication::sendEvent(m_report, &forwarded);
}
