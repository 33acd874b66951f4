// The assignment search over 50,000 assignments on the document server over
// loopback TCP: from the search in the assignments window to its painted
// list, then sorting the list by deadline. Goals: under 1 s and under
// 150 ms.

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
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kTasks = 50000;
constexpr int kRounds = 5;
constexpr double kSearchGoalMs = 1000;
constexpr double kSortGoalMs = 150;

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
    BenchFigures search;
    BenchFigures sort;
    bool complete = true;
    BenchRounds(kRounds, {&search, &sort}, [&](int round) {
        DlgTasks dialog;
        dialog.show();
        QApplication::processEvents();
        dialog.m_directive->setEditText(QString());
        QElapsedTimer clock;
        clock.start();
        dialog.OnShow();
        VTaskReportCtrl &list = *dialog.List();
        list.viewport()->repaint();
        const double searched = clock.nsecsElapsed() / 1e6;
        search.Add(searched);
        complete = complete && list.GetItemCount() == kTasks;

        const int deadline = list.DefinitionOf(VTaskColumn::Deadline);
        clock.restart();
        list.SortItems(deadline, round % 2 == 0);
        list.viewport()->repaint();
        const double sorted = clock.nsecsElapsed() / 1e6;
        sort.Add(sorted);
        std::printf("  round %d: search to painted %7.1f ms, sort by deadline %6.1f ms, %d rows\n", round + 1, searched,
                    sorted, list.GetItemCount());
        dialog.reject();
        QApplication::processEvents();
    });
    globals.Context().DeleteServerSession();
    server.Stop();

    BenchVerdict verdict;
    verdict.AtMost("search to painted list", search, kSearchGoalMs, "ms");
    verdict.AtMost("sort by deadline", sort, kSortGoalMs, "ms");
    verdict.Holds("every assignment listed", complete);
    return verdict.Report("bench_tasks");
}
