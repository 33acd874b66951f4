#include "vadminimages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace {

// One person: a head over shoulders.
void DrawPerson(QPainter &painter, const QPointF &at, const QColor &colour)
{
    painter.setPen(QPen(colour.darker(160), 0.8));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(at.x() - 2.5, at.y(), 5, 5));
    painter.drawRoundedRect(QRectF(at.x() - 4.5, at.y() + 5.5, 9, 6), 2.5, 2.5);
}

QIcon Picture(const std::function<void(QPainter &)> &draw)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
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

} // namespace

const QList<QIcon> &AdminTreeImages()
{
    static const QList<QIcon> images = {User(),
                                        Folder(false),
                                        Folder(true),
                                        Shield(QColor(200, 70, 60)),
                                        Shield(QColor(230, 160, 60)),
                                        Shield(QColor(130, 130, 200)),
                                        Group(),
                                        UsersRoot()};
    return images;
}

const QList<QIcon> &AdminListImages()
{
    static const QList<QIcon> images = {User(), Group()};
    return images;
}
