/*
 * Holds the fixed button tables of three tool bars and paints the pictures for their commands.
 * ToolBarInfo hands out a table by resource id; ToolBarIcon paints one command at two sizes. The
 * pictures are written in coordinates of a 16 x 16 grid, and ToolBarIcon scales the painter before
 * Draw runs, so Draw and the Pen helpers know nothing of real pixels. The command id is the link
 * between a table row and its picture: a new button needs a row here and a case in Draw, or it
 * shows a plain page.
 */
#include "vtoolbars.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Row order is button order, and a row with id 0 and no tip is a separator, so code that walks the
// list must test for it before using the tip.
const VToolBarInfo kToolBar630{630, {19, 18}, {
    {32771, u"Новый документ"},
    {32848, u"Новая папка"},
    {0, nullptr},
    {32877, u"Поиск"},
    {32830, u"Взять для редактирования"},
    {32821, u"Закончить редактирование"},
    {32904, u"Экспорт папки в каталог"},
    {0, nullptr},
    {32874, u"Права доступа"},
    {32860, u"Свойства"},
    {32818, u"Структура версий"},
    {32865, u"Обновить"},
    {0, nullptr},
    {32885, u"Отправить сообщение"},
    {0, nullptr},
    {32849, u"Новое поручение"},
    {32845, u"Поручения на сегодня"},
    {0, nullptr},
    {32920, u"Открыть в файловом менеджере"},
}};

const VToolBarInfo kToolBar631{631, {19, 18}, {
    {32816, u"Протоколы работы"},
    {32897, u"Справочник пользователей"},
    {32799, u"Показать список занятых документов"},
}};

// Buttons of 16 x 16 match the drawing grid, so at single size one grid unit is one pixel here;
// the 19 x 18 bars stretch it.
const VToolBarInfo kToolBar632{632, {16, 16}, {
    {32825, u"Сохранить документ"},
    {57609, u"Предварительный просмотр перед печатью"},
    {0, nullptr},
    {305, u"Полужирный текст"},
    {306, u"Наклонный текст"},
    {307, u"Подчеркнутый текст"},
    {57696, u"Выбор шрифта"},
    {319, u"Левое выравнивание"},
    {318, u"Выравнивание по центру"},
    {320, u"Правое выравнивание"},
    {314, u"Список"},
}};

// The answer for an unknown resource id: resource id 0, no buttons.
const VToolBarInfo kNone{};

// Small drawing vocabulary, on a 16 x 16 grid.
struct Pen
{
    // Borrowed, so a Pen must not outlive its painter. The helpers set pen and brush and do not
    // restore them; whatever is drawn next has to set its own.
    QPainter &p;

