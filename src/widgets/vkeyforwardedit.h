#pragma once

#include <QLineEdit>

// An edit that leaves Esc and Ctrl+Enter to the window around it: they are
// posted to the parent as key presses, so the dialog closes or confirms even
// while the edit has the focus.
class VKeyForwardEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit VKeyForwardEdit(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

