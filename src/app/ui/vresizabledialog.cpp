/*
 * Moves and stretches a dialog's controls as it is resized, and stores its placement in an ini
 * file. The first show runs OnInitDialog, which fixes the starting size as the reference for
 * anchors and as the minimum size. From then on resizeEvent calls Layout, which shifts every
 * anchored rectangle by the change since the previous layout. Both resize and move events refresh
 * m_placement, the rectangle SavePlacement writes. Rectangles are kept in dialog coordinates,
 * whichever widget is the control's parent.
 */
#include "vresizabledialog.h"

#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vinifile.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QSizeGrip>

#include <cmath>

namespace {

// atoi: leading blanks, a sign, digits up to the first other character.
int ParseDecimal(const QString &text)
{
    // " -12px" gives -12, and a text that does not start with a number gives 0.
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    qint64 value = 0;
    // The limit is tested before each digit and the sum is 64 bits wide, so a long run of digits
    // cannot overflow it.
    while (i < text.size() && text[i].unicode() >= '0' && text[i].unicode() <= '9' && value < 0x7fffffff)
        value = value * 10 + (text[i++].unicode() - '0');
    return int(negative ? -value : value);
}

// Placements live in the profile's Client.ini; before login there is none.
QString ClientIniPath()
{
    const VClientSettings *settings = VClientSettings::Instance();
    return settings && settings->IsLoaded() ? settings->m_clientIniPath : QString();
}

// geometry() is relative to the direct parent, so a nested control needs its parent's offset
// added: at (5, 5) in a group box at (10, 20) it gives (15, 25).
QRect ControlRect(const QWidget *dialog, const QWidget *control)
{
    const QWidget *parent = control->parentWidget();
    const QPoint offset = parent && parent != dialog ? parent->mapTo(dialog, QPoint(0, 0)) : QPoint(0, 0);
    return control->geometry().translated(offset);
}

// The reverse of ControlRect: takes the parent's offset off again before setting the geometry.
void PlaceControl(const QWidget *dialog, QWidget *control, const QRect &rect)
{
    const QWidget *parent = control->parentWidget();
    const QPoint offset = parent && parent != dialog ? parent->mapTo(dialog, QPoint(0, 0)) : QPoint(0, 0);
    control->setGeometry(rect.translated(-offset));
}

} // namespace

VResizableDialog::VResizableDialog(QWidget *parent, int templateId)
    : QDialog(parent)
    , m_templateId(templateId)
{
}

VResizableDialog::~VResizableDialog() = default;

void VResizableDialog::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window; the flag covers a later show() after hiding.
    if (!event->spontaneous() && !m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void VResizableDialog::OnInitDialog()
{
    // Must come before any AddAnchor or resize: ratios are measured against this size, and
    // resizeEvent does no layout while it is invalid.
    m_lastLayout = size();
    m_initialWidth = width();
    m_initialHeight = height();
    RefreshPlacement();

    m_grip = new QSizeGrip(this);
    // AddAnchor looks controls up by id, so the grip needs its id first.
    SetControlId(m_grip, kSizeGripId);
    m_grip->resize(m_grip->sizeHint());
    m_grip->move(width() - m_grip->width(), height() - m_grip->height());
    AddAnchor(kSizeGripId, ANCHOR_MOVE, ANCHOR_MOVE, true);
    m_grip->setVisible(m_sizingBorder);

    // ApplyMinMax does nothing until this is set.
    m_initialised = true;
    ApplyMinMax();
}

void VResizableDialog::AddAnchor(int controlId, int horizontal, int vertical, bool excludeFromErase)
{
    // An id without a control is ignored, so no anchor is recorded for it.
    const QWidget *control = FindControl(this, controlId);
    if (!control)
        return;
    AnchorInfo anchor;
    anchor.controlId = controlId;
    anchor.horizontal = horizontal;
    anchor.vertical = vertical;
    anchor.rect = ControlRect(this, control);
    anchor.excludeFromErase = excludeFromErase;
    // Ratios are taken against the size the controls were last laid out for.
    const int w = m_lastLayout.isValid() ? m_lastLayout.width() : width();
    const int h = m_lastLayout.isValid() ? m_lastLayout.height() : height();
    // A control whose near edge lies on the far edge has no finite ratio;
    // it then simply stays where it is.
    if (horizontal == ANCHOR_PROPORTIONAL)
        anchor.horizontalRatio = w - anchor.rect.left() > 0 ? double(anchor.rect.left()) / (w - anchor.rect.left()) : -1;
    // The ratio is the space before the control divided by the space from its near edge on. -1
    // marks "no ratio", which Layout skips.
    if (vertical == ANCHOR_PROPORTIONAL)
        anchor.verticalRatio = h - anchor.rect.top() > 0 ? double(anchor.rect.top()) / (h - anchor.rect.top()) : -1;
    m_anchors.append(anchor);
}

void VResizableDialog::AllowResize(bool horizontal, bool vertical)
{
    m_allowHorizontal = horizontal;
    m_allowVertical = vertical;
    // Before the first show the flags are only recorded; OnInitDialog applies them.
    if (m_initialised)
        ApplyMinMax();
}

void VResizableDialog::ApplyMinMax()
{
    // The initial size is unknown until OnInitDialog, and limits of 0 x 0 would be wrong.
    if (!m_initialised)
        return;
    if (!m_sizingBorder) {
        setFixedSize(m_initialWidth, m_initialHeight);
        return;
    }
    setMinimumSize(m_initialWidth, m_initialHeight);
    // A direction that may not be resized gets a maximum equal to its minimum, which locks it.
    setMaximumSize(m_allowHorizontal ? QWIDGETSIZE_MAX : m_initialWidth,
                   m_allowVertical ? QWIDGETSIZE_MAX : m_initialHeight);
}

void VResizableDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    RefreshPlacement();
    if (m_lastLayout.isValid())
        Layout(event->size());
}

