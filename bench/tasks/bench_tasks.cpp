// The assignment search over 50,000 assignments on the document server over
// loopback TCP. "Показать" is pressed through the event loop, as a click
// delivers it, and the window runs as the program runs it: the time runs
// from the click to the first screenful painted (the query, the first rows,
// the paint), then to the whole list ready (every row in, the count shown),
// then a sort by deadline with its repaint. Each is judged as a ratio to a
// floor measured beside it in the same round: for the first screenful, its
// records read with bare SQLite, sent over a bare loopback socket and their
// rows painted by a bare Qt table; for the whole list, every record read
// with bare SQLite and sent over the bare socket, and the first screenful
// painted; for
// the sort, the deadlines of every row sorted by the standard library and
// the screenful painted (the sort and its floor each the quickest of three
// taken by turns).

#include "benchbaresql.h"
#include "benchfigures.h"
#include "benchfloors.h"
#include "benchsetup.h"

#include "varchive.h"
#include "varchivequeries.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vclientmessages.h"
#include "vdlgtasks.h"
#include "vdocumentserver.h"
#include "vhistorycombobox.h"
#include "vnetsocketio.h"
#include "vserversession.h"
#include "vsqlite.h"
#include "vtasklists.h"
#include "vtaskreportctrl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace {

constexpr int kTasks = 50000;
constexpr int kRounds = 5;
// The figures over their floors, about 1.5 times the larger ratio of a
// quiet run and of one with the other processors busy (5.3 and 2.9, 0.83
// and 0.77, 2.5 and 2.5).
constexpr double kFirstScreenGoal = 8;
constexpr double kWholeGoal = 1.5;
// The sort, the quickest of three beside the quickest of three of its
// floor: 2.77 and 2.80 at load 10 (2026-12-18), its rounds spreading by
// 2-7 %; a sort twice as slow (5.5) misses it by more than a third. Taken
// once a round it came at 2.3-3.0 and once at 5.8 while other programs held
// its processor, its rounds spreading by up to 234 %.
constexpr double kSortGoal = 4;

double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Milliseconds to read count records of the assignments with bare SQLite
// (all of them when count is 0).
double ReadRecords(BenchBareSql &sql, int count)
{
    const auto start = std::chrono::steady_clock::now();
    const int rows = count > 0 ? sql.Rows("SELECT record, text1, text2 FROM tasks ORDER BY id LIMIT ?1", {count})
                               : sql.Rows("SELECT record, text1, text2 FROM tasks ORDER BY id");
    return rows > 0 ? MsSince(start) : 99000;
}

} // namespace

