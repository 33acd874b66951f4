/*
 * Translates between the archive's plain structures and the records that travel over a VIO stream.
 * Sending functions build a record from an archive structure and write it; receiving functions
 * read a record into a local and copy its fields out. The converters in the unnamed namespaces do
 * the field work, so a single item and a list of the same kind are filled by the same code, and
 * PutRecords sends most of the lists. Nothing is remembered between calls: the position in the
 * stream is the only shared state, so callers must make their calls in the order in which the
 * other side writes or reads.
 */
#include "vserverwire.h"

#include "vaccessrights.h"
#include "vbytebuffer.h"
#include "vdocumentrecord.h"
#include "vfolderrecords.h"
#include "vidpair.h"
#include "vio.h"
#include "vloginrecord.h"
#include "vparameter.h"
#include "vservertime.h"
#include "vsignaturerecords.h"
#include "vuploadheader.h"
#include "vurl.h"
#include "vuserrecords.h"

#include <array>
#include <cstring>
#include <type_traits>

namespace VServerWire {
namespace {

// The archive keeps universal time; the wire carries its calendar fields.
VServerTime ToWire(const QDateTime &time)
{
    return VServerTime::FromUtc(time);
}

// An empty wire time becomes a null QDateTime, so "no date" stays recognisable in the archive
// structures instead of turning into some converted moment.
QDateTime FromWire(const VServerTime &time)
{
    return time.IsEmpty() ? QDateTime() : time.GetUtcTime();
}

// Every list goes out as the array of its items' wire records.
template <typename Item, typename Convert>
void PutRecords(VIO &io, const QList<Item> &items, Convert convert)
{
    // The record type is whatever convert returns, stripped of reference and const: a lambda
    // returning VFolderRecord gives a QList of VFolderRecord. The overload of PutArray therefore
    // follows from the lambda, and changing its return type changes what is sent.
    QList<std::decay_t<std::invoke_result_t<Convert, const Item &>>> records;
    records.reserve(items.size());
    for (const Item &item : items)
        records.append(convert(item));
    // Reached for an empty list too, so the client still receives an array, with no items in it.
    io.PutArray(records);
}

// Asks the URL for every kind of target and ignores whether each was there, because a URL names
// only some of them. The caller picks the field that suits its request: GetResolution takes the
// document from one URL and the user from another.
Reference FromUrl(const VURL &url)
{
    Reference reference;
    url.GetDocument(reference.document);
    url.GetFolder(reference.folder);
    url.GetParent(reference.parent);
    url.GetVersion(reference.version);
    url.GetUser(reference.user);
    return reference;
}

// The one place where a document's fields are laid into its record, shared by PutDocument,
// PutDocuments and DocumentRecord. A new field has to be set here to reach clients, and read in
// FromRecord if clients may send it back.
VDocumentRecord ToRecord(const VArchiveDocument &d)
{
    VDocumentRecord r;
    r.SetHDoc(d.id);
    r.SetName(d.name);
    r.SetExtension(d.extension);
    // The record's size field is 32 bits wide; larger files are not accepted.
    r.SetSize(static_cast<int32_t>(d.size));
    r.SetFlags(d.flags);
    r.SetAuthorId(d.authorId);
    r.SetHolderId(d.holderId);
    r.SetCreated(ToWire(d.created));
    r.SetModified(ToWire(d.modified));
    r.SetVersion(d.version);
    r.SetVersionAuthorId(d.versionAuthorId);
    r.SetCrc(d.crc);
    r.SetCost(d.cost);
    r.SetWorkingDir(d.workingDir);
    r.SetShortComment(d.shortComment);
    r.SetSpare(d.spare);
    r.SetEdition(d.edition);
    r.SetHFolder(d.folderId);
    r.SetCategory(d.category);
    r.SetDocKind(d.docKind);
    r.SetCorrespondent(d.correspondent);
    r.SetCorrespondentDate(ToWire(d.correspondentDate));
    r.SetCorrespondentRegNo(d.correspondentRegNo);
    r.SetRegNo(d.regNo);
    r.SetPages(d.pages);
    r.SetCopies(d.copies);
    r.SetReplyToRegNo(d.replyToRegNo);
    r.SetStoragePlace(d.storagePlace);
    r.SetReplyRegNo(d.replyRegNo);
    r.SetReplyDate(ToWire(d.replyDate));
    r.SetSentTo(d.sentTo);
    r.SetEncoding(d.encoding);
    r.SetIntentions(d.intentions);
    r.SetLoanDate(ToWire(d.loanDate));
    r.SetReturnDate(ToWire(d.returnDate));
    return r;
}

// The counterpart of ToRecord for a card sent by a client, with empty dates becoming null ones.
// The modification time and the version's author are not taken from the record, so both keep the
// defaults of VArchiveDocument.
VArchiveDocument FromRecord(const VDocumentRecord &r)
{
    VArchiveDocument d;
    d.id = r.GetHDoc();
    d.name = r.GetName();
    d.extension = r.GetExtension();
    d.size = r.GetSize();
    d.flags = r.GetFlags();
    d.authorId = r.GetAuthorId();
    d.holderId = r.GetHolderId();
    d.version = r.GetVersion();
    d.crc = r.GetCrc();
    d.cost = r.GetCost();
    d.workingDir = r.GetWorkingDir();
    d.shortComment = r.GetShortComment();
    d.spare = r.GetSpare();
    d.edition = r.GetEdition();
    d.folderId = r.GetHFolder();
    d.category = r.GetCategory();
    d.docKind = r.GetDocKind();
    d.correspondent = r.GetCorrespondent();
    d.created = FromWire(r.GetCreated());
    d.correspondentDate = FromWire(r.GetCorrespondentDate());
    d.correspondentRegNo = r.GetCorrespondentRegNo();
    d.regNo = r.GetRegNo();
    d.pages = r.GetPages();
    d.copies = r.GetCopies();
    d.replyToRegNo = r.GetReplyToRegNo();
    d.storagePlace = r.GetStoragePlace();
    d.replyRegNo = r.GetReplyRegNo();
    d.replyDate = FromWire(r.GetReplyDate());
    d.sentTo = r.GetSentTo();
    d.encoding = r.GetEncoding();
    d.intentions = r.GetIntentions();
    d.loanDate = FromWire(r.GetLoanDate());
    d.returnDate = FromWire(r.GetReturnDate());
    return d;
}

VFolderRecord ToRecord(const VArchiveFolder &f)
{
    VFolderRecord r;
    r.SetHFolder(f.id);
    r.SetName(f.name);
    r.SetFlags(f.flags);
    r.SetValueAt263(f.subFolderCount);
    // The field is both a flag and a count, so it must be nonzero exactly when the folder has
    // documents. With the flag set, a count of 7 gives 7 and a count of 0 gives 1; without it the
    // result is 0 whatever the count.
    r.SetHasDocuments(f.hasDocuments ? qMax(f.documentCount, 1) : 0);
    r.SetHParent(f.parentId);
    return r;
}

// The document and the user travel as URLs, not as bare ids, so both are wrapped here;
// GetResolution unwraps them through FromUrl.
VResolution ToRecord(const VArchiveResolution &a)
{
    VResolution r;
    VURL document;
    document.MakeDocument(a.documentId, 0);
    r.SetDocument(document);
    r.SetText(a.text);
    r.SetDate(ToWire(a.date));
    VURL user;
    user.MakeUser(a.userId);
    r.SetUser(user);
    return r;
}

} // namespace

// Name and type must both match, so a text parameter of the wanted name is passed over and the
// scan goes on. With two integers of one name the first wins; the fallback is returned only when
// no integer has that name. Names are compared exactly, case included.
int32_t ParameterList::Int(const QString &wanted, int32_t fallback) const
{
    for (const Parameter &item : items) {
        if (item.name == wanted && item.type == VParameter::TypeInt)
            return item.intValue;
    }
    return fallback;
}

void GetLogin(VIO &io, Login &login)
{
    VLoginRecord record;
    io.Get(record);
    login.userName = record.userName;
    login.password = record.password;
    login.language = record.language;
    login.clientValue = record.clientValue;
}

void PutLoginAnswer(VIO &io, int32_t userId, int32_t userHandle, int32_t flags)
{
    VLoginAnswer answer;
    answer.userId = userId;
    answer.userHandle = userHandle;
    answer.serverFlags = flags;
    io.Put(answer);
}

// Both times are read from this machine's clock, one as universal and one as local time. On a
// server three hours ahead of UTC they stand about three hours apart.
void PutServerInfo(VIO &io, const QString &text, int32_t templatesFolder, int32_t rootFolder)
{
    VServerInfoRecord record;
    record.SetText(text);
    record.SetServerTime(VSystemTime::CurrentUtc());
    record.SetHTemplatesFolder(templatesFolder);
    record.SetHRootFolder(rootFolder);
    record.SetClientTime(VSystemTime::CurrentLocal());
    io.Put(record);
}

void GetReference(VIO &io, Reference &reference)
{
    VURL url;
    io.Get(url);
    reference = FromUrl(url);
}

void GetReferences(VIO &io, QList<Reference> &references)
{
    QList<VURL> urls;
    io.GetArray(urls);
    // The caller's list is replaced, not extended. The order of the URLs is kept and none is
    // dropped, so position i of the result belongs to URL i of the request.
    references.clear();
    for (const VURL &url : std::as_const(urls))
        references.append(FromUrl(url));
}

void PutTime(VIO &io, const QDateTime &time)
{
    io.Put(ToWire(time));
}

void PutFolder(VIO &io, const VArchiveFolder &folder)
{
    io.Put(ToRecord(folder));
}


void PutFolders(VIO &io, const QList<VArchiveFolder> &folders)
{
    PutRecords(io, folders, [](const VArchiveFolder &folder) { return ToRecord(folder); });
}

// A single document travels as a blob, here and in PutDocument, whereas PutDocuments sends an
// array of the same records. The framing is part of the protocol, so GetBlob and PutBlob cannot be
// swapped for Get and Put.
void GetDocument(VIO &io, VArchiveDocument &document)
{
    VDocumentRecord record;
    io.GetBlob(record);
    document = FromRecord(record);
}

void PutDocument(VIO &io, const VArchiveDocument &document)
{
    io.PutBlob(ToRecord(document));
}

// Gives callers the same record that PutDocument would send, without writing anything to a stream.
VDocumentRecord DocumentRecord(const VArchiveDocument &document)
{
    return ToRecord(document);
}

void PutDocuments(VIO &io, const QList<VArchiveDocument> &documents)
{
    PutRecords(io, documents, [](const VArchiveDocument &document) { return ToRecord(document); });
}

// An empty planned return arrives as a null QDateTime, which callers can tell from a real date.
void GetTake(VIO &io, Take &take)
{
    VTakeRecord record;
    io.Get(record);
    take.document = FromUrl(record.GetDocument());
    take.intentions = record.GetIntentions();
    take.plannedReturn = FromWire(record.GetPlannedReturn());
}

// Reads the header alone; anything that follows it stays in the stream for the caller.
void GetUploadHeader(VIO &io, UploadHeader &header)
{
    VUploadHeader record;
    io.Get(record);
    header.document = FromUrl(record.document);
    header.sourcePath = record.sourcePath;
    header.comment = record.comment;
    header.fileTime = FromWire(record.fileTime);
    header.total = record.total;
    header.blockSize = record.blockSize;
    header.flags = record.flags;
}

void PutVersions(VIO &io, const QList<VArchiveVersion> &versions)
{
    PutRecords(io, versions, [](const VArchiveVersion &version) {
        VVersionRecord record;
        record.SetParentVersion(version.parentNumber);
        record.SetVersion(version.number);
        record.SetText(version.text);
        return record;
    });
}

void PutCompoundLinks(VIO &io, const QList<VArchiveCompoundLink> &links)
{
    PutRecords(io, links, [](const VArchiveCompoundLink &link) {
        VCompoundLink record;
        record.SetHMaster(link.masterId);
        record.SetHPart(link.partId);
        record.SetRelativeFolder(link.folder);
        record.SetFileName(link.fileName);
        // The value at 518 is not interpreted here: it goes out as kept in the link, and
        // GetCompoundLink takes it back into the same field.
        record.SetValueAt518(link.carried);
        return record;
    });
}

void GetCompoundLink(VIO &io, VArchiveCompoundLink &link)
{
    VCompoundLink record;
    io.Get(record);
    link.masterId = record.GetHMaster();
    link.partId = record.GetHPart();
    link.folder = record.GetRelativeFolder();
    link.fileName = record.GetFileName();
    link.carried = record.GetValueAt518();
}

void PutDocumentState(VIO &io, const VArchiveSignature &signature)
{
    // This record writes itself through its own Put instead of being handed to io.Put, as the
    // parameter, rights and name lists below also do.
    VDocumentState state(signature.userId, ToWire(signature.signedAt), signature.resolution);
    state.Put(io);
}

void PutDocumentStatistics(VIO &io, int64_t size)
{
    VDocumentStatistics statistics;
    statistics.SetSizeInBytes(static_cast<int32_t>(size));
    io.Put(statistics);
}

// Reads what PutResolution writes: a blob whose two URLs are reduced to ids, while the other parts
// of each reference are dropped.
void GetResolution(VIO &io, VArchiveResolution &resolution)
{
    VResolution record;
    io.GetBlob(record);
    resolution.documentId = FromUrl(record.GetDocument()).document;
    resolution.userId = FromUrl(record.GetUser()).user;
    resolution.text = record.GetText();
    resolution.date = FromWire(record.GetDate());
}

void PutResolution(VIO &io, const VArchiveResolution &resolution)
{
    io.PutBlob(ToRecord(resolution));
}

void PutApprovals(VIO &io, const QList<VArchiveResolution> &approvals)
{
    PutRecords(io, approvals, [](const VArchiveResolution &approval) { return ToRecord(approval); });
}

void GetParameters(VIO &io, ParameterList &list)
{
    VParameterList record;
    record.Get(io);
    list.name = record.GetName();
    list.items.clear();
    // Both the number and the text are copied whatever the type, so a reader must look at the type
    // first, as ParameterList::Int does, to know which of them counts.
    for (const VParameter &item : record.Items())
        list.items.append({item.GetName(), item.GetType(), item.GetInt(), item.GetString()});
}

void PutParameters(VIO &io, const ParameterList &list)
{
    VParameterList record(list.name);
    for (const Parameter &item : list.items) {
        // The VParameter constructor chosen here decides the type that is sent. Only TypeInt goes
        // out as a number; an item of any other type is sent as its text, and its intValue is
        // lost.
        if (item.type == VParameter::TypeInt)
            record.Add(VParameter(item.intValue, item.name));
        else
            record.Add(VParameter(item.text, item.name));
    }
    record.Put(io);
}

// --- users and groups ------------------------------------------------------------

namespace {

// Starts from the card stored in subject.carried and then lays the archive's own fields over it.
// The order matters: fields the archive does not keep separately survive from the stored card,
// while id, name and the rest come from the subject even if the stored card is older.
VUserInfo ToUserInfo(const VArchiveSubject &subject)
{
    VUserInfo info;
    if (!subject.carried.isEmpty()) {
        VByteBuffer stored;
        // The buffer must have its full size before the copy, since memcpy does not grow it.
        stored.SetSize(static_cast<int32_t>(subject.carried.size()));
        std::memcpy(stored.Data(), subject.carried.constData(), static_cast<size_t>(subject.carried.size()));
        // A failed read may have filled part of the card, so it is replaced by a blank one before
        // the known fields are set.
        if (!info.Read(stored))
            info = VUserInfo();
    }
    info.SetId(subject.id);
    info.SetName(subject.name);
    info.SetGroupFlag(subject.isGroup ? 1 : 0);
    std::array<int32_t, 3> handles = info.GetHandles();
    // Only the first of the three handles belongs to the archive. A stored card with 5, 8 and 9
    // and a home folder of 12 goes out with 12, 8 and 9.
    handles[0] = subject.homeFolder;
    info.SetHandles(handles);
    info.SetFullName(subject.fullName);
    info.SetDescription(subject.description);
    info.SetEmail(subject.email);
    info.SetMailAddress(subject.mailAddress);
    info.SetIcq(subject.icq);
    info.SetPager(subject.pager);
    info.SetPagingCompany(subject.pagingCompany);
    return info;
}

} // namespace

void PutUserInfo(VIO &io, const VArchiveSubject &subject, int32_t memberCount)
{
    VUserInfo info = ToUserInfo(subject);
    std::array<int32_t, 2> values = info.GetListValues();
    // Zero for a user, even if the caller passed a count. The second list value stays as the
    // stored card had it, which is why the pair is read, changed and written back.
    values[0] = subject.isGroup ? memberCount : 0;
    info.SetListValues(values);
    io.Put(info);
}

// Splits a received card into the separate fields and also keeps it whole. The home folder is not
// taken from the card: subject.homeFolder stays as the caller had it, and ToUserInfo puts that
// value into the first handle when sending.
void GetUserInfo(VIO &io, VArchiveSubject &subject)
{
    VUserInfo info;
    io.Get(info);
    subject.id = info.GetId();
    subject.isGroup = info.IsGroup();
    subject.name = info.GetName();
    subject.fullName = info.GetFullName();
    subject.description = info.GetDescription();
    subject.email = info.GetEmail();
    subject.mailAddress = info.GetMailAddress();
    subject.icq = info.GetIcq();
    subject.pager = info.GetPager();
    subject.pagingCompany = info.GetPagingCompany();
    // The whole card is kept, so the fields only clients read come back.
    VByteBuffer image;
    // ToUserInfo later parses these bytes with VUserInfo::Read, so Write and Read have to agree on
    // the layout, also for cards stored earlier.
    info.Write(image);
    subject.carried = image.Written();
}

void PutUserList(VIO &io, const QList<VArchiveSubject> &subjects, const QHash<int32_t, int32_t> &memberCounts)
{
    PutRecords(io, subjects, [&](const VArchiveSubject &subject) {
        VUserListEntry entry = VUserListEntry::FromUserInfo(ToUserInfo(subject));
        std::array<int32_t, 2> carried = entry.GetCarried();
        // value() gives 0 for a group without an entry in the counts, so empty groups need none.
        // As in PutUserInfo, only the first of the two numbers is replaced.
        carried[0] = subject.isGroup ? memberCounts.value(subject.id) : 0;
        entry.SetCarried(carried);
        return entry;
    });
}

// The order inside a pair is kept as given; GetUsersAndGroups puts the group first, with -1 for
// the top level.
void PutIdPairs(VIO &io, const QList<std::pair<int32_t, int32_t>> &pairs)
{
    PutRecords(io, pairs, [](const std::pair<int32_t, int32_t> &pair) { return VIdPair(pair.first, pair.second); });
}

// --- rights -------------------------------------------------------------------------

void PutAccessRights(VIO &io, const VArchiveClass &securityClass)
{
    VAccessRights rights;
    rights.SetClassId(securityClass.id);
    rights.SetClassName(securityClass.name);
    for (auto it = securityClass.sets.cbegin(); it != securityClass.sets.cend(); ++it) {
        // The key is the right's bit. A key that VAccessRights has no list for gives null and is
        // left out, and the remaining rights are still sent.
        VRightSet *set = rights.GetRightArray(it.key());
        if (!set)
            continue;
        for (const auto &[subject, mark] : it.value())
            set->append(VRightEntry(subject, mark));
    }
    rights.Put(io);
}

void GetAccessRights(VIO &io, QHash<int32_t, VArchiveRightSet> &sets)
{
    VAccessRights rights;
    rights.Get(io);
    sets.clear();
    // Doubling visits one right at a time and stops once the bit exceeds All: if All were 7, the
    // loop would see 1, 2 and 4.
    for (int32_t bit = 1; bit <= VRight::All; bit <<= 1) {
        const VRightSet *set = rights.GetRightArray(bit);
        // operator[] creates the entry even when the list is empty, so after the call the hash
        // holds every right visited, and an empty set means that nobody is named for it.
        VArchiveRightSet &target = sets[bit];
        for (const VRightEntry &entry : *set)
            target.append({entry.GetSubjectId(), entry.GetMark()});
    }
}

void PutClassList(VIO &io, const QList<std::pair<int32_t, QString>> &classes)
{
    VNameList list;
    for (const auto &[id, name] : classes)
        list.Add(VNameListEntry(id, name));
    list.Put(io);
}

// The class id, the index and the entries follow one another in the stream, so these reads cannot
// be reordered. The index is handed on as received, and the caller's set is replaced.
void GetClassRight(VIO &io, int32_t &classId, int32_t &index, VArchiveRightSet &set)
{
    io.Get(classId);
    io.Get(index);
    QList<VRightEntry> entries;
    io.GetArray(entries);
    set.clear();
    for (const VRightEntry &entry : std::as_const(entries))
        set.append({entry.GetSubjectId(), entry.GetMark()});
}

// Row fields: the folder at 0 (a document's folder), the document at 4,
// the subject (a group row: the group) at 8, the kind at 12, the path (a
// group row: the group's name), 1 at 272 for own rights, the deciding class
// at 284, the subject's marks.
void PutRightsRows(VIO &io, const QList<VArchiveObjectRights> &rows)
{
    VFolderRightsList list;
    for (const VArchiveObjectRights &object : rows) {
        VFolderRightsRow row;
        row.SetHFolder(object.folderId);
        row.SetHDoc(object.documentId);
        row.SetSubjectId(object.subjectId);
        row.SetKind(object.kind);
        row.SetPath(object.path);
        row.SetOwnRights(object.ownRights ? 1 : 0);
        row.SetHClass(object.classId);
        // A row has a fixed number of marks. If the object holds fewer, value() supplies 0 for the
        // rest, so no place is left unset.
        for (int index = 0; index < VAccessRights::kRightCount; ++index)
            row.SetMark(index, static_cast<int8_t>(object.marks.value(index)));
        row.SetHandleAt301(-1);
        list.Append(row);
    }
    list.Put(io);
}

namespace {

// The kind decides which id identifies the row, because a document's row also carries its folder:
// with folder 4 and document 17, a document row gives 17 and any other kind gives 4. The marks are
// copied for every kind, always kRightCount of them, so an index into them means the same in each
// row.
RightsRow FromRow(const VFolderRightsRow &row)
{
    RightsRow result;
    result.isDocument = row.GetKind() == VFolderRightsRow::kKindDocument;
    result.isGroup = row.GetKind() == VFolderRightsRow::kKindNoMarks;
    result.objectId = result.isDocument ? row.GetHDoc() : row.GetHFolder();
    for (int index = 0; index < VAccessRights::kRightCount; ++index)
        result.marks.append(row.GetMark(index));
    return result;
}

} // namespace

void GetRightsRows(VIO &io, QList<RightsRow> &rows)
{
    VFolderRightsList list;
    list.Get(io);
    rows.clear();
    for (const VFolderRightsRow &row : list.Rows())
        rows.append(FromRow(row));
}

// Reads the fields of one row without the list around it, then converts them just as GetRightsRows
// does, so callers handle both alike.
void GetRightsRowFields(VIO &io, RightsRow &row)
{
    VFolderRightsRow record;
    record.GetFields(io);
    row = FromRow(record);
}

// --- administration -----------------------------------------------------------------

void PutConnectedUsers(VIO &io, const QList<ConnectedUser> &users)
{
    PutRecords(io, users, [](const ConnectedUser &user) {
        VConnectedUser record;
        record.SetUserId(user.userId);
        record.SetUserName(user.userName);
        record.SetState(user.state);
        record.SetActivity(user.activity);
        record.SetConnectionType(user.type);
        record.SetComputer(user.computer);
        // Converted to universal time first, because the record holds calendar fields without a
        // zone: a connection made at 15:00 three hours ahead of UTC is sent as 12:00.
        record.SetConnectionTime(VSystemTime::FromDateTime(user.connectedAt.toUTC()));
        record.SetThreadId(user.threadId);
        record.SetClientVersion(user.clientVersion);
        record.SetMessageCount(user.messages);
        record.SetCount(user.requests);
        return record;
    });
}

void PutEvents(VIO &io, const QList<VArchiveEvent> &events)
{
    PutRecords(io, events, [](const VArchiveEvent &event) {
        VLogRecord record;
        record.SetEventId(event.id);
        record.SetTime(ToWire(event.time));
        record.SetUserId(event.subjectId);
        // The object goes out as a URL built from the reference kept with the event, so the client
        // gets it in the same form as other references.
        record.SetObject(VURL(event.objectRef));
        record.SetText(event.text);
        record.SetOperation(event.operation);
        return record;
    });
}

} // namespace VServerWire
