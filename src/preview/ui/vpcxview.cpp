#include "vpcxview.h"

#include "vaskuser.h"
#include "vfilereader.h"
#include "vfileviewersteps.h"
#include "vpcxdecoder.h"
#include "vpreviewfiletypes.h"
#include "vpreviewtypes.h"

#include <QApplication>
#include <QPainter>

namespace {
// No picture the decoder takes needs a larger file: at most three bytes of
// colour per 32-bit pixel, and run-length coding adds at most a quarter.
constexpr qint64 kMaxPcxFileBytes = VPcxDecoder::kMaxPixelBytes;
} // namespace

PCXView::PCXView(QWidget *parent) : VScrollView(parent)
{
    setObjectName(QStringLiteral("PCXView"));
}

PCXView::~PCXView() = default;

void PCXView::Install()
{
    VPreviewTypes::SetViewerFactory(kPreviewPcx, [](QWidget *parent) -> QWidget * { return new PCXView(parent); });
}

int PCXView::ShowItem(int flags, const VDocumentRecord *record)
{
    const bool ownType = record && VPreviewFileTypes::IsPcxViewFile(record->GetExtension());
    if (ownType)
        m_shownRecord = *record;
    QString path;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool fetched = FetchForShowing(flags, record, ownType, VFileViewerSteps::kOnResult, path);
    if (fetched)
        LoadPcx(path);
    QApplication::restoreOverrideCursor();
    return fetched ? 1 : 0;
}

void PCXView::Clear()
{
    m_image = QImage();
    VScrollView::Clear();
}

const VDocumentRecord *PCXView::GetShownRecord() const
{
    return m_image.isNull() ? nullptr : &m_shownRecord;
}

QSize PCXView::GetDocSize() const
{
    return {m_size.width() + kMarginX, m_size.height() + kMarginY};
}

bool PCXView::LoadPcx(const QString &path)
{
    m_image = QImage();
    // The decoder refuses a header whose sizes the data cannot back, so no
    // file needs more than its own length here; the bound keeps a file that
    // could be no picture at all out of memory.
    QString refusal;
    const VReadResult read = VFileViewerSteps::ReadDocumentFile(path, kMaxPcxFileBytes, &refusal);
    if (!refusal.isEmpty()) {
        VFileViewerSteps::ReportRefusal(refusal);
        UpdateScrollSizes();
        viewport()->update();
        return false;
    }
    if (read.outcome == VReadResult::NotRegular || read.outcome == VReadResult::TooLarge) {
        VFileViewerSteps::ReportReadFailure(path, read);
        UpdateScrollSizes();
        viewport()->update();
        return false;
    }
    if (!read.Ok()) {
        AskUser(VPcxDecoder::OpenFailedText(), QString(), VMB::Ok | VMB::IconExclamation);
        return false;
    }
    const QByteArray &bytes = read.bytes;
    const VPcxDecoder::Outcome outcome = VPcxDecoder::Decode(bytes);
    for (const QString &text : outcome.statusTexts)
        VFileViewerSteps::SetStatusText(text);
    VPcxDecoder::Header header;
    if (VPcxDecoder::ReadHeader(bytes, &header) && header.xMax >= header.xMin && header.yMax >= header.yMin)
        m_size = QSize(header.Width(), header.Height());
    switch (outcome.result) {
    case VPcxDecoder::Result::Decoded: m_image = outcome.image; break;
    case VPcxDecoder::Result::NoMemory:
        AskUser(VPcxDecoder::NoMemoryText(), QString(), VMB::Ok | VMB::IconExclamation);
        break;
    case VPcxDecoder::Result::NoPixelMemory:
        AskUser(VPcxDecoder::NoPixelMemoryText(), QString(), VMB::Ok | VMB::IconExclamation);
        break;
    case VPcxDecoder::Result::Refused: break;
    }
    UpdateScrollSizes();
    viewport()->update();
    return !m_image.isNull();
}

void PCXView::DrawPicture(QPainter &painter, const QPoint &origin)
{
    if (!m_image.isNull())
        painter.drawImage(origin, m_image);
}
