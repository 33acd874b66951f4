// The module tessivo-pdf: PDF pages read and rendered with Poppler. A PDF
// file is outside input; Poppler parses it and nothing in it runs.
#include "vmodules.h"
#include "vpdfengine.h"

#include <poppler-qt6.h>

namespace {

class PopplerDocument final : public VPdfDocument
{
public:
    PopplerDocument(std::unique_ptr<QIODevice> file, std::unique_ptr<Poppler::Document> document)
        : m_file(std::move(file)), m_document(std::move(document))
    {
    }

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
    // Poppler reads from the file for as long as the document lives, so the
    // file goes after it.
    std::unique_ptr<QIODevice> m_file;
    std::unique_ptr<Poppler::Document> m_document;
};

class PopplerEngine final : public VPdfEngine
{
public:
    std::unique_ptr<VPdfDocument> Open(std::unique_ptr<QIODevice> file) override
    {
        if (!file)
            return nullptr;
        std::unique_ptr<Poppler::Document> document = Poppler::Document::load(file.get());
        if (!document || document->isLocked())
            return nullptr;
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
        return std::make_unique<PopplerDocument>(std::move(file), std::move(document));
    }
};

} // namespace

TESSIVO_MODULE_ENTRY(VPdfEngine, PopplerEngine)
