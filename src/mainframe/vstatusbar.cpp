/*
 * Draws a window's status line: a text, a progress bar, a free text pane and small picture panes
 * whose images are drawn in code. Callers push texts and states in; a picture pane keeps nothing
 * itself and calls back into the bar, which maps the pane's state to a bitmap id and the id to a
 * prepared image. InitPanes has to run before the pictures can show. The first paint sizes the
 * panes and sets m_ready; until then messages, progress, pane states and pane texts are dropped,
 * while the standing text and the encrypted flag are kept.
 */
#include "vstatusbar.h"

#include "vcontrolid.h"
#include "vstringtable.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>

#include <algorithm>

namespace {

constexpr QRgb kKeyColour = 0xFF00FF;
// The order fixes the slots of m_bitmaps: InitPanes fills them and DrawItem looks them up through
// this table, so an id added here also needs a case in StateImage and a larger count in the loops.
constexpr int kImageIds[6] = {397, 398, 396, 399, 400, 401};

// An id not in the table, such as the 0 PaneBitmap gives for no picture, yields -1.
int ImageIndex(int bitmapId)
{
    for (int i = 0; i < 6; ++i) {
        if (kImageIds[i] == bitmapId)
            return i;
    }
    return -1;
}

} // namespace

// A picture pane: paints what the bar says for its pane.
class VStatusPicture : public QWidget
{
public:
    VStatusPicture(VStatusBar *bar, int pane)
        : QWidget(bar)
        , m_bar(bar)
        , m_pane(pane)
    {
        // Provisional; RecalcPanes replaces it with a size taken from the text height.
        setFixedSize(18, 18);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_bar->DrawItem(m_pane, painter, rect());
    }

private:
    // The bar is also the parent widget and deletes this pane, so the pointer needs no ownership
    // here.
    VStatusBar *m_bar;
    int m_pane;
};

VStatusBar::VStatusBar(QWidget *parent)
    : QStatusBar(parent)
{
    SetControlId(this, kControlId);
    setSizeGripEnabled(true);
    m_text = new QLabel(this);
    // Lets the label shrink below its text, so that a long message does not force the window
    // wider.
    m_text->setMinimumWidth(1);
    addWidget(m_text, 1);
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    SetControlId(m_progress, kProgressControlId);
    addPermanentWidget(m_progress);
    m_free = new QLabel(QStringLiteral("       "), this);
    addPermanentWidget(m_free);
    m_panes[kPaneText] = m_text;
    m_panes[kPaneProgress] = m_progress;
    m_panes[kPaneFree] = m_free;
    // Relies on the picture panes having consecutive numbers from kPaneEncrypted to kPaneRequest.
    for (int pane = kPaneEncrypted; pane <= kPaneRequest; ++pane) {
        m_panes[pane] = new VStatusPicture(this, pane);
        addPermanentWidget(m_panes[pane]);
    }
    m_free->setMinimumWidth(m_free->fontMetrics().horizontalAdvance(QStringLiteral("       ")));
}

void VStatusBar::InitPanes()
{
    m_text->clear();
    for (int i = 0; i < 6; ++i)
        m_bitmaps[i].SetFromImage(StateImage(kImageIds[i]));
    update();
}

void VStatusBar::SetEncrypted(bool encrypted)
{
    m_encrypted = encrypted;
    if (m_panes[kPaneEncrypted])
        m_panes[kPaneEncrypted]->update();
}

void VStatusBar::ClearMessageText()
{
    if (m_ready)
        m_text->setText(m_standing);
}

// A message covers the standing text without replacing it; an empty one brings the standing text
// back.
void VStatusBar::SetMessageText(const QString &text)
{
    if (m_ready)
        m_text->setText(text.isEmpty() ? m_standing : text);
}

void VStatusBar::SetStandingText(const QString &text)
{
    // Kept before the bar is ready too: the start folder may be listed
    // before the window has painted, and the bar shows it once it has.
    m_standing = text;
    if (m_ready)
        m_text->setText(text);
}

void VStatusBar::SetMessageTextId(int32_t stringId)
{
    SetMessageText(LoadResString(stringId));
}

void VStatusBar::SetProgress(int32_t mode, int32_t value)
{
    if (!m_ready)
        return;
    if (mode == 1) {
        // A transfer of no blocks gives an empty range, which Qt would draw
        // as a busy bar that never stops.
        m_progress->setRange(0, std::max(value, 1));
    } else if (mode == 2) {
        // QProgressBar ignores a value outside its range, so it is clamped first: 12 in a range of
        // 0 to 10 shows a full bar instead of leaving the old value.
        m_progress->setValue(std::clamp(value, m_progress->minimum(), m_progress->maximum()));
    } else if (mode == 3) {
        // -1 lands on the start of the range, as the control clamps it.
        m_progress->setValue(m_progress->minimum());
    }
}

void VStatusBar::SetPaneState(int32_t pane, int32_t state)
{
    if (!m_ready || pane < 0 || pane >= kPaneCount)
        return;
    m_states[pane] = state;
    // Painted with the next round of events, not at once: painting now would
    // also paint whatever else of the window waits to be drawn, and a list's
    // cells may then ask the server from inside the request being reported.
    if (m_panes[pane])
        m_panes[pane]->update();
}

void VStatusBar::SetPaneText(int32_t pane, const QString &text)
{
    if (!m_ready || pane < 0 || pane >= kPaneCount)
        return;
    // Only labels can show text; on the other panes it becomes the tool tip, which PaneText does
    // not read back.
    if (auto *label = qobject_cast<QLabel *>(m_panes[pane]))
        label->setText(text);
    else if (m_panes[pane])
        m_panes[pane]->setToolTip(text);
}

