/*
 * Turns two text files into the rows of a side-by-side comparison. SplitLines decodes the bytes
 * into lines; Compare sets aside the common start and end, aligns the middle by a longest common
 * subsequence and collects differing lines, which AppendRun turns into rows. Rows carry line
 * indexes, not text, so showing them takes the same two lists that were compared. The two file
 * type checks are independent of each other.
 */
#include "vversiondiff.h"

#include "vcp1251.h"
#include "vfilenames.h"
#include "vstringtable.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <vector>

namespace VVersionDiff {

namespace {

// Above this many line pairs in the part that differs the comparison would
// take too long and too much memory; the part is shown as changed lines.
constexpr qint64 kMaxTable = 16'000'000;

// Pairs lines by position and leaves the surplus alone: removed {4, 5, 6} with added {4, 5} gives
// two changed rows, then 6 as removed. Both lists are emptied for the next run, and empty lists
// add no rows.
void AppendRun(QList<Row> &rows, QList<int> &removed, QList<int> &added)
{
    const int paired = int(std::min(removed.size(), added.size()));
    for (int i = 0; i < paired; ++i)
        rows.append({Kind::Changed, removed[i], added[i]});
    for (int i = paired; i < removed.size(); ++i)
        rows.append({Kind::Removed, removed[i], -1});
    for (int i = paired; i < added.size(); ++i)
        rows.append({Kind::Added, -1, added[i]});
    removed.clear();
    added.clear();
}

} // namespace

QList<Row> Compare(const QStringList &left, const QStringList &right)
{
    const int n = int(left.size());
    const int m = int(right.size());
    int prefix = 0;
    while (prefix < n && prefix < m && left[prefix] == right[prefix])
        ++prefix;
    int suffix = 0;
    // The limits keep the common end from overlapping the common start. For left "a", "a" and
    // right "a" the prefix is 1 and the suffix stays 0, which leaves one removed line.
    while (suffix < n - prefix && suffix < m - prefix && left[n - 1 - suffix] == right[m - 1 - suffix])
        ++suffix;
    const int a = n - prefix - suffix;
    const int b = m - prefix - suffix;

    QList<Row> rows;
    for (int i = 0; i < prefix; ++i)
        rows.append({Kind::Same, i, i});

    QList<int> removed;
    QList<int> added;
    // Widened before multiplying: 50,000 by 50,000 lines is 2.5 billion, too much for a 32-bit
    // int.
    if (qint64(a) * qint64(b) > kMaxTable) {
        for (int i = 0; i < a; ++i)
            removed.append(prefix + i);
        for (int j = 0; j < b; ++j)
            added.append(prefix + j);
        AppendRun(rows, removed, added);
    } else if (a > 0 || b > 0) {
        // Longest common subsequence of the middle parts, walked forwards.
        std::vector<std::vector<int>> lcs(size_t(a) + 1, std::vector<int>(size_t(b) + 1, 0));
        // Each cell holds the longest common length of the lines from i and j to the end. The
        // extra row and column of zeros are the base, so the table is filled backwards.
        for (int i = a - 1; i >= 0; --i) {
            for (int j = b - 1; j >= 0; --j) {
                lcs[size_t(i)][size_t(j)] = left[prefix + i] == right[prefix + j]
                                                ? lcs[size_t(i) + 1][size_t(j) + 1] + 1
                                                : std::max(lcs[size_t(i) + 1][size_t(j)], lcs[size_t(i)][size_t(j) + 1]);
            }
        }
        int i = 0;
        int j = 0;
        while (i < a || j < b) {
            if (i < a && j < b && left[prefix + i] == right[prefix + j]) {
                // Differences collected so far must come out before the equal line, or the rows
                // would lose their order.
                AppendRun(rows, removed, added);
                rows.append({Kind::Same, prefix + i, prefix + j});
                ++i;
                // On a tie the left line goes first. Left x, y against right y, z gives x removed,
                // y same, z added.
                ++j;
            } else if (j >= b || (i < a && lcs[size_t(i) + 1][size_t(j)] >= lcs[size_t(i)][size_t(j) + 1])) {
                removed.append(prefix + i);
                ++i;
            } else {
                added.append(prefix + j);
                ++j;
            }
        }
        // Emits the differences after the last equal line.
        AppendRun(rows, removed, added);
    }
    for (int k = 0; k < suffix; ++k)
        rows.append({Kind::Same, n - suffix + k, m - suffix + k});
    return rows;
}

QStringList SplitLines(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // One invalid UTF-8 sequence is enough to decode all the original bytes again as Windows-1251.
    if (utf8.hasError())
        text = VCp1251::ToUnicode(bytes);
    // A byte order mark left in place would make the first line differ from the same line without
    // one.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Pairs go first; otherwise the CR of each CR LF would become a line break of its own.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    // A final line break ends the last line; it starts no new one.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Compares the last suffix exactly, without its dot and in lower case.
bool IsTextComparable(const QString &fileName)
{
    static const QStringList kText = {QStringLiteral("txt"), QStringLiteral("text"), QStringLiteral("csv"),
                                      QStringLiteral("log"), QStringLiteral("ini"), QStringLiteral("xml"),
                                      QStringLiteral("htm"), QStringLiteral("html"), QStringLiteral("md"),
                                      QStringLiteral("json"), QStringLiteral("cfg"), QStringLiteral("conf"),
                                      QStringLiteral("cpp"), QStringLiteral("h")};
    return kText.contains(QFileInfo(fileName).suffix().toLower());
}

bool IsComparableFile(const QString &extension)
{
    // An empty extension would be found in any list.
    return !extension.isEmpty() && IsInResourceList(LoadResString(kComparableTypesId), extension);
}

} // namespace VVersionDiff
