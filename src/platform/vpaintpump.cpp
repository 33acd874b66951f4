#include "vpaintpump.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>

#include <memory>
#include <utility>
#include <vector>

namespace {

bool g_running = false;

bool IsInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

// Holds back what must not run inside the request. The window system's input
// stays queued by the round's own flags; input that code posted is kept and
// posted again once the round is over. A timer that slipped through simply
// ticks again later.
class Holder final : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            return true;
        // Asked before a key that code posted is delivered: the key is
        // wanted as it is, so it comes here and is held, and no shortcut of
        // a menu runs its command now. The question comes again with the key.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (IsInput(event->type())) {
            m_input.emplace_back(QPointer<QObject>(watched), std::unique_ptr<QEvent>(event->clone()));
            return true;
        }
        return false;
    }

    void PostHeldInput()
    {
        for (auto &held : m_input) {
            if (held.first)
                QCoreApplication::postEvent(held.first, held.second.release());
        }
        m_input.clear();
    }

private:
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> m_input;
};

QElapsedTimer &SinceLastRound()
{
    static QElapsedTimer timer;
    return timer;
}

bool OnWindowThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && !g_running && QThread::currentThread() == application->thread();
}

void Round()
{
    QCoreApplication *application = QCoreApplication::instance();
    Holder holder;
    g_running = true;
    application->installEventFilter(&holder);
    // Also when a handler of the round throws: the request underneath goes on
    // or fails on its own, and the held input is not lost.
    const auto end = qScopeGuard([&] {
        application->removeEventFilter(&holder);
        holder.PostHeldInput();
        g_running = false;
        SinceLastRound().start();
    });
    // Socket notifiers stay off too: a hand-over from a second start must
    // not begin its commands inside the request.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers
                                    | QEventLoop::X11ExcludeTimers);
}

} // namespace

void VPaintPump::KeepWindowsPainted()
{
    if (!OnWindowThread())
        return;
    const QElapsedTimer &since = SinceLastRound();
    if (since.isValid() && since.elapsed() < kRoundGapMs)
        return;
    Round();
}

void VPaintPump::PaintUntil(const std::function<bool()> &done, int maxMs)
{
    if (!OnWindowThread())
        return;
    QElapsedTimer waited;
    waited.start();
    // The window system answers a new window in its own time: a few rounds
    // a millisecond apart. A window already shown needs none.
    while (!done()) {
        Round();
        if (done() || waited.elapsed() >= maxMs)
            return;
        QThread::msleep(1);
    }
}

bool VPaintPump::IsRunning()
{
    return g_running;
}
