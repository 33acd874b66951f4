// Lists a folder of 100,000 documents with operation 242 through
// VServerSession and the document server over loopback TCP, end to end, and
// prints the time of each round. Target: under 1 s.

#include "varchive.h"
#include "vdocumentserver.h"
#include "vnetsocketio.h"
#include "vserversession.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

constexpr int kDocuments = 100000;
constexpr int kRounds = 5;
const QString kPassword = QStringLiteral("bench-password");

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    const QString data = work.filePath(QStringLiteral("archive"));
    VArchive::Create(data, QStringLiteral("admin"), kPassword);
    int32_t folder = 0;
    {
        VArchive archive(data);
        folder = archive.CreateFolder(archive.RootFolder(), QStringLiteral("Сто тысяч"), VCaller{5, true}).id;
        // Filled straight into the tables: 100,000 requests would measure the
        // filling, not the listing.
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
            document.Bind(1, id).Bind(2, folder).Bind(3, QStringLiteral("Входящее письмо № %1").arg(i)).Bind(4, QString::number(i));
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

    VNetSocketIO io;
    io.Open(QStringLiteral("127.0.0.1"), server.Port(), 0);
    VServerSession session(&io);
    VRequestStatus status;
    int32_t id = 0, handle = 0;
    if (!session.Login(QStringLiteral("admin"), kPassword, 1, 260, id, handle, status)) {
        std::fprintf(stderr, "login: %s\n", qPrintable(status.GetText()));
        return 1;
    }
    std::printf("folder of %d documents, operation 242 end to end:\n", kDocuments);
    for (int round = 0; round < kRounds; ++round) {
        VDocumentRecordArray documents;
        const auto start = std::chrono::steady_clock::now();
        session.GetFolderDocumentList(folder, documents, status);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("  round %d: %6.3f s, %lld records\n", round + 1, seconds, static_cast<long long>(documents.size()));
        if (documents.size() != kDocuments)
            return 1;
    }
    std::printf("target: under 1 s\n");
    session.Logout(status);
    server.Stop();
    return 0;
}
