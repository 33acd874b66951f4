#pragma once

#include "vsearchquery.h"

#include <QString>

#include <cstdint>
#include <span>

// What the search pages put into the query and remember, apart from the
// windows that show them.

// A text field of the pages whose entries are remembered in a section of
// Client.ini (named by a string of the table) and offered again.
struct VSearchHistoryField
{
    VSearchQuery::TextField field;
    int controlId;
    int sectionStringId;
    const char16_t *section;
};
// The twelve remembered fields, page by page.
std::span<const VSearchHistoryField> SearchHistoryFields();
// The remembered field of a control id, or null.
const VSearchHistoryField *SearchHistoryField(int controlId);

// The value of a number field of the "Результат" page: the decimal number
// the text starts with (a sign allowed), 0 when it starts with none.
int32_t LeadingInteger(const QString &text);

// Whether the other pages are usable while the full-text field holds a
// text: they are exactly when it is empty. The switch remembers the state it
// last set and answers a change only.
class VFullTextSwitch
{
public:
    // True when the pages must change to enable (the new state).
    bool OnFullText(const QString &text, bool &enable);
    bool OthersEnabled() const { return m_othersEnabled; }

private:
    bool m_othersEnabled = true;
};

// A date condition of a page: a picker with a date stores it; a picker
// without one empties the field, so that a range unchecked since the last
// search no longer narrows the next one.
void StoreSearchDate(VSearchQuery &query, VSearchQuery::DateField field, bool hasDate, const VServerTime &date);

// A fragment of found text as a list row shows it under the document: the
// marks of the found words become plain signs ("<" before, ">>>" after).
QString SearchFragmentNote(const QString &fragment);

// The document categories of the "Категория:" list, blank first.
struct VSearchCategory
{
    int32_t value;
    const char16_t *text;
};
std::span<const VSearchCategory> SearchCategories();
