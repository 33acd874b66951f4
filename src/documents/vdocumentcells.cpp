/*
 * Turns a document row into what the list, its header and its export show. A VDocumentCellSources
 * is gathered from the client context and settings, then passed with a row and a column id to
 * BuildDocumentCell, which fills a VDocumentCell and tells the caller whether to write it. User
 * names, statistics and signatures are loaded on demand and kept in the shared name map or in the
 * row, so building a cell can change the row. While the session is busy, cells that could need the
 * server are put off. The column definitions and the export callback walk the same table, so an
 * index means the same column in both.
 */
#include "vdocumentcells.h"

#include "documentlistinfoitem.h"
#include "localfilemanager.h"
#include "vclientcontext.h"
#include "vclientsettings.h"
#include "vdatetimetext.h"
#include "vdocumentcolumns.h"
#include "vfilenames.h"
#include "vformat.h"
#include "vlookupcache.h"
#include "vserversession.h"
#include "vstringtable.h"
#include "vusergroupcache.h"

namespace {

namespace C = VDocColumn;

constexpr int kOpened = 63774;
constexpr int kUpdatedOnServer = 63772;
constexpr int kChanged = 63770;
constexpr int kChangedOutside = 63771;
constexpr int kSignedBy = 63757;
constexpr int kCompound = 63089;
constexpr int kImportant = 63528;
constexpr int kUnknown = 64167;
constexpr int kFolderEmpty = 64225;

// The overlay and icon numbers that BuildDocumentCell stores in a cell. DocumentCellExportCallback
// compares against kImportantIcon and kSignedIcon, so both sides must keep using the same
// constants.
constexpr int kCachedOverlay = 1;
constexpr int kSignedIcon = 585;
constexpr int kSignedMarkedIcon = 583;
constexpr int kMarkedIcon = 578;
constexpr int kCompoundIcon = 555;
constexpr int kImportantIcon = 567;
constexpr int kAssignmentIcon = 610;

// Red sits in the low byte here, the reverse of Qt's QRgb order, so these values cannot be passed
// on as a QRgb.
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kDarkRed = 0x000080;

VTimeFields Fields(const VServerTime &time)
{
    return VTimeFields{time.GetYear(), time.GetMonth(), time.GetDay(), time.GetHour(), time.GetMinute(),
                       time.GetSecond()};
}

// Passing true allows the word for today in place of the date; the export passes false to get the
// plain date.
QString TimeText(const VServerTime &time)
{
    return FormatSystemTime(Fields(time), true);
}

QString Number(int64_t value)
{
    return QString::number(value);
}

// A count of -1 means there is no figure and gives a blank cell, while 0 is a real count and is
// shown as "0".
QString StatisticsNumber(int32_t value)
{
    return value == -1 ? QString() : QString::number(value);
}

// A user's name through the session's cache. A failed request is reported
// (once while the same text waits to be shown) and the cell is not written.
bool UserName(const VDocumentCellSources &sources, int32_t id, QString &name)
{
    // Without a session the lookup fails silently: false comes back and no message is posted.
    if (!sources.session)
        return false;
    VRequestStatus status;
    // The lambda writes into the outer status, so the text of a failed request is still there for
    // PostErrorBox after LookUpOrFetch returns.
    auto ask = [&](QString &fetched) { return sources.session->GetUserNameCached(id, fetched, status); };
    // Stands in when the sources carry no name map; it dies with this call, so the next cell with
    // the same id goes to the session again.
    QHash<int32_t, QString> unkept;
    if (LookUpOrFetch(sources.userNames ? *sources.userNames : unkept, id, name, ask))
        return true;
    PostErrorBox(status.GetText());
    return false;
}

// A property of the active version; "???" after a reported failure.
QString PropertyText(const VDocumentCellSources &sources, const VDocumentRecord &record, const QString &name)
{
    if (!sources.session)
        return QString();
    VRequestStatus status;
    QString value;
    if (sources.session->GetDocumentProperty(record.GetHDoc(), record.GetVersion(), name, value, status))
        return value;
    PostErrorBox(status.GetText());
    return LoadResString(kUnknown);
}

// Each text starts with a space because it is appended directly to the state text. An unlisted
// strategy adds nothing, so the state still reads correctly alone.
QString StrategyText(int32_t strategy)
{
    switch (strategy) {
    case 3:
        return QStringLiteral(" (новая версия в формате RTF)");
    case 4:
        return QStringLiteral(" (новая версия в формате TXT)");
    case 1:
        return QStringLiteral(" (отдельный документ в формате RTF)");
    case 2:
        return QStringLiteral(" (отдельный документ в формате TXT)");
    case 0:
        return QStringLiteral(" (не распознавать)");
    default:
        return QString();
    }
}

// Maps a column id to its index for GetCount. The -1 for other ids is not reached from
// BuildDocumentCell, which calls this just for the nine columns listed here.
int StatisticsCount(int32_t columnId)
{
    switch (columnId) {
    case C::Pages:
        return VDocumentStatistics::Pages;
    case C::Paragraphs:
        return VDocumentStatistics::Paragraphs;
    case C::Characters:
        return VDocumentStatistics::Characters;
    case C::Words:
        return VDocumentStatistics::Words;
    case C::Lines:
        return VDocumentStatistics::Lines;
    case C::Slides:
        return VDocumentStatistics::Slides;
    case C::Notes:
        return VDocumentStatistics::Notes;
    case C::HiddenSlides:
        return VDocumentStatistics::HiddenSlides;
    case C::MultimediaClips:
        return VDocumentStatistics::MultimediaClips;
    default:
        return -1;
    }
}

// Whether building the cell could ask the server; what the row or the
// sources already hold does not.
bool CellAsksServer(int32_t columnId, const DocumentListInfoItem &row, const VDocumentCellSources &sources)
{
    const VDocumentRecord &r = row.m_record;
    // Id 0 means no user and is left blank without a request. With no name map every other id
    // counts as a possible request.
    const auto unnamed = [&](int32_t id) { return id != 0 && !(sources.userNames && sources.userNames->contains(id)); };
    switch (columnId) {
    case C::Holder:
        return unnamed(r.GetHolderId());
    case C::Author:
        return unnamed(r.GetAuthorId());
    case C::VersionUser:
        return unnamed(r.GetVersionAuthorId());
    case C::VersionComment:
    case C::Description:
    case C::Folder:
        return true;
    case C::Pages:
    case C::Paragraphs:
    case C::Characters:
    case C::Words:
    case C::Lines:
    case C::Slides:
    case C::Notes:
    case C::HiddenSlides:
    case C::MultimediaClips:
    case C::Bytes:
    case C::PresentationFormat:
        // A load that has already failed counts as settled, so such a cell is built at once, not
        // put off.
        return !row.StatisticsLoaded() && !row.StatisticsFailed();
    case C::SignatureDate:
    case C::Resolution:
        return r.IsSigned() && !row.SignatureLoaded() && !row.SignatureFailed();
    case C::Signed:
    case C::SignatureAuthor:
        return r.IsSigned(); // the signer's name too
    case C::Recognition:
        return sources.extendedServer;
    default:
        return false;
    }
}

} // namespace

