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

// The median is judged with a fixed margin of 10 %; how much the rounds
// wandered is printed, never taken off the figure.
TEST(BenchFiguresTest, VerdictJudgesTheMedianWithTheFixedMarginOnly)
{
    struct Case
    {
        std::vector<double> rounds;
        double goal;
        bool atMost;
        bool met;
    };
    const Case cases[] = {
        {{100, 100, 100, 100, 100}, 100, true, true},
        {{109, 109, 109, 109, 109}, 100, true, true},   // within 10 %
        {{112, 112, 112, 112, 112}, 100, true, false},  // beyond 10 %
        {{120, 120, 120, 10, 500}, 100, true, false},   // a wide spread does not excuse the median
        {{370, 488, 420, 400, 450}, 200, true, false},
        {{100, 100, 100, 100}, 1000, true, false},      // too few rounds to judge
        {{91, 91, 91, 91, 91}, 100, false, true},       // at least: within 10 %
        {{89, 89, 89, 89, 89}, 100, false, false},
        {{80, 80, 80, 200, 300}, 100, false, false},
    };
    for (const Case &c : cases) {
        BenchVerdict verdict;
        const BenchFigures figures = Of(c.rounds);
        const bool met = c.atMost ? verdict.AtMost("figure", figures, c.goal, "ms")
                                  : verdict.AtLeast("figure", figures, c.goal, "ms");
        EXPECT_EQ(met, c.met) << c.rounds[0] << " against " << c.goal;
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
