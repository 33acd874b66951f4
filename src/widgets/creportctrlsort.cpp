// Sorting of the report control and the column layout text it keeps in the
// application's profile.
#include "creportctrl.h"

#include "cflatheaderctrl.h"

#include "vappprofile.h"
#include "vcp1251.h"
#include "vwaitcursor.h"

#include <QScrollBar>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace {


// Bounds a layout text must keep to be taken at all.
constexpr int kMaxCaptionLength = 1024;
// Widths from 0 up to this value are accepted; one width outside that range makes ParseLayoutText
// refuse the whole text.
constexpr int kMaxColumnWidth = 100000;

// Orders by unsigned byte values, and a text that is the beginning of another comes first: for
// "Ab" and "Abc" the two shared bytes are equal, so the sizes decide and the result is -1.
int CompareBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.isEmpty())
        return b.isEmpty() ? 0 : -1;
    if (b.isEmpty())
        return 1;
    const qsizetype n = qMin(a.size(), b.size());
    const int r = std::memcmp(a.constData(), b.constData(), size_t(n));
    if (r != 0)
        return r;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The sort keys of one column: every cell's Windows-1251 bytes in one
// buffer, with the first eight bytes also as a number, so that most
// comparisons are one integer comparison. Orders exactly as comparing the
// bytes does, with empty cells first.
class SortKeys
{
public:
    // textOf(i): the text of row i, for rows 0..n-1.
    template <typename TextOfRow>
    SortKeys(size_t n, TextOfRow textOf)
    {
        m_prefix.resize(n);
        m_offset.resize(n);
        m_length.resize(n);
        qsizetype total = 0;
        for (size_t i = 0; i < n; ++i)
            total += textOf(i).size();
        // One byte of room per UTF-16 unit, the same limit each FromUnicode call below is given,
        // plus eight spare bytes.
        m_bytes.resize(size_t(total) + 8);
        qsizetype offset = 0;
        for (size_t i = 0; i < n; ++i) {
            const QString &text = textOf(i);
            const qsizetype length = VCp1251::FromUnicode(text, m_bytes.data() + offset, text.size());
            uint64_t prefix = 0;
            // The first byte ends up in the highest place, so comparing the numbers compares the
            // bytes from left to right. Short texts are filled up with zeros: "AB" becomes
            // 0x4142000000000000.
            for (int k = 0; k < 8; ++k)
                prefix = (prefix << 8) | (k < length ? uint64_t(static_cast<unsigned char>(m_bytes[size_t(offset + k)])) : 0);
            m_prefix[i] = prefix;
            m_offset[i] = offset;
            m_length[i] = length;
            offset += length;
        }
    }

    int Compare(int a, int b) const
    {
        // Differing prefixes settle the order. Equal ones mean the first eight bytes agree,
        // counting the zeros that fill up short texts.
        if (m_prefix[size_t(a)] != m_prefix[size_t(b)])
            return m_prefix[size_t(a)] < m_prefix[size_t(b)] ? -1 : 1;
        const qsizetype la = m_length[size_t(a)];
        const qsizetype lb = m_length[size_t(b)];
        const qsizetype n = qMin(la, lb);
        // Only when both texts are longer than eight bytes is there more to compare. "Invoice 10"
        // and "Invoice 9" share the prefix "Invoice ", so n is 9 and one byte is compared, '1'
        // against '9'. In the other cases the lengths decide, which puts the shorter text first.
        if (n > 8) {
            const int r = std::memcmp(m_bytes.data() + m_offset[size_t(a)] + 8, m_bytes.data() + m_offset[size_t(b)] + 8,
                                      size_t(n - 8));
            if (r != 0)
                return r;
        }
        return la < lb ? -1 : la > lb ? 1 : 0;
    }

private:
    std::vector<char> m_bytes;
    // This and the two vectors below are indexed by row number, not by display position, because
    // the sort hands over the row numbers held in m_displayOrder.
    std::vector<uint64_t> m_prefix;
    std::vector<qsizetype> m_offset;
    std::vector<qsizetype> m_length;
};

