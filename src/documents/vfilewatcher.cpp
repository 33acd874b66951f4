#include "vfilewatcher.h"

#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vconfinedfolder.h"
#include "vdocumentrecord.h"
#include "vfileholders.h"
#include "vwindowmessages.h"

#include <QFile>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QSet>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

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

// What ends a round's wait before its time: another program closing the
// file, the file deleted, moved or given other links, an editor's lock file
// beside it going, and the end of a program started for it. The wait then
// looks at the file at once instead of a round later.
class VFileEvents
{
public:
    explicit VFileEvents(const QString &path)
    {
        const QFileInfo info(path);
        m_names.insert(info.fileName());
        for (const QString &lockFile : EditorLockFilesFor(path))
            m_names.insert(QFileInfo(lockFile).fileName());
        m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_inotify >= 0) {
            ::inotify_add_watch(m_inotify, QFile::encodeName(path).constData(),
                                IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB);
            ::inotify_add_watch(m_inotify, QFile::encodeName(info.absolutePath()).constData(),
                                IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE);
        }
        for (const int64_t pid : StartedProgramIds(path)) {
            const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
            if (fd >= 0)
                m_programs.push_back(fd);
        }
    }
    ~VFileEvents()
    {
        if (m_inotify >= 0)
            ::close(m_inotify);
        for (const int fd : m_programs)
            ::close(fd);
    }
    VFileEvents(const VFileEvents &) = delete;
    VFileEvents &operator=(const VFileEvents &) = delete;

    std::vector<int> Descriptors() const
    {
        std::vector<int> fds = m_programs;
        if (m_inotify >= 0)
            fds.push_back(m_inotify);
        return fds;
    }

    // Whether anything that concerns the file happened since the last call;
    // reads every waiting event. The watcher's own look at the file (its
    // lock test opens and closes it) counts too, so the caller forgets the
    // events before each wait.
    bool Happened()
    {
        bool happened = false;
        for (auto it = m_programs.begin(); it != m_programs.end();) {
            pollfd entry{*it, POLLIN, 0};
            if (::poll(&entry, 1, 0) == 1) {
                // An ended program's descriptor stays readable: it is used up.
                ::close(*it);
                it = m_programs.erase(it);
                happened = true;
            } else {
                ++it;
            }
        }
        if (m_inotify < 0)
            return happened;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(m_inotify, buffer, sizeof buffer);
            if (got <= 0)
                break;
            for (ssize_t offset = 0; offset < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
                offset += ssize_t(sizeof(inotify_event) + event->len);
                // Events of the folder count only for the file and its lock files.
                if (event->len == 0 || m_names.contains(QFile::decodeName(event->name)))
                    happened = true;
            }
        }
        return happened;
    }

private:
    int m_inotify = -1;
    std::vector<int> m_programs;
    QSet<QString> m_names;
};

VWatchedFile::VWatchedFile(const QString &path, const VDocumentRecord *source)
    : VWatchedFile(path, source, nullptr)
{
}

VWatchedFile::VWatchedFile(const QString &path, const VDocumentRecord *source,
                           std::shared_ptr<const VConfinedFolder> opened)
    : document(source ? std::make_unique<VDocumentRecord>(*source) : nullptr)
    , folder(opened ? std::move(opened) : std::make_shared<const VConfinedFolder>())
    , name(QFileInfo(path).fileName())
    , m_path(path)
    , m_stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

VWatchedFile::~VWatchedFile()
{
    if (m_stopFd >= 0)
        ::close(m_stopFd);
}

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

