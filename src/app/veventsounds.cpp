/*
 * Registers the program's sound events under the current user's registry key and plays the sound
 * found there when an event occurs. RegisterSoundEvents writes the defaults, and PlayEventSound
 * reads them back and hands the file to the registered VEventSounds, or to a desktop player when
 * none is registered. Both build the same key path, event name plus "\.current", so the two must
 * change together.
 */
#include "veventsounds.h"

#include "vhooks.h"
#include "vregistryvalues.h"
#include "vregkey.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

const QString kSoundKey = QStringLiteral("AppEvents\\Schemes\\Apps\\Tessivo");
const QString kMessageEvent = QStringLiteral("Сообщение");
const QString kSearchDoneEvent = QStringLiteral("Окончание поиска");
const QString kSoundFolder = QStringLiteral("/usr/share/sounds/freedesktop/stereo/");

// Plays through the first sound player the desktop has.
class DesktopSounds final : public VEventSounds
{
public:
    void Beep() override { PlayFile(kSoundFolder + QStringLiteral("bell.oga")); }

    bool PlayFile(const QString &path) override
    {
        // Checked here because a detached player reports nothing back: once it has started, a
        // missing file would go unnoticed and the caller could not fall back to the beep.
        if (!QFileInfo(path).isFile())
            return false;
        // Tried in this order; the option, where there is one, goes before the file path.
        const struct
        {
            const char *program;
            const char *option;
        } players[] = {{"pw-play", nullptr}, {"paplay", nullptr}, {"canberra-gtk-play", "-f"}, {"aplay", "-q"}};
        for (const auto &player : players) {
            const QString program = QStandardPaths::findExecutable(QLatin1String(player.program));
            if (program.isEmpty())
                continue;
            QStringList args;
            if (player.option)
                args << QLatin1String(player.option);
            args << path;
            // The first player installed decides the result: if it fails to start, the later ones
            // are not tried.
            return QProcess::startDetached(program, args);
        }
        return false;
    }
};

DesktopSounds g_desktopSounds;

} // namespace

VHookSlot<VEventSounds *> &VEventSounds::Hook()
{
    static VHookSlot<VEventSounds *> slot;
    return slot;
}

VEventSounds *VEventSounds::Instance()
{
    // Looked up on each call, so a change made by SetInstance takes effect with the next sound.
    VEventSounds *sounds = Hook().Get();
    return sounds ? sounds : &g_desktopSounds;
}

void VEventSounds::SetInstance(VEventSounds *sounds)
{
    Hook().Set(sounds);
}

QString DefaultMessageSound()
{
    return kSoundFolder + QStringLiteral("message-new-instant.oga");
}

LONG RegisterSoundEvents()
{
    VRegKey app;
    LONG result = CreateVolatileKey(app, VRegistry::CurrentUser, kSoundKey);
    if (result == VRegistry::Success)
        result = app.SetStringValue(QStringLiteral("Tessivo"), QString());
    if (result != VRegistry::Success)
        return result;
    // A sound the user has chosen is never overwritten while the key lives.
    const struct
    {
        QString event;
        QString sound;
    } events[] = {{kMessageEvent, DefaultMessageSound()}, {kSearchDoneEvent, QString()}};
    // The first failure ends the loop with its code, and events registered before it stay
    // registered.
    for (const auto &e : events) {
        VRegKey key;
        uint32_t disposition = 0;
        result = CreateVolatileKey(key, app, e.event + QStringLiteral("\\.current"), &disposition);
        // For a key that already existed the result stays Success and the loop goes on without
        // touching its value.
        if (result == VRegistry::Success && disposition == VRegistry::CreatedNewKey)
            result = key.SetStringValue(e.sound, QString());
        if (result != VRegistry::Success)
            return result;
    }
    return VRegistry::Success;
}

void PlayEventSound(int event)
{
    if (event != VSoundEvent::Message && event != VSoundEvent::SearchDone)
        return;
    const QString name = event == VSoundEvent::Message ? kMessageEvent : kSearchDoneEvent;
    bool ok = false;
    const QString sound = ReadDefaultValue(VRegistry::CurrentUser, kSoundKey + QLatin1Char('\\') + name
                                                                       + QStringLiteral("\\.current"),
                                           &ok);
    VEventSounds *sounds = VEventSounds::Instance();
    // Three outcomes: a value that cannot be read gives the beep, an empty one gives silence, and
    // a file path is played, with the beep if playing cannot start.
    if (!ok) {
        sounds->Beep();
        return;
    }
    if (!sound.isEmpty() && !sounds->PlayFile(sound))
        sounds->Beep();
}
