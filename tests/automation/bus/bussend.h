#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

// Whether this test runs on a private session bus of its own (ctest starts
// the bus tests inside dbus-run-session); never the user's bus.
inline bool OnPrivateBus() { return qEnvironmentVariableIsSet("TESSIVO_TEST_BUS"); }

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
