// The document list against a folder of 100,000 documents on the document
// server over loopback TCP. The folder tree's selection arrives as a posted
// event through the event loop, as a click delivers it, and the list runs on
// its own timers: the time runs from the click to the first page painted
// (the wait for the refill tick, operations 107 and 242, the rows built, the
// paint), then to the whole list filled and ready, and a sort by name with
// its repaint. The list's wait for the keys to rest (its refill ticks) is
// printed apart, and the first page is judged from the moment the list asks
// for the rows. Each is judged as a ratio to a floor measured beside it in
// the same round: the same rows read with bare SQLite (the first page's,
// or every one), their records' bytes asked of a bare loopback socket, and
// the first page painted by a bare Qt table; for the sort, the same names
// sorted by std::stable_sort as QString compares them and the page painted.
// The process's memory growth is judged as a ratio to the bytes of the
// rows' records on the wire.

#include "benchbaresql.h"
#include "benchfigures.h"
#include "benchfloors.h"
#include "benchsetup.h"

#include "clientview.h"
#include "varchive.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vclientmessages.h"
#include "vdocumentserver.h"
#include "vframeservices.h"
#include "vnetsocketio.h"
#include "vserversession.h"
#include "vsqlite.h"
#include "vsubscriptionhub.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

constexpr int kDocuments = 100000;
constexpr int kRounds = 9;
// The figures over their floors, and the memory over the rows' bytes. The
// first page's floor is a few milliseconds, so its ratio moves most: 11.6
// on a quiet run, 13.4 and up to 21 with the other processors busy.
constexpr double kFirstPageGoal = 30;
constexpr double kReadyGoal = 3;
// The sort by name in CPU time of the list's thread: 4.25-5.05 x its floor
// (medians of four runs of nine rounds at load 14-30, 2026-12-18; the
// first round or two of a process come slower, as the heap grows, and the
// rounds are then measured once more), 4.65-4.74 on a quiet machine with
// the thread kept to one processor for the sort and its floor (three runs;
// before, one quiet run came at 7.5, its rounds spreading by 80 %, as the
// sort and its floor ran on processors of different speeds). A sort twice as slow comes to 8.5 at
// the least and fails the goal on every run by more than the margin of
// noise.
constexpr double kSortGoal = 7;
constexpr double kGrowthGoal = 3;

// The main window as the list needs it here: the hub and nothing more.
class Frame : public VMessageTarget
{
public:
    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override
    {
        VLResult answer = 0;
        hub.HandleTableMessage(id, wParam, lParam, answer);
        return answer;
    }
    VSubscriptionHub hub;
};

// The heap this process has in use, in kilobytes: what the list holds
// whether its blocks are fresh or taken back from an earlier round (the
// resident size grows only in the first round, which would leave the median
// of the rounds at nothing).
int64_t HeapInUseKb()
{
    const struct mallinfo2 heap = mallinfo2();
    return int64_t((heap.uordblks + heap.hblkhd) / 1024);
}

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// CPU seconds of the whole process, client and server threads together:
// on a machine shared with other work the wall time waits for the cores,
// this does not.
double ProcessCpu()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Seconds to read rows of the folder's documents (all when rows is 0) with
// bare SQLite and ask a bare socket for their records' bytes.
double RowsFloor(BenchBareSql &sql, BenchBareSocket &bare, int32_t folder, int rows, int64_t recordBytes)
{
    const auto start = std::chrono::steady_clock::now();
    const char *query = "SELECT d.*, v.* FROM documents d JOIN versions v ON v.document_id = d.id AND v.number = "
                        "d.active_version WHERE d.folder_id = ?1 ORDER BY d.id LIMIT ?2";
    const int read = sql.Rows(query, {folder, rows > 0 ? rows : -1});
    bare.Request(8);
    bare.Request(read * recordBytes);
    return Since(start);
}

} // namespace

