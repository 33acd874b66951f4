// Assignments: stored as their record with the two long texts beside it.

#include "varchive.h"

#include "vbytebuffer.h"
#include "vdocumentrecord.h"
#include "vmessage.h"
#include "vservererror.h"
#include "vurl.h"


namespace {

constexpr qsizetype kMaxTaskText = 1024 * 1024;

VServerTime NowTime()
{
    return VServerTime::FromUtc(QDateTime::currentDateTimeUtc());
}

QByteArray RecordBytes(const VTaskInfo &info)
{
    VByteBuffer buffer(VTaskInfo::kWireSize);
    buffer.SetPosition(0);
    info.Write(buffer);
    return buffer.Written();
}

VTaskInfo RecordFrom(const QByteArray &bytes)
{
    VTaskInfo info;
    VByteBuffer buffer;
    buffer.Put(bytes.constData(), static_cast<int32_t>(qMin<qsizetype>(bytes.size(), VTaskInfo::kWireSize)));
    buffer.SetPosition(0);
    if (bytes.size() != VTaskInfo::kWireSize || !info.Read(buffer))
        throw VServerError(VReplyCode::Internal, QStringLiteral("Поручение на сервере повреждено."));
    return info;
}

int32_t DocumentOf(const VURL &reference)
{
    int32_t id = 0;
    return reference.GetDocument(id) ? id : 0;
}

bool InRange(const VServerTime &time, const QDateTime &from, const QDateTime &to)
{
    if (!from.isValid() && !to.isValid())
        return true;
    const QDateTime moment = time.GetUtcTime();
    if (!moment.isValid())
        return false;
    if (from.isValid() && moment < from)
        return false;
    // A bare date as the upper bound means the whole day.
    if (to.isValid() && moment > (to.time() == QTime(0, 0) ? to.addDays(1).addSecs(-1) : to))
        return false;
    return true;
}

bool Contains(const QString &value, const QString &wanted)
{
    return wanted.isEmpty() || value.contains(wanted, Qt::CaseInsensitive);
}

// A document named by an assignment carries the mark of being in one, as
// long as any assignment names it.
void MarkDocumentInAssignment(VSqlDatabase &db, int32_t document)
{
    if (document == 0)
        return;
    db.Prepare("UPDATE documents SET flags = CASE WHEN EXISTS(SELECT 1 FROM tasks WHERE document_id = ?1) "
               "THEN flags | ?2 ELSE flags & ~?2 END WHERE id = ?1")
        .Bind(1, document)
        .Bind(2, int32_t(VDocumentRecord::FlagInAssignment))
        .Run();
}

bool Finished(int32_t state)
{
    return state == VTaskInfo::Done || state == VTaskInfo::Refused || state == VTaskInfo::OffControl;
}

} // namespace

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

