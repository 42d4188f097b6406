// How soon the helmet's long stages answer a cancel: the shell step's build (openings, solid
// shell and the page's checks) on an inner surface of about 200,000 triangles, the fit step's
// foam fit of that head in its foam (the foam under the shell, the zones, the clearances and
// the gradient check, as the fit step's worker runs them), and the vent
// cut through the solid it builds (surface preparation, layout and the cut, as the hole step
// runs them), and the volume step's job on a helmet band split by its lid seam (the 4 mm
// wall, then the two locks and the pin tabs united with it and the result rounded to the
// file's precision, as the volume handler's worker runs them). Each job is a pair on the same input and the same
// threads: its uncancelled run, and the same job stopped at 20 moments drawn evenly at random over that run's time,
// with the longest and the mean wait from the stop request to the job's return, the heap in use before the first stop
// and once the work the stops left running has ended (with how long that took), and the resident memory before the
// first and after the last stop (each read after the allocator handed back what it kept for reuse). Both sides print
// their thread counts: the job's own thread and the vtkSMPTools pool its point loops run on.

#include "ScanCorpus.h"
#include "core/threading/StoppableRun.h"
#include "geometry/volume/VolumeSolid.h"
#include "geometry/helmet/FoamFit.h"
#include "geometry/helmet/FoamUnderShell.h"
#include "geometry/helmet/ShellBuildJob.h"
#include "tools/shellfeatures/holes/HoleLayout.h"
#include "tools/shellfeatures/holes/SolidVentCut.h"

#include <benchmark/benchmark.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>

// After vtkSMPTools.h: these bring in Qt, whose emit keyword breaks the TBB headers it includes.
#include "../tests/tools/shellfeatures/lid/LidTestMeshes.h"
#include "../tests/tools/shellfeatures/lid/LidTestPlans.h"
#include "tools/shellfeatures/lid/LidSeamCut.h"
#include "tools/shellfeatures/lid/LidVolumeSeats.h"
#include "tools/volume/HsdVolumeCompositionStrategy.h"

using namespace fendral;

namespace {

using Clock = std::chrono::steady_clock;

// The heap this process holds in use in MB (every allocator arena), as the allocator counts it.
double heapInUseMb()
{
    return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// The resident size of this process in MB (VmRSS of /proc/self/status); 0 when unreadable.
double residentMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0.0;
}

vtkSmartPointer<vtkPolyData> scaledDome(vtkPolyData* dome, double sx, double sy, double sz)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(dome);
    for (vtkIdType i = 0; i < copy->GetNumberOfPoints(); ++i) {
        double p[3];
        copy->GetPoint(i, p);
        copy->GetPoints()->SetPoint(i, p[0] * sx, p[1] * sy, p[2] * sz);
    }
    return copy;
}

// A head 140 x 170 mm open at the neck (2 x 200 x 500 triangles), the foam's contact surface
// 3 mm out and the shell's inner surface 13 mm out.
struct ShellCase {
    vtkSmartPointer<vtkPolyData> head;
    vtkSmartPointer<vtkPolyData> contact;
    vtkSmartPointer<vtkPolyData> inner;
};

const ShellCase& shellCase()
{
    static const ShellCase made = [] {
        ShellCase c;
        vtkSmartPointer<vtkPolyData> dome = corpus::openDome(80.0, 200, 500);
        c.head = scaledDome(dome, 70.0 / 80.0, 85.0 / 80.0, 75.0 / 80.0);
        corpus::addScanNoise(c.head, 0.2, 0.2, 7);
        c.contact = scaledDome(dome, 73.0 / 80.0, 88.0 / 80.0, 78.0 / 80.0);
        c.inner = scaledDome(dome, 83.0 / 80.0, 98.0 / 80.0, 88.0 / 80.0);
        return c;
    }();
    return made;
}

void runShellBuild(const std::atomic<bool>* cancel)
{
    const ShellCase& c = shellCase();
    const tools::helmet::ShellBuildJobResult result =
        tools::helmet::runShellBuildJob({c.inner, c.contact, c.head, 4.0, 12.0}, cancel);
    benchmark::DoNotOptimize(result.checks.minWallMm);
}

