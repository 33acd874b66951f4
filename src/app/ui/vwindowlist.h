#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

// Top-level windows that a document operation restores and brings forward.
class VWindowList
{
public:
    VWindowList() = default;
    virtual ~VWindowList() = default;

    // Finding windows by the document they show is not done: nothing is
    // collected and the answer is 0.
    int FindByTitle(const QString &title);
    // The test each top-level window gets during a collection: false stops
    // (the first window came round again); a window with a title is kept.
    bool Consider(QWidget *window);
    // Restores and raises every collected window; returns how many.
    int ActivateAll();

    int Count() const { return int(m_windows.size()); }

private:
    QList<QPointer<QWidget>> m_windows;
    QPointer<QWidget> m_first;
};
