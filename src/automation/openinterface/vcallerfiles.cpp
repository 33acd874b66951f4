/*
 * Turns callers' paths into canonical form and writes files for them. VCallerFile has the folder
 * opened and judged by VCallerPaths, collects the bytes in a safe file bound to that folder, and
 * puts them in place with Commit. WriteCallerFile runs these steps in order and stops at the first
 * error.
 */
#include "vcallerfiles.h"

#include "vcallerpaths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cerrno>

namespace OpenInterfaceFiles {

QString CanonicalCallerPath(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return QString();
    const QFileInfo info(QDir::cleanPath(path));
    const QString folder = QFileInfo(info.path()).canonicalFilePath();
    if (folder.isEmpty() || info.fileName().isEmpty())
        return QString();
    return folder == QLatin1String("/") ? folder + info.fileName() : folder + u'/' + info.fileName();
}

int VCallerFile::Open(const QString &path, QString *refusal)
{
    // The old file goes first, since it was made on the descriptor of the folder about to be
    // reopened.
    m_file.reset();
    QString name;
    if (const int error = VCallerPaths::OpenFolderForWriting(path, m_folder, name, refusal))
        return error;
    m_file = std::make_unique<VSafeFile>(m_folder.Descriptor(), name);
    // A new file is the caller's and the user's only.
    m_file->SetNewFileMode(0600);
    // A failed opening must not answer 0, which means success.
    if (!m_file->open(QIODevice::WriteOnly))
        return m_file->Error() ? m_file->Error() : EACCES;
    return 0;
}

bool VCallerFile::Write(const QByteArray &bytes)
{
    // A short write counts as a failure.
    return m_file && m_file->write(bytes) == bytes.size();
}

int VCallerFile::Commit()
{
    if (!m_file)
        return EBADF;
    // The caller reads the file as soon as the answer comes; it is not
    // kept across a power cut.
    return m_file->Commit(VWriteDurability::Flushed).error;
}

bool WriteCallerFile(const QString &path, const QByteArray &bytes, int &osError, QString *refusal)
{
    VCallerFile file;
    osError = file.Open(path, refusal);
    if (osError == 0 && !file.Write(bytes))
        osError = file.Error() ? file.Error() : EIO;
    if (osError == 0)
        osError = file.Commit();
    return osError == 0;
}

QByteArray IdLines(const QList<int32_t> &ids)
{
    QByteArray bytes;
    for (const int32_t id : ids)
        bytes += QByteArray::number(id) + "\r\n";
    return bytes;
}

} // namespace OpenInterfaceFiles
