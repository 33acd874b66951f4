// The document search of an archive of 100,000 documents over loopback TCP,
// end to end: a search by a name mask over every card, a search by a word of
// the text, and one by a mask of words, each with its 50 hits fetched with
// their text fragments and the result set ended. Goal: each under 1 s.

#include "benchfigures.h"

#include "varchive.h"
#include "vdocumentserver.h"
#include "vnetsocketio.h"
#include "vsearchquery.h"
#include "vserversession.h"
#include "vsqlite.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

constexpr int kDocuments = 100000;
constexpr int kRounds = 5;
constexpr int kHitsShown = 50;
const QString kPassword = QStringLiteral("bench-password");

// One search as the search window runs it: start, fetch every hit, end.
// The seconds it took, or a negative number when a request failed.
double RunSearch(VServerSession &session, const VSearchQuery &query, int &hits)
{
    VRequestStatus status;
    const auto start = std::chrono::steady_clock::now();
    int32_t handle = -1, count = 0;
    if (!session.StartSearch(query, handle, count, status))
        return -1;
    VDocumentRecordArray records;
    QStringList fragments;
    if (count > 0 && !session.GetSearchResults(handle, 0, count - 1, records, fragments, status))
        return -1;
    if (!session.EndSearch(handle, status))
        return -1;
    hits = int(records.size());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    const QString data = work.filePath(QStringLiteral("archive"));
    VArchive::Create(data, QStringLiteral("admin"), kPassword);
    {
        VArchive archive(data);
        const VCaller admin{archive.FindSubject(QStringLiteral("admin")), true};
        const int32_t folder = archive.CreateFolder(archive.RootFolder(), QStringLiteral("Сто тысяч"), admin).id;
        // Filled straight into the tables: 100,000 uploads would measure the
        // filling, not the search.
        VSqlDatabase &db = archive.Database();
        VSqlTransaction transaction(db);
        VSqlStatement document = db.Prepare(
            "INSERT INTO documents(id, folder_id, name, extension, author_id, created, reg_no, correspondent, "
            "category, active_version) VALUES(?1, ?2, ?3, '.txt', 5, '2024-01-02T03:04:05', ?4, 'ООО «Поставщик»', 1, 1)");
        VSqlStatement version = db.Prepare(
            "INSERT INTO versions(document_id, number, parent_number, author_id, created, file_time, size, crc, "
            "edition) VALUES(?1, 1, 0, 5, '2024-01-02T03:04:05', '2024-01-02T03:04:05', ?2, 0, 1)");
        VSqlStatement text = db.Prepare("INSERT INTO document_text(body) VALUES(?1)");
        VSqlStatement row = db.Prepare("INSERT INTO document_text_rows(document_id, version, text_id) VALUES(?1, 1, ?2)");
        for (int i = 1; i <= kDocuments; ++i) {
            const int32_t id = 1000 + i;
            document.Bind(1, id).Bind(2, folder).Bind(3, QStringLiteral("Входящее письмо № %1").arg(i)).Bind(4, QString::number(i));
            document.Run();
            document.Reset();
            version.Bind(1, id).Bind(2, int32_t(1000 + i % 50000));
            version.Run();
            version.Reset();
            text.Bind(1, QStringLiteral("Письмо номер %1 о поставке товара, партия p%2. Просим подтвердить получение.")
                             .arg(i)
                             .arg(i % 1000));
            text.Run();
            text.Reset();
            row.Bind(1, id).Bind(2, db.LastInsertId());
            row.Run();
            row.Reset();
        }
        transaction.Commit();
    }
    VDocumentServer::Options options;
    options.dataFolder = data;
    options.listenAddress = QStringLiteral("127.0.0.1");
    options.port = 0;
    VDocumentServer server(options);
    server.Start();

    VNetSocketIO io;
    io.Open(QStringLiteral("127.0.0.1"), server.Port(), 0);
    VServerSession session(&io);
    VRequestStatus status;
    int32_t id = 0, handle = 0;
    if (!session.Login(QStringLiteral("admin"), kPassword, 1, 260, id, handle, status)) {
        std::fprintf(stderr, "bench_search: login refused\n");
        return 2;
    }

    struct Search
    {
        const char *name;
        std::function<void(VSearchQuery &)> fill;
        int expected;
    };
    const Search searches[] = {
        {"name mask over every card", [](VSearchQuery &q) { q.SetText(VSearchQuery::Name, QStringLiteral("*№ 4242?")); }, 10},
        {"a word of the text", [](VSearchQuery &q) { q.SetText(VSearchQuery::FullText, QStringLiteral("p123")); },
         kHitsShown},
        {"a mask of words", [](VSearchQuery &q) { q.SetText(VSearchQuery::FullText, QStringLiteral("p12?")); },
         kHitsShown},
    };
    std::printf("archive of %d documents, search (906, 904 for every hit, 905) end to end:\n", kDocuments);
    BenchVerdict verdict;
    for (const Search &search : searches) {
        VSearchQuery query;
        search.fill(query);
        query.SetNumber(VSearchQuery::MaxDocuments, kHitsShown);
        BenchFigures seconds;
        bool complete = true;
        BenchRounds(kRounds, {&seconds}, [&](int) {
            int hits = 0;
            const double time = RunSearch(session, query, hits);
            complete = complete && time >= 0 && hits == search.expected;
            seconds.Add(time < 0 ? 99 : time);
        });
        verdict.AtMost(search.name, seconds, 1.0, "s");
        verdict.Holds(std::string(search.name) + ": the expected hits", complete);
    }
    session.Logout(status);
    server.Stop();
    return verdict.Report("bench_search");
}
