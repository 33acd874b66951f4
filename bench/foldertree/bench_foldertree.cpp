// The folder tree against the document server over loopback TCP with 10,000
// folders (100 folders of 100 sub-folders each below the archive): the time
// to show the top folders, to open one folder of 100 sub-folders, and to
// restore 50 open folders at start. Each is judged as a ratio to a floor
// measured beside it in the same round: the same folders listed by the
// archive in this process, sent over a bare loopback socket (a request for
// the server's description, each top node and each folder listed) and their
// names painted by a bare Qt table of the tree's size.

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
// The figures over their floors.
constexpr double kRootsGoal = 8;
constexpr double kExpandGoal = 6;
constexpr double kRestoreGoal = 6;

double Milliseconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The floor of showing the sub-folders of parents (-1: the roots) below
// top nodes of their own: milliseconds to read each top node's folder with
// the archive and list the sub-folders, send each answer over the bare
// socket, and paint every name in a bare table of size.
double TreeFloor(VArchive &archive, const VCaller &caller, BenchBareSocket &bare, const QList<int32_t> &parents,
                 const QList<int32_t> &topNodes, QSize size)
{
    const auto start = std::chrono::steady_clock::now();
    QList<QStringList> rows;
    for (const int32_t folder : topNodes) {
        rows.append({archive.Folder(folder, caller).name});
        bare.Request(VFolderRecord::kWireSize);
    }
    for (const int32_t parent : parents) {
        const QList<VArchiveFolder> folders = archive.SubFolders(parent, caller);
        bare.Request(int64_t(folders.size()) * VFolderRecord::kWireSize);
        for (const VArchiveFolder &folder : folders)
            rows.append({folder.name});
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

    // The floors read through an archive of their own, as a server thread
    // does.
    VArchive floorArchive(data);
    const VCaller floorCaller{floorArchive.FindSubject(QStringLiteral("admin")), true};
    BenchBareSocket bare;
    const QSize treeSize(400, 700);
    BenchFigures roots, expand, restore, rootsFloor, expandFloor, restoreFloor, rootsRatio, expandRatio, restoreRatio;
    BenchRounds(kRounds,
                {&roots, &expand, &restore, &rootsFloor, &expandFloor, &restoreFloor, &rootsRatio, &expandRatio,
                 &restoreRatio},
                [&](int) {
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
            const double rootsFloorTime =
                1000 * bare.Request(VFolderRecord::kWireSize)
                + TreeFloor(floorArchive, floorCaller, bare, {-1}, QList<int32_t>(tree.topLevelItemCount(), root),
                            treeSize);
            rootsFloor.Add(rootsFloorTime);
            rootsRatio.Add(rootsTime / rootsFloorTime);

            QTreeWidgetItem *archive = tree.FindNodeByHandle(root);
            start = std::chrono::steady_clock::now();
            archive->setExpanded(true);
            QApplication::processEvents();
            const double expandTime = Milliseconds(start);
            expand.Add(expandTime);
            const double expandFloorTime = TreeFloor(floorArchive, floorCaller, bare, {root}, {}, treeSize);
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
            const double restoreFloorTime =
                1000 * bare.Request(VFolderRecord::kWireSize)
                + TreeFloor(floorArchive, floorCaller, bare, QList<int32_t>{-1} + open,
                            QList<int32_t>(tree.topLevelItemCount(), root), treeSize);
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
    const std::string kind = "the same folders listed by the archive in this process, sent over a bare loopback "
                             "socket and painted by a bare Qt table";
    verdict.AtMostFloor("top folders shown", rootsRatio, kRootsGoal, kind, roots, rootsFloor, "ms");
    verdict.AtMostFloor(QStringLiteral("one folder of %1 opened").arg(kFolders).toStdString(), expandRatio,
                        kExpandGoal, kind, expand, expandFloor, "ms");
    verdict.AtMostFloor(QStringLiteral("start with %1 folders open").arg(kRestored).toStdString(), restoreRatio,
                        kRestoreGoal, kind, restore, restoreFloor, "ms");
    return verdict.Report("bench_foldertree");
}
