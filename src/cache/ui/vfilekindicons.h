#pragma once

#include <QIcon>
#include <QString>

// Kinds of files that look different in lists and trees.
enum class VFileKind {
    Plain,
    Text,
    Document,
    Pdf,
    Spreadsheet,
    Presentation,
    Image,
    Archive,
    Media,
    Web,
    Program,
};

// The kind of a file by its name's extension alone (the file need not
// exist); a name without a known type is Plain.
VFileKind FileKindOf(const QString &name);

// The program's own picture of a kind, in 16 and 32 pixels. Desktops
// without an icon theme (a bare X server, the offscreen platform) have no
// icon for any file type; the lists show these instead of empty cells.
QIcon FileKindIcon(VFileKind kind);

// The icon theme's icon of the file's type, else its generic one, else the
// program's picture of its kind; never a null icon.
QIcon FileTypeIconOrKind(const QString &name);
