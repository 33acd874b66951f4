#pragma once

#include "vhooks.h"
#include "vregistry.h"

#include <QString>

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
    // The slot the implementation registers in (SetInstance writes it).
    static VHookSlot<VEventSounds *> &Hook();

    static VEventSounds *Instance();
    // Registers the sound output (not owned); nullptr restores the default.
    static void SetInstance(VEventSounds *sounds);
};

LONG RegisterSoundEvents();
void PlayEventSound(int event);
// The folder and file of the sound registered for new messages by default.
QString DefaultMessageSound();
