// The rights views against the document server over loopback TCP with 5,000
// folders (100 sections of 49 folders each, and a chain of 20 nested
// folders), 500 of them with rights of their own for one user: the time to
// list the folders on which that user has rights (request 613 with the rows
// built) and to open the rights dialog of the deepest folder with its rows
// shown. Each is judged as a ratio to a floor measured beside it in the same
// round: for the list, the same rows (the folders whose class names the
// user, their paths and the user's entries) read with bare SQLite and their
// bytes sent over a bare loopback socket; for the dialog, the folder's class
// and its entries read with bare SQLite, two requests over the bare socket
// and a bare Qt dialog of the same size made and shown with the dialog's
// rows in a table. The same rows worked out by the archive's own calls (the
// rights walk) are printed beside as the design's share.

#include "benchbaresql.h"
#include "benchfigures.h"
#include "benchfloors.h"
#include "benchsetup.h"

#include "vadminlistctrl.h"
#include "varchive.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vdlgrightsonobject.h"
#include "vdocumentserver.h"
#include "vframeservices.h"
#include "vnetsocketio.h"
#include "vrightsitems.h"
#include "vserversession.h"
#include "vsqlite.h"
#include "vstringtable.h"
#include "vurl.h"

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr int kSections = 100;
constexpr int kChildren = 49;
constexpr int kDepth = 20;
constexpr int kWithRights = 500;
constexpr int kRounds = 7;
// The figures over their floors, about 1.5 to 2 times the larger ratio of
// a quiet run and of one with the other processors busy (0.95 and 0.99,
// 2.3 and 2.3).
constexpr double kListGoal = 2;
constexpr double kDialogGoal = 4;

double Milliseconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The list's timer, ticked by the benchmark.
class StepClock : public VFrameTimerClock
{
public:
    void SetHandler(Handler handler) override { m_handler = std::move(handler); }
    void Start(int, int) override {}
    void Stop(int) override {}
    bool IsRunning(int) const override { return true; }
    int Period(int) const override { return 0; }
    void Settle()
    {
        QApplication::processEvents();
        for (int i = 0; i < 3; ++i)
            m_handler(VAdminListCtrl::kTimerId);
        QApplication::processEvents();
    }

private:
    Handler m_handler;
};

// The floor's rows of the folders with rights: every folder whose class has
// an entry for the subject, its path walked up by its parents, and the
// subject's entries of the class; the subject's groups first.
int BareRightsRows(BenchBareSql &sql, int32_t subject)
{
    int rows = sql.Rows("SELECT s.id, s.name FROM memberships m JOIN subjects s ON s.id = m.group_id "
                        "WHERE m.member_id = ?1 ORDER BY s.name_key",
                        {subject});
    QList<QPair<int32_t, int32_t>> folders;
    sql.Rows("SELECT f.id, f.security_class, c.object_ref IS NOT NULL FROM folders f JOIN security_classes c ON "
             "c.id = f.security_class WHERE EXISTS (SELECT 1 FROM access_entries e WHERE e.class_id = "
             "f.security_class AND e.subject_id = ?1) ORDER BY f.id",
             {subject}, [&folders](sqlite3_stmt *row) {
                 folders.append({sqlite3_column_int(row, 0), sqlite3_column_int(row, 1)});
             });
    for (const auto &[folder, classId] : std::as_const(folders)) {
        QStringList path;
        for (int64_t id = folder; id > 0;) {
            const int64_t at = id;
            id = 0;
            sql.Rows("SELECT parent_id, name FROM folders WHERE id = ?1", {at}, [&](sqlite3_stmt *row) {
                path.prepend(BenchBareSql::Text(row, 1));
                id = sqlite3_column_type(row, 0) == SQLITE_NULL ? 0 : sqlite3_column_int64(row, 0);
            });
        }
        sql.Rows("SELECT right_bit, allow FROM access_entries WHERE class_id = ?1 AND subject_id = ?2 ORDER BY rowid",
                 {classId, subject});
        rows += path.isEmpty() ? 0 : 1;
    }
    return rows;
}

struct Owner : VMessageTarget
{
    VLResult HandleWindowMessage(VMessageId, VWParam, VLParam) override { return 0; }
};

} // namespace

