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

    int32_t Count() const { return m_input.Count(); }
    // Records handed to the receiver so far.
    int32_t Received() const { return m_input.Unpacked(); }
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
    VListReading(VServerSession &session, int32_t operation, Receiver &receiver);
    VIO &Transport() const { return m_io; }
    VArrayInput &Input() { return m_input; }
    // Sends the request, then waits for the array's start and reads it, as
    // requests wait. Throws VIOException (the request ended) on failure.
    void Send();
    void BeginPacked();
    void BeginFixed(int32_t recordSize);
    // The server refused the request: no array follows, the list is at its
    // end with no records.
    void EndRefused();
    // Makes an error the stream returned (its throw flag off) an exception.
    void Check(int32_t code);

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
    VArrayInput m_input;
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

// A list whose records are of one type.
template <class Record>
class VRecordListReading : public VListReading
{
public:
    using Receiver = VRecordReceiver<Record>;

protected:
    VRecordListReading(VServerSession &session, int32_t operation, Receiver &receiver)
        : VListReading(session, operation, receiver)
        , m_records(receiver)
    {
    }

private:
    int32_t HandOverNext() override
    {
        Record *record = m_records.NextRecord();
        if (!record)
            return -1;
        const int32_t got = Input().Next(*record);
        if (got == 0)
            return 0;
        Check(got == 1 ? 0 : got);
        m_records.RecordRead();
        return 1;
    }

    Receiver &m_records;
};
