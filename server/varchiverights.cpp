/*
 * Answers both read checks with true, whatever the id or caller passed in.
 */
#include "varchive.h"

bool VArchive::CanReadFolder(int32_t folderId, const VCaller &caller)
{
    (void)folderId;
    (void)caller;
    return true;
}

bool VArchive::CanReadDocument(int32_t documentId, const VCaller &caller)
{
    (void)documentId;
    (void)caller;
    return true;
}
