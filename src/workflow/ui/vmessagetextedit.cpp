/*
 * Turns Ctrl with either Enter key, and Esc, into signals and accepts those events, so neither
 * edits the text; Tab moves the focus on, and other keys edit as usual.
 */
#include "vmessagetextedit.h"

#include <QKeyEvent>

VMessageTextEdit::VMessageTextEdit(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
}

void VMessageTextEdit::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & Qt::ControlModifier)) {
        event->accept();
        emit ControlEnterPressed();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        emit EscapePressed();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}
