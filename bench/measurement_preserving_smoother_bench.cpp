// Whole-surface smoothing and the smoothing analysis on noisy spheres of about 80 thousand,
// 330 thousand and 1.3 million triangles. The neighbour structures are linear in the mesh size,
// so the time per triangle should stay about the same across the sizes.

#include "geometry/surface/MeasurementPreservingSmoother.h"
#include "geometry/surface/SmoothingAnalysis.h"

#include <benchmark/benchmark.h>

#include <vtkLinearSubdivisionFilter.h>
#include <vtkPlatonicSolidSource.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTriangleFilter.h>

#include <cmath>
#include <map>
#include <random>

using namespace fendral;

namespace {

// Each subdivision splits every triangle in four, so the 20 faces of the icosahedron become 20 *
// 4^6 = 81920 triangles at level 6, 327680 at 7 and 1310720 at 8. The fixed seed repeats the same
// noise on each run.
vtkSmartPointer<vtkPolyData> buildNoisySphere(int subdivisions)
{
    auto solid = vtkSmartPointer<vtkPlatonicSolidSource>::New();
    solid->SetSolidTypeToIcosahedron();
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(solid->GetOutputPort());
    auto subdivide = vtkSmartPointer<vtkLinearSubdivisionFilter>::New();
    subdivide->SetInputConnection(triangles->GetOutputPort());
    subdivide->SetNumberOfSubdivisions(subdivisions);
    subdivide->Update();
    auto sphere = vtkSmartPointer<vtkPolyData>::New();
    sphere->DeepCopy(subdivide->GetOutput());

    std::mt19937 random(11);
    std::uniform_real_distribution<double> noise(-0.1, 0.1);
    vtkPoints* points = sphere->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        // Linear subdivision leaves the new points on the flat faces, so each point is moved along
        // its own direction to a radius between 99.9 and 100.1. A point at distance 0.5 with noise
        // 0.04 gets a scale of 200.08 and lands at 100.04.
        const double scale = (100.0 + noise(random)) / std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        points->SetPoint(i, p[0] * scale, p[1] * scale, p[2] * scale);
    }
    return sphere;
}

// The static cache owns the mesh, so callers must not delete the bare pointer. Both benchmarks get
// the same object for a given level.
vtkPolyData* noisySphere(int subdivisions)
{
    static std::map<int, vtkSmartPointer<vtkPolyData>> cache;
    auto& sphere = cache[subdivisions];
    if (sphere == nullptr) {
        sphere = buildNoisySphere(subdivisions);
    }
    return sphere;
}

void BM_Smooth(benchmark::State& state)
{
    vtkPolyData* source = noisySphere(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        // Smoothing works on a fresh copy, made while the clock is stopped, so the cached sphere
        // keeps its noise for the analysis benchmark.
        auto mesh = vtkSmartPointer<vtkPolyData>::New();
        mesh->DeepCopy(source);
        state.ResumeTiming();
        geometry::surface::MeasurementPreservingSmoother().smooth(mesh);
        benchmark::DoNotOptimize(mesh->GetPoints());
    }
    state.counters["triangles"] = static_cast<double>(source->GetNumberOfPolys());
}

void BM_AnalyzeSmoothingNeed(benchmark::State& state)
{
    vtkPolyData* source = noisySphere(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(geometry::surface::analyzeSmoothingNeed(source));
    }
    state.counters["triangles"] = static_cast<double>(source->GetNumberOfPolys());
}

// Each step of the argument means four times the triangles, so linear work should take about four
// times as long.
BENCHMARK(BM_Smooth)->Arg(6)->Arg(7)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AnalyzeSmoothingNeed)->Arg(6)->Arg(7)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
