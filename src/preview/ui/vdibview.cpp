/*
 * Shows a BMP file or an image pasted from the clipboard in a scrolling pane, and copies and
 * prints what it shows. A selection goes through ShowItem, which gets a local path and hands it to
 * LoadBmpFile; a paste goes through m_dib and PrepareDib instead. Both end in m_image, from which
 * drawing, printing and copying work, and a null m_image means that no picture is shown. m_size
 * has to be set along with m_image before UpdateScrollSizes is called, since GetDocSize is
 * computed from it.
 */
#include "vdibview.h"

#include "vaskuser.h"
#include "vdib.h"
#include "vfilereader.h"
#include "vmarkuptext.h"
#include "vfileviewersteps.h"
#include "vpreviewfiletypes.h"
#include "vpreviewtypes.h"

#include <QApplication>
#include <QClipboard>
#include <QLoggingCategory>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>

#include <cstring>

Q_LOGGING_CATEGORY(lcPictures, "tessivo.preview", QtWarningMsg)

CDibView::CDibView(QWidget *parent) : VScrollView(parent)
{
    setObjectName(QStringLiteral("CDibView"));
}

CDibView::~CDibView() = default;

void CDibView::Install()
{
    VPreviewTypes::SetViewerFactory(kPreviewBitmap, [](QWidget *parent) -> QWidget * { return new CDibView(parent); });
}

// Returns 1 as soon as there is a local path, even when the file then turns out to be unreadable:
// LoadBmpFile has told the user by itself, so its result is not passed on.
int CDibView::ShowItem(int flags, const VDocumentRecord *record)
{
    const bool ownType = record && VPreviewFileTypes::IsDibViewFile(record->GetExtension());
    if (ownType)
        m_shownRecord = *record;
    QString path;
    // Override cursors stack, so this one is taken off again before LoadBmpFile sets its own and
    // may open a message box.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool fetched = FetchForShowing(flags, record, ownType, VFileViewerSteps::kFailedOrStatus, path);
    QApplication::restoreOverrideCursor();
    if (!fetched)
        return 0;
    m_localPath = path;
    LoadBmpFile(path);
    return 1;
}

void CDibView::Clear()
{
    m_dib.clear();
    m_image = QImage();
    m_size = QSize(1, 1);
    VScrollView::Clear();
}

const VDocumentRecord *CDibView::GetShownRecord() const
{
    return m_image.isNull() ? nullptr : &m_shownRecord;
}

QSize CDibView::GetDocSize() const
{
    return m_image.isNull() ? QSize() : QSize(m_size.width() + kMarginX, m_size.height() + kMarginY);
}

// The read limit is the largest pixel block plus 2 MiB, which leaves room for the parts of the
// file that are not pixels.
bool CDibView::LoadBmpFile(const QString &path)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString refusal;
    const VReadResult read =
        VFileViewerSteps::ReadDocumentFile(path, VPackedDib::kMaxPixelBytes + 2 * 1024 * 1024, &refusal);
    QApplication::restoreOverrideCursor();
    // The old picture goes before the outcome is examined, so a file that cannot be shown leaves
    // an empty pane and not the previous document's picture.
    Clear();
    // A refusal comes with the outcome Failed as well, so it must be tested first or the general
    // "Failed to open document." box would hide the reason.
    if (!refusal.isEmpty()) {
        VFileViewerSteps::ReportRefusal(refusal);
        return false;
    }
    if (read.outcome == VReadResult::NotRegular) {
        VFileViewerSteps::ReportReadFailure(path, read);
        return false;
    }
    if (read.outcome == VReadResult::Failed) {
        AskUser(QStringLiteral("Failed to open document."), QString(), VMB::Ok | VMB::IconExclamation);
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // NotRegular and Failed have returned above, so an outcome that is not Ok here is a file over
    // the limit.
    QString why = read.Ok() ? QString() : QStringLiteral("larger than any bitmap");
    bool topDown = false;
    // The picture is read straight into the image it is drawn from; its
    // packed block is made only when the clipboard asks for it.
    m_image = read.Ok() ? VPackedDib::ReadBmpImage(read.bytes, &why, &topDown) : QImage();
    QApplication::restoreOverrideCursor();
    // Tested ahead of the null image, so that a top-down bitmap gets its own message whatever the
    // reader returned for it.
    if (topDown) {
        m_image = QImage();
        AskUser(QStringLiteral("Слишком большой размер DIB"), QString(), VMB::Ok | VMB::IconAsterisk);
        return false;
    }
    if (m_image.isNull()) {
        // The category starts at warning level, so this line appears only when info messages are
        // switched on for it.
        qCInfo(lcPictures) << "BMP refused:" << path << why;
        AskUser(QStringLiteral("Не могу загрузить как BMP файл: {b}%1{n}!").arg(EscapeMarkup(path)), QString(),
                VMB::Ok | VMB::IconAsterisk);
        return false;
    }
    m_size = m_image.size();
    UpdateScrollSizes();
    viewport()->update();
    return true;
}

