#pragma once

#include "vservertime.h"
#include "vurl.h"

#include <QString>

#include <cstdint>

class VByteBuffer;
class VIO;

// The signature information of a document: who signed, when, and the
// resolution text. Meaningless for a document whose flags say it is not
// signed. On the wire: int32, the 16 time bytes, string.
class VDocumentState
{
public:
    VDocumentState() = default;
    VDocumentState(int32_t signerId, const VServerTime &time, const QString &text)
        : m_signerId(signerId), m_time(time), m_text(text)
    {
    }

    int32_t GetSignerId() const { return m_signerId; }
    void SetSignerId(int32_t id) { m_signerId = id; }
    const VServerTime &GetTime() const { return m_time; }
    void SetTime(const VServerTime &time) { m_time = time; }
    const QString &GetText() const { return m_text; }
    void SetText(const QString &text) { m_text = text; }

    int32_t Put(VIO &io) const;
    // Unchanged on failure.
    int32_t Get(VIO &io);

    bool operator==(const VDocumentState &) const = default;

private:
    int32_t m_signerId = 0;
    VServerTime m_time;
    QString m_text;
};

// A resolution (approval) on a document. Packed: the document's 64-byte
// reference, the text as a string, the 16 date bytes, the 64-byte reference
// of the user who gave it. A single one travels as a blob; the approvals of a
// document as a packed array.
class VResolution
{
public:
    static constexpr bool kPacked = true;

    VResolution() = default;

    const VURL &GetDocument() const { return m_document; }
    void SetDocument(const VURL &document) { m_document = document; }
    const QString &GetText() const { return m_text; }
    void SetText(const QString &text) { m_text = text; }
    const VServerTime &GetDate() const { return m_date; }
    void SetDate(const VServerTime &date) { m_date = date; }
    // "U" and the user id.
    const VURL &GetUser() const { return m_user; }
    void SetUser(const VURL &user) { m_user = user; }

    void Pack(VByteBuffer &buffer) const;
    bool Unpack(VByteBuffer &buffer);
    int32_t Put(VIO &io) const;
    // Unchanged on failure; bytes after the last field are ignored.
    int32_t Get(VIO &io);

    bool operator==(const VResolution &) const = default;

private:
    VURL m_document;
    QString m_text;
    VServerTime m_date;
    VURL m_user;
};
