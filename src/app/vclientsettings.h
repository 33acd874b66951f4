#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QTimer;

// The user's options and the program's paths. It knows the work folder of
// the installation and the profile folder of the logged-in connection
// profile, derives every file and folder of the program from these two,
// loads the options from the profile's Client.ini and saves them back, and
// keeps the opening history and the remembered scan masks.
//
// Options are public members named after their Client.ini keys; the option
// pages copy them to their controls and back and then call Save. Besides the
// save at every normal end, the settings are written right after login and,
// with the auto-save running, whenever a member has changed, so a crash or an
// immediate exit loses at most the last change.
class VClientSettings
{
public:
    VClientSettings();
    // Saves (when loaded).
    virtual ~VClientSettings();
    VClientSettings(const VClientSettings &) = delete;
    VClientSettings &operator=(const VClientSettings &) = delete;

    // The global settings, or nullptr outside VClientGlobals' lifetime.
    static VClientSettings *Instance();

    // Takes the work folder that was stored for the installation (empty when
    // none); sets the Profiles.ini path. Returns whether there was one.
    bool ReadWorkDirectory(const QString &storedWorkFolder);

    // Sets the profile folder and loads its Client.ini. Mode 0: folder is a
    // name below the work folder (normally the user name); mode 1: folder is
    // the profile folder itself; other modes keep the profile folder. With
    // createFolders the folders of the profile are created, and a folder that
    // cannot be created ends the process after a message. False when that
    // happened (and the exit was intercepted), or when there is no profile
    // folder at all (nothing is loaded then).
    bool SetProfileFolder(const QString &folder, int mode, bool createFolders);

    void Load();
    // Writes every stored key (nothing before SetProfileFolder), the opening
    // history and the scan masks.
    void Save();
    // Saves only when something stored differs from what was last written.
    // Returns whether it wrote.
    bool SaveIfChanged();
    // Runs SaveIfChanged on a timer of the calling thread's event loop.
    void StartAutoSave(int intervalMs = 2000);
    void StopAutoSave();

    int IsLoaded() const { return m_loaded; }

    // Creates a folder with its missing parents; on failure shows message
    // 63597 and ends the process. False when the exit was intercepted.
    static bool CreateFolderOrExit(const QString &path);

    void LoadDateNames();

    // [Main] UploadBlockSize: the block size of uploads to the server, read
    // from Client.ini when a session is made and never written; 0 without a
    // loaded profile or key (the session's own default applies).
    int32_t UploadBlockSize() const;

    // Writes [Main] CacheSize (the local file cache does, at the first start
    // and when the user accepts a larger cache).
    void SaveCacheSize(int32_t bytes);

    // Opening history: the last time (seconds since 1970) a document was opened.
    void RecordOpening(int32_t documentHandle, int32_t time);
    int32_t LastOpening(int32_t documentHandle) const;
    const QMap<int32_t, int32_t> &OpeningHistory() const { return m_openingHistory; }

    // The remembered name templates of scanning (newest first), kept in
    // section [ListScanMask].
    QStringList m_scanMasks;

    // Paths. Folders end with a separator.
    QString m_workFolder;
    QString m_profileFolder;
    QString m_clientIniPath;
    QString m_offLineFolder;
    QString m_localCacheFolder;
    QString m_hDocsFolder;
    QString m_fileCachePath;
    QString m_settingsFolder;
    QString m_messagesPath;
    QString m_vMessageLogPath;
    QString m_automationLogPath;
    QString m_openHistoryPath;
    QString m_profilesIniPath;
    QString m_rViewIdToNamePath;
    QString m_rViewNameToColumnsPath;
    QString m_adminLogFilePath;

    // From [Main] CacheSize, which the local file cache writes.
    int32_t m_CacheSize = 15000000;

    // The options, named after their keys. The constructor gives them their
    // defaults; Load gives every missing key its default.

