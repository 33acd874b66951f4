// The folder tree against the document server over loopback TCP with 10,000
// folders (100 folders of 100 sub-folders each below the archive): the time
// to show the top folders, to open one folder of 100 sub-folders, and to
// restore 50 open folders at start. Each is judged as a ratio to a floor
// measured beside it in the same round: the same folder rows read with bare
// SQLite, sent over a bare loopback socket (a request for the server's
// description, each top node and each folder listed) and their names
// painted by a bare Qt table of the tree's size. The same listed through the
// archive's own calls (the rights of every folder looked up) is printed
// beside it as the design's share.

#include "benchbaresql.h"
#include "benchfigures.h"
#include "benchfloors.h"
#include "benchsetup.h"

#include "varchive.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vclientsettings.h"
#include "vdocumentserver.h"
#include "vfolderinfo.h"
#include "vfolderrecords.h"
#include "vfoldertreectrl.h"
#include "vnetsocketio.h"
#include "vserversession.h"
#include "vsqlite.h"
#include "vstringtable.h"

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kFolders = 100;
constexpr int kChildren = 100;
constexpr int kRestored = 50;
constexpr int kRounds = 7;
// The figures over their floors, about 1.5 to 2 times the larger ratio of
// a quiet run and of one with the other processors busy (6.1 and 6.1,
// 4.1 and 4.3, 4.5 and 4.6).
constexpr double kRootsGoal = 10;
constexpr double kExpandGoal = 7;
constexpr double kRestoreGoal = 7;
// Whose reads a floor makes: bare SQL, or the archive's own calls (the
// design's share, printed beside).
enum class FloorReads
{
    BareSql,
    Archive,
};

double Milliseconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The floor of showing the sub-folders of parents (-1: the roots) below
// top nodes of their own: milliseconds to read each top node's folder row
// and the sub-folders' rows, send each answer over the bare socket, and
// paint every name in a bare table of size. The rows are read with bare
// SQLite, or through the archive's calls for the design's share.
double TreeFloor(FloorReads reads, BenchBareSql &sql, VArchive &archive, const VCaller &caller,
                 BenchBareSocket &bare, const QList<int32_t> &parents, const QList<int32_t> &topNodes, QSize size)
{
    const auto start = std::chrono::steady_clock::now();
    QList<QStringList> rows;
    const auto name = [&rows](sqlite3_stmt *row) { rows.append({BenchBareSql::Text(row, 0)}); };
    for (const int32_t folder : topNodes) {
        if (reads == FloorReads::BareSql)
            sql.Rows("SELECT name, * FROM folders WHERE id = ?1", {folder}, name);
        else
            rows.append({archive.Folder(folder, caller).name});
        bare.Request(VFolderRecord::kWireSize);
    }
    for (const int32_t parent : parents) {
        int listed = 0;
        if (reads == FloorReads::BareSql) {
            listed = parent == -1
                       ? sql.Rows("SELECT name, * FROM folders WHERE parent_id IS NULL ORDER BY id", {}, name)
                       : sql.Rows("SELECT name, * FROM folders WHERE parent_id = ?1 ORDER BY name_key, id", {parent},
                                  name);
        } else {
            const QList<VArchiveFolder> folders = archive.SubFolders(parent, caller);
            for (const VArchiveFolder &folder : folders)
                rows.append({folder.name});
            listed = int(folders.size());
        }
        bare.Request(int64_t(listed) * VFolderRecord::kWireSize);
    }
    const double listed = Milliseconds(start);
    return listed + 1000 * BenchBarePaint(rows, size);
}

} // namespace

