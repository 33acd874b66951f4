#pragma once

#include "vfolderinfo.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;
class VRequestStatus;
class VServerInfoRecord;

// The server requests of the folder tree. The default forwards to the
// session of the client context; a test may wrap it to watch the requests
// that reach the real server.
class VFolderTreeServer
{
public:
    virtual ~VFolderTreeServer() = default;

    virtual bool HasSession() const;
    virtual uint32_t ServerFlags() const;
    virtual bool GetServerInfo(VServerInfoRecord &info, VRequestStatus &status);
    virtual bool GetFolder(int32_t folder, VFolderRecord &record, VRequestStatus &status);
    virtual bool GetSubFolders(int32_t folder, VFolderRecordArray &folders, VRequestStatus &status);
    virtual bool CreateFolder(int32_t parent, const QString &name, VFolderRecord &record, VRequestStatus &status);
    virtual bool RenameFolder(int32_t folder, const QString &name, VRequestStatus &status);
    virtual bool DeleteFolder(int32_t folder, int32_t parent, VRequestStatus &status);
    virtual bool MoveFolder(int32_t folder, int32_t oldParent, int32_t newParent, VRequestStatus &status);
    virtual bool LinkFolder(int32_t folder, int32_t target, VRequestStatus &status);
    // The folders whose name matches, from the first on; at most limit.
    virtual bool FindFolder(const QString &name, int32_t first, int32_t limit, VHandleArray &found,
                            VRequestStatus &status);
    virtual bool FindFolderByName(int32_t parent, const QString &name, int32_t &folder, VRequestStatus &status);
    virtual bool FindDocumentByName(int32_t folder, const QString &name, int32_t &document, VRequestStatus &status);
    virtual bool SetDocumentProperty(int32_t document, int32_t version, const QString &name, const QString &value,
                                     VRequestStatus &status);
    virtual bool GetFolderWorkingDir(int32_t folder, QString &path, VRequestStatus &status);
    virtual void ClearCacheFiles();
};

// What the folder tree asks of the windows of later parts of the program
// (document operations, property sheets, rights, search, import and
// export). They register an implementation at start-up; until then each
// operation tells the user that it is not available here and reports a
// failure, so no command of the tree silently does nothing.
// The window that shows the stages of a disk folder's import: 1 looking for
// the files, 2 making the folders, 3 importing the files; the bar runs over
// the files in stages 2 and 3. A higher part of the program registers it;
// without one the import shows its progress in the status bar.
class VImportStages
{
public:
    virtual ~VImportStages() = default;
    virtual void SetStage(int stage) = 0;
    virtual void SetRange(int maximum) = 0;
    virtual void SetPosition(int position) = 0;

    using Factory = std::function<std::unique_ptr<VImportStages>(QWidget *parent)>;
    static void SetFactory(Factory factory);
    // Null without a registered window.
    static std::unique_ptr<VImportStages> Make(QWidget *parent);
};

class VFolderTreeActions
{
public:
    virtual ~VFolderTreeActions() = default;

    // The registered implementation, or the stand-in that reports.
    static VFolderTreeActions *Instance();
    // Not owned; nullptr restores the stand-in.
    static void SetInstance(VFolderTreeActions *actions);

    // The folder properties sheet on a page: 1 when it ended with OK.
    virtual int ShowFolderProperties(const VFolderRecord &folder, int page, QWidget *parent);
    // The rights of the folder: true when they were changed (OK).
    virtual bool ShowFolderRights(const VFolderRecord &folder, QWidget *parent);
    // The import of files chosen by the user (diskFolder: a whole disk
    // folder); true when something was imported.
    virtual bool ImportIntoFolder(const VFolderRecord &folder, bool diskFolder, QWidget *parent);
    // The export of the folder to a disk folder; workingFolder is the
    // project folder's working folder or empty.
    virtual bool ExportFolder(const VFolderRecord &folder, const QString &workingFolder, QWidget *parent);
    // A new document in the folder: kind 0 lets the user choose it.
    virtual bool NewDocumentInFolder(const VFolderRecord &folder, int kind, QWidget *parent);
    // A new document from a local file, named name.
    virtual bool AddDocumentFromFile(const QString &path, const QString &name, int32_t folder, QWidget *parent);
    // A new document from a template the user confirms in the template
    // sheet; templateAccepted says whether the sheet ended with OK.
    virtual bool AddDocumentFromTemplate(const QString &templateName, const QString &name, int32_t folder,
                                         bool &templateAccepted, QWidget *parent);
    // Pastes dropped files or object references into the folder.
    virtual bool PasteIntoFolder(int kind, const QStringList &items, const VFolderRecord &folder, Qt::DropAction effect,
                                 QWidget *parent);
    // The folder's path of names from the top ("" when unknown).
    virtual QString FolderPath(const VFolderRecord &folder);
    // The work log of the folder.
    virtual void ShowFolderLog(const VFolderRecord &folder, QWidget *parent);
    // The folder search dialog: true and the handle of the chosen folder.
    // Runs the registered handler; without one it reports the dialog missing.
    virtual bool SearchFolder(int32_t &folder, QWidget *parent);
    using FolderSearchHandler = std::function<bool(int32_t &folder, QWidget *parent)>;
    static void SetFolderSearchHandler(FolderSearchHandler handler);
    // A link document in the folder that opens it.
    virtual bool CreateFolderLinkDocument(const VFolderRecord &folder, QWidget *parent);
    // The export of a folder runs the registered handler; without one it
    // reports the dialog missing.
    using FolderExportHandler = std::function<bool(const VFolderRecord &folder, const QString &workingFolder,
                                                   QWidget *parent)>;
    static void SetFolderExportHandler(FolderExportHandler handler);

protected:
    // Tells the user that the operation named by text cannot be done here.
    static void ReportNotAvailable(const QString &operation);
};
