#include "benchsetup.h"

#include "varchive.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vnetsocketio.h"
#include "vserversession.h"

#include <cstdio>

QString BenchCreateArchive(const QTemporaryDir &work)
{
    const QString data = work.filePath(QStringLiteral("archive"));
    VArchive::Create(data, QStringLiteral("admin"), kBenchPassword);
    return data;
}

VDocumentServer::Options BenchServerOptions(const QString &data)
{
    VDocumentServer::Options options = BenchServerOptions(data);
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
