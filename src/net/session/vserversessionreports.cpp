// Report requests of VServerSession. The client itself never sends them;
// they are kept for the programs built on the session.

#include "vserversession.h"

#include "vio.h"
#include "vreportrecords.h"
#include "vserverrequest.h"
#include "vtaskinfo.h"

// Fetches five reports, four for a period and GetReport1 for a filter that writes itself to the
// transport. The request is opened and its argument put before ReadReplyStatus; rows are read only
// after a successful status. The row type differs from report to report, so a list type must match
// its operation. Failed requests leave the caller's lists as they were.
bool VServerSession::GetReport0(const VReportPeriod &period, QList<VRegistrationRow> &rows, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetReport0);
    // This one request takes the period as its raw 36 bytes, without a length.
    m_transport->Put(period);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->GetArray(rows);
    return status.Succeeded();
}

bool VServerSession::GetReport1(const VReportFilter &filter, VDocumentRecordArray &documents,
                                QList<VTaskInfo> &tasks, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetReport1);
    filter.Put(*m_transport);
    ReadReplyStatus(status);
    if (status.Succeeded()) {
        // Two arrays follow each other in this reply. Reading the tasks first would take document
        // bytes for tasks.
        m_transport->GetArray(documents);
        m_transport->GetArray(tasks);
    }
    return status.Succeeded();
}

bool VServerSession::GetReport2(const VReportPeriod &period, QList<VDepartmentExecutionRow> &rows,
                                VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetReport2);
    // The period goes through PutBlob here and in the two reports below, not through the plain Put
    // of GetReport0; the two forms are not interchangeable.
    m_transport->PutBlob(period);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->GetArray(rows);
    return status.Succeeded();
}

bool VServerSession::GetReport3(const VReportPeriod &period, QList<VNamedFlag> &rows, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetReport3);
    m_transport->PutBlob(period);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->GetArray(rows);
    return status.Succeeded();
}

bool VServerSession::GetReport4(const VReportPeriod &period, VExecutionTable &totals, QList<VExecutionTable> &rows,
                                VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetReport4);
    m_transport->PutBlob(period);
    ReadReplyStatus(status);
    if (status.Succeeded()) {
        // One table of totals precedes the array of tables of the same type, so it is read by
        // itself and does not appear in rows.
        totals.Get(*m_transport);
        m_transport->GetArray(rows);
    }
    return status.Succeeded();
}
