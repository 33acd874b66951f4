/*
 * Pins down, case by case, what is to be done with a local copy of a document when it is placed in
 * the cache or a working folder. The decision functions take a small Situation value and return an
 * Action, so the tests need no server, files or dialogs. The remaining tests cover the mapping of
 * a user's answer back to an Action, the edit mark, the choice of the working folder, and the
 * question before another cached entry is replaced.
 */
#include "vplacementtables.h"

#include <gtest/gtest.h>

namespace {

using namespace VPlacement;

// Turns an Action into text so that a failed EXPECT_STREQ prints a word instead of a raw enum
// value. The three questions are shortened to A, B and C.
const char *Name(Action action)
{
    switch (action) {
    case Action::Receive: return "Receive";
    case Action::Use: return "Use";
    case Action::TakeForEditThenUse: return "TakeForEditThenUse";
    case Action::AdoptThenUse: return "AdoptThenUse";
    case Action::AskEditCopyOlder: return "A";
    case Action::AskLocalCopyNewer: return "B";
    case Action::AskSameTimeOtherContent: return "C";
    case Action::Fail: return "Fail";
    }
    return "?";
}

// One row per comparison and copy state; the columns are the five placements.
struct Row
{
    // Together with the two flags this forms the input; the five actions after them are the
    // expected outputs, in the order in which the loop below calls the functions.
    int comparison;
    bool marked;
    bool heldByMe;
    Action cacheView, cacheEdit, workDirView, workDirEdit, receiveIntoWorkDir;
};

TEST(PlacementTables, DecideEveryComparisonForEveryPlacement)
{
    using A = Action;
    // Values -1 to 3 are real comparison results; -2 and 4 lie outside that range. They lead to
    // Fail in four columns, but receiving into the working folder still gives Receive, just as it
    // does for an identical copy.
    const Row rows[] = {
        // local copy earlier than the server's
        {-1, false, false, A::Receive, A::Receive, A::Receive, A::Receive, A::Receive},
        {-1, true, true, A::AskEditCopyOlder, A::AskEditCopyOlder, A::Receive, A::AskEditCopyOlder,
         A::AskEditCopyOlder},
        // identical
        {0, false, false, A::Use, A::TakeForEditThenUse, A::AdoptThenUse, A::AdoptThenUse, A::Receive},
        {0, true, true, A::Use, A::Use, A::AdoptThenUse, A::AdoptThenUse, A::Receive},
        // local copy later: the holder's own edit is used, anyone else is asked
        {1, true, true, A::Use, A::Use, A::AskLocalCopyNewer, A::Use, A::AskLocalCopyNewer},
        {1, true, false, A::AskLocalCopyNewer, A::Use, A::AskLocalCopyNewer, A::Use, A::AskLocalCopyNewer},
        {1, false, true, A::AskLocalCopyNewer, A::AskLocalCopyNewer, A::AskLocalCopyNewer, A::AskLocalCopyNewer,
         A::AskLocalCopyNewer},
        // same time, other checksum or length
        {2, false, false, A::AskSameTimeOtherContent, A::AskSameTimeOtherContent, A::AskSameTimeOtherContent,
         A::AskSameTimeOtherContent, A::AskSameTimeOtherContent},
        {3, true, true, A::AskSameTimeOtherContent, A::AskSameTimeOtherContent, A::AskSameTimeOtherContent,
         A::AskSameTimeOtherContent, A::AskSameTimeOtherContent},
        // a comparison that failed
        {-2, false, false, A::Fail, A::Fail, A::Fail, A::Fail, A::Receive},
        {4, true, true, A::Fail, A::Fail, A::Fail, A::Fail, A::Receive},
    };
    for (const Row &row : rows) {
        // The five checks sit on the same source lines for every row, so the trace is what tells
        // which row failed.
        SCOPED_TRACE(testing::Message() << "comparison " << row.comparison << " marked " << row.marked << " mine "
                                        << row.heldByMe);
        const Situation s{row.comparison, row.marked, row.heldByMe};
        EXPECT_STREQ(Name(ForCacheView(s)), Name(row.cacheView));
        EXPECT_STREQ(Name(ForCacheEdit(s)), Name(row.cacheEdit));
        EXPECT_STREQ(Name(ForWorkDirView(s)), Name(row.workDirView));
        EXPECT_STREQ(Name(ForWorkDirEdit(s)), Name(row.workDirEdit));
        EXPECT_STREQ(Name(ForReceiveIntoWorkDir(s)), Name(row.receiveIntoWorkDir));
    }
}

TEST(PlacementTables, AnswersModesAndTargets)
{
    EXPECT_EQ(FromAnswer(kAnswerUseLocal), Action::Use);
    EXPECT_EQ(FromAnswer(kAnswerReceive), Action::Receive);
    // Cancelling and numbers that are no known answer end alike in Fail, so nothing is used or
    // received by default.
    for (const int answer : {kAnswerCancel, 3, -1})
        EXPECT_EQ(FromAnswer(answer), Action::Fail) << answer;

    const struct
    {
        int mode;
        bool heldByMe;
        // Mode 1 leaves no mark even for the holder, mode 2 marks without one, and mode 3 follows
        // heldByMe; mode 7 sets no mark.
        bool mark;
    } marks[] = {{1, true, false}, {2, false, true}, {3, true, true}, {3, false, false}, {7, true, false}};
    for (const auto &m : marks)
        EXPECT_EQ(ForEditMarkForMode(m.mode, m.heldByMe), m.mark) << m.mode << " " << m.heldByMe;

    const QString folder = QStringLiteral("/home/user/docs");
    // The same folder and mode 2 give true or false depending on the last argument alone. An empty
    // folder or mode 4 gives false even when that argument is true.
    EXPECT_TRUE(ReceivesIntoWorkDir(folder, 2, true));
    EXPECT_FALSE(ReceivesIntoWorkDir(folder, 2, false));
    EXPECT_FALSE(ReceivesIntoWorkDir(QString(), 1, true));
    EXPECT_FALSE(ReceivesIntoWorkDir(folder, 4, true));
}

TEST(PlacementTables, OnlyAnOldUntouchedEditionOfTheSameDocumentIsReplacedSilently)
{
    const struct
    {
        const char *name;
        OtherEntry other;
        // The expected answer for document 7, edition 5. The first case, edition 2 of document 7,
        // unmarked and unchanged, is replaced without asking; the others each differ from it in
        // one value and must ask.
        bool ask;
    } cases[] = {
        {"old untouched edition", {7, 2, false, true}, false},
        {"old edition changed since it was cached", {7, 2, false, false}, true},
        {"old edition marked for editing", {7, 2, true, true}, true},
        {"the same edition", {7, 5, false, true}, true},
        {"a later edition", {7, 6, false, true}, true},
        {"another document", {8, 2, false, true}, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NeedsReplaceQuestion(c.other, 7, 5), c.ask) << c.name;
}

} // namespace