// One cursor over a layout text: one separator skipped before each number,
// blanks allowed before the digits, at least one digit.
class LayoutReader
{
public:
    explicit LayoutReader(const QString &text) : m_text(text) {}

    // Skips one character without checking which it is, then reads up to the first non-digit: on
    // "(12,3)" the first call gives 12 and stops at the comma, which the second call skips to give
    // 3. On failure *value is left as it was, but the cursor may have moved.
    bool Number(int *value)
    {
        if (m_pos >= m_text.size())
            return false;
        ++m_pos; // "(", ",", ")" or the blank
        while (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char(' '))
            ++m_pos;
        bool negative = false;
        if (m_pos < m_text.size() && (m_text.at(m_pos) == QLatin1Char('-') || m_text.at(m_pos) == QLatin1Char('+')))
            negative = m_text.at(m_pos++) == QLatin1Char('-');
        const qsizetype start = m_pos;
        qint64 v = 0;
        // isDigit also accepts the digits of other scripts, for which subtracting '0' would give
        // nonsense, hence the limit to ASCII.
        while (m_pos < m_text.size() && m_text.at(m_pos).isDigit() && m_text.at(m_pos).unicode() < 128) {
            v = v * 10 + (m_text.at(m_pos).unicode() - '0');
            // Stopping here keeps v within the range of int for the conversion below, however many
            // digits the text has.
            if (v > 1000000000)
                return false;
            ++m_pos;
        }
        if (m_pos == start)
            return false;
        *value = int(negative ? -v : v);
        return true;
    }

    // The caption is taken by its length, not up to a separator, so it may itself hold blanks,
    // digits or brackets. The caller must have ruled out a negative length.
    bool Caption(int length, QString *caption)
    {
        if (m_pos + 1 + length > m_text.size())
            return false;
        ++m_pos;
        *caption = m_text.mid(m_pos, length);
        m_pos += length;
        return true;
    }

    bool AtEnd() const { return m_text.mid(m_pos).trimmed().isEmpty(); }

private:
    // A reference, not a copy: the text must outlive the reader.
    const QString &m_text;
    qsizetype m_pos = 0;
};

} // namespace

// --- sorting --------------------------------------------------------------------------------------

int CReportCtrl::CompareItems(int column, int rowA, int rowB)
{
    if (m_compare)
        return m_compare(column, rowA, rowB, this);
    // SortItems reads this flag after a trial call to learn whether the built-in text comparison
    // is in use and can be replaced by prepared keys.
    m_baseCompareUsed = true;
    return DefaultCompare(column, rowA, rowB);
}

// False means that there are no keys, and SortItems then calls CompareItems for each pair it
// compares.
bool CReportCtrl::MakeSortKeys(int, VReportSortKeys &)
{
    return false;
}

// Converts both cells at every call, which is why SortItems prepares SortKeys instead when this
// order applies.
int CReportCtrl::DefaultCompare(int column, int rowA, int rowB) const
{
    return CompareBytes(VCp1251::FromUnicode(GetItemText(rowA, column)),
                        VCp1251::FromUnicode(GetItemText(rowB, column)));
}

