#pragma once

#include <QIcon>
#include <QString>

#include <cstdint>

class QLabel;
class QWidget;
class VDocumentRecord;

// What the icons need of a document record.
struct VDocumentIconInfo
{
    QString extension;
    int32_t version = 0;  // 0: a card without a file
    int32_t category = 0; // 1 incoming, 2 outgoing
};

// What the icons need of the record.
VDocumentIconInfo DocumentIconInfo(const VDocumentRecord &record);

// The program's own document icon.
QIcon GetDefaultDocumentIcon();
// The icon of a document: a card without a file and incoming or outgoing
// documents without an extension have their own; otherwise the icon of the
// file type of the path, or of the record's extension.
QIcon GetDocumentIcon(const VDocumentIconInfo *record, const QString &path);
// The small icon of a file type by the path's extension (the file is not
// read); the program's icon for an empty path.
QIcon GetFileTypeSmallIcon(const QString &path);
// Puts a document's icon into an icon control: with flag 2 the record's,
// else the file's when a path is given (an empty path changes nothing).
void ShowDocumentIcon(int flags, const VDocumentIconInfo *record, const QString &path, QLabel *iconControl);
