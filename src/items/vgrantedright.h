#pragma once

#include <QList>
#include <QString>

#include <cstdint>

class VAccessRights;

// What the right check needs to know of users and groups; the user cache of
// the administration views answers it.
class VSubjectDirectory
{
public:
    virtual ~VSubjectDirectory() = default;
    // Whether the subject is a group; false when its record cannot be had.
    virtual bool IsGroup(int32_t subject, bool *isGroup) = 0;
    // The members of a group; false when they cannot be had.
    virtual bool GroupMembers(int32_t group, QList<int32_t> *members) = 0;
    // The name of a user or group; false when it cannot be had.
    virtual bool Name(int32_t /*subject*/, QString * /*name*/) { return false; }
};
void SetSubjectDirectory(VSubjectDirectory *directory);
VSubjectDirectory *SubjectDirectory();

// Whether a user holds a right of a security class: an entry counts when its
// subject is the user or a group that holds him (a subject whose record
// cannot be had counts for nothing); a deny that counts refuses, whatever
// the order of the entries.
bool HasGrantedRight(int32_t rightBit, const VAccessRights &rights, int32_t userId);
// For the logged-in user of the context.
bool HasGrantedRight(int32_t rightBit, const VAccessRights &rights);

// The name of a user or group from the user cache; false when it cannot be had.
bool GetUserNameById(int32_t id, QString *name);

// The administrator's user id.
inline constexpr int32_t kAdministratorUserId = 5;

// Whether the user may apply rights that might lock himself out: true for
// the administrator or when he keeps the rights 32, 16 and 8; otherwise he
// is asked (Yes/No) and the answer counts.
bool ConfirmOwnRightsKept(const VAccessRights &rights);
