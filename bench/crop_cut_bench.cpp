// Cutting a million-triangle scan-like surface along a closed loop: the crop's cut (the loop
// traced across the triangles, the mesh split along it, the pieces) beside the ribbon-field
// cut it replaced (signed distance to a ribbon along the loop, computed in parallel, the band
// clipped at its zero level, sides labelled from the band outwards) on the same inputs, and
// vtkClipPolyData clipping the whole mesh with the implicit distance to that ribbon.

#include "BenchSurfaces.h"
#include "ScanCorpus.h"
#include "geometry/crop/CutBandService.h"
#include "geometry/crop/SplineLoopCut.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkClipPolyData.h>
#include <vtkImplicitPolyDataDistance.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>

#include <cmath>
#include <random>

using namespace fendral;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The million-triangle sphere with 0.2 mm of radial noise and 60 small holes, like a scan.
vtkSmartPointer<vtkPolyData> scanLikeSurface()
{
    auto sphere = bench::millionTriangleSphere();
    std::mt19937 random(17);
    std::uniform_real_distribution<double> noise(-0.2, 0.2);
    vtkPoints* points = sphere->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        const double scale = (length + noise(random)) / length;
        points->SetPoint(i, p[0] * scale, p[1] * scale, p[2] * scale);
    }
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<std::array<double, 3>> holes;
    for (int k = 0; k < 60; ++k) {
        double d[3] = {gauss(random), gauss(random), gauss(random)};
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        holes.push_back({100.0 * d[0] / length, 100.0 * d[1] / length, 100.0 * d[2] / length});
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType c = 0; c < sphere->GetNumberOfCells(); ++c) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        sphere->GetPolys()->GetCellAtId(c, size, ids);
        const double* p = sphere->GetPoint(ids[0]);
        bool inHole = false;
        for (const auto& h : holes) {
            inHole =
                inHole ||
                (p[0] - h[0]) * (p[0] - h[0]) + (p[1] - h[1]) * (p[1] - h[1]) + (p[2] - h[2]) * (p[2] - h[2]) < 4.0;
        }
        if (!inHole) {
            polys->InsertNextCell(size, ids);
        }
    }
    auto scan = vtkSmartPointer<vtkPolyData>::New();
    scan->SetPoints(points);
    scan->SetPolys(polys);
    return scan;
}

// A wavy closed loop on the sphere, sampled like the crop spline (401 points, last = first).
vtkSmartPointer<vtkPolyData> wavyLoop()
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto line = vtkSmartPointer<vtkCellArray>::New();
    line->InsertNextCell(401);
    for (int i = 0; i <= 400; ++i) {
        const double theta = 2.0 * kPi * (i % 400) / 400.0;
        const double phi = 0.3 + 0.05 * std::sin(3.0 * theta);
        points->InsertNextPoint(100.0 * std::cos(theta) * std::cos(phi), 100.0 * std::sin(theta) * std::cos(phi),
                                100.0 * std::sin(phi));
        line->InsertCellPoint(i);
    }
    auto loop = vtkSmartPointer<vtkPolyData>::New();
    loop->SetPoints(points);
    loop->SetLines(line);
    return loop;
}

// A head-like dome of about one million triangles (a fan of 900 slivers at the crown) with
// 0.3 mm of noise, and the circle 40 degrees from its crown.
vtkSmartPointer<vtkPolyData> noisyDome()
{
    auto dome = fendral::corpus::openDome(100.0, 560, 900);
    fendral::corpus::addScanNoise(dome, 0.2, 0.3, 21);
    return dome;
}

vtkSmartPointer<vtkPolyData> crownCircle()
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto line = vtkSmartPointer<vtkCellArray>::New();
    line->InsertNextCell(401);
    const double polar = 40.0 * kPi / 180.0;
    for (int i = 0; i <= 400; ++i) {
        const double azimuth = 2.0 * kPi * (i % 400) / 400.0;
        points->InsertNextPoint(100.0 * std::sin(polar) * std::cos(azimuth),
                                100.0 * std::sin(polar) * std::sin(azimuth), 100.0 * std::cos(polar));
        line->InsertCellPoint(i);
    }
    auto loop = vtkSmartPointer<vtkPolyData>::New();
    loop->SetPoints(points);
    loop->SetLines(line);
    return loop;
}

struct Inputs {
    vtkSmartPointer<vtkPolyData> mesh;
    vtkSmartPointer<vtkPolyData> loop;
};

