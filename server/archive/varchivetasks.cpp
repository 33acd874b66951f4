// Assignments: stored as their record with the two long texts beside it.

#include "varchive.h"

#include "vbytebuffer.h"
#include "vdocumentrecord.h"
#include "vmessage.h"
#include "vservererror.h"
#include "varchiveschema.h"
#include "vurl.h"

#include <sqlite3.h>

#include <QVariant>

#include <stdexcept>


namespace {

// Holds for the text and the report separately, since StoreTask compares each with it on its own.
// A text of exactly 1048576 passes, one more is refused.
constexpr qsizetype kMaxTaskText = 1024 * 1024;

VServerTime NowTime()
{
    return VServerTime::FromUtc(QDateTime::currentDateTimeUtc());
}

// The inverse of RecordFrom. What comes out is stored in the record column and later sent to
// clients unchanged, so its length has to be VTaskInfo::kWireSize: every reader of the column here
// rejects or skips a record of another length.
QByteArray RecordBytes(const VTaskInfo &info)
{
    VByteBuffer buffer(VTaskInfo::kWireSize);
    buffer.SetPosition(0);
    info.Write(buffer);
    return buffer.Written();
}

// Turns a stored record back into a VTaskInfo, or throws Internal when the length is not exactly
// kWireSize or Read fails. The caller never gets a half-read assignment.
VTaskInfo RecordFrom(const QByteArray &bytes)
{
    VTaskInfo info;
    VByteBuffer buffer;
    // qMin keeps the copied length within one record, so the cast to int32_t cannot overflow on an
    // oversized blob. Such a blob is still refused just below by its full size.
    buffer.Put(bytes.constData(), static_cast<int32_t>(qMin<qsizetype>(bytes.size(), VTaskInfo::kWireSize)));
    buffer.SetPosition(0);
    if (bytes.size() != VTaskInfo::kWireSize || !info.Read(buffer))
        throw VServerError(VReplyCode::Internal, QStringLiteral("Поручение на сервере повреждено."));
    return info;
}

// Gives 0 for a reference that names no document. The document_id column stores that 0, and
// MarkDocumentInAssignment returns at once when it gets it.
int32_t DocumentOf(const VURL &reference)
{
    int32_t id = 0;
    return reference.GetDocument(id) ? id : 0;
}

QString SqliteText(sqlite3_value *value)
{
    // sqlite3_value_text has to come before sqlite3_value_bytes: the first may convert the value
    // to UTF-8, and the second then gives the length of the converted text. An SQL NULL gives a
    // null pointer and so an empty QString.
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    return text ? QString::fromUtf8(text, sqlite3_value_bytes(value)) : QString();
}

// vcontains(value, wanted): the value holds the wanted text, letters of any
// case (Cyrillic too, which LIKE folds not).
void ContainsFunction(sqlite3_context *context, int, sqlite3_value **arguments)
{
    // An empty wanted text matches every row, even one whose value is NULL. Otherwise a NULL value
    // counts as empty text and matches nothing.
    const QString wanted = SqliteText(arguments[1]);
    sqlite3_result_int(context, wanted.isEmpty() || SqliteText(arguments[0]).contains(wanted, Qt::CaseInsensitive));
}

// The fields the searches select by, beside the record.
void WriteSearchColumns(VSqlDatabase &db, int32_t id, const VTaskInfo &info)
{
    // These columns repeat what is inside the record, because SQL cannot look into the blob.
    // Whoever writes a record must call this as well, or the searches go on selecting by the old
    // values. It is an UPDATE, so the row has to exist already; for an unknown id nothing is
    // written.
    static const VSqlQuery update(
        "UPDATE tasks SET reporter_id = ?2, second_id = ?3, state = ?4, directive = ?5, remarks = ?6, issued = ?7, "
        "started = ?8, deadline = ?9, state_date = ?10, off_control = ?11 WHERE id = ?1");
    db.Prepare(update)
        .Bind(1, id)
        .Bind(2, info.GetReporterId())
        .Bind(3, info.GetSecondId().GetId())
        .Bind(4, info.GetState())
        .Bind(5, info.GetDirective())
        .Bind(6, info.GetRemarks())
        .Bind(7, VArchive::TimeText(info.GetIssueTime().GetUtcTime()))
        .Bind(8, VArchive::TimeText(info.GetStartTime().GetUtcTime()))
        .Bind(9, VArchive::TimeText(info.GetDeadline().GetUtcTime()))
        .Bind(10, VArchive::TimeText(info.GetStateDate().GetUtcTime()))
        .Bind(11, VArchive::TimeText(info.GetOffControlDate().GetUtcTime()))
        .Run();
}

// A document named by an assignment carries the mark of being in one, as
// long as any assignment names it.
void MarkDocumentInAssignment(VSqlDatabase &db, int32_t document)
{
    // The mark is worked out from the tasks table itself, not from a counter, so calling this
    // twice does no harm. It must run after the row in tasks was inserted, changed or deleted,
    // because EXISTS looks at the table as it is now. With two assignments on one document,
    // deleting the first leaves the mark and deleting the second clears it.
    if (document == 0)
        return;
    db.Prepare("UPDATE documents SET flags = CASE WHEN EXISTS(SELECT 1 FROM tasks WHERE document_id = ?1) "
               "THEN flags | ?2 ELSE flags & ~?2 END WHERE id = ?1")
        .Bind(1, document)
        .Bind(2, int32_t(VDocumentRecord::FlagInAssignment))
        .Run();
}

} // namespace

