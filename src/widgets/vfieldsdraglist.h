#pragma once

#include <QListWidget>

// A list whose entries the user reorders by dragging them; when a drag has
// ended, the parent window (a message target) is posted the drag-list end
// message with wParam and lParam 0.
class VFieldsDragList : public QListWidget
{
    Q_OBJECT
public:
    explicit VFieldsDragList(QWidget *parent = nullptr);

    // Moves the entry at source before the entry at insertBefore (count()
    // for the end), then tells the parent.
    void Dropped(int source, int insertBefore);

signals:
    void DragEnded();

protected:
    void dropEvent(QDropEvent *event) override;
};
