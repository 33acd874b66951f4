// The assignment search over the searched columns: it finds what reading
// every record and checking it found, and an archive made before the
// columns existed gets them filled when it is opened.

#include "varchive.h"
#include "varchivequeries.h"
#include "varchiveschema.h"
#include "vpasswordhash.h"
#include "vsqlite.h"

#include "vbytebuffer.h"
#include "testenv.h"

#include "tasksearchcolumns.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kPassword = QStringLiteral("сложный пароль 1");

// With neither bound set the time is not looked at, so a record without one still passes. As soon
// as one bound is set, a missing time fails, even when only an upper bound was given.
bool InRange(const VServerTime &time, const QDateTime &from, const QDateTime &to)
{
    if (!from.isValid() && !to.isValid())
        return true;
    const QDateTime moment = time.GetUtcTime();
    if (!moment.isValid())
        return false;
    if (from.isValid() && moment < from)
        return false;
    // An upper bound at exactly midnight means the whole of that day: 2026-03-12 00:00 becomes
    // 2026-03-12 23:59:59. Any other time of day is taken as the exact last moment.
    return !to.isValid() || moment <= (to.time() == QTime(0, 0) ? to.addDays(1).addSecs(-1) : to);
}

bool Contains(const QString &value, const QString &wanted)
{
    // An empty wanted string means the filter does not restrict this field. Qt ignores case for
    // Cyrillic too, whereas SQLite's built-in LIKE does so only for ASCII letters, so the Russian
    // samples make this a real demand on the search.
    return wanted.isEmpty() || value.contains(wanted, Qt::CaseInsensitive);
}