    // [Main], read and written.
    int32_t m_EnableSetColumns = 0;
    int32_t m_StartCount = 0;
    int32_t m_TurnOnFirstStartOnNextRun = 0;
    int32_t m_NewVersion = 0;
    int32_t m_WindowPosX = 0;
    int32_t m_WindowPosY = 0;
    int32_t m_WindowWidth = 0;
    int32_t m_WindowHeight = 0;
    int32_t m_WindowMaximized = 0;
    int32_t m_SplitterV_First = 0;
    int32_t m_SplitterH_First = 0;
    int32_t m_OnDblClick = 0;
    int32_t m_UpdateOnExit = 0;
    int32_t m_CheckInOnExit = 0;
    int32_t m_CommentOverpatching = 0;
    int32_t m_ShowExtension = 0;
    int32_t m_DateFormatMode = 0;
    int32_t m_DateFormatDateThenTimeMode = 0;
    int32_t m_DateFormatShowTime = 0;
    int32_t m_DateFormatShowSeconds = 0;
    int32_t m_DateFormatShowDayOfWeek = 0;
    int32_t m_DateFormatShowToday = 0;
    int32_t m_BandingStep = 0;
    int32_t m_BandingStepEnable = 0;
    int32_t m_ShowGrid = 0;
    int32_t m_ColorBanding = 0;
    int32_t m_SaveExpandedTree = 0;
    int32_t m_VerticalSplit = 0;
    int32_t m_CreateBakOnRemove = 0;
    int32_t m_DeleteFileOnReturnDocToServer = 0;
    int32_t m_MessageHistoryOrder = 0;
    int32_t m_EnableVMessageLog = 0;
    int32_t m_EnableAutomationLog = 0;
    int32_t m_LastUsedFolder = 0;
    int32_t m_AutoDisplayOnLineUserMessage = 0;
    int32_t m_SearchMaxCount = 0;
    int32_t m_SearchMaxTextFragmentLen = 0;
    int32_t m_SearchMaxTextFragmentLines = 0;
    int32_t m_GotoHomeDirAtLogin = 0;
    int32_t m_ConfirmDelete = 0;
    int32_t m_SavePosition = 0;
    int32_t m_UseCRC = 0;
    int32_t m_ShowTemplateFolder = 0;
    int32_t m_ShowCheckedDocsOnExit = 0;
    int32_t m_DigestCount = 0;
    int32_t m_NewVersionOnUpdate = 0;
    int32_t m_ScanStrategy = 0;
    int32_t m_explorerVersionOnPreviousRun = 0;
    int32_t m_autoDownloadDerovEvoDocOnSelection = 0;
    int32_t m_Show3dEye_TextFilesIn_RichEditView = 0;
    int32_t m_Show3dEye_RtfFilesIn_RichEditView = 0;
    int32_t m_CheckInDocumentOnLeaveSelection = 0;
    int32_t m_AskForCheckOutOnSelectDocument = 0;
    int32_t m_SplitTypeWith3dEye = 0;
    int32_t m_Show3dEyeOnNextStart = 0;
    int32_t m_Show3dEye_IE_OnNextStart = 0;
    int32_t m_Show3dEye_OfficeFilesIn_IE = 0;
    int32_t m_Show3dEye_PDFFilesIn_IE = 0;
    int32_t m_Show3dEye_GIFFilesIn_IE = 0;
    int32_t m_Show3dEye_JPEGFilesIn_IE = 0;
    int32_t m_Show3dEye_BMP_OnNextStart = 0;
    int32_t m_Show3dEye_PCX_OnNextStart = 0;
    int32_t m_Show3dEye_FORM_OnNextStart = 0;
    int32_t m_DontOpenTextFilesInSeparateApplications = 0;
    int32_t m_DerovEvo_Font_Height = 0;
    int32_t m_DerovEvo_Auto_Recording_quonEnabled = 0;
    int32_t m_DerovEvo_WordWrap = 0;
    int32_t m_DerovEvo_formatAfterPaste = 0;
    int32_t m_UseBackground = 0;
    int32_t m_ConfirmOnEdit = 0;
    int32_t m_EventsLocalFileChanged = 0;
    int32_t m_EventsLocalFileClosed = 0;
    int32_t m_EventsLocalFileChangedMode = 0;
    int32_t m_EventsLocalFileClosedMode = 0;
    int32_t m_dont_show_inactive_users = 0;
    int32_t m_dont_show_inactive_users_for_rights = 0;
    int32_t m_dateIntervalTasks = 0;
    int32_t m_ShowAdminViewsForAdmin = 0;
    int32_t m_ControllerFromUser = 0;
    int32_t m_EditAfterAdd = 0;
    int32_t m_ShowAllOnNotcontrolledTasks = 0;
    int32_t m_AcceptAllRevisionsBeforeCompareVersions = 0;
    int32_t m_ShowExcelOnStartExportToExcelForHalvex = 0;
    int32_t m_LastUsedDoc = 0;
    int32_t m_LastUsedDocSelStart = 0;
    int32_t m_LastUsedDocSelEnd = 0;
    int32_t m_AutoUpdateDocList = 0;
    // Always 4, whatever the file holds.
    int32_t m_SendEMailFlags = 0;

