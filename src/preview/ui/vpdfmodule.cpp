// The module tessivo-pdf: PDF pages read and rendered with Poppler. A PDF
// file is outside input; Poppler parses it and nothing in it runs.
#include "vmodules.h"
#include "vpdfengine.h"

#include <poppler-qt6.h>

namespace {

class PopplerDocument final : public VPdfDocument
{
public:
    explicit PopplerDocument(std::unique_ptr<Poppler::Document> document) : m_document(std::move(document)) {}

    int PageCount() const override { return m_document->numPages(); }
    QSizeF PageSize(int page) const override
    {
        const std::unique_ptr<Poppler::Page> p = m_document->page(page);
        return p ? p->pageSizeF() : QSizeF(595, 842);
    }
    QImage RenderPage(int page, double dpi) const override
    {
        const std::unique_ptr<Poppler::Page> p = m_document->page(page);
        return p ? p->renderToImage(dpi, dpi) : QImage();
    }

private:
    std::unique_ptr<Poppler::Document> m_document;
};

class PopplerEngine final : public VPdfEngine
{
public:
    std::unique_ptr<VPdfDocument> Open(const QString &path) override
    {
        std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
        if (!document || document->isLocked())
            return nullptr;
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
        return std::make_unique<PopplerDocument>(std::move(document));
    }
};

} // namespace

TESSIVO_MODULE_ENTRY(VPdfEngine, PopplerEngine)
