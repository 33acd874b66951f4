/*
 * Checks the table that ties field ids to tokens and separators, the search for a token in a text,
 * and the expansion of a template into a name. The lookups are static; expansion runs on an
 * instance that asks a resolver callback for the text of a field by its id. Expand fills its
 * output argument even when it returns false, so the result is read in both cases.
 */
#include "vnametemplate.h"

#include <gtest/gtest.h>

namespace {

TEST(NameTemplate, FieldTable)
{
    const struct
    {
        int id;
        QString token;
        QString separator;
    } fields[] = {
        {1, QStringLiteral("<пользователь>"), QStringLiteral(" ")}, {2, QStringLiteral("<месяцПрописью>"), QStringLiteral(" ")},
        {3, QStringLiteral("<день>"), QStringLiteral(".")},         {4, QStringLiteral("<месяц>"), QStringLiteral(".")},
        {5, QStringLiteral("<год>"), QStringLiteral(" ")},          {6, QStringLiteral("<дата>"), QStringLiteral(" ")},
        {7, QStringLiteral("<номер>"), QStringLiteral(" ")},        {10, QStringLiteral("<деньНедели>"), QStringLiteral(" ")},
        {11, QStringLiteral("<время>"), QStringLiteral(" ")},
    };
    for (const auto &f : fields) {
        EXPECT_EQ(VNameTemplate::GetFieldToken(f.id), f.token);
        EXPECT_EQ(VNameTemplate::GetFieldSeparator(f.id), f.separator);
    }
    // Id 8 falls in the gap between 7 and 10, and id 0 lies before the table; both give an empty
    // string.
    EXPECT_EQ(VNameTemplate::GetFieldToken(8), QString());
    EXPECT_EQ(VNameTemplate::GetFieldSeparator(0), QString());

    // The first token of the table that occurs wins, not the leftmost one.
    int id = 0;
    // "<номер>" is seven characters and a blank follows it, so the user token starts at index 8,
    // although the number token stands at index 0.
    EXPECT_EQ(VNameTemplate::FindField(QStringLiteral("<номер> <пользователь>"), &id), 8);
    EXPECT_EQ(id, VNameTemplate::User);
    EXPECT_EQ(VNameTemplate::FindField(QStringLiteral("нет полей"), &id), -1);
}

TEST(NameTemplate, Expand)
{
    VNameTemplate nameTemplate;
    QString result;
    EXPECT_TRUE(nameTemplate.Expand(QStringLiteral("Скан <дата>"), result));
    EXPECT_EQ(result, QStringLiteral("Скан ")); // no resolver: empty fields

    nameTemplate.SetResolver([](int id) {
        switch (id) {
        case VNameTemplate::Date: return QStringLiteral("01.02.2003");
        case VNameTemplate::Number: return QStringLiteral("7");
        case VNameTemplate::Day: return QStringLiteral("01");
        case VNameTemplate::Month: return QStringLiteral("02");
        default: return QString();
        }
    });
    EXPECT_TRUE(nameTemplate.Expand(QStringLiteral("Скан <дата> <номер>"), result));
    EXPECT_EQ(result, QStringLiteral("Скан 01.02.2003 7"));
    EXPECT_TRUE(nameTemplate.Expand(QStringLiteral("<день>.<месяц>-<номер><номер>"), result));
    EXPECT_EQ(result, QStringLiteral("01.02-77"));
    // The opening bracket has no partner, so Expand returns false, yet it still strips the bracket
    // and hands back "ab".
    EXPECT_FALSE(nameTemplate.Expand(QStringLiteral("a<b"), result));
    EXPECT_EQ(result, QStringLiteral("ab"));
    EXPECT_TRUE(nameTemplate.Expand(QStringLiteral("<a> и <b>"), result));
    EXPECT_EQ(result, QStringLiteral("a и b"));
    // Only the count of brackets matters, not their order.
    EXPECT_TRUE(nameTemplate.Expand(QStringLiteral(">x<"), result));
    EXPECT_EQ(result, QStringLiteral("x"));
}

TEST(NameTemplate, FieldResolvingToATokenEnds)
{
    VNameTemplate nameTemplate;
    // A user named after a field, and a field that resolves to itself.
    nameTemplate.SetResolver([](int id) {
        if (id == VNameTemplate::User)
            return QStringLiteral("<номер>");
        if (id == VNameTemplate::Number)
            return QStringLiteral("№<номер>");
        return QString();
    });
    QString result;
    // Substituted text is not expanded again. The user field yields "<номер>", which only loses
    // its brackets; the number field yields "№<номер>", which ends as "№номер". Expanding again
    // would never finish, because that answer contains its own token.
    EXPECT_TRUE(nameTemplate.Expand(QStringLiteral("<пользователь> <номер>"), result));
    EXPECT_EQ(result, QStringLiteral("номер №номер"));
}

} // namespace
