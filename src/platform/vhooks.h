#pragma once

#include <QString>

#include <functional>
#include <mutex>
#include <utility>

class CReportCtrl;
class VAskUser;
class VCachedFileLookup;
class VClientContext;
class VClientSettings;
class VDocumentHooks;
class VEventSounds;
class VFileWatchSink;
class VRequestHost;
class VServerKeyTrust;

// The services lower subsystems call upward, all in one place. Each is
// implemented by a higher subsystem and registered at start-up (the program's
// main, the global objects it creates, the local file cache when it opens);
// a hook left empty falls back to what its interface says (the default
// answer, no window, the real exit). Every interface keeps its own
// Instance/SetInstance (or Set...Handler) pair, which reads and writes here.
// Tests install fakes freely: a VHooks::Scope puts every hook back as it was.
namespace VHooks {

struct Values
{
    VAskUser *askUser = nullptr;                 // questions and messages to the user
    VCachedFileLookup *cachedFileLookup = nullptr; // the local file cache's index
    VClientContext *clientContext = nullptr;     // the session, the main window, the cache
    VClientSettings *clientSettings = nullptr;   // Client.ini and the paths
    VDocumentHooks *documentHooks = nullptr;     // document events for the main window
    VEventSounds *eventSounds = nullptr;         // the desktop's sound player
    VFileWatchSink *fileWatchSink = nullptr;     // documents handed to a program
    VRequestHost *requestHost = nullptr;         // the session's requests and their window
    VServerKeyTrust *serverKeyTrust = nullptr;   // the question about a new server key

    std::function<void(int code)> processExit;                  // empty: the real exit
    std::function<void(const QString &notice)> clipboardNotice; // after a copy to the clipboard
    std::function<void(CReportCtrl *list)> excelExport;         // a list exported to a spreadsheet
    std::function<void(const QString &text)> paintFailure;      // a list that could not paint
    std::function<void()> folderReannounce;                     // the folder tree's columns changed
};

std::mutex &Mutex();
Values &Current();

// One hook's current value, e.g. VHooks::Get(&VHooks::Values::askUser).
template <class T>
T Get(T Values::*hook)
{
    std::lock_guard lock(Mutex());
    return Current().*hook;
}

// Sets one hook and answers the value it had.
template <class T>
T Set(T Values::*hook, T value)
{
    std::lock_guard lock(Mutex());
    return std::exchange(Current().*hook, std::move(value));
}

Values Snapshot();
void Restore(Values values);

// Saves every hook when made and puts them all back when it ends.
class Scope
{
public:
    Scope() : m_saved(Snapshot()) {}
    ~Scope() { Restore(std::move(m_saved)); }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    Values m_saved;
};

} // namespace VHooks
