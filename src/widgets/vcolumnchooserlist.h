#pragma once

#include <QListWidget>
#include <QPointer>

class VReportColumnHost;

// The list of the columns a report control defines but does not show. An
// entry dragged onto the list's header shows its column at the gap the
// header's drop marker points at.
class VColumnChooserList : public QListWidget
{
    Q_OBJECT
public:
    explicit VColumnChooserList(QWidget *parent = nullptr);
    ~VColumnChooserList() override;

    // Attaches (or detaches with none) and empties the list.
    void SetReportCtrl(VReportColumnHost *report);
    // The list served; none once its window is gone.
    VReportColumnHost *ReportCtrl() const { return m_reportWindow ? m_report : nullptr; }
    void Fill();
    // Whether a hidden column may be listed.
    virtual bool CanList(int column) const;

    // The drag, as the list's mouse drives it (screen points).
    bool BeginDrag(const QPoint &globalPoint);
    void Dragging(const QPoint &globalPoint);
    void CancelDrag();
    void Dropped(const QPoint &globalPoint);
    bool IsDragging() const { return m_dragWnd != nullptr; }
    int DropPosition() const { return m_dropPosition; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void CentreDragPicture(const QPoint &globalPoint);

    VReportColumnHost *m_report = nullptr;
    QPointer<QWidget> m_reportWindow;
    int m_dragColumn = -1;
    QRect m_chooserRect;
    QRect m_headerRect;
    QWidget *m_dragWnd = nullptr; // the column's floating picture
    int m_dropPosition = -1;
};
