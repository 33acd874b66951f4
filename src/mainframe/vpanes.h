#pragma once

#include "vwindowmessages.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <functional>

class CMainFrame;
class VMainFrameInterface;

// Pane keys of the main window's layouts.
enum VPaneKey : int {
    kPaneLeftView = 1,   // folder tree
    kPaneRightView = 2,  // document list
    kPanePreview = 3,    // preview viewers
    kPaneAdminTree = 4,
    kPaneAdminList = 5,
};

// What the control hosted by a pane offers the main window: the commands it
// executes while its pane is the active one, and the frame hand-over of the
// first showing. Controls of later windows (folder tree, document list,
// administration views) implement it beside their widget class.
class VPaneControl
{
public:
    virtual ~VPaneControl() = default;
    // True when the control executed the command.
    virtual bool OnCmdMsg(int commandId)
    {
        Q_UNUSED(commandId);
        return false;
    }
    // The command's state when the control handles it: bit 0 enabled, bits 1
    // and 2 the check state; -1 when the control does not handle it.
    virtual int OnUpdateCmd(int commandId)
    {
        Q_UNUSED(commandId);
        return -1;
    }
    // Called once when the main window is first shown.
    virtual void AttachToFrame(VMainFrameInterface *frame) { Q_UNUSED(frame); }
    // The run is about to end without this window being destroyed: what the
    // user typed goes to its local file now.
    virtual void KeepUnsavedEdits() {}
};

// Makes the control of a pane; the control becomes a child of parent.
using VPaneControlFactory = std::function<QWidget *(QWidget *parent)>;

// The controls the panes host, registered at start-up by the windows that
// bring them. A pane without a registered control stays empty.
namespace VPaneControls {
void Register(int paneKey, VPaneControlFactory factory);
void Clear();
VPaneControlFactory Factory(int paneKey);
} // namespace VPaneControls

// A pane of the main window: a thin host that lets its one control fill it,
// gives the control the focus, and routes commands to the control only.
class VPaneView : public QWidget
{
    Q_OBJECT
public:
    VPaneView(int paneKey, QWidget *parent = nullptr);

    int PaneKey() const { return m_paneKey; }
    QWidget *Control() const { return m_control; }
    VPaneControl *PaneControl() const;
    // The control (taken over as child); replaces an earlier one.
    void SetControl(QWidget *control);

    bool OnCmdMsg(int commandId);
    int OnUpdateCmd(int commandId);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_paneKey;
    QPointer<QWidget> m_control;
};

// The folder-tree pane (key 1).
class LeftView : public VPaneView
{
    Q_OBJECT
public:
    explicit LeftView(QWidget *parent = nullptr);
    // Hands the frame to the tree, which subscribes at the hub.
    void AttachToFrame(CMainFrame *frame);
};

// The document-list pane (key 2).
class RightView : public VPaneView
{
    Q_OBJECT
public:
    explicit RightView(QWidget *parent = nullptr);
};

