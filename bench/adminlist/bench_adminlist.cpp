// The administration list against the document server over loopback TCP
// with 10,000 users in 200 groups: from the administrator's login to the
// list of every user (the group that holds them all) filled and painted, and
// a sort of that list by name. Each is judged as a ratio to a floor measured
// beside it in the same round: for the list, the same users read with bare
// SQLite, a login and their records' bytes over a bare loopback socket, and
// a bare Qt table of the list's size filled with the list's rows and
// painted; for the sort, the same names sorted by std::stable_sort as
// QString compares them and the first page painted by a bare Qt table.
// Beside them, for comparison in the same run, the same fill with every row
// reading its record with a request of its own.

#include "benchbaresql.h"
#include "benchfigures.h"
#include "benchfloors.h"
#include "benchsetup.h"

#include "varchive.h"
#include "vadminlistctrl.h"
#include "vadmintreectrl.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vdocumentserver.h"
#include "vframeservices.h"
#include "vnetsocketio.h"
#include "vserversession.h"
#include "vsqlite.h"
#include "vstringtable.h"
#include "vsubscriptionhub.h"
#include "vuseritems.h"
#include "vusergroupcache.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

constexpr int kUsers = 10000;
constexpr int kGroups = 200;
constexpr int32_t kFirstId = 1000000;
constexpr int kRounds = 5;
// The figures over their floors, about 1.5 times the larger ratio of a
// quiet run and of one with the other processors busy (5.5 and 5.9, 8.8
// and 9.8).
constexpr double kShownGoal = 9;
constexpr double kSortGoal = 15;
const QSize kListSize(900, 700);

double Milliseconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The main window as the administration views meet it.
class Hub : public VMessageTarget
{
public:
    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override
    {
        VLResult answer = 0;
        if (hub.HandleTableMessage(id, wParam, lParam, answer))
            return answer;
        hub.ForwardMessage(id, wParam, lParam, answer);
        return answer;
    }
    VSubscriptionHub hub;
};

// The list's timer, ticked by hand.
class Clock : public VFrameTimerClock
{
public:
    void SetHandler(Handler handler) override { m_handler = std::move(handler); }
    void Start(int timerId, int periodMs) override { m_periods[timerId] = periodMs; }
    void Stop(int timerId) override { m_periods.erase(timerId); }
    bool IsRunning(int timerId) const override { return m_periods.count(timerId) != 0; }
    int Period(int timerId) const override
    {
        const auto it = m_periods.find(timerId);
        return it == m_periods.end() ? 0 : it->second;
    }
    void Tick(int timerId)
    {
        if (IsRunning(timerId) && m_handler)
            m_handler(timerId);
    }

private:
    Handler m_handler;
    std::map<int, int> m_periods;
};

void FillArchive(const QString &data)
{
    VArchive archive(data);
    VSqlDatabase &db = archive.Database();
    VSqlTransaction transaction(db);
    VSqlStatement subject =
        db.Prepare("INSERT INTO subjects(id, kind, name, name_key, full_name, description, created) "
                   "VALUES(?1, ?2, ?3, ?4, ?5, ?6, '2024-01-02T03:04:05')");
    VSqlStatement member = db.Prepare("INSERT INTO memberships(group_id, member_id) VALUES(?1, ?2)");
    const auto add = [&](int32_t id, int32_t kind, const QString &name, const QString &fullName) {
        subject.Bind(1, id).Bind(2, kind).Bind(3, name).Bind(4, name.toLower()).Bind(5, fullName).Bind(
            6, QStringLiteral("Сотрудник"));
        subject.Run();
        subject.Reset();
    };
    const auto join = [&](int32_t group, int32_t id) {
        member.Bind(1, group).Bind(2, id);
        member.Run();
        member.Reset();
    };
    for (int g = 0; g < kGroups; ++g)
        add(kFirstId + g, 1, QStringLiteral("Отдел %1").arg(g, 3, 10, QLatin1Char('0')), QString());
    for (int u = 0; u < kUsers; ++u) {
        // Names out of order, so the sort has work to do.
        const int32_t id = kFirstId + kGroups + u;
        const int scrambled = (u * 7919) % kUsers;
        add(id, 0, QStringLiteral("user%1").arg(scrambled, 5, 10, QLatin1Char('0')),
            QStringLiteral("Сотрудник номер %1").arg(scrambled));
        join(2, id);
        join(kFirstId + u % kGroups, id);
    }
    transaction.Commit();
}

struct Round
{
    double shown = 0;
    double sorted = 0;
    int rows = 0;
    QList<QStringList> shownRows; // the list's texts before the sort
    int pageRows = 0;             // the rows of one page
};

// The floor of the list shown: milliseconds to read the users of the group
// with bare SQLite, ask a bare socket for a login and for their records'
// bytes, and fill and paint a bare Qt table with the list's rows.
double ShownFloor(BenchBareSql &sql, BenchBareSocket &bare, const QList<QStringList> &rows)
{
    const auto start = std::chrono::steady_clock::now();
    bare.Request(64);
    const int users = sql.Rows("SELECT s.* FROM memberships m JOIN subjects s ON s.id = m.member_id WHERE "
                               "m.group_id = ?1 ORDER BY s.name_key",
                               {2});
    sql.Rows("SELECT group_id, member_id FROM memberships");
    bare.Request(int64_t(users) * (VUserListEntry::kWireSize + VUserInfo::kWireSize));
    return Milliseconds(start) + 1000 * BenchBarePaint(rows, kListSize);
}

