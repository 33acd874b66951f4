// Security class and access-right operations of VServerSession.

#include "vserversession.h"

#include "vio.h"
#include "vserverrequest.h"

// Reads and changes security classes and the rights set on objects and folders. Classes are named
// by an int32 id, which GetSecurityClasses, CreateSecurityClass and DuplicateSecurityClass bring
// back in their replies and the other class requests take as input. Compound values such as
// VAccessRights and the folder rows write and read themselves on the shared transport, between the
// plain numbers of the request. Setters get back a status alone, so a caller who wants the
// resulting state has to ask for it with a getter.
bool VServerSession::GetAccessRights(int32_t classId, VAccessRights &rights, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetAccessRights);
    m_transport->Put(classId);
    ReadReplyStatus(status);
    if (status.Succeeded())
        rights.Get(*m_transport);
    return status.Succeeded();
}

bool VServerSession::GetSecurityClasses(VNameList &classes, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetSecurityClasses);
    ReadReplyStatus(status);
    if (status.Succeeded())
        classes.Get(*m_transport);
    return status.Succeeded();
}

bool VServerSession::DeleteSecurityClass(int32_t classId, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::DeleteSecurityClass);
    m_transport->Put(classId);
    ReadReplyStatus(status);
    return status.Succeeded();
}

// classId names the class to copy and newClassId receives the id of the copy. On failure
// newClassId keeps its old value, so check the result before using it.
bool VServerSession::DuplicateSecurityClass(int32_t classId, int32_t &newClassId, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::DuplicateSecurityClass);
    m_transport->Put(classId);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->Get(newClassId);
    return status.Succeeded();
}

bool VServerSession::RenameSecurityClass(int32_t classId, const QString &name, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::RenameSecurityClass);
    m_transport->Put(classId);
    m_transport->PutString(name);
    ReadReplyStatus(status);
    return status.Succeeded();
}

// Sends one right of a class, not the whole set. The right argument is a bit that selects one
// array inside rights; whatever else rights holds is ignored by this call.
bool VServerSession::SetSecurityClassRight(int32_t classId, int32_t right, const VAccessRights &rights,
                                           VRequestStatus &status)
{
    const VRightSet *set = rights.GetRightArray(right);
    // Checked before the VServerRequest exists, so an unknown right is refused locally with code
    // -1 and nothing of this request reaches the transport. It also keeps the null pointer from
    // being dereferenced below.
    if (!set) {
        status.Set(-1, QStringLiteral("Недопустимое право доступа."));
        return false;
    }
    VServerRequest request(*this, *m_transport, VOperation::SetSecurityClassRight);
    m_transport->Put(classId);
    // The wire names the right by its position, not by its bit.
    m_transport->Put(RightBitToIndex(right));
    m_transport->PutArray(*set);
    ReadReplyStatus(status);
    return status.Succeeded();
}

// Here classId is an output, unlike in the rename and delete requests, where the same name is the
// input. It is written only on success.
bool VServerSession::CreateSecurityClass(const QString &name, int32_t &classId, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::CreateSecurityClass);
    m_transport->PutString(name);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->Get(classId);
    return status.Succeeded();
}

bool VServerSession::SetObjectAccessRights(const VURL &object, const VAccessRights &rights, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::SetObjectAccessRights);
    m_transport->Put(object);
    // The complete rights go out, in contrast to SetSecurityClassRight, which sends a single
    // array.
    rights.Put(*m_transport);
    ReadReplyStatus(status);
    return status.Succeeded();
}

// value1 and value2 are passed on unchanged and in this order. Both are int32, so the compiler
// will not notice if a caller swaps them.
bool VServerSession::GetFolderRightsInfo(int32_t hFolder, int32_t value1, int32_t value2, VFolderRightsList &rows,
                                         VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetFolderRightsInfo);
    m_transport->Put(hFolder);
    m_transport->Put(value1);
    m_transport->Put(value2);
    ReadReplyStatus(status);
    if (status.Succeeded())
        rows.Get(*m_transport);
    return status.Succeeded();
}

bool VServerSession::SetObjectRightsEx(int32_t value1, const VFolderRightsRow &row, int32_t value2, int32_t value3,
                                       VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::SetObjectRightsEx);
    m_transport->Put(value1);
    // The fields of a single row sit between value1 and the last two values. PutFields is used for
    // one row; a whole list goes out through its own Put, as in SetUserObjectRights.
    row.PutFields(*m_transport);
    m_transport->Put(value2);
    m_transport->Put(value3);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::SetUserObjectRights(int32_t hFolder, int32_t value, const VFolderRightsList &rows,
                                         VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::SetUserObjectRights);
    m_transport->Put(hFolder);
    m_transport->Put(value);
    rows.Put(*m_transport);
    ReadReplyStatus(status);
    return status.Succeeded();
}

// Names the folder by VURL, while ResetChildObjectRights takes the int32 hFolder. The two requests
// have different argument layouts, so one body cannot serve both.
bool VServerSession::SetChildObjectRights(const VURL &folder, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::SetChildObjectRights);
    m_transport->Put(folder);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::ResetChildObjectRights(int32_t hFolder, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::ResetChildObjectRights);
    m_transport->Put(hFolder);
    ReadReplyStatus(status);
    return status.Succeeded();
}

// The counterpart of GetObjectSecurityClass: the same object argument, but classId travels to the
// server here and comes back from it there.
bool VServerSession::SetObjectSecurityClass(const VURL &object, int32_t classId, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::SetObjectSecurityClass);
    m_transport->Put(object);
    m_transport->Put(classId);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::GetObjectSecurityClass(const VURL &object, int32_t &classId, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetObjectSecurityClass);
    m_transport->Put(object);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->Get(classId);
    return status.Succeeded();
}
