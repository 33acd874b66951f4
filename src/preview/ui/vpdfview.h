#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSizeF>

#include <memory>

namespace Poppler {
class Document;
}
class QPrinter;

// PDF files in the HTML viewer's pane, rendered page by page with Poppler:
// the pages one under the other, fitted to the pane's width, only the
// visible ones rendered. A PDF file is outside input; Poppler parses it and
// nothing in it runs.
class VPdfView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit VPdfView(QWidget *parent = nullptr);
    ~VPdfView() override;

    // False (and an empty view) when the file is no PDF Poppler can read or
    // is locked with a password.
    bool Load(const QString &path);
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

    std::unique_ptr<Poppler::Document> m_document;
    QList<QSizeF> m_pageSizes; // points
    mutable QHash<int, QImage> m_rendered;
    int m_renderedWidth = 0;
};
