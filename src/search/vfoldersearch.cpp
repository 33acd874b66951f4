/*
 * Runs one folder search on the server and fills the result only when it succeeds.
 */
#include "vfoldersearch.h"

#include "vclientcontext.h"
#include "vserversession.h"

#include <QElapsedTimer>

bool RunFolderSearch(VServerSession *session, const QString &text, uint32_t maximum, VFolderSearchResult &result,
                     VRequestStatus &status)
{
    if (!session) {
        session = VClientContext::CurrentSession();
    }
    if (!session) {
        status.Set(-1, QStringLiteral("Нет соединения с сервером."));
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    int32_t first = -1;
    int32_t total = 0;
    int32_t serverSeconds = 0;
    QList<int32_t> folders;
    // The request takes a signed number: 3000000000 becomes 2147483647 instead of turning
    // negative.
    const int32_t wanted = int32_t(qMin<uint32_t>(maximum, INT32_MAX));
    if (!session->FindFolder(text.left(kFolderSearchTextLimit), 0, wanted, first, total, serverSeconds, folders, status))
        return false;
    result.folders = std::move(folders);
    result.total = total;
    // Our wait and the server's own time, rounded up to a whole second.
    result.duration = int32_t(clock.elapsed() / 1000) + qMax(serverSeconds, 0) + 1;
    return true;
}
