/*
 * Gathers the renames, trash moves, folder listing and error dialogs of the file layer. The test
 * hooks set plain globals that Rename and MoveToTrash consult before touching the disk, so a
 * simulated failure takes the same path through the callers as a real one.
 */
#include "vfilecalls.h"

#include "vaskuser.h"
#include "vfilechanges.h"
#include "vmarkuptext.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>

namespace {

int g_renameFailures = 0;
int g_renameFailureError = 0;
bool g_trashUnavailable = false;

} // namespace

void SetRenameFailuresForTests(int count, int error)
{
    g_renameFailures = count;
    g_renameFailureError = error;
}

void SetTrashUnavailableForTests(bool unavailable)
{
    g_trashUnavailable = unavailable;
}

namespace VFileCalls {

QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

bool Rename(const QString &from, const QString &to)
{
    // Callers read errno after a false result, so the simulated failure sets it too. With a count
    // of 2, two calls fail and the third really renames.
    if (g_renameFailures > 0) {
        --g_renameFailures;
        errno = g_renameFailureError;
        return false;
    }
    // An existing file under the new name is replaced without a question, so callers must check
    // for one first.
    return ::rename(Native(from).constData(), Native(to).constData()) == 0;
}

bool MoveToTrash(const QString &path)
{
    if (g_trashUnavailable)
        return false;
    QFile file(path);
    return file.moveToTrash();
}

bool IsMissingError(int code)
{
    // ENOTDIR means that a part of the path before the last is not a folder, so nothing can exist
    // under that path either.
    return code == ENOENT || code == ENOTDIR;
}

QString ErrorText(const QString &path, const QString &error)
{
    return QStringLiteral("Ошибка при работе с файлом {b}\"%1\"{n}\n\n%2").arg(EscapeMarkup(path), EscapeMarkup(error));
}

bool AskRetry(const QString &text)
{
    return AskUser(text, QString(), VMB::RetryCancel | VMB::IconHand) == VMB::IdRetry;
}

void ShowError(const QString &text)
{
    AskUser(text, QString(), VMB::Ok | VMB::IconHand);
}

QFileInfoList ListEntries(const QString &folder)
{
    // The System filter brings in broken links and special files, which would otherwise be left
    // out.
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
}

} // namespace VFileCalls