QString VStatusBar::MessageText() const
{
    return m_text->text();
}

QString VStatusBar::PaneText(int pane) const
{
    if (pane < 0 || pane >= kPaneCount)
        return {};
    if (auto *label = qobject_cast<QLabel *>(m_panes[pane]))
        return label->text();
    return {};
}

int VStatusBar::PaneState(int pane) const
{
    return pane >= 0 && pane < kPaneCount ? m_states[pane] : 0;
}

int VStatusBar::PaneBitmap(int pane) const
{
    const int state = PaneState(pane);
    switch (pane) {
    case kPaneRequest:
        // States 1, 2 and 3 have a picture; any other state leaves the pane with just its frame.
        return state == 1 ? 397 : state == 2 ? 398 : state == 3 ? 396 : 0;
    case kPaneEncrypted:
        // Follows the flag from SetEncrypted, not the state stored by SetPaneState.
        return m_encrypted ? 399 : 0;
    case kPaneTransfer:
        // State 4 shows the receiving arrow, every other non-zero state the sending one.
        return state == 4 ? 400 : state != 0 ? 401 : 0;
    default:
        return 0;
    }
}

void VStatusBar::RecalcPanes()
{
    // Shows a standing text that was set before the first paint, unless the label already holds
    // something.
    if (!m_ready && m_text->text().isEmpty())
        m_text->setText(m_standing);
    m_ready = true;
    // With a text height of 16 or less, the progress bar becomes 112 by 14 and each picture pane
    // 16 by 16.
    const int height = std::max(m_text->sizeHint().height(), 16);
    m_progress->setFixedWidth(7 * height);
    m_progress->setFixedHeight(height - 2);
    for (int pane = kPaneEncrypted; pane <= kPaneRequest; ++pane)
        m_panes[pane]->setFixedSize(height, height);
}

void VStatusBar::paintEvent(QPaintEvent *event)
{
    if (!m_ready)
        RecalcPanes();
    QStatusBar::paintEvent(event);
}

void VStatusBar::DrawItem(int pane, QPainter &painter, const QRect &rect)
{
    // Covers a picture that is drawn before the bar's own paintEvent has run.
    if (!m_ready)
        RecalcPanes();
    // A sunken square like the other panes' frames.
    painter.setPen(palette().color(QPalette::Mid));
    // drawRect with a one-pixel pen reaches one pixel past the given width and height, so the
    // rectangle is shrunk to keep the right and bottom edges visible.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    const int bitmap = PaneBitmap(pane);
    const int index = ImageIndex(bitmap);
    if (index < 0)
        return;
    const VTransparentBitmap &picture = m_bitmaps[index];
    const QSize size = picture.Size();
    // Centres the picture: 14 pixels in a pane of 16 leave a margin of 1 on each side.
    picture.DrawTransparent(painter, rect.left() + (rect.width() - size.width()) / 2,
                            rect.top() + (rect.height() - size.height()) / 2, QColor(kKeyColour));
}

QImage VStatusBar::StateImage(int bitmapId)
{
    QImage image(14, 14, QImage::Format_ARGB32);
    // QColor ignores the alpha of a QRgb, so the background is opaque key colour, the same colour
    // DrawItem passes as the transparent one.
    image.fill(QColor(kKeyColour));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    auto dot = [&](QColor colour) {
        painter.setPen(colour.darker(160));
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(2, 2, 10, 10));
    };
    auto arrow = [&](bool down, QColor colour) {
        QPainterPath path;
        if (down) {
            path.moveTo(7, 13);
            path.lineTo(1, 6);
            path.lineTo(5, 6);
            path.lineTo(5, 1);
            path.lineTo(9, 1);
            path.lineTo(9, 6);
            path.lineTo(13, 6);
        } else {
            path.moveTo(7, 1);
            path.lineTo(13, 8);
            path.lineTo(9, 8);
            path.lineTo(9, 13);
            path.lineTo(5, 13);
            path.lineTo(5, 8);
            path.lineTo(1, 8);
        }
        path.closeSubpath();
        painter.setPen(colour.darker(170));
        painter.setBrush(colour);
        painter.drawPath(path);
    };
    switch (bitmapId) {
    case 397: dot(QColor(40, 190, 60)); break;   // request running
    case 398: dot(QColor(240, 190, 30)); break;
    case 396: dot(QColor(220, 50, 40)); break;
    case 400: arrow(true, QColor(40, 110, 220)); break;  // receiving
    case 401: arrow(false, QColor(30, 160, 90)); break;  // sending
    case 399: {                                           // a padlock
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(QColor(90, 90, 90), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so
        // this is the upper half of the ellipse: the shackle, which the two lines below extend to
        // the body.
        painter.drawArc(QRectF(3.5, 1, 7, 8), 0, 180 * 16);
        painter.drawLine(QPointF(3.5, 5), QPointF(3.5, 7));
        painter.drawLine(QPointF(10.5, 5), QPointF(10.5, 7));
        painter.setPen(QColor(120, 90, 20));
        painter.setBrush(QColor(230, 180, 40));
        painter.drawRect(QRectF(2, 6.5, 10, 6.5));
        break;
    }
    default: break;
    }
    // Ended explicitly so that no active painter still refers to the image when it is returned.
    painter.end();
    return image;
}
