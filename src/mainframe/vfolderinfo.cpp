/*
 * Helpers for the folder tree that work on plain data: the text, picture and colour of a node,
 * reading and writing of object references, a growable array of handles, the walk from a folder up
 * to its root, and the saved list of open folders. Most are free functions without shared state.
 * The walk gets its records through a callback supplied by the caller and reports trouble through
 * the status object. The saved list is written as numbered keys and read back in the same order
 * until a key has no value.
 */
#include "vfolderinfo.h"

#include "vinifile.h"
#include "vrequeststatus.h"
#include "vstringtable.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstring>

QString FolderNodeText(const VFolderRecord &folder)
{
    const int32_t documents = folder.GetDocumentCount();
    // Only a count of exactly zero leaves the bare name; three documents in "Letters" give
    // "Letters  (3)".
    if (documents == 0)
        return folder.GetName();
    return FormatText(QStringLiteral("%s  (%d)"), {folder.GetName(), documents});
}

// The tests are plain ifs, not else-ifs, so their order is the priority. A personal folder kept by
// days goes from 3 to 15, and to 21 if it is also marked.
int FolderImageIndex(const VFolderRecord &folder, bool isLink, bool marked)
{
    const int32_t flags = folder.GetFlags();
    int image = VFolderImage::Folder;
    if (flags & VTreeFolderFlag::Service)
        image = VFolderImage::Service;
    if (flags & VTreeFolderFlag::Personal)
        image = VFolderImage::Personal;
    if (isLink)
        image = VFolderImage::Link;
    if (flags & VTreeFolderFlag::Flag20)
        image = VFolderImage::Flag20;
    if (flags & VTreeFolderFlag::Flag40)
        image = VFolderImage::Flag40;
    if (flags & VTreeFolderFlag::Project)
        image = VFolderImage::Project;
    if (flags & (VTreeFolderFlag::ByDays | VTreeFolderFlag::ByMonths | VTreeFolderFlag::ByYears))
        image = VFolderImage::Dated;
    if (marked)
        image = VFolderImage::Marked;
    return image;
}

QColor Flag800TextColour(const QColor &windowText)
{
    QColor colour = windowText;
    // Adding 256 keeps the left side of the remainder from going negative: black text gets red 0 -
    // 81 + 256 = 175, white gets 430 % 256 = 174.
    colour.setRed((windowText.red() - 81 + 256) % 256);
    return colour;
}

char ClassifyObjectType(const QString &text)
{
    // The order of the letters decides, not their place in the text: "P12-F345" is classified as F
    // although P stands first.
    for (const char letter : {'D', 'F', 'U', 'T', 'S', 'V', 'P', 'G'}) {
        if (text.contains(QLatin1Char(letter)))
            return letter;
    }
    return 0;
}

// In "P12-F345" the F is at 4 and the digits run from 5 to 8, which gives 345. One sign is
// accepted after the F. Without digits, or outside the 32-bit range, the result is false and
// *folder is left untouched.
bool FolderNumberOfReference(const QString &text, int32_t *folder)
{
    const qsizetype at = text.indexOf(QLatin1Char('F'));
    if (at < 0)
        return false;
    qsizetype end = at + 1;
    if (end < text.size() && (text.at(end) == QLatin1Char('-') || text.at(end) == QLatin1Char('+')))
        ++end;
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    bool ok = false;
    const qlonglong value = text.mid(at + 1, end - at - 1).toLongLong(&ok);
    if (!ok || value < INT32_MIN || value > INT32_MAX)
        return false;
    *folder = static_cast<int32_t>(value);
    return true;
}

QString FolderReferenceText(int32_t parent, int32_t folder)
{
    return QStringLiteral("P%1-F%2").arg(parent).arg(folder);
}

// --- VHandleArray --------------------------------------------------------------

VHandleArray::VHandleArray(int32_t size, bool copyAsHandles)
    : m_copyAsHandles(copyAsHandles)
{
    // Starts from an empty array, so a size of zero or less allocates nothing.
    SetSize(size);
}

// Slots from m_size up to the capacity hold kInvalid at all times. Growing within the capacity
// therefore only moves m_size, and shrinking must wipe the slots it gives up. A first size of 5
// allocates 36 slots, so the next reallocation comes at the 37th handle. A negative size counts as
// zero.
void VHandleArray::SetSize(int32_t size)
{
    const size_t wanted = static_cast<size_t>(std::max(size, 0));
    if (wanted > m_items.size()) {
        // Handles are plain numbers, so copying them one by one and copying
        // their bytes give the same array; both ways are kept for callers
        // that ask for one.
        std::vector<int32_t> grown(wanted + kSpare, kInvalid);
        if (m_copyAsHandles)
            std::copy(m_items.begin(), m_items.begin() + static_cast<std::ptrdiff_t>(m_size), grown.begin());
        else if (m_size)
            std::memcpy(grown.data(), m_items.data(), m_size * sizeof(int32_t));
        m_items.swap(grown);
    } else {
        for (size_t i = wanted; i < m_size; ++i)
            m_items[i] = kInvalid;
    }
    m_size = wanted;
}

int32_t VHandleArray::GetAt(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_size)
        return kInvalid;
    return m_items[static_cast<size_t>(index)];
}

// Writing past the end grows the array, and the slots skipped over read as kInvalid. Add relies on
// this by writing at index GetSize().
void VHandleArray::SetAt(int32_t index, int32_t handle)
{
    if (index < 0)
        return;
    if (static_cast<size_t>(index) >= m_size)
        SetSize(index + 1);
    m_items[static_cast<size_t>(index)] = handle;
}

