#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace TestEnv {

QString Root()
{
    return QString::fromLocal8Bit(qgetenv("TESSIVO_TEST_ROOT"));
}

QString MakeDir(const QString &name)
{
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
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace TestEnv
