// One million publishes to ten subscribers against a plain loop over ten std::function
// handlers doing the same work, both on one thread. Measured twice in one process: before the
// application object exists, then inside a QCoreApplication on its thread (the program's case:
// every publish from the GUI thread delivers at once). The sides run in turns, ours first in
// every other round, and the fastest of several rounds of each is compared. Goal: the bus at
// most 2 times the plain loop.
#include "BenchStatistics.h"
#include "core/events/EventBus.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <functional>
#include <vector>

using namespace fendral;

namespace {

struct Tick {
    int value = 0;
};

constexpr int kSubscribers = 10;
constexpr int kPublishes = 1000000;
constexpr int kRounds = 9;
constexpr double kGoal = 2.0;

double runBus()
{
    core::EventBus bus;
    long long sum = 0;
    for (int i = 0; i < kSubscribers; ++i) {
        bus.subscribe<Tick>([&sum](Tick& t) { sum += t.value; });
    }
    const double seconds = bench::secondsOf([&] {
        for (int i = 0; i < kPublishes; ++i) {
            bus.publish(Tick{i});
        }
    });
    benchmark::DoNotOptimize(sum);
    return seconds;
}

double runPlainLoop()
{
    long long sum = 0;
    std::vector<std::function<void(Tick&)>> handlers;
    for (int i = 0; i < kSubscribers; ++i) {
        handlers.emplace_back([&sum](Tick& t) { sum += t.value; });
    }
    const double seconds = bench::secondsOf([&] {
        for (int i = 0; i < kPublishes; ++i) {
            Tick t{i};
            for (auto& h : handlers) {
                h(t);
            }
        }
    });
    benchmark::DoNotOptimize(sum);
    return seconds;
}

void BM_EventBusMillionPublishes(benchmark::State& state)
{
    for (auto _ : state) {
        state.SetIterationTime(runBus());
    }
}
BENCHMARK(BM_EventBusMillionPublishes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainFunctionLoopMillionCalls(benchmark::State& state)
{
    for (auto _ : state) {
        state.SetIterationTime(runPlainLoop());
    }
}
BENCHMARK(BM_PlainFunctionLoopMillionCalls)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void printInterleaved(const char* where)
{
    const bench::PairedBest best = bench::interleavedBest(kRounds, runBus, runPlainLoop);
    std::printf("%s: event bus %.1f ms on 1 thread, plain loop %.1f ms on 1 thread (fastest of %d interleaved "
                "rounds), ",
                where, best.ours * 1e3, best.anchor * 1e3, kRounds);
    bench::printRatioAgainstGoal(best.ratio(), kGoal);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    printInterleaved("before the application object");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printInterleaved("inside a QCoreApplication, on its thread");
    return 0;
}
