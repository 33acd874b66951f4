/*
 * Expands name templates by finding field tokens and swapping in the text a resolver supplies.
 * Token lookup, searching and expansion share one constant table, whose row order also sets search
 * priority. Expansion repeats the search until no eligible token is left, keeping a list of flags
 * parallel to the text that tells resolved characters from the template's own. The resolver has to
 * be set beforehand, otherwise each field expands to nothing.
 */
#include "vnametemplate.h"

#include <QList>

namespace {

struct Field
{
    int id;
    const char16_t *token;
    const char16_t *separator;
};

// Row order decides which token is found first, whatever its place in the text: in "<номер>
// <день>" the search returns Day at position 8, not Number at 0. The ids have a gap after 7, so
// rows are matched by id and not indexed by it.
const Field kFields[] = {
    {VNameTemplate::User, u"<пользователь>", u" "},
    {VNameTemplate::MonthInWords, u"<месяцПрописью>", u" "},
    {VNameTemplate::Day, u"<день>", u"."},
    {VNameTemplate::Month, u"<месяц>", u"."},
    {VNameTemplate::Year, u"<год>", u" "},
    {VNameTemplate::Date, u"<дата>", u" "},
    {VNameTemplate::Number, u"<номер>", u" "},
    {VNameTemplate::DayOfWeek, u"<деньНедели>", u" "},
    {VNameTemplate::Time, u"<время>", u" "},
};

const Field *FindById(int id)
{
    for (const Field &field : kFields) {
        if (field.id == id)
            return &field;
    }
    return nullptr;
}

// The first occurrence, in table order, of a token that holds at least one
// character of the template itself (inserted[k] marks resolved text).
qsizetype FindFieldOutside(const QString &text, const QList<bool> &inserted, int *id)
{
    for (const Field &field : kFields) {
        const QString token = QString::fromUtf16(field.token);
        // Stepping on by one character passes over occurrences made wholly of resolved text and
        // still reaches later ones.
        for (qsizetype pos = text.indexOf(token); pos >= 0; pos = text.indexOf(token, pos + 1)) {
            for (qsizetype k = pos; k < pos + token.size(); ++k) {
                if (!inserted.at(k)) {
                    *id = field.id;
                    return pos;
                }
            }
        }
    }
    return -1;
}

} // namespace

QString VNameTemplate::GetFieldToken(int id)
{
    const Field *field = FindById(id);
    return field ? QString::fromUtf16(field->token) : QString();
}

QString VNameTemplate::GetFieldSeparator(int id)
{
    const Field *field = FindById(id);
    return field ? QString::fromUtf16(field->separator) : QString();
}

qsizetype VNameTemplate::FindField(const QString &text, int *id)
{
    const QList<bool> original(text.size(), false);
    int found = 0;
    const qsizetype pos = FindFieldOutside(text, original, &found);
    if (id)
        *id = pos >= 0 ? found : 0;
    return pos;
}

QString VNameTemplate::ResolveField(int id) const
{
    return m_resolver ? m_resolver(id) : QString();
}

bool VNameTemplate::Expand(const QString &nameTemplate, QString &result) const
{
    // Counted on the template before any replacement, so brackets in resolved values do not affect
    // the answer.
    int balance = 0;
    for (const QChar c : nameTemplate) {
        if (c == QLatin1Char('<'))
            --balance;
        else if (c == QLatin1Char('>'))
            ++balance;
    }
    QString text = nameTemplate;
    QList<bool> inserted(text.size(), false);
    // Each replacement removes at least one template character, so the loop
    // ends however the fields resolve.
    int id = 0;
    for (qsizetype pos = FindFieldOutside(text, inserted, &id); pos >= 0;
         pos = FindFieldOutside(text, inserted, &id)) {
        const qsizetype length = GetFieldToken(id).size();
        const QString value = ResolveField(id);
        text.replace(pos, length, value);
        // The flags must change at the same position and by the same lengths as the text, or later
        // lookups would read the wrong flag or run out of range.
        inserted.remove(pos, length);
        inserted.insert(pos, value.size(), true);
    }
    // This also strips brackets that came in with resolved values.
    text.remove(QLatin1Char('<'));
    text.remove(QLatin1Char('>'));
    result = text;
    return balance == 0;
}
