/*
 * Keeps the criteria of a search in three arrays, of texts, dates and numbers, and converts them
 * to and from their packed form. A single table gives the wire order, and both packing and
 * unpacking walk it, so the two directions cannot drift apart. The setters fill the arrays,
 * IsEmpty tells whether any real criterion is among them, and Put and Get move the whole query as
 * a blob.
 */
#include "vsearchquery.h"

#include "vbytebuffer.h"
#include "vio.h"

namespace {

// Selects which of the three arrays a slot refers to, and with it how the value is encoded.
enum class Kind { Text, Date, Number };

// One step of the wire order. The field is a plain index whose meaning depends on the kind, so a
// field paired with the wrong kind compiles but addresses another array.
struct Slot
{
    Kind kind;
    int32_t field;
};

// The fields in wire order.
constexpr Slot kOrder[] = {
    {Kind::Number, VSearchQuery::Category},
    {Kind::Text, VSearchQuery::Name},
    {Kind::Text, VSearchQuery::Content},
    {Kind::Text, VSearchQuery::DocKind},
    {Kind::Text, VSearchQuery::StoragePlace},
    {Kind::Number, VSearchQuery::AuthorId},
    {Kind::Date, VSearchQuery::CreatedFrom},
    {Kind::Date, VSearchQuery::CreatedTo},
    {Kind::Text, VSearchQuery::RegNo},
    {Kind::Text, VSearchQuery::Correspondent},
    {Kind::Date, VSearchQuery::CorrespondentDateFrom},
    {Kind::Date, VSearchQuery::CorrespondentDateTo},
    {Kind::Text, VSearchQuery::CorrespondentRegNo},
    {Kind::Text, VSearchQuery::PrimaryRegNo},
    {Kind::Text, VSearchQuery::ReplyRegNo},
    {Kind::Date, VSearchQuery::ReplyDateFrom},
    {Kind::Date, VSearchQuery::ReplyDateTo},
    {Kind::Text, VSearchQuery::ForConsideration},
    {Kind::Text, VSearchQuery::Extension},
    {Kind::Number, VSearchQuery::SizeFrom},
    {Kind::Number, VSearchQuery::SizeTo},
    {Kind::Text, VSearchQuery::Encoding},
    {Kind::Date, VSearchQuery::ModifiedFrom},
    {Kind::Date, VSearchQuery::ModifiedTo},
    {Kind::Text, VSearchQuery::WorkingDir},
    {Kind::Number, VSearchQuery::HolderId},
    {Kind::Text, VSearchQuery::Intentions},
    {Kind::Date, VSearchQuery::LoanedFrom},
    {Kind::Date, VSearchQuery::LoanedTo},
    {Kind::Date, VSearchQuery::ReturnedFrom},
    {Kind::Date, VSearchQuery::ReturnedTo},
    {Kind::Text, VSearchQuery::FullText},
    {Kind::Number, VSearchQuery::Flags},
    {Kind::Number, VSearchQuery::MaxDocuments},
    {Kind::Number, VSearchQuery::MaxTextLength},
    {Kind::Number, VSearchQuery::TextLines},
};
// Catches an entry added or dropped by accident, but not two entries swapped; the order itself has
// to be kept by hand.
static_assert(std::size(kOrder) == 36);

// The search pages' notion of a date that says something.
bool IsPlausibleDate(const VServerTime &date)
{
    // A coarse range test, not a calendar check: 31 February passes, and so do hour 24 and second
    // 60. A month or day of 0 fails, so such a date counts as not given.
    return date.GetYear() >= 0 && date.GetMonth() >= 1 && date.GetMonth() <= 12 && date.GetDay() >= 1
        && date.GetDay() <= 31 && date.GetHour() <= 24 && date.GetMinute() <= 60 && date.GetSecond() <= 60;
}

} // namespace

QString VSearchQuery::GetText(TextField field) const
{
    return field >= 0 && field < TextFieldCount ? m_texts[field] : QString();
}

// Setting non-empty full-text words also raises the full-text bit in the Flags number, so the
// caller need not set it.
void VSearchQuery::SetText(TextField field, const QString &text)
{
    if (field < 0 || field >= TextFieldCount)
        return;
    m_texts[field] = text;
    // Only a fresh query clears the flag: emptying the words of a query
    // that has searched the full text leaves it set.
    if (field == FullText && !text.isEmpty())
        m_numbers[Flags] |= kFlagFullText;
}

VServerTime VSearchQuery::GetDate(DateField field) const
{
    return field >= 0 && field < DateFieldCount ? m_dates[field] : VServerTime();
}

void VSearchQuery::SetDate(DateField field, const VServerTime &date)
{
    if (field >= 0 && field < DateFieldCount)
        m_dates[field] = date;
}

int32_t VSearchQuery::GetNumber(NumberField field) const
{
    return field >= 0 && field < NumberFieldCount ? m_numbers[field] : 0;
}

// Replaces the whole value. Flags set after the full-text words therefore overwrite the bit that
// SetText raised, unless the new value contains it.
void VSearchQuery::SetNumber(NumberField field, int32_t value)
{
    if (field >= 0 && field < NumberFieldCount)
        m_numbers[field] = value;
}

bool VSearchQuery::IsEmpty() const
{
    // Only these numbers are criteria. Flags and the limits on documents and text are left out, so
    // a query with nothing but a limit set is still empty.
    for (NumberField field : {Category, AuthorId, SizeFrom, SizeTo, HolderId}) {
        if (m_numbers[field] != 0)
            return false;
    }
    for (const VServerTime &date : m_dates) {
        if (IsPlausibleDate(date))
            return false;
    }
    for (int32_t field = 0; field < TextFieldCount; ++field) {
        // An encoding counts from two characters on, any other text from one. Nothing is trimmed,
        // so a single space in the name makes the query non-empty.
        const qsizetype needed = field == Encoding ? 2 : 1;
        if (m_texts[field].size() >= needed)
            return false;
    }
    return true;
}

void VSearchQuery::Pack(VByteBuffer &buffer) const
{
    for (const Slot &slot : kOrder) {
        switch (slot.kind) {
        case Kind::Text: buffer.PutString(m_texts[slot.field]); break;
        case Kind::Date: m_dates[slot.field].Write(buffer); break;
        case Kind::Number: buffer.PutInt32(m_numbers[slot.field]); break;
        }
    }
}

bool VSearchQuery::Unpack(VByteBuffer &buffer)
{
    for (const Slot &slot : kOrder) {
        bool ok = false;
        switch (slot.kind) {
        // Writes straight into the array and bypasses SetText, so the full-text bit is not raised
        // here; it arrives with the Flags number.
        case Kind::Text: ok = buffer.GetStringChecked(m_texts[slot.field]); break;
        case Kind::Date: ok = m_dates[slot.field].Read(buffer); break;
        case Kind::Number: ok = buffer.GetInt32(m_numbers[slot.field]); break;
        }
        // Fields read before the failure keep their new values, so a query that failed to unpack
        // is a mixture.
        if (!ok)
            return false;
    }
    return true;
}

int32_t VSearchQuery::Put(VIO &io) const
{
    return io.PutBlob(*this);
}

int32_t VSearchQuery::Get(VIO &io)
{
    // Unpacking goes into a temporary, and a failed read leaves this query unchanged.
    VSearchQuery query;
    if (const int32_t code = io.GetBlob(query))
        return code;
    *this = std::move(query);
    return 0;
}