void VResizableDialog::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    RefreshPlacement();
}

void VResizableDialog::RefreshPlacement()
{
    // A minimised window keeps the last rectangle it had before, so that is what gets saved.
    if (!isMinimized())
        m_placement = geometry();
}

void VResizableDialog::Layout(const QSize &newSize)
{
    // The change is counted from the previous layout, not from the template. From width 400 to
    // 450, dx is 50: a moved control at left 300 goes to 350, a stretched one keeps its left edge
    // and grows by 50.
    const int dx = newSize.width() - m_lastLayout.width();
    const int dy = newSize.height() - m_lastLayout.height();
    for (AnchorInfo &anchor : m_anchors) {
        QRect r = anchor.rect;
        switch (anchor.horizontal) {
        case ANCHOR_STRETCH: r.setRight(r.right() + dx); break;
        case ANCHOR_MOVE: r.translate(dx, 0); break;
        case ANCHOR_PROPORTIONAL:
            // Left 100 in a width of 300 gave the ratio 100 / 200 = 0.5; at width 600 the new left
            // is 600 * 0.5 / 1.5 = 200. The control keeps its width.
            if (anchor.horizontalRatio >= 0)
                r.moveLeft(int(newSize.width() * anchor.horizontalRatio / (anchor.horizontalRatio + 1.0)));
            break;
        default: break;
        }
        switch (anchor.vertical) {
        case ANCHOR_STRETCH: r.setBottom(r.bottom() + dy); break;
        case ANCHOR_MOVE: r.translate(0, dy); break;
        case ANCHOR_PROPORTIONAL:
            if (anchor.verticalRatio >= 0)
                r.moveTop(int(newSize.height() * anchor.verticalRatio / (anchor.verticalRatio + 1.0)));
            break;
        default: break;
        }
        if (r == anchor.rect)
            continue;
        // The control is looked up again on each layout, so one that has since been deleted is
        // skipped.
        if (QWidget *control = FindControl(this, anchor.controlId)) {
            PlaceControl(this, control, r);
            // The stored rectangle must follow the control, because the next change is added to
            // it.
            anchor.rect = r;
        }
    }
    m_lastLayout = newSize;
}

QRegion VResizableDialog::EraseExclusionRegion() const
{
    QRegion region;
    for (const AnchorInfo &anchor : m_anchors) {
        if (!anchor.excludeFromErase)
            continue;
        if (anchor.controlId == kSizeGripId && !(m_grip && m_grip->isVisible()))
            continue;
        region += anchor.rect;
    }
    return region;
}

// The keys are written as decimal integers: PosX, PosY, Width, Height and
// Maximized (1 or 0).
void VResizableDialog::SavePlacement()
{
    const QString key = GetLayoutKey();
    const QString file = ClientIniPath();
    // Without a grip OnInitDialog has not run, so there is no shown placement worth storing.
    if (!m_grip || key.isEmpty() || file.isEmpty())
        return;
    VProfile::Batch batch(file);
    VProfile::WriteInt(file, key, QStringLiteral("PosX"), m_placement.left());
    VProfile::WriteInt(file, key, QStringLiteral("PosY"), m_placement.top());
    VProfile::WriteInt(file, key, QStringLiteral("Width"), m_placement.width());
    VProfile::WriteInt(file, key, QStringLiteral("Height"), m_placement.height());
    VProfile::WriteInt(file, key, QStringLiteral("Maximized"), isMaximized() ? 1 : 0);
    batch.Commit();
}

// A stored rectangle is used only when it lies on the screen: PosX and PosY
// not negative, PosY, Width and Height within the screen and Width and
// Height positive. Otherwise the dialog keeps its template place and is
// maximised when Maximized says so. A dialog closed while maximised stored
// its maximised rectangle with Maximized 1; it opens maximised again.
void VResizableDialog::LoadPlacement(bool maximizedByDefault)
{
    const QString key = GetLayoutKey();
    const QString file = ClientIniPath();
    if (key.isEmpty() || file.isEmpty())
        return;
    const auto read = [&](const QString &name, const QString &def) {
        // At most the first 259 characters of a value are read.
        return ParseDecimal(VProfile::GetString(file, key, name, def).left(259));
    };
    const int x = read(QStringLiteral("PosX"), QStringLiteral("-1"));
    const int y = read(QStringLiteral("PosY"), QStringLiteral("-1"));
    const int w = read(QStringLiteral("Width"), QStringLiteral("-1"));
    const int h = read(QStringLiteral("Height"), QStringLiteral("-1"));
    const int maximized = read(QStringLiteral("Maximized"), maximizedByDefault ? QStringLiteral("1")
                                                                             : QStringLiteral("0"));
    // -1 is the default for a missing Width, so a section never written falls through to the
    // Maximized test.
    if (w != -1 && maximized == 0) {
        const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
        const QSize screenSize = s ? s->geometry().size() : QSize(0, 0);
        // The limits are exclusive: on a 1920 x 1080 screen a Width of 1919 is accepted and 1920
        // is not.
        if (x >= 0 && y >= 0 && y < screenSize.height() && w > 0 && w < screenSize.width() && h > 0
            && h < screenSize.height()) {
            // The new size reaches Layout through resizeEvent, so controls must be anchored before
            // this call. The minimum set by ApplyMinMax still holds for a smaller stored size.
            setGeometry(x, y, w, h);
            m_placement = QRect(x, y, w, h);
            return;
        }
    }
    // Adds the maximised flag to the current state instead of replacing it.
    if (maximized != 0)
        setWindowState(windowState() | Qt::WindowMaximized);
}