int main(int argc, char **argv)
{
    BenchUseOffscreen();
    QApplication app(argc, argv);
    InstallStringTable();
    QTemporaryDir work;
    const QString data = BenchCreateArchive(work);
    QList<int32_t> sections;
    int32_t root = -1;
    int existing = 0; // folders a new archive already has below its root
    {
        VArchive archive(data);
        root = archive.RootFolder();
        // Filled straight into the tables: 10,000 requests would measure
        // the filling, not the tree.
        VSqlDatabase &db = archive.Database();
        VSqlStatement count = db.Prepare("SELECT COUNT(*) FROM folders WHERE parent_id = ?1");
        count.Bind(1, root);
        if (count.Step())
            existing = count.Int(0);
        VSqlTransaction transaction(db);
        VSqlStatement insert = db.Prepare(
            "INSERT INTO folders(parent_id, name, name_key, created) VALUES(?1, ?2, ?3, '2024-01-02T03:04:05')");
        const auto add = [&](int32_t parent, const QString &name) {
            insert.Bind(1, parent).Bind(2, name).Bind(3, name.toLower());
            insert.Run();
            insert.Reset();
            return static_cast<int32_t>(db.LastInsertId());
        };
        for (int i = 0; i < kFolders; ++i) {
            const int32_t section = add(root, QStringLiteral("Раздел %1").arg(i, 3, 10, QLatin1Char('0')));
            sections.append(section);
            for (int j = 0; j < kChildren; ++j)
                add(section, QStringLiteral("Папка %1").arg(j, 3, 10, QLatin1Char('0')));
        }
        transaction.Commit();
    }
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
    settings.m_SaveExpandedTree = 1;
    settings.m_firstStart = 0;
    settings.m_UseBackground = 1;
    auto io = std::make_unique<VNetSocketIO>();
    if (!BenchLogIn(globals, *io, server.Port(), "bench_foldertree"))
        return 1;
    QList<int32_t> open{root};
    open += sections.mid(0, kRestored - 1);

    // The floors read the archive's file on a connection of their own; the
    // design's share through an archive of its own, as a server thread does.
    BenchBareSql floorSql(VArchive::DatabasePath(data));
    VArchive floorArchive(data);
    const VCaller floorCaller{floorArchive.FindSubject(QStringLiteral("admin")), true};
    BenchBareSocket bare;
    const QSize treeSize(400, 700);
    BenchFigures roots, expand, restore, rootsFloor, expandFloor, restoreFloor, rootsRatio, expandRatio, restoreRatio;
    BenchFigures rootsShare, expandShare, restoreShare;
    const auto floorOf = [&](FloorReads reads, const QList<int32_t> &parents, const QList<int32_t> &topNodes) {
        return TreeFloor(reads, floorSql, floorArchive, floorCaller, bare, parents, topNodes, treeSize);
    };
    BenchRounds(kRounds,
                {&roots, &expand, &restore, &rootsFloor, &expandFloor, &restoreFloor, &rootsRatio, &expandRatio,
                 &restoreRatio},
                [&](int round) {
        if (round == 0) {
            for (BenchFigures *share : {&rootsShare, &expandShare, &restoreShare})
                share->Clear();
        }
        {
            WriteExpandedTree(settings.m_clientIniPath, {}, false);
            VFolderTreeCtrl tree;
            tree.resize(treeSize);
            tree.show();
            QApplication::processEvents();
            auto start = std::chrono::steady_clock::now();
            tree.SetOwnerFrame(static_cast<VMessageTarget *>(nullptr), nullptr);
            QApplication::processEvents();
            const double rootsTime = Milliseconds(start);
            roots.Add(rootsTime);
            // The server's description and a folder read for each top node.
            const QList<int32_t> topNodes(tree.topLevelItemCount(), root);
            const double described = 1000 * bare.Request(VFolderRecord::kWireSize);
            const double rootsFloorTime = described + floorOf(FloorReads::BareSql, {-1}, topNodes);
            rootsShare.Add(described + floorOf(FloorReads::Archive, {-1}, topNodes));
            rootsFloor.Add(rootsFloorTime);
            rootsRatio.Add(rootsTime / rootsFloorTime);

            QTreeWidgetItem *archive = tree.FindNodeByHandle(root);
            start = std::chrono::steady_clock::now();
            archive->setExpanded(true);
            QApplication::processEvents();
            const double expandTime = Milliseconds(start);
            expand.Add(expandTime);
            const double expandFloorTime = floorOf(FloorReads::BareSql, {root}, {});
            expandShare.Add(floorOf(FloorReads::Archive, {root}, {}));
            expandFloor.Add(expandFloorTime);
            expandRatio.Add(expandTime / expandFloorTime);
            if (archive->childCount() != kFolders + existing) {
                std::printf("the archive shows %d folders, not %d\n", archive->childCount(), kFolders + existing);
                std::exit(1);
            }
        }
        {
            WriteExpandedTree(settings.m_clientIniPath, open, true);
            VFolderTreeCtrl tree;
            tree.resize(treeSize);
            tree.show();
            QApplication::processEvents();
            const auto start = std::chrono::steady_clock::now();
            tree.SetOwnerFrame(static_cast<VMessageTarget *>(nullptr), nullptr);
            QApplication::processEvents();
            const double restoreTime = Milliseconds(start);
            restore.Add(restoreTime);
            const QList<int32_t> topNodes(tree.topLevelItemCount(), root);
            const double described = 1000 * bare.Request(VFolderRecord::kWireSize);
            const double restoreFloorTime =
                described + floorOf(FloorReads::BareSql, QList<int32_t>{-1} + open, topNodes);
            restoreShare.Add(described + floorOf(FloorReads::Archive, QList<int32_t>{-1} + open, topNodes));
            restoreFloor.Add(restoreFloorTime);
            restoreRatio.Add(restoreTime / restoreFloorTime);
            int opened = 0;
            for (const int32_t folder : open) {
                QTreeWidgetItem *node = tree.FindNodeByHandle(folder);
                opened += node && node->isExpanded() && node->childCount() > 0 ? 1 : 0;
            }
            if (opened != kRestored) {
                std::printf("%d folders restored open, not %d\n", opened, kRestored);
                std::exit(1);
            }
        }
    });
    globals.Context().DeleteServerSession();
    server.Stop();

    BenchVerdict verdict;
    std::printf("bench_foldertree: %d folders (%d x %d) over loopback TCP\n", kFolders * kChildren + kFolders,
                kFolders, kChildren);
    const std::string kind = "the same folder rows read with bare SQLite, sent over a bare loopback socket and "
                             "painted by a bare Qt table; held within a few times it: figure 3.8-7.2 x it at load 27-34, "
                             "2026-12-17";
    const std::string share = "the same through the archive's calls (rights of every folder)";
    verdict.AtMostFloor("top folders shown", rootsRatio, kRootsGoal, kind, roots, rootsFloor, "ms");
    verdict.Information("top folders shown: " + share, rootsShare, "ms");
    verdict.AtMostFloor(QStringLiteral("one folder of %1 opened").arg(kFolders).toStdString(), expandRatio,
                        kExpandGoal, kind, expand, expandFloor, "ms");
    verdict.Information("one folder opened: " + share, expandShare, "ms");
    verdict.AtMostFloor(QStringLiteral("start with %1 folders open").arg(kRestored).toStdString(), restoreRatio,
                        kRestoreGoal, kind, restore, restoreFloor, "ms");
    verdict.Information("start with folders open: " + share, restoreShare, "ms");
    return verdict.Report("bench_foldertree");
}
