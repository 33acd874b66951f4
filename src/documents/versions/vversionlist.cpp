/*
 * Runs a document's versions list apart from its window: it reads the versions into m_tree,
 * carries out commands on the selected ones and keeps the column layout in the profile. Setup
 * comes first, because the columns are taken from the document item it makes and the tree is built
 * around the active version it reads. The commands that change versions go through the current
 * server session and then rebuild the rows with Reload, so a node pointer taken earlier must not
 * be used afterwards. The active version held by m_tree is only the last one known, which is why
 * the deleting commands read it anew through ReadServerActive.
 */
#include "vversionlist.h"

#include "vappprofile.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vdocmanipulator.h"
#include "vdocumentrecord.h"
#include "versiontreeinfoitem.h"
#include "vserversession.h"
#include "vstringtable.h"
#include "vversionlayout.h"

#include <QHash>

#include <algorithm>

namespace {

void ShowError(const QString &text)
{
    AskUser(text, QString(), VMB::Ok | VMB::IconHand);
}

// Only an explicit Yes counts as consent; whatever else the box returns is a refusal.
bool Ask(const QString &text)
{
    return AskUser(text, QString(), VMB::YesNo | VMB::IconExclamation) == VMB::IdYes;
}

// The list's window stops painting while its rows change and paints again
// when they are done, also when a request on the way throws.
class ChangeScope
{
public:
    // The after hook is kept by reference, so the function passed in must outlive the scope; here
    // both are members of the list. Scopes nest: Reload opens one and LoadVersions another inside
    // it, so the hooks run before, before, after, after.
    ChangeScope(const std::function<void()> &before, const std::function<void()> &after) : m_after(after)
    {
        if (before)
            before();
    }
    ~ChangeScope()
    {
        // Calling an unset std::function throws, and a throw out of a destructor would end the
        // program.
        if (m_after)
            m_after();
    }
    // A copy would run the after hook twice for a single before.
    ChangeScope(const ChangeScope &) = delete;
    ChangeScope &operator=(const ChangeScope &) = delete;

private:
    const std::function<void()> &m_after;
};

} // namespace

// Defined here rather than in the header, where VersionTreeInfoItem is only declared and the
// unique_ptr could not delete it.
VVersionList::VVersionList() = default;

VVersionList::~VVersionList()
{
    // Members go in reverse order of declaration, so without this call the document item would be
    // destroyed before the tree's nodes.
    m_tree.ClearAll();
}

// The default flags, 31 or 0x1F, hold neither 0x20 nor 0x1000: with them Setup loads no versions
// and does not end the owner when it fails.
bool VVersionList::Setup()
{
    // The old item goes first, so after a failed Init there is none, and LoadColumns and
    // SaveColumns then return 0 without doing anything.
    m_documentItem.reset();
    auto item = std::make_unique<VersionTreeInfoItem>();
    if (!item->Init(&m_tree, nullptr, 0)) {
        if ((m_flags & 0x1000) && endOwner)
            endOwner();
        return false;
    }
    m_documentItem = std::move(item);
    // The record was read just now: its active version is the server's,
    // which another user may have changed since the caller's was read.
    const int32_t active = m_documentItem->m_record.GetVersion();
    // This must come before LoadVersions, because Load starts the main line at the tree's active
    // version. Zero or less is not taken for a version.
    if (active > 0 && active != m_tree.ActiveVersion()) {
        m_tree.SetActiveVersion(active);
        m_tree.NotifyActiveChanged(active);
    }
    LoadColumns();
    return (m_flags & 0x20) ? LoadVersions() : true;
}

bool VVersionList::LoadVersions()
{
    QString failure;
    {
        // The inner block closes this scope before the error is shown, so its after hook has run
        // by the time the message box opens.
        ChangeScope change(beforeChange, afterChange);
        failure = ReadVersions();
    }
    // A null string means success; an empty text that is not null still counts as a failure.
    if (failure.isNull())
        return true;
    ShowError(failure);
    if (endOwner)
        endOwner();
    return false;
}

