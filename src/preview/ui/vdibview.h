#pragma once

#include "vscrollview.h"

#include <QByteArray>
#include <QImage>

// Viewer kind 2 of the preview pane: BMP files, held as a packed bitmap that
// passed the validating parser; copies it to and pastes it from the
// clipboard as an image.
class CDibView : public VScrollView
{
    Q_OBJECT
public:
    static constexpr int kCommandCopy = 57634;
    static constexpr int kCommandPaste = 57637;

    explicit CDibView(QWidget *parent = nullptr);
    ~CDibView() override;

    // The factory and subscription of the preview pane.
    static void Install();

    int ShowItem(int flags, const VDocumentRecord *record) override;
    void Clear() override;
    const VDocumentRecord *GetShownRecord() const override;
    QSize GetDocSize() const override;
    QSize PictureSize() const override { return m_image.isNull() ? QSize() : m_size; }
    bool OnCmdMsg(int commandId) override;
    int OnUpdateCmd(int commandId) override;
    void PrintTo(QPrinter *printer) override;

    // The page rectangle a picture is printed into: the page width from the
    // margin on, the height in proportion, corrected for unequal resolutions.
    static QRect PrintDestination(QSize picture, int pageWidth, int dpiX, int dpiY);

    bool LoadBmpFile(const QString &path);
    bool Copy();
    bool Paste();
    // The pasted bitmap's packed block (empty for a file's picture).
    const QByteArray &Dib() const { return m_dib; }
    const QImage &Image() const { return m_image; }
    const QString &LocalPath() const { return m_localPath; }

protected:
    void DrawPicture(QPainter &painter, const QPoint &origin) override;
    // Ctrl+C and Ctrl+V: the copy and paste commands.
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool PrepareDib();

    QByteArray m_dib;
    QImage m_image;
    QSize m_size{1, 1};
    QString m_localPath;
};
