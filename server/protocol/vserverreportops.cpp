// Report requests of VServerConnection: the registration journal, the
// documents with their assignments, and the execution of assignments by
// department, by user and by day. Every report shows only what the caller
// may see.

#include "vserverconnection.h"

#include "vservererror.h"
#include "vserverwire.h"

#include "vbytebuffer.h"
#include "vnetio.h"
#include "vreportrecords.h"
#include "vsearchquery.h"
#include "vurl.h"

#include <map>

namespace {

// The limit both document reports pass to SearchDocuments. Their rows are gathered in memory
// before the reply starts, so it also bounds what one report holds.
constexpr int32_t kMaxReportDocuments = 10000;

// The day is taken in UTC, so 01:00 at UTC+3 prints as the day before. An invalid time gives an
// empty text, which lets callers fill a column without testing the date first.
QString DateText(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// A period with zero dates is open on that side; a bare date as its end
// means the whole day.
struct Period
{
    explicit Period(const VReportPeriod &period) : from(period.GetFrom().GetUtcTime()), to(period.GetTo().GetUtcTime())
    {
        // Midnight is taken as a date without a time: an end of the 5th, 00:00:00, becomes the
        // 5th, 23:59:59. An end that carries a time, such as the 5th, 14:00, stays as it is.
        if (to.isValid() && to.time() == QTime(0, 0))
            to = to.addDays(1).addSecs(-1);
    }
    // Both ends are inclusive. A period open on both sides holds everything, even a task without a
    // deadline; once either side is set, a missing time falls outside.
    bool Contains(const VServerTime &time) const
    {
        if (!from.isValid() && !to.isValid())
            return true;
        const QDateTime moment = time.GetUtcTime();
        return moment.isValid() && (!from.isValid() || moment >= from) && (!to.isValid() || moment <= to);
    }

    // Either end may be invalid, meaning open. GetReport4 reads this one directly to find its
    // first day.
    QDateTime from;
    QDateTime to;
};

// A task taken off control counts as settled just like a done one, though ExecutedLate never
// reports it as late.
bool NotExecuted(const VTaskInfo &task)
{
    return task.GetState() != VTaskInfo::Done && task.GetState() != VTaskInfo::OffControl;
}

bool ExecutedLate(const VTaskInfo &task)
{
    if (task.GetState() != VTaskInfo::Done)
        return false;
    // The date of the state serves as the moment of completion, since only done tasks get this
    // far. Without both dates nothing can be called late, and finishing exactly at the deadline is
    // in time.
    const QDateTime deadline = task.GetDeadline().GetUtcTime();
    const QDateTime done = task.GetStateDate().GetUtcTime();
    return deadline.isValid() && done.isValid() && done > deadline;
}

// Counts of one table slot.
void Count(const VTaskInfo &task, int32_t &total, int32_t &notExecuted, int32_t &late)
{
    ++total;
    // The two counters exclude each other: an open task past its deadline is not executed, not
    // late. One such task, one done late and one done in time give total 3, not executed 1, late
    // 1.
    if (NotExecuted(task))
        ++notExecuted;
    else if (ExecutedLate(task))
        ++late;
}

// Adds one task to a slot by reading its three counters, passing them through Count and writing
// them back. The slot is not checked here; GetReport4 drops those outside 0 to kSlots - 1 before
// it calls.
void CountInto(VExecutionTable &row, int32_t slot, const VTaskInfo &task)
{
    int32_t total = row.GetTotal(slot), notExecuted = row.GetNotExecuted(slot), late = row.GetLate(slot);
    Count(task, total, notExecuted, late);
    row.SetTotal(slot, total);
    row.SetNotExecuted(slot, notExecuted);
    row.SetLate(slot, late);
}

// A full name of spaces only counts as missing. Trimming serves the test alone; the name is
// returned as stored.
QString DisplayName(const VArchiveSubject &subject)
{
    return subject.fullName.trimmed().isEmpty() ? subject.name : subject.fullName;
}

// A period sent as a blob; false when it cannot be one.
bool ReadPeriodBlob(VIO &io, VReportPeriod &period)
{
    VByteBuffer blob;
    // The block is taken off the connection before it is judged, so a bad period can be reported
    // later, inside Answer, with the request already read.
    io.GetBlock(blob);
    return period.Unpack(blob);
}

VServerError BadPeriod()
{
    return VServerError(VReplyCode::BadRequest, QStringLiteral("Недопустимый период отчёта."));
}

} // namespace

// Builds the registration journal, one row of seven texts for each registered document the search
// finds. All rows are complete before ReplyOk, so a failing archive call cannot cut a reply short
// in the middle.
void VServerConnection::GetReport0()
{
    VReportPeriod period;
    m_io.Get(period);
    Answer([&] {
        RequireLogin();
        VSearchQuery query;
        query.SetDate(VSearchQuery::CreatedFrom, period.GetFrom());
        query.SetDate(VSearchQuery::CreatedTo, period.GetTo());
        // The number sent along with the period is the document category in this report.
        query.SetNumber(VSearchQuery::Category, period.GetValue());
        QList<VRegistrationRow> rows;
        for (const int32_t id : m_archive->SearchDocuments(query, kMaxReportDocuments, m_caller)) {
            const VArchiveDocument d = m_archive->Document(id);
            // A document without a registration number has no place in the journal; it is dropped
            // before its approvals and tasks are queried.
            if (d.regNo.isEmpty())
                continue;
            VRegistrationRow row;
            row.SetText(0, QStringLiteral("%1, %2").arg(DateText(d.created), d.regNo));
            // The number and date are added only when present, so the column reads from a bare
            // name up to "name, № 12 от" and the date.
            QString correspondent = d.correspondent;
            if (!d.correspondentRegNo.isEmpty())
                correspondent += QStringLiteral(", № %1").arg(d.correspondentRegNo);
            if (d.correspondentDate.isValid())
                correspondent += QStringLiteral(" от %1").arg(DateText(d.correspondentDate));
            row.SetText(1, correspondent);
            row.SetText(2, d.shortComment.isEmpty() ? d.name : QStringLiteral("%1. %2").arg(d.name, d.shortComment));
            QStringList decisions;
            for (const VArchiveResolution &resolution : m_archive->Approvals(id))
                decisions.append(resolution.text);
            row.SetText(3, decisions.join(QLatin1String("; ")));
            VArchiveTaskFilter ofDocument;
            ofDocument.documentId = id;
            QDateTime deadline;
            QStringList progress;
            for (const VTaskInfo &task : m_archive->Tasks(ofDocument, m_caller)) {
                const QDateTime due = task.GetDeadline().GetUtcTime();
                // Keeps the earliest deadline: with tasks due on the 12th, 9th and 15th the row
                // shows the 9th. Tasks without one are passed over here but still add their
                // progress, and if none has a deadline the column stays empty.
                if (due.isValid() && (!deadline.isValid() || due < deadline))
                    deadline = due;
                progress.append(QStringLiteral("%1 (%2)").arg(VTaskInfo::StateText(task.GetState()), task.PercentDoneText()));
            }
            row.SetText(4, DateText(deadline));
            row.SetText(5, progress.join(QLatin1String("; ")));
            row.SetText(6, VURL().MakeDocument(id, 0).GetText());
            rows.append(row);
        }
        ReplyOk();
        m_io.PutArray(rows);
    });
}

// Answers with two separate arrays, the documents found and their assignments. The deadline range
// narrows only the second, so a document stays listed even when none of its assignments fits.
void VServerConnection::GetReport1()
{
    VByteBuffer blob;
    m_io.GetBlock(blob);
    VReportFilter filter;
    // The outcome is kept, not thrown at once, so the login check inside Answer comes before any
    // complaint about the filter.
    const bool readable = filter.Unpack(blob);
    Answer([&] {
        RequireLogin();
        if (!readable)
            throw VServerError(VReplyCode::BadRequest, QStringLiteral("Недопустимый фильтр отчёта."));
        // Texts: name, registration number, correspondent, kind, storage
        // place, content; dates: created, correspondent's date, deadline of
        // the assignments; the reference: a folder or one document.
        VSearchQuery query;
        // The order is the filter's own: its text i goes to the field at i. A new filter text
        // needs an entry here at the same index, or the loop below would run past the array.
        const VSearchQuery::TextField texts[] = {VSearchQuery::Name,    VSearchQuery::RegNo,
                                                 VSearchQuery::Correspondent, VSearchQuery::DocKind,
                                                 VSearchQuery::StoragePlace,  VSearchQuery::Content};
        for (int i = 0; i < VReportFilter::kTextCount; ++i)
            query.SetText(texts[i], filter.GetText(i));
        query.SetDate(VSearchQuery::CreatedFrom, filter.GetDate(0));
        query.SetDate(VSearchQuery::CreatedTo, filter.GetDate(1));
        query.SetDate(VSearchQuery::CorrespondentDateFrom, filter.GetDate(2));
        query.SetDate(VSearchQuery::CorrespondentDateTo, filter.GetDate(3));
        // Unlike the four dates above, which go into the search, these are compared here, task by
        // task. With both left open, assignments without a deadline are listed too.
        const Period deadlines(VReportPeriod(filter.GetDate(4), filter.GetDate(5), 0));
        int32_t folder = -1;
        int32_t only = -1;
        // The folder is asked for only when the reference is not a document. A value of -1 means
        // no restriction.
        if (!filter.GetSecondObject().GetDocument(only))
            filter.GetSecondObject().GetFolder(folder);
        QList<VArchiveDocument> documents;
        QList<VTaskInfo> tasks;
        for (const int32_t id : m_archive->SearchDocuments(query, kMaxReportDocuments, m_caller)) {
            if (only != -1 && id != only)
                continue;
            const VArchiveDocument document = m_archive->Document(id);
            // Only the document's own folder is compared, so documents in its sub-folders do not
            // match.
            if (folder != -1 && document.folderId != folder)
                continue;
            documents.append(document);
            VArchiveTaskFilter ofDocument;
            ofDocument.documentId = id;
            for (const VTaskInfo &task : m_archive->Tasks(ofDocument, m_caller)) {
                if (deadlines.Contains(task.GetDeadline()))
                    tasks.append(task);
            }
        }
        ReplyOk();
        VServerWire::PutDocuments(m_io, documents);
        m_io.PutArray(tasks);
    });
}

// Gives every group a row, even one of zeros. The tasks are fetched once and scanned for each
// group; a user in two groups counts in both, so the rows need not add up to the number of tasks.
void VServerConnection::GetReport2()
{
    VReportPeriod period;
    const bool readable = ReadPeriodBlob(m_io, period);
    Answer([&] {
        RequireLogin();
        if (!readable)
            throw BadPeriod();
        const Period within(period);
        const QList<VTaskInfo> tasks = m_archive->Tasks(VArchiveTaskFilter(), m_caller);
        QList<VDepartmentExecutionRow> rows;
        // A department is a group; its head is its first user.
        for (const VArchiveSubject &group : m_archive->Subjects()) {
            if (!group.isGroup)
                continue;
            QList<int32_t> members;
            const VArchiveSubject *head = nullptr;
            // The list needs a name of its own: head points into it and is still read after the
            // loop.
            const QList<VArchiveSubject> groupMembers = m_archive->GroupMembers(group.id);
            for (const VArchiveSubject &member : groupMembers) {
                if (member.isGroup)
                    continue;
                members.append(member.id);
                // First means the lowest id, whatever the order of the list: of users 14, 9 and 21
                // the head is 9. A group without users gets an empty head.
                if (!head || member.id < head->id)
                    head = &member;
            }
            VDepartmentExecutionRow row;
            row.SetDepartment(group.name);
            row.SetHead(head ? DisplayName(*head) : QString());
            int32_t total = 0, notExecuted = 0, late = 0;
            for (const VTaskInfo &task : tasks) {
                const int32_t executor = task.GetExecutorId();
                // A task may be assigned to the group itself or to one of its users; either way it
                // counts once in this row.
                if ((executor == group.id || members.contains(executor)) && within.Contains(task.GetDeadline()))
                    Count(task, total, notExecuted, late);
            }
            row.SetTotal(total);
            row.SetNotExecuted(notExecuted);
            row.SetLate(late);
            rows.append(row);
        }
        ReplyOk();
        m_io.PutArray(rows);
    });
}

void VServerConnection::GetReport3()
{
    VReportPeriod period;
    const bool readable = ReadPeriodBlob(m_io, period);
    Answer([&] {
        RequireLogin();
        if (!readable)
            throw BadPeriod();
        // Each user with the flag 1 when an assignment of the period is past
        // its deadline and still not executed.
        const Period within(period);
        // Taken once, so all users are measured against the same moment.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QList<VTaskInfo> tasks = m_archive->Tasks(VArchiveTaskFilter(), m_caller);
        QList<VNamedFlag> rows;
        for (const VArchiveUser &user : m_archive->Users()) {
            bool overdue = false;
            for (const VTaskInfo &task : tasks) {
                const QDateTime deadline = task.GetDeadline().GetUtcTime();
                // The deadline is tested for validity apart from the period, because a period open
                // on both sides also holds tasks that have none.
                if (task.GetExecutorId() == user.id && within.Contains(task.GetDeadline()) && deadline.isValid() &&
                    deadline < now && NotExecuted(task)) {
                    overdue = true;
                    break;
                }
            }
            rows.append(VNamedFlag(user.fullName.trimmed().isEmpty() ? user.name : user.fullName, overdue ? 1 : 0));
        }
        ReplyOk();
        m_io.PutArray(rows);
    });
}

// Works in two passes, since with an open beginning the first day is known only after all
// deadlines have been seen. The first pass picks the tasks and finds that day, the second spreads
// them over the slots.
void VServerConnection::GetReport4()
{
    VReportPeriod period;
    const bool readable = ReadPeriodBlob(m_io, period);
    Answer([&] {
        RequireLogin();
        if (!readable)
            throw BadPeriod();
        // Slot i counts the assignments due on day i of the period (from
        // its first day, or from the earliest deadline when it has none).
        const Period within(period);
        QList<VTaskInfo> tasks;
        QDate start = within.from.isValid() ? within.from.date() : QDate();
        for (const VTaskInfo &task : m_archive->Tasks(VArchiveTaskFilter(), m_caller)) {
            const QDateTime deadline = task.GetDeadline().GetUtcTime();
            // A task without a deadline belongs to no day, so it is left out even when the period
            // is open on both sides.
            if (!deadline.isValid() || !within.Contains(task.GetDeadline()))
                continue;
            tasks.append(task);
            if (!within.from.isValid() && (!start.isValid() || deadline.date() < start))
                start = deadline.date();
        }
        VExecutionTable totals;
        totals.SetName(QStringLiteral("Итого"));
        // Ordered by executor id, which fixes the order of the rows in the reply.
        std::map<int32_t, VExecutionTable> byExecutor;
        for (const VTaskInfo &task : std::as_const(tasks)) {
            // Whole UTC days from the start: with a start on the 10th, a deadline on the 13th
            // falls in slot 3. Days beyond the table are skipped for the executor and the totals
            // alike, so the totals remain the sum of the rows.
            const qint64 slot = start.daysTo(task.GetDeadline().GetUtcTime().date());
            if (slot < 0 || slot >= VExecutionTable::kSlots)
                continue;
            // The first counted task of an executor creates the row, so executors without one do
            // not appear.
            VExecutionTable &row = byExecutor[task.GetExecutorId()];
            if (row.GetName().isEmpty()) {
                try {
                    row.SetName(DisplayName(m_archive->Subject(task.GetExecutorId())));
                } catch (const VServerError &) {
                    // An executor deleted since keeps the row, without a name.
                }
            }
            CountInto(row, static_cast<int32_t>(slot), task);
            CountInto(totals, static_cast<int32_t>(slot), task);
        }
        QList<VExecutionTable> rows;
        for (const auto &[executor, row] : byExecutor)
            rows.append(row);
        ReplyOk();
        // The totals go out as a single record ahead of the array, not as one of its rows.
        totals.Put(m_io);
        m_io.PutArray(rows);
    });
}
