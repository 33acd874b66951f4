// The document list against a folder of 100,000 documents on the document
// server over loopback TCP. The folder tree's selection arrives as a posted
// event through the event loop, as a click delivers it, and the list runs on
// its own timers: the time runs from the click to the first page painted
// (the wait for the refill tick, operations 107 and 242, the rows built, the
// paint), then to the whole list filled and ready, and a sort by name with
// its repaint. Goals: first page under 0.4 s, the whole list ready under
// 1 s, a sort under three times its figure on an idle machine, and the
// process's memory growth under 70 MB.

#include "benchfigures.h"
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

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

constexpr int kDocuments = 100000;
constexpr int kRounds = 5;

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
    BenchFigures firstPage, ready, sort, growth;
    bool complete = true;
    BenchRounds(kRounds, {&firstPage, &ready, &sort, &growth}, [&](int round) {
        const int64_t before = HeapInUseKb();
        auto view = std::make_unique<ClientView>(nullptr, nullptr); // the program's own timers
        view->resize(1200, 800);
        view->Initialize();
        view->show();
        QApplication::processEvents();

        auto start = std::chrono::steady_clock::now();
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
        // Wakes the loop below to look at the list; the list's own events
        // run in between as the program's loop runs them.
        QTimer look;
        look.start(2);
        while (limit.elapsed() < 60000) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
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

        const auto sortStart = std::chrono::steady_clock::now();
        view->SortItems(ClientView::DefinitionOf(1), true);
        view->viewport()->repaint();
        const double sorted = Since(sortStart);
        firstPage.Add(painted.seconds < 0 ? 99 : painted.seconds);
        ready.Add(whole < 0 ? 99 : whole);
        sort.Add(sorted);
        if (before >= 0 && after >= 0)
            growth.Add((after - before) / 1024.0);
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
    verdict.AtMost("click to first page painted", firstPage, 0.4, "s", "1.6 x idle figure 0.25 s, 2026-12-17");
    verdict.AtMost("click to whole list ready", ready, 1.0, "s", "2.2 x idle figure 0.45 s, 2026-12-17");
    verdict.AtMost("sort by name", sort, 0.09, "s", "2.5 x idle figure 0.036 s, 2026-12-17");
    if (!growth.Empty())
        verdict.AtMost("memory growth, list shown", growth, 70, "MB", "1.16 x idle figure 60.5 MB, 2026-12-17");
    verdict.Holds("every document listed", complete);
    return verdict.Report("bench_doclistview");
}
