/*
 * Gives tests their folders, files and scripts below the root named by an environment variable,
 * and two objects that alter process-wide state, the standard outputs and the desktop search
 * paths, until they are destroyed. Both objects build their folders through MakeDir.
 */
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace TestEnv {

QString Root()
{
    return QString::fromLocal8Bit(qgetenv("TESSIVO_TEST_ROOT"));
}

QString MakeDir(const QString &name)
{
    // Eight characters of a random UUID keep folders apart when several tests ask for the same
    // name.
    const QString path = Root() + QLatin1Char('/') + name + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    QDir().mkpath(path);
    return path;
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    // A file that can't be opened gives the same empty result as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool WriteProgram(const QString &path, const QByteArray &script)
{
    return WriteFile(path, script)
           && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool WriteStandInProgram(const QString &folder, const QString &name, bool waits, int status)
{
    const QString started = folder + QStringLiteral("/started");
    const QString release = folder + QStringLiteral("/release");
    const QString ended = folder + QStringLiteral("/ended");
    // Cleared before the script exists, since a leftover "release" would end the wait at once and
    // a leftover "started" would report a run that hasn't begun.
    for (const QString &mark : {started, release, ended})
        QFile::remove(mark);
    // The four strings fill %1 to %4 in one call, and the status then fills %5. The waiting loop
    // has its own %1, filled with the release path beforehand; without waiting, %3 becomes empty.
    const QString script =
        QStringLiteral("#!/bin/sh\n"
                       "i=0; while [ $i -lt 33 ]; do echo \"%1: stand-in complaint $i\"; "
                       "echo \"%1: stand-in complaint $i\" >&2; i=$((i+1)); done\n"
                       ": > '%2'\n"
                       "%3"
                       ": > '%4'\n"
                       "exit %5\n")
            .arg(name, started,
                 waits ? QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done\n").arg(release) : QString(), ended)
            .arg(status);
    return WriteProgram(folder + QLatin1Char('/') + name, script.toUtf8());
}

TerminalCapture::TerminalCapture() : m_path(MakeDir(QStringLiteral("terminal")) + QStringLiteral("/out.txt"))
{
    // Text still buffered belongs to the terminal, so it must go out before the descriptors are
    // switched.
    std::fflush(stdout);
    std::fflush(stderr);
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // On failure m_out stays -1, which tells Restore there is nothing to put back.
    if (fd < 0)
        return;
    m_out = ::dup(1);
    m_err = ::dup(2);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::close(fd);
}

TerminalCapture::~TerminalCapture()
{
    Restore();
}

QByteArray TerminalCapture::Restore()
{
    if (m_out >= 0) {
        // Flushed while descriptors 1 and 2 still lead to the file, or the last captured text
        // would land on the terminal.
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(m_out, 1);
        ::dup2(m_err, 2);
        ::close(m_out);
        ::close(m_err);
        // Makes a second call, such as the destructor's after an explicit Restore, skip the switch
        // and just read the file.
        m_out = m_err = -1;
    }
    return ReadFile(m_path);
}

EmptyDesktop::EmptyDesktop() : m_dataDirs(qgetenv("XDG_DATA_DIRS")), m_configDirs(qgetenv("XDG_CONFIG_DIRS"))
{
    const QString data = MakeDir(QStringLiteral("empty-desktop-data"));
    // The link keeps MIME types resolvable although the data search path now holds just this
    // otherwise empty folder.
    QFile::link(QStringLiteral("/usr/share/mime"), data + QStringLiteral("/mime"));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(data));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(MakeDir(QStringLiteral("empty-desktop-config"))));
}

EmptyDesktop::~EmptyDesktop()
{
    qputenv("XDG_DATA_DIRS", m_dataDirs);
    qputenv("XDG_CONFIG_DIRS", m_configDirs);
}

} // namespace TestEnv