    void Page(QColor fill = QColor(255, 255, 255))
    {
        QPainterPath path;
        path.moveTo(3, 1.5);
        path.lineTo(10, 1.5);
        path.lineTo(13.5, 5);
        path.lineTo(13.5, 14.5);
        path.lineTo(3, 14.5);
        path.closeSubpath();
        p.setPen(QPen(QColor(90, 100, 120), 1));
        p.setBrush(fill);
        p.drawPath(path);
        // Two strokes from (10, 1.5) to (10, 5) to (13.5, 5) complete the folded corner that the
        // slanted edge of the outline cuts off.
        p.drawLine(QPointF(10, 1.5), QPointF(10, 5));
        p.drawLine(QPointF(10, 5), QPointF(13.5, 5));
    }
    void Lines(QColor colour = QColor(120, 140, 170))
    {
        p.setPen(QPen(colour, 1));
        // Gives y = 7, 9 and 11, so three text lines at 7.5, 9.5 and 11.5, all below the folded
        // corner.
        for (int y = 7; y <= 12; y += 2)
            p.drawLine(QPointF(5, y + 0.5), QPointF(11.5, y + 0.5));
    }
    void Folder(QColor fill = QColor(246, 200, 80))
    {
        QPainterPath path;
        path.moveTo(1.5, 4);
        path.lineTo(6, 4);
        path.lineTo(7.5, 5.5);
        path.lineTo(14.5, 5.5);
        path.lineTo(14.5, 13.5);
        path.lineTo(1.5, 13.5);
        path.closeSubpath();
        // The outline is derived from the fill, so a folder in another colour gets a matching edge
        // without a second parameter.
        p.setPen(QPen(fill.darker(150), 1));
        p.setBrush(fill);
        p.drawPath(path);
    }
    // Draws a filled disc with a white plus sign, used as the badge for "new". Callers draw it
    // last so that it covers the picture beneath.
    void Star(QPointF c, QColor colour = QColor(60, 170, 60))
    {
        p.setPen(QPen(colour.darker(140), 1));
        p.setBrush(colour);
        p.drawEllipse(c, 3.2, 3.2);
        p.setPen(QPen(Qt::white, 1.4));
        p.drawLine(c + QPointF(-1.8, 0), c + QPointF(1.8, 0));
        p.drawLine(c + QPointF(0, -1.8), c + QPointF(0, 1.8));
    }
    void Arrow(QPointF from, QPointF to, QColor colour)
    {
        p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(from, to);
        // Unit vector along the shaft. The lower bound of 1 prevents a division by zero when both
        // points coincide; a shaft shorter than one unit gets a smaller head.
        const QPointF d = (to - from) / std::max(1.0, std::hypot((to - from).x(), (to - from).y()));
        // The perpendicular of d, which spreads the base of the head. For an arrow from (8, 1) to
        // (8, 10), d is (0, 1) and n is (-1, 0): the tip lies at (8, 11.5) and the base corners at
        // (5.2, 7.5) and (10.8, 7.5). The tip therefore reaches 1.5 units beyond the given end
        // point.
        const QPointF n(-d.y(), d.x());
        QPainterPath head;
        head.moveTo(to + d * 1.5);
        head.lineTo(to - d * 2.5 + n * 2.8);
        head.lineTo(to - d * 2.5 - n * 2.8);
        head.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(head);
    }
    void Envelope(QRectF r, QColor fill = QColor(250, 250, 240))
    {
        p.setPen(QPen(QColor(90, 100, 120), 1));
        p.setBrush(fill);
        p.drawRect(r);
        // Both flap strokes meet one unit below the centre: for the rectangle (1.5, 4.5, 11, 8)
        // that is (7, 9.5).
        p.drawLine(r.topLeft(), QPointF(r.center().x(), r.center().y() + 1));
        p.drawLine(r.topRight(), QPointF(r.center().x(), r.center().y() + 1));
    }
    void Letter(const QString &text, bool bold, bool italic, bool underline)
    {
        QFont font(QStringLiteral("DejaVu Serif"));
        // A pixel size, unlike a point size, does not depend on the screen's resolution, so the
        // letter grows with the grid like the other shapes.
        font.setPixelSize(13);
        font.setBold(bold);
        font.setItalic(italic);
        font.setUnderline(underline);
        p.setFont(font);
        p.setPen(QColor(30, 30, 40));
        p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, text);
    }
    void Align(int mode)
    {
        p.setPen(QPen(QColor(40, 50, 70), 1));
        const int widths[] = {12, 8, 12, 6, 10};
        for (int i = 0; i < 5; ++i) {
            const int w = widths[i];
            const double x = mode == 0 ? 2 : mode == 1 ? 8 - w / 2.0 : 14 - w;
            p.drawLine(QPointF(x, 3.5 + i * 2.2), QPointF(x + w, 3.5 + i * 2.2));
        }
    }
    void Magnifier(QPointF c, double r)
    {
        p.setPen(QPen(QColor(60, 70, 90), 1.6));
        // Slightly transparent, so the page or folder drawn before stays visible through the lens.
        p.setBrush(QColor(200, 230, 255, 200));
        p.drawEllipse(c, r, r);
        p.setPen(QPen(QColor(120, 80, 40), 2.4, Qt::SolidLine, Qt::RoundCap));
        // Starts 0.75 r along both axes, about 1.06 r from the centre and so just outside the rim,
        // which keeps the handle out of the lens.
        p.drawLine(c + QPointF(r * 0.75, r * 0.75), c + QPointF(r * 1.8, r * 1.8));
    }
    void Person(QPointF c, QColor colour)
    {
        p.setPen(QPen(colour.darker(150), 1));
        p.setBrush(colour);
        p.drawEllipse(c + QPointF(0, -3.5), 2.4, 2.4);
        // Qt counts angles in sixteenths of a degree, hence 180 * 16 for the upper half of the
        // ellipse. For c = (6, 9) the shoulders end in a flat edge at y = 13, with the head
        // centred at (6, 5.5).
        p.drawChord(QRectF(c.x() - 4.5, c.y() - 0.5, 9, 9), 0, 180 * 16);
    }
};

