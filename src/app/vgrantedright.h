#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// One entry of a right's set: a user or group and its mark (1 allowed,
// -1 denied, 0 not set).
struct VRightEntry
{
    int32_t subject = 0;
    int32_t mark = 0;
};

// The set of one right bit of a security class; none for an unknown bit.
using VRightLookup = std::function<std::optional<QList<VRightEntry>>(int32_t rightBit)>;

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

// Whether the logged-in user holds a right: the set's entries are taken in
// order; for an entry whose subject is the user or one of the user's groups,
// the mark of that subject's first entry counts: a deny refuses at once, an
// allow is remembered; the right is held when an allow was remembered.
bool HasGrantedRight(int32_t rightBit, const VRightLookup &rights, int32_t currentUserId);
bool HasGrantedRight(int32_t rightBit, const VRightLookup &rights); // current user of the context

// The name of a user or group from the user cache; false when it cannot be had.
bool GetUserNameById(int32_t id, QString *name);

// The administrator's user id.
inline constexpr int32_t kAdministratorUserId = 5;

// Whether the user may apply rights that might lock himself out: true for
// the administrator or when he keeps the rights 32, 16 and 8; otherwise he
// is asked (Yes/No) and the answer counts.
bool ConfirmOwnRightsKept(const VRightLookup &rights);
