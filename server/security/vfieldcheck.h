#pragma once

#include <QString>

// Checks of the text fields a client stores on the server and every other
// client later uses: names become file names, extensions suffixes and
// working folders paths on client machines. What could steer such a use
// elsewhere is refused where it comes in. Each check throws VServerError
// (code 204) with a text for the user.
namespace VFieldCheck {

inline constexpr int kMaxExtension = 32;
inline constexpr int kMaxWorkingDir = 1024;

// A document name: what VFileNameRule allows (not blank, no leading dot, no
// separators or other characters file names cannot hold, no control
// characters, Windows-1251 only, no device name), at most 1024 characters.
void DocumentName(const QString &name);
// A file-name suffix such as ".docx" or "tar.gz": short, no control
// characters, no separators or other characters file names cannot hold, no
// "..", Windows-1251 only. Empty is allowed.
void Extension(const QString &extension);
// A working folder: empty, or an absolute path in the Linux ("/home/a") or
// the Windows style ("C:\Work", "\\server\share\dir") with no "." or ".."
// part and no control characters.
void WorkingDir(const QString &path);

// The text with every control character written out ("\n", "\x1b"), so a
// name cannot forge lines of a log.
QString Printable(const QString &text);

} // namespace VFieldCheck
