#pragma once

#include "vio.h"

#include <cstdint>
#include <memory>

class QSocketNotifier;
class QTimer;
class VIOException;
class VNetIO;
class VServerRequest;
class VServerSession;

// The bytes of a list's array as they arrive: the number of records, the
// bytes read and kept until a record is whole, and what is left on the wire.
// Errors follow the stream's throw flag.
class VListInput
{
public:
    virtual ~VListInput() = default;
    // Reads how the array begins (with its number of records).
    virtual int32_t Begin() = 0;
    virtual int32_t Count() const = 0;
    virtual int32_t Unpacked() const = 0;
    bool AllUnpacked() const { return Unpacked() >= Count(); }
    // Bytes of the array still on their way.
    virtual int32_t BytesLeft() const = 0;
    // Reads n more bytes (at most BytesLeft()).
    virtual int32_t Read(int32_t n) = 0;
    // Reads what is left and drops it, so the stream stays in step.
    virtual int32_t Drain() = 0;
    // Drops what is kept; Skip then reads n more bytes and drops them too.
    virtual void DropKept() = 0;
    virtual int32_t Skip(int32_t n) = 0;
};

// A packed array (what GetArray reads for packed records).
class VPackedListInput : public VListInput
{
public:
    explicit VPackedListInput(VIO &io) : m_input(io) {}
    int32_t Begin() override { return m_input.Begin(); }
    int32_t Count() const override { return m_input.Count(); }
    int32_t Unpacked() const override { return m_input.Unpacked(); }
    int32_t BytesLeft() const override { return m_input.BytesLeft(); }
    int32_t Read(int32_t n) override { return m_input.Read(n); }
    int32_t Drain() override { return m_input.Drain(); }
    void DropKept() override { m_input.DropKept(); }
    int32_t Skip(int32_t n) override { return m_input.Skip(n); }
    template <VPackedRecord T>
    int32_t Next(T &record)
    {
        return m_input.Next(record);
    }

private:
    VPackedArrayInput m_input;
};

// An array of fixed records (what GetArray reads for them): the int32 count,
// then each record's kWireSize bytes.
class VFixedListInput : public VListInput
{
public:
    VFixedListInput(VIO &io, int32_t recordSize) : m_io(io), m_recordSize(recordSize) {}
    int32_t Begin() override;
    int32_t Count() const override { return m_count; }
    int32_t Unpacked() const override { return m_unpacked; }
    int32_t BytesLeft() const override { return m_left; }
    int32_t Read(int32_t n) override;
    int32_t Drain() override;
    void DropKept() override { m_buffer.SetSize(0); }
    int32_t Skip(int32_t n) override;
    // 1 when the next record was whole and read, 0 when its bytes are not
    // all in, else the error code of a malformed one.
    template <VFixedRecord T>
    int32_t Next(T &record)
    {
        if (AllUnpacked() || m_buffer.Remaining() < T::kWireSize)
            return m_left > 0 || AllUnpacked() ? 0 : Damaged();
        if (!record.Read(m_buffer))
            return Damaged();
        ++m_unpacked;
        return 1;
    }

private:
    int32_t Damaged();

    VIO &m_io;
    const int32_t m_recordSize;
    VByteBuffer m_buffer;
    int32_t m_left = 0;
    int32_t m_count = 0;
    int32_t m_unpacked = 0;
};

// A list the server answers as one array, taken as it arrives.
//
// The request is made as every request is, and the session stays busy until
// the list is read to its end: a request made meanwhile waits, and as its
// wait keeps events flowing, the list goes on arriving under it. The first
// records are read while the caller waits (ReadRecords); the rest may then
// come from the event loop as its bytes arrive (Continue), a short turn at a
// time, so that the program keeps taking input while a long list fills.
//
// Records are unpacked straight into objects the receiver owns. Each kind of
// list (VDocumentListReading, VTaskListReading) makes its request and says
// how its array begins; the reading does the rest.
class VListReading
{
public:
    class Receiver
    {
    public:
        virtual ~Receiver() = default;
        // A turn of reading from the event loop ended and the list goes on.
        virtual void RecordsArrived() {}
        // The list read from the event loop ended and the session is free
        // again; failure: the connection broke (the request host hears of it
        // right after). The receiver may delete the reading here.
        virtual void ListEnded(const VIOException *failure) = 0;
    };

