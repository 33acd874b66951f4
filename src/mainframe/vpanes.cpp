/*
 * Hosts one control in each pane of the main window and keeps the table of factories that make
 * these controls. A pane looks up its key once, in its constructor, so a factory has to be
 * registered before the pane is created. Commands reach the control only through the VPaneControl
 * interface; a widget without it is still shown, but the pane then reports each command as not
 * handled.
 */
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
    // A second registration for the same key replaces the first; panes already built keep their
    // control.
    Factories().Update([&](QHash<int, VPaneControlFactory> &factories) { factories.insert(paneKey, std::move(factory)); });
}

void VPaneControls::Clear()
{
    Factories().Set({});
}

VPaneControlFactory VPaneControls::Factory(int paneKey)
{
    // An unknown key gives an empty function, which callers test before calling.
    return Factories().Get().value(paneKey);
}

VPaneView::VPaneView(int paneKey, QWidget *parent)
    : QWidget(parent)
    , m_paneKey(paneKey)
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background, so paintEvent has to fill the whole rectangle of an
    // empty pane.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (const VPaneControlFactory factory = VPaneControls::Factory(paneKey))
        SetControl(factory(this));
}

VPaneControl *VPaneView::PaneControl() const
{
    // VPaneControl is not a QWidget, so the cast goes sideways to the widget's other base. It
    // gives null for an empty pane too.
    return dynamic_cast<VPaneControl *>(m_control.data());
}

void VPaneView::SetControl(QWidget *control)
{
    // Setting the same control again must stop here, or the delete below would destroy it.
    if (m_control == control)
        return;
    delete m_control;
    m_control = control;
    if (control) {
        control->setParent(this);
        control->setGeometry(rect());
        // setParent hides a widget, so it has to be shown again.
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
    // The control covers the whole pane while it is shown; a hidden one
    // (the folder tree's switch) leaves the pane empty.
    if (m_control && !m_control->isHidden())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    // A one-pixel outline reaches one pixel past its rectangle: at width 100 the right edge is
    // drawn at x = 99, just inside.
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
