#pragma once

#include <QString>

#include <memory>

class VCommandChannel;

// The command service of the logged-in client, tied to the main window, the
// local file cache and the settings.
namespace VCommandChannelUi {

// Remembers the window in front when the program starts (the program that
// started it, normally); the first command that finds the client in front
// gives the front back to it.
void RememberStartupForeground();

// Client.ini [OpenInterface] Enabled: 0 keeps the service off the bus.
bool IsEnabled();
// "OpenInterface.log" in the profile folder; empty without a profile.
QString AuditLogPath();

// Puts the service on the session bus (unless switched off) and the
// dispatcher's ties to the application in place; nullptr when off or when
// the bus or the name is not to be had (the reason goes to the log).
std::unique_ptr<VCommandChannel> Start();

// What the dispatcher needs of the application: the main-window pointer and
// the cache lookup of the verbs of local files. Start installs them.
void InstallDispatcherTies();
void RemoveDispatcherTies();

} // namespace VCommandChannelUi
