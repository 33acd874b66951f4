// Assignment requests of VServerConnection.

#include "vserverconnection.h"

#include "vservererror.h"

#include "vbytebuffer.h"
#include "vnetio.h"
#include "vtaskinfo.h"
#include "vurl.h"

namespace {

// The query record of an assignment list, field by field: integers, texts
// of 255 bytes, a 64-byte document reference and times.
VArchiveTaskFilter DecodeFilter(const VTaskFilter &record)
{
    VByteBuffer bytes;
    bytes.Put(record.Bytes().data(), VTaskFilter::kWireSize);
    const auto text = [&](int32_t offset, int32_t size) {
        bytes.SetPosition(offset);
        QString value;
        bytes.GetFixedText(value, size);
        return value.trimmed();
    };
    const auto time = [&](int32_t offset) {
        bytes.SetPosition(offset);
        VServerTime value;
        value.Read(bytes);
        return value.GetUtcTime();
    };
    VArchiveTaskFilter filter;
    filter.id = record.GetInt32(0);
    filter.content = text(4, 255);
    filter.directive = text(259, 255);
    filter.authorId = record.GetInt32(514);
    filter.createdFrom = time(518);
    filter.createdTo = time(534);
    filter.startFrom = time(550);
    filter.startTo = time(566);
    filter.executorId = record.GetInt32(582);
    filter.deadlineFrom = time(586);
    filter.deadlineTo = time(602);
    const VURL document(text(618, 64));
    if (document.IsSet() && !document.GetDocument(filter.documentId))
        filter.documentId = -1; // a reference to something else: no assignment matches
    filter.reporterId = record.GetInt32(682);
    filter.doneFrom = time(686);
    filter.doneTo = time(702);
    filter.controllerId = record.GetInt32(718);
    filter.offControlFrom = time(722);
    filter.offControlTo = time(738);
    filter.remarks = text(754, 255);
    filter.flags = record.GetInt32(1013);
    return filter;
}

int32_t TaskOf(const VURL &reference)
{
    VTaskId id;
    if (!reference.GetTask(id) || !id.IsSet())
        throw VServerError::Missing();
    return id.GetId();
}

} // namespace

void VServerConnection::DeleteTask()
{
    VURL reference;
    m_io.Get(reference);
    Answer([&] {
        RequireLogin();
        m_archive->DeleteTask(TaskOf(reference), m_caller);
        ReplyOk();
    });
}

void VServerConnection::CreateTask()
{
    VArchiveTask task;
    m_io.Get(task.info);
    task.text = ReadString();
    task.report = ReadString();
    Answer([&] {
        RequireLogin();
        m_archive->StoreTask(task, m_caller);
        ReplyOk();
    });
}

void VServerConnection::GetTasks()
{
    VTaskFilter filter;
    m_io.Get(filter);
    Answer([&] {
        RequireLogin();
        // The records go out as stored, the bytes an array of VTaskInfo
        // makes: the count, then the records one after another, sent as
        // they are read.
        m_archive->TaskRecords(
            DecodeFilter(filter), m_caller,
            [&](int32_t count) {
                ReplyOk();
                m_io.Put(count);
                // The client starts on the first records while the rest
                // are read.
                m_io.Flush();
            },
            [&](QByteArrayView records) { m_io.PutBytes(records.data(), static_cast<int32_t>(records.size())); });
    });
}

void VServerConnection::GetTask()
{
    VURL reference;
    m_io.Get(reference);
    Answer([&] {
        RequireLogin();
        const VArchiveTask task = m_archive->Task(TaskOf(reference), m_caller);
        ReplyOk();
        m_io.Put(task.info);
        m_io.PutString(task.text);
        m_io.PutString(task.report);
    });
}
