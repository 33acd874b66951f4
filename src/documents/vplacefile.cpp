// Placing a fetched file: the cache or the working folder, a local copy or the server's file.
#include "vdocmanipulator.h"

#include "localfilemanager.h"

bool VDocManipulator::EnsureCacheSpace(int64_t, const QString &, VRequestStatus &) { return true; }
int VDocManipulator::PlaceInCacheForView(VDocumentRecord &, QString *, int, int, const QString &, VRequestStatus *) { return 0; }
int VDocManipulator::PlaceInCacheForEdit(VDocumentRecord &, QString *, int, int, const QString &, VRequestStatus *) { return 0; }
int VDocManipulator::PlaceInWorkDirForView(VDocumentRecord &, QString *, int, int, const QString &, VRequestStatus *) { return 0; }
int VDocManipulator::PlaceInWorkDirForEdit(VDocumentRecord &, QString *, int, int, const QString &, VRequestStatus *) { return 0; }
int VDocManipulator::ReceiveIntoWorkDir(VDocumentRecord &, QString *, int, int, const QString &, VRequestStatus *) { return 0; }
int VDocManipulator::ReceiveLatest(VDocumentRecord &, QString *, int, int, const QString &, VRequestStatus *) { return 0; }
int VDocManipulator::MakeWorkDirPath(const VDocumentRecord &, const QString &, int, QString &) { return 0; }
int VDocManipulator::TakeCachedForEdit(VDocumentRecord &, VCacheEntry &) { return 0; }
int VDocManipulator::AdoptWorkDirFile(VDocumentRecord &, VCacheEntry &) { return 0; }
bool VDocManipulator::NeedsReplaceQuestion(const VCacheKey &, const VCacheEntry &, const VDocumentRecord &) { return true; }
