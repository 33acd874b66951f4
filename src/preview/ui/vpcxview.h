#pragma once

#include "vscrollview.h"

#include <QImage>

// Viewer kind 3 of the preview pane: PCX pictures through our own decoder.
// Problems met while decoding go to the status bar.
class PCXView : public VScrollView
{
    Q_OBJECT
public:
    explicit PCXView(QWidget *parent = nullptr);
    ~PCXView() override;

    static void Install();

    int ShowItem(int flags, const VDocumentRecord *record) override;
    void Clear() override;
    const VDocumentRecord *GetShownRecord() const override;
    QSize GetDocSize() const override;
    QSize PictureSize() const override { return m_image.isNull() ? QSize() : m_size; }

    bool LoadPcx(const QString &path);
    const QImage &Image() const { return m_image; }

protected:
    void DrawPicture(QPainter &painter, const QPoint &origin) override;

private:
    QImage m_image;
    QSize m_size{1, 1};
};
