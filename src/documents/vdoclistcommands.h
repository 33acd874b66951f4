#pragma once

#include <QString>

#include <cstdint>

class VDocumentRecord;

// The document commands of the main window and the list's context menu.
namespace VDocListCommand {
inline constexpr int NewDocument = 32771;
inline constexpr int NewInternal = 32772;
inline constexpr int NewIncoming = 32773;
inline constexpr int NewOutgoing = 32774;
inline constexpr int ImportFiles = 32843;
inline constexpr int Paste = 57637;
inline constexpr int Cut = 57635;
inline constexpr int CopyDocument = 32805;
inline constexpr int ReplaceContent = 32872;
inline constexpr int Edit = 32830;
inline constexpr int View = 32831;
inline constexpr int EndEdit = 32821;
inline constexpr int Publish = 32913;
inline constexpr int CheckOut = 32798;
inline constexpr int CheckIn = 32797;
inline constexpr int GetLatest = 32832;
inline constexpr int Versions = 32818;
inline constexpr int CompareVersions = 32801;
inline constexpr int CompareLocal = 32802;
inline constexpr int Sign = 32899;
inline constexpr int RemoveSignature = 32912;
inline constexpr int SignatureInfo = 32835;
inline constexpr int SetMaster = 32886;
inline constexpr int CompoundStructure = 32914;
inline constexpr int DisconnectCompound = 40008;
inline constexpr int AddResolution = 32776;
inline constexpr int ViewResolutions = 32916;
inline constexpr int Card = 32862;
inline constexpr int Properties = 32861;
inline constexpr int PropertiesButton = 32860;
inline constexpr int Print = 57607;
inline constexpr int Rename = 32870;
inline constexpr int Delete = 32809;
inline constexpr int RemoveFromCache = 32936;
inline constexpr int OpenWith = 32895;
inline constexpr int DocumentFolder = 32839;
inline constexpr int SaveAs = 32876;
inline constexpr int SendMail = 32882;
inline constexpr int SendPelicast = 32883;
inline constexpr int SendMessage = 32885;
inline constexpr int NewTask = 32849;
inline constexpr int TasksOfDocument = 32922;
inline constexpr int Applications = 32822;
inline constexpr int Rights = 32874;
inline constexpr int WorkLog = 32816;
inline constexpr int Refresh = 32865;
inline constexpr int RecognitionState = 64229;
} // namespace VDocListCommand

// What the enable rules of the document commands look at: the first
// selected row, the user and whether a folder is shown.
struct VDocListCommandContext
{
    bool hasFolder = false;
    bool hasFirst = false;     // a first selected row with its object
    bool firstMine = false;    // held by the current user
    bool firstFree = false;    // held by nobody
    bool firstSigned = false;  // flag 0x2
    bool firstCompound = false; // flag 0x1
    bool administrator = false; // bit 0 of the session's flags

    static VDocListCommandContext Make(const VDocumentRecord *first, int32_t currentUserId, bool administrator,
                                       bool hasFolder);
};

namespace VDocListCommands {

// Every command the list answers, in the order of the command table.
const QList<int> &All();
// Whether the list handles the command at all.
bool IsListCommand(int commandId);
// Whether the command is enabled in the context.
bool IsEnabled(int commandId, const VDocListCommandContext &context);
// Commands whose windows are not part of the program yet: they stay in the
// menus, disabled, and say why in their tooltip.
bool IsNotYetAvailable(int commandId);
QString NotYetAvailableTip();

} // namespace VDocListCommands
