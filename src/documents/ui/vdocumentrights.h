#pragma once

class QWidget;
class VDocumentRecord;
class VFolderRecord;
class QString;

// The rights dialog of documents and folders wherever the document windows
// offer it: the document list's "Права доступа...", the folder tree's, and
// the registration dialogs, which edit the rights of an object still being
// made (the dialog's local mode). Registered at start-up; false undoes it.
void InstallDocumentRights(bool install = true);

// "Права на объект" for a document or a folder; true after OK.
bool ShowDocumentRights(const VDocumentRecord &document, QWidget *parent);
bool ShowFolderRights(const VFolderRecord &folder, const QString &name, QWidget *parent);
