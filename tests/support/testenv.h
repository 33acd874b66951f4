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

} // namespace TestEnv
