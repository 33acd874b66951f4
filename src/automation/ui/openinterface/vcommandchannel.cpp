#include "vcommandchannel.h"

#include "vforegroundwindows.h"
#include "vopeninterface.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <QFile>

#include <sys/stat.h>

namespace {

// Whether path still names the file open in file (it may have been deleted
// or replaced since it was opened).
bool NamesOpenFile(const QString &path, const QFile &file)
{
    struct stat named = {};
    struct stat open = {};
    return ::stat(QFile::encodeName(path).constData(), &named) == 0 && ::fstat(file.handle(), &open) == 0
           && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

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
    try {
        answer = m_env.execute(command, restoreForeground, answered);
    } catch (...) {
        // The command was left by a failure: no answer, the caller learns
        // it from the error; the application's own handling takes over.
        Audit(caller, command, QString(), false);
        bus.send(call.createErrorReply(QStringLiteral("org.tessivo.Client.Error.Failed"),
                                       QStringLiteral("the command ended without an answer")));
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
    // The log stays open from command to command, and each line reaches the
    // system in one unbuffered write: it outlives the program however the
    // program ends, without the cost of a sync or of opening the file anew.
    if (!m_auditFile || m_auditFile->fileName() != path || !NamesOpenFile(path, *m_auditFile)) {
        m_auditFile = std::make_unique<QFile>(path);
        if (!m_auditFile->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            m_auditFile.reset();
            return;
        }
    }
    m_auditFile->write(AuditLine(caller, command, answer, answered).toUtf8());
}
