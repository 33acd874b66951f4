// What the search pages put into the query, apart from their windows.

#include "vsearchfields.h"

#include <gtest/gtest.h>

#include <QSet>

// Checks the plain functions between the search pages' controls and the query: fragment marks,
// page counts, remembered fields, the full-text switch and dates. They are called directly,
// without a window or a server. Most tests walk a table and print the failing input. The switch's
// steps share one object, so their order is part of the test, while the rows of the first two
// tables stand on their own.
TEST(SearchFieldsTest, FoundTextMarksBecomePlainSigns)
{
    // An opening mark, be it {b}, {u} or {10}, becomes one "<" and {n} becomes ">>>". Marks are
    // replaced one by one and not paired, so "{b}{b}{n}" gives "<<>>>". Unknown marks stay as
    // typed, and case counts: {B} is not {b}.
    const struct
    {
        const char *fragment;
        const char *note;
    } cases[] = {
        {"поставка {b}оборудования{n} в марте", "поставка <оборудования>>> в марте"},
        {"без разметки", "без разметки"},
        {"a < b", "a < b"},
        {"{10}один{n} и {u}два{n}", "<один>>> и <два>>>"},
        {"{b}{b}{n}", "<<>>>"},
        {"{x} {B}", "{x} {B}"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SearchFragmentNote(QString::fromUtf8(c.fragment)), QString::fromUtf8(c.note)) << c.fragment;
}

TEST(SearchFieldsTest, ResultPageNumbersAreTheLeadingDecimalNumber)
{
    // Spaces around the number and letters after it are dropped, and text without a leading number
    // gives 0. Digits of other scripts do not count, and values beyond 32 bits stop at the nearest
    // limit instead of wrapping.
    const struct
    {
        const char *text;
        int32_t value;
    } cases[] = {
        {"50", 50}, {" 17 ", 17}, {"12abc", 12}, {"abc", 0}, {"", 0}, {"-5", -5}, {"+7", 7},
        {"٣", 0}, {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LeadingInteger(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(SearchFieldsTest, EveryRememberedFieldHasItsOwnSectionAndQueryField)
{
    // Sets drop duplicates, so sizes equal to the list's mean that no two entries share a section,
    // a query field or a control.
    QSet<QString> sections;
    QSet<int> fields;
    QSet<int> controls;
    for (const VSearchHistoryField &field : SearchHistoryFields()) {
        sections.insert(QString::fromUtf16(field.section));
        fields.insert(field.field);
        controls.insert(field.controlId);
        EXPECT_EQ(SearchHistoryField(field.controlId), &field);
    }
    EXPECT_EQ(sections.size(), SearchHistoryFields().size());
    EXPECT_EQ(fields.size(), SearchHistoryFields().size());
    EXPECT_EQ(controls.size(), SearchHistoryFields().size());
    EXPECT_TRUE(sections.contains(QStringLiteral("ListSearchDocString")));
    EXPECT_TRUE(sections.contains(QStringLiteral("SerachSavedMasterDocRegNum")));
    EXPECT_EQ(SearchHistoryField(3548)->field, VSearchQuery::FullText);
    EXPECT_EQ(SearchHistoryField(3589), nullptr);
}

TEST(SearchFieldsTest, FullTextSwitchAnswersOnlyWhenThePagesMustChange)
{
    VFullTextSwitch state;
    const struct
    {
        const char *text;
        bool changes;
        bool enable;
    } steps[] = {
        {"", false, true},   {"а", true, false},  {"ар", false, false}, {"", true, true},
        {"", false, true},   {"x", true, false},
    };
    for (const auto &step : steps) {
        // Starts as the opposite of the expected value, so the switch must write it even when it
        // answers that nothing changes.
        bool enable = !step.enable;
        EXPECT_EQ(state.OnFullText(QString::fromUtf8(step.text), enable), step.changes) << step.text;
        EXPECT_EQ(enable, step.enable) << step.text;
        EXPECT_EQ(state.OthersEnabled(), step.enable);
    }
}

TEST(SearchFieldsTest, AnUncheckedDateEmptiesItsFieldAndACheckedOneStoresIt)
{
    VSearchQuery query;
    const VServerTime date = VServerTime::FromFields(2024, 3, 5, 10, 0, 0);
    StoreSearchDate(query, VSearchQuery::CreatedFrom, true, date);
    EXPECT_EQ(query.GetDate(VSearchQuery::CreatedFrom), date);
    EXPECT_FALSE(query.IsEmpty());
    // The same valid date is passed again: the unchecked flag alone empties the field, and with it
    // the whole query.
    StoreSearchDate(query, VSearchQuery::CreatedFrom, false, date);
    EXPECT_EQ(query.GetDate(VSearchQuery::CreatedFrom), VServerTime());
    EXPECT_TRUE(query.IsEmpty());
}
