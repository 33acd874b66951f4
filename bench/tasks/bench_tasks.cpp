// The assignment search over 50,000 assignments on the document server over
// loopback TCP. "Показать" is pressed through the event loop, as a click
// delivers it, and the window runs as the program runs it: the time runs
// from the click to the first screenful painted (the query, the first rows,
// the paint), then to the whole list ready (every row in, the count shown),
// then a sort by deadline with its repaint. Goals: first screenful under
// 1 s, the whole list under 1 s, the sort under 150 ms.

#include "benchfigures.h"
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
constexpr double kFirstScreenGoalMs = 1000;
constexpr double kWholeGoalMs = 1000;
constexpr double kSortGoalMs = 150;

double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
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
    VDocumentServer::Options options = BenchServerOptions(data);
    VDocumentServer server(options);
    server.Start();

    VClientGlobals globals;
    VNetSocketIO io;
    if (!BenchLogIn(globals, io, server.Port(), "bench_tasks"))
        return 2;

    std::printf("assignment search, %d assignments over loopback TCP:\n", kTasks);
    BenchFigures firstScreen;
    BenchFigures whole;
    BenchFigures sort;
    bool complete = true;
    BenchRounds(kRounds, {&firstScreen, &whole, &sort}, [&](int round) {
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
        clock.start();
        list.SortItems(deadline, round % 2 == 0);
        list.viewport()->repaint();
        const double sorted = clock.nsecsElapsed() / 1e6;
        sort.Add(sorted);
        std::printf("  round %d: first screenful painted %7.1f ms, whole list %7.1f ms, sort by deadline %6.1f ms, "
                    "%d rows\n",
                    round + 1, first, listed, sorted, list.GetItemCount());
        dialog.reject();
        QApplication::processEvents();
    });
    globals.Context().DeleteServerSession();
    server.Stop();

    BenchVerdict verdict;
    verdict.AtMost("search to first screenful painted", firstScreen, kFirstScreenGoalMs, "ms");
    verdict.AtMost("search to whole list ready", whole, kWholeGoalMs, "ms");
    verdict.AtMost("sort by deadline", sort, kSortGoalMs, "ms");
    verdict.Holds("every assignment listed", complete);
    return verdict.Report("bench_tasks");
}