// Fill stores the sample assignments, Expected works out the answer in plain code from the records
// read back, and Found asks the archive's own search. The two id lists are compared for four
// callers with different rights.
class ArchiveTasksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A test archive's passwords need not resist guessing: the full work
        // factor would take most of each case under the sanitizers.
        VPasswordHash::SetNewHashIterations(1000);
        m_data = TestEnv::MakeDir(QStringLiteral("data"));
        VArchive::Create(m_data, QStringLiteral("admin"), kPassword);
        m_archive = std::make_unique<VArchive>(m_data);
        // The second value is the administrator flag. The account exists because Create has just
        // made it, so the lookup is dereferenced directly.
        m_admin = {m_archive->FindUser(QStringLiteral("admin"))->id, true};
        m_a = {m_archive->AddUser(QStringLiteral("anna"), kPassword, QString(), false), false};
        m_b = {m_archive->AddUser(QStringLiteral("boris"), kPassword, QString(), false), false};
        m_c = {m_archive->AddUser(QStringLiteral("clara"), kPassword, QString(), false), false};
        m_group = m_archive->CreateSubject(true, QStringLiteral("отдел"), 0, m_admin);
        // Clara is the group's only member. She can therefore see assignments given to the group
        // as well as her own, and Expected relies on exactly this membership.
        m_archive->AddMember(m_group, m_c.userId, m_admin);
    }

    // Assignments of every kind: authors, executors (a group among them),
    // controllers, reporters, states, times present and missing.
    void Fill()
    {
        // 09:30 lies away from midnight on purpose for the range cases: a bound at 00:00 and one
        // at 09:00 on the same day give different answers.
        const QDateTime base(QDate(2026, 3, 10), QTime(9, 30), Qt::UTC);
        const QStringList directives = {QStringLiteral("Подготовить ответ"), QStringLiteral("ПРОВЕРИТЬ договор"),
                                        QStringLiteral("Согласовать")};
        const VCaller authors[] = {m_a, m_b, m_admin};
        // The trailing 0 stands for nobody. The controller's index runs modulo 5 and reaches it,
        // while the executor's runs modulo 4 and stops at the group, so every assignment has an
        // executor but some have no controller.
        const int32_t subjects[] = {m_a.userId, m_b.userId, m_c.userId, m_group, 0};
        // The differing moduli mix the fields. For i = 5 the author is the administrator, the
        // executor boris, the controller clara (5 / 2 = 2), the state 6, the deadline 15 March
        // 14:30, the start time missing and the off-control date 12 March 09:30.
        for (int i = 0; i < 40; ++i) {
            VArchiveTask task;
            task.info.SetDirective(directives[i % 3]);
            task.info.SetExecutorId(subjects[i % 4]);
            task.info.SetControllerId(subjects[(i / 2) % 5]);
            task.info.SetReporterId(i % 7 == 0 ? m_b.userId : 0);
            task.info.SetState(1 + i % 6);
            task.info.SetRemarks(i % 5 == 0 ? QStringLiteral("Срочно, ЖДУТ") : QString());
            if (i % 4 != 3)
                task.info.SetDeadline(VServerTime(base.addDays(i % 9).addSecs(i * 3600)));
            if (i % 3 != 2)
                task.info.SetStartTime(VServerTime(base.addDays(-(i % 5))));
            if (i % 2)
                task.info.SetStateDate(VServerTime(base.addDays(i % 6)));
            if (i % 6 == 5)
                task.info.SetOffControlDate(VServerTime(base.addDays(2)));
            task.text = i % 4 == 1 ? QStringLiteral("Письмо из МИНИСТЕРСТВА, номер %1").arg(i)
                                   : QStringLiteral("Обычное дело %1").arg(i);
            // The ids are kept in the order of storing, so m_ids[i] belongs to the assignment
            // built with that i.
            m_ids.append(m_archive->StoreTask(task, authors[i % 3]));
        }
    }

    // What reading every record and checking it would find.
    QList<int32_t> Expected(const VArchiveTaskFilter &filter, const VCaller &caller)
    {
        // Membership is written out by hand rather than asked of the archive, so it must follow
        // any change to the members added in SetUp.
        const QList<int32_t> groups = caller.userId == m_c.userId ? QList<int32_t>{m_group} : QList<int32_t>();
        QList<int32_t> found;
        // Works on m_stored, which has to be filled beforehand. The result keeps that list's
        // order, and since whole lists are compared, the search must return its ids in the same
        // order.
        for (const VArchiveTask &task : std::as_const(m_stored)) {
            const int32_t id = task.info.GetId().GetId();
            const VTaskInfo &info = task.info;
            const int32_t user = caller.userId;
            // A group counts only as executor or controller, not as author or reporter. The
            // administrator skips these checks altogether.
            const bool visible = caller.isAdmin || info.GetAuthorId() == user || info.GetExecutorId() == user ||
                                 info.GetControllerId() == user || info.GetReporterId() == user ||
                                 groups.contains(info.GetExecutorId()) || groups.contains(info.GetControllerId());
            if (!visible)
                continue;
            // A wanted id may match either of the record's two ids.
            if (filter.id != 0 && info.GetId().GetId() != filter.id && info.GetSecondId().GetId() != filter.id)
                continue;
            // Zero in a filter field means any person, so only nonzero ids are compared.
            if ((filter.authorId && info.GetAuthorId() != filter.authorId) ||
                (filter.executorId && info.GetExecutorId() != filter.executorId) ||
                (filter.controllerId && info.GetControllerId() != filter.controllerId) ||
                (filter.reporterId && info.GetReporterId() != filter.reporterId))
                continue;
            if (!Contains(task.text, filter.content) || !Contains(info.GetDirective(), filter.directive) ||
                !Contains(info.GetRemarks(), filter.remarks))
                continue;
            if (!InRange(info.GetIssueTime(), filter.createdFrom, filter.createdTo) ||
                !InRange(info.GetStartTime(), filter.startFrom, filter.startTo) ||
                !InRange(info.GetDeadline(), filter.deadlineFrom, filter.deadlineTo) ||
                !InRange(info.GetStateDate(), filter.doneFrom, filter.doneTo) ||
                !InRange(info.GetOffControlDate(), filter.offControlFrom, filter.offControlTo))
                continue;
            const int32_t state = info.GetState();
            const int32_t stateBits = filter.flags & (VArchiveTaskFilter::kStateDone |
                                                      VArchiveTaskFilter::kStateInProgress |
                                                      VArchiveTaskFilter::kStateRefused);
            // The state bits widen each other: with done and refused both set, either state
            // passes. With none set, this check lets every state through. The flags checked below
            // narrow the result further instead.
            if (stateBits && !(((stateBits & VArchiveTaskFilter::kStateDone) && state == VTaskInfo::Done) ||
                               ((stateBits & VArchiveTaskFilter::kStateInProgress) && state == VTaskInfo::InProgress) ||
                               ((stateBits & VArchiveTaskFilter::kStateRefused) && state == VTaskInfo::Refused)))
                continue;
            if ((filter.flags & VArchiveTaskFilter::kUnfinished) &&
                (state == VTaskInfo::Done || state == VTaskInfo::Refused || state == VTaskInfo::OffControl))
                continue;
            // This also binds the administrator, who sees everything but is executor of nothing in
            // the samples, so for him the incoming case is an empty list.
            if ((filter.flags & VArchiveTaskFilter::kIncoming) && info.GetExecutorId() != caller.userId &&
                !groups.contains(info.GetExecutorId()))
                continue;
            if ((filter.flags & VArchiveTaskFilter::kOnControl) && info.GetControllerId() != caller.userId &&
                !groups.contains(info.GetControllerId()))
                continue;
            found.append(id);
        }
        return found;
    }

    QList<int32_t> Found(const VArchiveTaskFilter &filter, const VCaller &caller)
    {
        QList<int32_t> ids;
        for (const VTaskInfo &info : m_archive->Tasks(filter, caller))
            ids.append(info.GetId().GetId());
        return ids;
    }

    // Each filter of a table, for each caller: the same assignments, none
    // missed and none extra, and at least one of them finds something.
    void ExpectSameAsReadingEveryRecord()
    {
        // The records are read afresh on each call, because a test may change one between two
        // calls. Reading as the administrator keeps visibility out of the snapshot, leaving it to
        // Expected.
        m_stored.clear();
        for (const int32_t id : std::as_const(m_ids))
            m_stored.append(m_archive->Task(id, m_admin));
        const QDateTime day(QDate(2026, 3, 12), QTime(0, 0), Qt::UTC);
        // Several bounds sit close to the sample times. The start bound, 9 March 09:00, leaves out
        // starts at 09:30 that day. The off-control bound, 12 March 00:00, finds the dates at
        // 09:30 only because midnight covers the whole day. The creation case needs the archive to
        // give stored records an issue time, since Fill sets none.
        const std::vector<std::pair<const char *, std::function<void(VArchiveTaskFilter &)>>> cases = {
            {"nothing", [](VArchiveTaskFilter &) {}},
            {"id", [&](VArchiveTaskFilter &f) { f.id = m_ids[7]; }},
            {"author", [&](VArchiveTaskFilter &f) { f.authorId = m_b.userId; }},
            {"executor group", [&](VArchiveTaskFilter &f) { f.executorId = m_group; }},
            {"controller", [&](VArchiveTaskFilter &f) { f.controllerId = m_a.userId; }},
            {"reporter", [&](VArchiveTaskFilter &f) { f.reporterId = m_b.userId; }},
            {"content any case", [](VArchiveTaskFilter &f) { f.content = QStringLiteral("министерства"); }},
            {"directive any case", [](VArchiveTaskFilter &f) { f.directive = QStringLiteral("проверить"); }},
            {"remarks", [](VArchiveTaskFilter &f) { f.remarks = QStringLiteral("ждут"); }},
            {"deadline day", [&](VArchiveTaskFilter &f) { f.deadlineFrom = day; f.deadlineTo = day; }},
            {"deadline from", [&](VArchiveTaskFilter &f) { f.deadlineFrom = day.addSecs(13 * 3600); }},
            {"start to", [&](VArchiveTaskFilter &f) { f.startTo = day.addDays(-3).addSecs(9 * 3600); }},
            {"done range", [&](VArchiveTaskFilter &f) { f.doneFrom = day.addDays(-1); f.doneTo = day.addDays(1); }},
            {"off control", [&](VArchiveTaskFilter &f) { f.offControlTo = day; }},
            {"created today", [](VArchiveTaskFilter &f) { f.createdFrom = QDateTime::currentDateTimeUtc().addDays(-1); }},
            {"done or refused",
             [](VArchiveTaskFilter &f) { f.flags = VArchiveTaskFilter::kStateDone | VArchiveTaskFilter::kStateRefused; }},
            {"in progress", [](VArchiveTaskFilter &f) { f.flags = VArchiveTaskFilter::kStateInProgress; }},
            {"unfinished", [](VArchiveTaskFilter &f) { f.flags = VArchiveTaskFilter::kUnfinished; }},
            {"mine to do", [](VArchiveTaskFilter &f) { f.flags = VArchiveTaskFilter::kIncoming; }},
            {"on my control unfinished",
             [](VArchiveTaskFilter &f) { f.flags = VArchiveTaskFilter::kOnControl | VArchiveTaskFilter::kUnfinished; }},
            {"several",
             [&](VArchiveTaskFilter &f) {
                 f.directive = QStringLiteral("ответ");
                 // This is 10 March 00:00, earlier than every sample deadline, so the bound
                 // removes just the assignments that have no deadline.
                 f.deadlineFrom = day.addDays(-2);
                 f.flags = VArchiveTaskFilter::kUnfinished;
             }},
        };
        for (const auto &[name, make] : cases) {
            VArchiveTaskFilter filter;
            make(filter);
            // Gathered over all callers, because an empty answer for one of them is legitimate:
            // anna has no part in m_ids[7], so the id case gives her nothing. Empty for everyone
            // would let the comparison pass without testing anything.
            bool anything = false;
            for (const VCaller &caller : {m_admin, m_a, m_b, m_c}) {
                const QList<int32_t> expected = Expected(filter, caller);
                anything = anything || !expected.isEmpty();
                EXPECT_EQ(Found(filter, caller), expected) << name << " for " << caller.userId;
            }
            EXPECT_TRUE(anything) << name << " finds nothing at all: the case shows nothing";
        }
    }

    QString m_data;
    // Held by pointer so that a test can close the archive and open it again on the same
    // directory.
    std::unique_ptr<VArchive> m_archive;
    VCaller m_admin, m_a, m_b, m_c;
    int32_t m_group = 0;
    QList<int32_t> m_ids;
    QList<VArchiveTask> m_stored;
};

