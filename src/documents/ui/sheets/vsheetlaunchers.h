#pragma once

#include <QString>

#include <memory>

#include <cstdint>

class QWidget;
class VDocumentRecord;
class VFolderRecord;

// The property sheets of documents, folders, templates and the server: each
// runs modally and returns the sheet's result (QDialog::Accepted on OK).

// The six pages of a document; opens on the page the last one closed on.
int ShowDocPropertiesSheet(QWidget *parent, VDocumentRecord &document);
// The page the next document sheet opens on (0 at start).
int RememberedDocumentPage();
void SetRememberedDocumentPage(int page);
// The four pages of a folder; the main window is the parent.
int ShowFolderPropertiesSheet(VFolderRecord &folder, int startPage, QWidget *parent = nullptr);
int ShowServerInfoSheet(QWidget *parent);
// 1 when a template was chosen: name (in: the one to preselect), extension
// and handle then hold it. A folder without templates is reported and gives 0.
int ShowTemplateSheet(QString &name, QString &extension, int32_t &handle);

// Registers the sheets with the document list, the folder tree, the main
// window and the registration dialogs.
void InstallPropertySheets();

class DlgIncomingPropDocument;
class DlgIncomingPropResolutions;
class VPropertyPage;
class VPropertySheet;
struct VCardResult;

// The card sheet of an incoming document, built and not yet shown: the pages
// "Документ", "Резолюции" and "Исполнение" (the last when the assignment
// windows are there).
struct VDocCardSheet
{
    std::unique_ptr<VPropertySheet> sheet;
    std::unique_ptr<DlgIncomingPropDocument> document;
    std::unique_ptr<DlgIncomingPropResolutions> resolutions;
    std::unique_ptr<VPropertyPage> execution;
    VDocCardSheet();
    ~VDocCardSheet();
    VDocCardSheet(VDocCardSheet &&) noexcept;
};
// flags: 0x2 the card of an existing document, 0x42 a copy of it, else new.
VDocCardSheet BuildDocCardSheet(VDocumentRecord &record, int &source, QString &path, VCardResult &result, int flags,
                                QWidget *parent);
int ShowDocCardSheet(VDocumentRecord &record, int &source, QString &path, VCardResult &result, int flags,
                     QWidget *parent);
// The resolutions of a document alone.
int ShowResolutionsSheet(VDocumentRecord &record, QWidget *parent);
