// One million publishes to ten subscribers against a plain loop over ten std::function
// handlers doing the same work, both on one thread: first before any application object exists,
// then on the GUI thread of a QCoreApplication (the program's case: every publish there delivers
// at once). The two sides run in turns, the fastest of several rounds of each is compared; the
// goal is at most 2 in the application.
#include "BenchStatistics.h"
#include "core/events/EventBus.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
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

double runBus()
{
    core::EventBus bus;
    long long sum = 0;
    for (int i = 0; i < kSubscribers; ++i) {
        bus.subscribe<Tick>([&sum](Tick& t) { sum += t.value; });
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPublishes; ++i) {
        bus.publish(Tick{i});
    }
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(end - start).count();
}

double runPlainLoop()
{
    long long sum = 0;
    std::vector<std::function<void(Tick&)>> handlers;
    for (int i = 0; i < kSubscribers; ++i) {
        handlers.emplace_back([&sum](Tick& t) { sum += t.value; });
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPublishes; ++i) {
        Tick t{i};
        for (auto& h : handlers) {
            h(t);
        }
    }
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(end - start).count();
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

void printRatio(const char* where, double goal)
{
    const bench::PairedBest best = bench::interleavedBest(7, runBus, runPlainLoop);
    std::printf("event bus %s: %.1f ms on 1 thread, plain loop: %.1f ms on 1 thread (fastest of 7 interleaved "
                "rounds), ",
                where, best.ours * 1e3, best.anchor * 1e3);
    bench::printRatioAgainstGoal(best.ratio(), goal);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    printRatio("before any application object", 0.0);
    QCoreApplication application(argc, argv);
    printRatio("on the GUI thread of a QCoreApplication", 2.0);
    return 0;
}
