#include "vpdfview.h"

#include <poppler-qt6.h>

#include <QPainter>
#include <QPrinter>
#include <QScrollBar>

namespace {
constexpr int kGap = 8;
// Rendered pages kept; the rest are rendered again when scrolled back to.
constexpr int kKeptPages = 8;
} // namespace

VPdfView::VPdfView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("VPdfView"));
    viewport()->setBackgroundRole(QPalette::Mid);
    viewport()->setAutoFillBackground(true);
}

VPdfView::~VPdfView() = default;

bool VPdfView::Load(const QString &path)
{
    Clear();
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document || document->isLocked())
        return false;
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    for (int i = 0; i < document->numPages(); ++i) {
        std::unique_ptr<Poppler::Page> page = document->page(i);
        m_pageSizes.append(page ? page->pageSizeF() : QSizeF(595, 842));
    }
    m_document = std::move(document);
    UpdateScrollSizes();
    viewport()->update();
    return true;
}

void VPdfView::Clear()
{
    m_document.reset();
    m_pageSizes.clear();
    m_rendered.clear();
    UpdateScrollSizes();
    viewport()->update();
}

int VPdfView::PageWidth() const
{
    return qMax(50, viewport()->width() - 2 * kGap);
}

int VPdfView::PageHeight(int page) const
{
    const QSizeF size = m_pageSizes.value(page);
    return size.width() > 0 ? int(size.height() * PageWidth() / size.width()) : PageWidth();
}

QImage VPdfView::RenderPage(int page, int width) const
{
    if (!m_document || page < 0 || page >= PageCount())
        return {};
    std::unique_ptr<Poppler::Page> p = m_document->page(page);
    const QSizeF size = m_pageSizes.value(page);
    if (!p || size.width() <= 0)
        return {};
    const double dpi = 72.0 * width / size.width();
    return p->renderToImage(dpi, dpi);
}

void VPdfView::UpdateScrollSizes()
{
    int total = kGap;
    for (int i = 0; i < PageCount(); ++i)
        total += PageHeight(i) + kGap;
    verticalScrollBar()->setRange(0, qMax(0, total - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
}

void VPdfView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollSizes();
}

void VPdfView::paintEvent(QPaintEvent *)
{
    if (!m_document)
        return;
    QPainter painter(viewport());
    const int width = PageWidth();
    if (width != m_renderedWidth) {
        m_rendered.clear();
        m_renderedWidth = width;
    }
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    int y = kGap;
    QList<int> visible;
    for (int i = 0; i < PageCount() && y < bottom; ++i) {
        const int height = PageHeight(i);
        if (y + height >= top) {
            visible.append(i);
            if (!m_rendered.contains(i))
                m_rendered.insert(i, RenderPage(i, width));
            const QRect target(kGap, y - top, width, height);
            painter.fillRect(target, Qt::white);
            painter.drawImage(target, m_rendered.value(i));
        }
        y += height + kGap;
    }
    for (auto it = m_rendered.begin(); it != m_rendered.end() && m_rendered.size() > kKeptPages;) {
        if (!visible.contains(it.key()))
            it = m_rendered.erase(it);
        else
            ++it;
    }
}

void VPdfView::PrintTo(QPrinter *printer)
{
    if (!m_document)
        return;
    QPainter painter(printer);
    for (int i = 0; i < PageCount(); ++i) {
        if (i > 0)
            printer->newPage();
        const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
        const QImage image = RenderPage(i, page.width());
        painter.drawImage(QRect(0, 0, page.width(), page.width() * image.height() / qMax(1, image.width())), image);
    }
}
