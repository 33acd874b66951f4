// The document list against a folder of 100,000 documents on the document
// server over loopback TCP: from the folder click to the first painted page
// (the refill tick, operations 107 and 242, every row built, one paint), and
// a sort by name with its repaint. Goals: first page under 1.5 s, sort under
// 300 ms.

#include "benchfigures.h"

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
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

constexpr int kDocuments = 100000;
constexpr int kRounds = 3;
const QString kPassword = QStringLiteral("bench-password");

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

// The refill timer ticks only when the benchmark says so.
class Clock : public VFrameTimerClock
{
public:
    void SetHandler(Handler handler) override { m_handler = std::move(handler); }
    void Start(int, int) override {}
    void Stop(int) override {}
    bool IsRunning(int) const override { return true; }
    int Period(int) const override { return 0; }
    void Tick(int timerId) { m_handler(timerId); }

private:
    Handler m_handler;
};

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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterClientMessages();
    QTemporaryDir work;
    const QString data = work.filePath(QStringLiteral("archive"));
    VArchive::Create(data, QStringLiteral("admin"), kPassword);
    int32_t folder = 0;
    {
        VArchive archive(data);
        const VCaller admin{archive.FindSubject(QStringLiteral("admin")), true};
        folder = archive.CreateFolder(archive.RootFolder(), QStringLiteral("Сто тысяч"), admin).id;
        // Filled straight into the tables: the benchmark measures the list.
        VSqlDatabase &db = archive.Database();
        VSqlTransaction transaction(db);
        VSqlStatement document = db.Prepare(
            "INSERT INTO documents(id, folder_id, name, extension, author_id, created, reg_no, correspondent, "
            "category) VALUES(?1, ?2, ?3, '.doc', 5, '2024-01-02T03:04:05', ?4, 'ООО «Поставщик»', 1)");
        VSqlStatement version = db.Prepare(
            "INSERT INTO versions(document_id, number, parent_number, author_id, created, file_time, size, crc, "
            "edition) VALUES(?1, 1, 0, 5, '2024-01-02T03:04:05', '2024-01-02T03:04:05', ?2, ?3, 1)");
        for (int i = 1; i <= kDocuments; ++i) {
            const int32_t id = 1000 + i;
            // Names out of order, so that the sort has work to do.
            const int n = int((uint32_t(i) * 2654435761u) % kDocuments);
            document.Bind(1, id).Bind(2, folder).Bind(3, QStringLiteral("Входящее письмо № %1").arg(n)).Bind(4, QString::number(i));
            document.Run();
            document.Reset();
            version.Bind(1, id).Bind(2, int32_t(1000 + i % 50000)).Bind(3, uint32_t(0x9E3779B9u * i));
            version.Run();
            version.Reset();
        }
        transaction.Commit();
    }
    VDocumentServer::Options options;
    options.dataFolder = data;
    options.listenAddress = QStringLiteral("127.0.0.1");
    options.port = 0;
    VDocumentServer server(options);
    server.Start();

    VClientGlobals globals;
    VNetSocketIO io;
    io.Open(QStringLiteral("127.0.0.1"), server.Port(), 0);
    auto *session = new VServerSession(&io);
    VRequestStatus status;
    int32_t userId = 0, userHandle = 0;
    if (!session->Login(QStringLiteral("admin"), kPassword, 1, 260, userId, userHandle, status)) {
        std::fprintf(stderr, "bench_doclistview: login refused\n");
        return 2;
    }
    globals.Context().SetUserId(userId);
    globals.Context().SetServerSession(VAdoptOwned(session));
    Frame frame;
    globals.Context().SetMainWindow(nullptr, &frame);

    std::printf("document list, folder of %d documents over loopback TCP:\n", kDocuments);
    BenchFigures firstPage, sort;
    bool complete = true;
    for (int round = 0; round < kRounds; ++round) {
        Clock clock;
        ClientView view(nullptr, &clock);
        view.resize(1200, 800);
        view.Initialize();
        view.show();
        QApplication::processEvents();

        auto start = std::chrono::steady_clock::now();
        double cpuStart = ProcessCpu();
        int32_t handle = folder;
        VLResult answer = 0;
        frame.hub.ForwardMessage(RWM_TREE_ITEM_SELECTED, 1, reinterpret_cast<VLParam>(&handle), answer);
        clock.Tick(VDocListRefill::kRefillTimer);
        QApplication::processEvents(); // the posted fill
        view.viewport()->repaint();
        const double page = Since(start);
        const double pageCpu = ProcessCpu() - cpuStart;
        complete = complete && view.GetItemCount() == kDocuments;

        start = std::chrono::steady_clock::now();
        cpuStart = ProcessCpu();
        view.SortItems(ClientView::DefinitionOf(1), true);
        view.viewport()->repaint();
        const double sorted = Since(start);
        const double sortCpu = ProcessCpu() - cpuStart;
        firstPage.Add(page);
        sort.Add(sorted);
        std::printf("  round %d: first page %6.3f s (cpu %5.3f s), sort by name %6.3f s (cpu %5.3f s), %d rows\n",
                    round + 1, page, pageCpu, sorted, sortCpu, view.GetItemCount());
    }
    globals.Context().SetMainWindow(nullptr, nullptr);
    globals.Context().DeleteServerSession();
    server.Stop();

    BenchVerdict verdict;
    const bool pageMet =
        verdict.AtMost("first page", firstPage.Median(), 1.5, firstPage.Median() * firstPage.Spread());
    std::printf("  first page: median %.3f s (spread %.1f%%), goal under 1.5 s%s\n", firstPage.Median(),
                100 * firstPage.Spread(), pageMet ? "" : "  MISSED");
    const bool sortMet = verdict.AtMost("sort by name", sort.Median(), 0.3, sort.Median() * sort.Spread());
    std::printf("  sort by name: median %.3f s (spread %.1f%%), goal under 0.3 s%s\n", sort.Median(),
                100 * sort.Spread(), sortMet ? "" : "  MISSED");
    if (!complete)
        verdict.AtLeast("every document listed", 0, 1, 0);
    return verdict.Report("bench_doclistview");
}
