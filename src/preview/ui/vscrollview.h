#pragma once

#include "vdocumentrecord.h"
#include "vfileviewersteps.h"
#include "vpanes.h"
#include "vwindowmessages.h"

#include <QAbstractScrollArea>
#include <QPoint>

class QPrinter;

// The base of the preview pane's picture viewers: a scrolling view that
// holds a copy of the record it shows, sizes its scroll area from the
// picture plus a margin of 10 by 15 pixels, centres a small picture, lets
// the user drag a large one, opens the shown document on a double click,
// moves the focus on Tab, and prints.
class VScrollView : public QAbstractScrollArea, public VMessageTarget, public VPaneControl
{
    Q_OBJECT
public:
    static constexpr int kMarginX = 10;
    static constexpr int kMarginY = 15;

    explicit VScrollView(QWidget *parent = nullptr);
    ~VScrollView() override;

    // The picture's top-left corner in the scroll area: at the margin, or
    // centred when the picture leaves room for it.
    static QPoint PictureOrigin(QSize picture, QSize client);

    virtual int ShowItem(int flags, const VDocumentRecord *record);
    virtual void Clear();
    // The shown record while a picture is loaded, else null.
    virtual const VDocumentRecord *GetShownRecord() const { return nullptr; }
    virtual QSize GetDocSize() const { return {}; }
    // The picture's size; empty when there is none.
    virtual QSize PictureSize() const { return {}; }

    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override;
    bool OnCmdMsg(int commandId) override;
    int OnUpdateCmd(int commandId) override;

    // Draws on a printer page.
    virtual void PrintTo(QPrinter *printer);
    void Print();
    void PrintPreview();
    // Scroll sizes from GetDocSize.
    void UpdateScrollSizes();
    QPoint ScrollPosition() const;
    bool IsDragging() const { return m_dragging; }

protected:
    // The start of showing a document: a record of another type clears the
    // view and tells the pane (no record tells it only without flag 0x1000);
    // otherwise the file is fetched with the failure mode given, and a
    // failed fetch clears the view. True with the file's path.
    bool FetchForShowing(int flags, const VDocumentRecord *record, bool ownType,
                         VFileViewerSteps::FailureReport failureMode, QString &path);
    // Draws the picture with its top-left corner at origin (scroll area
    // coordinates, already translated).
    virtual void DrawPicture(QPainter &painter, const QPoint &origin) = 0;

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool focusNextPrevChild(bool next) override;

    VDocumentRecord m_shownRecord;

private:
    QPoint m_dragAnchor;
    bool m_dragX = false;
    bool m_dragY = false;
    bool m_dragging = false;
};
