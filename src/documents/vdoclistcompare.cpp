#include "vdoclistcompare.h"

#include "vcp1251.h"
#include "vdocumentrecord.h"
#include "vfolderrecords.h"

#include <QDateTime>

namespace VDocListCompare {

namespace {

int Sign(int64_t a, int64_t b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The character's byte in the archive's code page, without building byte
// strings: sorting 100,000 rows compares millions of cells.
int CodePageByte(QChar ch)
{
    const char16_t u = ch.unicode();
    if (u < 0x80)
        return u;
    if (u >= 0x410 && u <= 0x44F)
        return u - 0x410 + 0xC0;
    if (u == 0x401)
        return 0xA8;
    if (u == 0x451)
        return 0xB8;
    // A character the code page lacks is stored as "?".
    const unsigned char byte = VCp1251::CharToByte(u);
    return byte != 0 ? byte : '?';
}

int CompareCodePage(const QString &a, const QString &b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (a.at(i) == b.at(i))
            continue;
        const int d = CodePageByte(a.at(i)) - CodePageByte(b.at(i));
        if (d != 0)
            return d < 0 ? -1 : 1;
    }
    return Sign(a.size(), b.size());
}

int64_t StatisticsValue(const Row &item, int columnId)
{
    switch (columnId) {
    case 22: return item.statistics.GetCount(VDocumentStatistics::Pages);
    case 23: return item.statistics.GetCount(VDocumentStatistics::Paragraphs);
    case 24: return item.statistics.GetCount(VDocumentStatistics::Characters);
    case 25: return item.statistics.GetCount(VDocumentStatistics::Words);
    case 26: return item.statistics.GetCount(VDocumentStatistics::Lines);
    case 34: return item.statistics.GetSizeInBytes();
    case 35: return item.statistics.GetCount(VDocumentStatistics::Slides);
    case 36: return item.statistics.GetCount(VDocumentStatistics::Notes);
    case 37: return item.statistics.GetCount(VDocumentStatistics::HiddenSlides);
    case 38: return item.statistics.GetCount(VDocumentStatistics::MultimediaClips);
    default: return 0;
    }
}

int64_t NumberValue(const Row &item, int columnId)
{
    const VDocumentRecord &r = item.record;
    switch (columnId) {
    case 2: return r.GetVersion();
    case 7: return r.GetSize();
    case 18: return r.GetCost();
    case 86: return r.GetPages();
    case 87: return r.GetCopies();
    default: return StatisticsValue(item, columnId);
    }
}

int64_t FlagKey(const Row &item, int columnId)
{
    const uint32_t flags = item.record.GetFlags();
    switch (columnId) {
    case 27: return ((flags & 0x2) ? -4 : 0) + ((flags & 0x4000) ? -16384 : 0);
    case 28: return (flags & 0x1) ? -1 : 0;
    case 29: return (flags & 0x100) ? -256 : 0;
    case 50: return (flags & 0x2000) ? -8192 : 0;
    case 97: return (flags & 0x10000) ? 1 : 0;
    default: return 0;
    }
}

const VServerTime &DateValue(const Row &item, int columnId)
{
    const VDocumentRecord &r = item.record;
    switch (columnId) {
    case 6: return r.GetCreated();
    case 83: return r.GetCorrespondentDate();
    case 91: return r.GetReplyDate();
    case 95: return r.GetLoanDate();
    case 96: return r.GetReturnDate();
    default: return r.GetModified();
    }
}

} // namespace

Kind KindOfColumn(int columnId)
{
    switch (columnId) {
    case 2: case 7: case 18: case 22: case 23: case 24: case 25: case 26:
    case 34: case 35: case 36: case 37: case 38: case 86: case 87:
        return Kind::Number;
    case 27: case 28: case 29: case 50: case 97:
        return Kind::Flag;
    case 5: case 6: case 83: case 91: case 95: case 96:
        return Kind::Date;
    default:
        return Kind::Text;
    }
}

int64_t Key(int columnId, const Row &row)
{
    switch (KindOfColumn(columnId)) {
    case Kind::Number:
        // Stored as 32-bit values on the wire; compared as such.
        return int32_t(NumberValue(row, columnId));
    case Kind::Flag:
        return FlagKey(row, columnId);
    case Kind::Date: {
        // Newest first in ascending order: a later time counts as smaller,
        // and a time that cannot be had as the oldest.
        const QDateTime time = DateValue(row, columnId).GetLocalTime();
        return time.isValid() ? -time.toMSecsSinceEpoch() : INT64_MAX;
    }
    case Kind::Text:
        break;
    }
    return 0;
}

int Compare(int columnId, const Row &a, const Row &b, const QString &textA, const QString &textB)
{
    if (KindOfColumn(columnId) != Kind::Text)
        return Sign(Key(columnId, a), Key(columnId, b));
    if (textA.isEmpty() || textB.isEmpty())
        return textA.isEmpty() ? (textB.isEmpty() ? 0 : -1) : 1;
    // Byte-wise in the archive's code page, as the texts are stored: the
    // Cyrillic alphabet then sorts in its own order after the Latin one.
    return CompareCodePage(textA, textB);
}

} // namespace VDocListCompare
