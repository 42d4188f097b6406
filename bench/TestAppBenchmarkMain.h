#pragma once

// The main of a benchmark program whose benchmarks make the test support's application object
// (fendral::test::coreApp): it is destroyed before returning, as the test main does, because
// destroyed among the static objects it would outlive Qt SQL's globals and crash at exit.

#include "support/TestEnvironment.h"

#include <benchmark/benchmark.h>

namespace bench {

inline int runBenchmarksWithTestApplication(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fendral::test::shutdownApp();
    return 0;
}

} // namespace bench