VDocumentCellSources VDocumentCellSources::FromContext()
{
    VDocumentCellSources sources;
    if (const VClientContext *context = VClientContext::Instance()) {
        sources.session = context->ServerSession();
        // The cast gives null when the context's cache is of another type; the cells that depend
        // on the file cache then go without it.
        sources.fileCache = dynamic_cast<LocalFileManager *>(context->FileCache());
        // Requiring the session here means extendedServer is not set by this function unless there
        // is a session to ask.
        sources.extendedServer = sources.session && context->HasExtendedServer();
    }
    if (const VClientSettings *settings = VClientSettings::Instance()) {
        sources.showExtension = settings->m_ShowExtension != 0;
        sources.useCrc = settings->m_UseCRC != 0;
    }
    // Looked up when a cell is built: an opening during the fill counts.
    sources.openedTime = [](int32_t hDoc, int64_t *time) {
        const VClientSettings *settings = VClientSettings::Instance();
        const int32_t opened = settings ? settings->LastOpening(hDoc) : 0;
        if (opened == 0)
            return false;
        if (time)
            *time = opened;
        return true;
    };
    return sources;
}

// Starts with the opened text and lets a more telling state replace it, so at most one state is
// shown. For example, with a cached edition 4 and a record edition 5 the text becomes "updated on
// server", unless the copy is held for editing, in which case the opened text stays.
QString DocumentFileStateText(const DocumentListInfoItem &row, const VDocumentCellSources &sources)
{
    const VDocumentRecord &record = row.m_record;
    QString text;
    int64_t opened = 0;
    const bool hasOpened = sources.openedTime && sources.openedTime(record.GetHDoc(), &opened);
    if (hasOpened)
        text = LoadResString(kOpened) + FormatDateTime(opened, true);
    if (!sources.fileCache)
        return text;
    int32_t edition = -1;
    VCacheEntry entry;
    // Without a cached copy there is nothing to compare: an opened document
    // keeps the opened text.
    if (!sources.fileCache->GetLatestInfo(record.GetHDoc(), edition, entry))
        return text;
    if (edition < record.GetEdition()) {
        if (!entry.for_edit)
            text = LoadResString(kUpdatedOnServer);
    } else if (edition == record.GetEdition()) {
        int comparison = 0;
        VCacheEntry fresh;
        // A failed comparison, or any result other than 1, keeps the opened text. The fresh entry
        // filled by this call decides between the two "changed" texts and supplies the time, not
        // the entry read earlier.
        if (sources.fileCache->CompareWithServer(record, fresh, comparison, sources.useCrc) && comparison == 1)
            text = LoadResString(fresh.for_edit ? kChanged : kChangedOutside) + FormatDateTime(fresh.modifiedTime, true);
    }
    return text;
}

