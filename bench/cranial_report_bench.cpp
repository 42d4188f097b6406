// The cranial report model's geometry: the head volume split (whole, front and back volume
// and area in one pass over the triangles) against vtkMassProperties (volume and area of the
// whole) on the same ellipsoid heads of 100k, 300k and 1M triangles, and the comparison model
// of two 300k-triangle heads with the application's head measures, every cache cold.

// clang-format off
// First: TBB behind vtkSMPTools must not see Qt's emit macro.
#include <vtkSMPTools.h>
// clang-format on

#include "PlagiocephalicHead.h"
#include "ScanCorpus.h"
#include "app/bootstrap/ReportHeadMeasures.h"
#include "reports/cranial/ReportModel.h"
#include "reports/cranial/VolumeSplit.h"

#include <benchmark/benchmark.h>

#include <vtkMassProperties.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <cstdio>
#include <map>

using namespace fendral;
namespace cr = fendral::reports::cranialreport;

namespace {

// rings and segments for about `triangles` triangles: 2 x segments x (rings - 1), segments = 2 (rings - 1).
std::pair<int, int> sampling(int triangles)
{
    const int bands = static_cast<int>(std::lround(std::sqrt(triangles / 4.0)));
    return {bands + 1, 2 * bands};
}

// A noisy ellipsoid head (semi-axes 60, 70, 65 mm), built once per size.
vtkSmartPointer<vtkPolyData> ellipsoidHead(int triangles)
{
    static std::map<int, vtkSmartPointer<vtkPolyData>> heads;
    auto& head = heads[triangles];
    if (!head) {
        const auto [rings, segments] = sampling(triangles);
        head = corpus::ellipsoid(60.0, 70.0, 65.0, rings, segments);
        corpus::addScanNoise(head, 0.2, 0.1, 5);
        std::printf("head of %lld triangles\n", static_cast<long long>(head->GetNumberOfCells()));
    }
    return head;
}

void printThreadsOnce()
{
    static bool printed = false;
    if (!printed) {
        printed = true;
        std::printf("threads: splitVolumes 1 (serial), vtkMassProperties 1 (serial); comparison model 1 (serial); "
                    "vtkSMPTools backend %s with %d threads unused here\n",
                    vtkSMPTools::GetBackend(), vtkSMPTools::GetEstimatedNumberOfThreads());
    }
}

void BM_SplitVolumes(benchmark::State& state)
{
    printThreadsOnce();
    vtkSmartPointer<vtkPolyData> head = ellipsoidHead(static_cast<int>(state.range(0)));
    double volume = 0.0;
    for (auto _ : state) {
        const cr::internal::VolumeSplit split = cr::internal::splitVolumes(head, 0.5);
        volume = split.totalVolumeCm3;
        benchmark::DoNotOptimize(volume);
    }
    state.counters["volume_cm3"] = volume;
    state.counters["threads"] = 1;
}
BENCHMARK(BM_SplitVolumes)->Arg(100000)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_VtkMassProperties(benchmark::State& state)
{
    printThreadsOnce();
    vtkSmartPointer<vtkPolyData> head = ellipsoidHead(static_cast<int>(state.range(0)));
    double volume = 0.0;
    for (auto _ : state) {
        auto mass = vtkSmartPointer<vtkMassProperties>::New();
        mass->SetInputData(head);
        mass->Update();
        volume = mass->GetVolume() / 1000.0 + 0.0 * mass->GetSurfaceArea();
        benchmark::DoNotOptimize(volume);
    }
    state.counters["volume_cm3"] = volume;
    state.counters["threads"] = 1;
}
BENCHMARK(BM_VtkMassProperties)->Arg(100000)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

cr::ScanInput scanOf(const vtkSmartPointer<vtkPolyData>& head, const QDate& date)
{
    cr::ScanInput input;
    input.mesh = head;
    input.scanDate = date;
    const cr::HeadMeasures measures = app::bootstrap::reportHeadMeasures();
    for (int level : {30, 50, 70, 90})
        input.slices << cr::internal::makeSliceRow(level, measures.sliceAt(head, level));
    return input;
}

void BM_ComparisonModelOfTwo300kHeads(benchmark::State& state)
{
    printThreadsOnce();
    // Cut open at the neck (z < 0), the head keeps about two thirds of the ellipsoid's triangles.
    const auto [rings, segments] = sampling(445000);
    static vtkSmartPointer<vtkPolyData> earlierHead = test::plagiocephalicHead(rings, segments, 0.15, 3, true);
    static vtkSmartPointer<vtkPolyData> laterHead = test::plagiocephalicHead(rings, segments, 0.08, 4, true);
    const cr::ScanInput earlier = scanOf(earlierHead, QDate(2025, 5, 1));
    const cr::ScanInput later = scanOf(laterHead, QDate(2025, 8, 1));
    cr::Demographics patient;
    patient.birthDate = QDate(2025, 1, 1);
    const cr::HeadMeasures measures = app::bootstrap::reportHeadMeasures();
    int rows = 0;
    for (auto _ : state) {
        // A new modification time: every slice and the maximum-circumference scan are cut again.
        earlierHead->Modified();
        laterHead->Modified();
        const cr::ScanReportModel model = cr::buildComparisonModel(measures, patient, earlier, later);
        rows = model.current.rows.size() + model.previous.rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = rows;
    state.counters["triangles_each"] = static_cast<double>(laterHead->GetNumberOfCells());
    state.counters["threads"] = 1;
}
BENCHMARK(BM_ComparisonModelOfTwo300kHeads)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