QString VVersionList::ReadVersions()
{
    QList<VVersionRecord> versions;
    VRequestStatus status;
    VServerSession *session = VClientContext::CurrentSession();
    bool ok = false;
    // A version source that was set takes precedence and needs no session.
    if (m_versionSource)
        ok = m_versionSource(m_tree.Document(), versions, status);
    else if (!session)
        status.Set(-1, QStringLiteral("Нет соединения с сервером."));
    else
        ok = session->GetVersions(m_tree.Document(), versions, status);
    QString failure;
    if (!ok) {
        // Rows of an earlier load must not stay beside an error. The two failures below need no
        // such call, since Load clears the tree before it checks the list.
        m_tree.ClearAll();
        failure = status.GetText();
    } else {
        switch (m_tree.Load(versions)) {
        case VVersionTree::LoadResult::Loaded: break;
        case VVersionTree::LoadResult::NoVersions:
            failure = QStringLiteral("У данного документа нет ни одной версии!");
            break;
        case VVersionTree::LoadResult::Cycle:
            failure = QStringLiteral("Структура подверсий ошибочна - есть зацикливание!");
            break;
        }
    }
    return failure;
}

// The result of LoadVersions is dropped on purpose of the call order: by then a failure has been
// shown and the owner ended.
void VVersionList::Reload()
{
    ChangeScope change(beforeChange, afterChange);
    m_tree.ClearAll();
    LoadVersions();
}

// With several rows selected this is the topmost one, and with none the index -1 makes NodeAt
// return null.
VDocumentRecord *VVersionList::SelectedRecord()
{
    const VVersionTreeNode *node = m_tree.NodeAt(m_tree.GetSelectedIndex());
    return node && node->item ? node->item->GetDocumentRecord() : nullptr;
}

// The result is 1 on every path, so it does not tell whether the active version changed.
int VVersionList::SetActiveVersion()
{
    const VVersionTreeNode *node = m_tree.NodeAt(m_tree.GetSelectedIndex());
    if (!node || !node->item)
        return 1;
    if (!node->item->MakeActiveVersion())
        return 1;
    // The number is taken from the item before Reload destroys it, and the new main line then
    // starts from that version.
    m_tree.SetActiveVersion(node->item->QueryActiveVersion());
    Reload();
    return 1;
}

// Picks the highest number in the list as last loaded, without asking the server for a newer list:
// of 3, 7 and 5 it takes 7. Returns 0 when the list is empty or the server refuses.
int VVersionList::SetActiveVersionLast()
{
    int32_t highest = 0;
    for (const VVersionRecord &r : m_tree.Versions())
        highest = std::max(highest, r.GetVersion());
    if (highest == 0)
        return 0;
    VServerSession *session = VClientContext::CurrentSession();
    VRequestStatus status;
    if (!session || !session->SetActiveVersion(m_tree.Document(), highest, status)) {
        ShowError(QStringLiteral("Не могу сделать версию {b}%1{n} активной!").arg(highest));
        return 0;
    }
    // Set before Reload, so that Load builds the main line from this version and selects its row.
    m_tree.SetActiveVersion(highest);
    m_tree.NotifyActiveChanged(highest);
    Reload();
    return 1;
}

// Only the item and the active number are brought up to date; the rows keep their old marks until
// the caller reloads them.
int32_t VVersionList::ReadServerActive()
{
    // The document item is the header's record: it is read anew, with the
    // version the server now treats as active.
    auto item = std::make_unique<VersionTreeInfoItem>();
    // Unlike in Setup, a failed read leaves the previous document item in place.
    if (!item->Init(&m_tree, nullptr, 0))
        return 0;
    m_documentItem = std::move(item);
    const int32_t active = m_documentItem->m_record.GetVersion();
    if (active > 0 && active != m_tree.ActiveVersion()) {
        m_tree.SetActiveVersion(active);
        m_tree.NotifyActiveChanged(active);
    }
    return active;
}

