/*
 * Gives the main window its real desktop: screen measures, timers and the notification-area icon,
 * bundled by Real() behind the abstract interfaces that tests replace. Timers and the tray icon
 * are created on first use and then kept, so stopping or hiding them leaves their signal
 * connections in place for the next start. The stored handlers are looked up when a signal fires,
 * so a handler may be set or exchanged after a timer or icon already exists.
 */
#include "vframeservices.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

QSize VDesktopScreenMetrics::ScreenSize() const
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->geometry().size();
    // Without a primary screen callers still get a usable size.
    return {1024, 768};
}

int VDesktopScreenMetrics::CaptionHeight() const
{
    // A style may report no title bar height; zero or less then becomes 23.
    const int height = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return height > 0 ? height : 23;
}

VQtTimerClock::VQtTimerClock() = default;
// Defined here because the header only declares QTimer, and unique_ptr needs the complete type to
// delete it.
VQtTimerClock::~VQtTimerClock() = default;

void VQtTimerClock::Start(int timerId, int periodMs)
{
    // operator[] enters a null pointer for a new id, which the next test takes as first use.
    // Connecting only then keeps a restarted timer from calling the handler twice per period.
    auto &timer = m_timers[timerId];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        QObject::connect(timer.get(), &QTimer::timeout, [this, timerId] {
            if (m_handler)
                m_handler(timerId);
        });
    }
    timer->start(periodMs);
}

void VQtTimerClock::Stop(int timerId)
{
    const auto it = m_timers.find(timerId);
    if (it != m_timers.end())
        it->second->stop();
}

bool VQtTimerClock::IsRunning(int timerId) const
{
    const auto it = m_timers.find(timerId);
    return it != m_timers.end() && it->second->isActive();
}

int VQtTimerClock::Period(int timerId) const
{
    const auto it = m_timers.find(timerId);
    // A stopped QTimer keeps its interval, so the activity test is what makes the result 0.
    return it != m_timers.end() && it->second->isActive() ? it->second->interval() : 0;
}

VSystemTrayIcon::VSystemTrayIcon() = default;
VSystemTrayIcon::~VSystemTrayIcon() = default;

// An envelope; the blink image shows it lit.
QIcon VSystemTrayIcon::TrayImage(int iconId)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool lit = iconId == 615;
    painter.setPen(QPen(QColor(60, 60, 90), 2));
    painter.setBrush(lit ? QColor(255, 214, 64) : QColor(245, 245, 250));
    const QRectF body(3, 8, 26, 18);
    painter.drawRect(body);
    // Both flap lines meet at x = 16, the middle of the body (3 + 26 / 2).
    painter.drawLine(body.topLeft(), QPointF(16, 18));
    painter.drawLine(body.topRight(), QPointF(16, 18));
    return QIcon(pixmap);
}

void VSystemTrayIcon::Add(int iconId, const QString &tip)
{
    // Without a notification area m_icon stays null, and Modify and Remove do nothing.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    if (!m_icon) {
        m_icon = std::make_unique<QSystemTrayIcon>();
        QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::DoubleClick && m_activated)
                m_activated(515);
        });
    }
    m_icon->setIcon(TrayImage(iconId));
    m_icon->setToolTip(tip);
    m_icon->show();
}

void VSystemTrayIcon::Modify(int iconId)
{
    if (m_icon)
        m_icon->setIcon(TrayImage(iconId));
}

void VSystemTrayIcon::Remove()
{
    if (m_icon)
        m_icon->hide();
}

VFrameDesktop VFrameDesktop::Real()
{
    return {std::make_shared<VDesktopScreenMetrics>(), std::make_shared<VQtTimerClock>(),
            std::make_shared<VSystemTrayIcon>()};
}
