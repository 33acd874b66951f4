#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSizeF>

#include <memory>

class QIODevice;
class QPrinter;
class VPdfDocument;
struct VReadResult;

// PDF files in the HTML viewer's pane, rendered page by page by the PDF
// module (vpdfengine.h): the pages one under the other, fitted to the
// pane's width, only the visible ones rendered.
class VPdfView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit VPdfView(QWidget *parent = nullptr);
    ~VPdfView() override;

    // False (and an empty view) when the file is no PDF that can be read or
    // is locked with a password. When the PDF module cannot be loaded the
    // view says so in place of the pages (Message()), and that is shown.
    // why tells a file that was not opened at all: not a regular file, or
    // refused by the system.
    bool Load(const QString &path, VReadResult *why = nullptr);
    // The same for a file already opened (a document's copy, opened inside
    // its folder): its bytes are read from it alone.
    bool Load(std::unique_ptr<QIODevice> file);
    QString Message() const { return m_message; }
    void Clear();
    int PageCount() const { return int(m_pageSizes.size()); }
    // A page rendered at the given width in pixels.
    QImage RenderPage(int page, int width) const;
    void PrintTo(QPrinter *printer);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int PageWidth() const;
    int PageHeight(int page) const;
    void UpdateScrollSizes();

    std::unique_ptr<VPdfDocument> m_document;
    QString m_message;
    QList<QSizeF> m_pageSizes; // points
    mutable QHash<int, QImage> m_rendered;
    int m_renderedWidth = 0;
};
