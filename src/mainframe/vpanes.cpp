#include "vpanes.h"

#include "cmainframe.h"
#include "vclientmessages.h"
#include "vdocumentrecord.h"
#include "vhooks.h"

#include <QFocusEvent>
#include <QHash>
#include <QPainter>

namespace {

VHookSlot<QHash<int, VPaneControlFactory>> &Factories()
{
    static VHookSlot<QHash<int, VPaneControlFactory>> slot;
    return slot;
}

} // namespace

void VPaneControls::Register(int paneKey, VPaneControlFactory factory)
{
    Factories().Update([&](QHash<int, VPaneControlFactory> &factories) { factories.insert(paneKey, std::move(factory)); });
}

void VPaneControls::Clear()
{
    Factories().Set({});
}

VPaneControlFactory VPaneControls::Factory(int paneKey)
{
    return Factories().Get().value(paneKey);
}

VPaneView::VPaneView(int paneKey, QWidget *parent)
    : QWidget(parent)
    , m_paneKey(paneKey)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (const VPaneControlFactory factory = VPaneControls::Factory(paneKey))
        SetControl(factory(this));
}

VPaneControl *VPaneView::PaneControl() const
{
    return dynamic_cast<VPaneControl *>(m_control.data());
}

void VPaneView::SetControl(QWidget *control)
{
    if (m_control == control)
        return;
    delete m_control;
    m_control = control;
    if (control) {
        control->setParent(this);
        control->setGeometry(rect());
        control->show();
        setFocusProxy(control);
    }
    update();
}

bool VPaneView::OnCmdMsg(int commandId)
{
    VPaneControl *control = PaneControl();
    return control && control->OnCmdMsg(commandId);
}

int VPaneView::OnUpdateCmd(int commandId)
{
    VPaneControl *control = PaneControl();
    return control ? control->OnUpdateCmd(commandId) : -1;
}

void VPaneView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_control)
        m_control->setGeometry(rect());
}

void VPaneView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (m_control)
        m_control->setFocus(event->reason());
}

// Only an empty pane paints: a control covers the whole view.
void VPaneView::paintEvent(QPaintEvent *)
{
    if (m_control)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

LeftView::LeftView(QWidget *parent)
    : VPaneView(kPaneLeftView, parent)
{
}

void LeftView::AttachToFrame(CMainFrame *frame)
{
    if (VPaneControl *control = PaneControl())
        control->AttachToFrame(frame);
}

RightView::RightView(QWidget *parent)
    : VPaneView(kPaneRightView, parent)
{
}

VPlainPreviewViewer::VPlainPreviewViewer(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
}

VLResult VPlainPreviewViewer::HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam)
{
    if (id == RWM_MAINFRM_TO_3D_EYE_LIST_ITEMSELCHANGED) {
        if (wParam == 0x1000 && lParam == 0)
            return 1; // being replaced by another viewer
        const auto *record = reinterpret_cast<const VDocumentRecord *>(lParam);
        setPlainText(record ? record->GetName() + record->GetExtension() : QString());
        return 1;
    }
    if (id == RWM_MAINFRM_TO_RTF_EYE_SHOW_3DIRI_ERROR) {
        // The failing viewer's own text belongs to the real viewers; the stand-in
        // only clears what it showed.
        clear();
        return 1;
    }
    return 0;
}
