/*
 * Supplies the document list with card field texts, category captions, row images and two details
 * that are fetched from the server on demand. The image and the fetched details are remembered per
 * row and belong to the current m_record, so SetRecord discards them together. Statistics and
 * signature state share one loading routine, which remembers a failure as well as a success; a
 * failed request is thus not repeated until the row gets a new record.
 */
#include "documentlistinfoitem.h"

#include "vclientcontext.h"
#include "vdatetimetext.h"
#include "vdocumentcolumns.h"
#include "vformat.h"
#include "vserversession.h"
#include "vstringtable.h"
#include "vurl.h"
#include "vusergroupcache.h"

namespace {

// The first two are icon ids for ImageOfIcon; the other three are string table ids for the
// category captions.
constexpr int kCardIcon = 600;
constexpr int kRegisteredCardIcon = 597;
constexpr int kIncoming = 63049;
constexpr int kOutgoing = 63057;
constexpr int kInternal = 63050;

QString DateText(const VServerTime &time)
{
    return FormatSystemTime(VTimeFields{time.GetYear(), time.GetMonth(), time.GetDay(), time.GetHour(),
                                        time.GetMinute(), time.GetSecond()},
                            true);
}

QString Number(int64_t value)
{
    return QString::number(value);
}

// A failed request counts as failed even when the session left no code.
void RecordFailure(VRequestStatus &kept, const VRequestStatus &status)
{
    // LoadExtra later recognises a failure by Failed() alone. A request that returned false
    // without setting a code is therefore stored with -1, or it would be sent again on every call.
    kept = status;
    if (!kept.Failed())
        kept.Set(-1, status.GetText());
}

} // namespace

QString DocumentCategoryText(int category)
{
    switch (category) {
    case VDocumentRecord::CategoryIncoming:
        return LoadResString(kIncoming);
    case VDocumentRecord::CategoryOutgoing:
        return LoadResString(kOutgoing);
    case VDocumentRecord::CategoryInternal:
        return LoadResString(kInternal);
    default:
        return {};
    }
}

// The result says whether the column belongs to the card, not whether it has a value. False leaves
// text untouched, so the caller can look for the column elsewhere.
bool DocumentCardFieldText(int32_t columnId, const VDocumentRecord &r, QString &text)
{
    namespace C = VDocColumn;
    switch (columnId) {
    case C::DocKind:
        text = r.GetDocKind();
        return true;
    case C::Correspondent:
        text = r.GetCorrespondent();
        return true;
    case C::CorrespondentRegNo:
        text = r.GetCorrespondentRegNo();
        return true;
    case C::RegNo:
        text = r.GetRegNo();
        return true;
    case C::ReplyToRegNo:
        text = r.GetReplyToRegNo();
        return true;
    case C::StoragePlace:
        text = r.GetStoragePlace();
        return true;
    case C::ReplyRegNo:
        text = r.GetReplyRegNo();
        return true;
    case C::SentTo:
        text = r.GetSentTo();
        return true;
    case C::Encoding:
        text = r.GetEncoding();
        return true;
    case C::Intentions:
        text = r.GetIntentions();
        return true;
    case C::CorrespondentDate:
        text = DateText(r.GetCorrespondentDate());
        return true;
    case C::ReplyDate:
        text = DateText(r.GetReplyDate());
        return true;
    case C::LoanDate:
        text = DateText(r.GetLoanDate());
        return true;
    case C::ReturnDate:
        text = DateText(r.GetReturnDate());
        return true;
    case C::CardPages:
        text = Number(r.GetPages());
        return true;
    case C::Copies:
        text = Number(r.GetCopies());
        return true;
    case C::Indexed:
        // For a document that is not indexed, text keeps what the caller passed in, although the
        // column still counts as handled.
        if (r.IsIndexed())
            text = QStringLiteral("да");
        return true;
    default:
        return false;
    }
}