bool CDibView::PrepareDib()
{
    if (m_dib.isEmpty())
        return false;
    m_image = VPackedDib::ToImage(m_dib);
    if (m_image.isNull())
        return false;
    m_size = m_image.size();
    return true;
}

void CDibView::DrawPicture(QPainter &painter, const QPoint &origin)
{
    if (!m_image.isNull())
        painter.drawImage(origin, m_image);
}

// For a 200x100 picture on a page 1000 wide at 300x300 dpi, bottom is 100 * 1000 * 300 / (200 *
// 300) = 500; with dpiY at 600 it is 1000. The margins move only the left and top edges. An empty
// picture or a dpiX of 0 gives an empty rectangle and avoids a division by zero.
QRect CDibView::PrintDestination(QSize picture, int pageWidth, int dpiX, int dpiY)
{
    if (picture.isEmpty() || dpiX <= 0)
        return {};
    // Computed in double because the product can pass the range of int: 5000 * 10000 * 600 is
    // already 30 billion.
    const int bottom = int(double(picture.height()) * pageWidth * dpiY / (double(picture.width()) * dpiX));
    return QRect(QPoint(kMarginX, kMarginY), QPoint(pageWidth - 1, bottom - 1));
}

void CDibView::PrintTo(QPrinter *printer)
{
    if (m_image.isNull())
        return;
    QPainter painter(printer);
    const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
    painter.drawImage(PrintDestination(m_size, page.width(), printer->logicalDpiX(), printer->logicalDpiY()),
                      m_image);
}

bool CDibView::Copy()
{
    if (m_image.isNull())
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::clipboard()->setImage(m_image);
    QApplication::restoreOverrideCursor();
    return true;
}

namespace {

// A clipboard image as a 24-bit packed bitmap.
QByteArray PackedFromImage(const QImage &image)
{
    VDib dib;
    if (image.isNull() || !dib.Create(image.width(), image.height(), 24))
        return {};
    // BGR888 has the byte order of 24-bit bitmap rows. Rows are copied singly and without their
    // padding: at width 5 a QImage line takes 16 bytes, of which 15 are pixels.
    const QImage rgb = image.convertToFormat(QImage::Format_BGR888);
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(dib.RowPointer(y), rgb.constScanLine(y), size_t(rgb.width()) * 3);
    return dib.ToGlobal();
}

} // namespace

bool CDibView::Paste()
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasImage())
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QByteArray packed = PackedFromImage(qvariant_cast<QImage>(data->imageData()));
    QApplication::restoreOverrideCursor();
    // Checked before m_dib is replaced, so a clipboard image that cannot be packed leaves the
    // present picture alone.
    if (packed.isEmpty() || !VPackedDib::Check(packed))
        return false;
    m_dib = packed;
    if (!PrepareDib()) {
        m_dib.clear();
        return false;
    }
    UpdateScrollSizes();
    viewport()->update();
    return true;
}

void CDibView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        OnCmdMsg(kCommandCopy);
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        OnCmdMsg(kCommandPaste);
        event->accept();
        return;
    }
    VScrollView::keyPressEvent(event);
}

bool CDibView::OnCmdMsg(int commandId)
{
    // The command counts as handled even when there was nothing to copy, so it does not go on to
    // the base class; paste does the same.
    if (commandId == kCommandCopy)
        return Copy() || true;
    if (commandId == kCommandPaste)
        return Paste() || true;
    return VScrollView::OnCmdMsg(commandId);
}

int CDibView::OnUpdateCmd(int commandId)
{
    if (commandId == kCommandCopy)
        return m_image.isNull() ? 0 : 1;
    if (commandId == kCommandPaste) {
        const QMimeData *data = QApplication::clipboard()->mimeData();
        return data && data->hasImage() ? 1 : 0;
    }
    return VScrollView::OnUpdateCmd(commandId);
}