int main(int argc, char **argv)
{
    BenchUseOffscreen();
    QApplication app(argc, argv);
    RegisterClientMessages();
    QTemporaryDir work;
    const QString data = BenchCreateArchive(work);
    int32_t folder = 0;
    {
        VArchive archive(data);
        const VCaller admin{archive.FindSubject(QStringLiteral("admin")), true};
        folder = archive.CreateFolder(archive.RootFolder(), QStringLiteral("Сто тысяч"), admin).id;
        // Filled straight into the tables: the benchmark measures the list.
        VSqlDatabase &db = archive.Database();
        VSqlTransaction transaction(db);
        BenchDocumentRows rows(db);
        for (int i = 1; i <= kDocuments; ++i) {
            const int32_t id = 1000 + i;
            // Names out of order, so that the sort has work to do.
            const int n = int((uint32_t(i) * 2654435761u) % kDocuments);
            rows.Add(id, folder, n, i, int32_t(1000 + i % 50000));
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
    if (!BenchLogIn(globals, io, server.Port(), "bench_doclistview"))
        return 2;
    Frame frame;
    globals.Context().SetMainWindow(nullptr, &frame);

    std::printf("document list, folder of %d documents over loopback TCP:\n", kDocuments);
    BenchBareSql floorSql(VArchive::DatabasePath(data));
    BenchBareSocket bare;
    const int64_t recordBytes = BenchDocumentRecordBytes(kDocuments / 10);
    const double rowsMegabytes = double(kDocuments) * double(recordBytes) / (1024.0 * 1024.0);
    BenchBeside firstPage, ready, sort;
    BenchFigures growth, growthRatio, wait;
    bool complete = true;
    BenchRounds(kRounds, {firstPage.Rounds(), ready.Rounds(), sort.Rounds(), &growthRatio}, [&](int round) {
        if (round == 0) {
            growth.Clear();
            wait.Clear();
        }
        const int64_t before = HeapInUseKb();
        auto view = std::make_unique<ClientView>(nullptr, nullptr); // the program's own timers
        view->resize(1200, 800);
        view->Initialize();
        view->show();
        QApplication::processEvents();

        auto start = std::chrono::steady_clock::time_point();
        FirstPaint painted(view.get(), &start);
        view->viewport()->installEventFilter(&painted);
        // The click: the tree's selection goes through the event queue, at
        // whatever moment of the refill timer's period it falls.
        QTimer::singleShot(37 * round % 250, [&] {
            start = std::chrono::steady_clock::now();
            int32_t handle = folder;
            VLResult answer = 0;
            frame.hub.ForwardMessage(RWM_TREE_ITEM_SELECTED, 1, reinterpret_cast<VLParam>(&handle), answer);
        });
        const double cpuStart = ProcessCpu();
        QElapsedTimer limit;
        limit.start();
        double whole = -1;
        double waited = -1;
        // Wakes the loop below to look at the list; the list's own events
        // run in between as the program's loop runs them.
        QTimer look;
        look.start(2);
        while (limit.elapsed() < 60000) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            // The list waits for the keys to rest (its refill ticks) before
            // it asks for the rows: that wait ends when the request leaves.
            if (waited < 0 && start.time_since_epoch().count() != 0 && !view->IsRefillPending())
                waited = Since(start);
            if (whole < 0 && painted.seconds >= 0 && view->GetItemCount() == kDocuments && !view->IsFillRunning()
                && !view->IsRefillPending())
                whole = Since(start);
            if (whole >= 0 && painted.seconds >= 0)
                break;
        }
        const double wholeCpu = ProcessCpu() - cpuStart;
        view->viewport()->removeEventFilter(&painted);
        const int64_t after = HeapInUseKb();
        complete = complete && view->GetItemCount() == kDocuments && whole >= 0;

        // The floors' rows: the page shown, and every name as the sort
        // takes them.
        const int pageRows = view->viewport()->height() / std::max(1, view->RowHeight()) + 1;
        const QList<QStringList> page = BenchShownRows(*view, pageRows);
        std::vector<QString> names(size_t(view->GetItemCount()));
        for (int row = 0; row < view->GetItemCount(); ++row)
            names[size_t(row)] = view->GetItemText(row, 0);

        // The sort and its floor in CPU time of this thread, where both run
        // whole: their wall time of a twentieth of a second wanders with
        // the machine's load and with the process's other threads. The
        // thread stays on one processor for both, and the floor is taken
        // before the sort and after it: a virtual machine's processors
        // differ in speed, each from minute to minute, and a sort on a slow
        // one beside its floor on a fast one compared those.
        cpu_set_t processors;
        const bool kept = ::sched_getaffinity(0, sizeof processors, &processors) == 0
                       && BenchKeepThreadTo(0, ::sched_getcpu());
        const auto bareSort = [&] {
            std::vector<QString> sorting = names;
            const auto start = BenchThreadCpuClock::now();
            std::stable_sort(sorting.begin(), sorting.end());
            return std::chrono::duration<double>(BenchThreadCpuClock::now() - start).count()
                 + BenchBarePaint<BenchThreadCpuClock>(page, view->size());
        };
        const double floorBefore = bareSort();
        const auto sortStart = BenchThreadCpuClock::now();
        view->SortItems(ClientView::DefinitionOf(1), true);
        view->viewport()->repaint();
        const double sorted = std::chrono::duration<double>(BenchThreadCpuClock::now() - sortStart).count();
        const double sortFloor = (floorBefore + bareSort()) / 2;
        if (kept)
            ::sched_setaffinity(0, sizeof processors, &processors);

        const double paint = BenchBarePaint(page, view->size());
        const double pageFloor = RowsFloor(floorSql, bare, folder, pageRows, recordBytes) + paint;
        const double wholeFloor = RowsFloor(floorSql, bare, folder, 0, recordBytes) + paint;
        firstPage.Add(painted.seconds < 0 || waited < 0 ? 99 : painted.seconds - waited, pageFloor);
        wait.Add(waited);
        ready.Add(whole < 0 ? 99 : whole, wholeFloor);
        sort.Add(sorted, sortFloor);
        if (before >= 0 && after >= 0) {
            growth.Add((after - before) / 1024.0);
            growthRatio.Add(growth.Last() / rowsMegabytes);
        }
        std::printf("  round %d: first page %6.3f s, whole list %6.3f s (cpu %5.3f s), sort by name %6.3f s, "
                    "%d rows, memory %+.1f MB\n",
                    round + 1, painted.seconds, whole, wholeCpu, sorted, view->GetItemCount(),
                    (after - before) / 1024.0);
        view.reset();
        QApplication::processEvents();
    });
    globals.Context().SetMainWindow(nullptr, nullptr);
    globals.Context().DeleteServerSession();
    server.Stop();

    BenchVerdict verdict;
    const std::string rowsFloor = " read with bare SQLite, their records' bytes over a bare loopback socket, the first "
                                  "page painted by a bare Qt table";
    // The wait for the keys to rest is the list's own design, no work: it
    // is printed, and what follows it is judged.
    verdict.Information("click to the rows asked for (the keys' rest)", wait, "s");
    verdict.AtMostFloor("rows asked for to first page painted", firstPage, kFirstPageGoal,
                        "the first page's rows" + rowsFloor + "; figure 14-21 x it at load 28-35, 2026-12-17", "s");
    verdict.AtMostFloor("click to whole list ready", ready, kReadyGoal,
                        "every row" + rowsFloor + "; figure 1.57 x it at load 28, 2026-12-17", "s");
    verdict.AtMostFloor("sort by name", sort, kSortGoal,
                        "the same names sorted by std::stable_sort as QString compares them, the page painted by a "
                        "bare Qt table, in CPU time of the thread; figure 4.25-5.05 x it at load 14-30, 2026-12-18",
                        "s");
    if (!growth.Empty()) {
        verdict.AtMost("memory growth / the rows' records", growthRatio, kGrowthGoal, "ratio",
                       QStringLiteral("a ratio to the %1 MB of the rows' records on the wire; 1.8 x on a quiet "
                                      "machine, 2026-12-17")
                           .arg(rowsMegabytes, 0, 'f', 1)
                           .toStdString());
        verdict.Information("memory growth, list shown", growth, "MB");
    }
    verdict.Holds("every document listed", complete);
    return verdict.Report("bench_doclistview");
}
