#pragma once

#include <QIcon>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class QSystemTrayIcon;
class QTimer;

// The screen the main window sizes itself by: its resolution and the height
// of a window caption (the placement clamp keeps three captions on screen).
class VScreenMetrics
{
public:
    virtual ~VScreenMetrics() = default;
    virtual QSize ScreenSize() const = 0;
    virtual int CaptionHeight() const = 0;
};

// The primary screen of the desktop.
class VDesktopScreenMetrics : public VScreenMetrics
{
public:
    QSize ScreenSize() const override;
    int CaptionHeight() const override;
};

// The main window's timers by id. Start replaces a running timer of the same
// id; every period the handler is called with the id.
class VFrameTimerClock
{
public:
    using Handler = std::function<void(int timerId)>;
    virtual ~VFrameTimerClock() = default;
    virtual void SetHandler(Handler handler) = 0;
    virtual void Start(int timerId, int periodMs) = 0;
    virtual void Stop(int timerId) = 0;
    virtual bool IsRunning(int timerId) const = 0;
    virtual int Period(int timerId) const = 0;
};

// Timers of the user-interface thread's event loop.
class VQtTimerClock : public VFrameTimerClock
{
public:
    VQtTimerClock();
    ~VQtTimerClock() override;
    void SetHandler(Handler handler) override { m_handler = std::move(handler); }
    void Start(int timerId, int periodMs) override;
    void Stop(int timerId) override;
    bool IsRunning(int timerId) const override;
    int Period(int timerId) const override;

private:
    Handler m_handler;
    std::map<int, std::unique_ptr<QTimer>> m_timers;
};

// The notification-area icon that announces new messages. Icon ids are the
// program's: 614 the envelope, 615 its blink image.
class VTrayIcon
{
public:
    using Activated = std::function<void(int mouseMessage)>;
    virtual ~VTrayIcon() = default;
    virtual void Add(int iconId, const QString &tip) = 0;
    virtual void Modify(int iconId) = 0;
    virtual void Remove() = 0;
    // Double-clicks on the icon are reported as the mouse message 515.
    virtual void SetActivatedHandler(Activated handler) = 0;
};

// QSystemTrayIcon on a desktop that has a notification area.
class VSystemTrayIcon : public VTrayIcon
{
public:
    VSystemTrayIcon();
    ~VSystemTrayIcon() override;
    void Add(int iconId, const QString &tip) override;
    void Modify(int iconId) override;
    void Remove() override;
    void SetActivatedHandler(Activated handler) override { m_activated = std::move(handler); }

    // The two tray pictures, drawn by the program.
    static QIcon TrayImage(int iconId);

private:
    std::unique_ptr<QSystemTrayIcon> m_icon;
    Activated m_activated;
};

// What the main window is given to talk to the desktop; tests give fakes.
struct VFrameDesktop
{
    std::shared_ptr<VScreenMetrics> screen;
    std::shared_ptr<VFrameTimerClock> clock;
    std::shared_ptr<VTrayIcon> tray;

    static VFrameDesktop Real();
};