// The floor of the sort: milliseconds to sort the names as QString compares
// them, and to fill and paint a bare Qt table with the first page.
double SortFloor(const QList<QStringList> &rows, int pageRows)
{
    std::vector<QString> names;
    names.reserve(size_t(rows.size()));
    for (const QStringList &row : rows)
        names.push_back(row.value(0));
    const auto start = std::chrono::steady_clock::now();
    std::stable_sort(names.begin(), names.end());
    QList<QStringList> page;
    for (int i = 0; i < pageRows && i < int(names.size()); ++i)
        page.append({names[size_t(i)]});
    return Milliseconds(start) + 1000 * BenchBarePaint(page, kListSize);
}

// One login to the list of all users painted, then the sort by name.
Round RunRound(VClientGlobals &globals, uint16_t port, bool batched)
{
    Round round;
    const auto start = std::chrono::steady_clock::now();
    auto io = std::make_unique<VNetSocketIO>();
    if (!BenchLogIn(globals, *io, port, "bench_adminlist"))
        return round;
    VServerSession *session = globals.Context().ServerSession();
    VRequestStatus status;
    if (!batched) {
        // The records read one by one, as each row asks for its own.
        QList<VUserListEntry> rows;
        QList<VIdPair> pairs;
        session->GetUsersAndGroups(rows, pairs, status);
        for (const VUserListEntry &row : rows) {
            VUserInfo user;
            GetUserInfo(session, row.GetId(), user, false);
        }
    }
    {
        Hub hub;
        Clock clock;
        VAdminListCtrl list(nullptr, &clock);
        list.SetOwner(hub.Ref());
        list.Init();
        list.resize(kListSize);
        list.show();
        VAdminTreeCtrl tree;
        tree.SetOwnerWindow(hub.Ref());
        tree.InitImages();
        tree.FillRoots();
        tree.UsersRootNode()->setExpanded(true);
        QTreeWidgetItem *everyone = nullptr;
        for (int i = 0; i < tree.UsersRootNode()->childCount(); ++i) {
            InfoItem *item = tree.ItemOf(tree.UsersRootNode()->child(i));
            if (item && item->GetKey() == QStringLiteral("GroupInfoItem#2"))
                everyone = tree.UsersRootNode()->child(i);
        }
        if (!everyone) {
            std::printf("no group of all users in the tree\n");
            return round;
        }
        tree.SelectNode(VAdminTreeCtrl::NodeHandle(everyone));
        for (int tick = 0; tick < 3; ++tick)
            clock.Tick(VAdminListCtrl::kTimerId);
        list.repaint();
        QApplication::processEvents();
        round.shown = Milliseconds(start);
        round.rows = list.GetItemCount();
        round.shownRows = BenchShownRows(list);
        round.pageRows = list.viewport()->height() / std::max(1, list.RowHeight()) + 1;

        const auto sortStart = std::chrono::steady_clock::now();
        list.SortItems(0, true);
        list.repaint();
        QApplication::processEvents();
        round.sorted = Milliseconds(sortStart);
    }
    globals.Context().DeleteServerSession();
    ClearUserGroupCaches();
    return round;
}

} // namespace

int main(int argc, char **argv)
{
    BenchUseOffscreen();
    QApplication app(argc, argv);
    InstallStringTable();
    RegisterClientMessages();
    QTemporaryDir work;
    const QString data = BenchCreateArchive(work);
    FillArchive(data);

    // The server's threads, the client's and the floors' keep to one processor, so

    // that a request and its floor's both wake a thread on the same processor.

    const int processor = BenchKeepToOneProcessor();

    std::printf("the server, the client and the floors on processor %d\n", processor);

    VDocumentServer::Options options = BenchServerOptions(data);
    options.encryption = false;
    VDocumentServer server(options);
    server.Start();

    VClientGlobals globals;
    VClientSettings &settings = globals.Settings();
    settings.m_clientIniPath = work.filePath(QStringLiteral("Client.ini"));
    settings.m_firstStart = 0;

    BenchBareSql floorSql(VArchive::DatabasePath(data));
    BenchBareSocket bare;
    BenchBeside shown, sorted;
    BenchFigures oneByOne;
    int missing = -1;
    BenchRounds(kRounds, {shown.Rounds(), sorted.Rounds()}, [&](int round) {
        // Printed without a goal: it shows the run that is judged.
        if (round == 0)
            oneByOne.Clear();
        const Round batched = RunRound(globals, server.Port(), true);
        const Round single = RunRound(globals, server.Port(), false);
        for (const Round &r : {batched, single}) {
            // The administrator is one of them too.
            if (r.rows < kUsers)
                missing = r.rows;
        }
        shown.Add(batched.shown, ShownFloor(floorSql, bare, batched.shownRows));
        sorted.Add(batched.sorted, SortFloor(batched.shownRows, batched.pageRows));
        oneByOne.Add(single.shown);
    });
    server.Stop();
    if (missing >= 0) {
        std::printf("the list shows %d users, not %d\n", missing, kUsers);
        return 1;
    }

    BenchVerdict verdict;
    std::printf("bench_adminlist: %d users in %d groups over loopback TCP, %d rounds\n", kUsers, kGroups, kRounds);
    verdict.AtMostFloor("users list shown (login to painted)", shown, kShownGoal,
                        "the same users read with bare SQLite, a login and their records' bytes over a bare loopback "
                        "socket, and a bare Qt table filled with the list's rows and painted; figure 6.9 x it at load "
                        "28, 2026-12-17",
                        "ms");
    verdict.AtMostFloor("sort by name", sorted, kSortGoal,
                        "the same names sorted by std::stable_sort as QString compares them and the first page "
                        "painted by a bare Qt table; figure 9.3-12 x it at load 28-35, 2026-12-17",
                        "ms");
    verdict.Information("the same, one request a row", oneByOne, "ms");
    return verdict.Report("bench_adminlist");
}
