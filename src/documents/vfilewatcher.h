#pragma once

#include "vfilewatchsink.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class VClientContext;
class VConfinedFolder;
class VDocumentRecord;
class VFileEvents;

// One file that another application edits, shared between the user-interface
// thread and the file's worker thread. The path is guarded by the mutex; the
// state and the stop request may be read without it.
struct VWatchedFile
{
    enum State : int32_t { Watching = 0, Stopping = 1, Ended = 2 };

    VWatchedFile(const QString &path, const VDocumentRecord *document);
    VWatchedFile(const QString &path, const VDocumentRecord *document, std::shared_ptr<const VConfinedFolder> folder);
    ~VWatchedFile();

    // The path while the file is watched; empty once its closing was reported,
    // so the same file can be watched again at once.
    QString Path() const;
    void ClearPath();

    // Waits up to ms milliseconds; returns at once when a stop is requested,
    // and when one of the extra descriptors becomes readable (wake, when
    // given, is set then). False when the watcher is stopping.
    bool Pause(int ms, const std::vector<int> &extra = {}, bool *wake = nullptr);
    void RequestStop();
    bool StopRequested() const { return m_stop.load(); }

    const std::unique_ptr<VDocumentRecord> document; // owned copy; null without one
    // The file's folder as it was when the watch began, opened then and
    // used only through its descriptor, and the file's name in it: a folder
    // swapped for a link meanwhile does not lead the looks elsewhere. Not
    // open when the folder could not be opened (the looks find the file free).
    const std::shared_ptr<const VConfinedFolder> folder;
    const QString name;
    std::atomic<int32_t> state{Watching};

private:
    mutable std::mutex m_mutex;
    QString m_path;
    std::atomic<bool> m_stop{false};
    int m_stopFd = -1; // readable once a stop is requested
};

// Watches the files the program has opened in other applications, one worker
// thread per file. A worker reports to the main window that the application
// saved the file (RWM_FILEWATCHER_FILECHANGED) and that it let the file go
// (RWM_FILEWATCHER_FILECLOSED), each with the file's document as lParam, when
// the user's options ask for these reports. The program keeps one, built
// before the main window and destroyed after it, before the global settings
// and context.
class VFileWatcher : public VFileWatchSink
{
public:
    // How long the worker waits at each step. The program uses the defaults;
    // tests shorten them.
    // A round's wait ends early when the file is closed, deleted or moved,
    // an editor's lock file beside it goes, or the program started for it
    // ends: the question about a closed file follows the close itself.
    struct Timing
    {
        int startMs = 3000;   // before the first look at the file
        int roundMs = 1000;   // between rounds while the file is held
        int confirmMs = 1000; // before a free file counts as let go
        int settleMs = 3000;  // after the first sighting of a new write time
    };

    // What a worker consults each time it decides; the program reads the
    // options and the process-wide flags, tests script them.
    struct Environment
    {
        std::function<bool()> reportChanges;       // [Main] EventsLocalFileChanged
        std::function<bool()> reportClosing;       // [Main] EventsLocalFileClosed
        std::function<bool()> externalCommand;     // a command of another program runs
        std::function<bool()> pausesActive;        // pauses last 0 once the message loop ended
        // Whether another program holds the file (VFileHold); the program's
        // looks inside the file's folder opened when the watch began.
        std::function<int(const VWatchedFile &)> lockTest;
        // Delivers a report to the main window and waits for it to be handled.
        std::function<void(uint32_t message, const VDocumentRecord *document)> send;
    };

    // The program's environment: the options of the global settings, the
    // flags and the main window of the global context.
    static Environment ProgramEnvironment();

    // The program's watcher: the default pauses and the program's environment.
    VFileWatcher();
    VFileWatcher(Timing timing, Environment environment);
    // Stops every worker and waits for it to end.
    ~VFileWatcher() override;
    VFileWatcher(const VFileWatcher &) = delete;
    VFileWatcher &operator=(const VFileWatcher &) = delete;

    // Starts watching the file, unless the same path is watched already or
    // the file is read-only (copies that are not taken for editing are kept
    // read-only). The document is copied.
    void Watch(const QString &path, const VDocumentRecord *document) override;

    // The files watched or not yet cleaned up, in the order they were added.
    int WatchedCount() const { return int(m_entries.size()); }
    // Whether every worker has ended.
    bool AllEnded() const;

private:
    struct Entry
    {
        std::shared_ptr<VWatchedFile> file;
        std::thread thread;
    };

    void WatchThread(VWatchedFile &file) const;
    bool Pause(VWatchedFile &file, int ms) const;
    bool PauseUntilEvent(VWatchedFile &file, int ms, VFileEvents &events) const;
    void StopAll();

    Timing m_timing;
    Environment m_environment;
    std::vector<Entry> m_entries; // touched only by the user-interface thread
};
