#pragma once

#include "vservertime.h"
#include "vurl.h"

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
    int32_t m_senderId = 0;
    int32_t m_recipientId = 0;
    VServerTime m_time;
    int32_t m_important = Ordinary;
    VURL m_object;
    QString m_text;
};
