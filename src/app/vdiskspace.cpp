/*
 * Decides whether a file of a given size fits on the disk that would hold it. The status overload
 * wraps the message overload, and a non-zero code becomes a refusal in the status.
 */
#include "vdiskspace.h"

#include "vmarkuptext.h"

#include <QFileInfo>
#include <QStorageInfo>

int32_t CheckDiskSpaceForFile(int64_t size, const QString &path, QString *message)
{
    if (message)
        message->clear();
    const auto refuse = [&](const QString &text) {
        if (message)
            *message = text;
        return kClientRefusalCode;
    };
    const QFileInfo info(path);
    // The file itself need not exist yet: for a new /data/a.bin the folder examined is /data,
    // while an existing folder is examined itself.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    if (path.isEmpty() || !QFileInfo(folder).isDir())
        return refuse(QStringLiteral("Неверно указан рабочий каталог: {b}%1{n}.").arg(EscapeMarkup(path)));
    QStorageInfo storage(folder);
    storage.refresh();
    if (!storage.isValid() || !storage.isReady())
        return refuse(QStringLiteral("Ошибка при получении свободного места на локальном компьютере.\n"
                                     "Ошибка: %1\nКаталог: %2")
                          .arg(QStringLiteral("нет сведений о диске"), EscapeMarkup(path)));
    const int64_t free = storage.bytesAvailable();
    // Equality is refused too: with 1000 bytes free, 999 passes and 1000 does not.
    if (size >= free) {
        QString root = storage.rootPath();
        // The root "/" already ends in a slash; "/home" is shown as "/home/".
        if (!root.endsWith(u'/'))
            root += u'/';
        return refuse(QStringLiteral("Недостаточно места на диске %1 (%2 байт) для добавления файла размером (%3 байт)")
                          .arg(EscapeMarkup(root))
                          .arg(free)
                          .arg(size));
    }
    return 0;
}

void CheckDiskSpaceForFile(int64_t size, const QString &path, VRequestStatus &status)
{
    status.Clear();
    QString message;
    if (const int32_t code = CheckDiskSpaceForFile(size, path, &message))
        status.Set(code, message);
}

int64_t GetDiskFreeBytes(const QString &path)
{
    const QStorageInfo storage(QFileInfo(path).absoluteFilePath());
    if (!storage.isValid())
        return 0;
    // One byte less is the largest size the check above still accepts, since it refuses a size
    // equal to the free space.
    return storage.bytesAvailable() - 1;
}
