// The work log: every change and login, with who, what and when.

#include "varchive.h"

#include "vservererror.h"

#include <algorithm>

namespace {

// Writes entries to the event_log table and reads them back through filters. The LogEvent
// overloads and LogAction end in one INSERT. Events resolves the object filter, checks the
// caller's right to it, joins the conditions present into one SQL statement and, for a folder,
// checks the rows again one by one. LevelOf and LevelExpression sort operations by the same two
// arrays, once in C++ and once in SQL.
constexpr int32_t kMaxEvents = 100000;
// Counted in UTF-16 units, as QString::left counts. Longer text is cut when logged, not refused.
constexpr int kMaxText = 254;

// The operations shown only with every detail; kept in one place so the
// query and LevelOf agree.
constexpr int32_t kEverythingLevel[] = {VLogOperation::Login, VLogOperation::Other, VOperation::Login,
                                       VOperation::Logout, VOperation::WriteLog, VOperation::SendMessage,
                                       VOperation::FindFolder, VOperation::GetTasks};
constexpr int32_t kViewLevel[] = {VOperation::GetDocumentFile};

// Yields 2 for views, 3 for the everything list and 1 for the rest, testing views first as LevelOf
// does. Events compares the result with query.detail, so these literals have to match the values
// of ChangesAndViews, Everything and ChangesOnly.
QByteArray LevelExpression()
{
    QByteArray views;
    for (const int32_t operation : kViewLevel)
        views += (views.isEmpty() ? "" : ", ") + QByteArray::number(operation);
    QByteArray everything;
    for (const int32_t operation : kEverythingLevel)
        everything += (everything.isEmpty() ? "" : ", ") + QByteArray::number(operation);
    return "(CASE WHEN operation IN (" + views + ") THEN 2 WHEN operation IN (" + everything + ") THEN 3 ELSE 1 END)";
}

} // namespace

int32_t VLogOperation::LevelOf(int32_t operation)
{
    for (const int32_t view : kViewLevel) {
        if (operation == view)
            return ChangesAndViews;
    }
    for (const int32_t other : kEverythingLevel) {
        if (operation == other)
            return Everything;
    }
    return ChangesOnly;
}

void VArchive::LogEvent(int32_t subjectId, const QString &objectRef, const QString &text)
{
    LogEvent(subjectId, VLogOperation::Change, objectRef, text);
}

// Opens no transaction: inside one held by the calling code, the entry commits together with the
// change it describes.
void VArchive::LogEvent(int32_t subjectId, int32_t operation, const QString &objectRef, const QString &text)
{
    m_db.Prepare("INSERT INTO event_log(time, subject_id, object_ref, text, operation) VALUES(?1, ?2, ?3, ?4, ?5)")
        .Bind(1, TimeText(QDateTime::currentDateTimeUtc()))
        .Bind(2, subjectId)
        .Bind(3, objectRef)
        .Bind(4, text.left(kMaxText))
        .Bind(5, operation)
        .Run();
}

void VArchive::LogAction(int32_t subjectId, int32_t operation, const QString &objectRef, const QString &text)
{
    LogEvent(subjectId, operation, objectRef, text);
}

