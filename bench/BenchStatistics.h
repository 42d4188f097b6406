#pragma once

// Summaries of repeated timings shared by the benchmarks.

#include <algorithm>
#include <vector>

namespace bench {

// The middle value of the sorted runs (the upper one of the two middle values for an even count).
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace bench