void runFoamFit(const std::atomic<bool>* cancel)
{
    namespace validation = tools::helmet::validation;
    const ShellCase& c = shellCase();
    auto head = vtkSmartPointer<vtkPolyData>::New();
    head->DeepCopy(c.head);
    const vtkSmartPointer<vtkPolyData> foam = tools::helmet::foamUnderShell(c.contact, c.inner, 12.0, cancel);
    if (!foam || (cancel && cancel->load())) {
        return;
    }
    validation::PointMask considered;
    validation::PointMask held;
    validation::mapZoneTypes(head, foam, considered, held, 30.0);
    const tools::helmet::HelmetFitReport report =
        validation::analyzeFoamFit(head, foam, nullptr, &held, validation::FoamFitParams{}, &considered, cancel);
    if (report.valid) {
        const validation::ClearanceGradientReport gradient = validation::checkClearanceGradient(head, 0.5, 0.35, 0.15);
        benchmark::DoNotOptimize(gradient.p95Gradient);
    }
}

// The shell the build makes, closed, for the vent cut.
vtkSmartPointer<vtkPolyData> builtShell()
{
    static const vtkSmartPointer<vtkPolyData> shell = [] {
        const ShellCase& c = shellCase();
        return tools::helmet::runShellBuildJob({c.inner, c.contact, c.head, 4.0, 12.0}, nullptr).assembly.shell;
    }();
    return shell;
}

void runVentCut(const std::atomic<bool>* cancel)
{
    namespace holes = tools::shellfeatures;
    const auto stopped = [cancel] { return cancel && cancel->load(); };
    // The preparation and the layout look at no stop: as the hole step's worker does, they run
    // on a thread of their own, on what is handed over to it alone, and a stop is answered at
    // once while they finish unseen.
    struct Layout {
        vtkSmartPointer<vtkPolyData> prepared;
        std::vector<tools::PatternPoint> openings;
    };
    auto laid = std::make_shared<Layout>();
    laid->prepared = vtkSmartPointer<vtkPolyData>::New();
    laid->prepared->DeepCopy(builtShell());
    const holes::HsdHoleParams params;
    const bool laidOut = core::runUnlessCancelled(
        [laid, params] {
            laid->prepared = holes::triangulateWithNormals(laid->prepared);
            const vtkSmartPointer<vtkPolyData> skin = holes::outwardSkinOf(laid->prepared);
            laid->openings = holes::computeHoleLayout(skin, params, nullptr, {});
        },
        cancel);
    if (!laidOut || stopped()) {
        return;
    }
    const holes::SolidVentCut cut =
        holes::cutVentsThroughSolid(laid->prepared, laid->openings, (params.minRadiusMm + params.maxRadiusMm) / 2.0,
                                    std::max(params.minRadiusMm / 12.0, 0.0625), params.shapeSides, 12.0, {}, cancel);
    benchmark::DoNotOptimize(cut.ventsCut);
}

// A helmet band of 2 x 480 x 120 triangles (0.1 mm noise), its lid seam cut 0.8 mm wide and
// the two lock seats the lid step announces for it.
struct LiddedBand {
    vtkSmartPointer<vtkPolyData> cut;
    tools::volume::HsdLidSeatDefinedEvent seats;
};

const LiddedBand& liddedBand()
{
    static const LiddedBand made = [] {
        test::LidBandShape shape;
        shape.around = 480;
        shape.rows = 120;
        shape.noiseMm = 0.1;
        const auto band = test::lidBand(shape);
        const tools::shellfeatures::LidPreviewPlan plan = test::lidPlanOf(band);
        LiddedBand c;
        c.cut = plan.ok ? tools::shellfeatures::cutSeamPieces(band, plan.seamPieces, 0.8, {}, nullptr) : nullptr;
        c.seats = test::lidSeatsOf(plan, 0.8);
        std::printf("helmet volume input: band %lld triangles, lid plan %s, seam cut %s, %zu lock seats\n",
                    static_cast<long long>(band->GetNumberOfCells()), plan.ok ? "made" : plan.statusKey.c_str(),
                    c.cut ? "made" : "failed", c.seats.seats.size());
        return c;
    }();
    return made;
}

