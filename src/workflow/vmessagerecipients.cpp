/*
 * Turns chosen user ids into one entry, a display text plus a text of user references, and turns
 * such a reference text back into ids. BuildRecipientEntry reads each id through the caller's
 * lookup and chooses whole or short names; ParseRecipientData goes the other way on normalized
 * text. Nothing is kept between calls.
 */
#include "vmessagerecipients.h"

#include "vurl.h"
#include "vuserrecords.h"

#include <QStringList>

namespace {

bool IsBlankName(const QString &name)
{
    return name.isEmpty() || name == QLatin1String(" ");
}

} // namespace

QString RecipientName(const VUserInfo &user)
{
    return IsBlankName(user.GetFullName()) ? user.GetName() : user.GetFullName();
}

QString ShortRecipientName(const VUserInfo &user)
{
    const QString name = RecipientName(user);
    qsizetype cut = -1;
    // The name is already the login name when the full name is blank; a group "Sales (North)" then
    // gives "Sales".
    if (user.IsGroup()) {
        cut = name.indexOf(QLatin1String(" ("));
        if (cut < 0)
            cut = name.indexOf(QLatin1Char('('));
    } else {
        cut = name.indexOf(QLatin1Char(' '));
    }
    return cut < 0 ? name : name.left(cut);
}

bool BuildRecipientEntry(const QList<int32_t> &ids, const VUserLookup &lookup, VRecipientEntry &entry, QString &error)
{
    // Filled apart from entry and copied over at the end, so a failed lookup leaves the caller's
    // entry untouched.
    VRecipientEntry built;
    const bool several = ids.size() > 1;
    if (several)
        built.display = QStringLiteral("[+] ");
    for (qsizetype i = 0; i < ids.size(); ++i) {
        VUserInfo user;
        if (!lookup || !lookup(ids[i], user, error))
            return false;
        VURL reference;
        reference.MakeUser(ids[i]);
        built.data += reference.GetText();
        built.display += several ? ShortRecipientName(user) : RecipientName(user);
        if (several && i + 1 < ids.size()) {
            built.data += QLatin1Char(' ');
            built.display += QStringLiteral(", ");
        }
        built.anyEmail = built.anyEmail || !user.GetEmail().isEmpty();
        built.anyPager = built.anyPager || !user.GetPager().isEmpty();
    }
    entry = built;
    return true;
}

QString NormalizedRecipientData(const QString &data)
{
    QString text = data;
    // One pass only halves a run, so it repeats: five blanks become three, then two, then one.
    while (text.contains(QLatin1String("  ")))
        text.replace(QLatin1String("  "), QLatin1String(" "));
    return text;
}

QList<int32_t> ParseRecipientData(const QString &data)
{
    QList<int32_t> ids;
    const QStringList parts = NormalizedRecipientData(data).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (!part.contains(QLatin1Char('U')))
            continue;
        int32_t id = 0;
        // A part that does not read as a user is skipped; order and duplicates are kept.
        if (VURL(part).GetUser(id))
            ids.append(id);
    }
    return ids;
}
