#pragma once

#include <QList>
#include <QString>

#include <cstdint>

// The stored column layout of the versions list, one text for every
// document: "(full,shown)", the width of every column of the full set, then
// the full-set index of every shown column in display order, each number
// after a blank.
namespace VVersionLayout {

QString Format(const QList<int32_t> &widths, const QList<int> &shownIndexes);

// Reads a stored text for a full set of fullCount columns. False, and
// nothing read, for an empty text or one written for a set of another size,
// with no shown column, cut short, or naming a column the set does not have.
bool Parse(const QString &text, int fullCount, QList<int32_t> &widths, QList<int> &shownIndexes);

} // namespace VVersionLayout
