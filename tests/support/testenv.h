#pragma once

#include <QString>
#include <QTemporaryDir>

namespace TestEnv {

// The private temporary root created for this test process; HOME and the XDG
// folders point below it.
QString Root();

// A fresh empty folder below the process root, for one test's files.
QString MakeDir(const QString &name = QStringLiteral("work"));

// Writes bytes to a file (creating folders); returns false on failure.
bool WriteFile(const QString &path, const QByteArray &bytes);
QByteArray ReadFile(const QString &path);
// Writes a script the user may run (a stand-in for a desktop program).
bool WriteProgram(const QString &path, const QByteArray &script);

// A stand-in for a desktop program (name) in folder: it fills both of its
// outputs with 33 lines holding "stand-in complaint", creates the file
// "started" in folder, waits for a file "release" there when told to wait,
// creates "ended" and exits with the status. Earlier marks are removed.
bool WriteStandInProgram(const QString &folder, const QString &name, bool waits, int status);

// What this process writes on its standard output and error while the
// object lives (the terminal a program was started from), taken into a
// file; Restore gives the terminal back and returns what was written.
class TerminalCapture
{
public:
    TerminalCapture();
    ~TerminalCapture();
    TerminalCapture(const TerminalCapture &) = delete;
    TerminalCapture &operator=(const TerminalCapture &) = delete;
    QByteArray Restore();

private:
    QString m_path;
    int m_out = -1;
    int m_err = -1;
};

// A desktop whose application database is empty while the object lives: no
// program is registered for any type (the MIME database stays, as every
// desktop has one).
class EmptyDesktop
{
public:
    EmptyDesktop();
    ~EmptyDesktop();
    EmptyDesktop(const EmptyDesktop &) = delete;
    EmptyDesktop &operator=(const EmptyDesktop &) = delete;

private:
    QByteArray m_dataDirs;
    QByteArray m_configDirs;
};

} // namespace TestEnv
