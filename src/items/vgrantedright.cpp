/*
 * Decides whether a user holds a right by giving VAccessRights a test that tells which entries
 * concern him. That test asks the installed subject directory about groups, so SetSubjectDirectory
 * must run before the first check; without a directory no entry concerns anybody.
 */
#include "vgrantedright.h"

#include "vaccessrights.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vstringtable.h"

namespace {

// Not owned: the installed object must outlive its use here.
VSubjectDirectory *g_directory = nullptr;

// Whether a subject of a rights entry is the user or one of his groups.
bool Concerns(int32_t subject, int32_t userId)
{
    if (!g_directory)
        return false;
    // The record is asked for even when the subject is the user himself, so an entry whose record
    // cannot be had is passed over, whether it grants or denies.
    bool isGroup = false;
    if (!g_directory->IsGroup(subject, &isGroup))
        return false;
    if (!isGroup)
        return subject == userId;
    QList<int32_t> members;
    return g_directory->GroupMembers(subject, &members) && members.contains(userId);
}

int32_t CurrentUserId()
{
    const VClientContext *context = VClientContext::Instance();
    // Without a context the id is 0.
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

bool HasGrantedRight(int32_t rightBit, const VAccessRights &rights, int32_t userId)
{
    return rights.IsGranted(rightBit, [userId](int32_t subject) { return Concerns(subject, userId); });
}

bool HasGrantedRight(int32_t rightBit, const VAccessRights &rights)
{
    return HasGrantedRight(rightBit, rights, CurrentUserId());
}

bool ConfirmOwnRightsKept(const VAccessRights &rights)
{
    const int32_t user = CurrentUserId();
    // The administrator is let through before any entry is looked at.
    if (user == kAdministratorUserId)
        return true;
    if (HasGrantedRight(VAccessRights::RONCS, rights, user) && HasGrantedRight(VAccessRights::RONO, rights, user)
        && HasGrantedRight(VAccessRights::RONV, rights, user))
        return true;
    // Reached when at least one of the three rights is missing. Only Yes lets the change go on.
    return AskUser(LoadResString(64163), QString(), VMB::YesNo | VMB::IconHand) == VMB::IdYes;
}
