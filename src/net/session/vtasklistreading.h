#pragma once

#include "vlistreading.h"
#include "vtaskinfo.h"

class VRequestStatus;

// The assignments a query finds (operation 1003) taken as they arrive, with
// the bytes on the wire those of VServerSession::GetTasks.
class VTaskListReading : public VRecordListReading<VTaskInfo, VFixedListInput>
{
public:
    // Sends the query and reads the status and the number of records,
    // waiting for them as requests do. A refusal leaves its text in status
    // and the reading at its end without records. Throws VIOException (the
    // request ended) on failure.
    VTaskListReading(VServerSession &session, const VTaskFilter &filter, Receiver &receiver, VRequestStatus &status);
};
