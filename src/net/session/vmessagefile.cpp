#include "vmessagefile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

bool WriteWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

} // namespace

qint64 VMessageFile::ReadableEnd() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    VMessageFileReader reader(file);
    VMessage message = VMessage::Blank();
    int32_t magic = 0;
    while (reader.Next(message, magic)) {
    }
    return reader.ReadableEnd();
}

bool VMessageFile::HasDamagedTail() const
{
    return QFile::exists(m_path) && QFileInfo(m_path).size() > ReadableEnd();
}

QString VMessageFile::FreeDamagedPath() const
{
    QString path = DamagedPath();
    for (int number = 1; QFileInfo::exists(path); ++number)
        path = DamagedPath() + QLatin1Char('.') + QString::number(number);
    return path;
}

bool VMessageFile::RepairTail()
{
    if (!QFile::exists(m_path))
        return true;
    const qint64 readableEnd = ReadableEnd();
    if (QFileInfo(m_path).size() <= readableEnd)
        return true;
    // A file this user may not write (read-only, another's) cannot be
    // repaired: nothing is copied aside for it, or every new message would
    // leave one more full copy behind.
    QFile damaged(m_path);
    if (!damaged.open(QIODevice::ReadWrite))
        return false;
    const QByteArray bytes = damaged.readAll();
    damaged.close();
    const QString setAside = FreeDamagedPath();
    if (!WriteWhole(setAside, bytes))
        return false;
    if (!WriteWhole(m_path, bytes.left(readableEnd))) {
        // The file is as it was: the copy would only repeat it.
        QFile::remove(setAside);
        return false;
    }
    m_setAside = setAside;
    return true;
}

bool VMessageFile::Append(VMessage &message, int32_t magic)
{
    m_setAside.clear();
    if (!RepairTail())
        return false;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const qint64 end = file.size();
    if (!file.seek(end))
        return false;
    if (message.WriteToFile(file, magic) && file.flush())
        return true;
    file.resize(end);
    return false;
}

QList<VMessageFileEntry> VMessageFile::List(bool withDeleted) const
{
    QList<VMessageFileEntry> entries;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    VMessageFileReader reader(file);
    for (;;) {
        VMessageFileEntry entry;
        if (!reader.Next(entry.message, entry.magic))
            break;
        entry.position = reader.RecordPosition();
        if (withDeleted || !entry.IsDeleted())
            entries.append(std::move(entry));
    }
    return entries;
}

bool VMessageFile::MarkDeleted(qint64 position)
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    return VMessage::MarkDeletedInFile(file, position) && file.flush();
}

bool VMessageFile::Rewrite(const QList<VMessageFileEntry> &entries)
{
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const VMessageFileEntry &entry : entries) {
        VMessage message = entry.message;
        if (!message.WriteToFile(file, entry.magic))
            return false;
    }
    return file.commit();
}

bool VMessageFile::Compact()
{
    return RepairTail() && Rewrite(List(false));
}
