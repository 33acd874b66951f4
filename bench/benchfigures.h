#pragma once

// The figures of a benchmark taken over several rounds, and its verdict: a
// goal is missed only when the figure falls short by more than the noise the
// run itself measured.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

class BenchFigures
{
public:
    void Add(double value) { m_values.push_back(value); }
    bool Empty() const { return m_values.empty(); }
    double Median() const
    {
        if (m_values.empty())
            return 0;
        std::vector<double> sorted = m_values;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    // Half the range of the rounds, relative to the median.
    double Spread() const
    {
        if (m_values.size() < 2 || Median() == 0)
            return 0;
        const auto [low, high] = std::minmax_element(m_values.begin(), m_values.end());
        return (*high - *low) / 2 / Median();
    }

private:
    std::vector<double> m_values;
};

class BenchVerdict
{
public:
    // value must reach goal; noise: how far below it still counts as met.
    bool AtLeast(const std::string &name, double value, double goal, double noise)
    {
        return Note(name, value + noise >= goal);
    }
    bool AtMost(const std::string &name, double value, double goal, double noise)
    {
        return Note(name, value - noise <= goal);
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
    bool Note(const std::string &name, bool met)
    {
        if (!met)
            m_missed.push_back(name);
        return met;
    }
    std::vector<std::string> m_missed;
};
