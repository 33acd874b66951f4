#pragma once

#include <QObject>

// Qt's multi-line text editors (QTextEdit, QPlainTextEdit) crash on X11
// when they paste from a clipboard nobody holds: Ctrl+V, Shift+Insert or a
// middle click before anything has been copied in the session. The guard
// sits in front of every widget of the application and lets such a paste
// do nothing, as it would with an empty clipboard anywhere else. Editors
// that paste through their own insertFromMimeData (the preview's text
// viewer) and one-line edits are not affected either way.
class VPasteGuard : public QObject
{
    Q_OBJECT
public:
    // Installs the guard on the application once; later calls do nothing.
    static void Install();

    // Whether the clipboard's mode (QClipboard::Mode) offers nothing to paste.
    static bool NothingToPaste(int mode);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
