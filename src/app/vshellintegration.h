#pragma once

#include "vregistry.h"

#include <QString>

#include <cstdint>

class VDocumentRecord;

// The program's dealings with the desktop outside its own settings: the
// ".ads" file type and the sound events it registers in the registry store at
// every start (volatile keys, made again at each start), event sounds, starting
// programs on documents and handing them to the file watcher, and file-type
// descriptions.

// A file type as the program registers it.
struct VFileTypeInfo
{
    QString extension;    // with its full stop
    QString description;
    QString typeName;     // empty: the extension without its full stop plus "File"
    QString openCommand;
    QString editCommand;
    QString openVerb;     // empty: "Open"
    QString editVerb;     // empty: "Edit"
    QString openVerbText;
    QString editVerbText;
    QString iconFile;
    int iconIndex = 0;
};

// Sound event numbers.
namespace VSoundEvent {
inline constexpr int Message = 1;    // new messages arrived
inline constexpr int SearchDone = 2; // a search finished
} // namespace VSoundEvent

// How event sounds reach the speaker. The default plays files through the
// desktop's sound player when one is installed; the window layer registers a
// beep; tests register a recorder.
class VEventSounds
{
public:
    virtual ~VEventSounds() = default;
    // The warning beep.
    virtual void Beep() = 0;
    // Starts playing a sound file without waiting; false when it cannot.
    virtual bool PlayFile(const QString &path) = 0;

    static VEventSounds *Instance();
    // Registers the sound output (not owned); nullptr restores the default.
    static void SetInstance(VEventSounds *sounds);
};

// Receives a document the program started an application on; the file
// watcher registers itself at start-up.
class VFileWatchSink
{
public:
    virtual ~VFileWatchSink() = default;
    virtual void Watch(const QString &path, const VDocumentRecord *document) = 0;

    static VFileWatchSink *Instance();
    static void SetInstance(VFileWatchSink *sink);
};

// (major << 16) | minor from a library's "DllGetVersion" export; 0 when the
// library or the export is missing or the call fails.
uint32_t GetDllVersion(const QString &library);

LONG RegisterScriptFileType();
LONG RegisterFileType(const VFileTypeInfo &info);
LONG RegisterShellVerb(HKEY typeKey, const QString &verb, const QString &command, const QString &verbText,
                       bool isDefault);
LONG RegisterSoundEvents();
void PlayEventSound(int event);
// The folder and file of the sound registered for new messages by default.
QString DefaultMessageSound();

// Starts a program: with a verb, the verb's command of the file's type (the
// registry store's classes first, then the desktop's applications; "open"
// falls back to the desktop's default handler); without one, the file itself
// when it is a program, with the parameters as its one argument, else the
// file's default application. Reports a failure to the user. After a start
// the document (the file with a verb, else the parameters) is handed to the
// file watcher with the watch context and counts as held while the started
// process runs.
bool RunProgram(const QString &verb, const QString &file, const QString &parameters, const QString &folder,
                const VDocumentRecord *watchContext);

// The start itself, as RunProgram makes it, without telling the user or the
// file watcher: false and the system's text of the failure in error.
bool StartWithShell(const QString &verb, const QString &file, const QString &parameters, const QString &folder,
                    int64_t *pid, QString *error);

// The description of the path's file type: "File" and true without an
// extension; the registry store's or the MIME database's description and
// true; else e.g. "XYZ File" and false.
bool ReadFileTypeDescription(const QString &path, QString &description);

// The program's own key under HKEY_CURRENT_USER (the per-profile key), set at
// start-up.
void SetProgramRegistryKey(const QString &keyPath);
QString ProgramRegistryKey();
// Deletes a subkey, with everything below it, of the program's key; answers 0.
LONG DeleteRegistrySection(const QString &subKey);

// The desktop's own association of ".ads" files with the program: a MIME type
// and a desktop entry in the user's data folder. Written only when the user
// allows it (the options offer it); RegisterScriptFileType never does.
bool InstallDesktopIntegration(const QString &programPath);
bool RemoveDesktopIntegration();
