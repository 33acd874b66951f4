/*
 * Converts the cache index and its companion records between structs and archive bytes. Writing
 * goes through small append helpers that grow one byte array. Reading goes through VArchiveReader,
 * where the public reads end in one bounds-checked step that moves the position. The index parser
 * checks the type name, version and count first, then hands records to a sink one at a time and
 * checks the closing signature last. Records carry no field tags, so the order of reads and the
 * order of appends have to stay identical.
 */
#include "vcacheformat.h"

#include "vcp1251.h"

#include <QtEndian>

#include <limits>
#include <utility>

namespace {

// Fixes the byte order whatever the host's own is: 1234567890 (0x499602D2) is stored as D2 02 96
// 49.
void AppendUInt32(QByteArray &out, uint32_t value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void AppendInt32(QByteArray &out, int32_t value) { AppendUInt32(out, uint32_t(value)); }

void AppendUInt16(QByteArray &out, uint16_t value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

} // namespace

void AppendCountedString(QByteArray &out, const QString &text)
{
    // One byte per character: the text is encoded straight into its place.
    const qsizetype length = text.size();
    // 255 itself cannot use the short form, because the byte 0xFF announces a longer length. A
    // text of 254 characters starts with FE, one of 255 with FF FF 00, and one of 300 with FF 2C
    // 01.
    if (length < 255) {
        out.append(char(length));
    } else if (length < 0xFFFE) {
        out.append(char(0xFF));
        AppendUInt16(out, uint16_t(length));
    } else {
        // Lengths from 0xFFFE up need the 32-bit form, since as 16-bit values 0xFFFE marks wide
        // text and 0xFFFF announces this very form.
        out.append(char(0xFF));
        AppendUInt16(out, 0xFFFF);
        AppendUInt32(out, uint32_t(length));
    }
    const qsizetype at = out.size();
    // The array grows before data() is taken, as resizing may move the buffer. The encoder then
    // has exactly length bytes to fill.
    out.resize(at + length);
    VCp1251::FromUnicode(text, out.data() + at, length);
}

namespace {

// The handle as signed decimal text, counted.
void AppendCountedHandle(QByteArray &out, int32_t handle)
{
    // The longest text, -2147483648, has 11 characters, so the count also fits the one-byte form.
    char digits[12];
    int n = 0;
    // Negating in unsigned arithmetic keeps the smallest int32 defined: 0 - 0x80000000 gives
    // 2147483648, which a signed negation could not hold.
    uint32_t magnitude = handle < 0 ? 0u - uint32_t(handle) : uint32_t(handle);
    // Digits come out lowest first and are appended backwards below. The loop runs at least once
    // so that 0 becomes "0", and -45 is collected as 5, 4, - and stored as 03 2D 34 35.
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (handle < 0)
        digits[n++] = '-';
    out.append(char(n));
    for (int i = n - 1; i >= 0; --i)
        out.append(digits[i]);
}

// The C library's decimal conversion over Latin-1 bytes: blanks, a sign,
// digits up to the first other character; clamped to int32.
int32_t ParseHandleBytes(const char *text, qsizetype size)
{
    qsizetype i = 0;
    while (i < size && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' || text[i] == '\v'
                        || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < size && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < size && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Holding the value at 2^40 keeps the next multiplication by ten well inside int64 however
        // many digits follow, and is still far enough out for the final clamp to reach the int32
        // limit.
        if (value > int64_t(1) << 40)
            value = int64_t(1) << 40;
    }
    return ClampToInt32(negative ? -value : value);
}

// UTF-16 little-endian bytes of a wide counted string as text.
QString WideText(const char *bytes, qsizetype size)
{
    // The size is even here, because ReadCountedBytes doubles the character count of wide text.
    // The loop fills every character of the uninitialised string.
    const qsizetype length = size / 2;
    QString text(length, Qt::Uninitialized);
    for (qsizetype i = 0; i < length; ++i)
        text[i] = QChar(qFromLittleEndian<uint16_t>(bytes + 2 * i));
    return text;
}

} // namespace

bool VArchiveReader::ReadBytes(qsizetype count, const char **bytes)
{
    // The count is compared with what remains, not added to the position, so a huge length cannot
    // overflow the sum. Once m_failed is set, later reads stop here too, and the position stays
    // where the failure happened.
    if (m_failed || count < 0 || count > Remaining()) {
        m_failed = true;
        return false;
    }
    *bytes = m_data.constData() + m_pos;
    m_pos += count;
    return true;
}

bool VArchiveReader::ReadUInt32(uint32_t &value)
{
    const char *bytes = nullptr;
    if (!ReadBytes(4, &bytes))
        return false;
    value = qFromLittleEndian<uint32_t>(bytes);
    return true;
}

bool VArchiveReader::ReadInt32(int32_t &value)
{
    uint32_t raw = 0;
    if (!ReadUInt32(raw))
        return false;
    value = int32_t(raw);
    return true;
}

// Sets wide but never clears it, so the caller passes it in as false. The bytes FF FE FF 03 give
// length 3 with wide set: the marker is read first, then the call repeats for the real length.
// That repeat happens at most once.
bool VArchiveReader::ReadLength(uint32_t &length, bool &wide)
{
    const char *bytes = nullptr;
    if (!ReadBytes(1, &bytes))
        return false;
    const uint8_t first = uint8_t(bytes[0]);
    if (first < 0xFF) {
        length = first;
        return true;
    }
    if (!ReadBytes(2, &bytes))
        return false;
    const uint16_t second = qFromLittleEndian<uint16_t>(bytes);
    if (second == 0xFFFE) {
        // Only one marker may precede a length.
        if (wide) {
            m_failed = true;
            return false;
        }
        wide = true;
        return ReadLength(length, wide);
    }
    if (second < 0xFFFF) {
        length = second;
        return true;
    }
    return ReadUInt32(length);
}

// The returned pointer leads into the array given to the reader, so it is good only while that
// array lives unchanged. Nothing is copied, and size counts bytes: a wide text of 3 characters
// gives 6.
bool VArchiveReader::ReadCountedBytes(const char **bytes, qsizetype &size, bool &wide)
{
    uint32_t length = 0;
    wide = false;
    if (!ReadLength(length, wide))
        return false;
    size = wide ? qsizetype(length) * 2 : qsizetype(length);
    return ReadBytes(size, bytes);
}

bool VArchiveReader::ReadCountedString(QString &text)
{
    const char *bytes = nullptr;
    qsizetype size = 0;
    bool wide = false;
    if (!ReadCountedBytes(&bytes, size, wide))
        return false;
    if (wide) {
        text = WideText(bytes, size);
    } else {
        text = VCp1251::ToUnicode(bytes, size);
    }
    return true;
}

bool VArchiveReader::ReadCountedHandle(int32_t &handle)
{
    const char *bytes = nullptr;
    qsizetype size = 0;
    bool wide = false;
    if (!ReadCountedBytes(&bytes, size, wide))
        return false;
    if (wide) {
        handle = ParseCacheHandleText(WideText(bytes, size));
    } else {
        // Blanks, signs and digits are the same bytes in Windows-1251.
        handle = ParseHandleBytes(bytes, size);
    }
    return true;
}

int32_t ClampToInt32(int64_t value)
{
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

QString CacheHandleText(int32_t handle) { return QString::number(handle); }

int32_t ParseCacheHandleText(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r'
                               || text[i] == u'\v' || text[i] == u'\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > int64_t(1) << 40)
            value = int64_t(1) << 40; // far beyond int32 either way; stops the growth
    }
    return ClampToInt32(negative ? -value : value);
}

// Returns at the first problem, which may come after some records have already reached the sink.
// The version is filled as soon as it is read, so the caller has it even when a later step fails.
VCacheIndexParse ParseCacheIndex(const QByteArray &data, VCacheIndexSink &sink, QString &version, QString &error)
{
    version.clear();
    error.clear();
    VArchiveReader in(data);
    const auto fail = [&](const char *text) {
        error = QString::fromLatin1(text);
        return VCacheIndexParse::Failed;
    };

    QString typeName;
    if (!in.ReadCountedString(typeName))
        return fail("Unexpected end of file");
    if (typeName != QLatin1String(kCacheIndexTypeName))
        return fail("Unknown file type - incorrect description !");
    if (!in.ReadCountedString(version))
        return fail("Unexpected end of file");
    // The version as a number lets the later checks ask for "this layout or newer", as each layout
    // from 2.0 on only adds fields at the end of a record.
    int layout = 0;
    if (version == QLatin1String("v1.0"))
        layout = 10;
    else if (version == QLatin1String("v2.0"))
        layout = 20;
    else if (version == QLatin1String("v2.1"))
        layout = 21;
    else if (version == QLatin1String("v3.0"))
        layout = 30;
    else {
        error = version;
        return VCacheIndexParse::UnknownVersion;
    }

    uint32_t count = 0;
    if (!in.ReadUInt32(count))
        return fail("Unexpected end of file");
    // Each entry takes at least a one-byte text and four integers, so a
    // count the remaining bytes cannot hold is refused before anything grows.
    if (uint64_t(count) * 10 > uint64_t(in.Remaining()))
        return fail("Unexpected end of file");
    sink.Begin(count);
    VCacheIndexRecord record;
    for (uint32_t i = 0; i < count; ++i) {
        // A fresh record each time, because the sink may have moved the last one away and because
        // fields an older layout lacks must hold their defaults, such as a reference count of 1.
        record = VCacheIndexRecord();
        uint32_t forEdit = 0;
        bool ok = in.ReadCountedHandle(record.hDoc) && in.ReadInt32(record.edition)
                  && in.ReadCountedString(record.shortPath);
        // Only v1.0 has a second text after the path. It is stepped over to bring the reader to
        // the next field.
        if (ok && layout == 10) {
            const char *discarded = nullptr;
            qsizetype size = 0;
            bool wide = false;
            ok = in.ReadCountedBytes(&discarded, size, wide);
        }
        ok = ok && in.ReadUInt32(forEdit);
        if (ok && layout >= 20) {
            ok = in.ReadInt32(record.lastAccess) && in.ReadInt32(record.referenceCount);
            record.hasAccess = true;
        }
        if (ok && layout >= 21)
            ok = in.ReadInt32(record.pinned);
        if (ok && layout >= 30) {
            int32_t crc = 0;
            ok = in.ReadInt32(record.localModificationDate) && in.ReadInt32(record.version) && in.ReadInt32(crc)
                 && in.ReadInt32(record.manTime);
            record.crc = uint32_t(crc);
        }
        // A record cut short is dropped here and never reaches the sink.
        if (!ok)
            return fail("Unexpected end of file");
        record.forEdit = int32_t(forEdit);
        sink.Add(record);
    }
    // Being read straight after the last record, the signature also shows that the records ended
    // where the count said they would.
    uint32_t signature = 0;
    if (!in.ReadUInt32(signature))
        return fail("Unexpected end of file");
    if (signature != kCacheIndexSignature)
        return fail("Bad signature");
    return VCacheIndexParse::Ok;
}

// Collects the records through a local sink. Whatever was gathered before a failure is cleared, so
// the caller gets either the whole index or an empty list.
VCacheIndexParse ParseCacheIndex(const QByteArray &data, QList<VCacheIndexRecord> &records, QString &version,
                                 QString &error)
{
    struct ListSink : VCacheIndexSink
    {
        explicit ListSink(QList<VCacheIndexRecord> &list) : records(list) {}
        // The parser has already checked the count against the bytes present, which bounds this
        // reservation.
        void Begin(uint32_t count) override { records.reserve(qsizetype(count)); }
        void Add(VCacheIndexRecord &record) override { records.append(std::move(record)); }
        QList<VCacheIndexRecord> &records;
    };
    records.clear();
    ListSink sink(records);
    const VCacheIndexParse result = ParseCacheIndex(data, sink, version, error);
    if (result != VCacheIndexParse::Ok)
        records.clear();
    return result;
}

// Writes the fields in the order the parser reads them for v3.0. Records that came from an older
// index are written in full, with defaults in the fields they lacked; hasAccess itself is not
// stored.
QByteArray SerializeCacheIndex(const QList<VCacheIndexRecord> &records)
{
    QByteArray out;
    // Only an estimate to save reallocations: header, count and signature take 30 bytes, and the
    // nine integers of a record 36, leaving 28 for the handle and path.
    out.reserve(32 + records.size() * 64);
    AppendCountedString(out, QLatin1String(kCacheIndexTypeName));
    AppendCountedString(out, QLatin1String(kCacheIndexVersion));
    AppendUInt32(out, uint32_t(records.size()));
    for (const VCacheIndexRecord &record : records) {
        AppendCountedHandle(out, record.hDoc);
        AppendInt32(out, record.edition);
        AppendCountedString(out, record.shortPath);
        AppendUInt32(out, uint32_t(record.forEdit));
        AppendInt32(out, record.lastAccess);
        AppendInt32(out, record.referenceCount);
        AppendInt32(out, record.pinned);
        AppendInt32(out, record.localModificationDate);
        AppendInt32(out, record.version);
        AppendInt32(out, int32_t(record.crc));
        AppendInt32(out, record.manTime);
    }
    AppendUInt32(out, kCacheIndexSignature);
    return out;
}

bool ParseCacheCompanion(const QByteArray &data, VCacheCompanion &companion)
{
    VArchiveReader in(data);
    QString handleText;
    int32_t crc = 0;
    // Fields are gathered in a local record and assigned at the end, so a companion cut short
    // leaves the caller's record as it was.
    VCacheCompanion read;
    if (!(in.ReadCountedString(handleText) && in.ReadInt32(read.edition) && in.ReadInt32(read.forEdit)
          && in.ReadInt32(read.localModificationDate) && in.ReadInt32(read.version) && in.ReadInt32(crc)
          && in.ReadInt32(read.manTime)))
        return false;
    read.hDoc = ParseCacheHandleText(handleText);
    read.crc = uint32_t(crc);
    companion = read;
    return true;
}

// The field order mirrors ParseCacheCompanion. Handle 45 gives 27 bytes: a length byte, two digits
// and six integers.
QByteArray SerializeCacheCompanion(const VCacheCompanion &companion)
{
    QByteArray out;
    AppendCountedHandle(out, companion.hDoc);
    AppendInt32(out, companion.edition);
    AppendInt32(out, companion.forEdit);
    AppendInt32(out, companion.localModificationDate);
    AppendInt32(out, companion.version);
    AppendInt32(out, int32_t(companion.crc));
    AppendInt32(out, companion.manTime);
    return out;
}
