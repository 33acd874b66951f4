/*
 * Works out what kind of file a name stands for, using Qt's MIME database, and supplies an icon
 * for it. The name becomes a MIME type, the type becomes a kind, and the kind is painted with
 * QPainter in a 16-unit square. Finished icons stay in a static table, so each kind is painted
 * once. FileTypeIconOrKind asks the desktop theme first and uses the painted icon only when the
 * theme has none. The files are not opened, so they need not exist.
 */
#include "vfilekindicons.h"

#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

const QColor kOutline(96, 106, 122);
const QColor kPaper(255, 255, 255);
const QColor kFold(214, 219, 228);
const QColor kLine(150, 158, 170);

// A sheet with a folded top-right corner, in a 16-unit square.
void DrawPage(QPainter &p, const QColor &paper = kPaper)
{
    // Coordinates ending in .5 put a one-unit pen on whole pixels at size 16: the left edge at 2.5
    // covers 2 to 3 and stays sharp despite antialiasing.
    QPainterPath sheet;
    sheet.moveTo(2.5, 0.5);
    sheet.lineTo(9.5, 0.5);
    sheet.lineTo(13.5, 4.5);
    sheet.lineTo(13.5, 15.5);
    sheet.lineTo(2.5, 15.5);
    sheet.closeSubpath();
    p.setPen(QPen(kOutline, 1));
    p.setBrush(paper);
    p.drawPath(sheet);
    QPainterPath fold;
    fold.moveTo(9.5, 0.5);
    fold.lineTo(9.5, 4.5);
    fold.lineTo(13.5, 4.5);
    fold.closeSubpath();
    p.setBrush(kFold);
    p.drawPath(fold);
}

// Rows start at x 4.5 and lie two units apart, and the last one stops halfway between from and to,
// like the end of a paragraph. With 4.5, 11.5 and 4 rows they lie at y 6.5, 8.5, 10.5 and 12.5,
// and the last ends at x 8.
void DrawLines(QPainter &p, const QColor &colour, double from, double to, int count)
{
    p.setPen(QPen(colour, 1));
    for (int i = 0; i < count; ++i) {
        const double y = 6.5 + 2 * i;
        p.drawLine(QPointF(4.5, y), QPointF(i == count - 1 ? (from + to) / 2 : to, y));
    }
}

// A coloured band across the foot of the sheet, as office formats mark theirs.
void DrawBand(QPainter &p, const QColor &colour)
{
    // Without a pen the band fills exactly x 3 to 13 and y 11 to 15, which is the space just
    // inside the sheet's outline.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRect(QRectF(3, 11, 10, 4));
}

void Draw(QPainter &p, VFileKind kind)
{
    // The helpers leave their pen and brush in the painter, so a case that goes on drawing after
    // one of them has to set both again.
    switch (kind) {
    case VFileKind::Plain:
        DrawPage(p);
        break;
    case VFileKind::Text:
        DrawPage(p);
        DrawLines(p, kLine, 4.5, 11.5, 4);
        break;
    case VFileKind::Document:
        DrawPage(p);
        // Two rows end at y 9, clear of the band that begins at 11; a third and fourth would run
        // into it.
        DrawLines(p, QColor(70, 110, 190), 4.5, 11.5, 2);
        DrawBand(p, QColor(43, 87, 170));
        break;
    case VFileKind::Pdf:
        DrawPage(p);
        DrawLines(p, kLine, 4.5, 11.5, 2);
        DrawBand(p, QColor(200, 32, 32));
        break;
    case VFileKind::Spreadsheet: {
        DrawPage(p);
        p.setPen(QPen(QColor(30, 130, 70), 1));
        p.setBrush(QColor(214, 240, 222));
        p.drawRect(QRectF(4.5, 6.5, 7, 7));
        p.drawLine(QPointF(8, 6.5), QPointF(8, 13.5));
        p.drawLine(QPointF(4.5, 9), QPointF(11.5, 9));
        p.drawLine(QPointF(4.5, 11.5), QPointF(11.5, 11.5));
        break;
    }
    case VFileKind::Presentation:
        DrawPage(p);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(224, 110, 30));
        p.drawRect(QRectF(4.5, 6.5, 7, 5));
        DrawBand(p, QColor(190, 80, 20));
        break;
    case VFileKind::Image: {
        p.setPen(QPen(kOutline, 1));
        p.setBrush(QColor(170, 210, 245));
        p.drawRect(QRectF(0.5, 2.5, 15, 11));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(250, 200, 40));
        p.drawEllipse(QPointF(11, 5.8), 1.6, 1.6);
        QPainterPath hills;
        hills.moveTo(1, 13);
        hills.lineTo(5.5, 7);
        hills.lineTo(9, 11);
        hills.lineTo(11, 9);
        hills.lineTo(15, 13);
        hills.closeSubpath();
        p.setBrush(QColor(60, 150, 70));
        p.drawPath(hills);
        break;
    }
    case VFileKind::Archive:
        DrawPage(p, QColor(236, 214, 160));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(110, 80, 30));
        // Six unit squares at y 1, 3, 5, 7, 9 and 11 alternate between x 7 and 8 like the teeth of
        // a zip, and the larger block below them closes the row.
        for (int i = 0; i < 6; ++i)
            p.drawRect(QRectF(i % 2 ? 8 : 7, 1 + 2 * i, 1, 1));
        p.drawRect(QRectF(6.5, 12, 3, 3));
        break;
    case VFileKind::Media: {
        DrawPage(p);
        QPainterPath play;
        play.moveTo(5.5, 6.5);
        play.lineTo(11.5, 10);
        play.lineTo(5.5, 13.5);
        play.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(120, 60, 170));
        p.drawPath(play);
        break;
    }
    case VFileKind::Web:
        DrawPage(p);
        p.setPen(QPen(QColor(20, 130, 150), 1));
        p.setBrush(QColor(200, 236, 240));
        p.drawEllipse(QPointF(8, 10), 3.5, 3.5);
        p.drawLine(QPointF(4.5, 10), QPointF(11.5, 10));
        // Same centre and height as the circle but narrower, so it looks like a meridian on a
        // globe.
        p.drawEllipse(QPointF(8, 10), 1.5, 3.5);
        break;
    case VFileKind::Program:
        p.setPen(QPen(kOutline, 1));
        p.setBrush(kPaper);
        p.drawRect(QRectF(0.5, 2.5, 15, 11));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 90, 150));
        p.drawRect(QRectF(1, 3, 14, 3));
        break;
    }
}

