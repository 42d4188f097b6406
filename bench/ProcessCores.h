#pragma once

// The cores the benchmark process may run on: its affinity mask (taskset), which
// std::thread::hardware_concurrency does not see. A thread count above it runs no faster.

#include <sched.h>

namespace bench {

// 0 when the mask cannot be read.
inline int usableCores()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    return sched_getaffinity(0, sizeof(cores), &cores) == 0 ? CPU_COUNT(&cores) : 0;
}

} // namespace bench