// Only m_displayOrder is rearranged; the rows keep their numbers. False means the column is
// unknown and nothing was changed.
bool CReportCtrl::SortItems(int column, bool ascending)
{
    if (FindColumnPosition(column) < 0)
        return false;
    WaitCursor wait;
    // m_focused is a display position, which the sort makes stale, so the row behind it is
    // remembered and looked up again afterwards.
    const int focusedRow = RowAt(m_focused);

    // Stable, so that rows that compare equal keep the order they had.
    bool ownComparison = true;
    // The trial on rows 0 and 1 stands for the whole column. It is skipped when m_compare is set,
    // which is an own comparison anyway, and when there are not two rows to compare.
    if (!m_compare && m_rows.size() >= 2) {
        m_baseCompareUsed = false;
        CompareItems(column, 0, 1);
        ownComparison = !m_baseCompareUsed;
    }
    // The owner's comparison put as keys, made once per row.
    VReportSortKeys ownKeys;
    // Keys are indexed by row without further checks, so a list of the wrong size is turned down
    // here and the sort falls back to CompareItems. With byText set, an empty text list means that
    // the cells' own texts are used.
    const bool keyed = ownComparison && MakeSortKeys(column, ownKeys)
                       && (ownKeys.byText || ownKeys.numbers.size() == size_t(m_rows.size()))
                       && (ownKeys.texts.isEmpty() || ownKeys.texts.size() == m_rows.size());
    if (keyed && !ownKeys.byText) {
        const std::vector<int64_t> &numbers = ownKeys.numbers;
        // Descending order turns the comparison round instead of reversing the result, so equal
        // rows keep their order both ways. The comparison must stay strict, as std::stable_sort
        // requires.
        std::stable_sort(m_displayOrder.begin(), m_displayOrder.end(), [&numbers, ascending](int a, int b) {
            return ascending ? numbers[size_t(a)] < numbers[size_t(b)] : numbers[size_t(a)] > numbers[size_t(b)];
        });
    } else if (ownComparison && !keyed) {
        std::stable_sort(m_displayOrder.begin(), m_displayOrder.end(), [this, column, ascending](int a, int b) {
            const int r = CompareItems(column, a, b);
            return ascending ? r < 0 : r > 0;
        });
    } else {
        // The texts in the code page's bytes once per row, not once per comparison.
        const QStringList &given = ownKeys.texts;
        // The keys read the cells' text directly, not through GetItemText, so the column's cells
        // are built first.
        if (given.isEmpty())
            BuildCellsOfColumn(column);
        // SortKeys asks for each text twice, once to size its buffer and once to fill it;
        // returning a reference avoids copying the text each time.
        const SortKeys keys(size_t(m_rows.size()), [this, &given, column](size_t i) -> const QString & {
            return given.isEmpty() ? m_rows.at(qsizetype(i)).Cell(column).text : given.at(qsizetype(i));
        });
        std::stable_sort(m_displayOrder.begin(), m_displayOrder.end(), [&keys, ascending](int a, int b) {
            const int r = keys.Compare(a, b);
            return ascending ? r < 0 : r > 0;
        });
    }

    // The header counts in header items, while m_sortColumn below keeps the column number.
    m_header->SetSortColumn(HeaderItemOfColumn(column), ascending ? 1 : 0);
    if (focusedRow >= 0) {
        m_focused = FindItem(focusedRow);
        ScrollTo(Qt::Vertical, m_focused);
    }
    viewport()->update();
    m_sortColumn = column;
    m_sortDirection = ascending ? 1 : 0;
    return true;
}

// --- layout text ----------------------------------------------------------------------------------

bool CReportCtrl::SetLayoutChanged(bool value)
{
    const bool previous = m_layoutChanged;
    m_layoutChanged = value;
    return previous;
}

QString CReportCtrl::LayoutText() const
{
    // Two columns with only the first shown give "(2,1) 80 4 Name 120 5 Price 0": the counts, then
    // width, caption length and caption of each column, then the shown columns in order.
    const QList<int> shown = ShownColumns();
    QString text = QStringLiteral("(%1,%2)").arg(m_columns.size()).arg(shown.size());
    // The caption is put in last, so that a "%1" inside it is not taken for a place to fill.
    for (const VReportColumnDef &def : m_columns)
        text += QStringLiteral(" %1 %2 %3").arg(def.width).arg(def.caption.size()).arg(def.caption);
    for (int column : shown)
        text += QStringLiteral(" %1").arg(column);
    return text;
}

namespace {

// A layout text read whole for a control of n columns; false when it is
// damaged or made for another number of columns.
bool ParseLayoutText(const QString &text, int n, QList<int> *widths, QStringList *captions, QList<int> *shown)
{
    LayoutReader reader(text);
    int count = 0;
    int shownCount = 0;
    if (!reader.Number(&count) || !reader.Number(&shownCount))
        return false;
    // The text must describe exactly the control's columns and show at least one of them.
    if (count != n || shownCount < 1 || shownCount > n)
        return false;
    widths->resize(n);
    captions->clear();
    for (int i = 0; i < n; ++i) {
        int length = 0;
        QString caption;
        // Values go into the output lists before they are checked, so after a false return the
        // lists may be half filled and must not be used.
        if (!reader.Number(&(*widths)[i]) || widths->at(i) < 0 || widths->at(i) > kMaxColumnWidth)
            return false;
        // The length is checked before Caption uses it to move the cursor.
        if (!reader.Number(&length) || length < 0 || length > kMaxCaptionLength || !reader.Caption(length, &caption))
            return false;
        captions->append(caption);
    }
    shown->resize(shownCount);
    for (int j = 0; j < shownCount; ++j) {
        if (!reader.Number(&(*shown)[j]) || shown->at(j) < 0 || shown->at(j) >= n)
            return false;
    }
    return reader.AtEnd();
}

} // namespace

