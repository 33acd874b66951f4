// Assignments of VServerSession.

#include "vserversession.h"

#include "vio.h"
#include "vserverrequest.h"
#include "vtaskinfo.h"

// Creates, lists, reads and deletes assignments on the server. An assignment is named by its VURL
// for GetTask and DeleteTask, while GetTasks selects by a filter and returns the VTaskInfo records
// without the long texts. Those texts, text and report, travel as separate strings after the
// record, in CreateTask and GetTask alike.
bool VServerSession::DeleteTask(const VURL &task, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::DeleteTask);
    m_transport->Put(task);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::CreateTask(VTaskInfo &task, const QString &text, const QString &report, VRequestStatus &status)
{
    // Stamped before the record is put, so this time travels with it. The caller's task is changed
    // even if the request then fails.
    task.SetStoreTime(VServerTime::Now());
    VServerRequest request(*this, *m_transport, VOperation::CreateTask);
    m_transport->Put(task);
    m_transport->PutString(text);
    m_transport->PutString(report);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::GetTasks(const VTaskFilter &filter, QList<VTaskInfo> &tasks, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetTasks);
    m_transport->Put(filter);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->GetArray(tasks);
    return status.Succeeded();
}

bool VServerSession::GetTask(const VURL &task, VTaskInfo &info, QString &text, QString &report,
                             VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetTask);
    m_transport->Put(task);
    ReadReplyStatus(status);
    if (status.Succeeded()) {
        m_transport->Get(info);
        m_transport->GetString(text);
        m_transport->GetString(report);
    }
    return status.Succeeded();
}
