// Cost of evaluating a bending curve: one repaint of the curve editor samples a handful of
// control points a few hundred times, and the flange profile does the same per edge run.
#include "ui/BendingCurve.h"

#include <benchmark/benchmark.h>

using namespace fendral;

namespace {

ui::BendingCurve sixPointCurve(bool periodic)
{
    ui::BendingCurve curve;
    curve.points = {{0.0, 1.0}, {0.15, 3.0}, {0.4, 2.0}, {0.55, 6.0}, {0.8, 4.0}, {1.0, 1.0}};
    curve.periodic = periodic;
    curve.minValue = 0.0;
    curve.maxValue = 10.0;
    curve.normalize();
    return curve;
}

void sampleCurve(benchmark::State& state)
{
    const ui::BendingCurve curve = sixPointCurve(state.range(0) != 0);
    constexpr int kSamples = 1000;
    for (auto _ : state) {
        double sum = 0.0;
        for (int i = 0; i <= kSamples; ++i)
            sum += curve.valueAt(static_cast<double>(i) / kSamples);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (kSamples + 1));
}

} // namespace

BENCHMARK(sampleCurve)->Arg(0)->Arg(1);

BENCHMARK_MAIN();
