#pragma once

#include <QString>
#include <QStringList>

// The parts of the program that bring large libraries of their own (PDF
// pages, mail messages, SMTP, the keyring, spreadsheet files) are modules
// beside the program ("tessivo-pdf.so" ...), loaded when their service is
// first used: a start that uses none of them maps none of their libraries.
// Each module exports one function, kModuleEntry, that answers its
// interface (a class of ours, declared beside the service that uses it) for
// the interface version asked for, or nullptr.
namespace VModules {

inline constexpr char kModuleEntry[] = "TessivoModuleInterface";
using EntryFunction = void *(*)(int version);

// The module's interface, or nullptr with the reason in error (the loader's
// own words, also written to the log). A module once loaded stays loaded.
void *Load(const QString &name, int version, QString *error = nullptr);

// Where modules are looked for: the folder of the running program, then
// lib/tessivo beside it; tests may name other folders (empty: the default).
QStringList SearchFolders();
QStringList DefaultFolders();
void SetSearchFolders(const QStringList &folders);

// What the user reads when a feature cannot work without its module; the
// reason the last load refused a copy of it (another user could have
// changed it) is named.
QString UnavailableText(const QString &name);

// The folder of the running program, resolved.
QString ProgramFolder();
// Where the program's other parts (the office helper) are looked for
// beside a program in programFolder: that folder, then share/tessivo
// beside it.
QStringList DataFolders(const QString &programFolder = ProgramFolder());
// Whether the program part at path may be loaded or run: a regular file
// owned by root or by the user running the program, and neither the file
// nor its folder owned by anyone else or writable by others or by a group
// other than root's, so that no other user can have put it there or
// changed it. Why not, in the log's words, in reason; in the user's (the
// file or folder named, with its owner or mode), in userReason.
bool IsTrustedPart(const QString &path, QString *reason = nullptr, QString *userReason = nullptr);

} // namespace VModules

// The interface Module declares kModuleName and kInterfaceVersion.
template <class Module>
Module *LoadModule(QString *error = nullptr)
{
    return static_cast<Module *>(VModules::Load(QString::fromLatin1(Module::kModuleName), Module::kInterfaceVersion, error));
}

// What the user reads when a feature cannot work without Module.
template <class Module>
QString ModuleUnavailableText()
{
    return VModules::UnavailableText(QString::fromLatin1(Module::kModuleName));
}

// Whether Module can be loaded; when not, userText (where given) says so.
template <class Module>
bool ModuleAvailable(QString *userText)
{
    if (LoadModule<Module>())
        return true;
    if (userText)
        *userText = ModuleUnavailableText<Module>();
    return false;
}

// Defines a module's entry point over one object of the implementation.
#define TESSIVO_MODULE_ENTRY(Interface, Implementation)                                                                \
    extern "C" Q_DECL_EXPORT void *TessivoModuleInterface(int version)                                              \
    {                                                                                                                  \
        static Implementation module;                                                                                  \
        return version == Interface::kInterfaceVersion ? static_cast<Interface *>(&module) : nullptr;                 \
    }
