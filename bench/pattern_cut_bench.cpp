// Twelve round openings (radius 3 mm, the 40-sided polygon the cutter uses for it) through
// a noisy closed shell of about 500,000 triangles: PatternCuttingService::cut against one
// CGAL corefinement difference of the same shell and the same twelve prisms. Both start
// from the same surface in memory; CGAL's input conversion is outside its timing. CGAL's
// difference also builds the prisms' walls inside the shell (a closed result), ours leaves
// the openings open, which is what the products need. Prints both medians, their ratio and
// the thread count of each side.
#include "BenchStatistics.h"
#include "BenchSurfaces.h"
#include "ScanCorpus.h"
#include "support/CgalReference.h"
#include "tools/cutting/PatternCuttingService.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

using namespace fendral;

namespace {

// The shell is built with this radius and the opening centres are placed at it, so each centre
// lies on the noise-free sphere.
constexpr double kShellRadius = 100.0;
constexpr double kOpeningRadius = 3.0;
constexpr int kSides = 40;

// Both sides take their openings from here, runOurs directly and runCgal through prismsMesh, so
// they remove the same twelve places.
std::vector<tools::PatternPoint> openings()
{
    // With the golden ratio g, the corners are the vertices of an icosahedron, spread evenly over
    // the sphere. Each has length sqrt(1 + g * g), about 1.902, and its nearest neighbours are 2
    // away, which is about 105 mm on the 100 mm shell, so openings of 3 mm radius cannot meet.
    const double g = (1.0 + std::sqrt(5.0)) / 2.0;
    const double corners[12][3] = {{-1, g, 0},  {1, g, 0},  {-1, -g, 0}, {1, -g, 0}, {0, -1, g},  {0, 1, g},
                                   {0, -1, -g}, {0, 1, -g}, {g, 0, -1},  {g, 0, 1},  {-g, 0, -1}, {-g, 0, 1}};
    std::vector<tools::PatternPoint> points;
    for (const auto& c : corners) {
        const double length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        tools::PatternPoint point;
        for (int i = 0; i < 3; ++i) {
            // The shell is centred on the origin, so the unit direction to a corner is also the
            // outward normal there: (1, g, 0) gives the normal (0.526, 0.851, 0) and the position
            // (52.6, 85.1, 0).
            point.normal[i] = c[i] / length;
            point.position[i] = kShellRadius * c[i] / length;
        }
        points.push_back(point);
    }
    return points;
}

// The twelve prisms as one closed CGAL mesh: each the opening's polygon at +-3 mm along its
// axis, both ends capped.
bench::SurfaceMesh prismsMesh()
{
    bench::SurfaceMesh mesh;
    for (const tools::PatternPoint& point : openings()) {
        const auto outline = tools::PatternCuttingService::shapeOutline(point.position, point.normal, kOpeningRadius,
                                                                        kOpeningRadius, kSides);
        std::vector<bench::SurfaceMesh::Vertex_index> top;
        std::vector<bench::SurfaceMesh::Vertex_index> bottom;
        for (const auto& p : outline) {
            // Over a 3 mm radius the sphere falls away by only about 0.05 mm, so caps 3 mm outside
            // and inside leave ample room for the noise and the prism passes right through the
            // shell.
            top.push_back(
                mesh.add_vertex({p[0] + 3 * point.normal[0], p[1] + 3 * point.normal[1], p[2] + 3 * point.normal[2]}));
            bottom.push_back(
                mesh.add_vertex({p[0] - 3 * point.normal[0], p[1] - 3 * point.normal[1], p[2] - 3 * point.normal[2]}));
        }
        const auto topCentre =
            mesh.add_vertex({point.position[0] + 3 * point.normal[0], point.position[1] + 3 * point.normal[1],
                             point.position[2] + 3 * point.normal[2]});
        const auto bottomCentre =
            mesh.add_vertex({point.position[0] - 3 * point.normal[0], point.position[1] - 3 * point.normal[1],
                             point.position[2] - 3 * point.normal[2]});
        // Each side adds two wall triangles and one triangle to each cap fan, 160 faces per prism;
        // the modulo joins side 39 back to side 0. Neighbouring faces run along their shared edge
        // in opposite directions, which add_face needs to accept them.
        for (int i = 0; i < kSides; ++i) {
            const int j = (i + 1) % kSides;
            mesh.add_face(bottom[i], bottom[j], top[j]);
            mesh.add_face(bottom[i], top[j], top[i]);
            mesh.add_face(topCentre, top[i], top[j]);
            mesh.add_face(bottomCentre, bottom[j], bottom[i]);
        }
    }
    return mesh;
}

struct Fixture {
    vtkSmartPointer<vtkPolyData> shell;
    bench::SurfaceMesh cgalShell;
    bench::SurfaceMesh cgalPrisms;
    Fixture()
    {
        shell = corpus::sphere(kShellRadius, 354, 708);
        // The noise must be in place before the conversion below, or the two sides would cut
        // different surfaces.
        corpus::addScanNoise(shell, 0.2, 0.05, 21);
        cgalShell = bench::toSurfaceMesh(shell);
        cgalPrisms = prismsMesh();
        // The difference tells inside from outside by face orientation, so the prisms must face
        // outward whichever way the outline runs around its normal.
        bench::orientOutward(cgalPrisms);
    }
};

// Built on the first call and then shared by both sides and all rounds.
Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

double runOurs(std::size_t& faces)
{
    const auto start = std::chrono::steady_clock::now();
    const auto cut = tools::PatternCuttingService::cut(fixture().shell, openings(), kOpeningRadius, kOpeningRadius, 0.0,
                                                       1, {}, nullptr);
    const auto end = std::chrono::steady_clock::now();
    // A null result counts as 0 faces, so a failed cut shows in the output.
    faces = cut ? static_cast<std::size_t>(cut->GetNumberOfPolys()) : 0;
    return std::chrono::duration<double>(end - start).count();
}

double runCgal(std::size_t& faces)
{
    // Corefinement splits its input meshes along the intersection, so each run works on fresh
    // copies, made before the clock starts.
    bench::SurfaceMesh shell = fixture().cgalShell;
    bench::SurfaceMesh prisms = fixture().cgalPrisms;
    bench::SurfaceMesh result;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = bench::corefineAndComputeDifference(shell, prisms, result);
    const auto end = std::chrono::steady_clock::now();
    faces = ok ? result.number_of_faces() : 0;
    return std::chrono::duration<double>(end - start).count();
}

void BM_PatternCuttingService(benchmark::State& state)
{
    std::size_t faces = 0;
    // SetIterationTime expects seconds, which is what runOurs returns; the face count kept is that
    // of the last iteration.
    for (auto _ : state)
        state.SetIterationTime(runOurs(faces));
    state.counters["faces"] = static_cast<double>(faces);
}
BENCHMARK(BM_PatternCuttingService)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CgalCorefinementDifference(benchmark::State& state)
{
    std::size_t faces = 0;
    for (auto _ : state)
        state.SetIterationTime(runCgal(faces));
    state.counters["faces"] = static_cast<double>(faces);
}
BENCHMARK(BM_CgalCorefinementDifference)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

using bench::median;

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::vector<double> ours;
    std::vector<double> cgal;
    std::size_t ourFaces = 0;
    std::size_t cgalFaces = 0;
    // The library's results are not available here for a ratio, so both sides are timed again, in
    // turn, so that a slow spell of the machine tends to hit both.
    for (int round = 0; round < 3; ++round) {
        ours.push_back(runOurs(ourFaces));
        cgal.push_back(runCgal(cgalFaces));
    }
    // One hardware thread is left free and the count stays within 1 to 12: 8 gives 7, 16 gives 12.
    // The cast comes before the subtraction so that an unknown count of 0 gives 1 instead of
    // wrapping round.
    const int ourThreads = std::min(12, std::max(1, static_cast<int>(std::thread::hardware_concurrency()) - 1));
    // The times are in seconds, hence the factor 1e3; a ratio below 1 means the service was faster
    // than CGAL.
    std::printf("shell %lld triangles, 12 openings of radius %.0f mm: PatternCuttingService %.1f ms (%d threads, %zu "
                "faces), CGAL corefine_and_compute_difference %.1f ms (1 thread, %zu faces); ratio ours/CGAL %.2f\n",
                static_cast<long long>(fixture().shell->GetNumberOfPolys()), kOpeningRadius, median(ours) * 1e3,
                ourThreads, ourFaces, median(cgal) * 1e3, cgalFaces, median(ours) / median(cgal));
    return 0;
}
