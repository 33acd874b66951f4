#pragma once

#include "vdocumentrecord.h"
#include "vlistreading.h"

// A folder's document list (operation 242) taken as it arrives, with the
// bytes on the wire those of VServerSession::GetFolderDocumentList.
class VDocumentListReading : public VRecordListReading<VDocumentRecord, VPackedListInput>
{
public:
    // Sends the request and reads the number of records, waiting for them
    // as requests do. Throws VIOException (the request ended) on failure.
    VDocumentListReading(VServerSession &session, int32_t hFolder, Receiver &receiver);
};