TEST_F(ArchiveTasksTest, TheIndexedSearchFindsWhatReadingEveryRecordFinds)
{
    Fill();
    ExpectSameAsReadingEveryRecord();
    // A change of the record moves its searched columns with it.
    VArchiveTask task = m_archive->Task(m_ids[0], m_admin);
    task.info.SetState(VTaskInfo::Done);
    task.info.SetDirective(QStringLiteral("Новая директива"));
    // The record read back carries its id, so storing it updates that assignment; the check below
    // expects the same id to be found.
    m_archive->StoreTask(task, m_admin);
    VArchiveTaskFilter filter;
    filter.directive = QStringLiteral("НОВАЯ");
    filter.flags = VArchiveTaskFilter::kStateDone;
    EXPECT_EQ(Found(filter, m_admin), QList<int32_t>{m_ids[0]});
    ExpectSameAsReadingEveryRecord();
}

TEST_F(ArchiveTasksTest, AnArchiveMadeBeforeTheSearchedColumnsGetsThemOnOpening)
{
    Fill();
    // As the version before left the table: no searched columns.
    m_archive->Database().Exec(kDropTaskSearchColumns);
    // Opening decides by this number whether to upgrade, so dropping the columns alone would not
    // imitate an older archive.
    m_archive->Database().Exec("PRAGMA user_version=6");
    // Destroyed first, because the assignment on its own would build the new archive while the old
    // one still had the database open.
    m_archive.reset();
    m_archive = std::make_unique<VArchive>(m_data);
    EXPECT_EQ(VArchiveSchema::Version(m_archive->Database()), VArchiveSchema::kVersion);
    // The ids gathered by Fill must still name the same records after the upgrade, and the
    // refilled columns must give the same answers.
    ExpectSameAsReadingEveryRecord();
}

TEST_F(ArchiveTasksTest, TheSearchIsOneIndexedQuery)
{
    Fill();
    // The plan of a search by deadline reads the deadline index, not the table.
    VSqlStatement plan = m_archive->Database().Prepare(
        "EXPLAIN QUERY PLAN SELECT record FROM tasks WHERE deadline <> '' AND deadline >= '2026-03-12T00:00:00'");
    QString detail;
    // A plan may take several rows, so all are joined before looking for the index name, and the
    // whole plan is printed on failure. EXPLAIN QUERY PLAN only describes the query without
    // running it.
    while (plan.Step())
        detail += plan.Text("detail") + QLatin1Char('\n');
    EXPECT_TRUE(detail.contains(QStringLiteral("tasks_deadline"))) << qPrintable(detail);
}

} // namespace
