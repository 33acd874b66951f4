// The folder tree against the document server over loopback TCP with 10,000
// folders (100 folders of 100 sub-folders each below the archive): the time
// to show the top folders, to open one folder of 100 sub-folders, and to
// restore 50 open folders at start. Goals: the top folders and one opening
// each under 50 ms.

#include "benchfigures.h"
#include "benchsetup.h"

#include "varchive.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vclientsettings.h"
#include "vdocumentserver.h"
#include "vfolderinfo.h"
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

double Milliseconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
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

    BenchFigures roots, expand, restore;
    BenchRounds(kRounds, {&roots, &expand, &restore}, [&](int) {
        {
            WriteExpandedTree(settings.m_clientIniPath, {}, false);
            VFolderTreeCtrl tree;
            tree.resize(400, 700);
            tree.show();
            QApplication::processEvents();
            auto start = std::chrono::steady_clock::now();
            tree.SetOwnerFrame(static_cast<VMessageTarget *>(nullptr), nullptr);
            QApplication::processEvents();
            roots.Add(Milliseconds(start));

            QTreeWidgetItem *archive = tree.FindNodeByHandle(root);
            start = std::chrono::steady_clock::now();
            archive->setExpanded(true);
            QApplication::processEvents();
            expand.Add(Milliseconds(start));
            if (archive->childCount() != kFolders + existing) {
                std::printf("the archive shows %d folders, not %d\n", archive->childCount(), kFolders + existing);
                std::exit(1);
            }
        }
        {
            WriteExpandedTree(settings.m_clientIniPath, open, true);
            VFolderTreeCtrl tree;
            tree.resize(400, 700);
            tree.show();
            QApplication::processEvents();
            const auto start = std::chrono::steady_clock::now();
            tree.SetOwnerFrame(static_cast<VMessageTarget *>(nullptr), nullptr);
            QApplication::processEvents();
            restore.Add(Milliseconds(start));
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
    verdict.AtMost("top folders shown", roots, 50, "ms");
    verdict.AtMost(QStringLiteral("one folder of %1 opened").arg(kFolders).toStdString(), expand, 50, "ms");
    // As long as the versions window may take to open and expand all.
    verdict.AtMost(QStringLiteral("start with %1 folders open").arg(kRestored).toStdString(), restore, 300, "ms");
    return verdict.Report("bench_foldertree");
}
