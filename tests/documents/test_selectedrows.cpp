/*
 * Checks how ForEachSelectedRow walks a list of row handles, runs a step on them in order and
 * turns an outcome into a message box, a question or a stop. A table of cases feeds prepared
 * outcomes and user answers through the loop, then compares the rows visited, the number returned
 * and the boxes shown. ScriptedAnswerer takes the user's place and keeps the questions, so it is
 * created before the loop runs. A second test covers a question text given by the caller and an
 * empty list.
 */
#include "scriptedanswerer.h"
#include "vselectedrows.h"

#include <gtest/gtest.h>

namespace {

// One run of the loop: what each row's step answers, how the user answers
// the questions, and what must come of it.
struct LoopCase
{
    const char *name;
    QList<VRowOutcome> outcomes; // one per row, in order
    QList<int> answers;          // the user's answers, in order
    QList<int32_t> visited;      // rows whose step ran
    int done;                    // rows reported done
    QStringList questions;       // texts the user was shown
    // Parallel to questions: the check reads both lists with the same index, so a case needs as
    // many styles as texts.
    QList<uint32_t> styles;      // and their boxes
};

constexpr uint32_t kErrorBox = VMB::Ok | VMB::IconHand;
constexpr uint32_t kErrorQuestion = VMB::YesNo | VMB::IconHand;
constexpr uint32_t kQuestion = VMB::YesNo | VMB::IconQuestion;

TEST(ForEachSelectedRow, FailureShowsTheErrorAndAsksWhetherToGoOn)
{
    const QString goOn = VSelectedRowTexts().goOnQuestion;
    const QString refused = QStringLiteral("Документ занят {ivanov}");
    // An error text reaches the box with its braces escaped, { as {(} and } as {)}, so that a user
    // name in braces is not read as markup.
    const QString escaped = QStringLiteral("Документ занят {(}ivanov{)}");
    const QList<LoopCase> cases = {
        {"every row done", {VRowOutcome::Done(), VRowOutcome::Done(), VRowOutcome::Done()}, {}, {1, 2, 3}, 3, {}, {}},
        {"failure, user goes on",
         {VRowOutcome::Done(), VRowOutcome::Failure(refused), VRowOutcome::Done()},
         {VMB::IdYes},
         {1, 2, 3},
         2,
         {escaped + QStringLiteral("\r\n\r\n") + goOn},
         {kErrorQuestion}},
        {"failure, user stops on Нет",
         {VRowOutcome::Failure(refused), VRowOutcome::Done(), VRowOutcome::Done()},
         {VMB::IdNo},
         {1},
         0,
         {escaped + QStringLiteral("\r\n\r\n") + goOn},
         {kErrorQuestion}},
        {"failure the operation told: only the question",
         {VRowOutcome::Failure(), VRowOutcome::Done(), VRowOutcome::Done()},
         {VMB::IdYes},
         {1, 2, 3},
         2,
         {goOn},
         {kQuestion}},
        {"failure of the last row: the error alone",
         {VRowOutcome::Done(), VRowOutcome::Done(), VRowOutcome::Failure(refused)},
         {},
         {1, 2, 3},
         2,
         {escaped},
         {kErrorBox}},
        {"told failure of the last row: nothing more to ask",
         {VRowOutcome::Done(), VRowOutcome::Done(), VRowOutcome::Failure()},
         {},
         {1, 2, 3},
         2,
         {},
         {}},
        {"a row gone or cancelled stops quietly",
         {VRowOutcome::Done(), VRowOutcome::Halt(), VRowOutcome::Done()},
         {},
         {1, 2},
         1,
         {},
         {}},
        {"two failures, two questions",
         {VRowOutcome::Failure(refused), VRowOutcome::Failure(), VRowOutcome::Done()},
         {VMB::IdYes, VMB::IdYes},
         {1, 2, 3},
         1,
         {escaped + QStringLiteral("\r\n\r\n") + goOn, goOn},
         {kErrorQuestion, kQuestion}},
    };
    for (const LoopCase &c : cases) {
        ScriptedAnswerer answerer(c.answers);
        QList<int32_t> handles;
        for (int i = 0; i < c.outcomes.size(); ++i)
            handles.append(i + 1);
        QList<int32_t> visited;
        // Handles run from 1, so handle 2 takes outcomes[1]. With Done, Halt, Done the step sees
        // handles 1 and 2, the loop ends there and returns 1.
        const int done = ForEachSelectedRow(handles, [&](int32_t hDoc) {
            visited.append(hDoc);
            return c.outcomes.at(hDoc - 1);
        });
        EXPECT_EQ(visited, c.visited) << c.name;
        EXPECT_EQ(done, c.done) << c.name;
        // Must be fatal: the loop below indexes the expected lists by the number of boxes really
        // shown.
        ASSERT_EQ(answerer.Count(), c.questions.size()) << c.name;
        for (int i = 0; i < answerer.Count(); ++i) {
            EXPECT_EQ(answerer.Questions().at(i).text, c.questions.at(i)) << c.name << " " << i;
            EXPECT_EQ(answerer.Questions().at(i).style, c.styles.at(i)) << c.name << " " << i;
        }
    }
}

TEST(ForEachSelectedRow, CommandGivesItsOwnQuestion)
{
    ScriptedAnswerer answerer({VMB::IdNo});
    VSelectedRowTexts texts;
    texts.goOnQuestion = QStringLiteral("Продолжить удаление?");
    int steps = 0;
    // The No after the first failure ends the loop, so handle 20 is not reached and steps stays at
    // 1.
    ForEachSelectedRow({10, 20}, [&](int32_t) { return ++steps, VRowOutcome::Failure(); }, texts);
    EXPECT_EQ(steps, 1);
    ASSERT_EQ(answerer.Count(), 1);
    EXPECT_EQ(answerer.LastText(), QStringLiteral("Продолжить удаление?"));
    // An empty list returns 0 without calling the step, which the unchanged counter confirms.
    EXPECT_EQ(ForEachSelectedRow({}, [&](int32_t) { return ++steps, VRowOutcome::Done(); }), 0);
    EXPECT_EQ(steps, 1);
}

} // namespace
