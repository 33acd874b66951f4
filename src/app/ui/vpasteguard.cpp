/*
 * Swallows a paste key press or a middle-button release on a multi-line editor when the matching
 * clipboard mode has no formats to offer. One filter object sits on the application, so
 * eventFilter sees the widgets' events before they do; it checks the target with IsTextEditor and
 * the clipboard with NothingToPaste, and passes on what is left.
 */
#include "vpasteguard.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

bool IsTextEditor(const QObject *object)
{
    // A null object casts to null, so a widget without a parent counts as no editor.
    return qobject_cast<const QTextEdit *>(object) || qobject_cast<const QPlainTextEdit *>(object);
}

} // namespace

void VPasteGuard::Install()
{
    // The application owns the guard as a direct child, so finding one there means it is already
    // installed.
    if (!qApp || qApp->findChild<VPasteGuard *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    qApp->installEventFilter(new VPasteGuard(qApp));
}

bool VPasteGuard::NothingToPaste(int mode)
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const auto which = static_cast<QClipboard::Mode>(mode);
    if (!clipboard || (which == QClipboard::Selection && !clipboard->supportsSelection()))
        return true;
    const QMimeData *data = clipboard->mimeData(which);
    return !data || data->formats().isEmpty();
}

bool VPasteGuard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // Keys reach the editor itself.
        if (IsTextEditor(watched) && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste)
            && NothingToPaste(QClipboard::Clipboard))
            return true;
        break;
    case QEvent::MouseButtonRelease:
        // The middle button pastes the selection where it is released, on
        // the editor's viewport.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton && watched->isWidgetType()
            && IsTextEditor(static_cast<QWidget *>(watched)->parentWidget())
            && NothingToPaste(QClipboard::Selection))
            return true;
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}