int VVersionList::DeleteSelected()
{
    // Version 1 and the active one stay whatever is selected; the others are
    // collected first so that several of them are asked about once. Which
    // version is active is the server's state at the moment, read before the
    // question and again after it: another user may have changed it, and
    // the list's marks may be older than that.
    QList<int32_t> selected;
    // The question texts are gathered together with the numbers, so nothing below depends on the
    // nodes.
    QHash<int32_t, QString> questions;
    for (const int row : m_tree.GetSelectedRows()) {
        const VVersionTreeNode *node = m_tree.NodeAt(row);
        if (!node || !node->item)
            continue;
        selected.append(node->item->GetVersionNumber());
        questions.insert(selected.last(), node->item->GetDeleteQuestion());
    }
    // Kept aside because ReadServerActive overwrites the tree's active version.
    const int32_t listed = m_tree.ActiveVersion();
    // Spares version 1, the server's active version and the one the list showed as active at the
    // start. With 1, 3, 5 and 7 selected, 5 listed as active and 7 active on the server, only 3 is
    // left.
    const auto doomedNow = [&](int32_t active) {
        QList<int32_t> doomed;
        for (const int32_t version : std::as_const(selected)) {
            if (version != 1 && version != active && version != listed)
                doomed.append(version);
        }
        return doomed;
    };
    if (doomedNow(listed).isEmpty())
        return 1;
    int32_t active = ReadServerActive();
    if (active <= 0)
        return 1;
    QList<int32_t> doomed = doomedNow(active);
    // Something was deletable by the list's own marks, so an empty result here means the server's
    // active version has moved and the rows are out of date.
    if (doomed.isEmpty()) {
        Reload();
        return 1;
    }
    if (doomed.size() == 1) {
        // A single version is asked about in its item's own words, and an empty question means it
        // is deleted without asking.
        const QString question = questions.value(doomed.first());
        if (!question.isEmpty() && !Ask(question))
            return 1;
    } else if (!Ask(QStringLiteral("Вы действительно хотите удалить выбранные версии?"))) {
        return 1;
    }
    active = ReadServerActive();
    // If the second read fails, the list of versions becomes empty and nothing is deleted.
    doomed = active > 0 ? doomedNow(active) : QList<int32_t>();
    VServerSession *session = VClientContext::CurrentSession();
    bool any = false;
    for (const int32_t version : std::as_const(doomed)) {
        VRequestStatus status;
        // One failed deletion is reported and the loop goes on to the next version, whereas
        // RemoveAllVersions stops at the first failure.
        if (session->DeleteVersion(m_tree.Document(), version, status))
            any = true;
        else
            ShowError(QStringLiteral("Не могу удалить версию документа\r\n") + status.GetText());
    }
    // The header follows the server after every deletion, whoever moved the
    // active version meanwhile.
    if (any || active != listed) {
        if (any)
            ReadServerActive();
        Reload();
    }
    return 1;
}

int VVersionList::RemoveAllVersions()
{
    // What goes is decided by the server's state at the moment, not by the
    // list: another user may have made another version active meanwhile,
    // and the active version never goes.
    VServerSession *session = VClientContext::CurrentSession();
    QList<int32_t> doomed;
    // Stays set over both calls of readDoomed. The first call already brings the tree's number in
    // line with the server, so the second could not notice that earlier move by itself.
    bool moved = false;
    // Reads what would go now; false when nothing does (the list then shows
    // the server's state if the active version moved).
    const auto readDoomed = [&]() -> bool {
        doomed.clear();
        const int32_t listed = m_tree.ActiveVersion();
        const int32_t active = ReadServerActive();
        if (active <= 0)
            return false;
        moved = moved || active != listed;
        QList<VVersionRecord> versions;
        VRequestStatus status;
        if (!session || !session->GetVersions(m_tree.Document(), versions, status)) {
            ShowError(session ? status.GetText() : QStringLiteral("Нет соединения с сервером."));
            return false;
        }
        for (const VVersionRecord &r : versions) {
            // Versions without a parent stay too. Given 1 (parent 0), 2 (parent 1), 3 (parent 2)
            // and 4 (parent 0) with 3 active, only 2 is deleted.
            if (active > 0 && r.GetVersion() != active && r.GetParentVersion() != 0 && r.GetVersion() != 1)
                doomed.append(r.GetVersion());
        }
        if (doomed.isEmpty() && moved)
            Reload();
        return !doomed.isEmpty();
    };
    if (!readDoomed())
        return 0;
    if (AskUser(QStringLiteral("Вы действительно хотите {b}удалить{n} все версии документа, кроме первой и "
                               "текущей?"),
                QString(), VMB::YesNo | VMB::IconQuestion)
        != VMB::IdYes) {
        return 0;
    }
    // The question may have stood open a while: the state is read again.
    if (!readDoomed())
        return 0;
    VRequestStatus status;
    for (const int32_t version : doomed) {
        if (!session->DeleteVersion(m_tree.Document(), version, status)) {
            // What was deleted so far is gone: the list shows it, and the
            // user learns why the rest stayed.
            ShowError(QStringLiteral("Не могу удалить версию документа\r\n") + status.GetText());
            Reload();
            return 0;
        }
    }
    Reload();
    return 1;
}

