#pragma once

// The figures of a benchmark taken over several rounds, and its verdict.
//
// A goal is judged on the median of the rounds, and the spread of the rounds
// is printed on the same line, so a reader sees how much the figure wandered.
// A median on the right side of its goal is "ok". One that misses the goal by
// no more than the rounds themselves spread (and by 10 % at the most) is
// printed as "within noise" beside its goal and still counts as met; a larger
// miss is a miss. Nothing the run measured about its own noise is ever taken
// off the figure. When a figure spreads by more than half its median,
// BenchRounds measures every round once more and that second run is judged as
// it stands.

#include <QEvent>
#include <QFile>
#include <QObject>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

class BenchFigures
{
public:
    void Add(double value) { m_values.push_back(value); }
    void Clear() { m_values.clear(); }
    bool Empty() const { return m_values.empty(); }
    // The value added last (0 when none).
    double Last() const { return m_values.empty() ? 0 : m_values.back(); }
    int Count() const { return static_cast<int>(m_values.size()); }
    double Median() const
    {
        if (m_values.empty())
            return 0;
        std::vector<double> sorted = m_values;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    // The whole range of the rounds (slowest minus fastest), relative to the
    // median.
    double Spread() const
    {
        if (m_values.size() < 2 || Median() == 0)
            return 0;
        const auto [low, high] = std::minmax_element(m_values.begin(), m_values.end());
        return (*high - *low) / Median();
    }

private:
    std::vector<double> m_values;
};

// A figure and its floor, the least cost of the same work with nothing of
// the program's own around it, measured in the same round, and their ratio
// round by round: the machine's load of that round falls on both, so a goal
// set as a ratio holds on a busy machine as on a quiet one. The ratio is the
// figure to give BenchRounds (it judges the ratio's spread); the first ratio
// of a run clears the figure and the floor of an earlier run with it.
class BenchBeside
{
public:
    void Add(double figure, double floor)
    {
        if (m_ratio.Empty()) {
            m_figure.Clear();
            m_floor.Clear();
        }
        m_figure.Add(figure);
        m_floor.Add(floor);
        m_ratio.Add(floor > 0 ? figure / floor : 99);
    }
    const BenchFigures &Figure() const { return m_figure; }
    const BenchFigures &Floor() const { return m_floor; }
    const BenchFigures &Ratio() const { return m_ratio; }
    BenchFigures *Rounds() { return &m_ratio; }

private:
    BenchFigures m_figure;
    BenchFigures m_floor;
    BenchFigures m_ratio;
};

// The machine's load average over the last minute (-1 when unknown):
// figures taken while other work runs are not comparable with those of a
// quiet machine, so a benchmark prints it beside them.
// A goal for each size of archive a scale benchmark runs at: below 100,000
// documents, from 100,000, and from a million.
struct BenchSizeGoals
{
    double small;
    double medium;
    double large;
    double At(int documents) const { return documents >= 1000000 ? large : documents >= 100000 ? medium : small; }
};

inline double BenchLoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readLine().split(' ').value(0).toDouble() : -1;
}

// Keeps one thread (of any process of this user; 0 the calling one), and
// every thread it starts from now on, to the processor; false when it could
// not.
inline bool BenchKeepThreadTo(pid_t thread, int processor)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(processor, &set);
    return ::sched_setaffinity(thread, sizeof set, &set) == 0;
}

// Keeps the calling thread, and every thread and process it starts from
// now on, to the one processor it runs on now (called before a benchmark's
// servers start, that is all of them); that processor's number, or -1 when
// it could not. A figure judged against a floor that another thread measures
// compares processors as much as code where they differ in speed (those of
// a virtual machine may differ by three times, each from minute to minute),
// so a benchmark of one request after another keeps both on one.
inline int BenchKeepToOneProcessor()
{
    const int processor = ::sched_getcpu();
    return processor >= 0 && BenchKeepThreadTo(0, processor) ? processor : -1;
}

// Keeps the calling thread, and every thread and process it starts from
// now on, off the processor: on every other one there is. A client kept off
// its server's processor runs beside the server, as it would on a machine
// of its own, instead of by turns with it.
inline bool BenchKeepOffProcessor(int processor)
{
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (processor < 0 || processors < 2)
        return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int p = 0; p < processors && p < CPU_SETSIZE; ++p) {
        if (p != processor)
            CPU_SET(p, &set);
    }
    return ::sched_setaffinity(0, sizeof set, &set) == 0;
}

// The fewest rounds a judged figure is taken over.
constexpr int kBenchMinRounds = 5;
// How far the median may fall short of its goal, at the most, and still count
// as within noise.
constexpr double kBenchMargin = 0.10;
// A spread above this makes BenchRounds measure again once.
constexpr double kBenchRepeatSpread = 0.50;

// Runs the two phases of round r one after the other, the first one first
// in even rounds and the other one in odd rounds, so that what a phase
// leaves behind (the disk's own work, a warm cache) falls on both alike.
template <class First, class Second>
void BenchInTurn(int r, First &&first, Second &&second)
{
    if (r % 2 == 0) {
        first();
        second();
    } else {
        second();
        first();
    }
}

