// "Measure and check" of a finished helmet shell of about a million triangles (a noisy solid
// dome with slivers and needles) over a noisy head scan of about 260 000 points. The whole
// measurement runs beside its query core: the fit's ray from each head point outwards and its
// closest shell point, and the wall probes from the shell's faces inwards, answered by our
// triangle grid and, on the very same segments and points, by CGAL's AABB tree
// (first_intersection and accelerated squared_distance). Ours runs on one thread and on
// vtkSMPTools' default count, CGAL's on one thread; every run prints its thread count, and
// ours how many of its answers differ from CGAL's by more than 1e-6 mm.

#include "HelmetShellSolids.h"
#include "ScanCorpus.h"
#include "support/CgalReference.h"
#include "geometry/helmet/ShellMeasurement.h"
#include "geometry/helmet/ShellTopology.h"
#include "geometry/helmet/ShellTriangleGrid.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace fendral;
using namespace fendral::tools::helmet;

namespace {

struct MeasureBenchScene {
    vtkSmartPointer<vtkPolyData> shell;
    vtkSmartPointer<vtkPolyData> head;
    validation::OrientedShellMesh oriented;
    bench::SurfaceMesh shellMesh;
    std::vector<bench::QuerySegment> segments; // fit rays, then wall probes
    std::vector<bench::Kernel::Point_3> points; // head points whose fit ray crosses the shell
    std::vector<double> closestRadius; // our search radius per point: its ray's hit distance
};

using Vec = std::array<double, 3>;

Vec along(const Vec& p, const Vec& d, double s)
{
    return {p[0] + s * d[0], p[1] + s * d[1], p[2] + s * d[2]};
}

bench::QuerySegment segmentOf(const Vec& a, const Vec& b)
{
    return {bench::Kernel::Point_3(a[0], a[1], a[2]), bench::Kernel::Point_3(b[0], b[1], b[2])};
}

// The queries the fit and the wall measurement make: from each head point inside the shell's
// box a ray 0.2 mm behind it to 30 mm out along the direction from the box centre; from every
// 17th face's centre a probe 0.01 mm to 40 mm inwards along its normal.
void makeQueries(MeasureBenchScene& scene)
{
    vtkPolyData* mesh = scene.oriented.mesh;
    double box[6];
    mesh->GetBounds(box);
    const Vec centre{(box[0] + box[1]) / 2, (box[2] + box[3]) / 2, (box[4] + box[5]) / 2};
    validation::ShellTriangleGrid grid(mesh);
    for (vtkIdType i = 0; i < scene.head->GetNumberOfPoints(); ++i) {
        Vec p;
        scene.head->GetPoint(i, p.data());
        bool inBox = true;
        for (int axis = 0; axis < 3; ++axis) {
            inBox = inBox && p[axis] >= box[2 * axis] - 5.0 && p[axis] <= box[2 * axis + 1] + 5.0;
        }
        const Vec r{p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
        const double length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        if (!inBox || length < 1e-9) {
            continue;
        }
        const Vec u{r[0] / length, r[1] / length, r[2] / length};
        const Vec a = along(p, u, -0.2);
        const Vec b = along(p, u, 30.0);
        scene.segments.push_back(segmentOf(a, b));
        validation::ShellTriangleGrid::Hit hit;
        if (grid.firstHit(a.data(), b.data(), hit)) {
            scene.points.emplace_back(p[0], p[1], p[2]);
            const double dx = hit.point[0] - p[0];
            const double dy = hit.point[1] - p[1];
            const double dz = hit.point[2] - p[2];
            scene.closestRadius.push_back(std::sqrt(dx * dx + dy * dy + dz * dz) * (1.0 + 1e-12) + 1e-12);
        }
    }
    const vtkIdType cells = mesh->GetNumberOfCells();
    for (vtkIdType f = 0; f < cells; f += 17) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        mesh->GetCellPoints(f, size, ids);
        Vec c{0.0, 0.0, 0.0};
        for (vtkIdType k = 0; k < 3; ++k) {
            const double* q = mesh->GetPoint(ids[k]);
            for (int axis = 0; axis < 3; ++axis) {
                c[axis] += q[axis] / 3.0;
            }
        }
        const Vec& n = scene.oriented.triangleNormals[static_cast<std::size_t>(f)];
        scene.segments.push_back(segmentOf(along(c, n, -0.01), along(c, n, -40.0)));
    }
}

const MeasureBenchScene& measureBenchScene()
{
    static const MeasureBenchScene scene = [] {
        MeasureBenchScene made;
        made.shell = test::thickDomeShell(100.0, 4.0, 115.0, 250, 1000);
        corpus::addScanNoise(made.shell, 0.2, 0.05, 31);
        made.shell = corpus::withSliversAndNeedles(made.shell, 200, 32);
        made.head = corpus::sphere(94.0, 360, 720);
        corpus::addScanNoise(made.head, 0.2, 0.1, 33);
        validation::orientShellComponents(validation::cleanShellSurface(made.shell), made.oriented);
        made.shellMesh = bench::toSurfaceMesh(made.oriented.mesh);
        makeQueries(made);
        std::printf("shell: %lld triangles; head: %lld points; %zu segments, %zu closest-point queries\n",
                    static_cast<long long>(made.oriented.mesh->GetNumberOfPolys()),
                    static_cast<long long>(made.head->GetNumberOfPoints()), made.segments.size(), made.points.size());
        return made;
    }();
    return scene;
}

int benchThreads(const benchmark::State& state)
{
    static const int defaultThreads = vtkSMPTools::GetEstimatedNumberOfThreads();
    return state.range(0) == 1 ? 1 : defaultThreads;
}

// The queries answered in parallel over vtkSMPTools' pool, as the measurement asks them.
bench::AabbQueryAnswers answerWithOurGrid(const MeasureBenchScene& scene)
{
    const validation::ShellTriangleGrid grid(scene.oriented.mesh);
    bench::AabbQueryAnswers answers;
    answers.firstHitDistance.resize(scene.segments.size(), -1.0);
    vtkSMPTools::For(0, static_cast<vtkIdType>(scene.segments.size()), [&](vtkIdType first, vtkIdType last) {
        for (auto i = static_cast<std::size_t>(first); i < static_cast<std::size_t>(last); ++i) {
            const auto& [from, to] = scene.segments[i];
            const double a[3] = {from.x(), from.y(), from.z()};
            const double b[3] = {to.x(), to.y(), to.z()};
            validation::ShellTriangleGrid::Hit hit;
            if (grid.firstHit(a, b, hit)) {
                answers.firstHitDistance[i] = hit.t * std::sqrt(CGAL::squared_distance(from, to));
            }
        }
    });
    answers.closestDistance2.resize(scene.points.size(), -1.0);
    vtkSMPTools::For(0, static_cast<vtkIdType>(scene.points.size()), [&](vtkIdType first, vtkIdType last) {
        for (auto i = static_cast<std::size_t>(first); i < static_cast<std::size_t>(last); ++i) {
            const double p[3] = {scene.points[i].x(), scene.points[i].y(), scene.points[i].z()};
            validation::ShellTriangleGrid::Closest closest;
            if (grid.closestWithin(p, scene.closestRadius[i], closest)) {
                answers.closestDistance2[i] = closest.distance2;
            }
        }
    });
    return answers;
}

// Answers that differ by more than 1e-6 mm (a crossing found by one side only counts too).
int differingAnswers(const bench::AabbQueryAnswers& ours, const bench::AabbQueryAnswers& cgal)
{
    int differing = 0;
    for (std::size_t i = 0; i < ours.firstHitDistance.size(); ++i) {
        differing += std::abs(ours.firstHitDistance[i] - cgal.firstHitDistance[i]) > 1e-6 ? 1 : 0;
    }
    for (std::size_t i = 0; i < ours.closestDistance2.size(); ++i) {
        const double a = ours.closestDistance2[i] < 0 ? -1.0 : std::sqrt(ours.closestDistance2[i]);
        differing += std::abs(a - std::sqrt(cgal.closestDistance2[i])) > 1e-6 ? 1 : 0;
    }
    return differing;
}

bench::AabbQueryAnswers& lastCgalAnswers()
{
    static bench::AabbQueryAnswers answers;
    return answers;
}

void BM_MeasureAndCheckOurs(benchmark::State& state)
{
    const MeasureBenchScene& scene = measureBenchScene();
    const int threads = benchThreads(state);
    vtkSMPTools::Initialize(threads);
    validation::RailShellMeasurement last;
    for (auto _ : state) {
        last = validation::measureRailShell(scene.shell, scene.head, {});
        benchmark::DoNotOptimize(last.clearanceByPoint.data());
    }
    std::printf("measure and check, ours: threads %d; %d parts, thinnest wall %.3f mm, smallest clearance %.3f mm\n",
                threads, last.partCount, last.checks.minWallMm, last.checks.minClearanceMm);
}
BENCHMARK(BM_MeasureAndCheckOurs)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RayAndClosestQueriesCgalAabb(benchmark::State& state)
{
    const MeasureBenchScene& scene = measureBenchScene();
    for (auto _ : state) {
        lastCgalAnswers() = bench::aabbFirstHitsAndClosest(scene.shellMesh, scene.segments, scene.points);
        benchmark::DoNotOptimize(lastCgalAnswers().closestDistance2.data());
    }
    std::printf("ray and closest-point queries, CGAL AABB tree (built in the run): threads 1\n");
}
BENCHMARK(BM_RayAndClosestQueriesCgalAabb)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RayAndClosestQueriesOurGrid(benchmark::State& state)
{
    const MeasureBenchScene& scene = measureBenchScene();
    const int threads = benchThreads(state);
    vtkSMPTools::Initialize(threads);
    bench::AabbQueryAnswers answers;
    for (auto _ : state) {
        answers = answerWithOurGrid(scene);
        benchmark::DoNotOptimize(answers.closestDistance2.data());
    }
    if (lastCgalAnswers().firstHitDistance.empty()) {
        lastCgalAnswers() = bench::aabbFirstHitsAndClosest(scene.shellMesh, scene.segments, scene.points);
    }
    std::printf("ray and closest-point queries, our triangle grid (built in the run): threads %d; %d of %zu answers "
                "differ from CGAL's by more than 1e-6 mm\n",
                threads, differingAnswers(answers, lastCgalAnswers()),
                answers.firstHitDistance.size() + answers.closestDistance2.size());
}
BENCHMARK(BM_RayAndClosestQueriesOurGrid)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