// The strategy is shown just while recognition runs: state 2 with strategy 4 gives "в процессе
// распознавания (новая версия в формате TXT)". States other than 2 and 3 leave the cell blank, and
// a failed request puts an error text in the cell without a message box.
QString DocumentRecognitionText(const DocumentListInfoItem &row, const VDocumentCellSources &sources)
{
    if (!sources.extendedServer || !sources.session)
        return QString();
    int32_t state = 0;
    int32_t strategy = 0;
    VRequestStatus status;
    if (!sources.session->GetRecognitionState(row.m_record.GetHDoc(), row.m_record.GetVersion(), state, strategy,
                                              status))
        return QStringLiteral("ошибка получения состояния");
    if (state == 2)
        return QStringLiteral("в процессе распознавания") + StrategyText(strategy);
    if (state == 3)
        return QStringLiteral("Распознавание завершено");
    return QString();
}

// The row is not const because loading statistics or a signature fills it, and the resolution
// column rewrites the signature text. Callers must check cell.write as well as the result: a
// put-off cell returns 1 with write false, a failed user name returns 0.
int BuildDocumentCell(int32_t columnId, DocumentListInfoItem &row, const VDocumentCellSources &sources,
                      VDocumentCell &cell)
{
    // Starts from defaults so that a cell object reused by the caller carries no icon, overlay or
    // flag over from the column before.
    cell = VDocumentCell();
    // The request running lies further down this stack and cannot be waited for.
    if (sources.session && sources.session->BusyCount() > 0 && CellAsksServer(columnId, row, sources)) {
        cell.write = false;
        cell.putOff = true;
        return 1;
    }
    VDocumentRecord &r = row.m_record;
    QString &text = cell.text;
    switch (columnId) {
    case C::Name:
        text = GetDocumentDisplayName(r.GetName(), r.GetExtension(), false, sources.showExtension);
        cell.documentImage = true;
        // The key includes the edition, so a cached copy of an older edition does not get the
        // overlay.
        if (sources.fileCache && sources.fileCache->Lookup({r.GetHDoc(), r.GetEdition()}))
            cell.overlay = kCachedOverlay;
        break;
    case C::Version:
        text = Number(r.GetVersion());
        break;
    case C::Holder:
    case C::Author: {
        const int32_t id = columnId == C::Holder ? r.GetHolderId() : r.GetAuthorId();
        // Id 0 skips the lookup and writes a blank cell; a failed lookup leaves the cell as it
        // was.
        if (id != 0 && !UserName(sources, id, text)) {
            cell.write = false;
            return 0;
        }
        break;
    }
    case C::Modified:
        text = TimeText(r.GetModified());
        break;
    case C::Created:
        text = TimeText(r.GetCreated());
        break;
    case C::Size:
        text = FormatByteCount(r.GetSize());
        break;
    case C::FileType:
        GetFileTypeDescription(r.GetName() + r.GetExtension(), text);
        break;
    case C::Handle:
        break;
    case C::FileState:
        text = DocumentFileStateText(row, sources);
        break;
    case C::WorkingDir:
        text = r.GetWorkingDir();
        break;
    case C::FullPath:
        if (sources.fileCache) {
            VCacheEntry entry;
            if (sources.fileCache->GetInfo({r.GetHDoc(), r.GetEdition()}, entry))
                text = entry.fullPath;
        }
        break;
    case C::Cost:
        text = Number(r.GetCost());
        break;
    case C::Comment:
        text = r.GetShortComment();
        ReplaceLineBreaks(text);
        break;
    case C::VersionComment:
        text = PropertyText(sources, r, QStringLiteral("VersionComment"));
        break;
    case C::Description:
        text = PropertyText(sources, r, QStringLiteral("Description"));
        break;
    case C::Pages:
    case C::Paragraphs:
    case C::Characters:
    case C::Words:
    case C::Lines:
    case C::Slides:
    case C::Notes:
    case C::HiddenSlides:
    case C::MultimediaClips:
        // When the statistics cannot be loaded the text stays empty, and the cell is still written
        // and counted as built.
        if (row.LoadStatistics())
            text = StatisticsNumber(row.GetStatistics().GetCount(StatisticsCount(columnId)));
        break;
    case C::Bytes:
        if (row.LoadStatistics())
            text = StatisticsNumber(row.GetStatistics().GetSizeInBytes());
        break;
    case C::PresentationFormat:
        if (row.LoadStatistics())
            text = row.GetStatistics().GetPresentationFormat();
        break;
    case C::Signed:
        if (r.IsSigned()) {
            // Set before the signature is loaded, so a signed row keeps its icon even if the load
            // fails and there is no signer text.
            cell.icon = r.HasFlag(VDocumentRecord::FlagSignatureMark) ? kSignedMarkedIcon : kSignedIcon;
            if (row.LoadSignature()) {
                QString signer;
                // Unlike the author columns, a failed signer name does not stop the cell: it is
                // written with the unknown text beside its icon.
                text = UserName(sources, row.GetSignature().GetSignerId(), signer) ? FormatResString(kSignedBy, {signer})
                                                                               : LoadResString(kUnknown);
            }
        } else if (r.HasFlag(VDocumentRecord::FlagSignatureMark)) {
            cell.icon = kMarkedIcon;
        }
        break;
    case C::Compound:
        if (r.IsCompound()) {
            text = LoadResString(kCompound);
            cell.icon = kCompoundIcon;
        }
        break;
    case C::Importance:
        if (r.IsImportant()) {
            text = LoadResString(kImportant);
            cell.icon = kImportantIcon;
        }
        break;
    case C::InAssignment:
        if (r.IsInAssignment())
            cell.icon = kAssignmentIcon;
        break;
    case C::SignatureDate:
        if (r.IsSigned() && row.LoadSignature())
            text = TimeText(row.GetSignature().GetTime());
        break;
    case C::Resolution:
        if (r.IsSigned() && row.LoadSignature()) {
            QString resolution = row.GetSignature().GetText();
            ReplaceLineBreaks(resolution);
            // Stores the text without line breaks back in the row, so later readers of this row's
            // signature also get the one-line form.
            row.SignatureToFill().SetText(resolution);
            text = resolution;
        }
        break;
    case C::SignatureAuthor:
        // The order of these tests matters: the signature is read after it has loaded, and the
        // name is asked for a nonzero signer. Stopping at any earlier test writes a blank cell.
        if (r.IsSigned() && row.LoadSignature() && row.GetSignature().GetSignerId() != 0
            && !UserName(sources, row.GetSignature().GetSignerId(), text)) {
            cell.write = false;
            return 0;
        }
        break;
    case C::Recognition:
        text = DocumentRecognitionText(row, sources);
        break;
    case C::Category:
        text = DocumentCategoryText(r.GetCategory());
        break;
    case C::Folder:
        // The lists that add the column name the folder; a failure shows its
        // status text in the cell.
        GetFolderNameCached(r.GetHFolder(), text);
        break;
    case C::VersionUser:
        if (r.GetVersionAuthorId() != 0 && !UserName(sources, r.GetVersionAuthorId(), text)) {
            cell.write = false;
            return 0;
        }
        break;
    default:
        // Ids without a case of their own are treated as card fields. CellAsksServer answers false
        // for them, so they are built even while the session is busy.
        DocumentCardFieldText(columnId, r, text);
        break;
    }
    return 1;
}