// The same rule is written in SQL at the start of TaskRecords; the two must change together, or a
// list would show assignments that Task refuses to open. Executor and controller may be groups and
// are also compared with the caller's groups, while author and reporter are compared with the
// caller's own id only.
bool VArchive::MaySeeTask(const VTaskInfo &task, const VCaller &caller, const QList<int32_t> &groups)
{
    if (caller.isAdmin)
        return true;
    const int32_t user = caller.userId;
    if (task.GetAuthorId() == user || task.GetExecutorId() == user || task.GetControllerId() == user ||
        task.GetReporterId() == user)
        return true;
    return groups.contains(task.GetExecutorId()) || groups.contains(task.GetControllerId());
}

// Creates the assignment when its id is 0, otherwise changes the stored one, and returns the id.
// The checks on the values alone come before the transaction; those that need the database run
// inside it, together with the writes, the log entry and the notices, so that all of them go in
// with one Commit.
int32_t VArchive::StoreTask(const VArchiveTask &task, const VCaller &caller)
{
    VTaskInfo info = task.info;
    if (info.GetDirective().trimmed().isEmpty())
        throw VServerError(VReplyCode::BadRequest, QStringLiteral("Не указана директива поручения."));
    if (task.text.size() > kMaxTaskText || task.report.size() > kMaxTaskText)
        throw VServerError(VReplyCode::BadRequest, QStringLiteral("Текст поручения слишком длинный."));
    // A range check, so it counts on NotStarted being the lowest state and OffControl the highest.
    // A new state outside these two would be refused here.
    if (info.GetState() < VTaskInfo::NotStarted || info.GetState() > VTaskInfo::OffControl)
        throw VServerError(VReplyCode::BadRequest, QStringLiteral("Недопустимое состояние поручения."));
    VSqlTransaction transaction(m_db);
    // An id of 0 means that nobody is named for the role and is passed over. The kind is not
    // looked at, so a group is accepted wherever a user is.
    for (const int32_t subject : {info.GetExecutorId(), info.GetControllerId(), info.GetReporterId()}) {
        if (subject == 0)
            continue;
        VSqlStatement exists = m_db.Prepare("SELECT 1 FROM subjects WHERE id = ?1");
        exists.Bind(1, subject);
        if (!exists.Step())
            throw VServerError(VReplyCode::Missing, QStringLiteral("Пользователь поручения не найден."));
    }
    const int32_t document = DocumentOf(info.GetDocument());
    // A reference that is set has to lead to a document the caller can read. An unreadable
    // document gets the same answer as an absent one, so the reply does not tell which it was.
    if (info.GetDocument().IsSet()) {
        VSqlStatement exists = m_db.Prepare("SELECT 1 FROM documents WHERE id = ?1");
        exists.Bind(1, document);
        if (!exists.Step() || !CanReadDocument(document, caller))
            throw VServerError(VReplyCode::Missing, QStringLiteral("Документ поручения не найден."));
    }
    const VServerTime now = NowTime();
    // Stamped on each store, so whatever store time the client sent is replaced.
    info.SetStoreTime(now);
    // The lists show the beginning of the text from the record itself.
    info.SetListText(task.text.left(VTaskInfo::kMaxText));
    // Both previous values stay 0 for a new assignment. For a changed one they keep what was
    // stored, which is needed further down, after the row has been overwritten, to clear the mark
    // of the old document and to notice the step to Done.
    int32_t previousDocument = 0;
    int32_t id = info.GetId().GetId();
    int32_t previousState = 0;
    bool created = false;
    if (id == 0) {
        // The author is whoever makes the call, whatever the client filled in. The issue time is
        // kept if the client gave one and set to now otherwise.
        info.SetAuthorId(caller.userId);
        if (info.GetIssueTime().IsEmpty())
            info.SetIssueTime(now);
        id = NewId(IdSpace::Tasks);
        // The row goes in with an empty record, and only then is the id put into info. The UPDATE
        // after the branches writes the real record, for new and changed assignments alike, so the
        // empty one does not outlast the transaction.
        m_db.Prepare("INSERT INTO tasks(id, author_id, executor_id, controller_id, document_id, record, text1, "
                     "text2) VALUES(?7, ?1, ?2, ?3, ?4, x'', ?5, ?6)")
            .Bind(7, id)
            .Bind(1, info.GetAuthorId())
            .Bind(2, info.GetExecutorId())
            .Bind(3, info.GetControllerId())
            .Bind(4, document)
            .Bind(5, task.text)
            .Bind(6, task.report)
            .Run();
        info.SetId(VTaskId(id));
        created = true;
    } else {
        VSqlStatement query = m_db.Prepare("SELECT record FROM tasks WHERE id = ?1");
        query.Bind(1, id);
        if (!query.Step())
            throw VServerError::Missing();
        const VTaskInfo stored = RecordFrom(query.Blob("record"));
        const QList<int32_t> groups = GroupsOf(caller.userId);
        // An assignment the caller may not see answers as if it did not exist. AccessDenied
        // further down is kept for callers who already may see it.
        if (!MaySeeTask(stored, caller, groups))
            throw VServerError::Missing();
        // Compared with MaySeeTask only the reporter is left out: a reporter who has no other role
        // in the assignment can open it but not change it. The stored record is what counts here,
        // so nobody gains the right by naming himself executor in the data sent.
        const bool mayChange = caller.isAdmin || stored.GetAuthorId() == caller.userId ||
                               stored.GetExecutorId() == caller.userId || stored.GetControllerId() == caller.userId ||
                               groups.contains(stored.GetExecutorId()) || groups.contains(stored.GetControllerId());
        if (!mayChange)
            throw VServerError::AccessDenied();
        // Who gave the assignment and when stays as it was.
        info.SetAuthorId(stored.GetAuthorId());
        info.SetIssueTime(stored.GetIssueTime());
        previousState = stored.GetState();
        previousDocument = DocumentOf(stored.GetDocument());
    }
    // The id columns and the record are written from the same info, since the searches select by
    // the columns and send out the record.
    m_db.Prepare("UPDATE tasks SET author_id = ?1, executor_id = ?2, controller_id = ?3, document_id = ?4, "
                 "record = ?5, text1 = ?6, text2 = ?7 WHERE id = ?8")
        .Bind(1, info.GetAuthorId())
        .Bind(2, info.GetExecutorId())
        .Bind(3, info.GetControllerId())
        .Bind(4, document)
        .Bind(5, RecordBytes(info))
        .Bind(6, task.text)
        .Bind(7, task.report)
        .Bind(8, id)
        .Run();
    WriteSearchColumns(m_db, id, info);
    MarkDocumentInAssignment(m_db, document);
    // When an assignment moves from one document to another, both are marked anew: the new one
    // gains the mark, the old one loses it unless another assignment still names it.
    if (previousDocument != document)
        MarkDocumentInAssignment(m_db, previousDocument);
    const QString reference = VWorkLogRef::Task(id);
    // CreateTask is logged for a change as well; only the text tells the two apart.
    LogEvent(caller.userId, VOperation::CreateTask, reference,
             created ? QStringLiteral("Создано поручение") : QStringLiteral("Изменено поручение"));

    // The notices the assignment asks for go out as archive messages.
    const auto notify = [&](int32_t recipient, const QString &text) {
        // Takes the assignment's priority and reference from the surrounding method, so it has to
        // run after the id is known. A priority of High or above makes the message important.
        VMessage message;
        message.SetRecipientId(recipient);
        message.SetText(text);
        message.SetImportant(info.GetPriority() >= VTaskInfo::High ? VMessage::Important : VMessage::Ordinary);
        message.SetObject(VURL(reference));
        DeliverMessage(message, caller.userId);
    };
    // The executor is told once, when the assignment is created; later changes send him nothing.
    if (created && (info.GetFlags() & VTaskInfo::NotifyExecutor) && info.GetExecutorId() != 0)
        notify(info.GetExecutorId(), QStringLiteral("Вам выдано поручение: %1").arg(info.GetDirective()));
    // Only the step into Done counts. Going from InProgress to Done sends the notice, storing a
    // finished assignment again does not, and an author who finishes it himself is not written to.
    if (!created && previousState != VTaskInfo::Done && info.GetState() == VTaskInfo::Done &&
        (info.GetFlags() & VTaskInfo::NotifyAuthorWhenDone) && info.GetAuthorId() != caller.userId)
        notify(info.GetAuthorId(), QStringLiteral("Поручение выполнено: %1").arg(info.GetDirective()));
    transaction.Commit();
    return id;
}

