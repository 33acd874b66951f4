#include "benchfigures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

BenchFigures Of(const std::vector<double> &values)
{
    BenchFigures figures;
    for (double value : values)
        figures.Add(value);
    return figures;
}

} // namespace

TEST(BenchFiguresTest, MedianAndSpreadOfTheRounds)
{
    EXPECT_DOUBLE_EQ(Of({5, 1, 3}).Median(), 3);
    EXPECT_DOUBLE_EQ(Of({4, 1, 3, 2}).Median(), 2.5);
    EXPECT_DOUBLE_EQ(Of({}).Median(), 0);
    // The whole range relative to the median.
    EXPECT_DOUBLE_EQ(Of({80, 100, 120}).Spread(), 0.4);
    EXPECT_DOUBLE_EQ(Of({100}).Spread(), 0);
}

// The median is judged against its goal. A median that misses by no more
// than the rounds themselves spread (and by 10 % at the most) is "within
// noise" and counts as met; how much the rounds wandered never excuses a
// larger miss.
TEST(BenchFiguresTest, VerdictExcusesAMissOnlyWithinTheRoundsOwnSpread)
{
    struct Case
    {
        std::vector<double> rounds;
        double goal;
        bool atMost;
        bool met;
        const char *printed;
    };
    const Case cases[] = {
        {{100, 100, 100, 100, 100}, 100, true, true, "ok"},
        {{109, 109, 109, 109, 109}, 100, true, false, "MISSED"},       // 9 % over, the rounds agree
        {{100, 109, 109, 109, 115}, 100, true, true, "within noise"},  // 9 % over, spread 14 %
        {{104, 109, 109, 109, 110}, 100, true, false, "MISSED"},       // 9 % over, spread 6 %
        {{112, 112, 112, 112, 112}, 100, true, false, "MISSED"},       // beyond 10 %
        {{120, 120, 120, 10, 500}, 100, true, false, "MISSED"},        // a wide spread does not excuse 20 %
        {{370, 488, 420, 400, 450}, 200, true, false, "MISSED"},
        {{100, 100, 100, 100}, 1000, true, false, "too few rounds"},
        {{91, 91, 91, 91, 91}, 100, false, false, "MISSED"},           // at least: 9 % short, no spread
        {{85, 91, 91, 91, 100}, 100, false, true, "within noise"},     // 9 % short, spread 16 %
        {{80, 80, 80, 200, 300}, 100, false, false, "MISSED"},
    };
    for (const Case &c : cases) {
        BenchVerdict verdict;
        const BenchFigures figures = Of(c.rounds);
        testing::internal::CaptureStdout();
        const bool met = c.atMost ? verdict.AtMost("figure", figures, c.goal, "ms")
                                  : verdict.AtLeast("figure", figures, c.goal, "ms");
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(met, c.met) << c.rounds[0] << " against " << c.goal;
        EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        EXPECT_EQ(verdict.Report("bench"), c.met ? 0 : 1);
    }
}

TEST(BenchFiguresTest, ConditionsAndEveryMissCountInTheExitStatus)
{
    BenchVerdict verdict;
    EXPECT_TRUE(verdict.Holds("every record listed", true));
    EXPECT_EQ(verdict.Report("bench"), 0);
    EXPECT_FALSE(verdict.Holds("nothing refused", false));
    EXPECT_TRUE(verdict.AtMost("time", Of({1, 1, 1, 1, 1}), 2, "s"));
    EXPECT_EQ(verdict.Report("bench"), 1);
}

// A run whose rounds spread by more than half the median runs once more, and
// that second run stands however it spreads; at least five rounds each.
TEST(BenchFiguresTest, RoundsRepeatOnceWhenTheySpreadTooFar)
{
    struct Case
    {
        std::vector<double> values; // handed out one per round, in order
        int askedRounds;
        int runs;
        double median;
    };
    const Case cases[] = {
        {{10, 11, 10, 12, 10}, 5, 1, 10},
        {{10, 10, 10, 10, 30, 20, 20, 21, 20, 20}, 5, 2, 20},
        {{10, 10, 10, 10, 30, 1, 50, 20, 20, 90}, 5, 2, 20}, // the second run stands as it is
        {{10, 10, 10, 10, 10}, 2, 1, 10},                     // raised to five rounds
    };
    for (const Case &c : cases) {
        BenchFigures figures;
        BenchFigures other;
        size_t next = 0;
        const int runs = BenchRounds(c.askedRounds, {&figures, &other}, [&](int) {
            figures.Add(c.values.at(next++));
            other.Add(1);
        });
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(next, size_t(5 * c.runs));
        EXPECT_EQ(figures.Count(), 5);
        EXPECT_EQ(other.Count(), 5);
        EXPECT_DOUBLE_EQ(figures.Median(), c.median);
    }
}

// A figure and its floor measured in the same round are judged by the
// median of the rounds' own ratios, and a run measured again stands alone:
// its figure and floor hold none of the first run's rounds.
TEST(BenchFiguresTest, AFigureBesideItsFloorIsJudgedByTheRoundsRatios)
{
    BenchBeside beside;
    // The machine slows down from round to round; each round's ratio is 2.
    const std::vector<std::pair<double, double>> first = {{2, 1}, {4, 2}, {8, 4}, {40, 20}, {100, 50}};
    // The second run's rounds after a spread too wide to stand.
    const std::vector<std::pair<double, double>> rounds = {{2, 1}, {2, 1}, {2, 1}, {2, 1}, {20, 2},
                                                           {3, 1}, {3, 1}, {3, 1}, {3, 1}, {3, 1}};
    size_t next = 0;
    const int runs = BenchRounds(5, {beside.Rounds()}, [&](int) {
        beside.Add(rounds.at(next).first, rounds.at(next).second);
        ++next;
    });
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(beside.Figure().Count(), 5);
    EXPECT_EQ(beside.Floor().Count(), 5);
    EXPECT_DOUBLE_EQ(beside.Ratio().Median(), 3);
    EXPECT_DOUBLE_EQ(beside.Floor().Median(), 1);

    BenchBeside slowing;
    for (const auto &[figure, floor] : first)
        slowing.Add(figure, floor);
    BenchVerdict verdict;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(verdict.AtMostFloor("figure", slowing, 2, "the bare work", "ms"));
    EXPECT_FALSE(verdict.AtMostFloor("figure", slowing, 1.5, "the bare work", "ms"));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("the bare work"), std::string::npos) << printed;
    EXPECT_EQ(verdict.Report("bench"), 1);
}