    // [SearchWindow]
    int32_t m_SearchActiveTab = 0;
    int32_t m_SearchWindowPosX = 0;
    int32_t m_SearchWindowPosY = 0;
    int32_t m_SearchWindowWidth = 0;
    int32_t m_SearchWindowHeight = 0;

    // [LogWindow]
    int32_t m_LogWindowPosX = 0;
    int32_t m_LogWindowPosY = 0;
    int32_t m_LogWindowWidth = 0;
    int32_t m_LogWindowHeight = 0;
    int32_t m_LogPeriod = 0;
    int32_t m_LogDetailLevel = 0;
    int32_t m_LogOperation = 0;

    // [Main], read only: the administrator sets them by hand.
    int32_t m_WorkDayBeginHour = 0;
    int32_t m_WorkDayBeginMin = 0;
    int32_t m_WorkDayEndHour = 0;
    int32_t m_WorkDayEndMin = 0;
    int32_t m_TaskDeadLineInterval = 0;

    // Text keys of [Main] (at most 259 characters).
    QString m_DerovEvo_Font_Name;
    QString m_PrevDocTemplate;
    QString m_PrevExploredPath;
    QString m_PrevSaveAsPath;
    QString m_PrevExportFolderPath;
    QString m_TWAINSourseProductName;

    // [ViewExt]
    QString m_ViewExt_HtmlView;
    QString m_ViewExt_RichView;
    QString m_ViewExt_DibView;
    QString m_ViewExt_PCXView;

    // [Main] SplitterV0..4, SplitterH0..4, SplitterPaneType0..4.
    static constexpr int kSplitterCount = 5;
    int32_t m_SplitterV[kSplitterCount] = {};
    int32_t m_SplitterH[kSplitterCount] = {};
    int32_t m_SplitterPaneType[kSplitterCount] = {};

    // Set by Load: StartCount was 0 (first run), TurnOnFirstStartOnNextRun was set.
    int32_t m_firstStart = 0;
    int32_t m_turnOnFirstStart = 0;

    // Short names for the date texts: "янв." ... (12), "Вс" ... (7, Sunday first).
    QStringList m_monthNames;
    QStringList m_weekdayNames;

    // Working values of other windows, never stored.
    int32_t m_showOnlineMessages = 0;
    int32_t m_docListFirstShow = 1;
    int32_t m_richEditFirstShow = 1;
    int32_t m_assignmentsDialogTab = 0;
    QList<QObject *> m_previewViewers; // not owned
    int32_t m_previewSelectionState = 0;
    int32_t m_docListResetLayout = 0;

private:
    friend class VClientGlobals;
    static void SetInstance(VClientSettings *settings);

    void DerivePaths();
    void LoadOpeningHistory();
    void SaveOpeningHistory() const;
    // Everything Save writes, as text, to tell whether anything changed.
    QStringList Snapshot() const;

    int32_t m_loaded = 0;
    QMap<int32_t, int32_t> m_openingHistory;
    QStringList m_savedSnapshot;
    std::unique_ptr<QTimer> m_autoSaveTimer;
};
