#pragma once

#include "vdocumentoptions.h"
#include "vlistoptions.h"
#include "vmainwindowoptions.h"
#include "vmessageoptions.h"
#include "vpreviewoptions.h"
#include "vsearchoptions.h"
#include "vworkflowoptions.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QTimer;

// The user's options and the program's paths. It knows the work folder of
// the installation and the profile folder of the logged-in connection
// profile, derives every file and folder of the program from these two,
// loads the options from the profile's Client.ini and saves them back, and
// keeps the opening history and the remembered scan masks.
//
// Options are public members named after their Client.ini keys, declared
// with their keys by the option group of the part of the program that uses
// them (settings/v*options.h); the option pages copy them to their controls
// and back and then call Save. Besides the save at every normal end, the settings are written right after login and,
// with the auto-save running, whenever a member has changed, so a crash or an
// immediate exit loses at most the last change.
class VClientSettings : public VMainWindowOptions,
                        public VListOptions,
                        public VDocumentOptions,
                        public VMessageOptions,
                        public VSearchOptions,
                        public VPreviewOptions,
                        public VWorkflowOptions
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
    // history and the scan masks. False when a file could not be written (it
    // then stays as it was); the first failure of a run is shown to the user
    // unless asked to be quiet.
    enum class SaveFailure { Tell, Quiet };
    bool Save(SaveFailure onFailure = SaveFailure::Tell);
    // Saves only when something stored differs from what was last written.
    // Returns whether it wrote.
    bool SaveIfChanged();
    // Runs SaveIfChanged on a timer of the calling thread's event loop.
    void StartAutoSave(int intervalMs = 2000);
    void StopAutoSave();

    int IsLoaded() const { return m_loaded; }

    // Another part of the program whose keys live in Client.ini too (the main
    // window's lists of last folders and documents) writes them through the
    // profile functions from this hook, inside each Save's batch: the file is
    // then written once, whole, with everything. Empty to stop.
    void SetSaveContributor(std::function<void()> contributor) { m_saveContributor = std::move(contributor); }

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

    // Folders besides the work folder where the files of documents may be
    // written (working folders the user accepted), kept in section
    // [AllowedFolders] as Folder0, Folder1, ... (VAllowedFolders reads them).
    QStringList m_AllowedFolders;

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

    // Set by Load: StartCount was 0 (first run), TurnOnFirstStartOnNextRun was set.
    int32_t m_firstStart = 0;
    int32_t m_turnOnFirstStart = 0;

    // Short names for the date texts: "янв." ... (12), "Вс" ... (7, Sunday first).
    QStringList m_monthNames;
    QStringList m_weekdayNames;

private:
    friend class VClientGlobals;
    static void SetInstance(VClientSettings *settings);

    void DerivePaths();
    void LoadOpeningHistory();
    // 0, or the errno of the failed write.
    int SaveOpeningHistory() const;
    // Everything Save writes, as text, to tell whether anything changed.
    QStringList Snapshot() const;

    int32_t m_loaded = 0;
    QMap<int32_t, int32_t> m_openingHistory;
    QStringList m_savedSnapshot;
    bool m_failureTold = false;
    std::unique_ptr<QTimer> m_autoSaveTimer;
    std::function<void()> m_saveContributor;
};
