/*
 * Appends the folder handle to the request its base constructor opened, before BeginArray sends it
 * and reads the count.
 */
#include "vdocumentlistreading.h"

#include "vprotocol.h"
#include "vserversession.h"

VDocumentListReading::VDocumentListReading(VServerSession &session, int32_t hFolder, Receiver &receiver)
    : VRecordListReading(session, VOperation::GetFolderDocumentList, receiver,
                         std::make_unique<VPackedListInput>(*session.Transport()))
{
    Transport().Put(hFolder);
    BeginArray();
}