int VVersionList::SaveSelectedAs()
{
    VDocumentRecord *record = SelectedRecord();
    if (!record)
        return 0;
    VDocManipulator operation;
    // The operation works on a copy, so whatever it changes in the record does not reach the
    // list's own.
    VDocumentRecord copy = *record;
    return operation.SaveAs(copy);
}

int VVersionList::Refresh()
{
    // Setup reads the document again, with its active version.
    ChangeScope change(beforeChange, afterChange);
    m_tree.ClearAll();
    // Saved before Setup, which reads the layout back from the profile: without this the current
    // widths and order would be replaced by the stored ones. It also needs the document item that
    // Setup drops first.
    SaveColumns();
    Setup();
    return 1;
}

bool VVersionList::ChooseComparePair(int32_t other, ComparePair &pair)
{
    // Reset first, so a false result never leaves a pair from an earlier call.
    pair = ComparePair();
    int thisRow = -1;
    if (other == -1) {
        const QList<int> rows = m_tree.GetSelectedRows();
        if (rows.size() != 2)
            return false;
        const int32_t a = m_tree.VersionNumberAt(rows[0]);
        const int32_t b = m_tree.VersionNumberAt(rows[1]);
        if (a < 0 || b < 0)
            return false;
        // For versions 3 and 7 the row of 7 becomes this side and 3 the other version, in
        // whichever order the rows stand.
        thisRow = a > b ? rows[0] : rows[1];
        pair.otherVersion = a > b ? b : a;
    } else {
        // Here the selected row is this side even if its number is the lower one; FetchVersionPair
        // puts the two in order at the end.
        thisRow = m_tree.GetSelectedIndex();
        if (thisRow < 0)
            return false;
        pair.otherVersion = other;
    }
    const VVersionTreeNode *node = m_tree.NodeAt(thisRow);
    if (!node || !node->item || !node->item->GetDocumentRecord())
        return false;
    pair.thisSide = node->item->GetDocumentRecord();
    return true;
}

bool FetchVersionPair(int32_t hDoc, int32_t activeVersion, const VDocumentRecord &thisSide, int32_t otherVersion,
                      VVersionComparison &comparison)
{
    // Checked first, as it needs neither the server nor the cache.
    if (otherVersion == thisSide.GetVersion()) {
        ShowError(QStringLiteral("Нельзя сравнивать две одинаковые версии."));
        return false;
    }
    VServerSession *session = VClientContext::CurrentSession();
    VRequestStatus status;
    VDocumentRecord other;
    if (!session || !session->GetDocumentInfo(hDoc, otherVersion, other, status)) {
        ShowError(status.GetText());
        return false;
    }
    VDocManipulator operation;
    const bool thisActive = thisSide.GetVersion() == activeVersion;
    const bool otherActive = other.GetVersion() == activeVersion;
    const bool inWorkDir = !thisSide.GetWorkingDir().isEmpty() && (thisActive || otherActive);
    const int64_t size = inWorkDir ? int64_t(thisActive ? thisSide.GetSize() : other.GetSize())
                                   : int64_t(thisSide.GetSize()) + other.GetSize();
    // Room is made sure of before the first fetch, so a shortage stops the comparison with neither
    // file fetched.
    if (!operation.EnsureCacheSpace(size, QString(), status)) {
        ShowError(status.GetText());
        return false;
    }
    // The caller's record is const, while the fetch takes a record of its own to work on.
    VDocumentRecord thisCopy = thisSide;
    QString thisPath;
    QString otherPath;
    VRequestStatus errors;
    if (!operation.GetLatestVersion(thisCopy, &thisPath, VDocManipulator::ModeView, thisActive ? 1 : 0, nullptr,
                                    &errors, 0))
        return false;
    if (!operation.GetLatestVersion(other, &otherPath, VDocManipulator::ModeView, otherActive ? 1 : 0, nullptr,
                                    &errors, 0))
        return false;
    // The result is filled only once both files are there, so a false return leaves it untouched.
    // With this side 3 and the other 7, this side becomes the older one; the titles stay as the
    // caller set them.
    const bool thisNewer = thisCopy.GetVersion() > other.GetVersion();
    comparison.older = thisNewer ? other : thisCopy;
    comparison.newer = thisNewer ? thisCopy : other;
    comparison.olderPath = thisNewer ? otherPath : thisPath;
    comparison.newerPath = thisNewer ? thisPath : otherPath;
    return true;
}

