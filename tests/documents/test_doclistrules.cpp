/*
 * Tests three sets of rules behind the document list, with no window, timer or server. Command
 * rules are asked through a VDocListCommandContext built from the first selected row, the user and
 * the administrator flag. VDocListRefill is driven by calling its tick methods by hand, so the
 * order and number of calls stand for elapsed time, and its state carries over from one step of a
 * test to the next. VDocListCompare gets two rows and their cell texts and must return exactly -1,
 * 0 or 1.
 */
#include "vdoclistcommands.h"
#include "vdoclistcompare.h"
#include "vdocumentrecord.h"
#include "vfolderrecords.h"
#include "vdoclistrefill.h"

#include <gtest/gtest.h>

#include <set>

namespace {

namespace C = VDocListCommand;

// A holder of 0 stands for a free document, which is why the two user numbers below are both
// different from 0.
VDocumentRecord Document(int32_t holder, uint32_t flags = 0)
{
    VDocumentRecord record;
    record.SetHDoc(7);
    record.SetHolderId(holder);
    record.SetFlags(flags);
    return record;
}

constexpr int32_t kMe = 5;
constexpr int32_t kOther = 9;

// The commands the menus offer besides those that are always on, for each
// user and first selected row: the rules of check-out, check-in, editing and
// renaming differ exactly here.
TEST(DocListCommandRules, EnablingFollowsUserAndHolderOfTheFirstRow)
{
    struct Case
    {
        const char *name;
        bool administrator;
        bool hasRow;
        int32_t holder;
        uint32_t flags;
        std::set<int> enabled; // among the watched commands
    };
    // Commands outside this set are not checked, so a new rule needs its command added here as
    // well as to the expected sets.
    const std::set<int> watched = {C::Edit, C::View, C::EndEdit, C::Publish, C::CheckOut, C::CheckIn,
                                   C::ReplaceContent, C::Delete, C::RemoveFromCache, C::GetLatest,
                                   C::SignatureInfo, C::SaveAs, C::SendMail};
    const std::set<int> anyRow = {C::Edit, C::View, C::Delete, C::RemoveFromCache, C::GetLatest, C::SaveAs,
                                  C::SendMail};
    // base is taken by value, so adding to it leaves anyRow unchanged for the following rows.
    const auto with = [](std::set<int> base, std::initializer_list<int> more) {
        base.insert(more);
        return base;
    };
    // Being an administrator adds CheckIn and nothing else to a row's set. ReplaceContent is on
    // with no selection or a document held by the user, but off for a free one, which offers
    // CheckOut instead.
    const Case cases[] = {
        {"nothing selected, user", false, false, 0, 0, {C::ReplaceContent}},
        {"nothing selected, administrator", true, false, 0, 0, {C::ReplaceContent, C::CheckIn}},
        {"free document, user", false, true, 0, 0, with(anyRow, {C::CheckOut})},
        {"free document, administrator", true, true, 0, 0, with(anyRow, {C::CheckOut, C::CheckIn})},
        {"held by me", false, true, kMe, 0, with(anyRow, {C::EndEdit, C::Publish, C::CheckIn, C::ReplaceContent})},
        {"held by another user", false, true, kOther, 0, anyRow},
        {"held by another, administrator", true, true, kOther, 0, with(anyRow, {C::CheckIn})},
        {"signed free document", false, true, 0, 0x2, with(anyRow, {C::CheckOut, C::SignatureInfo})},
    };
    for (const Case &c : cases) {
        const VDocumentRecord record = Document(c.holder, c.flags);
        // Without a row the context gets a null pointer, and the holder and flags of the case play
        // no part.
        const VDocListCommandContext context =
            VDocListCommandContext::Make(c.hasRow ? &record : nullptr, kMe, c.administrator, true);
        // Going through all watched commands, not just the expected ones, also catches a command
        // that is enabled when it should be off.
        for (int id : watched)
            EXPECT_EQ(VDocListCommands::IsEnabled(id, context), c.enabled.count(id) == 1)
                << c.name << ": command " << id;
    }
}

TEST(DocListCommandRules, EveryCommandIsAnsweredAndLaterWindowsAreOffWithAReason)
{
    const VDocumentRecord record = Document(0);
    for (bool administrator : {false, true}) {
        const VDocListCommandContext context = VDocListCommandContext::Make(&record, kMe, administrator, true);
        for (int id : VDocListCommands::All()) {
            EXPECT_TRUE(VDocListCommands::IsListCommand(id));
            // The implication runs one way: a command that is not yet available must be off, while
            // an available one may be on or off.
            if (VDocListCommands::IsNotYetAvailable(id)) {
                EXPECT_FALSE(VDocListCommands::IsEnabled(id, context)) << id;
            }
        }
    }
    // A default context has no row and no user set, so these commands must not depend on either.
    for (int id : {C::NewDocument, C::Paste, C::Refresh, C::Print, C::DocumentFolder})
        EXPECT_TRUE(VDocListCommands::IsEnabled(id, VDocListCommandContext())) << id;
    // The work logs open a window of the administration views, which are not
    // there yet: the command must not sit enabled and do nothing.
    EXPECT_TRUE(VDocListCommands::IsNotYetAvailable(C::WorkLog));
    EXPECT_FALSE(VDocListCommands::IsEnabled(C::WorkLog, VDocListCommandContext()));
    EXPECT_FALSE(VDocListCommands::NotYetAvailableTip().isEmpty());
    EXPECT_FALSE(VDocListCommands::IsListCommand(12345));
}

TEST(DocListRefill, RequestsWithinTheDebounceMergeAndAForcedOneFillsOnTheNextTick)
{
    VDocListRefill refill;
    // The ticks run 1, restart, 1, restart, 1, 2, 3: five in all, but the fill comes only when
    // three have passed since the last request. It clears the request, so the next tick gives
    // false.
    refill.Request(false);
    EXPECT_FALSE(refill.OnRefillTick(false));
    refill.Request(false); // a second folder within the window starts the count again
    EXPECT_FALSE(refill.OnRefillTick(false));
    refill.Request(false);
    EXPECT_FALSE(refill.OnRefillTick(false));
    EXPECT_FALSE(refill.OnRefillTick(false));
    EXPECT_TRUE(refill.OnRefillTick(false)); // the third tick after the last request
    EXPECT_FALSE(refill.OnRefillTick(false));
    EXPECT_FALSE(refill.IsPending());

    // A forced request skips the three-tick wait but not a running fill: the tick with true leaves
    // it pending, and the next free tick fills.
    refill.Request(true);
    EXPECT_FALSE(refill.OnRefillTick(true)); // nothing counts while a fill runs
    EXPECT_TRUE(refill.OnRefillTick(false));

    refill.Request(false);
    refill.Cancel();
    // Five ticks are more than the three that would have fired the cancelled request.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(refill.OnRefillTick(false));
}

TEST(DocListRefill, AutomaticRefreshComesEvery32SecondsOnlyWhileTheListKeepsTheFocus)
{
    VDocListRefill refill;
    int fired = 0;
    for (int second = 1; second <= 64; ++second) {
        if (refill.OnAutoRefreshTick(true, true, false)) {
            ++fired;
            EXPECT_TRUE(second == 32 || second == 64) << second;
        }
    }
    EXPECT_EQ(fired, 2);
    // 31 ticks stop one short of firing. The tick without focus must set the count back to 0;
    // otherwise the first of the next 31 would be the 32nd and fire.
    for (int second = 0; second < 31; ++second)
        refill.OnAutoRefreshTick(true, true, false);
    refill.OnAutoRefreshTick(false, true, false); // the focus went away: start again
    for (int second = 0; second < 31; ++second)
        EXPECT_FALSE(refill.OnAutoRefreshTick(true, true, false));
    // 40 ticks exceed the 32-second period, so the silence comes from the option and not from too
    // short a wait.
    for (int second = 0; second < 40; ++second)
        EXPECT_FALSE(refill.OnAutoRefreshTick(true, false, false)) << "the option is off";
}

// Fills the record fields that the numeric, date and flag columns compare; statistics keeps its
// default value and is there because a Row needs both parts.
struct Item
{
    Item(int32_t size, int version, uint32_t flags, const QDateTime &modified)
    {
        record.SetSize(size);
        record.SetVersion(version);
        record.SetFlags(flags);
        record.SetModified(VServerTime(modified));
    }
    VDocListCompare::Row Row() const { return {record, statistics}; }
    VDocumentRecord record;
    VDocumentStatistics statistics;
};

TEST(DocListCompare, EachColumnClassComparesItsOwnWay)
{
    // The newer date has the earlier time of day, 9:00 against 10:00, so a comparison by time
    // alone would give the wrong order.
    const QDateTime older(QDate(2024, 3, 1), QTime(10, 0));
    const QDateTime newer(QDate(2025, 1, 1), QTime(9, 0));
    // 0x4000 is the larger number yet has to sort before 0x2, so column 27 cannot simply compare
    // flag values.
    const Item small(100, 3, 0x4000, older);
    const Item large(2000000, 12, 0x2, newer);
    struct Case
    {
        int column;
        const Item *a;
        const Item *b;
        const char16_t *textA;
        const char16_t *textB;
        int expected;
    };
    // The text cases use the same item on both sides, so only the cell texts can decide. In
    // Unicode ё (U+0451) comes after я (U+044F), so comparing code units would reverse the ёж and
    // яма cases.
    const Case cases[] = {
        {7, &small, &large, u"", u"", -1},          // size: smaller first
        {2, &large, &small, u"", u"", 1},           // version number, not text ("12" < "3")
        {5, &small, &large, u"", u"", 1},           // modified: the newer sorts first
        {5, &large, &small, u"", u"", -1},
        {27, &small, &large, u"", u"", -1},         // flag 0x4000 before signed
        {27, &small, &small, u"", u"", 0},
        {1, &small, &small, u"Акт", u"Договор", -1}, // Cyrillic in alphabet order
        {1, &small, &small, u"Zeta", u"Акт", -1},   // Latin before Cyrillic, as the code page orders them
        {1, &small, &small, u"Ёлка", u"Акт", -1},   // Ё stands before А in the code page
        {1, &small, &small, u"ёж", u"яма", -1},
        {1, &small, &small, u"яма", u"ёж", 1},
        {1, &small, &small, u"", u"Акт", -1},       // an empty cell before any text
        {1, &small, &small, u"", u"", 0},
        {19, &small, &small, u"акт", u"Акт", 1},    // case-sensitive: capitals first
    };
    for (const Case &c : cases) {
        EXPECT_EQ(VDocListCompare::Compare(c.column, c.a->Row(), c.b->Row(), QString::fromUtf16(c.textA),
                                           QString::fromUtf16(c.textB)),
                  c.expected)
            << "column " << c.column << " " << QString::fromUtf16(c.textA).toStdString() << " / "
            << QString::fromUtf16(c.textB).toStdString();
    }
}

} // namespace
