#pragma once

#include "vservertime.h"
#include "vurl.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class QIODevice;
class VIO;

// A short message between users of the archive: text, importance and
// optionally the object it is about. Travels on the wire in one field order
// and is kept in the local message file (Messages.dat) in another.
class VMessage
{
public:
    // Magic words of the message file's records, little-endian ("MSGi" ...).
    static constexpr int32_t kMagicReceived = 0x6947534D;
    static constexpr int32_t kMagicSent = 0x6F47534D;
    static constexpr int32_t kMagicDeleted = 0x6447534D;
    // Size of a file record with an empty reference and an empty text.
    static constexpr int32_t kFileRecordHeader = 40;
    // Bounds on the two lengths of a file record. The format has none; no
    // record we write exceeds them, and a reader refuses anything larger.
    static constexpr int32_t kMaxFileReferenceBytes = 4096;
    static constexpr int32_t kMaxFileTextBytes = 16 * 1024 * 1024;

    enum Importance : int32_t { Ordinary = 0, Important = 1 };

    // The time is the local clock's, unconverted.
    VMessage();
    // A message with no time at all, for a record about to be read: asking
    // the clock costs more than reading a record.
    static VMessage Blank() { return VMessage(NoClock{}); }

    static bool IsFileMagic(int32_t magic);
    // "Важное" / "Обычное".
    static QString ImportanceText(int32_t important);

    int32_t GetSenderId() const { return m_senderId; }
    void SetSenderId(int32_t id) { m_senderId = id; }
    int32_t GetRecipientId() const { return m_recipientId; }
    void SetRecipientId(int32_t id) { m_recipientId = id; }
    const VServerTime &GetTime() const { return m_time; }
    void SetTime(const VServerTime &time) { m_time = time; }
    // The local clock's fields, as a new message has them.
    void SetTimeNow() { m_time.SetLocalClockFields(); }
    int32_t GetImportant() const { return m_important; }
    void SetImportant(int32_t important) { m_important = important; }
    const VURL &GetObject() const { return m_object; }
    void SetObject(const VURL &object) { m_object = object; }
    const QString &GetText() const { return m_text; }
    // A null text leaves the text as it was.
    void SetText(const QString &text);

    // Wire form: sender, recipient, the 16 time bytes, the text as a string,
    // the importance, the 64-byte reference. A time whose year is 0 is sent
    // as the local clock's time, and is replaced by it when read.
    int32_t Put(VIO &io) const;
    int32_t Get(VIO &io);

    // One record of the message file at the device's position (the caller
    // opens the file and moves to its end). The text is trimmed first and
    // the message keeps the trimmed text. False on a device error or a text
    // beyond the bound; what was written stays.
    bool WriteToFile(QIODevice &file, int32_t magic);
    // The record at the device's position. False unless a whole record with
    // one of the three magics was read; lengths the file cannot supply, or
    // beyond the bounds, make the record unreadable without allocating.
    bool ReadFromFile(QIODevice &file, int32_t &magic);
    // Overwrites the magic of the record at position with the deleted one;
    // false, changing nothing, when no record starts there.
    static bool MarkDeletedInFile(QIODevice &file, qint64 position);

    bool operator==(const VMessage &) const = default;

private:
    friend class VMessageFileReader;
    struct NoClock
    {
    };
    explicit VMessage(NoClock) {}
    // The record whose fixed part (kFileRecordHeader bytes less the text
    // length) and reference are at data, the text at text.
    void TakeFileRecord(const char *data, int32_t referenceLength, const char *text, int32_t textLength);

    int32_t m_senderId = 0;
    int32_t m_recipientId = 0;
    VServerTime m_time;
    int32_t m_important = Ordinary;
    VURL m_object;
    QString m_text;
};
// Lists of messages grow by moving their bytes: a long message file is read
// into one list.
Q_DECLARE_TYPEINFO(VMessage, Q_RELOCATABLE_TYPE);

// Reads the records of a message file one after another from its start,
// through a buffer of its own: one read of the file per many records instead
// of several per record. Lengths are checked against the bounds and against
// what the file still holds before anything is allocated for them, so a
// damaged file ends the reading, as ReadFromFile would, at the first record
// that cannot be read.
class VMessageFileReader
{
public:
    explicit VMessageFileReader(QIODevice &file);

    // The next whole record; false at the end of the file or at a record
    // that cannot be read (nothing is read after that).
    bool Next(VMessage &message, int32_t &magic);
    // Where the record Next returned last starts.
    qint64 RecordPosition() const { return m_recordPosition; }
    // Where the readable records read so far end.
    qint64 ReadableEnd() const { return m_bufferPosition + m_offset; }

private:
    // At least n bytes buffered from the current offset; false when the
    // file cannot supply them.
    bool Have(qsizetype n);

    QIODevice &m_file;
    // What the file holds from its start (-1: a sequential device).
    qint64 m_size = -1;
    QByteArray m_buffer;
    qsizetype m_filled = 0;
    qsizetype m_offset = 0;
    // The file position of the buffer's first byte.
    qint64 m_bufferPosition = 0;
    qint64 m_recordPosition = -1;
    bool m_stopped = false;
};
