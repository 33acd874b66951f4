/*
 * Sends the task query from the constructor itself, then either opens the record array or ends the
 * reading, as the reply status decides.
 */
#include "vtasklistreading.h"

#include "vprotocol.h"
#include "vrequeststatus.h"
#include "vserversession.h"

VTaskListReading::VTaskListReading(VServerSession &session, const VTaskFilter &filter, Receiver &receiver,
                                   VRequestStatus &status)
    : VRecordListReading(session, VOperation::GetTasks, receiver,
                         std::make_unique<VFixedListInput>(*session.Transport(), VTaskInfo::kWireSize))
{
    Transport().Put(filter);
    Send();
    // The status precedes the array in the reply.
    session.ReadReplyStatus(status);
    if (status.Succeeded())
        BeginArray();
    else
        EndRefused();
}