// The record has to be read before the right can be checked, because the roles that decide it are
// inside. The two long texts are fetched only after the check.
VArchiveTask VArchive::Task(int32_t id, const VCaller &caller)
{
    VSqlStatement query = m_db.Prepare("SELECT record, text1, text2 FROM tasks WHERE id = ?1");
    query.Bind(1, id);
    if (!query.Step())
        throw VServerError::Missing();
    VArchiveTask task;
    task.info = RecordFrom(query.Blob("record"));
    // Someone else's assignment is as good as absent.
    if (!MaySeeTask(task.info, caller, GroupsOf(caller.userId)))
        throw VServerError::Missing();
    task.text = query.Text("text1");
    task.report = query.Text("text2");
    return task;
}

// Calls begin once with the number of records, then write as often as needed with the records
// joined end to end. With a number of 0, write is not called at all. A run is cut by bytes, so a
// record may begin in one run and end in the next, and the receiver has to join them. An exception
// can still come after begin.
int32_t VArchive::TaskRecords(const VArchiveTaskFilter &filter, const VCaller &caller,
                              const std::function<void(int32_t count)> &begin,
                              const std::function<void(QByteArrayView records)> &write)
{
    // The conditions over the searched columns; the records go out as
    // stored. A condition is written only when asked for, so the planner
    // picks the index of the narrowest one.
    QByteArray sql;
    QList<QVariant> values;
    // Parameter ?1 is the caller, so the values start at ?2: the first one is appended, the size
    // becomes 1, and %1 turns into ?2. The bind step below counts the same way. Both places of %1
    // in the id condition get the same number.
    const auto add = [&](const char *condition, const QVariant &value) {
        values.append(value);
        sql.append(" AND ").append(QByteArray(condition).replace("%1", "?" + QByteArray::number(values.size() + 1)));
    };
    // This first condition is always present, so each later one can simply begin with AND. For an
    // administrator it is the constant 1.
    if (caller.isAdmin)
        sql.append("1");
    else
        sql.append("(author_id = ?1 OR reporter_id = ?1 OR executor_id IN (SELECT id FROM held) "
                   "OR controller_id IN (SELECT id FROM held))");
    if (filter.id != 0)
        add("(id = %1 OR second_id = %1)", filter.id);
    if (filter.authorId != 0)
        add("author_id = %1", filter.authorId);
    if (filter.executorId != 0)
        add("executor_id = %1", filter.executorId);
    if (filter.controllerId != 0)
        add("controller_id = %1", filter.controllerId);
    if (filter.documentId != 0)
        add("document_id = %1", filter.documentId);
    if (filter.reporterId != 0)
        add("reporter_id = %1", filter.reporterId);
    if (!filter.content.isEmpty())
        add("vcontains(text1, %1)", filter.content);
    if (!filter.directive.isEmpty())
        add("vcontains(directive, %1)", filter.directive);
    if (!filter.remarks.isEmpty())
        add("vcontains(remarks, %1)", filter.remarks);
    // Holds references into the filter, not copies, so the table is good only while the filter
    // lives.
    const struct
    {
        const char *column;
        const QDateTime &from;
        const QDateTime &to;
    } ranges[] = {
        {"issued", filter.createdFrom, filter.createdTo},      {"started", filter.startFrom, filter.startTo},
        {"deadline", filter.deadlineFrom, filter.deadlineTo},  {"state_date", filter.doneFrom, filter.doneTo},
        {"off_control", filter.offControlFrom, filter.offControlTo},
    };
    for (const auto &range : ranges) {
        // An assignment without the time falls outside every range.
        if (range.from.isValid())
            add(QByteArray(range.column).append(" <> '' AND ").append(range.column).append(" >= %1").constData(),
                TimeText(range.from));
        if (range.to.isValid()) {
            // A bare date as the upper bound means the whole day.
            const QDateTime to = range.to.time() == QTime(0, 0) ? range.to.addDays(1).addSecs(-1) : range.to;
            // The times are compared as text, which works because both the columns and the bounds
            // are written by TimeText. An empty text sorts before any other, so without the check
            // for '' every assignment lacking the time would pass an upper bound.
            add(QByteArray(range.column).append(" <> '' AND ").append(range.column).append(" <= %1").constData(),
                TimeText(to));
        }
    }
    // The asked states are alternatives and go into one IN list. With none asked, no condition on
    // the state is written here.
    QList<int32_t> states;
    if (filter.flags & VArchiveTaskFilter::kStateDone)
        states.append(VTaskInfo::Done);
    if (filter.flags & VArchiveTaskFilter::kStateInProgress)
        states.append(VTaskInfo::InProgress);
    if (filter.flags & VArchiveTaskFilter::kStateRefused)
        states.append(VTaskInfo::Refused);
    if (!states.isEmpty()) {
        QByteArray in = "state IN (";
        for (qsizetype i = 0; i < states.size(); ++i)
            in.append(i ? ", " : "").append(QByteArray::number(states[i]));
        sql.append(" AND ").append(in).append(")");
    }
    // Joined by AND to the list above: asking for done and unfinished together finds nothing, as
    // state 3 cannot be both in and out. The assertion below ties the literal numbers to the enum.
    if (filter.flags & VArchiveTaskFilter::kUnfinished)
        sql.append(" AND state NOT IN (3, 4, 6)");
    static_assert(VTaskInfo::Done == 3 && VTaskInfo::Refused == 4 && VTaskInfo::OffControl == 6);
    // Applies to administrators as well: they see everything otherwise, but this flag and the next
    // narrow the list to what is given to them or their groups.
    if (filter.flags & VArchiveTaskFilter::kIncoming)
        sql.append(" AND executor_id IN (SELECT id FROM held)");
    if (filter.flags & VArchiveTaskFilter::kOnControl)
        sql.append(" AND controller_id IN (SELECT id FROM held)");
    // The number first, then the records: the conditions pick ids through
    // whichever index suits them, and the records are read in id order, so
    // no sort carries them. With no condition at all the table is read in
    // its own order. Both read the request's one snapshot, so they agree.
    const QByteArray held = "WITH RECURSIVE held(id) AS (SELECT ?1 UNION SELECT m.group_id FROM memberships m "
                            "JOIN held ON m.member_id = held.id) ";
    QByteArray countSql;
    QByteArray recordSql;
    // With no condition there is no use for the caller's id, yet bind always sets ?1. The test for
    // NULL gives that parameter a place in the statement and lets every row through.
    if (sql == "1") {
        countSql = "SELECT count(*) FROM tasks WHERE ?1 IS NOT NULL";
        recordSql = "SELECT record FROM tasks WHERE ?1 IS NOT NULL ORDER BY id";
    } else {
        countSql = held + "SELECT count(*) FROM tasks WHERE " + sql;
        recordSql = held + "SELECT record FROM tasks WHERE id IN (SELECT id FROM tasks WHERE " + sql + ") ORDER BY id";
    }
    // Has to come before the statements are prepared, since SQLite looks functions up when it
    // compiles the SQL.
    PrepareTaskFunctions();
    // Used for both statements, so the number and the records are selected by the same values.
    // Value 0 goes to ?2, value 1 to ?3. Whole numbers are bound as integers, everything else as
    // text.
    const auto bind = [&](VSqlStatement &query) {
        query.Bind(1, caller.userId);
        for (qsizetype i = 0; i < values.size(); ++i) {
            const QVariant &value = values[i];
            const int number = static_cast<int>(i) + 2;
            if (value.typeId() == QMetaType::Int)
                query.Bind(number, static_cast<int32_t>(value.toInt()));
            else
                query.Bind(number, value.toString());
        }
    };
    VSqlStatement counting = m_db.Prepare(countSql.constData());
    bind(counting);
    const int32_t count = counting.Step() ? counting.Int(0) : 0;
    begin(count);
    if (count == 0)
        return 0;

    // The records leave a run at a time as they are read: the first are on
    // their way while the rest are still read, and a long list costs no
    // buffer of its length. A run is whole cipher blocks of the wire.
    constexpr qsizetype kRunBytes = 64 * 1024;
    static_assert(kRunBytes % 8 == 0);
    QByteArray run;
    // Before a record is added the run is shorter than kRunBytes, so with one record more it still
    // fits the reserved space and the buffer does not grow.
    run.reserve(kRunBytes + VTaskInfo::kWireSize);
    int32_t read = 0;
    VSqlStatement query = m_db.Prepare(recordSql.constData());
    bind(query);
    const int record = query.Column("record");
    while (query.Step()) {
        const QByteArray bytes = query.Blob(record);
        if (bytes.size() != VTaskInfo::kWireSize)
            throw VServerError(VReplyCode::Internal, QStringLiteral("Поручение на сервере повреждено."));
        // A record beyond the announced number is not sent. Leaving the loop here makes read
        // larger than count, which the check after the loop turns into an exception.
        if (++read > count)
            break;
        run.append(bytes);
        if (run.size() >= kRunBytes) {
            write(QByteArrayView(run.constData(), kRunBytes));
            run.remove(0, kRunBytes);
        }
    }
    // One snapshot cannot disagree with itself; if it ever did, the answer
    // could not be put right after its number was sent.
    if (read != count)
        throw std::runtime_error("the assignments read differ from their number");
    // What is left is shorter than kRunBytes and goes out as the last run.
    if (!run.isEmpty())
        write(run);
    return count;
}

