#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QHash>

class QScreen;
class QWidget;

// Keeps every window of the program wholly on the screen it belongs to: a
// window about to be shown is moved (and if need be made smaller) so that
// its frame lies inside the screen's free area, and once the window system
// has placed it and given it its frame, it is checked again. The screen is
// that of the window it belongs to (its parent's window), else the one
// under the window's centre. It also keeps the state a window had when it
// was minimised, for ShowRestored.
class VWindowOnScreen : public QObject
{
    Q_OBJECT
public:
    // Installs the guard on the application once; later calls do nothing.
    static void Install();
    static void Uninstall();

    // The screen a window belongs to.
    static QScreen *ScreenOf(const QWidget *window);
    // The frame rectangle moved (and shrunk where it is larger) into area.
    static QRect FitInto(const QRect &frame, const QRect &area);
    // Moves a window onto its screen now; true when it had to be moved.
    static bool Fit(QWidget *window);
    // Shows a minimised window again as it stood before: a maximised or
    // full-screen one comes back so, also when the window manager minimised
    // it (Qt then reports it minimised and no longer maximised).
    static void ShowRestored(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
    // The platform windows of windows just shown, until their first exposure.
    QHash<QObject *, QPointer<QWidget>> m_awaitingFrame;
};
