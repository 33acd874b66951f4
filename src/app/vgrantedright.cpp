/*
 * Decides whether a user holds a right by matching the right's entries against the user and his
 * groups. HasGrantedRight asks EntryApplies about the entries in turn, which looks up groups
 * through the registered directory; until SetSubjectDirectory has run, nothing is granted.
 * ConfirmOwnRightsKept applies the check to the current user and asks him when a right is missing.
 */
#include "vgrantedright.h"

#include "vaskuser.h"
#include "vclientcontext.h"
#include "vstringtable.h"

namespace {

// Not owned: whoever registers it must keep it alive, or register null before it goes.
VSubjectDirectory *g_directory = nullptr;

int32_t EntryApplies(int32_t subject, const QList<VRightEntry> &entries, int32_t currentUserId)
{
    if (!g_directory)
        return 0;
    bool isGroup = false;
    if (!g_directory->IsGroup(subject, &isGroup))
        return 0;
    bool concerns = false;
    if (isGroup) {
        QList<int32_t> members;
        if (!g_directory->GroupMembers(subject, &members))
            return 0;
        concerns = members.contains(currentUserId);
    } else {
        concerns = subject == currentUserId;
    }
    if (!concerns)
        return 0;
    // Takes the subject's first entry even when called for a later one, so a repeated subject has
    // one mark.
    for (const VRightEntry &entry : entries) {
        if (entry.subject == subject)
            return entry.mark;
    }
    return 0;
}

int32_t CurrentUserId()
{
    const VClientContext *context = VClientContext::Instance();
    return context ? context->UserId() : 0;
}

} // namespace

void SetSubjectDirectory(VSubjectDirectory *directory)
{
    g_directory = directory;
}

VSubjectDirectory *SubjectDirectory()
{
    return g_directory;
}

bool GetUserNameById(int32_t id, QString *name)
{
    return g_directory && g_directory->Name(id, name);
}

bool HasGrantedRight(int32_t rightBit, const VRightLookup &rights, int32_t currentUserId)
{
    if (!rights)
        return false;
    const std::optional<QList<VRightEntry>> entries = rights(rightBit);
    if (!entries)
        return false;
    bool granted = false;
    for (const VRightEntry &entry : *entries) {
        const int32_t applies = EntryApplies(entry.subject, *entries, currentUserId);
        // A deny wins even after an allow: with user 7 in group 20, the entries (20, 1) and (7,
        // -1) give false.
        if (applies == -1)
            return false;
        if (applies == 1)
            granted = true;
    }
    return granted;
}

bool HasGrantedRight(int32_t rightBit, const VRightLookup &rights)
{
    return HasGrantedRight(rightBit, rights, CurrentUserId());
}

bool ConfirmOwnRightsKept(const VRightLookup &rights)
{
    const int32_t user = CurrentUserId();
    if (user == kAdministratorUserId)
        return true;
    if (HasGrantedRight(32, rights, user) && HasGrantedRight(16, rights, user) && HasGrantedRight(8, rights, user))
        return true;
    // Any answer but Yes refuses.
    return AskUser(LoadResString(64163), QString(), VMB::YesNo | VMB::IconHand) == VMB::IdYes;
}
