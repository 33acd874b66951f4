// Security class and access-right requests of VServerConnection.

#include "vserverconnection.h"

#include "vservererror.h"
#include "vserverwire.h"

#include "vnetio.h"

namespace {

// Folders may come as "F7" or "P1-F7"; a reference naming a document alone
// is not a folder.
QString FolderRef(const VServerWire::Reference &reference)
{
    // Ids start at 1 here: zero or less means the reference names no folder, and the request ends
    // with Missing.
    if (reference.folder <= 0)
        throw VServerError::Missing();
    return VWorkLogRef::Folder(reference.folder);
}

// The document wins when both are named: folder 7 with document 12 gives document 12. Since this
// may throw, the requests below call it inside Answer, after the login check.
QString ObjectRef(const VServerWire::Reference &reference)
{
    if (reference.document > 0)
        return VWorkLogRef::Document(reference.document);
    return FolderRef(reference);
}

} // namespace

void VServerConnection::GetAccessRights()
{
    const int32_t id = ReadInt();
    Answer([&] {
        RequireLogin();
        // The caller goes along to the archive; this method itself checks nothing beyond the
        // login.
        const VArchiveClass securityClass = m_archive->SecurityClass(id, m_caller);
        ReplyOk();
        VServerWire::PutAccessRights(m_io, securityClass);
    });
}

void VServerConnection::GetSecurityClasses()
{
    Answer([&] {
        RequireLogin();
        // No caller is passed, so the list does not depend on who asks.
        const QList<std::pair<int32_t, QString>> classes = m_archive->SecurityClasses();
        ReplyOk();
        VServerWire::PutClassList(m_io, classes);
    });
}

void VServerConnection::DeleteSecurityClass()
{
    const int32_t id = ReadInt();
    Answer([&] {
        RequireLogin();
        m_archive->DeleteSecurityClass(id, m_caller);
        ReplyOk();
    });
}

void VServerConnection::DuplicateSecurityClass()
{
    const int32_t id = ReadInt();
    Answer([&] {
        RequireLogin();
        // The copy gets an id of its own, which is sent back so the client can go on with it.
        const int32_t copy = m_archive->DuplicateSecurityClass(id, m_caller);
        ReplyOk();
        m_io.Put(copy);
    });
}

void VServerConnection::RenameSecurityClass()
{
    const int32_t id = ReadInt();
    const QString name = ReadString();
    Answer([&] {
        RequireLogin();
        m_archive->RenameSecurityClass(id, name, m_caller);
        ReplyOk();
    });
}

void VServerConnection::SetSecurityClassRight()
{
    int32_t id = 0;
    int32_t index = 0;
    VArchiveRightSet set;
    VServerWire::GetClassRight(m_io, id, index, set);
    Answer([&] {
        RequireLogin();
        // The index becomes a bit on the call below: 0 gives 1, 3 gives 8 and the last one, 8,
        // gives 256. Anything else is refused before the shift, which is undefined for a negative
        // count.
        if (index < 0 || index > 8)
            throw VServerError(VReplyCode::BadRequest, QStringLiteral("Недопустимое право."));
        m_archive->SetClassRight(id, 1 << index, set, m_caller);
        ReplyOk();
    });
}

void VServerConnection::CreateSecurityClass()
{
    const QString name = ReadString();
    Answer([&] {
        RequireLogin();
        const int32_t id = m_archive->CreateSecurityClass(name, m_caller);
        ReplyOk();
        m_io.Put(id);
    });
}

// Reads the object and then its sets of rights, in the order they are sent, before anything is
// checked. A reference that names neither a document nor a folder is refused with Missing before
// the archive is called.
void VServerConnection::SetObjectAccessRights()
{
    VServerWire::Reference object;
    VServerWire::GetReference(m_io, object);
    QHash<int32_t, VArchiveRightSet> sets;
    VServerWire::GetAccessRights(m_io, sets);
    Answer([&] {
        RequireLogin();
        m_archive->SetObjectRights(ObjectRef(object), sets, m_caller);
        ReplyOk();
    });
}

