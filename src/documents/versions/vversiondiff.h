#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The line comparison of two versions of a text file, as the side-by-side
// view shows it: one row per line pair, the older version on the left.
namespace VVersionDiff {

enum class Kind { Same, Changed, Removed, Added };

struct Row
{
    Kind kind = Kind::Same;
    int leftLine = -1;  // index in the left text; -1: no line on that side
    int rightLine = -1;
};

// Rows pairing the lines of left and right: equal lines side by side,
// removed lines alone on the left, added ones alone on the right, and a run
// of removed lines followed by added ones paired as changed lines.
QList<Row> Compare(const QStringList &left, const QStringList &right);

// The lines of a file's bytes: UTF-8 when the bytes are valid UTF-8, else
// the Windows-1251 code page; CR LF, CR and LF each end a line.
QStringList SplitLines(const QByteArray &bytes);

// Whether the built-in view can compare files of the name's type.
bool IsTextComparable(const QString &fileName);
// The types whose versions can be compared (".doc .rtf .txt .cpp .h .htm
// .html .vrtf") and what a refused type is told.
inline constexpr int kComparableTypesId = 63484;
inline constexpr int kNotComparableId = 63965;
// Whether versions of a file with that extension (with its dot, any case)
// can be compared: the extension is found in the list of comparable types,
// so a part of a listed one (".c", ".ht") passes as well.
bool IsComparableFile(const QString &extension);

} // namespace VVersionDiff
