#include "vfilewatcher.h"

#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vdocumentrecord.h"
#include "vfileholders.h"
#include "vwindowmessages.h"

#include <QFile>

#include <sys/stat.h>

#include <chrono>

namespace {

struct FileStamp
{
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    bool readOnly = false;

    bool SameTime(const FileStamp &other) const
    {
        return seconds == other.seconds && nanoseconds == other.nanoseconds;
    }
};

bool ReadStamp(const QString &path, FileStamp &stamp)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    stamp.seconds = st.st_mtim.tv_sec;
    stamp.nanoseconds = st.st_mtim.tv_nsec;
    stamp.readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    return true;
}

bool IsHeld(int lockResult)
{
    return lockResult == VFileHold::Sharing || lockResult == VFileHold::Lock;
}

// The options are members the user-interface thread writes; a worker only
// ever reads one aligned word of them.
bool ReadOption(int32_t VClientSettings::*member)
{
    VClientSettings *settings = VClientSettings::Instance();
    return settings && std::atomic_ref<int32_t>(settings->*member).load(std::memory_order_relaxed) != 0;
}

} // namespace

VWatchedFile::VWatchedFile(const QString &path, const VDocumentRecord *source)
    : document(source ? std::make_unique<VDocumentRecord>(*source) : nullptr)
    , m_path(path)
{
}

VWatchedFile::~VWatchedFile() = default;

QString VWatchedFile::Path() const
{
    std::lock_guard lock(m_mutex);
    return m_path;
}

void VWatchedFile::ClearPath()
{
    std::lock_guard lock(m_mutex);
    m_path.clear();
}

bool VWatchedFile::Pause(int ms)
{
    std::unique_lock lock(m_mutex);
    if (ms > 0)
        m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop.load(); });
    return !m_stop.load();
}

void VWatchedFile::RequestStop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop.store(true);
    }
    m_wake.notify_all();
}

VFileWatcher::Environment VFileWatcher::ProgramEnvironment()
{
    Environment environment;
    environment.reportChanges = [] { return ReadOption(&VClientSettings::m_EventsLocalFileChanged); };
    environment.reportClosing = [] { return ReadOption(&VClientSettings::m_EventsLocalFileClosed); };
    environment.externalCommand = [] { return VClientContext::ExternalCommand() != 0; };
    environment.pausesActive = [] { return VClientContext::ExternalCommandsReady() != 0; };
    environment.lockTest = [](const QString &path) { return CanOpenExclusively(path); };
    environment.send = [](uint32_t message, const VDocumentRecord *document) {
        // The context outlives the watcher, and its main window is guarded.
        if (VClientContext *context = VClientContext::Instance())
            context->SendToMainWindow(message, 0, reinterpret_cast<VLParam>(document));
    };
    return environment;
}

VFileWatcher::VFileWatcher()
    : VFileWatcher(Timing(), ProgramEnvironment())
{
}

VFileWatcher::VFileWatcher(Timing timing, Environment environment)
    : m_timing(timing)
    , m_environment(std::move(environment))
{
}

VFileWatcher::~VFileWatcher()
{
    StopAll();
}

void VFileWatcher::StopAll()
{
    for (Entry &entry : m_entries) {
        int32_t watching = VWatchedFile::Watching;
        entry.file->state.compare_exchange_strong(watching, VWatchedFile::Stopping);
        entry.file->RequestStop();
    }
    if (AllEnded()) {
        for (Entry &entry : m_entries)
            entry.thread.join();
        m_entries.clear();
        return;
    }
    // A worker may be waiting for the user-interface thread to take its
    // report; release it so that it can see the stop request and end.
    const bool sendsEnabled = VWindowMessages::CrossThreadSendsEnabled();
    VWindowMessages::SetCrossThreadSendsEnabled(false);
    for (Entry &entry : m_entries)
        entry.thread.join();
    m_entries.clear();
    VWindowMessages::SetCrossThreadSendsEnabled(sendsEnabled);
}

bool VFileWatcher::AllEnded() const
{
    for (const Entry &entry : m_entries)
        if (entry.file->state.load() != VWatchedFile::Ended)
            return false;
    return true;
}

void VFileWatcher::Watch(const QString &path, const VDocumentRecord *document)
{
    for (auto it = m_entries.end(); it != m_entries.begin();) {
        --it;
        if (it->file->state.load() == VWatchedFile::Ended) {
            it->thread.join();
            it = m_entries.erase(it);
        }
    }
    for (const Entry &entry : m_entries)
        if (entry.file->Path() == path)
            return;
    FileStamp stamp;
    if (ReadStamp(path, stamp) && stamp.readOnly)
        return;

    Entry entry;
    entry.file = std::make_shared<VWatchedFile>(path, document);
    entry.thread = std::thread([this, file = entry.file] { WatchThread(*file); });
    m_entries.push_back(std::move(entry));
}

bool VFileWatcher::Pause(VWatchedFile &file, int ms) const
{
    return file.Pause(m_environment.pausesActive() ? ms : 0);
}

void VFileWatcher::WatchThread(VWatchedFile &file) const
{
    const QString path = file.Path();
    FileStamp remembered;
    const bool hasDocument = file.document != nullptr;

    auto run = [&] {
        if (!Pause(file, m_timing.startMs))
            return;
        if (!ReadStamp(path, remembered) || remembered.readOnly)
            return;
        // An application that never held the file, or has let it go already,
        // is not reported.
        if (!IsHeld(m_environment.lockTest(path)))
            return;

        bool armed = true;
        for (;;) {
            if (file.state.load() != VWatchedFile::Watching)
                return;
            if (m_environment.externalCommand()) {
                if (!Pause(file, m_timing.startMs))
                    return;
                continue;
            }
            if (!Pause(file, m_timing.roundMs))
                return;
            int lock = m_environment.lockTest(path);
            if (!IsHeld(lock)) {
                // Saving by rewriting lets the file go for a moment.
                if (!Pause(file, m_timing.confirmMs))
                    return;
                lock = m_environment.lockTest(path);
            }
            const bool held = IsHeld(lock);
            FileStamp current;
            if (held && ReadStamp(path, current) && !current.SameTime(remembered) && m_environment.reportChanges()
                && hasDocument) {
                // A change is reported when it is seen a second time, so an
                // application that writes in several steps has finished.
                if (armed) {
                    armed = false;
                    if (!Pause(file, m_timing.settleMs))
                        return;
                } else {
                    m_environment.send(RWM_FILEWATCHER_FILECHANGED, file.document.get());
                    armed = true;
                    remembered = current;
                }
            }
            if (!held)
                break;
        }
        int32_t watching = VWatchedFile::Watching;
        if (!file.StopRequested() && m_environment.reportClosing() && hasDocument
            && file.state.load() == VWatchedFile::Watching) {
            m_environment.send(RWM_FILEWATCHER_FILECLOSED, file.document.get());
            file.state.compare_exchange_strong(watching, VWatchedFile::Stopping);
            file.ClearPath();
        }
    };
    run();
    file.state.store(VWatchedFile::Ended);
}
