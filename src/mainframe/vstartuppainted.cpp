#include "vstartuppainted.h"

#include "vstartuptimes.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class PaintWatch : public QObject
{
public:
    PaintWatch(const QList<QWidget *> &panes, std::function<void()> end, bool endAfter)
        : QObject(panes.first()), m_end(std::move(end)), m_endAfter(endAfter)
    {
        for (QWidget *pane : panes) {
            auto *area = qobject_cast<QAbstractScrollArea *>(pane);
            QWidget *painted = area ? area->viewport() : pane;
            m_waiting.append(painted);
            painted->installEventFilter(this);
            // A pane painted while it was filled is painted once more, so
            // the line always follows a paint of the filled pane.
            painted->update();
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_waiting.removeAll(watched) > 0) {
            watched->removeEventFilter(this);
            // The line follows the paint's delivery to the screen, which
            // comes right after the paint event has been handled.
            if (m_waiting.isEmpty())
                QTimer::singleShot(0, this, [this] { Report(); });
        }
        return false;
    }

private:
    void Report()
    {
        std::fprintf(stderr, "tessivo: start-up painted after %lld ms\n",
                     static_cast<long long>(VStartupTimes::Elapsed()));
        std::fflush(stderr);
        if (m_endAfter && m_end)
            m_end();
        deleteLater();
    }

    QList<QPointer<QObject>> m_waiting;
    std::function<void()> m_end;
    bool m_endAfter;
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
