// Product trim lines on scan-like meshes of about one million triangles: the helmet line on
// a noisy head with holes, the leg line on a noisy lower leg and the insole outline on a
// foot-shaped slab. Each run starts from the same surface in memory and builds its own
// locators, as the crop page's generate does. The geometry runs on the calling thread;
// VTK's locator builds may use its thread pool, whose size is printed.
#include "ScanCorpus.h"
#include "geometry/trimlines/HelmetLines.h"
#include "geometry/trimlines/InsoleOutline.h"
#include "geometry/trimlines/LegTrimLine.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>
#include <vtkSMPTools.h>

#include <cmath>
#include <cstddef>
#include <cstdio>

using namespace fendral;
using namespace fendral::geometry::trimlines;

namespace {

vtkSmartPointer<vtkPolyData> noisy(vtkSmartPointer<vtkPolyData> mesh, std::uint32_t seed)
{
    corpus::addScanNoise(mesh, 0.2, 0.3, seed);
    corpus::HoleLayout holes;
    holes.holeCount = 40;
    holes.ringSteps = 2;
    return corpus::punchHoles(mesh, holes, seed).mesh;
}

struct Fixture {
    vtkSmartPointer<vtkPolyData> head = noisy(corpus::ellipsoid(75.0, 95.0, 90.0, 500, 1000), 3);
    vtkSmartPointer<vtkPolyData> leg = noisy(corpus::openCylinder(45.0, 400.0, 1300, 400), 4);
    vtkSmartPointer<vtkPolyData> foot = noisy(corpus::closedPrism(corpus::footOutline(10000), 25.0, 25), 5);
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

void report(benchmark::State& state, vtkPolyData* mesh)
{
    state.counters["triangles"] = static_cast<double>(mesh->GetNumberOfPolys());
    state.counters["vtk_threads"] = vtkSMPTools::GetEstimatedNumberOfThreads();
}

// Times generate, which builds one line on the surface and returns its point count.
template <typename Generate> void measureLine(benchmark::State& state, vtkPolyData* surface, Generate generate)
{
    std::size_t points = 0;
    for (auto _ : state) {
        points = generate();
        benchmark::DoNotOptimize(points);
    }
    state.counters["line_points"] = static_cast<double>(points);
    report(state, surface);
}

void BM_HelmetLineFromLandmarks(benchmark::State& state)
{
    vtkPolyData* head = fixture().head;
    TrimLandmarks landmarks;
    const double x = 75.0 * std::sqrt(1.0 - (30.0 / 90.0) * (30.0 / 90.0));
    landmarks.leftEar = {-x, 0.0, -30.0};
    landmarks.rightEar = {x, 0.0, -30.0};
    landmarks.hasLeftEar = landmarks.hasRightEar = true;
    const TrimParams params;
    measureLine(state, head,
                [&] { return HelmetLinesService::generateFromLandmarks(head, landmarks, params).points.size(); });
}

void BM_LegTrimLine(benchmark::State& state)
{
    vtkPolyData* leg = fixture().leg;
    const LegTrimParams params;
    measureLine(state, leg, [&] {
        return LegTrimLineService::generate(leg, {45.0, 0.0, 300.0}, params).points.size();
    });
}

void BM_InsoleOutline(benchmark::State& state)
{
    vtkPolyData* foot = fixture().foot;
    const InsoleOutlineParams params;
    measureLine(state, foot, [&] {
        TrimLineResult out;
        buildInsoleOutline(out, foot, params, std::nullopt, FootPoint{}, FootPoint{});
        return out.points.size();
    });
}

} // namespace

BENCHMARK(BM_HelmetLineFromLandmarks)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LegTrimLine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_InsoleOutline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
