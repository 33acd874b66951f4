/*
 * Builds the fixture a benchmark needs before its clock starts: an archive, server options, a
 * logged-in client, and rows to fill the tables. The archive's folder feeds the server options,
 * and the started server's port feeds the login. The archive is created with the same
 * administrator name and password that the logins send, so the two must change together. Failures
 * come back as false or 0 and leave the exit to the caller.
 */
#include "benchsetup.h"

#include "varchive.h"
#include "vbytebuffer.h"
#include "vdocumentrecord.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vnetsocketio.h"
#include "vserversession.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

QString BenchCreateArchive(const QTemporaryDir &work)
{
    // The path lies inside work, whose destructor removes the folder by default, so work must
    // outlive whatever uses the archive.
    const QString data = work.filePath(QStringLiteral("archive"));
    VArchive::Create(data, QStringLiteral("admin"), kBenchPassword);
    return data;
}

VDocumentServer::Options BenchServerOptions(const QString &data)
{
    VDocumentServer::Options options;
    options.dataFolder = data;
    options.listenAddress = QStringLiteral("127.0.0.1");
    options.port = 0;
    return options;
}

bool BenchLogIn(VClientGlobals &globals, VNetSocketIO &io, int port, const char *program)
{
    io.Open(QStringLiteral("127.0.0.1"), port, 0);
    auto *session = new VServerSession(&io);
    VRequestStatus status;
    int32_t userId = 0, userHandle = 0;
    if (!session->Login(QStringLiteral("admin"), kBenchPassword, 1, 260, userId, userHandle, status)) {
        std::fprintf(stderr, "%s: login refused: %s\n", program, qPrintable(status.GetText()));
        // The context has not been given the session yet, so a refusal must free it here.
        delete session;
        return false;
    }
    globals.Context().SetUserId(userId);
    globals.Context().SetUserHandle(userHandle);
    globals.Context().SetServerSession(VAdoptOwned(session));
    return true;
}

bool BenchSessionLogIn(VServerSession &session, const QString &user)
{
    VRequestStatus status;
    int32_t userId = 0, userHandle = 0;
    return session.Login(user, kBenchPassword, 1, 260, userId, userHandle, status);
}

BenchDocumentRows::BenchDocumentRows(VSqlDatabase &db)
    : m_document(db.Prepare(
          "INSERT INTO documents(id, folder_id, name, extension, author_id, created, reg_no, correspondent, "
          "category) VALUES(?1, ?2, ?3, '.doc', 5, '2024-01-02T03:04:05', ?4, 'ООО «Поставщик»', 1)"))
    , m_version(db.Prepare(
          "INSERT INTO versions(document_id, number, parent_number, author_id, created, file_time, size, crc, "
          "edition) VALUES(?1, 1, 0, 5, '2024-01-02T03:04:05', '2024-01-02T03:04:05', ?2, ?3, 1)"))
{
}

void BenchDocumentRows::Add(int32_t id, int32_t folder, int number, int index, int32_t size)
{
    m_document.Bind(1, id).Bind(2, folder).Bind(3, QStringLiteral("Входящее письмо № %1").arg(number)).Bind(4, QString::number(index));
    m_document.Run();
    // SQLite refuses new bindings on a statement that has been stepped until it is reset.
    m_document.Reset();
    // The unsigned product wraps at 32 bits: index 1 gives 0x9E3779B9, index 2 gives 0x3C6EF372.
    // The odd factor keeps the checksums of different indexes different.
    m_version.Bind(1, id).Bind(2, size).Bind(3, uint32_t(0x9E3779B9u * index));
    m_version.Run();
    m_version.Reset();
}

int BenchDocumentsArgument(int argc, char **argv, int fallback, int least, const char *program)
{
    int documents = fallback;
    // Stopping one short of the end guarantees a value after the option; when it is repeated, the
    // last one wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--documents"))
            documents = std::atoi(argv[i + 1]);
    }
    if (documents >= least)
        return documents;
    std::fprintf(stderr, "usage: %s [--documents N], N at least %d\n", program, least);
    return 0;
}

int64_t BenchDocumentRecordBytes(int number, const QString &name, const QString &comment)
{
    VDocumentRecord record;
    record.SetHDoc(1000 + number);
    record.SetExtension(QStringLiteral(".doc"));
    // An empty name selects the generated record, and comment is then ignored.
    if (name.isEmpty()) {
        record.SetName(QStringLiteral("Входящее письмо № %1").arg(number));
        record.SetRegNo(QString::number(number));
        record.SetCorrespondent(QStringLiteral("ООО «Поставщик»"));
    } else {
        record.SetName(name);
        record.SetShortComment(comment);
    }
    VByteBuffer packed;
    record.Pack(packed);
    return packed.Position();
}