int main(int argc, char **argv)
{
    BenchUseOffscreen();
    QApplication app(argc, argv);
    RegisterClientMessages();
    QTemporaryDir work;
    const QString data = BenchCreateArchive(work);
    {
        VArchive archive(data);
        const VCaller admin{archive.FindSubject(QStringLiteral("admin")), true};
        VSqlTransaction transaction(archive.Database());
        const QDateTime base(QDate(2026, 1, 1), QTime(9, 0));
        for (int i = 0; i < kTasks; ++i) {
            VArchiveTask task;
            task.info.SetDirective(i % 2 ? QStringLiteral("Проверить") : QStringLiteral("Подготовить"));
            task.info.SetAuthorId(admin.userId);
            task.info.SetExecutorId(admin.userId);
            task.info.SetPriority(1 + i % 5);
            task.info.SetStartTime(VServerTime(base.addSecs(i * 60)));
            // Deadlines out of order, so the sort has work to do.
            task.info.SetDeadline(VServerTime(base.addDays(1 + (i * 7919) % 365)));
            task.text = QStringLiteral("Поручение номер %1: подготовить ответ на письмо и согласовать его.").arg(i);
            archive.StoreTask(task, admin);
        }
        transaction.Commit();
    }
    // The server's threads, the client's and the floors' keep to one processor, so
    // that a request and its floor's both wake a thread on the same processor.
    const int processor = BenchKeepToOneProcessor();
    std::printf("the server, the client and the floors on processor %d\n", processor);
    VDocumentServer::Options options = BenchServerOptions(data);
    VDocumentServer server(options);
    server.Start();

    VClientGlobals globals;
    VNetSocketIO io;
    if (!BenchLogIn(globals, io, server.Port(), "bench_tasks"))
        return 2;

    std::printf("assignment search, %d assignments over loopback TCP:\n", kTasks);
    BenchBareSql floorDb(VArchive::DatabasePath(data));
    BenchBareSocket bare;
    BenchFigures firstScreen, whole, sort;
    BenchFigures firstScreenFloor, wholeFloor, sortFloor;
    BenchFigures firstScreenRatio, wholeRatio, sortRatio;
    bool complete = true;
    BenchRounds(kRounds,
                {&firstScreen, &whole, &sort, &firstScreenFloor, &wholeFloor, &sortFloor, &firstScreenRatio,
                 &wholeRatio, &sortRatio},
                [&](int round) {
        DlgTasks dialog;
        dialog.resize(1000, 700);
        dialog.show();
        QApplication::processEvents();
        dialog.m_directive->setEditText(QString());
        VTaskReportCtrl &list = *dialog.List();

        auto start = std::chrono::steady_clock::now();
        FirstPaint painted(&list, &start);
        list.viewport()->installEventFilter(&painted);
        double listed = -1;
        QObject::connect(&list, &VTaskReportCtrl::TasksListed, &dialog, [&](bool) { listed = MsSince(start); });
        // The click on "Показать".
        QTimer::singleShot(0, &dialog, [&] {
            start = std::chrono::steady_clock::now();
            dialog.OnShow();
        });
        QElapsedTimer limit;
        limit.start();
        // Wakes the loop below to look at the window; the list's own events
        // run in between as the program's loop runs them.
        QTimer look;
        look.start(2);
        while (limit.elapsed() < 60000 && (painted.seconds < 0 || listed < 0))
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        list.viewport()->removeEventFilter(&painted);
        const double first = painted.seconds < 0 ? 99000 : painted.seconds * 1000;
        firstScreen.Add(first);
        whole.Add(listed < 0 ? 99000 : listed);
        complete = complete && list.GetItemCount() == kTasks
                   && dialog.CountText()->text() == QStringLiteral("Всего поручений: %1").arg(kTasks);

        const int deadline = list.DefinitionOf(VTaskColumn::Deadline);
        QElapsedTimer clock;

        // The floors, of the same rows.
        const int screen = std::max(1, list.viewport()->height() / std::max(1, list.RowHeight()) + 1);
        const QList<QStringList> screenRows = BenchShownRows(list, screen);
        const double paint = 1000 * BenchBarePaint(screenRows, list.size());
        const double screenFloor =
            ReadRecords(floorDb, screen) + 1000 * bare.Request(int64_t(screen) * VTaskInfo::kWireSize) + paint;
        const double wholeListFloor =
            ReadRecords(floorDb, 0) + 1000 * bare.Request(int64_t(kTasks) * VTaskInfo::kWireSize) + paint;
        std::vector<std::pair<qint64, int>> deadlines;
        deadlines.reserve(list.GetItemCount());
        const QDateTime base(QDate(2026, 1, 1), QTime(9, 0));
        for (int i = 0; i < kTasks; ++i)
            deadlines.emplace_back(base.addDays(1 + (i * 7919) % 365).toMSecsSinceEpoch(), i);
        // The sort and its floor take a few milliseconds each, on the one
        // processor the run keeps to, which other programs may take for as
        // long: each is sorted three times, by turns with the other and
        // each time the other way round, and the quickest of each stands.
        double sorted = 99000;
        double sortedBare = 99000;
        for (int turn = 0; turn < 3; ++turn) {
            const bool ascending = (round + turn) % 2 == 0;
            BenchInTurn(
                round + turn,
                [&] {
                    clock.restart();
                    list.SortItems(deadline, ascending);
                    list.viewport()->repaint();
                    sorted = std::min(sorted, clock.nsecsElapsed() / 1e6);
                },
                [&] {
                    clock.restart();
                    std::stable_sort(deadlines.begin(), deadlines.end(), [&](const auto &a, const auto &b) {
                        return ascending ? a.first < b.first : b.first < a.first;
                    });
                    sortedBare = std::min(sortedBare, clock.nsecsElapsed() / 1e6);
                });
        }
        sort.Add(sorted);
        const double sortFloorMs = sortedBare + paint;
        firstScreenFloor.Add(screenFloor);
        wholeFloor.Add(wholeListFloor);
        sortFloor.Add(sortFloorMs);
        firstScreenRatio.Add(first / screenFloor);
        wholeRatio.Add((listed < 0 ? 99000 : listed) / wholeListFloor);
        sortRatio.Add(sorted / sortFloorMs);
        std::printf("  round %d: first screenful painted %7.1f ms (floor %5.1f), whole list %7.1f ms (floor %5.1f), "
                    "sort by deadline %6.1f ms (floor %5.1f), %d rows\n",
                    round + 1, first, screenFloor, listed, wholeListFloor, sorted, sortFloorMs, list.GetItemCount());
        dialog.reject();
        QApplication::processEvents();
    });
    globals.Context().DeleteServerSession();
    server.Stop();


    BenchVerdict verdict;
    verdict.AtMostFloor("search to first screenful painted", firstScreenRatio, kFirstScreenGoal,
                        "its records read with bare SQLite, sent over a bare loopback socket and painted by a bare "
                        "Qt table; figure 2.4-4.7 x it at load 25-30, 2026-12-17",
                        firstScreen, firstScreenFloor, "ms");
    verdict.AtMostFloor("search to whole list ready", wholeRatio, kWholeGoal,
                        "every record read with bare SQLite and sent over a bare loopback socket, the first "
                        "screenful painted by a bare Qt table; figure 0.4-0.9 x it at load 25-30, 2026-12-17",
                        whole, wholeFloor, "ms");
    verdict.AtMostFloor("sort by deadline", sortRatio, kSortGoal,
                        "the deadlines sorted by std::stable_sort, the screenful painted by a bare Qt table, each "
                        "the quickest of three; figure 2.8 x it at load 10, 2026-12-18",
                        sort,
                        sortFloor, "ms");
    verdict.Holds("every assignment listed", complete);
    return verdict.Report("bench_tasks");
}
