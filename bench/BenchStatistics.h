#pragma once

// Summaries of the timings the benchmarks collect themselves.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <vector>

namespace bench {

// The value below which `fraction` of the values lie (nearest rank); 0 for no values.
inline double percentile(std::vector<double> values, double fraction)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(values.size() - 1, std::size_t(fraction * double(values.size() - 1) + 0.5));
    return values[index];
}

// The middle value of the sorted runs (the upper one of the two middle values for an even count).
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The fastest of several runs of our side and of the side it is compared with.
struct PairedBest {
    double ours = std::numeric_limits<double>::infinity();
    double anchor = std::numeric_limits<double>::infinity();
    double ratio() const { return ours / anchor; }
};

// Runs both sides `rounds` times in turns, ours first in even rounds and the anchor first in
// odd ones, so both see the same machine load and neither always runs with the other's data
// in the caches. Each returns the seconds of the work it timed itself (its set-up outside).
template <typename Ours, typename Anchor> PairedBest interleavedBest(int rounds, Ours&& ours, Anchor&& anchor)
{
    PairedBest best;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            best.ours = std::min(best.ours, ours());
            best.anchor = std::min(best.anchor, anchor());
        } else {
            best.anchor = std::min(best.anchor, anchor());
            best.ours = std::min(best.ours, ours());
        }
    }
    return best;
}

// The seconds `work` takes on the calling thread.
template <typename Work> double secondsOf(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// "ratio 0.830 (goal: at most 1.20, met)": the measured ratio beside its goal and whether it
// meets it; a goal of 0 or less stands for none set at this count.
inline void printRatioAgainstGoal(double ratio, double goal)
{
    if (goal <= 0.0) {
        std::printf("ratio %.3f (no goal at this count)", ratio);
        return;
    }
    std::printf("ratio %.3f (goal: at most %.2f, %s)", ratio, goal, ratio <= goal ? "met" : "not met");
}

} // namespace bench