    // A turn of reading from the event loop takes about this long at most.
    static constexpr int kTurnMs = 8;

    // A list not read to its end yet is read and dropped first, waiting for
    // it, so the session's stream stays in step; a failure then closes the
    // connection, as the next request could not read its answer.
    virtual ~VListReading();
    VListReading(const VListReading &) = delete;
    VListReading &operator=(const VListReading &) = delete;

    int32_t Count() const { return m_input->Count(); }
    // Records handed to the receiver so far.
    int32_t Received() const { return m_input->Unpacked(); }
    // The list is read to its end and the session free.
    bool AtEnd() const { return !m_request; }

    // Reads, waiting for the bytes, until n more records were handed over or
    // the list is at its end (or dropped). Throws VIOException on failure.
    void ReadRecords(int32_t n);
    // The rest comes from the event loop; the receiver hears of each turn
    // and of the end. Without a network connection (a stream in memory) the
    // rest is read at once and ListEnded called before this returns.
    void Continue();

protected:
    // Starts the request of operation; the kind's constructor then puts its
    // values and begins the array, or ends the request the server refused.
    VListReading(VServerSession &session, int32_t operation, Receiver &receiver, std::unique_ptr<VListInput> input);
    VIO &Transport() const { return m_io; }
    // Sends the request, then waits for the array's start and reads it, as
    // requests wait. Throws VIOException (the request ended) on failure.
    void Send();
    void BeginArray();
    // The server refused the request: no array follows, the list is at its
    // end with no records.
    void EndRefused();
    // Makes an error the stream returned (its throw flag off) an exception.
    void Check(int32_t code);
    VListInput &ListInput() { return *m_input; }

private:
    // Unpacks the next record into the receiver's object when its bytes are
    // in and hands it over: 1 handed over, 0 it waits for bytes, -1 the
    // receiver wants no more.
    virtual int32_t HandOverNext() = 0;
    // Hands over the records whose bytes are in, at most max; false when the
    // receiver wants no more.
    bool HandOver(int32_t max);
    // Reads what has arrived. With nothing at hand: No returns 0, Look
    // reads a closed connection's failure (or the rest of a cipher block)
    // when the descriptor shows one, ForData waits for bytes up to the read
    // time-out. Returns the bytes read.
    enum class Wait { No, Look, ForData };
    int32_t ReadArrived(Wait wait);
    // Ends the request when every byte of the list is in and unpacked (or
    // dropped); true when it did.
    bool EndWhenDone();
    // A turn of reading from the event loop; fromDescriptor: the connection
    // has something to read (or was closed).
    void OnReadable(bool fromDescriptor);
    void QueueTurn();
    void OnSilence();
    void StopWatching();
    void Fail(const VIOException &failure);

    VServerSession &m_session;
    VIO &m_io;
    VNetIO *m_net = nullptr;
    Receiver &m_receiver;
    std::unique_ptr<VServerRequest> m_request;
    std::unique_ptr<VListInput> m_input;
    bool m_dropping = false;
    bool m_inTurn = false;
    QSocketNotifier *m_notifier = nullptr; // set while reading from the event loop
    QTimer *m_silence = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The receiver of a list of Record.
template <class Record>
class VRecordReceiver : public VListReading::Receiver
{
public:
    // The record the next one is unpacked into. It stays the receiver's and
    // is asked for again, unchanged, until RecordRead. Null: the rest of the
    // list is read and dropped.
    virtual Record *NextRecord() = 0;
    // The record last given is complete.
    virtual void RecordRead() = 0;
};

// A list whose records are of one type, in an array of the form Input reads.
template <class Record, class Input>
class VRecordListReading : public VListReading
{
public:
    using Receiver = VRecordReceiver<Record>;

protected:
    VRecordListReading(VServerSession &session, int32_t operation, Receiver &receiver, std::unique_ptr<Input> input)
        : VListReading(session, operation, receiver, std::move(input))
        , m_records(receiver)
    {
    }

private:
    int32_t HandOverNext() override
    {
        Record *record = m_records.NextRecord();
        if (!record)
            return -1;
        const int32_t got = static_cast<Input &>(ListInput()).Next(*record);
        if (got == 0)
            return 0;
        Check(got == 1 ? 0 : got);
        m_records.RecordRead();
        return 1;
    }

    Receiver &m_records;
};