int DocumentImageIndex(const VDocumentRecord &document, VItemList &list)
{
    // Only a document without an extension can get a card icon. With version 0 it is icon 600
    // whatever the category; with version 3 and category incoming it is 597; with version 3 and
    // category internal it falls through to the file icon.
    if (document.GetExtension().isEmpty()) {
        if (document.GetVersion() == 0)
            return list.ImageOfIcon(kCardIcon);
        if (document.GetCategory() == VDocumentRecord::CategoryIncoming
            || document.GetCategory() == VDocumentRecord::CategoryOutgoing)
            return list.ImageOfIcon(kRegisteredCardIcon);
    }
    return list.FileIconIndex(document);
}

int DocumentListInfoItem::GetImageIndex()
{
    // -1 stands for an image not yet determined. Without a list, 0 is returned but not stored, so
    // a later call with a list still works out the real image.
    if (m_icon != -1)
        return m_icon;
    if (!m_list)
        return 0;
    m_icon = DocumentImageIndex(m_record, *m_list);
    return m_icon;
}

VServerSession *DocumentListInfoItem::Session() const
{
    return VClientContext::CurrentSession();
}

const DocumentListInfoItem::RowExtras &DocumentListInfoItem::Extras() const
{
    // Rows with nothing fetched share this one empty object, so reading the extras allocates
    // nothing. Its flags and statuses read as neither loaded nor failed.
    static const RowExtras none;
    return m_extras ? *m_extras : none;
}

DocumentListInfoItem::RowExtras &DocumentListInfoItem::ExtrasToFill()
{
    if (!m_extras)
        m_extras = std::make_unique<RowExtras>();
    return *m_extras;
}

void DocumentListInfoItem::SetRecord(const VDocumentRecord &record)
{
    m_record = record;
    // Both depend on the old record. Resetting the extras also forgets a stored failure, which
    // lets the next load ask the server again, and it invalidates references obtained from
    // Extras().
    m_icon = -1;
    m_extras.reset();
}

// The member pointers choose which flag, status and value of RowExtras one call works on, and read
// performs the matching request. Returns 1 when the value is available and 0 otherwise.
template <typename Value, typename Read>
int DocumentListInfoItem::LoadExtra(bool RowExtras::*loaded, VRequestStatus RowExtras::*failure,
                                    Value RowExtras::*value, const Read &read)
{
    if (Extras().*loaded)
        return 1;
    // The error box was already shown when this failure was stored, so repeated calls for the same
    // row stay quiet.
    if ((Extras().*failure).Failed())
        return 0;
    VServerSession *session = Session();
    // A missing session is not recorded as a failure, so the load can still succeed once there is
    // one.
    if (!session)
        return 0;
    VURL document;
    document.MakeDocument(m_record.GetHDoc(), m_record.GetVersion());
    VRequestStatus status;
    Value fetched;
    if (!read(*session, document, fetched, status)) {
        // The status must be stored before the box is posted, because the box takes its text from
        // the stored copy.
        RecordFailure(ExtrasToFill().*failure, status);
        PostErrorBox((Extras().*failure).GetText());
        return 0;
    }
    // The request fills a local value, so a failed one leaves no partial data in the extras. The
    // flag is set last, once the value is in place.
    ExtrasToFill().*value = fetched;
    ExtrasToFill().*loaded = true;
    return 1;
}

int DocumentListInfoItem::LoadStatistics()
{
    return LoadExtra(&RowExtras::statisticsLoaded, &RowExtras::statisticsStatus, &RowExtras::statistics,
                     [](VServerSession &session, const VURL &document, VDocumentStatistics &statistics,
                        VRequestStatus &status) { return session.GetDocumentStatistics(document, statistics, status); });
}

int DocumentListInfoItem::LoadSignature()
{
    // An unsigned document counts as success without a request. The result 1 then means there is
    // nothing to load: signatureLoaded stays false and no signature state has been filled in.
    if (!m_record.IsSigned())
        return 1;
    return LoadExtra(&RowExtras::signatureLoaded, &RowExtras::signatureStatus, &RowExtras::signature,
                     [](VServerSession &session, const VURL &document, VDocumentState &state, VRequestStatus &status) {
                         return session.GetDocumentStateCached(document, state, status);
                     });
}
