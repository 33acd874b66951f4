/*
 * Draws the program's small icons in code and numbers them for a list of document rows.
 * GetProgramIcon draws each icon once for the whole process, while every VDocumentImageList keeps
 * its own mapping from icon number to index. Program icons and file-type icons share one
 * VFileIconList, so their indexes come from the same sequence.
 */
#include "vdocumentimagelist.h"

#include "vdocumentrecord.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int kSize = 16;

// Icons are drawn rather than shipped: a few plain marks that read on any
// theme and at any scale.
QPixmap Canvas()
{
    QPixmap pixmap(kSize, kSize);
    // A new QPixmap has undefined contents; without the fill, the unpainted parts would show
    // garbage.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QIcon CheckMark(const QColor &colour, bool ringed)
{
    QPixmap pixmap = Canvas();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (ringed) {
        painter.setPen(QPen(colour.lighter(150), 1));
        // The half-pixel inset keeps the one-pixel pen inside the canvas: the circle runs from 0.5
        // to 15.5, and its stroke covers 0 to 16.
        painter.drawEllipse(QRectF(0.5, 0.5, kSize - 1, kSize - 1));
    }
    painter.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(3.5, 8.5);
    tick.lineTo(6.5, 11.5);
    tick.lineTo(12.5, 4.5);
    painter.drawPath(tick);
    return QIcon(pixmap);
}

QIcon Exclamation(const QColor &colour)
{
    QPixmap pixmap = Canvas();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(6.5, 1.5, 3, 9), 1.2, 1.2);
    painter.drawEllipse(QRectF(6.5, 11.5, 3, 3));
    return QIcon(pixmap);
}

QIcon Sheets(const QColor &colour, bool two)
{
    QPixmap pixmap = Canvas();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1));
    painter.setBrush(Qt::white);
    // The rear sheet is drawn first so that the white front sheet covers part of it.
    if (two)
        painter.drawRect(QRectF(5.5, 1.5, 8, 10));
    painter.drawRect(QRectF(2.5, 4.5, 8, 10));
    painter.drawLine(QPointF(4.5, 8.5), QPointF(8.5, 8.5));
    painter.drawLine(QPointF(4.5, 11.5), QPointF(8.5, 11.5));
    return QIcon(pixmap);
}

QIcon Card(const QColor &colour, bool arrow)
{
    QPixmap pixmap = Canvas();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1));
    painter.setBrush(QColor(255, 252, 235));
    painter.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 1.5, 1.5);
    painter.drawLine(QPointF(3.5, 6.5), QPointF(9.5, 6.5));
    painter.drawLine(QPointF(3.5, 9.5), QPointF(7.5, 9.5));
    if (arrow) {
        painter.setBrush(colour);
        // The third point lies below the other two, so the arrow points down.
        painter.drawPolygon(QPolygonF({QPointF(10, 8), QPointF(14, 8), QPointF(12, 11)}));
    }
    return QIcon(pixmap);
}

QIcon Flag(const QColor &colour)
{
    QPixmap pixmap = Canvas();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::darkGray, 1.2));
    painter.drawLine(QPointF(3.5, 2), QPointF(3.5, 15));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPolygon(QPolygonF({QPointF(4, 2.5), QPointF(13, 5), QPointF(4, 8.5)}));
    return QIcon(pixmap);
}

QIcon Disk(const QColor &colour)
{
    QPixmap pixmap = Canvas();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(colour);
    // Fills only the lower right corner, from 9.5 to 15.5, and leaves the rest transparent so that
    // the icon beneath an overlay stays visible.
    painter.drawEllipse(QRectF(9.5, 9.5, 6, 6));
    return QIcon(pixmap);
}

// Related numbers share a shape and differ in colour or ring: 566 is a plain grey tick, 578 the
// same tick ringed, 585 and 583 the dark red pair. A new number needs a case here, or it yields a
// null icon.
QIcon Draw(int iconId)
{
    const QColor red(200, 30, 30);
    const QColor darkRed(128, 0, 0);
    const QColor blue(40, 80, 160);
    const QColor green(30, 130, 60);
    const QColor grey(130, 130, 130);
    switch (iconId) {
    case 554:
        return Sheets(grey, true);
    case 555:
        return Sheets(blue, true);
    case 561:
        return Disk(green);
    case 566:
        return CheckMark(grey, false);
    case 578:
        return CheckMark(grey, true);
    case 583:
        return CheckMark(darkRed, true);
    case 585:
        return CheckMark(darkRed, false);
    case 567:
        return Exclamation(red);
    case 584:
        return Exclamation(grey);
    case 597:
        return Card(blue, true);
    case 600:
        return Card(grey, false);
    case 608:
        return Flag(grey);
    case 610:
        return Flag(blue);
    default:
        return QIcon();
    }
}

} // namespace

QIcon GetProgramIcon(int iconId)
{
    // Unknown numbers are cached too, as null icons. The hash has no lock, so calls belong on the
    // GUI thread, where pixmaps are drawn anyway.
    static QHash<int, QIcon> drawn;
    const auto found = drawn.constFind(iconId);
    if (found != drawn.cend())
        return *found;
    const QIcon icon = Draw(iconId);
    drawn.insert(iconId, icon);
    return icon;
}

VDocumentImageList::~VDocumentImageList()
{
    // Must happen in the destructor body, while m_images still exists, because its address
    // identifies the list whose remembered icons are to be dropped.
    ForgetImageListIcons(&m_images);
}

// Adds the icon on the first request and returns the remembered index afterwards, so repeated rows
// do not grow the list. An index is valid only for this list: another one may have met the icons
// in a different order.
int VDocumentImageList::ImageOfIcon(int iconId)
{
    const auto found = m_programImages.constFind(iconId);
    if (found != m_programImages.cend())
        return *found;
    const int index = m_images.Add(GetProgramIcon(iconId));
    m_programImages.insert(iconId, index);
    return index;
}

int VDocumentImageList::FileIconIndex(const VDocumentRecord &document)
{
    // Name and extension are joined to form the file name for the lookup; no directory is
    // involved.
    return GetFileIconIndex(m_images, &document, document.GetName() + document.GetExtension());
}