bool VWatchedFile::Pause(int ms, const std::vector<int> &extra, bool *wake)
{
    if (wake)
        *wake = false;
    if (ms <= 0 || m_stop.load())
        return !m_stop.load();
    std::vector<pollfd> fds;
    fds.push_back({m_stopFd, POLLIN, 0});
    for (const int fd : extra)
        fds.push_back({fd, POLLIN, 0});
    QDeadlineTimer deadline(ms);
    while (!m_stop.load()) {
        const int remaining = int(deadline.remainingTime());
        if (remaining <= 0)
            break;
        const int ready = ::poll(fds.data(), nfds_t(fds.size()), remaining);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        if (fds.front().revents != 0)
            continue; // the stop request: the loop's test ends the pause
        if (wake)
            *wake = true;
        break;
    }
    return !m_stop.load();
}

void VWatchedFile::RequestStop()
{
    m_stop.store(true);
    const uint64_t one = 1;
    // A full counter is readable already, so a failed write changes nothing.
    if (m_stopFd >= 0 && ::write(m_stopFd, &one, sizeof one) < 0)
        return;
}

VFileWatcher::Environment VFileWatcher::ProgramEnvironment()
{
    Environment environment;
    environment.reportChanges = [] { return ReadOption(&VClientSettings::m_EventsLocalFileChanged); };
    environment.reportClosing = [] { return ReadOption(&VClientSettings::m_EventsLocalFileClosed); };
    environment.externalCommand = [] { return VClientContext::ExternalCommand() != 0; };
    environment.pausesActive = [] { return VClientContext::ExternalCommandsReady() != 0; };
    environment.lockTest = [](const VWatchedFile &file) {
        // A deleted file is let go (CanOpenExclusively knows that at once).
        return CanOpenExclusively(*file.folder, file.name);
    };
    environment.send = [](uint32_t message, const VDocumentRecord *document) {
        // The context outlives the watcher, and its main window is guarded.
        VClientContext *context = VClientContext::Instance();
        if (!context)
            return;
        if (message == RWM_FILEWATCHER_FILECLOSED)
            context->SendToMainWindow(MakeMessage<&RWM_FILEWATCHER_FILECLOSED>(document));
        else if (message == RWM_FILEWATCHER_FILECHANGED)
            context->SendToMainWindow(MakeMessage<&RWM_FILEWATCHER_FILECHANGED>(document));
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

    // The program was started on the file in its folder as it is now: that
    // folder is the one looked into for as long as the watch lasts.
    auto folder = std::make_shared<VConfinedFolder>();
    const QString parent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    if (!parent.isEmpty())
        folder->Open(parent, parent);
    Entry entry;
    entry.file = std::make_shared<VWatchedFile>(path, document, std::move(folder));
    entry.thread = std::thread([this, file = entry.file] { WatchThread(*file); });
    m_entries.push_back(std::move(entry));
}

bool VFileWatcher::Pause(VWatchedFile &file, int ms) const
{
    return file.Pause(m_environment.pausesActive() ? ms : 0);
}

bool VFileWatcher::PauseUntilEvent(VWatchedFile &file, int ms, VFileEvents &events) const
{
    events.Happened(); // what the last look at the file caused is old news
    const int length = m_environment.pausesActive() ? ms : 0;
    QDeadlineTimer deadline(length);
    for (;;) {
        bool woken = false;
        // Taken anew each time: an ended program's descriptor is closed.
        if (!file.Pause(int(deadline.remainingTime()), events.Descriptors(), &woken))
            return false;
        // An event of another file in the folder goes on waiting.
        if (!woken || events.Happened())
            return true;
    }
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
        if (!IsHeld(m_environment.lockTest(file)))
            return;

        VFileEvents events(path);
        bool armed = true;
        for (;;) {
            if (file.state.load() != VWatchedFile::Watching)
                return;
            if (m_environment.externalCommand()) {
                if (!Pause(file, m_timing.startMs))
                    return;
                continue;
            }
            if (!PauseUntilEvent(file, m_timing.roundMs, events))
                return;
            int lock = m_environment.lockTest(file);
            if (!IsHeld(lock)) {
                // Saving by rewriting lets the file go for a moment.
                if (!Pause(file, m_timing.confirmMs))
                    return;
                lock = m_environment.lockTest(file);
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