const Inputs& inputs(int which)
{
    static const Inputs sphere{scanLikeSurface(), wavyLoop()};
    static const Inputs dome{noisyDome(), crownCircle()};
    return which == 0 ? sphere : dome;
}

// The cut as it was before the loop was traced: every point takes the sign of its distance to
// a ribbon along the loop.
std::vector<vtkSmartPointer<vtkPolyData>> ribbonFieldSplit(vtkPolyData* mesh, vtkPolyData* loop)
{
    using namespace fendral::geometry::crop;
    const LoopCutResult prepared = prepareLoopCut(mesh, loop, true, nullptr, 0.0);
    if (!prepared.ok) {
        return {};
    }
    const CellMask band = CutBandService::bandCellMask(*prepared.adjacency, prepared.meshCopy->GetPoints(),
                                                       prepared.distances, prepared.cellIds);
    auto cut = clipBandAndLabelSides(prepared.meshCopy, *prepared.adjacency, prepared.distances, band,
                                     prepared.mergeTolerance, nullptr);
    return cut ? splitIntoConnectedPieces(cut) : std::vector<vtkSmartPointer<vtkPolyData>>{};
}

void RibbonFieldCutAlongClosedLoop(benchmark::State& state)
{
    const Inputs& in = inputs(static_cast<int>(state.range(0)));
    vtkSMPTools::Initialize(static_cast<int>(state.range(1)));
    std::size_t pieces = 0;
    for (auto _ : state) {
        pieces = ribbonFieldSplit(in.mesh, in.loop).size();
    }
    state.counters["inputTriangles"] = static_cast<double>(in.mesh->GetNumberOfCells());
    state.counters["pieces"] = static_cast<double>(pieces);
    state.counters["threads"] = vtkSMPTools::GetEstimatedNumberOfThreads();
}

void CropCutAlongClosedLoop(benchmark::State& state)
{
    const Inputs& in = inputs(static_cast<int>(state.range(0)));
    vtkSMPTools::Initialize(static_cast<int>(state.range(1)));
    std::size_t pieces = 0;
    vtkIdType cells = 0;
    for (auto _ : state) {
        const auto result = fendral::geometry::crop::splitMeshByLoop(in.mesh, in.loop, nullptr);
        pieces = result.size();
        cells = 0;
        for (const auto& piece : result) {
            cells += piece->GetNumberOfCells();
        }
    }
    state.counters["inputTriangles"] = static_cast<double>(in.mesh->GetNumberOfCells());
    state.counters["pieces"] = static_cast<double>(pieces);
    state.counters["outputCells"] = static_cast<double>(cells);
    // The adjacency and the locator are built on the parallel tools' threads; the trace and
    // the split run on the calling thread.
    state.counters["threads"] = vtkSMPTools::GetEstimatedNumberOfThreads();
}

void VtkClipWithImplicitRibbonDistance(benchmark::State& state)
{
    const Inputs& in = inputs(0);
    const auto prepared = fendral::geometry::crop::prepareLoopCut(in.mesh, in.loop, false, nullptr, 0.0);
    vtkIdType cells = 0;
    for (auto _ : state) {
        auto distance = vtkSmartPointer<vtkImplicitPolyDataDistance>::New();
        distance->SetInput(prepared.ribbon);
        auto clip = vtkSmartPointer<vtkClipPolyData>::New();
        clip->SetInputData(in.mesh);
        clip->SetClipFunction(distance);
        clip->GenerateClippedOutputOn();
        clip->Update();
        cells = clip->GetOutput()->GetNumberOfCells() + clip->GetClippedOutput()->GetNumberOfCells();
    }
    state.counters["inputTriangles"] = static_cast<double>(in.mesh->GetNumberOfCells());
    state.counters["pieces"] = 2;
    state.counters["outputCells"] = static_cast<double>(cells);
    state.counters["threads"] = 1; // vtkClipPolyData and the implicit distance run serially
}

} // namespace

// First argument 0: the scan-like sphere with holes and a wavy loop; 1: the noisy dome and its
// crown circle. Second: the parallel tools' thread count, the same for both cuts.
BENCHMARK(CropCutAlongClosedLoop)->ArgsProduct({{0, 1}, {1, 8}})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RibbonFieldCutAlongClosedLoop)->ArgsProduct({{0, 1}, {1, 8}})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(VtkClipWithImplicitRibbonDistance)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
