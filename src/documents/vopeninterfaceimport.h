#pragma once

#include <QString>

// What an external command's directory import hands over: the directory
// and the file mask the command names, and the handle of the first server
// folder the import made, as decimal text. The texts live until the next
// such command sets them; the import reads them only while a named
// external command runs (the quiet flag).
namespace OpenInterfaceImport {

QString Path();
QString Mask();
QString Result();
void SetPath(const QString &path);
void SetMask(const QString &mask);
void SetResult(const QString &result);
// Empties all three.
void Clear();

} // namespace OpenInterfaceImport
