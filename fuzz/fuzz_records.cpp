// Feeds arbitrary bytes to the readers of the protocol records: none may
// crash, hang, read past its input or allocate beyond the sane bound, and a
// record that was read must survive being written and read again unchanged.
//
// The first byte picks the reader (low bits) and whether the stream can tell
// how much remains (bit 7: a file can, a network peer cannot).
#include "memoryio.h"
#include "vaccessrights.h"
#include "vdocumentrecord.h"
#include "vfolderrecords.h"
#include "vmessage.h"
#include "vobjectlocation.h"
#include "vparameter.h"
#include "vreportrecords.h"
#include "vsearchquery.h"
#include "vsignaturerecords.h"
#include "vtaskinfo.h"
#include "vurl.h"
#include "vuserrecords.h"

#include <QBuffer>
#include <QList>

namespace {

// A failed check stops the process with a trap, which the fuzzer records as a crash. Unlike assert
// it still works in a build with NDEBUG.
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// A packed array read, then written and read back.
template <typename T>
void PackedArray(MemoryIO &io)
{
    QList<T> items;
    // Refused input ends the check here: only what the reader accepted has to survive the round
    // trip.
    if (io.GetArray(items) != 0)
        return;
    MemoryIO again;
    again.SetThrowOnError(0);
    Check(again.PutArray(items) == 0);
    QList<T> back;
    Check(again.GetArray(back) == 0);
    Check(back == items);
}

// A raw array read, then written and read back.
template <typename T>
void RawArray(MemoryIO &io)
{
    QList<T> items;
    // The body is the same as PackedArray's; the form the array has on the stream follows from T,
    // through the GetArray and PutArray it selects.
    if (io.GetArray(items) != 0)
        return;
    MemoryIO again;
    again.SetThrowOnError(0);
    Check(again.PutArray(items) == 0);
    QList<T> back;
    Check(again.GetArray(back) == 0);
    Check(back == items);
}

// A record with its own Put and Get.
template <typename T>
void Single(MemoryIO &io)
{
    T record;
    if (record.Get(io) != 0)
        return;
    MemoryIO again;
    again.SetThrowOnError(0);
    Check(record.Put(again) == 0);
    T back;
    Check(back.Get(again) == 0);
    Check(back == record);
}

void Url(const QByteArray &bytes)
{
    // At most 100 bytes are used. A bare pointer carries no length, so the end of the text can
    // only be told by the zero byte QByteArray keeps behind its data.
    const VURL url(bytes.left(100).constData());
    int32_t value = 0;
    VTaskId task;
    url.GetDocument(value);
    url.GetFolder(value);
    url.GetParent(value);
    url.GetVersion(value);
    url.GetUser(value);
    url.GetGroup(value);
    url.GetTask(task);
    Check(VURL(url.GetText()) == url);
}

void MessageFile(const QByteArray &bytes)
{
    // A copy of its own, because the buffer is opened for writing too and marking a message works
    // on the same bytes.
    QByteArray data = bytes;
    QBuffer file(&data);
    file.open(QIODevice::ReadWrite);
    VMessage message;
    int32_t magic = 0;
    qint64 position = 0;
    // Ends at the first read that fails, so a successful read has to move the file forward.
    // Afterwards position is the offset behind the last message read, or 0 when there was none.
    while (message.ReadFromFile(file, magic))
        position = file.pos();
    VMessage::MarkDeletedInFile(file, position);
    VMessage::MarkDeletedInFile(file, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    MemoryIO io(bytes);
    io.SetThrowOnError(0);
    io.SetBoundKnown((selector & 0x80) != 0);

    // Six bits pick the reader and bit 6 is ignored: 0x83 runs reader 3 with the bound known, 0x43
    // the same reader without it. Values 35 to 63 do nothing. Renumbering a case changes what
    // inputs already collected test.
    switch (selector & 0x3F) {
    case 0: {
        VDocumentRecord record;
        if (record.Get(io) == 0) {
            MemoryIO again;
            Check(record.Put(again) == 0);
            VDocumentRecord back;
            Check(back.Get(again) == 0 && back == record);
        }
        break;
    }
    case 1: PackedArray<VDocumentRecord>(io); break;
    case 2: Single<VAccessRights>(io); break;
    case 3: {
        VAccessRights rights;
        int32_t bit = 0;
        // The bit comes out of the stream too, so PutRight gets whatever number GetRight accepted;
        // what it writes is not read back.
        if (rights.GetRight(io, bit) == 0) {
            MemoryIO again;
            Check(rights.PutRight(again, bit) == 0);
        }
        break;
    }
    case 4: Single<VNameList>(io); break;
    case 5: Single<VFolderRightsList>(io); break;
    case 6: Single<VParameterList>(io); break;
    case 7: {
        VMessage message;
        // A fixed time rather than the clock, so the same input takes the same path on each run.
        message.SetTime(VServerTime::FromFields(2024, 1, 1, 0, 0, 0));
        message.Get(io);
        break;
    }
    // Works on the bytes themselves, as case 34 does, so io and bit 7 play no part.
    case 8: MessageFile(bytes); break;
    case 9: Single<VResolution>(io); break;
    case 10: PackedArray<VResolution>(io); break;
    case 11: Single<VSearchQuery>(io); break;
    case 12: Single<VDocumentState>(io); break;
    case 13: Single<VNamedHandle>(io); break;
    case 14: Single<VReportFilter>(io); break;
    case 15: PackedArray<VRegistrationRow>(io); break;
    case 16: PackedArray<VDepartmentExecutionRow>(io); break;
    case 17: PackedArray<VNamedFlag>(io); break;
    case 18: PackedArray<VExecutionTable>(io); break;
    case 19: {
        VReportPeriod period;
        period.GetBlob(io);
        break;
    }
    case 20: RawArray<VTaskInfo>(io); break;
    case 21: RawArray<VFolderRecord>(io); break;
    case 22: RawArray<VUserListEntry>(io); break;
    case 23: RawArray<VConnectedUser>(io); break;
    case 24: RawArray<VLogRecord>(io); break;
    case 25: RawArray<VVersionRecord>(io); break;
    case 26: RawArray<VCompoundLink>(io); break;
    case 27: RawArray<VUserInfo>(io); break;
    case 28: RawArray<VDocumentStatistics>(io); break;
    case 29: RawArray<VTakeRecord>(io); break;
    case 30: RawArray<VServerInfoRecord>(io); break;
    case 31: RawArray<VTaskFilter>(io); break;
    case 32: RawArray<VURL>(io); break;
    case 33: RawArray<VServerTime>(io); break;
    case 34: Url(bytes); break;
    default: break;
    }
    return 0;
}
