#include "vwindowonscreen.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>

namespace {

// Windows the guard looks after: ordinary windows and dialogs. Menus, tool
// tips and the like place themselves by the pointer and stay out.
bool IsPlacedWindow(const QWidget *widget)
{
    if (!widget || !widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool;
}

// The frame the window will have: its own once it has been shown, else that
// of the window it belongs to, else none (the offscreen platform, or a
// window system that adds no frame).
QMargins FrameMargins(const QWidget *window)
{
    if (const QWindow *handle = window->windowHandle(); handle && !handle->frameMargins().isNull())
        return handle->frameMargins();
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    if (frame != inner)
        return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                frame.bottom() - inner.bottom()};
    if (const QWidget *parent = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
        const QRect outer = parent->frameGeometry();
        const QRect client = parent->geometry();
        if (outer != client)
            return {client.left() - outer.left(), client.top() - outer.top(), outer.right() - client.right(),
                    outer.bottom() - client.bottom()};
    }
    return {};
}

// The state a window had before it was minimised (maximised, full screen
// or neither), kept on the window itself.
constexpr char kStateBeforeMinimized[] = "tessivoStateBeforeMinimized";

} // namespace

void VWindowOnScreen::Install()
{
    if (!qApp || qApp->findChild<VWindowOnScreen *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    qApp->installEventFilter(new VWindowOnScreen(qApp));
}

void VWindowOnScreen::Uninstall()
{
    if (qApp)
        delete qApp->findChild<VWindowOnScreen *>(QString(), Qt::FindDirectChildrenOnly);
}

QScreen *VWindowOnScreen::ScreenOf(const QWidget *window)
{
    if (!window)
        return QGuiApplication::primaryScreen();
    if (const QWidget *parent = window->parentWidget(); parent && parent->window()->isVisible())
        return parent->window()->screen();
    if (QScreen *screen = QGuiApplication::screenAt(window->geometry().center()))
        return screen;
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

QRect VWindowOnScreen::FitInto(const QRect &frame, const QRect &area)
{
    if (!area.isValid())
        return frame;
    QRect fitted = frame;
    fitted.setWidth(std::min(fitted.width(), area.width()));
    fitted.setHeight(std::min(fitted.height(), area.height()));
    if (fitted.right() > area.right())
        fitted.moveRight(area.right());
    if (fitted.bottom() > area.bottom())
        fitted.moveBottom(area.bottom());
    if (fitted.left() < area.left())
        fitted.moveLeft(area.left());
    if (fitted.top() < area.top())
        fitted.moveTop(area.top());
    return fitted;
}

bool VWindowOnScreen::Fit(QWidget *window)
{
    if (!IsPlacedWindow(window) || (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return false;
    const QScreen *screen = ScreenOf(window);
    if (!screen)
        return false;
    const QMargins margins = FrameMargins(window);
    const QRect frame = window->geometry().marginsAdded(margins);
    const QRect fitted = FitInto(frame, screen->availableGeometry());
    if (fitted == frame)
        return false;
    const QRect inner = fitted.marginsRemoved(margins);
    if (inner.size() != window->size()) {
        // A window whose content asks for more than the screen holds is let
        // be as small as the screen: its controls are squeezed, but its
        // buttons stay where the user can reach them.
        const QSize least = window->minimumSize();
        if (least.width() > inner.width() || least.height() > inner.height())
            window->setMinimumSize(least.boundedTo(inner.size()));
        window->resize(inner.size().expandedTo(window->minimumSize()));
    }
    window->move(inner.topLeft());
    return true;
}

void VWindowOnScreen::ShowRestored(QWidget *window)
{
    if (!window)
        return;
    if (window->isMinimized()) {
        Qt::WindowStates state = window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
        const QVariant before = window->property(kStateBeforeMinimized);
        if (before.isValid())
            state |= Qt::WindowStates(QFlag(before.toInt()));
        window->setWindowState(state);
    }
    window->show();
}

bool VWindowOnScreen::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowStateChange:
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->isWindow()) {
            const auto *change = static_cast<const QWindowStateChangeEvent *>(event);
            if (widget->isMinimized() && !(change->oldState() & Qt::WindowMinimized))
                widget->setProperty(kStateBeforeMinimized,
                                    int(change->oldState() & (Qt::WindowMaximized | Qt::WindowFullScreen)));
        }
        break;
    case QEvent::Show:
        // Sent before the window is mapped: a window placed by the program
        // is fitted here, one the window system places is left to it.
        if (auto *widget = qobject_cast<QWidget *>(watched); IsPlacedWindow(widget)) {
            if (widget->testAttribute(Qt::WA_Moved))
                Fit(widget);
            if (QWindow *handle = widget->windowHandle()) {
                if (!m_awaitingFrame.contains(handle))
                    connect(handle, &QObject::destroyed, this, [this](QObject *gone) { m_awaitingFrame.remove(gone); });
                m_awaitingFrame.insert(handle, widget);
            }
        }
        break;
    case QEvent::Expose:
        // The first exposure comes once the window system has placed the
        // window and framed it.
        if (const auto found = m_awaitingFrame.find(watched); found != m_awaitingFrame.end()) {
            const QPointer<QWidget> widget = found.value();
            m_awaitingFrame.erase(found);
            if (widget && widget->isVisible())
                Fit(widget);
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
