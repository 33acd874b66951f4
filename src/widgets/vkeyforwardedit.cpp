/*
 * Catches two key combinations before the line edit sees them and reposts them to the parent
 * widget; other keys get normal editing.
 */
#include "vkeyforwardedit.h"

#include <QCoreApplication>
#include <QKeyEvent>

VKeyForwardEdit::VKeyForwardEdit(QWidget *parent)
    : QLineEdit(parent)
{
}

void VKeyForwardEdit::keyPressEvent(QKeyEvent *event)
{
    const bool escape = event->key() == Qt::Key_Escape;
    const bool controlEnter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
                              && (event->modifiers() & Qt::ControlModifier);
    // Without a parent both fall through to QLineEdit. The event queue deletes what is posted, so
    // a new event is made.
    if ((escape || controlEnter) && parentWidget()) {
        QCoreApplication::postEvent(parentWidget(),
                                    new QKeyEvent(QEvent::KeyPress, event->key(), event->modifiers(), event->text(),
                                                  event->isAutoRepeat(), ushort(event->count())));
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
