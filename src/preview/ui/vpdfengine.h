#pragma once

#include <QIODevice>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <memory>

// The pages of one PDF file, read by the module tessivo-pdf (vmodules.h)
// with Poppler.
class VPdfDocument
{
public:
    virtual ~VPdfDocument() = default;
    virtual int PageCount() const = 0;
    // In points; a default size when the page cannot be read.
    virtual QSizeF PageSize(int page) const = 0;
    // Null when the page cannot be rendered.
    virtual QImage RenderPage(int page, double dpi) const = 0;
};

class VPdfEngine
{
public:
    static constexpr char kModuleName[] = "tessivo-pdf";
    static constexpr int kInterfaceVersion = 2;

    virtual ~VPdfEngine() = default;
    // The pages of a file the caller opened (the document keeps it and reads
    // its pages from it as they are shown); nullptr when it is no PDF that
    // can be read or is locked with a password. The engine never opens a
    // file by name: the caller has made sure it is a regular file.
    virtual std::unique_ptr<VPdfDocument> Open(std::unique_ptr<QIODevice> file) = 0;
};
