#pragma once

#include "vfoldertreeservices.h"

// The folder tree's document commands: imports, new documents, documents
// from files, dropped files, folder links, the folder's path and its
// properties sheet. Everything else stays with
// the tree's own stand-ins until its window exists.
class VDocumentTreeActions : public VFolderTreeActions
{
public:
    int ShowFolderProperties(const VFolderRecord &folder, int page, QWidget *parent) override;
    bool ImportIntoFolder(const VFolderRecord &folder, bool diskFolder, QWidget *parent) override;
    bool NewDocumentInFolder(const VFolderRecord &folder, int kind, QWidget *parent) override;
    bool AddDocumentFromFile(const QString &path, const QString &name, int32_t folder, QWidget *parent) override;
    bool PasteIntoFolder(int kind, const QStringList &items, const VFolderRecord &folder, Qt::DropAction effect,
                         QWidget *parent) override;
    bool CreateFolderLinkDocument(const VFolderRecord &folder, QWidget *parent) override;
    // The work log of the folder.
    void ShowFolderLog(const VFolderRecord &folder, QWidget *parent) override;
    // "Права на объект" of the folder.
    bool ShowFolderRights(const VFolderRecord &folder, QWidget *parent) override;
    // The folder's path of names as the document operations spell it.
    QString FolderPath(const VFolderRecord &folder) override;
};