// Collects the runs into one array for callers who want the whole list at once. The number told by
// begin is used to reserve the space.
int32_t VArchive::TaskRecords(const VArchiveTaskFilter &filter, const VCaller &caller, QByteArray &records)
{
    records.clear();
    return TaskRecords(
        filter, caller, [&](int32_t count) { records.reserve(qsizetype(count) * VTaskInfo::kWireSize); },
        [&](QByteArrayView run) { records.append(run); });
}

QList<VTaskInfo> VArchive::Tasks(const VArchiveTaskFilter &filter, const VCaller &caller)
{
    QByteArray records;
    const int32_t count = TaskRecords(filter, caller, records);
    QList<VTaskInfo> found;
    found.reserve(count);
    // The records have one fixed size, so record i starts at i times kWireSize; the record at
    // index 2 starts after two full ones.
    for (int32_t i = 0; i < count; ++i)
        found.append(RecordFrom(records.mid(qsizetype(i) * VTaskInfo::kWireSize, VTaskInfo::kWireSize)));
    return found;
}

// Registers vcontains once for the connection of m_db. The flag is set only after success, so a
// failed try is repeated at the next search. SQLITE_DETERMINISTIC holds because the result depends
// on the two arguments alone.
void VArchive::PrepareTaskFunctions()
{
    if (m_taskFunctions)
        return;
    const int result = sqlite3_create_function_v2(m_db.Handle(), "vcontains", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                                  nullptr, ContainsFunction, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        throw VSqlError(m_db.ErrorText());
    m_taskFunctions = true;
}

// Narrower than StoreTask: an executor or controller may change an assignment, but only its author
// or an administrator may delete it.
void VArchive::DeleteTask(int32_t id, const VCaller &caller)
{
    VSqlTransaction transaction(m_db);
    VSqlStatement query = m_db.Prepare("SELECT record FROM tasks WHERE id = ?1");
    query.Bind(1, id);
    if (!query.Step())
        throw VServerError::Missing();
    // Read before the row goes, because the document it names is needed afterwards to bring the
    // mark up to date.
    const VTaskInfo info = RecordFrom(query.Blob("record"));
    if (!MaySeeTask(info, caller, GroupsOf(caller.userId)))
        throw VServerError::Missing();
    if (!caller.isAdmin && info.GetAuthorId() != caller.userId)
        throw VServerError::AccessDenied();
    m_db.Prepare("DELETE FROM tasks WHERE id = ?1").Bind(1, id).Run();
    MarkDocumentInAssignment(m_db, DocumentOf(info.GetDocument()));
    LogEvent(caller.userId, VOperation::DeleteTask, VWorkLogRef::Task(id), QStringLiteral("Удалено поручение"));
    transaction.Commit();
}

// Rebuilds the search columns from the records, the only place that holds all their values.
void VArchiveSchema::RefillTaskColumns(VSqlDatabase &db)
{
    QList<QPair<int32_t, QByteArray>> records;
    VSqlStatement query = db.Prepare("SELECT id, record FROM tasks");
    // All rows are collected first, so the table is not being updated while the SELECT is still
    // walking through it.
    while (query.Step())
        records.append({query.Int("id"), query.Blob("record")});
    for (const auto &[id, record] : records) {
        VTaskInfo info;
        VByteBuffer buffer;
        buffer.Put(record.constData(), static_cast<int32_t>(qMin<qsizetype>(record.size(), VTaskInfo::kWireSize)));
        buffer.SetPosition(0);
        // A damaged record keeps the defaults: it is still found by its ids.
        if (record.size() == VTaskInfo::kWireSize && info.Read(buffer))
            WriteSearchColumns(db, id, info);
    }
}
