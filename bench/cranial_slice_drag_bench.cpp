// Dragging the height slider of the cranial step over a head scan of about a million
// triangles: every step of the drag cuts the head twice, once for the line drawn on the head
// and once for the panel's section (the longest contour, in x and y), as the slice handler
// does while a slice is dragged. Beside it the same two cuts by vtkCutter + vtkStripper
// (polylines for the line, the longest of them for the section): the same surface, the same
// heights and one contour polyline and one section each. A drag is 60 steps 0.5 mm apart
// across the head's middle; the goal is under one 60 Hz frame, 16 ms, a step. Both sides print
// their thread counts. Our side starts, as the handler does, with the height index the
// preparation built on its worker (prepIndexMs, not part of any step).

// clang-format off
// First: TBB behind vtkSMPTools must not see Qt's emit macro.
#include <vtkSMPTools.h>
// clang-format on

#include "BenchStatistics.h"
#include "FlattenedBenchHead.h"
#include "geometry/helmet/PlaneSlicing.h"
#include "tools/shellfeatures/cranial/CranialSectionContours.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkCutter.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStripper.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace fendral;
using namespace fendral::tools;

namespace {

constexpr int kDragSteps = 60;
constexpr double kDragStepMm = 0.5;
constexpr double kDragStartZ = -15.0;

vtkSmartPointer<vtkPolyData> sliceDragHead()
{
    static vtkSmartPointer<vtkPolyData> head = [] {
        vtkSmartPointer<vtkPolyData> mesh = fendral::bench::flattenedBenchHead();
        mesh->BuildCells();
        std::printf("threads: ours 1 (serial, GUI thread); vtkCutter + vtkStripper side up to %d "
                    "(vtkSMPTools backend %s, as VTK's filters choose); head %lld triangles\n",
                    vtkSMPTools::GetEstimatedNumberOfThreads(), vtkSMPTools::GetBackend(),
                    static_cast<long long>(mesh->GetNumberOfPolys()));
        return mesh;
    }();
    return head;
}

// Runs the drag: `step` does one step's work at height z and answers the section's point count.
void runDrag(benchmark::State& state, const std::function<double(double z)>& step, int threads)
{
    std::vector<double> stepMs;
    double sectionPoints = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < kDragSteps; ++i) {
            const auto begin = std::chrono::steady_clock::now();
            sectionPoints = step(kDragStartZ + i * kDragStepMm);
            stepMs.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
        }
    }
    state.counters["firstStepMs"] = stepMs.empty() ? 0.0 : stepMs.front();
    double sum = 0.0;
    for (double ms : stepMs)
        sum += ms;
    state.counters["meanStepMs"] = stepMs.empty() ? 0.0 : sum / double(stepMs.size());
    state.counters["p95StepMs"] = ::bench::percentile(stepMs, 0.95);
    state.counters["maxStepMs"] = ::bench::percentile(stepMs, 1.0);
    state.counters["sectionPoints"] = sectionPoints;
    state.counters["threads"] = threads;
}

void BM_CranialSliceDragStep(benchmark::State& state)
{
    vtkPolyData* head = sliceDragHead();
    shellfeatures::SectionSources sources;
    sources.meshes.push_back({"default", head});
    shellfeatures::TargetSectionCache cache;
    const auto built = std::chrono::steady_clock::now();
    cache.heights.keep(geometry::helmet::HorizontalSlicer(head));
    state.counters["prepIndexMs"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - built).count();
    const auto step = [&](double z) {
        vtkSmartPointer<vtkPolyData> line = cache.heights.cut(head, z);
        benchmark::DoNotOptimize(line.Get());
        shellfeatures::AxisSectionRequest request;
        request.axis = 2;
        request.position = z;
        const auto contours = shellfeatures::axisSectionContours(sources, request, cache);
        return contours.empty() ? 0.0 : static_cast<double>(contours.front().points.size());
    };
    runDrag(state, step, 1);
}
BENCHMARK(BM_CranialSliceDragStep)->Unit(benchmark::kMillisecond)->Iterations(3);

// The longest polyline of a stripper's output, as x-y points.
std::vector<std::array<double, 2>> longestStrip(vtkPolyData* strips)
{
    std::vector<std::array<double, 2>> longest;
    vtkCellArray* lines = strips->GetLines();
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < lines->GetNumberOfCells(); ++c) {
        lines->GetCellAtId(c, ids);
        if (ids->GetNumberOfIds() <= static_cast<vtkIdType>(longest.size())) {
            continue;
        }
        longest.clear();
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            double p[3];
            strips->GetPoint(ids->GetId(k), p);
            longest.push_back({p[0], p[1]});
        }
    }
    return longest;
}

vtkSmartPointer<vtkPolyData> vtkCutAndStrip(vtkPolyData* head, double z)
{
    vtkNew<vtkPlane> plane;
    plane->SetOrigin(0.0, 0.0, z);
    plane->SetNormal(0.0, 0.0, 1.0);
    vtkNew<vtkCutter> cutter;
    cutter->SetInputData(head);
    cutter->SetCutFunction(plane);
    vtkNew<vtkStripper> stripper;
    stripper->SetInputConnection(cutter->GetOutputPort());
    stripper->JoinContiguousSegmentsOn();
    stripper->Update();
    return stripper->GetOutput();
}

void BM_CranialSliceDragVtkCutter(benchmark::State& state)
{
    vtkPolyData* head = sliceDragHead();
    const auto step = [head](double z) {
        vtkSmartPointer<vtkPolyData> line = vtkCutAndStrip(head, z);
        benchmark::DoNotOptimize(line.Get());
        return static_cast<double>(longestStrip(vtkCutAndStrip(head, z)).size());
    };
    runDrag(state, step, vtkSMPTools::GetEstimatedNumberOfThreads());
}
BENCHMARK(BM_CranialSliceDragVtkCutter)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
