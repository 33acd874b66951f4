#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QEventLoop>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

// Whether this test runs on a private session bus of its own (ctest starts
// the bus tests inside dbus-run-session); never the user's bus.
inline bool OnPrivateBus() { return qEnvironmentVariableIsSet("TESSIVO_TEST_BUS"); }

// The leak checker's switches, where the program runs under it.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

// Qt serves its bus connections from a thread of its own, which it only
// stops while the process exits; when the leak checker looks at the end,
// that thread's objects can be half taken down and are reported as lost.
// The thread is started here, before any test connects, with the checker
// looking away: what it holds is then never counted as lost.
inline void StartQtBusThread()
{
    [[maybe_unused]] static const bool started = [] {
        if (__lsan_disable)
            __lsan_disable();
        QDBusConnection::sessionBus();
        if (__lsan_enable)
            __lsan_enable();
        return true;
    }();
}

// What tessivo-send printed and how it ended.
struct SendResult
{
    int status = -1;
    QString out;
    qint64 pid = 0;
};

// Runs tessivo-send while this process's event loop keeps serving the bus.
inline SendResult Send(const QStringList &arguments)
{
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    // A client that never answers fails the test instead of hanging it.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    process.start(QStringLiteral(TESSIVO_SEND_PROGRAM), arguments);
    SendResult result;
    result.pid = process.processId();
    guard.start(30000);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    if (process.state() != QProcess::NotRunning) {
        ADD_FAILURE() << "tessivo-send did not end";
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    if (result.out.endsWith(QLatin1Char('\n')))
        result.out.chop(1);
    return result;
}