void VHandleArray::Add(int32_t handle)
{
    SetAt(GetSize(), handle);
}

// With five handles, removing two at index 1 moves slots 3 and 4 down to 1 and 2, wipes 3 and 4
// and leaves a size of 3. A count reaching past the end is cut to what is there.
void VHandleArray::RemoveAt(int32_t index, int32_t count)
{
    if (index < 0 || count <= 0 || static_cast<size_t>(index) >= m_size)
        return;
    const size_t first = static_cast<size_t>(index);
    const size_t last = std::min(m_size, first + static_cast<size_t>(count));
    std::move(m_items.begin() + static_cast<std::ptrdiff_t>(last), m_items.begin() + static_cast<std::ptrdiff_t>(m_size),
              m_items.begin() + static_cast<std::ptrdiff_t>(first));
    const size_t removed = last - first;
    // The vacated tail must be wiped, because SetSize later hands these slots out without
    // initialising them.
    for (size_t i = m_size - removed; i < m_size; ++i)
        m_items[i] = kInvalid;
    m_size -= removed;
}

// A negative start counts as 0, and a start past the end finds nothing. Searching for kInvalid
// finds the first unset slot within the size.
int32_t VHandleArray::IndexOf(int32_t handle, int32_t from) const
{
    for (size_t i = static_cast<size_t>(std::max(from, 0)); i < m_size; ++i) {
        if (m_items[i] == handle)
            return static_cast<int32_t>(i);
    }
    return -1;
}

QList<int32_t> VHandleArray::ToList() const
{
    return QList<int32_t>(m_items.begin(), m_items.begin() + static_cast<std::ptrdiff_t>(m_size));
}

// --- ancestry ----------------------------------------------------------------------

bool CollectFolderAncestry(int32_t handle, const VFolderFetch &fetch, QList<VFolderRecord> &chain,
                           VRequestStatus &status)
{
    // On failure the chain keeps the folders read so far, so a caller must look at the result
    // before taking it as a full path. For 12 with parent 5 and 5 with parent 0 it becomes 12, 5;
    // if 5 named 12 as its parent, the third round would find 12 in seen and fail with the same
    // two entries.
    chain.clear();
    QSet<int32_t> seen;
    int32_t next = handle;
    // The folder asked for is always read; above it the walk ends at the
    // archive's root (0) or at a folder that names no parent (-1).
    for (bool first = true; first || (next != 0 && next != -1); first = false) {
        if (seen.contains(next) || chain.size() >= kMaxAncestry) {
            // The server's data loops back on itself: what was found stays,
            // and the caller learns that the path is not whole.
            status.Set(-1, QStringLiteral("Папка %1 входит в собственную цепочку родителей.").arg(next));
            return false;
        }
        seen.insert(next);
        VFolderRecord folder;
        if (!fetch(next, folder, status))
            return false;
        // A record whose own handle is 0 ends the walk successfully and is not added, so asking
        // for the root itself gives an empty chain.
        if (folder.GetHFolder() == 0)
            break;
        chain.append(folder);
        next = folder.GetHParent();
    }
    return true;
}

// --- expanded state ----------------------------------------------------------------

namespace {

// A number read as the C library's atoi reads it: blanks, a sign, then the
// digits up to the first other character; 0 without digits.
int32_t LeadingNumber(const QString &text)
{
    qsizetype at = 0;
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    bool negative = false;
    if (at < text.size() && (text.at(at) == QLatin1Char('-') || text.at(at) == QLatin1Char('+')))
        negative = text.at(at++) == QLatin1Char('-');
    // The sum is 64 bits wide, so the digit that takes it past INT32_MAX can still be added before
    // the test stops the loop.
    int64_t value = 0;
    while (at < text.size() && text.at(at) >= QLatin1Char('0') && text.at(at) <= QLatin1Char('9')) {
        value = value * 10 + (text.at(at++).unicode() - '0');
        if (value > INT32_MAX)
            break;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

} // namespace

// Reader and writer both take the section name from here, so they stay in agreement whichever of
// the two names is used.
QString ExpandedTreeSection()
{
    const QString name = LoadResString(63699);
    return name.isEmpty() ? QStringLiteral("ListExpandedTree") : name;
}

QList<int32_t> ReadExpandedTree(const QString &iniPath)
{
    QList<int32_t> handles;
    if (iniPath.isEmpty())
        return handles;
    const QString section = ExpandedTreeSection();
    for (int index = 0;; ++index) {
        const QString value =
            VProfile::GetString(iniPath, section, QString::number(index)).left(10);
        // The first missing or empty key ends the list, so entries behind a gap are not read. Text
        // without digits does not end it but adds a 0.
        if (value.isEmpty())
            break;
        handles.append(LeadingNumber(value));
    }
    return handles;
}

// With keep false, no handles are written at all, whatever the list holds.
void WriteExpandedTree(const QString &iniPath, const QList<int32_t> &handles, bool keep)
{
    if (iniPath.isEmpty())
        return;
    const QString section = ExpandedTreeSection();
    VProfile::Batch batch(iniPath);
    VProfile::WriteString(iniPath, section, QString(), QString());
    if (keep) {
        // Keys are numbered from 0 without gaps because ReadExpandedTree stops at the first one it
        // cannot find.
        for (int i = 0; i < handles.size(); ++i)
            VProfile::WriteString(iniPath, section, QString::number(i), QString::number(handles.at(i)));
    }
    batch.Commit();
}