// A trial run of the parser ApplyLayoutText uses, with the results thrown away, so both give the
// same verdict.
bool CReportCtrl::IsLayoutTextReadable(const QString &text) const
{
    QList<int> widths;
    QStringList captions;
    QList<int> shown;
    return ParseLayoutText(text, int(m_columns.size()), &widths, &captions, &shown);
}

// Returns 1 when the layout was applied and -1 when the text was refused.
int CReportCtrl::ApplyLayoutText(const QString &text)
{
    // The whole text is read and checked before anything changes: a damaged
    // text (from an older program or a hand edit) must not leave half a layout.
    const int n = int(m_columns.size());
    QList<int> widths;
    QStringList captions;
    QList<int> shown;
    if (!ParseLayoutText(text, n, &widths, &captions, &shown))
        return -1;
    for (int i = 0; i < n; ++i) {
        m_columns[i].width = widths.at(i);
        m_columns[i].caption = captions.at(i);
    }
    for (int j = 0; j < shown.size(); ++j)
        ActivateColumn(shown.at(j), j); // a column shown twice is refused, the rest goes on
    m_layoutChanged = false;
    return 1;
}

// Returns 0 and writes nothing while the header has no items. The sort goes under the key with
// "sort" appended: column 3 ascending is stored as "3 1".
int CReportCtrl::WriteLayout(const QString &section, const QString &key)
{
    if (m_header->GetItemCount() == 0)
        return 0;
    VAppProfile::WriteProfileString(section, key, LayoutText());
    if (!LayoutSettingsDeleted() && m_sortColumn >= 0) {
        VAppProfile::WriteProfileString(section, key + QStringLiteral("sort"),
                                        QStringLiteral("%1 %2").arg(m_sortColumn).arg(m_sortDirection));
    }
    return 1;
}

// Only a damaged text (-1) leads to deletion, and then every entry of the section goes, not just
// this key's. A missing text (0) also returns false but deletes nothing.
bool CReportCtrl::ReadLayoutOrForget(const QString &section, const QString &key)
{
    const int read = ReadLayout(section, key);
    if (read == -1) {
        for (const QString &entry : VAppProfile::GetEntryNames(section))
            VAppProfile::DeleteProfileEntry(section, entry);
    }
    return read == 1;
}

// Returns 0 when no text is stored, otherwise what ApplyLayoutText returns. The earlier sort is
// forgotten in each case.
int CReportCtrl::ReadLayout(const QString &section, const QString &key)
{
    int direction = 0;
    m_header->GetSortColumn(&direction);
    m_header->SetSortColumn(-1, direction);
    m_sortColumn = -1;
    m_sortDirection = -1;
    if (section == QLatin1String("ClientView")) {
        const QString entry = VAppProfile::GetProfileString(section, key + QStringLiteral("sort"));
        const QStringList parts = entry.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool columnOk = false;
        bool directionOk = false;
        if (parts.size() >= 2) {
            const int column = parts.at(0).toInt(&columnOk);
            const int sortDirection = parts.at(1).toInt(&directionOk);
            // The sort is only noted here: the rows are not rearranged and the header shows no
            // sort column until SortItems runs.
            if (columnOk && directionOk) {
                m_sortColumn = column;
                m_sortDirection = sortDirection;
            }
        }
    }
    const QString text = VAppProfile::GetProfileString(section, key);
    if (text.isEmpty())
        return 0;
    return ApplyLayoutText(text);
}