int main(int argc, char **argv)
{
    BenchUseOffscreen();
    QApplication app(argc, argv);
    InstallStringTable();
    RegisterClientMessages();
    QTemporaryDir work;
    const QString data = BenchCreateArchive(work);
    QList<int32_t> folders;
    int32_t deepest = -1;
    {
        VArchive archive(data);
        archive.AddUser(QStringLiteral("reader"), kBenchPassword, QStringLiteral("Читатель"), false);
        const int32_t root = archive.RootFolder();
        // Filled straight into the tables: 5,000 requests would measure the
        // filling, not the views.
        VSqlDatabase &db = archive.Database();
        VSqlTransaction transaction(db);
        VSqlStatement insert = db.Prepare(
            "INSERT INTO folders(parent_id, name, name_key, created) VALUES(?1, ?2, ?3, '2024-01-02T03:04:05')");
        const auto add = [&](int32_t parent, const QString &name) {
            insert.Bind(1, parent).Bind(2, name).Bind(3, name.toLower());
            insert.Run();
            insert.Reset();
            return static_cast<int32_t>(db.LastInsertId());
        };
        for (int i = 0; i < kSections; ++i) {
            const int32_t section = add(root, QStringLiteral("Раздел %1").arg(i, 3, 10, QLatin1Char('0')));
            folders.append(section);
            for (int j = 0; j < kChildren; ++j)
                folders.append(add(section, QStringLiteral("Папка %1").arg(j, 3, 10, QLatin1Char('0'))));
        }
        int32_t parent = root;
        for (int level = 0; level < kDepth; ++level)
            parent = add(parent, QStringLiteral("Уровень %1").arg(level));
        deepest = parent;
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
    globals.Settings().m_clientIniPath = work.filePath(QStringLiteral("Client.ini"));
    auto io = std::make_unique<VNetSocketIO>();
    if (!BenchLogIn(globals, *io, server.Port(), "bench_rights"))
        return 1;
    VServerSession *session = globals.Context().ServerSession();
    VRequestStatus status;
    int32_t reader = 0;
    if (!session->FindUserByName(QStringLiteral("reader"), reader, status)) {
        std::printf("no reader: %s\n", qPrintable(status.GetText()));
        return 1;
    }
    // Rights of their own on every tenth folder, and on the chain.
    QList<int32_t> withRights;
    for (int i = 0; i < folders.size() && withRights.size() < kWithRights - 1; i += 10)
        withRights.append(folders.at(i));
    withRights.append(deepest);
    for (const int32_t folder : std::as_const(withRights)) {
        int32_t classId = 0;
        VAccessRights rights;
        if (!session->GetObjectSecurityClass(VURL().MakeFolder(folder), classId, status) ||
            !session->GetAccessRights(classId, rights, status)) {
            std::printf("rights not read: %s\n", qPrintable(status.GetText()));
            return 1;
        }
        rights.GetRightArray(VAccessRights::RONV)->append(VRightEntry(reader, 1));
        rights.GetRightArray(VAccessRights::RONO)->append(VRightEntry(reader, 1));
        if (!session->SetObjectAccessRights(VURL().MakeFolder(folder), rights, status)) {
            std::printf("rights not set: %s\n", qPrintable(status.GetText()));
            return 1;
        }
    }

    // The floors read the archive's file on a connection of their own; the
    // design's share through an archive of its own, as a server thread does.
    BenchBareSql floorSql(VArchive::DatabasePath(data));
    VArchive floorArchive(data);
    const VCaller floorCaller{floorArchive.FindSubject(QStringLiteral("admin")), true};
    const QString deepestRef = QStringLiteral("F%1").arg(deepest);
    BenchBareSocket bare;
    Owner owner;
    BenchFigures resources, dialog, resourcesFloor, dialogFloor, resourcesRatio, dialogRatio, resourcesShare,
        dialogShare;
    int rows = 0;
    int subjects = 0;
    BenchRounds(kRounds, {&resources, &dialog, &resourcesFloor, &dialogFloor, &resourcesRatio, &dialogRatio},
                [&](int round) {
        if (round == 0) {
            resourcesShare.Clear();
            dialogShare.Clear();
        }
        {
            FolderWithRightsRoot root;
            root.Init(reader, 0, owner.Ref(), true);
            const auto start = std::chrono::steady_clock::now();
            const VListRecords *records = root.GetListItems();
            const double time = Milliseconds(start);
            resources.Add(time);
            rows = records ? int(records->size()) : 0;

            auto floorStart = std::chrono::steady_clock::now();
            const int floorRows = BareRightsRows(floorSql, reader);
            bare.Request(int64_t(floorRows) * VFolderRightsRow::kWireSize);
            const double floor = Milliseconds(floorStart);
            resourcesFloor.Add(floor);
            floorStart = std::chrono::steady_clock::now();
            const int shareRows = int(floorArchive.SubjectRights(-1, reader, true, floorCaller).size());
            bare.Request(int64_t(shareRows) * VFolderRightsRow::kWireSize);
            resourcesShare.Add(Milliseconds(floorStart));
            if (floorRows != rows)
                std::printf("  the floor has %d rows, the list %d\n", floorRows, rows);
            resourcesRatio.Add(floorRows == rows && floor > 0 ? time / floor : 99);
        }
        {
            StepClock clock;
            const auto start = std::chrono::steady_clock::now();
            VDlgRightsOnObject rights(QStringLiteral("Уровень %1").arg(kDepth - 1), false, deepest, nullptr, nullptr,
                                      nullptr, QString(), &clock);
            rights.show();
            clock.Settle();
            const double time = Milliseconds(start);
            dialog.Add(time);
            subjects = rights.List()->GetItemCount();
            const QList<QStringList> shown = BenchShownRows(*rights.List());
            const QSize size = rights.size();
            rights.reject();

            auto floorStart = std::chrono::steady_clock::now();
            int64_t classId = 0;
            floorSql.Rows("SELECT security_class FROM folders WHERE id = ?1", {deepest},
                          [&classId](sqlite3_stmt *row) { classId = sqlite3_column_int64(row, 0); });
            floorSql.Rows("SELECT name, object_ref FROM security_classes WHERE id = ?1", {classId});
            bare.Request(8);
            floorSql.Rows("SELECT right_bit, subject_id, allow FROM access_entries WHERE class_id = ?1 ORDER BY rowid",
                          {classId});
            bare.Request(9 * 4 + int64_t(subjects) * VRightEntry::kWireSize);
            const double painted = 1000 * BenchBareDialog(shown, size);
            const double floor = Milliseconds(floorStart);
            dialogFloor.Add(floor);
            dialogRatio.Add(classId != 0 && floor > 0 ? time / floor : 99);
            floorStart = std::chrono::steady_clock::now();
            const VArchiveClass rightsClass =
                floorArchive.SecurityClass(floorArchive.ObjectClass(deepestRef, floorCaller), floorCaller);
            bare.Request(8);
            bare.Request(9 * 4 + int64_t(subjects) * VRightEntry::kWireSize);
            dialogShare.Add(Milliseconds(floorStart) + (rightsClass.id != 0 ? painted : 0));
        }
    });
    globals.Context().DeleteServerSession();
    server.Stop();
    if (rows < kWithRights) {
        std::printf("the reader's resources list %d objects, not at least %d\n", rows, kWithRights);
        return 1;
    }
    if (subjects < 1) {
        std::printf("the rights dialog shows no subject\n");
        return 1;
    }

    BenchVerdict verdict;
    std::printf("bench_rights: %d folders, %d with rights of their own, %d rounds; the reader's resources list %d "
                "folders with rights, the dialog is opened %d levels deep\n",
                int(folders.size()) + kDepth, int(withRights.size()), kRounds, rows, kDepth);
    verdict.AtMostFloor("folders with rights", resourcesRatio, kListGoal,
                        "the same rows (folders whose class names the user, their paths, the user's entries) read "
                        "with bare SQLite and sent over a bare loopback socket; figure 0.8-1.05 x it at load 27-30, "
                        "2026-12-17",
                        resources, resourcesFloor, "ms");
    verdict.Information("folders with rights: the same by the archive's calls", resourcesShare, "ms");
    verdict.AtMostFloor("rights dialog", dialogRatio, kDialogGoal,
                        "the folder's class and entries read with bare SQLite, two requests over a bare loopback "
                        "socket, a bare Qt dialog made and painted with its rows; figure 2.3-3.6 x it at load 27-30, "
                        "2026-12-17",
                        dialog, dialogFloor, "ms");
    verdict.Information("rights dialog: the same by the archive's calls", dialogShare, "ms");
    return verdict.Report("bench_rights");
}
