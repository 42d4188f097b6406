// Our self-intersection test against CGAL's Polygon_mesh_processing::self_intersections on
// scan-like surfaces: noisy ellipsoids with small holes of about 250,000 and 1,000,000
// triangles, the 250k one with 2,000 slivers and needles, a leg scan with awkward holes and a
// skin fold, and two noisy shells that pass through each other (thousands of crossing pairs,
// so the exact test's own cost shows). Each side's count of crossing pairs is printed beside
// the other's. Both sides on the same number of threads: one (CGAL's sequential form, its
// fastest there; ours on VTK's sequential backend) and eight, or every core when there are
// fewer (CGAL's TBB parallel path). Ours runs on VTK's thread pool limited by vtkSMPTools, and
// TBB's global limit is set to the same count around both sides, so the parallel sorts VTK
// hands straight to TBB stay within it too. The thread counts printed are the limits each side
// reports inside its run. The sides run in turns in one process, ours first in every other
// round, the surface conversion outside both times, and the fastest of several rounds of each
// is compared. Goal: ours at most 0.25 times CGAL's on one thread and on eight.

#include "BenchStatistics.h"
#include "BenchSurfaces.h"
#include "BenchThreads.h"
#include "GeneratedScans.h"
#include "ProcessCores.h"
#include "ScanCorpus.h"
#include "mesh/repair/SelfIntersectionTest.h"
#include "support/CgalReference.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <tbb/global_control.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

using namespace fendral;

namespace {

using bench::FaceIndex;
using bench::kGeneratedScans;
using bench::SurfaceMesh;
using bench::toSurfaceMesh;

// The fastest run of each side, per scan and per count (0: one thread, 1: parallel), for the
// table printed after the benchmarks.
struct Measured {
    double seconds = 0.0;
    long long pairs = -1;
    int threads = 0;
};

struct Fixture {
    vtkSmartPointer<vtkPolyData> polyData;
    SurfaceMesh surface;
    Measured ours[2];
    Measured cgal[2];
};

vtkSmartPointer<vtkPolyData> withSlivers()
{
    return corpus::withSliversAndNeedles(bench::quarterMillionScan(), 2000, 31u);
}

vtkSmartPointer<vtkPolyData> legScan()
{
    return corpus::legWithAwkwardHoles(7u).mesh;
}

// Two noisy ellipsoids of about 60,000 triangles each, the second shifted by half its width:
// their skins cross along a closed curve.
vtkSmartPointer<vtkPolyData> crossingShells()
{
    auto first = corpus::ellipsoid(150.0, 110.0, 100.0, 121, 250);
    corpus::addScanNoise(first, 0.3, 0.08, 5u);
    auto second = corpus::ellipsoid(150.0, 110.0, 100.0, 121, 250);
    corpus::addScanNoise(second, 0.3, 0.08, 9u);
    vtkPoints* points = second->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, p[0] + 110.0, p[1] + 20.0, p[2]);
    }
    return corpus::twoShells(first, second);
}

struct CorpusFile {
    const char* name;
    vtkSmartPointer<vtkPolyData> (*build)();
};

const CorpusFile kCorpus[] = {
    {kGeneratedScans[0].name, kGeneratedScans[0].build}, {kGeneratedScans[1].name, kGeneratedScans[1].build},
    {"250k scan, 2000 slivers, needles", withSlivers},   {"leg scan, awkward holes, fold", legScan},
    {"two crossing 120k shells", crossingShells},        {"1M clean sphere", bench::millionTriangleSphere},
};

constexpr int kRounds = 5;
constexpr double kGoal = 0.25;

// The count both sides are compared on: eight, or the cores this process may use when fewer.
int parallelThreads()
{
    return std::min(8, std::max(1, bench::usableCores()));
}

// One run of ours; threadsUsed receives the count VTK's pool reports inside it.
double runOurs(vtkPolyData* polyData, int threads, long long& pairs, int& threadsUsed)
{
    double seconds = 0.0;
    bench::runOnThreads(threads, [&] {
        threadsUsed = vtkSMPTools::GetEstimatedNumberOfThreads();
        seconds = bench::secondsOf([&] {
            pairs = static_cast<long long>(mesh::detectSelfIntersections(polyData, [](int) {}).intersectingPairs);
        });
    });
    return seconds;
}

// One run of CGAL's; threadsUsed receives the count TBB allows inside it (one on the
// sequential form or without the parallel path).
double runCgal(const SurfaceMesh& surface, int threads, long long& pairs, int& threadsUsed)
{
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
    threadsUsed =
        threads > 1 && bench::selfIntersectionsRunInParallel()
            ? static_cast<int>(tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism))
            : 1;
    std::vector<std::pair<FaceIndex, FaceIndex>> found;
    const double seconds = bench::secondsOf([&] {
        found = threads == 1 ? bench::selfIntersectionsSequential(surface) : bench::selfIntersections(surface);
    });
    pairs = static_cast<long long>(found.size());
    return seconds;
}

const char* cgalForm(int threads)
{
    if (threads == 1) {
        return "sequential form";
    }
    return bench::selfIntersectionsRunInParallel() ? "TBB parallel path" : "sequential, no parallel path built";
}

} // namespace

int main()
{
    std::printf("%-34s %10s %12s %12s %9s %9s %11s %11s  %s\n", "file", "triangles", "ours threads", "CGAL threads",
                "ours ms", "CGAL ms", "ours pairs", "CGAL pairs", "ratio");
    for (const CorpusFile& file : kCorpus) {
        const vtkSmartPointer<vtkPolyData> polyData = file.build();
        const SurfaceMesh surface = toSurfaceMesh(polyData);
        for (const int threads : {1, parallelThreads()}) {
            long long ourPairs = 0;
            long long cgalPairs = 0;
            int ourThreads = 0;
            int cgalThreads = 0;
            const bench::PairedBest best = bench::interleavedBest(
                kRounds, [&] { return runOurs(polyData, threads, ourPairs, ourThreads); },
                [&] { return runCgal(surface, threads, cgalPairs, cgalThreads); });
            std::printf("%-34s %10lld %12d %12d %9.1f %9.1f %11lld %11lld  ", file.name,
                        static_cast<long long>(polyData->GetNumberOfCells()), ourThreads, cgalThreads, best.ours * 1e3,
                        best.anchor * 1e3, ourPairs, cgalPairs);
            bench::printRatioAgainstGoal(best.ratio(), kGoal);
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    std::printf("fastest of %d interleaved rounds; ours on vtkSMPTools (backend %s on more than one thread, "
                "Sequential on one); CGAL: %s on more than one thread\n",
                kRounds, vtkSMPTools::GetBackend(), cgalForm(2));
    return 0;
}
