// The versions dialog for a document of 2,000 versions on the document
// server over loopback TCP: from opening the dialog to its first painted
// list (the version list, every version's record, the tree, one paint),
// then expanding every branch with its repaint. Both together are judged as
// a ratio to a floor measured beside them in the same round: the same
// version rows read with bare SQLite, their records' bytes asked of a bare
// loopback socket, and a bare Qt dialog of the same size made and painted
// with the rows in a table.

#include "benchbaresql.h"
#include "benchfigures.h"
#include "benchfloors.h"
#include "benchsetup.h"

#include "cversiontreectrl.h"
#include "varchive.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vclientmessages.h"
#include "vdocumentserver.h"
#include "vnetsocketio.h"
#include "versiontreeinfoitem.h"
#include "vserversession.h"
#include "vsqlite.h"
#include "vversionsdialog.h"

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

constexpr int kVersions = 2000;
constexpr int kRounds = 5;
// Open and expand all over its floor.
constexpr double kGoal = 4;

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double ProcessCpu()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Version v was made from: the main line 1..1000 holds every tenth number;
// the others hang in short branches off the main line, some branching again.
int32_t ParentOf(int32_t v)
{
    if (v == 1)
        return 0;
    if (v <= 1000)
        return v - 1;
    if (v % 3 == 0)
        return v - 1;
    return (v * 7) % 1000 + 1;
}

// The floor: seconds to read the document's version rows with bare SQLite,
// ask a bare socket for their records' bytes, and make and paint a bare Qt
// dialog of size with a row for each.
double VersionsFloor(BenchBareSql &sql, BenchBareSocket &bare, int32_t document, int64_t recordBytes, QSize size,
                     int &rows)
{
    const auto start = std::chrono::steady_clock::now();
    QList<QStringList> shown;
    rows = sql.Rows("SELECT v.number, v.comment, v.size, v.created, d.* FROM versions v JOIN documents d ON d.id = "
                    "v.document_id WHERE v.document_id = ?1 ORDER BY v.number",
                    {document}, [&shown](sqlite3_stmt *row) {
                        shown.append({BenchBareSql::Text(row, 0), BenchBareSql::Text(row, 1),
                                      BenchBareSql::Text(row, 2), BenchBareSql::Text(row, 3)});
                    });
    bare.Request(8);
    bare.Request(rows * recordBytes);
    const double read = Since(start);
    return read + BenchBareDialog(shown, size);
}

} // namespace

int main(int argc, char **argv)
{
    BenchUseOffscreen();
    QApplication app(argc, argv);
    RegisterClientMessages();
    QTemporaryDir work;
    const QString data = BenchCreateArchive(work);
    constexpr int32_t kDocument = 5000;
    {
        VArchive archive(data);
        const VCaller admin{archive.FindSubject(QStringLiteral("admin")), true};
        const int32_t folder = archive.CreateFolder(archive.RootFolder(), QStringLiteral("Версии"), admin).id;
        VSqlDatabase &db = archive.Database();
        VSqlTransaction transaction(db);
        VSqlStatement document = db.Prepare(
            "INSERT INTO documents(id, folder_id, name, extension, author_id, created, active_version) "
            "VALUES(?1, ?2, 'Регламент', '.txt', 5, '2024-01-02T03:04:05', 1000)");
        document.Bind(1, kDocument).Bind(2, folder).Run();
        VSqlStatement version = db.Prepare(
            "INSERT INTO versions(document_id, number, parent_number, comment, author_id, created, file_time, size, "
            "edition) VALUES(?1, ?2, ?3, ?4, 5, '2024-01-02T03:04:05', '2024-01-02T03:04:05', ?5, ?2)");
        for (int32_t v = 1; v <= kVersions; ++v) {
            version.Bind(1, kDocument).Bind(2, v).Bind(3, ParentOf(v))
                .Bind(4, QStringLiteral("Правка %1\nподробности").arg(v)).Bind(5, 1000 + v);
            version.Run();
            version.Reset();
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
    if (!BenchLogIn(globals, io, server.Port(), "bench_versions"))
        return 2;

    std::printf("versions dialog, a document of %d versions over loopback TCP:\n", kVersions);
    BenchBareSql floorSql(VArchive::DatabasePath(data));
    BenchBareSocket bare;
    const int64_t recordBytes =
        BenchDocumentRecordBytes(kDocument, QStringLiteral("Регламент"), QStringLiteral("Правка 1000\nподробности"));
    BenchBeside total;
    bool complete = true;
    BenchRounds(kRounds, {total.Rounds()}, [&](int round) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ProcessCpu();
        int32_t flags = 0;
        int32_t hDoc = kDocument;
        VersionsDialog dialog(nullptr, nullptr, &hDoc, 1000, &flags);
        dialog.show();
        QApplication::processEvents();
        CVersionTreeCtrl *list = dialog.List();
        list->viewport()->repaint();
        const double open = Since(start);
        const auto expandStart = std::chrono::steady_clock::now();
        for (int row = list->Tree().RowCount() - 1; row >= 0; --row) {
            int last = -1;
            list->Tree().ExpandAll(list->GetNodeAt(row), last);
        }
        list->update();
        list->viewport()->repaint();
        const double expand = Since(expandStart);
        const double both = Since(start);
        const double cpu = ProcessCpu() - cpuStart;
        complete = complete && list->Tree().RowCount() == kVersions;
        const QSize size = dialog.size();
        dialog.reject();
        QApplication::processEvents();
        int rows = 0;
        const double floor = VersionsFloor(floorSql, bare, kDocument, recordBytes, size, rows);
        complete = complete && rows == kVersions;
        total.Add(both, floor);
        std::printf("  round %d: open to painted %6.3f s, expand all %6.3f s, together %6.3f s (cpu %5.3f s), %d rows; "
                    "floor %6.3f s\n",
                    round + 1, open, expand, both, cpu, list->Tree().RowCount(), floor);
    });
    globals.Context().DeleteServerSession();
    server.Stop();

    BenchVerdict verdict;
    verdict.AtMostFloor("open and expand all", total, kGoal,
                        "the same version rows read with bare SQLite, their records' bytes over a bare loopback socket "
                        "and a bare Qt dialog of the same size painted with them; figure 2.2-2.4 x it at load 27-30, "
                        "2026-12-17",
                        "s");
    verdict.Holds("every version listed", complete);
    return verdict.Report("bench_versions");
}
