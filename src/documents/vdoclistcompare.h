#pragma once

#include <QString>

#include <cstdint>

class VDocumentRecord;
class VDocumentStatistics;

// How the document list compares two rows for a column id: numbers and flag
// keys as signed numbers, dates newest first, every other column by the
// cells' texts. The texts are only read for text columns.
namespace VDocListCompare {

enum class Kind { Number, Flag, Date, Text };

Kind KindOfColumn(int columnId);
// One side of a comparison: the row's record and its statistics.
struct Row
{
    const VDocumentRecord &record;
    const VDocumentStatistics &statistics;
};

// The number that orders rows as Compare does for a number, flag or date
// column (dates newest first): Compare is the sign of the keys' difference.
int64_t Key(int columnId, const Row &row);

// -1, 0 or 1, as the report control's ascending sort reads it.
int Compare(int columnId, const Row &a, const Row &b, const QString &textA, const QString &textB);

} // namespace VDocListCompare
