/*
 * Holds the search pages' tables and conversions, from typed numbers and dates on the way into the
 * query to found text on the way out. The tables are constants with static storage, so the spans
 * and pointers handed out stay valid. VFullTextSwitch is the one part that keeps state between
 * calls.
 */
#include "vsearchfields.h"

#include <algorithm>
#include <climits>

namespace {

using Q = VSearchQuery;

// Control ids have to be unique here, because the lookup returns the first match.
constexpr VSearchHistoryField kHistory[] = {
    {Q::Name, 3551, 63733, u"ListSearchDocString"},
    {Q::Content, 3560, 63744, u"SearchSavedShortComment"},
    {Q::DocKind, 3552, 63720, u"ListDocType"},
    {Q::StoragePlace, 3555, 63741, u"SearchSavedResidence"},
    {Q::RegNo, 3553, 63739, u"SearchSavedRegNum"},
    {Q::Correspondent, 3556, 63742, u"SearchSavedSender"},
    {Q::CorrespondentRegNo, 3559, 64203, u"SearchSavedSenderRegNum"},
    {Q::ForConsideration, 3558, 63738, u"SearchSavedOnApproval"},
    // The key's spelling is what earlier versions wrote into Client.ini.
    {Q::PrimaryRegNo, 3557, 63737, u"SerachSavedMasterDocRegNum"},
    {Q::ReplyRegNo, 3554, 63740, u"SearchSavedReplyDocRegNum"},
    {Q::Intentions, 3549, 63731, u"SearchSavedCheckoutComment"},
    {Q::FullText, 3548, 63734, u"ListDocSearchStringFullText"},
};

constexpr VSearchCategory kCategories[] = {
    {0, u" "},
    {1, u"Входящий"},
    {2, u"Исходящий"},
    {3, u"Внутренний"},
};

} // namespace

std::span<const VSearchHistoryField> SearchHistoryFields()
{
    return kHistory;
}

const VSearchHistoryField *SearchHistoryField(int controlId)
{
    for (const VSearchHistoryField &field : kHistory) {
        if (field.controlId == controlId)
            return &field;
    }
    return nullptr;
}

// " -12abc" gives -12; "abc" and a lone "+" give 0.
int32_t LeadingInteger(const QString &text)
{
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    if (end < trimmed.size() && (trimmed[end] == QLatin1Char('-') || trimmed[end] == QLatin1Char('+')))
        ++end;
    const qsizetype digits = end;
    // isDigit also accepts the digits of other scripts; the limit of 128 keeps to ASCII.
    while (end < trimmed.size() && trimmed[end].isDigit() && trimmed[end].unicode() < 128)
        ++end;
    if (end == digits)
        return 0;
    bool ok = false;
    // The text is a sign and digits by now, so a failure means it overflows 64 bits, and the sign
    // picks the limit.
    const qlonglong value = trimmed.left(end).toLongLong(&ok);
    if (!ok)
        return trimmed[0] == QLatin1Char('-') ? INT32_MIN : INT32_MAX;
    // 3000000000 fits 64 bits and is cut to 2147483647.
    return int32_t(std::clamp<qlonglong>(value, INT32_MIN, INT32_MAX));
}

bool VFullTextSwitch::OnFullText(const QString &text, bool &enable)
{
    // Typing "ab" into an empty field answers true with enable false at "a", then false at "ab".
    enable = text.isEmpty();
    if (enable == m_othersEnabled)
        return false;
    m_othersEnabled = enable;
    return true;
}

void StoreSearchDate(VSearchQuery &query, VSearchQuery::DateField field, bool hasDate, const VServerTime &date)
{
    query.SetDate(field, hasDate ? date : VServerTime());
}

QString SearchFragmentNote(const QString &fragment)
{
    QString note = fragment;
    // "{b}word{n}" becomes "<word>>>".
    note.replace(QLatin1String("{10}"), QLatin1String("<"));
    note.replace(QLatin1String("{u}"), QLatin1String("<"));
    note.replace(QLatin1String("{b}"), QLatin1String("<"));
    note.replace(QLatin1String("{n}"), QLatin1String(">>>"));
    // The text's own braces come as the markup's literal-brace codes; they
    // are read after the marks, so that a brace never makes one.
    note.replace(QLatin1String("{(}"), QLatin1String("{"));
    // "{(}b{)}" ends as the plain text "{b}", as the marks were already replaced.
    note.replace(QLatin1String("{)}"), QLatin1String("}"));
    return note;
}

std::span<const VSearchCategory> SearchCategories()
{
    return kCategories;
}
