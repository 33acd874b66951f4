#include "vstartuppainted.h"

#include "vstartuptimes.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

// A window that keeps changing (an animation, a blinking caret in a focused
// field) is reported as it stands after this long.
constexpr int kLongestWatchMs = 15000;

class PaintWatch : public QObject
{
public:
    PaintWatch(const QList<QWidget *> &panes, std::function<void()> end, bool endAfter)
        : QObject(panes.first()), m_window(panes.first()->window()), m_end(std::move(end)), m_endAfter(endAfter)
    {
        for (QWidget *pane : panes) {
            auto *area = qobject_cast<QAbstractScrollArea *>(pane);
            QWidget *painted = area ? area->viewport() : pane;
            m_waiting.append(painted);
            // A pane painted while it was filled is painted once more, so
            // the line always follows a paint of the filled pane.
            painted->update();
        }
        m_lastPaintMs = VStartupTimes::Elapsed();
        m_quiet.setSingleShot(true);
        m_quiet.setInterval(VStartupPainted::kSettledQuietMs);
        connect(&m_quiet, &QTimer::timeout, this, [this] { Settled(false); });
        m_longest.setSingleShot(true);
        m_longest.setInterval(kLongestWatchMs);
        connect(&m_longest, &QTimer::timeout, this, [this] { Settled(true); });
        // Every paint of the window, whichever of its widgets it reaches.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~PaintWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_done)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || !m_window || widget->window() != m_window)
            return false;
        m_lastPaintMs = VStartupTimes::Elapsed();
        // What still changes after the panes were painted keeps the start
        // from settling: named in the start-up log.
        if (m_painted && lcStartup().isInfoEnabled())
            qCInfo(lcStartup).noquote() << m_lastPaintMs << "ms: painted" << widget->metaObject()->className()
                                        << widget->objectName();
        if (!m_waiting.isEmpty()) {
            // The line follows the paint's delivery to the screen, which
            // comes right after the paint event has been handled.
            if (m_waiting.removeAll(watched) > 0 && m_waiting.isEmpty())
                QTimer::singleShot(0, this, [this] { Painted(); });
            return false;
        }
        if (m_painted)
            m_quiet.start();
        return false;
    }

private:
    void Painted()
    {
        m_painted = true;
        std::fprintf(stderr, "tessivo: start-up painted after %lld ms\n",
                     static_cast<long long>(VStartupTimes::Elapsed()));
        std::fflush(stderr);
        m_quiet.start();
        m_longest.start();
    }
    void Settled(bool stillPainting)
    {
        m_done = true;
        m_quiet.stop();
        m_longest.stop();
        std::fprintf(stderr, "tessivo: start-up settled after %lld ms%s\n", static_cast<long long>(m_lastPaintMs),
                     stillPainting ? " (still painting)" : "");
        std::fflush(stderr);
        if (m_endAfter && m_end)
            m_end();
        deleteLater();
    }

    QPointer<QWidget> m_window;
    QList<QPointer<QObject>> m_waiting;
    std::function<void()> m_end;
    bool m_endAfter;
    bool m_painted = false;
    bool m_done = false;
    qint64 m_lastPaintMs = 0;
    QTimer m_quiet;
    QTimer m_longest;
};

} // namespace

namespace VStartupPainted {

void Watch(const QList<QWidget *> &panes, std::function<void()> end)
{
    const QByteArray mode = qgetenv("TESSIVO_STARTUP_PAINTED");
    if (mode.isEmpty() || panes.isEmpty())
        return;
    new PaintWatch(panes, std::move(end), mode == "exit");
}

} // namespace VStartupPainted