// What a user or group may reach: the folder (-1: the whole archive), the
// subject (0: the caller), mode 2 adds a row for each of its groups.
void VServerConnection::GetFolderRightsInfo()
{
    const int32_t folder = ReadInt();
    const int32_t subject = ReadInt();
    const int32_t mode = ReadInt();
    Answer([&] {
        RequireLogin();
        // A negative subject also means the caller, not only 0.
        const int32_t whose = subject > 0 ? subject : m_caller.userId;
        const QList<VArchiveObjectRights> rows = m_archive->SubjectRights(folder, whose, mode == 2, m_caller);
        ReplyOk();
        VServerWire::PutRightsRows(m_io, rows);
    });
}

// The subject, the row of one object, two values not used.
void VServerConnection::SetObjectRightsEx()
{
    const int32_t subject = ReadInt();
    VServerWire::RightsRow row;
    VServerWire::GetRightsRowFields(m_io, row);
    // Both values must still be read, or they would be left on the connection and taken for the
    // start of what follows.
    ReadInt();
    ReadInt();
    Answer([&] {
        RequireLogin();
        // A single group row is an error here, while SetUserObjectRights passes over such rows,
        // because a list may mix them with rows that carry marks.
        if (row.isGroup)
            throw VServerError(VReplyCode::BadRequest, QStringLiteral("Строка группы не несет прав."));
        m_archive->SetSubjectMarks(row.objectId, row.isDocument, subject > 0 ? subject : m_caller.userId, row.marks,
                                   m_caller);
        ReplyOk();
    });
}

// The folder, the subject whose marks the rows set, the rows.
void VServerConnection::SetUserObjectRights()
{
    ReadInt(); // the folder the rows were listed from; each row names its object
    const int32_t subject = ReadInt();
    QList<VServerWire::RightsRow> rows;
    VServerWire::GetRightsRows(m_io, rows);
    Answer([&] {
        RequireLogin();
        // One transaction spans all the rows. If the third of five throws, control leaves before
        // Commit and no success is reported.
        VSqlTransaction transaction(m_archive->Database());
        for (const VServerWire::RightsRow &row : std::as_const(rows)) {
            if (row.isGroup)
                continue;
            m_archive->SetSubjectMarks(row.objectId, row.isDocument, subject > 0 ? subject : m_caller.userId,
                                       row.marks, m_caller);
        }
        transaction.Commit();
        // Sent only after Commit, so the client hears of success once the marks are stored.
        ReplyOk();
    });
}

// The object named takes the rights of its folder.
void VServerConnection::SetChildObjectRights()
{
    VServerWire::Reference object;
    VServerWire::GetReference(m_io, object);
    Answer([&] {
        RequireLogin();
        // Works on the one object named, a document or a folder; ResetChildObjectRights is the
        // request that goes down into a folder's contents.
        m_archive->FollowParentRights(ObjectRef(object), m_caller);
        ReplyOk();
    });
}

// Everything inside the folder takes the folder's rights.
void VServerConnection::ResetChildObjectRights()
{
    // A plain folder id, not a reference, so it reaches the archive without passing through
    // FolderRef.
    const int32_t folder = ReadInt();
    Answer([&] {
        RequireLogin();
        m_archive->InheritRightsBelow(folder, m_caller);
        ReplyOk();
    });
}

void VServerConnection::SetObjectSecurityClass()
{
    VServerWire::Reference object;
    VServerWire::GetReference(m_io, object);
    // The class id follows the reference in the request, so the two reads cannot change places.
    const int32_t id = ReadInt();
    Answer([&] {
        RequireLogin();
        m_archive->SetObjectClass(ObjectRef(object), id, m_caller);
        ReplyOk();
    });
}

void VServerConnection::GetObjectSecurityClass()
{
    VServerWire::Reference object;
    VServerWire::GetReference(m_io, object);
    Answer([&] {
        RequireLogin();
        // Resolves the object the same way as SetObjectSecurityClass, so a reference used to set a
        // class finds the same object when the class is read back.
        const int32_t id = m_archive->ObjectClass(ObjectRef(object), m_caller);
        ReplyOk();
        m_io.Put(id);
    });
}