void runHelmetVolume(const std::atomic<bool>* cancel)
{
    const LiddedBand& c = liddedBand();
    if (!c.cut) {
        return;
    }
    geometry::volume::VolumeSolidParams params;
    params.thickness = 4.0;
    params.helmetMode = 1;
    const vtkSmartPointer<vtkPolyData> wall = geometry::volume::buildVolumeSolid(c.cut, params, {}, cancel);
    if (!wall || (cancel && cancel->load())) {
        return;
    }
    const vtkSmartPointer<vtkPolyData> composed = tools::volume::composeHsdVolume(
        c.seats.seats, c.seats.seamPolylines, wall, tools::shellfeatures::lidLockVolumeServices(), nullptr, cancel);
    benchmark::DoNotOptimize(composed.Get());
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Both sides run the job on one thread of their own, as the steps' workers do; its point loops
// share the vtkSMPTools pool.
void countThreads(benchmark::State& state)
{
    state.counters["job_threads"] = 1;
    state.counters["smp_pool_threads"] = vtkSMPTools::GetEstimatedNumberOfThreads();
}

struct CancelPair {
    double uncancelledS = 0.0;
    double longestWaitS = 0.0;
    double meanWaitS = 0.0;
    double rssBeforeMb = 0.0;
    double rssAfterMb = 0.0;
    double heapBeforeMb = 0.0;
    double heapAfterMb = 0.0;
    double heldOnS = 0.0;
};
CancelPair shellPair;
CancelPair fitPair;
CancelPair ventPair;
CancelPair helmetVolumePair;

// The side the waits are measured against: the same job on the same input run to its end.
void measureUncancelled(benchmark::State& state, const std::function<void(const std::atomic<bool>*)>& job,
                        CancelPair& pair)
{
    job(nullptr); // builds the inputs, warms the caches
    for (auto _ : state) {
        const auto start = Clock::now();
        job(nullptr);
        state.SetIterationTime(secondsSince(start));
        pair.uncancelledS = secondsSince(start);
    }
    countThreads(state);
}

void measureCancel(benchmark::State& state, const std::function<void(const std::atomic<bool>*)>& job, CancelPair& pair)
{
    // The stop moments spread over the uncancelled side's run; measured here when that side
    // was filtered out.
    if (pair.uncancelledS <= 0.0) {
        job(nullptr);
        const auto fullStart = Clock::now();
        job(nullptr);
        pair.uncancelledS = secondsSince(fullStart);
    }
    const double fullRun = pair.uncancelledS;
    std::mt19937 random(11u);
    std::uniform_real_distribution<double> moment(0.0, fullRun);
    double longest = 0.0;
    double sum = 0.0;
    int stops = 0;
    // Both sides of the memory figure are read after the allocator handed back what it kept
    // for reuse, so that what stays is what the stopped jobs still hold.
    malloc_trim(0);
    const double rssBefore = residentMb();
    const double heapBefore = heapInUseMb();
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            const double delay = moment(random);
            std::atomic<bool> cancel{false};
            std::atomic<bool> done{false};
            Clock::time_point returned;
            std::thread worker([&] {
                job(&cancel);
                returned = Clock::now();
                done.store(true);
            });
            const auto started = Clock::now();
            while (!done.load() && secondsSince(started) < delay) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            const auto requested = Clock::now();
            cancel.store(true);
            worker.join();
            if (returned > requested) {
                const double wait = std::chrono::duration<double>(returned - requested).count();
                longest = std::max(longest, wait);
                sum += wait;
                ++stops;
            }
        }
        state.SetIterationTime(longest);
    }
    state.counters["uncancelled_run_s"] = fullRun;
    state.counters["longest_wait_s"] = longest;
    state.counters["mean_wait_s"] = stops > 0 ? sum / stops : 0.0;
    state.counters["stops_while_running"] = stops;
    state.counters["rss_before_MB"] = rssBefore;
    state.counters["heap_in_use_before_MB"] = heapBefore;
    // Library work a stop left running (a call that looks at no stop) ends on its own thread
    // later, holding the copies it works on until then: memory read while it runs is not
    // what the stopped jobs keep. The heap in use is read until it is back within 1 MB of its
    // level before (at most 60 s): how long that took is how long the stopped work held on.
    const auto lastStop = Clock::now();
    double heapAfter = heapInUseMb();
    while (heapAfter > heapBefore + 1.0 && secondsSince(lastStop) < 60.0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        heapAfter = heapInUseMb();
    }
    state.counters["left_work_held_on_s"] = secondsSince(lastStop);
    state.counters["heap_in_use_after_MB"] = heapAfter;
    state.counters["rss_after_untrimmed_MB"] = residentMb();
    malloc_trim(0);
    state.counters["rss_after_MB"] = residentMb();
    countThreads(state);
    pair.longestWaitS = longest;
    pair.meanWaitS = stops > 0 ? sum / stops : 0.0;
    pair.rssBeforeMb = rssBefore;
    pair.rssAfterMb = residentMb();
    pair.heapBeforeMb = heapBefore;
    pair.heapAfterMb = heapAfter;
    pair.heldOnS = state.counters["left_work_held_on_s"];
}

