// The helmet's volume step on a generated scan-like head of about 200,000 triangles (a head
// ellipsoid, semi-axes 70, 85 and 75 mm, with 0.3 mm of scanner noise and 30 small holes, cut to
// a helmet's band): the 3 mm wall with the helmet's straight rim, the lid's two locks planned on
// it as Create Locks plans them, the locks fused onto the wall with a stop flag, and the built
// solid measured with the wall's figures and the crossings the fusing counted and its parts
// counted, as the step's worker does; and the shell page's build on a scan-like inner surface of
// that size. The counters state the peak resident memory of the process in each stage (the peak
// started again before each; what the process held before, the generated head, is printed too)
// and of the whole step, in MB, beside the goal of 1,500 MB, and the threads VTK's pool ran on;
// the triangles in and out, and the built shell's volume, crossing pairs and a fingerprint of
// its bytes (points and triangles), which a change to how the step holds memory must leave
// alone (compare it on one thread, taskset -c 0, where the step gives the same bytes each run).

#include "ScanCorpus.h"
#include "geometry/helmet/ShellBuildJob.h"
#include "geometry/helmet/ShellTopology.h"
#include "geometry/volume/VolumeSolid.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

// After vtkSMPTools.h: they bring in Qt, whose emit keyword breaks the TBB headers included there.
#include "ProcessMemory.h"
#include "ShellFingerprint.h"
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
// helmet is cut to (open at the neck and at the crown), with the small holes a scanner leaves:
// about 200,000 triangles.
vtkSmartPointer<vtkPolyData> generatedHead()
{
    vtkSmartPointer<vtkPolyData> ellipsoid = corpus::ellipsoid(70.0, 85.0, 75.0, 480, 520);
    corpus::addScanNoise(ellipsoid, 0.2, 0.3, 19u);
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
    auto band = vtkSmartPointer<vtkPolyData>::New();
    band->SetPoints(ellipsoid->GetPoints());
    band->SetPolys(kept);
    return corpus::punchHoles(band, {30, 1, 0}, 7u).mesh;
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
        mesh::WallFigures skinWall;
        std::int64_t wallPairs = -1;
        const vtkSmartPointer<vtkPolyData> wall =
            geometry::volume::buildVolumeSolid(head, params, {}, nullptr, {}, &skinWall, &wallPairs);
        wallMb = peakMemoryMb();
        bench::resetPeak();
        const tools::volume::HsdLidSeatDefinedEvent seats = plannedSeats(head, wall);
        seatsMb = peakMemoryMb();
        bench::resetPeak();
        std::int64_t pairs = -1;
        std::string failure;
        const std::atomic<bool> cancel{false};
        const vtkSmartPointer<vtkPolyData> helmet =
            tools::volume::composeHsdVolume(seats.seats, seats.seamPolylines, wall,
                                            tools::shellfeatures::lidLockVolumeServices(), &pairs, &cancel, &failure);
        composeMb = peakMemoryMb();
        bench::resetPeak();
        mesh::ExportExpectations built;
        built.parts = 0;
        built.wall = skinWall;
        mesh::SolidMeasureOptions options = mesh::measureOptionsFor(built);
        options.knownCrossingPairs = pairs;
        options.cancel = &cancel;
        const mesh::SolidMeasure measure = mesh::measureSolid(helmet, options);
        tools::helmet::ShellCheckFigures topology;
        if (const vtkSmartPointer<vtkPolyData> cleaned = tools::helmet::validation::cleanShellSurface(helmet)) {
            tools::helmet::validation::analyzeShellTopology(cleaned, topology);
        }
        measureMb = peakMemoryMb();
        stepMb = std::max({wallMb, seatsMb, composeMb, measureMb});
        trianglesOut = helmet ? helmet->GetNumberOfCells() : 0;
        std::printf("%lld triangles in, %lld out (%d seats, %s, %d pieces, %.1f mm3, %lld crossing pairs, "
                    "fingerprint %016llx); peak resident memory: before %.0f MB, wall %.0f, seats %.0f, locks fused "
                    "%.0f, measure %.0f; the step %.0f MB (goal %.0f MB), on %d threads\n",
                    static_cast<long long>(head->GetNumberOfCells()), static_cast<long long>(trianglesOut),
                    static_cast<int>(seats.seats.size()), failure.empty() ? "fused" : failure.c_str(),
                    measure.pieceCount(), measure.totalVolumeMm3(), static_cast<long long>(measure.crossingPairs),
                    static_cast<unsigned long long>(bench::fingerprintOf(helmet)), before, wallMb, seatsMb, composeMb,
                    measureMb, stepMb, kGoalMb, vtkSMPTools::GetEstimatedNumberOfThreads());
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

// The shell page's build on an inner surface of about 200,000 triangles (an open dome 166 x 196 mm
// and 88 mm high, with 0.3 mm of scanner noise and 30 small holes), with the page's checks of
// the built shell, and its peak resident memory beside the same goal.
void BM_ShellBuildMemory(benchmark::State& state)
{
    static const vtkSmartPointer<vtkPolyData> inner = [] {
        vtkSmartPointer<vtkPolyData> dome = corpus::openDome(80.0, 200, 500);
        for (vtkIdType i = 0; i < dome->GetNumberOfPoints(); ++i) {
            double p[3];
            dome->GetPoint(i, p);
            dome->GetPoints()->SetPoint(i, p[0] * 83.0 / 80.0, p[1] * 98.0 / 80.0, p[2] * 88.0 / 80.0);
        }
        corpus::addScanNoise(dome, 0.2, 0.3, 19u);
        return corpus::punchHoles(dome, {30, 1, 0}, 7u).mesh;
    }();
    double peakMb = 0.0;
    vtkIdType trianglesOut = 0;
    for (auto _ : state) {
        bench::resetPeak();
        const double before = peakMemoryMb();
        const tools::helmet::ShellBuildJobResult job =
            tools::helmet::runShellBuildJob({inner, nullptr, nullptr, 4.0, 12.0}, nullptr);
        peakMb = peakMemoryMb();
        vtkPolyData* shell = job.assembly.shell;
        trianglesOut = shell ? shell->GetNumberOfCells() : 0;
        std::printf("shell build: %lld triangles in, %lld out (%lld crossing pairs, fingerprint %016llx); peak "
                    "resident memory: before %.0f MB, the build %.0f MB (goal %.0f MB), on %d threads\n",
                    static_cast<long long>(inner->GetNumberOfCells()), static_cast<long long>(trianglesOut),
                    static_cast<long long>(job.checks.crossingPairs),
                    static_cast<unsigned long long>(bench::fingerprintOf(shell)), before, peakMb, kGoalMb,
                    vtkSMPTools::GetEstimatedNumberOfThreads());
    }
    state.counters["trianglesIn"] = static_cast<double>(inner->GetNumberOfCells());
    state.counters["trianglesOut"] = static_cast<double>(trianglesOut);
    state.counters["buildPeakMb"] = peakMb;
    state.counters["goalMb"] = kGoalMb;
    state.counters["threads"] = vtkSMPTools::GetEstimatedNumberOfThreads();
}
BENCHMARK(BM_ShellBuildMemory)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
