/*
 * Builds, reads and transports object references kept as text in a zero-padded 64-byte array. The
 * builders print through Format and the number readers search through Find; no parsed numbers are
 * stored, so each reader scans the text again. Whatever changes the text clears the array first,
 * because Write sends all 64 bytes and the tail of a longer old text would travel along. The last
 * byte stays zero.
 */
#include "vurl.h"

#include "vbytebuffer.h"
#include "vcp1251.h"
#include "vtaskinfo.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

void VURL::Clear()
{
    std::memset(m_text, 0, sizeof m_text);
}

void VURL::Set(const char *text)
{
    Clear();
    if (!text)
        return;
    // strncpy adds no terminator when the text has 63 characters or more; the zero that Clear left
    // in the last byte serves as one.
    std::strncpy(m_text, text, kMaxLength);
}

void VURL::Set(const QString &text)
{
    Clear();
    VCp1251::FromUnicode(QStringView(text).left(kMaxLength), m_text, kMaxLength);
    // A zero character inside the text ends it, as it would in the field.
    const size_t length = strnlen(m_text, kMaxLength);
    std::memset(m_text + length, 0, sizeof m_text - length);
}

QString VURL::GetText() const
{
    return VCp1251::ToUnicode(m_text, static_cast<qsizetype>(strnlen(m_text, kMaxLength)));
}

// Output beyond 63 characters would be cut. The longest text built here, three letters each with
// an 11-character negative number and two hyphens between them, takes 38.
void VURL::Format(const char *format, ...)
{
    Clear();
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(m_text, sizeof m_text, format, arguments);
    va_end(arguments);
}

// Numbers are printed as the 32-bit values they are; "%ld" on the peers'
// platform is 32 bits wide.
VURL &VURL::MakeDocument(int32_t hDoc, int32_t version)
{
    if (version == 0)
        Format("%c%d", 'D', hDoc);
    else
        Format("%c%d-%c%d", 'D', hDoc, 'V', version);
    return *this;
}

VURL &VURL::MakeDocumentInFolder(int32_t hFolder, int32_t hDoc, int32_t version)
{
    if (version == 0)
        Format("%c%d-%c%d", 'P', hFolder, 'D', hDoc);
    else
        Format("%c%d-%c%d-%c%d", 'P', hFolder, 'D', hDoc, 'V', version);
    return *this;
}

VURL &VURL::MakeFolderInFolder(int32_t hParent, int32_t hFolder)
{
    Format("%c%d-%c%d", 'P', hParent, 'F', hFolder);
    return *this;
}

VURL &VURL::MakeFolder(int32_t hFolder)
{
    Format("%c%d", 'F', hFolder);
    return *this;
}

VURL &VURL::MakeUser(int32_t userId)
{
    if (userId == 0)
        Clear();
    else
        Format("%c%d", 'U', userId);
    return *this;
}

VURL &VURL::MakeGroupUser(int32_t groupId, int32_t userId)
{
    Format("%c%d-%c%d", 'G', groupId, 'U', userId);
    return *this;
}

VURL &VURL::MakeTask(const VTaskInfo &task)
{
    return MakeTask(task.GetId());
}

VURL &VURL::MakeTask(VTaskId id)
{
    Format("%c%d", 'T', id.GetId());
    return *this;
}

// In P5-D12 the search for D stops at index 3 and reads 12. A letter with no digits after it still
// counts as found and gives 0.
bool VURL::Find(char letter, int32_t &value) const
{
    const size_t length = strnlen(m_text, kMaxLength);
    const char *at = static_cast<const char *>(std::memchr(m_text, letter, length));
    if (!at)
        return false;
    const char *end = m_text + length;
    const char *p = at + 1;
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool negative = false;
    // A hyphen directly after the letter is a sign, as in D-5, while one after the digits ends the
    // number, as in D12-V3.
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // Saturates like the C library's conversion of a 32-bit long.
    int64_t number = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        number = number * 10 + (*p - '0');
        // Capping in each round keeps a long run of digits from overflowing the int64. The cap is
        // one above INT32_MAX so that -2147483648 comes out exact, while the same digits without a
        // sign are clamped to 2147483647 below.
        if (number > int64_t(INT32_MAX) + 1)
            number = int64_t(INT32_MAX) + 1;
    }
    if (negative)
        number = -number;
    value = static_cast<int32_t>(std::clamp<int64_t>(number, INT32_MIN, INT32_MAX));
    return true;
}

bool VURL::GetDocument(int32_t &hDoc) const
{
    return Find('D', hDoc);
}

bool VURL::GetFolder(int32_t &hFolder) const
{
    return Find('F', hFolder);
}

bool VURL::GetParent(int32_t &hParent) const
{
    return Find('P', hParent);
}

// The result does not tell a missing V from V0: both give version 0 and true.
bool VURL::GetVersion(int32_t &version) const
{
    if (!Find('V', version))
        version = 0;
    return true;
}

bool VURL::GetUser(int32_t &userId) const
{
    if (Find('U', userId))
        return true;
    userId = 0;
    return false;
}

bool VURL::GetGroup(int32_t &groupId) const
{
    if (Find('G', groupId))
        return true;
    groupId = 0;
    return false;
}

bool VURL::GetTask(VTaskId &id) const
{
    int32_t value = 0;
    const bool found = Find('T', value);
    id.SetId(found ? value : 0);
    return found;
}

void VURL::Write(VByteBuffer &buffer) const
{
    buffer.Put(m_text, kWireSize);
}

bool VURL::Read(VByteBuffer &buffer)
{
    // Read into a local array first, so that a failed Get leaves the old text in place.
    char field[kWireSize];
    if (!buffer.Get(field, kWireSize))
        return false;
    // A peer's field may lack its terminator or carry bytes after it; the
    // text is what comes before the first zero, within 63 characters.
    Clear();
    std::memcpy(m_text, field, strnlen(field, kMaxLength));
    return true;
}

bool VURL::operator==(const VURL &other) const
{
    return std::strncmp(m_text, other.m_text, kWireSize) == 0;
}
