#pragma once

#include "vtransparentbitmap.h"

#include <QIcon>
#include <QImage>
#include <QPushButton>
#include <QWidget>

// The push button of the program's dialogs: a small picture beside its
// caption, the picture's key colour replaced by the button face so that it
// blends in, a grey silhouette when disabled, and Enter clicking the focused
// button instead of the dialog's default one.
class VImageButton : public QPushButton
{
    Q_OBJECT
public:
    explicit VImageButton(QWidget *parent = nullptr);
    VImageButton(const QString &text, QWidget *parent = nullptr);

    // The picture, resized to width x height (0, 0: its own size); with map
    // set, pixels of the key colour become the button face. False when no
    // picture could be made (the button then shows its caption alone).
    bool SetBitmap(const QImage &image, int width, int height, QColor mapColour, bool map);
    bool SetBitmapAndRedraw(const QImage &image, int width, int height, QColor mapColour)
    {
        return SetBitmap(image, width, height, mapColour, true);
    }
    void SetIcon(const QIcon &icon, QSize size);
    QIcon Icon() const { return m_icon; }
    void SetTooltipText(const QString &text);
    void SetTooltipTextId(int stringId);
    // The gap between the edge and the content; answers the previous one.
    int SetMargin(int pixels);
    int Margin() const { return m_margin; }

    QImage NormalBitmap() const { return m_normal; }
    QImage DisabledBitmap() const { return m_disabled; }
    // Where the picture and the caption go for the current state.
    QRect ImageRect() const;
    QPoint CaptionOrigin() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool IsPressed() const { return isDown(); }
    QSize ImageSize() const;

    int m_margin = 0;
    int m_spacing = 2;
    QIcon m_icon;
    QSize m_iconSize;
    QImage m_normal;
    QImage m_disabled;
    bool m_imageLeft = true;
};

// A picture that paints itself with magenta left out, over the window's
// background. The picture is taken once, at the first paint.
class VPictureStatic : public QWidget
{
    Q_OBJECT
public:
    explicit VPictureStatic(QWidget *parent = nullptr);
    void SetImage(const QImage &image);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    VTransparentBitmap m_bitmap;
    QColor m_transparent{0xFF, 0x00, 0xFF};
};
