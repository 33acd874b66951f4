#pragma once

#include <QByteArray>
#include <QFileInfoList>
#include <QString>

// The system calls and reports the file layer (changes,
// status, folder trees) shares. Every rename and every move into the trash
// of that layer goes through here, so tests can make the next ones fail the
// way a file held by another program or a missing trash makes them fail.
namespace VFileCalls {

QByteArray Native(const QString &path);
bool Rename(const QString &from, const QString &to);
bool MoveToTrash(const QString &path);
bool IsMissingError(int code);
// "Ошибка при работе с файлом" with the path and the error text, marked up.
QString ErrorText(const QString &path, const QString &error);
bool AskRetry(const QString &text);
void ShowError(const QString &text);
// Every entry of a folder but "." and "..", hidden ones too, by name.
QFileInfoList ListEntries(const QString &folder);

} // namespace VFileCalls

// Test hook: the next count renames of this layer fail with the error.
void SetRenameFailuresForTests(int count, int error);
// Test hook: while set, no file can go to the trash (no desktop, another
// file system).
void SetTrashUnavailableForTests(bool unavailable);
