#include "vdocumentlistreading.h"

#include "vprotocol.h"

VDocumentListReading::VDocumentListReading(VServerSession &session, int32_t hFolder, Receiver &receiver)
    : VRecordListReading(session, VOperation::GetFolderDocumentList, receiver)
{
    Transport().Put(hFolder);
    BeginPacked();
}
