#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QHash>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QFile;
class VForegroundWindows;

// The logged-in client's text-command service on the session bus: other
// programs of the same user (the bus lets no one else in) send one command
// and get its answer. Every command is written to the audit log with its
// caller. The service lives as long as the object is started.
//
//   bus name   org.tessivo.Client
//   object     /org/tessivo/Client
//   interface  org.tessivo.Client.Commands
//     Execute(s command) -> s answer
//     IsReadyForCommand() -> b
//     AddToRefresh(i folder)
class VCommandChannel : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tessivo.Client.Commands")

public:
    static constexpr const char *kServiceName = "org.tessivo.Client";
    static constexpr const char *kObjectPath = "/org/tessivo/Client";
    static constexpr const char *kInterfaceName = "org.tessivo.Client.Commands";

    // What the channel drives; every part has a sound default (the
    // dispatcher, the main window, the desktop's foreground).
    struct Environment
    {
        std::function<QString(const QString &command, int &restoreForeground, bool &answered)> execute;
        std::function<bool()> ready;
        std::function<void(int32_t folder)> addToRefresh;
        VForegroundWindows *foreground = nullptr;
        std::function<uint64_t()> frameWindow;
        // The audit log's file; empty: nothing is written.
        std::function<QString()> auditLog;
    };

    explicit VCommandChannel(Environment environment, QObject *parent = nullptr);
    ~VCommandChannel() override;

    // Puts the service on the bus; false (and nothing registered) when the
    // bus is not there or another client holds the name.
    bool Start(QDBusConnection bus = QDBusConnection::sessionBus());
    void Stop();
    bool IsStarted() const { return m_started; }
    const QString &Problem() const { return m_problem; }

    // The window that was in front when the client started; used once.
    void SetStartupForeground(uint64_t window) { m_startupForeground = window; }
    uint64_t StartupForeground() const { return m_startupForeground; }

    // One audit line: the time, the caller, the command and the first line
    // of the answer. Line breaks in the command cannot forge further lines,
    // and the arguments of Login (connection parameters) are left out.
    static QString AuditLine(const QString &caller, const QString &command, const QString &answer, bool answered);

public slots:
    Q_SCRIPTABLE QString Execute(const QString &command);
    Q_SCRIPTABLE bool IsReadyForCommand();
    Q_SCRIPTABLE void AddToRefresh(int folder);

private:
    QString Caller();
    void Audit(const QString &caller, const QString &command, const QString &answer, bool answered);

    Environment m_env;
    // The audit log, open while its path names it.
    std::unique_ptr<QFile> m_auditFile;
    QDBusConnection m_bus{QString()};
    bool m_started = false;
    QString m_problem;
    uint64_t m_startupForeground = 0;
    QHash<QString, uint> m_pids;
};