// Built anew from the document item at each call, so it carries the item's own widths and shown
// marks; callers lay the stored or current ones over it. Empty while there is no item.
ListColumns VVersionList::FullSet() const
{
    ListColumns set;
    if (m_documentItem)
        m_documentItem->SetupColumns(set);
    return set;
}

int VVersionList::LoadColumns()
{
    if (!m_documentItem)
        return 0;
    ListColumns full = FullSet();
    m_view.m_columns.clear();
    const QString text = VAppProfile::GetProfileString(LayoutKey(), LayoutKey());
    QList<int32_t> widths;
    QList<int> shown;
    // Parse refuses a text written for another number of columns or naming an unknown one, which
    // is what lets the loops below index the full set without checks.
    if (VVersionLayout::Parse(text, int(full.m_columns.size()), widths, shown)) {
        for (int i = 0; i < widths.size(); ++i)
            full.m_columns[i].width = widths[i];
        // The order of the indexes is the display order: widths 100, 80, 60 with shown 2, 0 give
        // column 2 at 60, then column 0 at 100.
        for (const int index : shown) {
            ColumnDescriptor column = full.m_columns[index];
            // The full set may mark this column hidden, but being listed in the layout makes it
            // shown.
            column.shown = 1;
            m_view.m_columns.append(column);
        }
    } else {
        for (const ColumnDescriptor &column : std::as_const(full.m_columns)) {
            if (column.shown)
                m_view.m_columns.append(column);
        }
    }
    return 1;
}

int VVersionList::SaveColumns()
{
    if (!m_documentItem)
        return 0;
    if (readWidths)
        readWidths(m_view);
    ListColumns full = FullSet();
    // Nothing is written for an empty view, so the stored layout survives; Parse would refuse a
    // text with no shown column anyway.
    if (m_view.m_columns.isEmpty())
        return 1;
    QList<int> shown;
    for (const ColumnDescriptor &column : std::as_const(m_view.m_columns)) {
        // Columns are matched by id, because the position in the view is the display order and not
        // the index in the full set. A column the full set does not know is left out.
        int index = -1;
        for (int i = 0; i < full.m_columns.size(); ++i) {
            if (full.m_columns[i].columnId == column.columnId) {
                index = i;
                break;
            }
        }
        if (index < 0)
            continue;
        full.m_columns[index].width = column.width;
        shown.append(index);
    }
    QList<int32_t> widths;
    for (const ColumnDescriptor &column : std::as_const(full.m_columns))
        widths.append(column.width);
    return VAppProfile::WriteProfileString(LayoutKey(), LayoutKey(), VVersionLayout::Format(widths, shown)) ? 1 : 0;
}

void VVersionList::ApplyView(const ListColumns &view)
{
    m_view = view;
    // The view may come with other marks; as CurrentView, its columns are by definition the shown
    // ones.
    for (ColumnDescriptor &column : m_view.m_columns)
        column.shown = 1;
    ChangeScope change(beforeChange, afterChange);
    m_tree.ClearAll();
    LoadVersions();
    SaveColumns();
}
