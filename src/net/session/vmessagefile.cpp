#include "vmessagefile.h"

#include "vfilewriter.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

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
        return Fail(damaged.error() == QFileDevice::PermissionsError ? EACCES : EIO);
    const QByteArray bytes = damaged.readAll();
    damaged.close();
    if (bytes.size() <= readableEnd)
        return Fail(EIO);
    // The copy is whole or it is not there: only then may the file lose
    // its tail, and only then is the user told of a copy.
    const QString setAside = FreeDamagedPath();
    if (const VWriteResult copied = VFileWriter::WriteFile(setAside, bytes); !copied)
        return Fail(copied.error);
    if (const VWriteResult cut = VFileWriter::WriteFile(m_path, bytes.left(readableEnd)); !cut) {
        // The file is as it was: the copy would only repeat it.
        QFile::remove(setAside);
        return Fail(cut.error);
    }
    m_setAside = setAside;
    return true;
}

bool VMessageFile::Fail(int error)
{
    m_error = error ? error : EIO;
    return false;
}

bool VMessageFile::Append(VMessage &message, int32_t magic)
{
    m_setAside.clear();
    m_error = 0;
    if (!RepairTail())
        return false;
    QByteArray record;
    QBuffer buffer(&record);
    buffer.open(QIODevice::WriteOnly);
    if (!message.WriteToFile(buffer, magic))
        return Fail(EINVAL);
    // The whole record or nothing: a cut record would hide every later one.
    if (const VWriteResult appended = VFileWriter::AppendToFile(m_path, record, VWriteDurability::Synced); !appended)
        return Fail(appended.error);
    return true;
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
    m_error = 0;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    for (const VMessageFileEntry &entry : entries) {
        VMessage message = entry.message;
        if (!message.WriteToFile(buffer, entry.magic))
            return Fail(EINVAL);
    }
    if (const VWriteResult written = VFileWriter::WriteFile(m_path, bytes); !written)
        return Fail(written.error);
    return true;
}

bool VMessageFile::Compact()
{
    m_error = 0;
    return RepairTail() && Rewrite(List(false));
}