// Paints the picture of one command on the 16 x 16 grid, relying on the caller for the scaling and
// a cleared background. Later strokes cover earlier ones, so the order within a case matters. Each
// command id in the three tables has its case.
void Draw(QPainter &painter, int id)
{
    Pen pen{painter};
    switch (id) {
    case 32771: // new document
        pen.Page();
        pen.Lines();
        pen.Star({11.5, 11.5});
        break;
    case 32848: // new folder
        pen.Folder();
        pen.Star({11.5, 11.5});
        break;
    case 32877: // search
        pen.Page(QColor(250, 250, 250));
        pen.Lines(QColor(190, 200, 215));
        pen.Magnifier({7, 7}, 3.5);
        break;
    case 32830: // take for editing
        pen.Page();
        pen.Lines();
        // y grows downwards, so this arrow points down into the page; the one for finishing points
        // up and out of it.
        pen.Arrow({8, 1}, {8, 10}, QColor(40, 110, 220));
        break;
    case 32821: // finish editing
        pen.Page();
        pen.Lines();
        pen.Arrow({8, 12}, {8, 3}, QColor(30, 160, 90));
        break;
    case 32904: // export folder
        pen.Folder();
        pen.Arrow({5, 9.5}, {14, 9.5}, QColor(40, 110, 220));
        break;
    case 32874: { // access rights: a key
        painter.setPen(QPen(QColor(150, 110, 20), 1.2));
        painter.setBrush(QColor(240, 200, 60));
        painter.drawEllipse(QPointF(5, 6), 3.3, 3.3);
        // Without a brush the small circle is an outline inside the yellow disc, the hole of the
        // key.
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(5, 6), 1, 1);
        painter.setPen(QPen(QColor(150, 110, 20), 2));
        painter.drawLine(QPointF(7.5, 8.5), QPointF(13, 14));
        painter.drawLine(QPointF(11, 12), QPointF(12.5, 10.5));
        break;
    }
    case 32860: // properties
        pen.Page();
        painter.setPen(QPen(QColor(40, 110, 220), 1.2));
        // Three rows at y = 6, 9 and 12, each a small box with a line beside it.
        for (int y = 6; y <= 12; y += 3) {
            painter.drawRect(QRectF(4.5, y - 0.5, 1.5, 1.5));
            painter.drawLine(QPointF(7.5, y + 0.5), QPointF(12, y + 0.5));
        }
        break;
    case 32818: // version structure
        painter.setPen(QPen(QColor(90, 100, 120), 1));
        painter.drawLine(QPointF(4, 4), QPointF(4, 12));
        painter.drawLine(QPointF(4, 8), QPointF(10, 8));
        painter.drawLine(QPointF(4, 12), QPointF(10, 12));
        // Boxes come after the connecting lines so that they hide the line ends.
        for (const QPointF c : {QPointF(4, 3), QPointF(11, 8), QPointF(11, 12.5)}) {
            painter.setBrush(QColor(120, 170, 240));
            painter.drawRect(QRectF(c.x() - 2, c.y() - 2, 4, 3.5));
        }
        break;
    case 32865: { // refresh
        painter.setPen(QPen(QColor(30, 150, 80), 2, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // Runs counter-clockwise from 60 degrees for 270 degrees, which leaves a gap from 330 to
        // 60 degrees on the right. The arrow head below sits at the 60 degree end, near (10.5,
        // 3.7).
        painter.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 270 * 16);
        QPainterPath head;
        head.moveTo(10.5, 1.5);
        head.lineTo(13.5, 5.5);
        head.lineTo(8.5, 6);
        head.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(30, 150, 80));
        painter.drawPath(head);
        break;
    }
    case 32885: // send message
        pen.Envelope({1.5, 4.5, 11, 8});
        pen.Arrow({9, 12}, {15, 12}, QColor(220, 120, 20));
        break;
    case 32849: { // new assignment
        painter.setPen(QPen(QColor(90, 100, 120), 1));
        painter.setBrush(QColor(255, 250, 210));
        painter.drawRect(QRectF(2.5, 2.5, 10, 11));
        painter.setPen(QPen(QColor(200, 60, 50), 1.5));
        painter.drawLine(QPointF(4.5, 7), QPointF(6, 9));
        painter.drawLine(QPointF(6, 9), QPointF(9, 5));
        pen.Star({12, 12});
        break;
    }
    case 32845: { // assignments for today: a calendar page
        painter.setPen(QPen(QColor(90, 100, 120), 1));
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(2.5, 3.5, 11, 10));
        // Starts half a unit inside the frame, since fillRect would otherwise paint over the
        // outline.
        painter.fillRect(QRectF(3, 4, 10, 3), QColor(210, 60, 50));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(7);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(QColor(40, 40, 40));
        // A fixed number as part of the picture; it does not follow the calendar.
        painter.drawText(QRectF(2.5, 7, 11, 7), Qt::AlignCenter, QStringLiteral("14"));
        break;
    }
    case 32920: // file manager
        pen.Folder(QColor(120, 170, 240));
        pen.Magnifier({10, 9}, 2.6);
        break;
    case 32816: // work logs
        pen.Page(QColor(255, 252, 235));
        pen.Lines(QColor(110, 110, 110));
        painter.setPen(QPen(QColor(200, 60, 50), 1));
        painter.drawLine(QPointF(4.5, 3), QPointF(4.5, 14));
        break;
    case 32897: // user directory
        pen.Person({6, 9}, QColor(90, 140, 220));
        pen.Person({11, 10}, QColor(240, 170, 60));
        break;
    case 32799: { // checked-out documents: a page with a lock
        pen.Page();
        pen.Lines();
        painter.setPen(QPen(QColor(120, 90, 20), 1));
        painter.setBrush(QColor(230, 180, 40));
        painter.drawRect(QRectF(8.5, 10, 6, 5));
        painter.setBrush(Qt::NoBrush);
        // The upper half of an ellipse centred at y = 10, so the shackle's ends meet the top edge
        // of the lock's body.
        painter.drawArc(QRectF(9.5, 7, 4, 6), 0, 180 * 16);
        break;
    }
    case 32825: { // save
        painter.setPen(QPen(QColor(40, 60, 110), 1));
        painter.setBrush(QColor(70, 110, 190));
        painter.drawRect(QRectF(2.5, 2.5, 11, 11));
        painter.fillRect(QRectF(4.5, 3, 7, 4), Qt::white);
        painter.fillRect(QRectF(5, 9.5, 6, 4), QColor(200, 210, 230));
        break;
    }
    case 57609: // print preview
        pen.Page();
        pen.Lines(QColor(190, 200, 215));
        pen.Magnifier({8, 8}, 3);
        break;
    case 305: pen.Letter(QStringLiteral("Ж"), true, false, false); break;
    case 306: pen.Letter(QStringLiteral("К"), false, true, false); break;
    case 307: pen.Letter(QStringLiteral("Ч"), false, false, true); break;
    case 57696: pen.Letter(QStringLiteral("A"), false, false, false); break;
    // The command ids do not run in the order of the modes: 319 is left, 318 centre, 320 right.
    case 319: pen.Align(0); break;
    case 318: pen.Align(1); break;
    case 320: pen.Align(2); break;
    case 314: // bullets
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(40, 50, 70));
        for (int i = 0; i < 3; ++i)
            painter.drawEllipse(QPointF(3.5, 4 + i * 4), 1.3, 1.3);
        painter.setPen(QPen(QColor(40, 50, 70), 1));
        for (int i = 0; i < 3; ++i)
            painter.drawLine(QPointF(6, 4.5 + i * 4), QPointF(14, 4.5 + i * 4));
        break;
    // An id without a picture still gets a visible icon instead of an empty one.
    default:
        pen.Page();
        break;
    }
}

} // namespace

// The reference points to a constant that lives as long as the program, so callers may keep it. An
// unknown id gives an empty tool bar, to be recognised by its empty button list.
const VToolBarInfo &ToolBarInfo(int resourceId)
{
    switch (resourceId) {
    case 630: return kToolBar630;
    case 631: return kToolBar631;
    case 632: return kToolBar632;
    default: return kNone;
    }
}

// Builds an icon from two separately painted pixmaps, at the asked size and at double size.
// Painting twice keeps lines sharp where QIcon picks the larger one, which enlarging the small one
// would not.
QIcon ToolBarIcon(int commandId, QSize size)
{
    QIcon icon;
    for (const int scale : {1, 2}) {
        QPixmap pixmap(size * scale);
        // A new QPixmap has undefined content, and the drawings leave much of the grid uncovered.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Width and height scale on their own: a 19 x 18 button gets factors 1.1875 and 1.125,
        // doubled in the second pass. Must precede Draw, which thinks in grid units.
        painter.scale(size.width() * scale / 16.0, size.height() * scale / 16.0);
        Draw(painter, commandId);
        // Painting has to be finished before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
