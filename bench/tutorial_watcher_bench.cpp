// A frequent event (a tool switch) published on the bus with the program's own handlers,
// with and without a live tour watcher holding every product's registrations and a step
// that awaits another token. Both on one thread (the GUI thread's case). Goal: the watcher
// costs at most 1.2 times the bus alone.
#include "app/tutorial/CompletionTokenRegistries.h"
#include "core/events/EventBus.h"
#include "core/tools/ToolEvents.h"
#include "tutorial/StepCompletionWatcher.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace fendral;

namespace {

constexpr int kHandlers = 5;
constexpr int kPublishes = 200000;

double run(bool withWatcher, const std::vector<std::string>& awaited)
{
    auto bus = std::make_shared<core::EventBus>();
    // The program's own handlers of a tool switch: each keeps a little state of its own.
    std::vector<std::string> panels(kHandlers);
    for (int i = 0; i < kHandlers; ++i)
        bus->subscribe<core::ActiveToolChangedEvent>([&panels, i](core::ActiveToolChangedEvent& e) {
            panels[i].assign(1, static_cast<char>('a' + e.toolId % 20));
        });
    std::unique_ptr<tutorial::StepCompletionWatcher> watcher;
    long long matched = 0;
    if (withWatcher) {
        watcher = std::make_unique<tutorial::StepCompletionWatcher>(bus, tutorial::completionTokenRegistries());
        watcher->setCompletionCallback([&matched](const std::string&) { ++matched; });
        watcher->setAwaitedTokens(awaited);
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPublishes; ++i)
        bus->publish(core::ActiveToolChangedEvent{static_cast<core::ToolId>(i % 20)});
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(matched);
    benchmark::DoNotOptimize(panels);
    return std::chrono::duration<double>(end - start).count();
}

const std::vector<std::string> kOtherStep = {"HeadMarkerPlaced:LeftEar"};

void BM_ToolSwitchBusAlone(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(run(false, {}));
}
BENCHMARK(BM_ToolSwitchBusAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ToolSwitchWithWatcherAwaitingAnotherToken(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(run(true, kOtherStep));
}
BENCHMARK(BM_ToolSwitchWithWatcherAwaitingAnotherToken)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ToolSwitchWithIdleWatcher(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(run(true, {}));
}
BENCHMARK(BM_ToolSwitchWithIdleWatcher)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    double alone = 1e9, awaiting = 1e9, idle = 1e9;
    for (int i = 0; i < 3; ++i) {
        alone = std::min(alone, run(false, {}));
        awaiting = std::min(awaiting, run(true, kOtherStep));
        idle = std::min(idle, run(true, {}));
    }
    std::printf(
        "tool switch x%d: bus alone %.1f ms on 1 thread, with watcher awaiting another token %.1f ms on 1 thread "
        "(ratio %.2f), with idle watcher %.1f ms on 1 thread (ratio %.2f)\n",
        kPublishes, alone * 1e3, awaiting * 1e3, awaiting / alone, idle * 1e3, idle / alone);
    return 0;
}
