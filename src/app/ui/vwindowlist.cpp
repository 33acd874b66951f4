/*
 * Gathers windows one at a time through Consider and later restores and raises them in the order
 * they were kept, skipping those destroyed in between.
 */
#include "vwindowlist.h"

int VWindowList::FindByTitle(const QString & /*title*/)
{
    return 0;
}

bool VWindowList::Consider(QWidget *window)
{
    if (!window)
        return true;
    if (m_first && window == m_first)
        return false;
    // Remembered even when the window is not kept below, since it marks where the round ends.
    if (!m_first)
        m_first = window;
    if (!window->windowTitle().isEmpty() && !window->windowFlags().testFlag(Qt::FramelessWindowHint))
        m_windows.append(window);
    return true;
}

int VWindowList::ActivateAll()
{
    int count = 0;
    for (const QPointer<QWidget> &window : m_windows) {
        ++count;
        if (!window)
            continue;
        QWidget *outer = window->window();
        if (outer->isMinimized())
            outer->showNormal();
        if (window->isMinimized())
            window->showNormal();
        window->raise();
        window->activateWindow();
    }
    return count;
}