// Runs round(i) for i = 0 .. rounds-1 (at least kBenchMinRounds times); each
// call adds one value to every figure given. When any figure spreads by more
// than kBenchRepeatSpread, the figures are cleared and the rounds run once
// more; that run stands. Returns how many runs were made (1 or 2).
template <class Round>
int BenchRounds(int rounds, std::initializer_list<BenchFigures *> figures, Round &&round)
{
    rounds = std::max(rounds, kBenchMinRounds);
    for (int run = 1;; ++run) {
        for (BenchFigures *f : figures)
            f->Clear();
        for (int i = 0; i < rounds; ++i)
            round(i);
        double worst = 0;
        for (const BenchFigures *f : figures)
            worst = std::max(worst, f->Spread());
        if (worst <= kBenchRepeatSpread || run == 2)
            return run;
        std::printf("(rounds spread by %.0f%%, over %.0f%%: measuring once more)\n", 100 * worst,
                    100 * kBenchRepeatSpread);
        std::fflush(stdout);
    }
}

class BenchVerdict
{
public:
    // The median of figures must not exceed goal (or only within noise).
    // Prints the median beside its goal with the spread and the verdict,
    // then how the goal was set (kind: a ratio to a floor measured beside
    // it, a multiple of a figure measured on an idle machine), when given.
    bool AtMost(const std::string &name, const BenchFigures &figures, double goal, const char *unit,
                const std::string &kind = {})
    {
        const double shortfall = goal > 0 ? (figures.Median() - goal) / goal : figures.Median() > goal;
        return Judge(name, figures, shortfall, "<=", goal, unit, kind);
    }
    // The median of figures must reach goal (or fall short only within noise).
    bool AtLeast(const std::string &name, const BenchFigures &figures, double goal, const char *unit,
                 const std::string &kind = {})
    {
        const double shortfall = goal > 0 ? (goal - figures.Median()) / goal : figures.Median() < goal;
        return Judge(name, figures, shortfall, ">=", goal, unit, kind);
    }
    // A figure judged as a ratio to its floor, both measured round by round:
    // the median ratio must not exceed goal; the figure and the floor follow
    // as information. kind says what the floor is.
    bool AtMostFloor(const std::string &name, const BenchFigures &ratio, double goal, const std::string &kind,
                     const BenchFigures &figure, const BenchFigures &floor, const char *unit)
    {
        const bool met =
            AtMost(name + " / floor", ratio, goal, "ratio", "as a ratio to the floor measured beside it: " + kind);
        Information(name, figure, unit);
        Information(name + ": floor", floor, unit);
        return met;
    }
    bool AtMostFloor(const std::string &name, const BenchBeside &beside, double goal, const std::string &kind,
                     const char *unit)
    {
        return AtMostFloor(name, beside.Ratio(), goal, kind, beside.Figure(), beside.Floor(), unit);
    }
    // A figure measured beside the judged ones for the reader's comparison
    // (a floor, the slow path kept for reference): printed in the same
    // columns, marked as information, never a miss.
    void Information(const std::string &name, const BenchFigures &figures, const char *unit)
    {
        std::printf("  %-40s %11.3f %-8s %-14s spread %5.1f%% of %d rounds  information, no goal\n", name.c_str(),
                    figures.Median(), unit, "", 100 * figures.Spread(), figures.Count());
    }
    void Information(const std::string &name, double once, const char *unit)
    {
        BenchFigures figures;
        figures.Add(once);
        Information(name, figures, unit);
    }
    // A condition the run must hold (every record listed, nothing refused).
    bool Holds(const std::string &name, bool held)
    {
        std::printf("  %-40s %s\n", name.c_str(), held ? "ok" : "MISSED");
        return Note(name, held);
    }

    // Prints what was missed; the exit status of the benchmark.
    int Report(const char *program) const
    {
        if (m_missed.empty()) {
            std::printf("%s: every goal met\n", program);
            return 0;
        }
        std::string names;
        for (const std::string &name : m_missed)
            names += (names.empty() ? "" : ", ") + name;
        std::printf("%s: MISSED %s\n", program, names.c_str());
        return 1;
    }

private:
    // shortfall: how far the median lies on the wrong side of its goal,
    // relative to the goal (zero or less: the goal is met).
    bool Judge(const std::string &name, const BenchFigures &figures, double shortfall, const char *relation,
               double goal, const char *unit, const std::string &kind)
    {
        // Too few rounds to judge a median by: a miss whatever the figure.
        const bool enough = figures.Count() >= kBenchMinRounds;
        const bool met = shortfall <= 0;
        const bool noise = !met && shortfall <= std::min(kBenchMargin, figures.Spread());
        std::printf("  %-40s %11.3f %-8s goal %s %-9g spread %5.1f%% of %d rounds  %s%s%s%s\n", name.c_str(),
                    figures.Median(), unit, relation, goal, 100 * figures.Spread(), figures.Count(),
                    !enough ? "MISSED (too few rounds)"
                    : met   ? "ok"
                    : noise ? "within noise"
                            : "MISSED",
                    kind.empty() ? "" : "  (goal ", kind.c_str(), kind.empty() ? "" : ")");
        return Note(name, enough && (met || noise));
    }
    bool Note(const std::string &name, bool met)
    {
        if (!met)
            m_missed.push_back(name);
        return met;
    }
    std::vector<std::string> m_missed;
};

// Notes when a list's viewport is first painted with rows in it; installed as
// the viewport's event filter. The paint is run from here, so the moment
// taken is after the page is drawn. List is any control with GetItemCount().
template <class List>
class FirstPaint : public QObject
{
public:
    FirstPaint(List *list, std::chrono::steady_clock::time_point *start)
        : m_list(list)
        , m_start(start)
    {
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || seconds >= 0 || m_list->GetItemCount() == 0)
            return false;
        watched->event(event);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - *m_start).count();
        return true;
    }
    double seconds = -1;

private:
    List *m_list;
    std::chrono::steady_clock::time_point *m_start;
};
