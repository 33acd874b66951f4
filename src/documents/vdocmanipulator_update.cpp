// Writing a document back to the server.
#include "vdocmanipulator.h"

#include "localfilemanager.h"

int VDocManipulator::UpdateToServer(VDocumentRecord &, VRequestStatus &status)
{
    status.Set(-1, QStringLiteral("Операция недоступна."));
    return 0;
}

int VDocManipulator::UpdateFromLocalFile(VDocumentRecord &, VRequestStatus &status, int, int, int)
{
    status.Set(-1, QStringLiteral("Операция недоступна."));
    return 0;
}

int VDocManipulator::WriteToServer(VDocumentRecord &, const QString &, VRequestStatus *status, int,
                                   const QDateTime &, int, int, int)
{
    if (status)
        status->Set(-1, QStringLiteral("Операция недоступна."));
    return 0;
}

int VDocManipulator::WriteFileToServer(int32_t, const QString &, const QDateTime &, int32_t, const QString &,
                                       VRequestStatus &status, int)
{
    status.Set(-1, QStringLiteral("Операция недоступна."));
    return 0;
}

int VDocManipulator::AskUseOtherEdition(const QString &) { return 0; }
int VDocManipulator::AskUseOtherDocumentFile(const QString &) { return 0; }
int VDocManipulator::AskUseUnreferencedFile(const QString &) { return 0; }
int VDocManipulator::AddWorkDirFileToCache(VDocumentRecord &, const QString &) { return 0; }
int VDocManipulator::ReplaceCacheEntryWithFile(const VCacheKey &, VDocumentRecord &, const QString &) { return 0; }
