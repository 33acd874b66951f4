#include "vwaitcursor.h"

#include <QGuiApplication>

// The application's cursor stack keeps the former cursors; each object
// takes off exactly what it put on.
WaitCursor::WaitCursor()
{
    SetCursorKeepOld(QCursor(Qt::WaitCursor));
}

WaitCursor::~WaitCursor()
{
    Restore();
}

void WaitCursor::SetCursorKeepOld(const QCursor &cursor)
{
    if (m_pushed > 0) {
        QGuiApplication::changeOverrideCursor(cursor);
        return;
    }
    QGuiApplication::setOverrideCursor(cursor);
    ++m_pushed;
}

void WaitCursor::Restore()
{
    while (m_pushed > 0) {
        QGuiApplication::restoreOverrideCursor();
        --m_pushed;
    }
}