void BM_ShellBuildUncancelled(benchmark::State& state)
{
    measureUncancelled(state, runShellBuild, shellPair);
    state.counters["inner_triangles"] = static_cast<double>(shellCase().inner->GetNumberOfCells());
}
BENCHMARK(BM_ShellBuildUncancelled)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ShellBuildCancel(benchmark::State& state)
{
    measureCancel(state, runShellBuild, shellPair);
    state.counters["inner_triangles"] = static_cast<double>(shellCase().inner->GetNumberOfCells());
}
BENCHMARK(BM_ShellBuildCancel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FoamFitUncancelled(benchmark::State& state)
{
    measureUncancelled(state, runFoamFit, fitPair);
    state.counters["head_points"] = static_cast<double>(shellCase().head->GetNumberOfPoints());
}
BENCHMARK(BM_FoamFitUncancelled)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FoamFitCancel(benchmark::State& state)
{
    measureCancel(state, runFoamFit, fitPair);
    state.counters["head_points"] = static_cast<double>(shellCase().head->GetNumberOfPoints());
}
BENCHMARK(BM_FoamFitCancel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_VentCutUncancelled(benchmark::State& state)
{
    measureUncancelled(state, runVentCut, ventPair);
    state.counters["shell_triangles"] = static_cast<double>(builtShell()->GetNumberOfCells());
}
BENCHMARK(BM_VentCutUncancelled)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_VentCutCancel(benchmark::State& state)
{
    measureCancel(state, runVentCut, ventPair);
    state.counters["shell_triangles"] = static_cast<double>(builtShell()->GetNumberOfCells());
}
BENCHMARK(BM_VentCutCancel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_HelmetVolumeUncancelled(benchmark::State& state)
{
    measureUncancelled(state, runHelmetVolume, helmetVolumePair);
    state.counters["band_triangles"] = static_cast<double>(liddedBand().cut ? liddedBand().cut->GetNumberOfCells() : 0);
}
BENCHMARK(BM_HelmetVolumeUncancelled)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_HelmetVolumeCancel(benchmark::State& state)
{
    measureCancel(state, runHelmetVolume, helmetVolumePair);
    state.counters["band_triangles"] = static_cast<double>(liddedBand().cut ? liddedBand().cut->GetNumberOfCells() : 0);
}
BENCHMARK(BM_HelmetVolumeCancel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Both jobs run on the calling thread, as on the steps' workers; the skins' offset inside
    // the shell build runs its point loops on the vtkSMPTools pool.
    std::printf("threads: each job 1 (point loops on the vtkSMPTools pool of %d, backend %s); hardware threads %u\n",
                vtkSMPTools::GetEstimatedNumberOfThreads(), vtkSMPTools::GetBackend(),
                std::thread::hardware_concurrency());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const int pool = vtkSMPTools::GetEstimatedNumberOfThreads();
    const auto printPair = [pool](const char* job, const CancelPair& pair) {
        if (pair.uncancelledS <= 0.0 || pair.longestWaitS <= 0.0) {
            return;
        }
        std::printf("%s, threads: uncancelled 1 job thread + SMP pool %d, cancelled 1 job thread + SMP pool %d: "
                    "uncancelled run %.2f s, longest wait %.2f s (%.1f %% of the run), mean wait %.2f s; heap in use "
                    "%.1f MB before the first stop, %.1f MB once the work the stops left running had ended (%.1f s "
                    "after the last stop); resident %.0f MB before, %.0f MB after (both after malloc_trim)\n",
                    job, pool, pool, pair.uncancelledS, pair.longestWaitS,
                    100.0 * pair.longestWaitS / pair.uncancelledS, pair.meanWaitS, pair.heapBeforeMb, pair.heapAfterMb,
                    pair.heldOnS, pair.rssBeforeMb, pair.rssAfterMb);
    };
    printPair("shell build", shellPair);
    printPair("foam fit", fitPair);
    printPair("vent cut", ventPair);
    printPair("helmet volume step", helmetVolumePair);
    return 0;
}
