// One million publishes to ten subscribers against a plain loop over ten std::function
// handlers doing the same work, both on one thread (the GUI thread's case: no application
// object, so every publish delivers at once). Prints the ratio of the two times; the goal
// is at most 3.
#include "core/events/EventBus.h"

#include <benchmark/benchmark.h>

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

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    double bus = 1e9;
    double plain = 1e9;
    for (int i = 0; i < 3; ++i) {
        bus = std::min(bus, runBus());
        plain = std::min(plain, runPlainLoop());
    }
    std::printf("event bus: %.1f ms on 1 thread, plain loop: %.1f ms on 1 thread, ratio %.2f\n", bus * 1e3, plain * 1e3,
                bus / plain);
    return 0;
}
