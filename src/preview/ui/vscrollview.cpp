/*
 * Scrolls, centres, drags and prints a picture that a derived viewer supplies through GetDocSize,
 * PictureSize and DrawPicture. Window messages and commands enter through HandleWindowMessage,
 * OnCmdMsg and OnUpdateCmd, and reach the viewer's own ShowItem and the print methods. Screen and
 * printer output share DrawPicture, with the corner worked out by PictureOrigin. The scroll bars
 * hold the scroll position. Their ranges are renewed here only in Clear and on a resize, so a
 * viewer that loads a new picture has to call UpdateScrollSizes itself.
 */
#include "vscrollview.h"

#include "vclientmessages.h"
#include "vdocumentrecord.h"
#include "vfileviewersteps.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>

namespace {
constexpr int kCommandPrint = 57607;
constexpr int kCommandPrintPreview = 57609;
} // namespace

VScrollView::VScrollView(QWidget *parent) : QAbstractScrollArea(parent)
{
    m_shownRecord.SetHDoc(-1);
    // Strong focus lets both Tab and a click focus the view; focusNextPrevChild depends on it
    // having the focus.
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    // The viewport is filled before painting, so paintEvent can return early and still leave an
    // empty pane.
    viewport()->setAutoFillBackground(true);
}

VScrollView::~VScrollView() = default;

// Works out each axis by itself. In a client 400 wide, a picture 200 wide is below 390 and starts
// at (400 - 200) / 2 = 100; one 390 wide or more starts at the margin, 10.
QPoint VScrollView::PictureOrigin(QSize picture, QSize client)
{
    const int x = picture.width() < client.width() - kMarginX ? (client.width() - picture.width()) / 2 : kMarginX;
    const int y = picture.height() < client.height() - kMarginY ? (client.height() - picture.height()) / 2 : kMarginY;
    return {x, y};
}

int VScrollView::ShowItem(int, const VDocumentRecord *)
{
    return 1;
}

// Has no picture of its own to drop. An override must forget its picture before calling this,
// because the ranges come from GetDocSize.
void VScrollView::Clear()
{
    UpdateScrollSizes();
    viewport()->update();
}

VLResult VScrollView::HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam)
{
    if (const auto selected = ReadMessage<&RWM_MAINFRM_TO_3D_EYE_LIST_ITEMSELCHANGED>(id, wParam, lParam))
        return ShowItem(selected->wParam, selected->lParam);
    return 0;
}

// True means the command was taken, even when the user cancels the print dialog.
bool VScrollView::OnCmdMsg(int commandId)
{
    if (commandId == kCommandPrint) {
        Print();
        return true;
    }
    if (commandId == kCommandPrintPreview) {
        PrintPreview();
        return true;
    }
    return false;
}

// Gives 1 for enabled, 0 for disabled because there is no picture, and -1 for a command this view
// does not know.
int VScrollView::OnUpdateCmd(int commandId)
{
    if (commandId == kCommandPrint || commandId == kCommandPrintPreview)
        return PictureSize().isEmpty() ? 0 : 1;
    return -1;
}

void VScrollView::UpdateScrollSizes()
{
    const QSize doc = GetDocSize();
    const QSize client = viewport()->size();
    // A document 1000 wide in a client 400 wide gives the range 0 to 600. A smaller document gives
    // 0 to 0, and Qt pulls the current value into the new range.
    horizontalScrollBar()->setRange(0, qMax(0, doc.width() - client.width()));
    verticalScrollBar()->setRange(0, qMax(0, doc.height() - client.height()));
    horizontalScrollBar()->setPageStep(client.width());
    verticalScrollBar()->setPageStep(client.height());
    horizontalScrollBar()->setSingleStep(qMax(1, client.width() / 10));
    verticalScrollBar()->setSingleStep(qMax(1, client.height() / 10));
}

QPoint VScrollView::ScrollPosition() const
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void VScrollView::paintEvent(QPaintEvent *)
{
    if (PictureSize().isEmpty())
        return;
    QPainter painter(viewport());
    // DrawPicture works in scroll area coordinates, so the painter is moved back by the scroll
    // position first.
    painter.translate(-ScrollPosition());
    DrawPicture(painter, PictureOrigin(PictureSize(), viewport()->size()));
}

void VScrollView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollSizes();
}

void VScrollView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const QSize doc = GetDocSize();
        const QSize client = viewport()->size();
        m_dragX = doc.width() > client.width() - kMarginX;
        m_dragY = doc.height() > client.height() - kMarginY;
        if (m_dragX || m_dragY) {
            // The anchor is the grabbed point in scroll area coordinates. Pressed at 50 with the
            // bar at 100 it is 150; moving the mouse to 30 then sets the bar to 120, so the point
            // stays under the cursor.
            m_dragAnchor = event->position().toPoint() + ScrollPosition();
            m_dragging = true;
            viewport()->setCursor(Qt::SizeAllCursor);
        }
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void VScrollView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging) {
        const QPoint to = m_dragAnchor - event->position().toPoint();
        if (m_dragX)
            horizontalScrollBar()->setValue(to.x());
        if (m_dragY)
            verticalScrollBar()->setValue(to.y());
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void VScrollView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragging) {
        m_dragging = false;
        viewport()->unsetCursor();
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void VScrollView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (const VDocumentRecord *record = GetShownRecord())
        VFileViewerSteps::OpenShownDocument(*record);
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

// Posts the Tab notice first and then still lets Qt move the focus; the direction is not passed
// on.
bool VScrollView::focusNextPrevChild(bool next)
{
    VFileViewerSteps::PostTabPressed(this);
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void VScrollView::PrintTo(QPrinter *printer)
{
    QPainter painter(printer);
    DrawPicture(painter, PictureOrigin(PictureSize(), viewport()->size()));
}

void VScrollView::Print()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        PrintTo(&printer);
}

void VScrollView::PrintPreview()
{
    QPrintPreviewDialog dialog(this);
    // The preview asks for its pages again whenever it needs them, so drawing hangs on the signal
    // and not on one call.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *printer) { PrintTo(printer); });
    dialog.exec();
}

// On false the view is already cleared and the caller has nothing left to undo; only on true may
// it go on to load the file at path.
bool VScrollView::FetchForShowing(int flags, const VDocumentRecord *record, bool ownType,
                                  VFileViewerSteps::FailureReport failureMode, QString &path)
{
    if (!record || !ownType) {
        Clear();
        if (record || !(flags & 0x1000))
            VFileViewerSteps::PostWrongFileType();
        return false;
    }
    if (VFileViewerSteps::FetchFile(*record, flags, 0, failureMode, &path))
        return true;
    Clear();
    return false;
}
