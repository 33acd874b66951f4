/*
 * Paints a push button with a picture beside its caption, and a plain widget that shows a picture.
 * SetBitmap prepares two images ahead of painting, one for the normal look and one from which the
 * disabled silhouette is made; SetIcon replaces both by an icon. The button holds either the
 * images or an icon, and ImageSize, ImageRect and CaptionOrigin work out the layout from whichever
 * is set. paintEvent lets the style draw the bevel and puts picture, caption and focus frame on
 * top.
 */
#include "vimagebutton.h"

#include "vstringtable.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

// Compares red, green and blue only, so a key pixel matches whatever its alpha, and the
// replacement is opaque. The conversion to ARGB32 lets each pixel be read as one QRgb; the source
// image is not changed.
QImage MapColour(const QImage &source, QColor from, QColor to, bool map)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    if (!map)
        return image;
    const QRgb key = from.rgb() & 0xFFFFFF;
    const QRgb replacement = to.rgb();
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0xFFFFFF) == key)
                line[x] = replacement;
        }
    }
    return image;
}

// The disabled look: every pixel that is not white becomes the grey-text
// colour, white ones stay transparent.
QImage Silhouette(const QImage &disabled, QColor grey)
{
    // The rows are read as 32-bit pixels, which is the format MapColour hands out. Fully
    // transparent pixels stay transparent too.
    QImage image(disabled.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < disabled.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(disabled.constScanLine(y));
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < disabled.width(); ++x) {
            if ((in[x] & 0xFFFFFF) != 0xFFFFFF && qAlpha(in[x]) != 0)
                out[x] = grey.rgba();
        }
    }
    return image;
}

} // namespace

VImageButton::VImageButton(QWidget *parent)
    : QPushButton(parent)
{
}

VImageButton::VImageButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
}

bool VImageButton::SetBitmap(const QImage &image, int width, int height, QColor mapColour, bool map)
{
    // The old pictures go first, so a refused image leaves none of them behind.
    m_normal = QImage();
    m_disabled = QImage();
    if (image.isNull())
        return false;
    if (width == 0 && height == 0) {
        width = image.width();
        height = image.height();
    }
    const QColor face = palette().color(QPalette::Button);
    QImage normal = MapColour(image, mapColour, face, map);
    // The key colour becomes white here, because Silhouette leaves white pixels transparent; the
    // button colour would come out as a grey block.
    QImage disabled = MapColour(image, mapColour, Qt::white, map);
    if (normal.size() != QSize(width, height)) {
        // Fast scaling only repeats or drops pixels. Smoothing would mix white with its
        // neighbours, and Silhouette would paint those near-white edges grey.
        normal = normal.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        disabled = disabled.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    if (normal.isNull() || disabled.isNull())
        return false;
    m_normal = normal;
    m_disabled = disabled;
    // An icon takes precedence in ImageSize and in painting, so it has to go for the new picture
    // to show.
    m_icon = QIcon();
    update();
    return true;
}

void VImageButton::SetIcon(const QIcon &icon, QSize size)
{
    m_icon = icon;
    m_iconSize = size;
    m_normal = QImage();
    m_disabled = QImage();
    update();
}

void VImageButton::SetTooltipText(const QString &text)
{
    setToolTip(text);
}

void VImageButton::SetTooltipTextId(int stringId)
{
    setToolTip(LoadResString(stringId));
}

// The margin counts only while the button has both a picture and a caption; either one alone is
// centred without it.
int VImageButton::SetMargin(int pixels)
{
    const int previous = m_margin;
    m_margin = pixels;
    update();
    return previous;
}

QSize VImageButton::ImageSize() const
{
    if (!m_icon.isNull())
        return m_iconSize;
    return m_normal.isNull() ? QSize() : m_normal.size();
}

QRect VImageButton::ImageRect() const
{
    const QSize size = ImageSize();
    if (!size.isValid() || size.isEmpty())
        return {};
    const QRect client = rect();
    // Without a caption the picture is centred: 16 x 16 in an 86 x 24 button lands at 35, 4, and
    // at 36, 5 while pressed.
    const int x = text().isEmpty() ? (client.width() - size.width()) / 2 : client.left() + m_margin;
    const int y = (client.height() - size.height()) / 2;
    const int pressed = IsPressed() ? 1 : 0;
    return {x + pressed, y + pressed, size.width(), size.height()};
}

QPoint VImageButton::CaptionOrigin() const
{
    const QFontMetrics metrics(font());
    const QSize textSize = metrics.size(Qt::TextShowMnemonic, text());
    const QRect client = rect();
    const QSize image = ImageSize();
    int x;
    if (image.isValid() && !image.isEmpty()) {
        const int used = image.width() + m_spacing + m_margin;
        // The caption is centred in what the picture leaves free. With a width of 100, a picture
        // of 16, spacing 2, margin 4 and a text of 40, used is 22, rest 38 and x 41. A caption too
        // wide for the space starts right at used.
        const int rest = std::max(client.width() - used - textSize.width(), 0);
        x = used + rest / 2;
    } else {
        x = (client.width() - textSize.width()) / 2;
    }
    const int y = (client.height() - textSize.height()) / 2 - 1;
    const int pressed = IsPressed() ? 1 : 0;
    return {x + pressed, y + pressed};
}

void VImageButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Caption and picture are kept from the style, since they are painted below at the button's
    // own positions.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    const bool disabled = !isEnabled();
    const QRect imageRect = ImageRect();
    if (!imageRect.isEmpty()) {
        if (!m_icon.isNull())
            m_icon.paint(&painter, imageRect, Qt::AlignCenter, disabled ? QIcon::Disabled : QIcon::Normal);
        else if (disabled)
            painter.drawImage(imageRect.topLeft(), Silhouette(m_disabled, palette().color(QPalette::Disabled, QPalette::WindowText)));
        else
            painter.drawImage(imageRect.topLeft(), m_normal);
    }
    if (!text().isEmpty()) {
        const QFontMetrics metrics(font());
        const QSize textSize = metrics.size(Qt::TextShowMnemonic, text());
        painter.setPen(palette().color(disabled ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText));
        painter.drawText(QRect(CaptionOrigin(), textSize), Qt::TextShowMnemonic, text());
    }
    if (!disabled && hasFocus()) {
        const QRect r = rect();
        // A quarter of the shorter side, at most 3 pixels: 3 for a height of 24, 2 for a height of
        // 8, so the frame still fits a tiny button.
        const int inset = std::min(std::min(r.width(), r.height()) / 4, 3);
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = r.adjusted(inset, inset, -inset, -inset);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

void VImageButton::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // A held key clicks once. Its repeats are still accepted below, as otherwise they would
        // pass on to the dialog and could press its default button.
        if (!event->isAutoRepeat())
            click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

VPictureStatic::VPictureStatic(QWidget *parent)
    : QWidget(parent)
{
}

void VPictureStatic::SetImage(const QImage &image)
{
    m_image = image;
    update();
}

QSize VPictureStatic::sizeHint() const
{
    return m_image.isNull() ? QSize(16, 16) : m_image.size();
}

void VPictureStatic::paintEvent(QPaintEvent *)
{
    // Leaving here also keeps an empty image from being taken as the one picture m_bitmap holds.
    if (m_image.isNull())
        return;
    // The picture is copied once: a later image is not picked up.
    m_bitmap.SetFromImage(m_image);
    QPainter painter(this);
    m_bitmap.DrawTransparent(painter, 0, 0, m_transparent);
}
