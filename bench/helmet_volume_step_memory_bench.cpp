// The helmet's volume step on a generated head of about 200,000 triangles (a noisy head
// ellipsoid, semi-axes 70, 85 and 75 mm, cut to a helmet's band): the 3 mm
// wall with the helmet's straight rim, the lid's two locks planned on it as Create Locks plans
// them, the locks fused onto the wall and the built solid measured, as the step's worker does.
// The counters state the peak resident memory of the process in each stage (the peak started
// again before each; what the process held before, the generated head, is printed too) and of
// the whole step, in MB, beside the goal of 1,500 MB, and the threads VTK's pool ran on; the
// triangles in and out.

#include "ScanCorpus.h"
#include "geometry/volume/VolumeSolid.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cstdio>
#include <string>

// After vtkSMPTools.h: they bring in Qt, whose emit keyword breaks the TBB headers included there.
#include "ProcessMemory.h"
#include "mesh/ExportGate.h"
#include "tools/shellfeatures/lid/LidPlan.h"
#include "tools/shellfeatures/lid/LidPreviewPlan.h"
#include "tools/shellfeatures/lid/LidVolumeSeats.h"
#include "tools/volume/HsdVolumeCompositionStrategy.h"

using namespace fendral;

namespace {

constexpr double kGoalMb = 1500.0;

double peakMemoryMb()
{
    return static_cast<double>(bench::statusKb("VmHWM")) / 1024.0;
}

// The band of the head ellipsoid between 25 mm under its middle and 60 mm over it, the band a
// helmet is cut to (open at the neck and at the crown): about 200,000 triangles.
vtkSmartPointer<vtkPolyData> generatedHead()
{
    vtkSmartPointer<vtkPolyData> ellipsoid = corpus::ellipsoid(70.0, 85.0, 75.0, 480, 520);
    corpus::addScanNoise(ellipsoid, 0.2, 0.15, 19u);
    vtkNew<vtkCellArray> kept;
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < ellipsoid->GetNumberOfCells(); ++c) {
        ellipsoid->GetCellPoints(c, ids);
        double lowest = 1e9;
        double highest = -1e9;
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            lowest = std::min(lowest, ellipsoid->GetPoint(ids->GetId(k))[2]);
            highest = std::max(highest, ellipsoid->GetPoint(ids->GetId(k))[2]);
        }
        if (lowest > -25.0 && highest < 60.0)
            kept->InsertNextCell(ids);
    }
    auto head = vtkSmartPointer<vtkPolyData>::New();
    head->SetPoints(ellipsoid->GetPoints());
    head->SetPolys(kept);
    return head;
}

// The lid's seats on the wall, as Create Locks plans them with the page's defaults.
tools::volume::HsdLidSeatDefinedEvent plannedSeats(vtkPolyData* head, vtkPolyData* wall)
{
    tools::shellfeatures::LidPreviewPlan plan;
    plan.mesh = head;
    plan.wall = wall;
    tools::shellfeatures::computeLidPlan(plan);
    if (!plan.ok) {
        std::printf("the lid plan failed: %s\n", plan.statusKey.c_str());
        return {};
    }
    tools::shellfeatures::LidSeatPlan seats;
    seats.defined = true;
    for (const auto& [point, frame] :
         {std::pair{plan.seamPoint, plan.frame1}, std::pair{plan.mirrorPoint, plan.frame2}}) {
        tools::shellfeatures::LidLockPlacement placement;
        placement.valid = true;
        placement.point = point;
        placement.seamNormal = plan.seamNormal;
        placement.cutWidthMm = plan.request.cutWidthMm;
        placement.frame = frame;
        seats.locks.push_back(placement);
    }
    seats.seamLines = plan.seamPieces;
    return tools::shellfeatures::volumeSeatEvent(seats);
}

void BM_HelmetVolumeStepMemory(benchmark::State& state)
{
    static const vtkSmartPointer<vtkPolyData> head = generatedHead();
    geometry::volume::VolumeSolidParams params;
    params.thickness = 3.0;
    params.helmetMode = 1;
    double wallMb = 0.0, seatsMb = 0.0, composeMb = 0.0, measureMb = 0.0, stepMb = 0.0;
    vtkIdType trianglesOut = 0;
    for (auto _ : state) {
        bench::resetPeak();
        const double before = peakMemoryMb();
        const vtkSmartPointer<vtkPolyData> wall = geometry::volume::buildVolumeSolid(head, params, {}, nullptr);
        wallMb = peakMemoryMb();
        bench::resetPeak();
        const tools::volume::HsdLidSeatDefinedEvent seats = plannedSeats(head, wall);
        seatsMb = peakMemoryMb();
        bench::resetPeak();
        std::int64_t pairs = -1;
        std::string failure;
        const vtkSmartPointer<vtkPolyData> helmet =
            tools::volume::composeHsdVolume(seats.seats, seats.seamPolylines, wall,
                                            tools::shellfeatures::lidLockVolumeServices(), &pairs, nullptr, &failure);
        composeMb = peakMemoryMb();
        bench::resetPeak();
        mesh::SolidMeasureOptions options;
        options.knownCrossingPairs = pairs;
        const mesh::SolidMeasure measure = mesh::measureSolid(helmet, options);
        measureMb = peakMemoryMb();
        stepMb = std::max({wallMb, seatsMb, composeMb, measureMb});
        trianglesOut = helmet ? helmet->GetNumberOfCells() : 0;
        std::printf("%lld triangles in, %lld out (%d seats, %s, %d pieces, %lld crossing pairs); peak resident "
                    "memory: before %.0f MB, wall %.0f, seats %.0f, locks fused %.0f, measure %.0f; the step %.0f MB "
                    "(goal %.0f MB), on %d threads\n",
                    static_cast<long long>(head->GetNumberOfCells()), static_cast<long long>(trianglesOut),
                    static_cast<int>(seats.seats.size()), failure.empty() ? "fused" : failure.c_str(),
                    measure.pieceCount(), static_cast<long long>(measure.crossingPairs), before, wallMb, seatsMb,
                    composeMb, measureMb, stepMb, kGoalMb, vtkSMPTools::GetEstimatedNumberOfThreads());
    }
    state.counters["trianglesIn"] = static_cast<double>(head->GetNumberOfCells());
    state.counters["trianglesOut"] = static_cast<double>(trianglesOut);
    state.counters["wallMb"] = wallMb;
    state.counters["seatsMb"] = seatsMb;
    state.counters["locksFusedMb"] = composeMb;
    state.counters["measureMb"] = measureMb;
    state.counters["stepPeakMb"] = stepMb;
    state.counters["goalMb"] = kGoalMb;
    state.counters["threads"] = vtkSMPTools::GetEstimatedNumberOfThreads();
}
BENCHMARK(BM_HelmetVolumeStepMemory)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
