#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

// The on-disk forms of the local file cache: the index FileCache.dat and the
// ".hDoc" companion written beside every cached file. Both are archives of
// counted strings and 32-bit little-endian integers. The readers take bytes
// from outside (a crash, a damaged disk, a hostile file) and never trust a
// count or a length further than the bytes that are really there.

// A count-prefixed text as the archive keeps it: a one-byte length below 255,
// else 0xFF and a 16-bit length below 0xFFFE, else 0xFF, 0xFFFF and a 32-bit
// length; the text itself in Windows-1251.
void AppendCountedString(QByteArray &out, const QString &text);

// Little-endian reader over a byte array; every read fails instead of
// running past the end, and a failed reader stays failed.
class VArchiveReader
{
public:
    explicit VArchiveReader(const QByteArray &data) : m_data(data) {}

    bool ReadUInt32(uint32_t &value);
    bool ReadInt32(int32_t &value);
    // Also accepts the 16-bit-character form (0xFF, 0xFFFE, then the length
    // in the same scheme and two bytes per character).
    bool ReadCountedString(QString &text);
    // The handle text of a key read straight into its number, as
    // ParseCacheHandleText reads it, without making a text of it first.
    bool ReadCountedHandle(int32_t &handle);
    // The bytes of a counted text where they lie; wide tells the 16-bit form.
    bool ReadCountedBytes(const char **bytes, qsizetype &size, bool &wide);

    bool Failed() const { return m_failed; }
    qsizetype Remaining() const { return m_data.size() - m_pos; }

private:
    bool ReadBytes(qsizetype count, const char **bytes);
    bool ReadLength(uint32_t &length, bool &wide);

    const QByteArray &m_data;
    qsizetype m_pos = 0;
    bool m_failed = false;
};

// Clamps a time or count to the int32 field that stores it, so a moment
// after January 2038 becomes the largest value instead of a wrapped one.
int32_t ClampToInt32(int64_t value);

// The key text of the archive: the handle in signed decimal.
QString CacheHandleText(int32_t handle);
// The C library's conversion back: blanks, a sign, digits up to the first
// other character; clamped to int32.
int32_t ParseCacheHandleText(const QString &text);

// One key and entry as the index stores them.
struct VCacheIndexRecord
{
    int32_t hDoc = 0;
    int32_t edition = 0;
    QString shortPath;
    int32_t forEdit = 0;
    bool hasAccess = false; // lastAccess and referenceCount were stored (v2.0 and later)
    int32_t lastAccess = 0;
    int32_t referenceCount = 1;
    int32_t pinned = 0;
    int32_t localModificationDate = 0;
    int32_t version = 0;
    uint32_t crc = 0;
    int32_t manTime = 0;
};

enum class VCacheIndexParse
{
    Ok,
    Failed,         // damaged: error says why
    UnknownVersion, // the version text is in error
};

inline constexpr uint32_t kCacheIndexSignature = 1234567890u;
inline constexpr char kCacheIndexTypeName[] = "LocalFileManager";
inline constexpr char kCacheIndexVersion[] = "v3.0";

// Reads the whole index; records keep the file's order (duplicates too).
VCacheIndexParse ParseCacheIndex(const QByteArray &data, QList<VCacheIndexRecord> &records, QString &version,
                                 QString &error);

// Takes the records of an index one by one as they are read. A record may be
// moved from; what a sink took before a failure is the sink's to discard.
class VCacheIndexSink
{
public:
    virtual ~VCacheIndexSink() = default;
    // The count the index announces, once, before the first record.
    virtual void Begin(uint32_t count) = 0;
    virtual void Add(VCacheIndexRecord &record) = 0;
};
VCacheIndexParse ParseCacheIndex(const QByteArray &data, VCacheIndexSink &sink, QString &version, QString &error);
// Writes the "v3.0" form.
QByteArray SerializeCacheIndex(const QList<VCacheIndexRecord> &records);

// The companion record (no header, no signature).
struct VCacheCompanion
{
    int32_t hDoc = 0;
    int32_t edition = 0;
    int32_t forEdit = 0;
    int32_t localModificationDate = 0;
    int32_t version = 0;
    uint32_t crc = 0;
    int32_t manTime = 0;
};

bool ParseCacheCompanion(const QByteArray &data, VCacheCompanion &companion);
QByteArray SerializeCacheCompanion(const VCacheCompanion &companion);
