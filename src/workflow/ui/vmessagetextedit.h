#pragma once

#include <QPlainTextEdit>

// The multi-line text of the message windows: Enter starts a new line, while
// Ctrl+Enter and Esc go to the window around it, so a message is sent or
// the window closed with the focus in the text.
class VMessageTextEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit VMessageTextEdit(QWidget *parent = nullptr);

signals:
    void ControlEnterPressed();
    void EscapePressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
