#pragma once

#include "vdocumentrecord.h"
#include "vfolderrecords.h"
#include "vhelpdialog.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// Asks for the disk folder an archive folder is exported into. It proposes
// the folder's working folder, else the last export's base folder followed
// by the folder's name; OK remembers the base for the next export.
class VDlgExportFolder : public VHelpDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 531;
    enum ControlId { TargetPath = 3355, BrowseButton = 1025 };

    VDlgExportFolder(const QString &workingFolder, const QString &folderName, QWidget *parent = nullptr);

    QString Target() const { return m_target; }
    void OnBrowse();
    QString GetLayoutKey() const override { return QStringLiteral("VDlgExportFolder"); }

    // The part of the target in front of the folder's name (letter case
    // ignored), or the whole target when the name is not in it.
    static QString ExportBase(const QString &target, const QString &folderName);

protected:
    bool ValidateAndSave() override;

private:
    QLineEdit *m_edit = nullptr;
    QString m_target;
    QString m_folderName;
};

// Writes the documents of one archive folder into a disk folder, one file per
// document, showing the progress and the paths written; the user closes it
// when it has finished.
class VDlgExportProgress : public VHelpDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 641;
    enum ControlId { TargetPath = 3355, DoneLabel = 1084, Progress = 1106, Log = 1133, FolderButton = 662,
                     CancelButton = 1134 };

    VDlgExportProgress(QWidget *parent, const QString &target, const VFolderRecord &folder);

    // Reads the folder's documents; false (after telling the user) when
    // there is nothing to export.
    bool LoadDocuments();
    // Exports the documents read; the summary line ends the log.
    void RunExport();
    // Reads the documents and, when there are some, shows the dialog and
    // exports them.
    int Run();

    QString LogText() const;
    int Exported() const { return m_exported; }
    bool IsFinished() const { return m_finished; }
    // Where a document's file goes: the target, the document's working
    // folder and its name with its extension, every part cleaned so that the
    // path stays inside the target. Empty when nothing usable is left.
    static QString DocumentPath(const QString &target, const VDocumentRecord &record);

    QString GetLayoutKey() const override { return QStringLiteral("VDlgExportProgress"); }

public slots:
    void reject() override;

private:
    void AppendLog(const QString &text);
    bool AskStop();

    VFolderRecord m_folder;
    VDocumentRecordArray m_documents;
    int m_count = 0;
    bool m_cancelRequested = false;
    bool m_finished = false;
    QString m_target;
    // The target where its links led when the user chose it.
    QString m_root;
    // The log as written ("\r\n" between paths); the edit shows it.
    QString m_logText;
    int m_exported = 0;
    QLabel *m_doneLabel = nullptr;
    QProgressBar *m_progress = nullptr;
    QPlainTextEdit *m_log = nullptr;
    QPushButton *m_cancel = nullptr;
};

// The folder tree's "Экспорт папки в каталог...": both dialogs in turn.
bool ExportFolderToDisk(const VFolderRecord &folder, const QString &workingFolder, QWidget *parent);
