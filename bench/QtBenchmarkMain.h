#pragma once

// The main of a benchmark program whose code posts to or needs the Qt application object.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace bench {

inline int runBenchmarksInQtApplication(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
