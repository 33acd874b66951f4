#include "vcommandchannel.h"
#include "vfilewriter.h"

#include "vforegroundwindows.h"
#include "vioexception.h"
#include "vopeninterface.h"
#include "vrequesthost.h"
#include "vsystemerrors.h"

#include <cstring>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <QFile>
#include <QTimer>

#include <sys/stat.h>

namespace {

QString OneLine(QString text)
{
    text.replace(QLatin1String("\r"), QLatin1String("\\r"));
    text.replace(QLatin1String("\n"), QLatin1String("\\n"));
    return text;
}

} // namespace

VCommandChannel::VCommandChannel(Environment environment, QObject *parent) : QObject(parent), m_env(std::move(environment))
{
    if (!m_env.execute) {
        m_env.execute = [](const QString &command, int &restore, bool &answered) {
            return ExecuteOpenInterfaceCommand(command, restore, answered);
        };
    }
    if (!m_env.foreground)
        m_env.foreground = &VForegroundWindows::Desktop();
}

VCommandChannel::~VCommandChannel() { Stop(); }

bool VCommandChannel::Start(QDBusConnection bus)
{
    Stop();
    m_problem.clear();
    if (!bus.isConnected()) {
        m_problem = QStringLiteral("session bus not available: %1").arg(bus.lastError().message());
        return false;
    }
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportScriptableSlots)) {
        m_problem = QStringLiteral("object path %1 taken").arg(QString::fromLatin1(kObjectPath));
        return false;
    }
    // Another client of the same user keeps its name: a second copy serves
    // no commands rather than take the first one's callers.
    QDBusConnectionInterface *daemon = bus.interface();
    const auto reply = daemon ? daemon->registerService(QString::fromLatin1(kServiceName),
                                                        QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement)
                              : QDBusReply<QDBusConnectionInterface::RegisterServiceReply>();
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        // A valid answer that is not the name carries no error of its own.
        const QString reason = reply.isValid()
                                   ? QStringLiteral("another client of this user holds it and serves the external commands")
                                   : reply.error().message();
        m_problem = QStringLiteral("bus name %1 not obtained: %2").arg(QString::fromLatin1(kServiceName), reason);
        bus.unregisterObject(QString::fromLatin1(kObjectPath));
        return false;
    }
    m_bus = bus;
    m_started = true;
    return true;
}

void VCommandChannel::Stop()
{
    if (!m_started)
        return;
    m_started = false;
    m_bus.unregisterService(QString::fromLatin1(kServiceName));
    m_bus.unregisterObject(QString::fromLatin1(kObjectPath));
    m_bus = QDBusConnection(QString());
    m_auditFile.reset();
}

QString VCommandChannel::Execute(const QString &command)
{
    // The answer is sent by hand: a command that ends the program sends none.
    const QDBusMessage call = message();
    QDBusConnection bus = connection();
    setDelayedReply(true);
    const QString caller = Caller();

    VForegroundWindows &foreground = *m_env.foreground;
    const uint64_t before = foreground.ActiveWindow();
    int restoreForeground = 1;
    bool answered = true;
    QString answer;
    // A command left by a failure answers why it ended.
    const auto answerFailure = [&](const QString &reason) {
        const QString failed = QStringLiteral("Error.") + reason;
        Audit(caller, command, failed, true);
        bus.send(call.createReply(failed));
    };
    try {
        answer = m_env.execute(command, restoreForeground, answered);
    } catch (const VIOException &exception) {
        // The connection is lost: the caller learns it, and the application
        // reconnects once this call is over, as after a window's request.
        answerFailure(ConnectionErrorText(exception));
        QTimer::singleShot(0, this, [exception] {
            if (VRequestHost *host = VRequestHost::Instance())
                host->ConnectionFailed(exception);
        });
        return QString();
    } catch (...) {
        // Anything else is the application's own handling.
        answerFailure(QStringLiteral("Внутренняя ошибка, команда прервана"));
        throw;
    }
    Audit(caller, command, answer, answered);
    if (!answered)
        return QString();
    const uint64_t frame = m_env.frameWindow ? m_env.frameWindow() : 0;
    if (const uint64_t window = OpenInterface::ForegroundAfterCommand(restoreForeground, before, frame,
                                                                       m_startupForeground)) {
        if (foreground.ActiveWindow() != window)
            foreground.Activate(window);
    }
    bus.send(call.createReply(answer));
    return QString();
}

bool VCommandChannel::IsReadyForCommand() { return m_env.ready ? m_env.ready() : false; }

void VCommandChannel::AddToRefresh(int folder)
{
    Audit(Caller(), QStringLiteral("AddToRefresh(%1)").arg(folder), QString(), true);
    if (m_env.addToRefresh)
        m_env.addToRefresh(folder);
}

QString VCommandChannel::Caller()
{
    const QString sender = calledFromDBus() ? message().service() : QString();
    if (sender.isEmpty())
        return QStringLiteral("-");
    auto found = m_pids.constFind(sender);
    if (found == m_pids.cend()) {
        uint pid = 0;
        if (QDBusConnectionInterface *daemon = connection().interface()) {
            const QDBusReply<uint> reply = daemon->servicePid(sender);
            if (reply.isValid())
                pid = reply.value();
        }
        // Unique names are never reused within one bus's life.
        if (m_pids.size() > 4096)
            m_pids.clear();
        found = m_pids.insert(sender, pid);
    }
    return QStringLiteral("%1 pid %2").arg(sender).arg(found.value());
}

QString VCommandChannel::AuditLine(const QString &caller, const QString &command, const QString &answer,
                                   bool answered)
{
    QString shown = command.trimmed();
    const QString name = OpenInterface::SplitArguments(shown, 0).trimmed();
    if (name.startsWith(QLatin1String("Login"), Qt::CaseInsensitive))
        shown = name;
    QString result;
    if (!answered) {
        result = QStringLiteral("(без ответа)");
    } else {
        const qsizetype end = answer.indexOf(QLatin1Char('\n'));
        result = end < 0 ? answer : answer.left(end);
        result.remove(QLatin1Char('\r'));
    }
    return QStringLiteral("Запись от %1 : %2 : %3 -> %4\n")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), caller, OneLine(shown),
             OneLine(result));
}

void VCommandChannel::Audit(const QString &caller, const QString &command, const QString &answer, bool answered)
{
    const QString path = m_env.auditLog ? m_env.auditLog() : QString();
    if (path.isEmpty()) {
        m_auditFile.reset();
        return;
    }
    // Each line reaches the system in one write, whole or not at all: it
    // outlives the program however the program ends, without the cost of a
    // sync. A line the disk refuses is left out and the command still runs.
    m_auditFile.reset();
    if (const VWriteResult written =
            VFileWriter::AppendToFile(path, AuditLine(caller, command, answer, answered).toUtf8());
        !written)
        qWarning("command audit %s not written: %s", qPrintable(path), ::strerror(written.error));
}