QList<VDocumentColumnDefinition> DocumentColumnDefinitions()
{
    constexpr uint32_t kTextHeader = 0x4000;
    constexpr uint32_t kImageHeader = 0x1040800;
    constexpr int kMinWidth = 20;
    constexpr int kMaxWidth = 1024;
    QList<VDocumentColumnDefinition> definitions;
    for (const ColumnDescriptor &column : DocumentColumnTable()) {
        VDocumentColumnDefinition definition;
        definition.columnId = column.columnId;
        definition.headerIcon = DocumentColumnHeaderIcon(column);
        // Reads headerIcon, so that must be set first. With an alignment of 0 the format is 0x4000
        // for a plain column and 0x1044800 for one with a header icon.
        definition.format = uint32_t(column.alignment) | kTextHeader | (definition.headerIcon ? kImageHeader : 0);
        definition.width = column.width;
        definition.minWidth = kMinWidth;
        definition.maxWidth = kMaxWidth;
        definition.caption = DocumentColumnCaption(column);
        definitions.append(definition);
    }
    return definitions;
}

QString DocumentListEmptyText(bool folderShown)
{
    return folderShown ? LoadResString(kFolderEmpty) : QString();
}

// The index is a position in the column table, not a column id, and is checked before the table is
// read.
int DocumentCellExportCallback(int columnIndex, const DocumentListInfoItem *row, int icon, QString &text,
                               QString &fontFace, uint32_t &textColour, bool &bold)
{
    const auto table = DocumentColumnTable();
    if (columnIndex < 0 || columnIndex >= int(table.size()) || !row)
        return 0;
    const int32_t columnId = table[size_t(columnIndex)].columnId;
    // In the text call the caller's text is kept except for size and modified time, whose list
    // forms are replaced by plain ones.
    if (icon == -1) {
        if (columnId == C::Size)
            text = QString::number(row->m_record.GetSize());
        else if (columnId == C::Modified)
            text = FormatSystemTime(Fields(row->m_record.GetModified()), false);
        return 1;
    }
    // The icon call drops the text passed in. An icon other than the two below exports as empty
    // text, with the caller's font, colour and weight untouched.
    text.clear();
    if (icon == kImportantIcon) {
        text = QStringLiteral("!");
        textColour = kRed;
        bold = true;
    } else if (icon == kSignedIcon) {
        // A check mark in the Symbol font.
        text = QString(QChar(0xD6));
        fontFace = QStringLiteral("Symbol");
        textColour = kDarkRed;
    }
    return 1;
}