QList<VArchiveEvent> VArchive::Events(const VArchiveLogQuery &query, const VCaller &caller)
{
    // What the object filter names: a folder or document by its number, a
    // user or group as written in the log.
    QString objectRef;
    int32_t objectId = 0;
    bool isDocument = false;
    bool isFolder = false;
    if (!query.objectRef.trimmed().isEmpty()) {
        const QString given = query.objectRef.trimmed();
        // A capital D or F anywhere sends the text to ObjectOf, which throws Missing when no
        // number follows. Rebuilding the reference drops the parts ObjectOf skips, so "D12-V3"
        // searches for the same text as "D12".
        if (given.contains(QLatin1Char('D')) || given.contains(QLatin1Char('F'))) {
            const auto object = ObjectOf(given);
            objectId = object.first;
            isDocument = object.second;
            isFolder = !isDocument;
            objectRef = VWorkLogRef::Object(isDocument, objectId);
        } else {
            objectRef = given;
        }
    }
    // A user or group reference lands in the last branch with objectRef set, so others are refused
    // it even together with their own userId.
    if (!caller.isAdmin) {
        // Others read the log of an object they may view the log of, or the
        // record of their own actions.
        if (isDocument)
            RequireDocumentRight(objectId, VRight::ViewLog, caller);
        else if (isFolder)
            RequireFolderRight(objectId, VRight::ViewLog, caller);
        else if (!(objectRef.isEmpty() && query.userId == caller.userId))
            throw VServerError::AccessDenied();
    }

    static const QByteArray level = LevelExpression();
    // sub gathers the folder and all below it; who gathers a user, or a group with its members at
    // every depth. UNION drops ids already found, so a cycle ends. "WHERE 1" lets each later
    // condition begin with AND.
    QByteArray sql = "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION SELECT f.id FROM folders f JOIN sub ON "
                     "f.parent_id = sub.id), who(id) AS (SELECT ?2 UNION SELECT m.member_id FROM memberships m JOIN "
                     "who ON m.group_id = who.id) SELECT id, time, subject_id, object_ref, text, operation FROM "
                     "event_log WHERE 1";
    // Documents are matched by the folder they lie in now, not the one they lay in when the entry
    // was written.
    if (!objectRef.isEmpty()) {
        if (isFolder)
            sql += " AND (object_ref IN (SELECT 'F' || id FROM sub) OR object_ref IN (SELECT 'D' || d.id FROM "
                   "documents d WHERE d.folder_id IN (SELECT id FROM sub)))";
        else
            sql += " AND object_ref = ?3";
    }
    if (query.userId > 0)
        sql += " AND subject_id IN (SELECT id FROM who)";
    if (query.days > 0)
        sql += " AND time >= ?4";
    if (query.operation > 0)
        sql += " AND operation = ?5";
    if (query.detail > 0 && query.detail < VLogOperation::Everything)
        sql += " AND " + level + " <= ?7";
    sql += " ORDER BY id DESC LIMIT ?6";
    VSqlStatement select = m_db.Prepare(sql.constData());
    // Parameters 1, 2 and 6 stand in every form of the statement. The others are bound under the
    // same tests that added them to the text, so change both places together.
    select.Bind(1, objectId);
    select.Bind(2, query.userId);
    if (!objectRef.isEmpty() && !isFolder)
        select.Bind(3, objectRef);
    // The cap of 100000 days, about 273 years, keeps the computed date in four-digit years.
    if (query.days > 0)
        select.Bind(4, TimeText(QDateTime::currentDateTimeUtc().addDays(-qMin(query.days, 100000))));
    if (query.operation > 0)
        select.Bind(5, query.operation);
    // SQLite takes a negative LIMIT as no limit, so 0 and below become 1.
    select.Bind(6, qBound(1, query.limit, kMaxEvents));
    if (query.detail > 0 && query.detail < VLogOperation::Everything)
        select.Bind(7, query.detail);
    QList<VArchiveEvent> events;
    while (select.Step()) {
        VArchiveEvent event;
        event.id = select.Int("id");
        event.time = TimeFromText(select.Text("time"));
        event.subjectId = select.Int("subject_id");
        event.objectRef = select.Text("object_ref");
        event.text = select.Text("text");
        event.operation = select.Int("operation");
        // Inside a folder, others see the events of what they may see.
        if (!caller.isAdmin && isFolder && event.objectRef != objectRef) {
            // The folder's own entries skip this check, as RequireFolderRight has covered them.
            // Rows dropped here already counted towards the limit.
            const auto [id, document] = ObjectOf(event.objectRef);
            if (document ? !HasDocumentRight(id, VRight::See, caller) : !HasFolderRight(id, VRight::See, caller))
                continue;
        }
        events.append(event);
    }
    // The query took the newest rows first so that LIMIT keeps those; the caller gets them oldest
    // first.
    std::reverse(events.begin(), events.end());
    return events;
}
