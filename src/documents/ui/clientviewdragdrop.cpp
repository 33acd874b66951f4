#include "clientview.h"

#include "vcachedfilelookup.h"
#include "vurl.h"

#include <QGuiApplication>

QString ClientView::GetItemFilePath(int row)
{
    const DocumentListInfoItem *item = ItemOf(row);
    if (!item)
        return QString();
    QString path;
    if (GetCachedFilePath(&path, item->m_record.GetHDoc(), item->m_record.GetEdition()))
        return path;
    // A document that is not cached is fetched now, so that what is dropped
    // is a real file; one that cannot be fetched is left out.
    Operations *operations = CurrentOperations();
    VDocumentRecord record = item->m_record;
    if (operations && operations->GetLatestVersion(record, path))
        return path;
    return QString();
}

QString ClientView::GetItemReference(int row)
{
    const DocumentListInfoItem *item = ItemOf(row);
    if (!item)
        return QString();
    VURL reference;
    reference.MakeDocumentInFolder(item->m_record.GetHFolder(), item->m_record.GetHDoc(), item->m_record.GetVersion());
    return reference.GetText();
}

int ClientView::OnDropItems(int kind, const QStringList &items, int targetRow, Qt::DropAction effect)
{
    Q_UNUSED(targetRow); // whatever is dropped goes into the folder shown
    Operations *operations = CurrentOperations();
    if (!operations || !m_currentFolder)
        return 0;
    // The key state as the paste reads it: Ctrl copies, Alt links, else move.
    int keyState = 0;
    if (effect == Qt::CopyAction)
        keyState = 0x8;
    else if (effect == Qt::LinkAction)
        keyState = 0x20;
    const VFolderRecord folder = *m_currentFolder;
    return operations->Paste(kind, items, folder, keyState);
}