int32_t VArchive::StoreTask(const VArchiveTask &task, const VCaller &caller)
{
    VTaskInfo info = task.info;
    if (info.GetDirective().trimmed().isEmpty())
        throw VServerError(VReplyCode::BadRequest, QStringLiteral("Не указана директива поручения."));
    if (task.text.size() > kMaxTaskText || task.report.size() > kMaxTaskText)
        throw VServerError(VReplyCode::BadRequest, QStringLiteral("Текст поручения слишком длинный."));
    if (info.GetState() < VTaskInfo::NotStarted || info.GetState() > VTaskInfo::OffControl)
        throw VServerError(VReplyCode::BadRequest, QStringLiteral("Недопустимое состояние поручения."));
    VSqlTransaction transaction(m_db);
    for (const int32_t subject : {info.GetExecutorId(), info.GetControllerId(), info.GetReporterId()}) {
        if (subject == 0)
            continue;
        VSqlStatement exists = m_db.Prepare("SELECT 1 FROM subjects WHERE id = ?1");
        exists.Bind(1, subject);
        if (!exists.Step())
            throw VServerError(VReplyCode::Missing, QStringLiteral("Пользователь поручения не найден."));
    }
    const int32_t document = DocumentOf(info.GetDocument());
    if (info.GetDocument().IsSet()) {
        VSqlStatement exists = m_db.Prepare("SELECT 1 FROM documents WHERE id = ?1");
        exists.Bind(1, document);
        if (!exists.Step() || !CanReadDocument(document, caller))
            throw VServerError(VReplyCode::Missing, QStringLiteral("Документ поручения не найден."));
    }
    const VServerTime now = NowTime();
    info.SetStoreTime(now);
    // The lists show the beginning of the text from the record itself.
    info.SetListText(task.text.left(VTaskInfo::kMaxText));
    int32_t previousDocument = 0;
    int32_t id = info.GetId().GetId();
    int32_t previousState = 0;
    bool created = false;
    if (id == 0) {
        info.SetAuthorId(caller.userId);
        if (info.GetIssueTime().IsEmpty())
            info.SetIssueTime(now);
        id = NewId(IdSpace::Tasks);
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
        if (!MaySeeTask(stored, caller, groups))
            throw VServerError::Missing();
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
    MarkDocumentInAssignment(m_db, document);
    if (previousDocument != document)
        MarkDocumentInAssignment(m_db, previousDocument);
    const QString reference = VWorkLogRef::Task(id);
    LogEvent(caller.userId, VOperation::CreateTask, reference,
             created ? QStringLiteral("Создано поручение") : QStringLiteral("Изменено поручение"));

    // The notices the assignment asks for go out as archive messages.
    const auto notify = [&](int32_t recipient, const QString &text) {
        VMessage message;
        message.SetRecipientId(recipient);
        message.SetText(text);
        message.SetImportant(info.GetPriority() >= VTaskInfo::High ? VMessage::Important : VMessage::Ordinary);
        message.SetObject(VURL(reference));
        DeliverMessage(message, caller.userId);
    };
    if (created && (info.GetFlags() & VTaskInfo::NotifyExecutor) && info.GetExecutorId() != 0)
        notify(info.GetExecutorId(), QStringLiteral("Вам выдано поручение: %1").arg(info.GetDirective()));
    if (!created && previousState != VTaskInfo::Done && info.GetState() == VTaskInfo::Done &&
        (info.GetFlags() & VTaskInfo::NotifyAuthorWhenDone) && info.GetAuthorId() != caller.userId)
        notify(info.GetAuthorId(), QStringLiteral("Поручение выполнено: %1").arg(info.GetDirective()));
    transaction.Commit();
    return id;
}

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

QList<VTaskInfo> VArchive::Tasks(const VArchiveTaskFilter &filter, const VCaller &caller)
{
    const QList<int32_t> groups = GroupsOf(caller.userId);
    QList<VTaskInfo> found;
    VSqlStatement query = m_db.Prepare(
        "SELECT record, text1 FROM tasks WHERE (?1 = 0 OR author_id = ?1) AND (?2 = 0 OR executor_id = ?2) "
        "AND (?3 = 0 OR controller_id = ?3) AND (?4 = 0 OR document_id = ?4) ORDER BY id");
    query.Bind(1, filter.authorId).Bind(2, filter.executorId).Bind(3, filter.controllerId).Bind(4, filter.documentId);
    const int32_t stateBits = filter.flags & (VArchiveTaskFilter::kStateDone | VArchiveTaskFilter::kStateInProgress |
                                              VArchiveTaskFilter::kStateRefused);
    const bool mineAsExecutor = filter.flags & VArchiveTaskFilter::kIncoming;
    const bool mineAsController = filter.flags & VArchiveTaskFilter::kOnControl;
    while (query.Step()) {
        const VTaskInfo info = RecordFrom(query.Blob("record"));
        if (!MaySeeTask(info, caller, groups))
            continue;
        if (filter.id != 0 && info.GetId().GetId() != filter.id && info.GetSecondId().GetId() != filter.id)
            continue;
        if (!Contains(query.Text("text1") + QLatin1Char('\n') + info.GetListText(), filter.content) ||
            !Contains(info.GetDirective(), filter.directive) || !Contains(info.GetRemarks(), filter.remarks))
            continue;
        if (filter.reporterId != 0 && info.GetReporterId() != filter.reporterId)
            continue;
        if (!InRange(info.GetIssueTime(), filter.createdFrom, filter.createdTo) ||
            !InRange(info.GetStartTime(), filter.startFrom, filter.startTo) ||
            !InRange(info.GetDeadline(), filter.deadlineFrom, filter.deadlineTo) ||
            !InRange(info.GetStateDate(), filter.doneFrom, filter.doneTo) ||
            !InRange(info.GetOffControlDate(), filter.offControlFrom, filter.offControlTo))
            continue;
        if (stateBits) {
            const int32_t state = info.GetState();
            const bool wanted = ((stateBits & VArchiveTaskFilter::kStateDone) && state == VTaskInfo::Done) ||
                                ((stateBits & VArchiveTaskFilter::kStateInProgress) && state == VTaskInfo::InProgress) ||
                                ((stateBits & VArchiveTaskFilter::kStateRefused) && state == VTaskInfo::Refused);
            if (!wanted)
                continue;
        }
        if ((filter.flags & VArchiveTaskFilter::kUnfinished) && Finished(info.GetState()))
            continue;
        if (mineAsExecutor && info.GetExecutorId() != caller.userId && !groups.contains(info.GetExecutorId()))
            continue;
        if (mineAsController && info.GetControllerId() != caller.userId && !groups.contains(info.GetControllerId()))
            continue;
        found.append(info);
    }
    return found;
}

void VArchive::DeleteTask(int32_t id, const VCaller &caller)
{
    VSqlTransaction transaction(m_db);
    VSqlStatement query = m_db.Prepare("SELECT record FROM tasks WHERE id = ?1");
    query.Bind(1, id);
    if (!query.Step())
        throw VServerError::Missing();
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
