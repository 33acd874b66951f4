#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QFile;
class VConfinedFolder;

// Files that came from outside (a document's file, a picture or a style
// sheet beside a page, a shortcut) are read through here. Only a regular
// file is opened, and the open itself never waits: a FIFO would hold the
// window in open() until someone writes to it, and a device such as
// /dev/zero never ends. A link at the name is not followed, since what it
// leads to is not the file that was checked.

// The outcome of opening or reading such a file.
struct VReadResult
{
    enum Outcome {
        Done,
        // A device, FIFO, socket, folder or link.
        NotRegular,
        // Larger than the bound the caller gave.
        TooLarge,
        // The system refused; error holds its errno.
        Failed,
    };
    Outcome outcome = Failed;
    int error = 0;
    // The bytes read (ReadRegularFile only).
    QByteArray bytes;

    bool Ok() const { return outcome == Done; }
};

namespace VFileReader {

// The file at path, open for reading, when it is a regular file; null with
// the reason in why otherwise.
std::unique_ptr<QFile> OpenRegularFile(const QString &path, VReadResult *why = nullptr);

// The bytes of the regular file at path. A file larger than limit is not
// read at all (TooLarge), whether it was larger at the start or grew while
// it was read.
[[nodiscard]] VReadResult ReadRegularFile(const QString &path, qint64 limit);

// The same for a file inside a folder opened once (relative: its name, or a
// path below it), never through a link on the way.
std::unique_ptr<QFile> OpenRegularFileIn(const VConfinedFolder &folder, const QString &relative,
                                         VReadResult *why = nullptr);
[[nodiscard]] VReadResult ReadRegularFileIn(const VConfinedFolder &folder, const QString &relative, qint64 limit);

// The rest of a file opened by one of the above, bounded as ReadRegularFile.
[[nodiscard]] VReadResult ReadOpenFile(QFile &file, qint64 limit);

} // namespace VFileReader
