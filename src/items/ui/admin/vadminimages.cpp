/*
 * Paints the small icons of the administration tree and lists in code and hands them out as three
 * fixed lists. Each drawing function passes a lambda to Picture, which supplies a prepared painter
 * and returns the finished icon. Callers select a picture by its position, so the order inside
 * each list is part of its contract. The lists are built on first use and then shared, which needs
 * a running GUI application because they hold pixmaps.
 */
#include "vadminimages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace {

// One person: a head over shoulders.
void DrawPerson(QPainter &painter, const QPointF &at, const QColor &colour)
{
    // The point is the top of the head on the person's vertical axis. With {8, 2} the head spans x
    // 5.5 to 10.5 and y 2 to 7, and the shoulders x 3.5 to 12.5 and y 7.5 to 13.5.
    painter.setPen(QPen(colour.darker(160), 0.8));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(at.x() - 2.5, at.y(), 5, 5));
    painter.drawRoundedRect(QRectF(at.x() - 4.5, at.y() + 5.5, 9, 6), 2.5, 2.5);
}

QIcon Picture(const std::function<void(QPainter &)> &draw)
{
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined contents, so it is cleared before the shape is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    // The painter must let go of the pixmap before the icon is made from it.
    painter.end();
    return QIcon(pixmap);
}

QIcon Folder(bool open)
{
    return Picture([open](QPainter &painter) {
        painter.setPen(QColor(150, 110, 20));
        painter.setBrush(QColor(240, 200, 90));
        painter.drawRect(QRectF(1.5, 4.5, 13, 9));
        painter.drawRect(QRectF(1.5, 2.5, 5, 2));
        // The open folder is the closed one with a lighter front flap painted over it.
        if (open) {
            painter.setBrush(QColor(252, 228, 140));
            painter.drawRect(QRectF(3.5, 7.5, 11, 6));
        }
    });
}

QIcon Shield(const QColor &colour)
{
    return Picture([colour](QPainter &painter) {
        QPainterPath shield;
        // The outline runs clockwise from the top centre: down the right side to the tip at (8,
        // 14.5), then up the left side, mirrored about x = 8.
        shield.moveTo(8, 1.5);
        shield.lineTo(14, 4);
        shield.cubicTo(14, 10, 11, 13, 8, 14.5);
        shield.cubicTo(5, 13, 2, 10, 2, 4);
        shield.closeSubpath();
        painter.setPen(colour.darker(170));
        painter.setBrush(colour);
        painter.drawPath(shield);
    });
}

QIcon User()
{
    return Picture([](QPainter &painter) { DrawPerson(painter, {8, 2}, QColor(90, 140, 210)); });
}

QIcon Group()
{
    return Picture([](QPainter &painter) {
        DrawPerson(painter, {5, 1}, QColor(120, 170, 110));
        // Drawn second, so this person covers part of the one behind.
        DrawPerson(painter, {10.5, 3.5}, QColor(90, 140, 210));
    });
}

QIcon UsersRoot()
{
    return Picture([](QPainter &painter) {
        DrawPerson(painter, {4, 1}, QColor(200, 150, 80));
        DrawPerson(painter, {8, 3}, QColor(120, 170, 110));
        DrawPerson(painter, {12, 1}, QColor(90, 140, 210));
    });
}

// A person beside a plug: the connections to the server.
QIcon ConnectedRoot()
{
    return Picture([](QPainter &painter) {
        DrawPerson(painter, {5, 2}, QColor(90, 140, 210));
        painter.setPen(QPen(QColor(60, 60, 60), 1.2));
        painter.drawLine(QPointF(10, 9), QPointF(15, 9));
        painter.setBrush(QColor(120, 200, 120));
        painter.drawRect(QRectF(10.5, 6.5, 3, 5));
    });
}

// A page with a lock: the checked-out documents.
QIcon LockedRoot()
{
    return Picture([](QPainter &painter) {
        painter.setPen(QColor(110, 110, 110));
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(2.5, 1.5, 9, 12));
        painter.setPen(QPen(QColor(150, 110, 20), 1.2));
        painter.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, so this is the upper half circle. Its
        // ends lie at y = 9, where the body of the lock begins.
        painter.drawArc(QRectF(8.5, 6.5, 5, 5), 0, 180 * 16);
        painter.setBrush(QColor(240, 200, 90));
        painter.drawRect(QRectF(7.5, 9, 7, 5.5));
    });
}

} // namespace

const QList<QIcon> &AdminTreeImages()
{
    // An item's image index is a position in this list: 0 is the user and 9 the locked documents.
    // Inserting a picture in the middle would shift the icons of the items after it.
    static const QList<QIcon> images = {User(),
                                        Folder(false),
                                        Folder(true),
                                        Shield(QColor(200, 70, 60)),
                                        Shield(QColor(230, 160, 60)),
                                        Shield(QColor(130, 130, 200)),
                                        Group(),
                                        UsersRoot(),
                                        ConnectedRoot(),
                                        LockedRoot()};
    return images;
}

namespace {

QIcon Page()
{
    return Picture([](QPainter &painter) {
        painter.setPen(QColor(110, 110, 110));
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(3.5, 1.5, 9, 13));
        painter.setPen(QColor(150, 150, 200));
        // Draws four text lines, at y = 4.5, 7, 9.5 and 12.
        for (double y = 4.5; y < 13; y += 2.5)
            painter.drawLine(QPointF(5, y), QPointF(11, y));
    });
}

// The marks of a right: denied, inherited, allowed.
QIcon Mark(int mark)
{
    return Picture([mark](QPainter &painter) {
        if (mark > 0) {
            painter.setPen(QPen(QColor(30, 150, 40), 2.2));
            painter.drawLine(QPointF(3, 8.5), QPointF(6.5, 12));
            painter.drawLine(QPointF(6.5, 12), QPointF(13, 4));
        } else if (mark < 0) {
            painter.setPen(QPen(QColor(200, 40, 40), 2.2));
            painter.drawLine(QPointF(4, 4), QPointF(12, 12));
            painter.drawLine(QPointF(12, 4), QPointF(4, 12));
        } else {
            painter.setPen(QColor(150, 150, 150));
            painter.setBrush(QColor(200, 200, 200));
            painter.drawEllipse(QRectF(5.5, 5.5, 5, 5));
        }
    });
}

} // namespace

const QList<QIcon> &AdminMarkImages()
{
    // A mark of -1, 0 or 1 sits at index mark + 1.
    static const QList<QIcon> images = {Mark(-1), Mark(0), Mark(1)};
    return images;
}

const QList<QIcon> &AdminListImages()
{
    // Four pictures come before the marks, which is what kAdminMarkImageBase states; the two must
    // change together. A denied mark is image 4, an inherited one 5 and an allowed one 6.
    static const QList<QIcon> images = {User(), Group(), Folder(false), Page(), Mark(-1), Mark(0), Mark(1)};
    return images;
}