QPixmap Picture(VFileKind kind, int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap has undefined contents; without this the area around the drawing would show
    // them.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Lets Draw keep its 16-unit coordinates at any size: at 32 the factor is 2 and a one-unit
    // line becomes two pixels wide.
    p.scale(size / 16.0, size / 16.0);
    Draw(p, kind);
    return pixmap;
}

bool AnyOf(const QString &value, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (value == QLatin1String(name))
            return true;
    }
    return false;
}

// Gives an invalid type for an empty name or a path ending in a slash, and the database's default
// type for an unknown extension. KindOfType and FileTypeIconOrKind treat both as unrecognised.
QMimeType TypeOf(const QString &name)
{
    const QString fileName = QFileInfo(name).fileName();
    if (fileName.isEmpty())
        return QMimeType();
    // A bare extension is a name too.
    const QString probe = fileName.startsWith(u'.') ? QStringLiteral("file") + fileName : fileName;
    return QMimeDatabase().mimeTypeForFile(probe, QMimeDatabase::MatchExtension);
}

// The first match wins, so the order matters: text/csv and text/html must be tested before the
// general text/ prefix, or both would count as Text.
VFileKind KindOfType(const QMimeType &type)
{
    if (!type.isValid() || type.isDefault())
        return VFileKind::Plain;
    const QString name = type.name();
    const QString generic = type.genericIconName();
    // Comes before the office test because the shared MIME data also gives PDF the generic icon
    // x-office-document.
    if (name == QLatin1String("application/pdf") || name == QLatin1String("application/postscript"))
        return VFileKind::Pdf;
    if (name.startsWith(QLatin1String("image/")) || generic == QLatin1String("image-x-generic"))
        return VFileKind::Image;
    if (name.startsWith(QLatin1String("audio/")) || name.startsWith(QLatin1String("video/")))
        return VFileKind::Media;
    if (generic == QLatin1String("x-office-spreadsheet") || name == QLatin1String("text/csv"))
        return VFileKind::Spreadsheet;
    if (generic == QLatin1String("x-office-presentation"))
        return VFileKind::Presentation;
    if (generic == QLatin1String("x-office-document") || name == QLatin1String("application/rtf"))
        return VFileKind::Document;
    if (generic == QLatin1String("package-x-generic"))
        return VFileKind::Archive;
    if (name == QLatin1String("text/html") || type.inherits(QStringLiteral("text/html")) ||
        AnyOf(name, {"application/xhtml+xml", "application/x-mswinurl"}))
        return VFileKind::Web;
    if (generic == QLatin1String("application-x-executable") ||
        AnyOf(name, {"application/x-ms-dos-executable", "application/x-msdownload", "application/x-msi"}))
        return VFileKind::Program;
    // The inheritance test also catches types outside the text/ family that are declared as
    // subclasses of plain text.
    if (name.startsWith(QLatin1String("text/")) || type.inherits(QStringLiteral("text/plain")))
        return VFileKind::Text;
    return VFileKind::Plain;
}

} // namespace

VFileKind FileKindOf(const QString &name)
{
    return KindOfType(TypeOf(name));
}

// The first call for a kind paints it and later calls return a shared copy. Pixmaps need a running
// GUI application, so the first call has to come after that is created.
QIcon FileKindIcon(VFileKind kind)
{
    static QHash<int, QIcon> drawn;
    const auto found = drawn.constFind(int(kind));
    if (found != drawn.cend())
        return *found;
    QIcon icon;
    // Each size is painted separately instead of being scaled from the other, which keeps the
    // outlines sharp.
    icon.addPixmap(Picture(kind, 16));
    icon.addPixmap(Picture(kind, 32));
    drawn.insert(int(kind), icon);
    return icon;
}

QIcon FileTypeIconOrKind(const QString &name)
{
    const QMimeType type = TypeOf(name);
    // An unrecognised name skips the theme and ends as the Plain page.
    if (type.isValid() && !type.isDefault()) {
        QIcon icon = QIcon::fromTheme(type.iconName());
        // A theme may lack an icon for the exact type yet have one for its family, so the generic
        // name is the second try.
        if (icon.isNull())
            icon = QIcon::fromTheme(type.genericIconName());
        if (!icon.isNull())
            return icon;
    }
    return FileKindIcon(KindOfType(type));
}
