/*
 * Chooses icons for documents from record data or a file name, without opening the file.
 * GetDocumentIcon settles the special cases of a record first and leaves the rest to a lookup by
 * extension, which falls back to the default icon for unknown types.
 */
#include "vdocumenticons.h"
#include "vdocumentrecord.h"

#include "vfilekindicons.h"

#include <QApplication>
#include <QLabel>
#include <QMimeDatabase>
#include <QStyle>

namespace {

QIcon StandardIcon(QStyle::StandardPixmap pixmap)
{
    return QApplication::style()->standardIcon(pixmap);
}

QIcon IconOfType(const QString &nameOrExtension)
{
    QString name = nameOrExtension;
    // A bare extension is turned into a file name for the lookup: ".pdf" becomes "x.pdf".
    if (name.startsWith(u'.'))
        name.prepend(u'x');
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return GetDefaultDocumentIcon();
    return FileTypeIconOrKind(name);
}

} // namespace

QIcon GetDefaultDocumentIcon()
{
    return StandardIcon(QStyle::SP_FileIcon);
}

VDocumentIconInfo DocumentIconInfo(const VDocumentRecord &record)
{
    return {record.GetExtension(), record.GetVersion(), record.GetCategory()};
}

QIcon GetDocumentIcon(const VDocumentIconInfo *record, const QString &path)
{
    // These cases come before the path is looked at, so a record with no extension and version 0
    // gets the card icon even when a path is given.
    if (record && record->extension.isEmpty()) {
        if (record->version == 0)
            return StandardIcon(QStyle::SP_FileDialogDetailedView);
        if (record->category == 1 || record->category == 2)
            return StandardIcon(QStyle::SP_FileDialogContentsView);
    }
    if (!record && path.isEmpty())
        return GetDefaultDocumentIcon();
    // An empty path here implies a record, since the case with neither has already returned.
    return IconOfType(path.isEmpty() ? record->extension : path);
}

QIcon GetFileTypeSmallIcon(const QString &path)
{
    return path.isEmpty() ? GetDefaultDocumentIcon() : IconOfType(path);
}

void ShowDocumentIcon(int flags, const VDocumentIconInfo *record, const QString &path, QLabel *iconControl)
{
    if (!iconControl)
        return;
    QIcon icon;
    // The empty path makes the record decide; a null record then yields the default icon.
    if (flags & 2)
        icon = GetDocumentIcon(record, QString());
    else if (!path.isEmpty())
        icon = GetDocumentIcon(nullptr, path);
    else
        return;
    iconControl->setPixmap(icon.pixmap(32, 32));
}
