/*
 * Shows a PDF as one vertical strip of pages scaled to the viewport width. Loading asks the engine
 * for a document and copies its page sizes; the scroll range and the page positions are worked out
 * from those sizes alone. Painting walks the same layout, renders pages as they come into sight
 * and keeps the images by page number for one width. Printing renders afresh at the printer's
 * width and leaves the kept images alone.
 */
#include "vpdfview.h"

#include "vfilereader.h"
#include "vmodules.h"
#include "vpdfengine.h"

#include <QFile>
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

bool VPdfView::Load(const QString &path, VReadResult *why)
{
    Clear();
    VReadResult scratch;
    VReadResult &read = why ? *why : scratch;
    std::unique_ptr<QFile> file = VFileReader::OpenRegularFile(path, &read);
    if (!file)
        return false;
    return Load(std::move(file));
}

bool VPdfView::Load(std::unique_ptr<QIODevice> file)
{
    Clear();
    if (!file)
        return false;
    VPdfEngine *engine = LoadModule<VPdfEngine>();
    if (!engine) {
        // Without the engine there are no pages to lay out, so the message takes their place and
        // the result is still true: the view has something to show.
        m_message = ModuleUnavailableText<VPdfEngine>();
        viewport()->update();
        return true;
    }
    std::unique_ptr<VPdfDocument> document = engine->Open(std::move(file));
    if (!document)
        return false;
    // Sizes are copied before the document is taken over, so resizing and scrolling never have to
    // ask it for a page.
    for (int i = 0; i < document->PageCount(); ++i)
        m_pageSizes.append(document->PageSize(i));
    m_document = std::move(document);
    UpdateScrollSizes();
    viewport()->update();
    return true;
}

void VPdfView::Clear()
{
    m_document.reset();
    m_message.clear();
    m_pageSizes.clear();
    // The images are keyed by page number alone, so any left here would appear as pages of the
    // next document.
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
    // A 595 x 842 point page at a width of 600 pixels becomes 849 high; a page without a width is
    // laid out as a square.
    return size.width() > 0 ? int(size.height() * PageWidth() / size.width()) : PageWidth();
}

QImage VPdfView::RenderPage(int page, int width) const
{
    if (!m_document || page < 0 || page >= PageCount())
        return {};
    const QSizeF size = m_pageSizes.value(page);
    if (size.width() <= 0)
        return {};
    // A point is 1/72 inch, so 600 pixels across 595 points asks for about 72.6 dpi.
    return m_document->RenderPage(page, 72.0 * width / size.width());
}

void VPdfView::UpdateScrollSizes()
{
    // This must add up as paintEvent does: three pages of 849 give 8 + 3 * 857 = 2579, which in a
    // viewport 600 high scrolls to 1979.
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
    if (!m_message.isEmpty()) {
        QPainter painter(viewport());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(viewport()->rect().adjusted(kGap, kGap, -kGap, -kGap),
                         Qt::AlignCenter | Qt::TextWordWrap, m_message);
        return;
    }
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
    // Only pages out of sight are dropped, so more than kKeptPages stay when that many are visible
    // at once.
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
        // The height follows the image's proportions; qMax avoids dividing by zero when the page
        // came back as a null image.
        painter.drawImage(QRect(0, 0, page.width(), page.width() * image.height() / qMax(1, image.width())), image);
    }
}
