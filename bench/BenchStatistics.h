#pragma once

// Summaries of the timings the benchmarks collect themselves.

#include <algorithm>
#include <cstddef>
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

} // namespace bench
