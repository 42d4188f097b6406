/*
 * Runs the smoother on synthetic meshes and checks the coordinates it leaves behind: noisy
 * spheres, flat and bumped grids, spiky scan-like shapes and meshes without usable polygons.
 * Smoothing changes the mesh in place, so the tests record coordinates, normals or bounds
 * beforehand, or smooth deep copies of one input and compare those. Coordinates travel as one flat
 * x, y, z array in which point i starts at index 3 * i. Tests of a single stage start from
 * settings with spike removal, the offset limit and the box restoration switched off, then turn on
 * what they need. Comparisons are exact where two runs must do the same work and use a tolerance
 * where a limit or a box is checked.
 */
#include "geometry/surface/MeasurementPreservingSmoother.h"

#include "ScanCorpus.h"
#include "geometry/surface/SmoothingAnalysis.h"
#include "geometry/surface/SmoothingStrategies.h"
#include "geometry/surface/SpikeRemoval.h"
#include "support/SmoothingTestMeshes.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkDataArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <thread>

using namespace fendral;
using namespace fendral::geometry::surface;

namespace {

using namespace smoothing_test;
using geometry::surface::MeasurementPreservingSmoother;
using geometry::surface::SmoothingParams;

constexpr double kRadius = 50.0;

// Smooths the caller's mesh itself and returns the new coordinates, so the input must be recorded
// or copied first. Some tests call it for that side effect and ignore the result.
std::vector<double> smoothedCoordinates(vtkPolyData* mesh, const SmoothingParams& params)
{
    MeasurementPreservingSmoother smoother;
    smoother.setParameters(params);
    smoother.smooth(mesh);
    return coordinates(mesh);
}

// Lets a test see the filters alone. An offset limit of 0 means no limit, not that points are
// frozen: with it the bump test below still expects a drop of more than 2. Iterations, pass band
// and the other settings keep their defaults.
SmoothingParams withoutSafeguards()
{
    SmoothingParams params;
    params.spikeRemoval = false;
    params.maxNormalOffset = 0.0f;
    params.preserveBounds = false;
    return params;
}

std::array<double, 6> boundsOf(vtkPolyData* mesh)
{
    // vtkPoints caches its bounds and SetPoint does not mark the points as changed, so without
    // this call GetBounds could return the box from before an edit. The result is ordered xmin,
    // xmax, ymin, ymax, zmin, zmax.
    mesh->GetPoints()->Modified();
    std::array<double, 6> b{};
    mesh->GetPoints()->GetBounds(b.data());
    return b;
}

// Pins the defaults that other tests lean on: the scan test takes its 0.6 limit from them, and
// three of the recorded hashes were made with exactly these values. Changing a default therefore
// means looking at those tests too.
TEST(MeasurementPreservingSmoother, StartsWithTheGentleHeadSettings)
{
    const SmoothingParams p = MeasurementPreservingSmoother().parameters();
    EXPECT_EQ(p.iterations, 30);
    EXPECT_FLOAT_EQ(p.passBand, 0.1f);
    EXPECT_FLOAT_EQ(p.maxNormalOffset, 0.6f);
    EXPECT_DOUBLE_EQ(p.featureAngle, 90.0);
    EXPECT_TRUE(p.featureEdgeSmoothing);
    EXPECT_TRUE(p.preserveBounds);
    EXPECT_EQ(p.laplacianIterations, 0);
    EXPECT_DOUBLE_EQ(p.relaxationFactor, 0.1);
    EXPECT_TRUE(p.spikeRemoval);
}

TEST(MeasurementPreservingSmoother, NoisySphereSmoothsTowardsTheSphereWithoutShrinking)
{
    auto sphere = icosphere(kRadius, 4);
    addRadialNoise(sphere, 0.3);
    const double spreadBefore = radialSpread(sphere);

    MeasurementPreservingSmoother smoother;
    smoother.smooth(sphere);

    // Removing the noise must at least halve the radial spread. The mean radius is checked as
    // well, because a sphere that merely shrank could also show a smaller spread.
    EXPECT_LT(radialSpread(sphere), 0.5 * spreadBefore);
    // The box is restored to the noisy extremes, so the sphere may grow by the noise at most.
    EXPECT_NEAR(meanRadius(sphere), kRadius, 0.3);
}

// The volume step's finishing pass: a smoothing that may be stopped gives exactly the result
// of an ordinary one, and a stop, before or while it runs, leaves the mesh as it was.
TEST(MeasurementPreservingSmoother, AStoppableSmoothingMatchesTheOrdinaryOneOrLeavesTheMeshAlone)
{
    auto sphere = icosphere(kRadius, 4);
    addRadialNoise(sphere, 0.3);
    auto ordinary = deepCopy(sphere);
    MeasurementPreservingSmoother().smooth(ordinary);
    // The flag exists but stays false during this run, so the cancellable path is compared with
    // the plain one without any stop taking effect.
    std::atomic<bool> cancel{false};
    auto stoppable = deepCopy(sphere);
    std::vector<int> heard;
    EXPECT_TRUE(MeasurementPreservingSmoother().smoothUnlessCancelled(stoppable, &cancel,
                                                                      [&](int percent) { heard.push_back(percent); }));
    // Vector equality compares every coordinate without tolerance, so the cancellable path has to
    // do the same arithmetic in the same order as the ordinary one.
    EXPECT_EQ(coordinates(stoppable), coordinates(ordinary));
    EXPECT_EQ(stoppable->GetNumberOfCells(), sphere->GetNumberOfCells());
    ASSERT_FALSE(heard.empty()) << "the smoothing's progress reaches the caller";
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
    // The last report need not be 100, but it has to come close. Together with the sorted check
    // this rules out progress that jumps back or ends early.
    EXPECT_GE(heard.back(), 90);
    EXPECT_LE(heard.back(), 100);

    // The flag is already set when the call begins, so the result must be false with the mesh
    // untouched. This call also leaves out the progress callback, which is optional.
    cancel.store(true);
    auto stopped = deepCopy(sphere);
    EXPECT_FALSE(MeasurementPreservingSmoother().smoothUnlessCancelled(stopped, &cancel));
    EXPECT_EQ(coordinates(stopped), coordinates(sphere));

    // Stopped while it runs: a sphere large enough that the smoothing lasts well beyond the stop.
    auto large = icosphere(kRadius, 7);
    addRadialNoise(large, 0.3);
    const std::vector<double> before = coordinates(large);
    // A second flag is needed because the first one is already true and would stop this run before
    // it started.
    std::atomic<bool> later{false};
    std::thread stopper([&later] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        later.store(true);
    });
    const bool smoothed = MeasurementPreservingSmoother().smoothUnlessCancelled(large, &later);
    // The thread holds a reference to the local flag and must be joined before that flag goes out
    // of scope. Destroying a std::thread that is still joinable would end the program.
    stopper.join();
    // Whether the stop arrives in time depends on the machine, so both outcomes are accepted and
    // the return value decides which one is checked. What may not happen is a false result with
    // points moved, or a true result with nothing smoothed.
    if (smoothed)
        EXPECT_NE(coordinates(large), before) << "a run that finished first smoothed the mesh";
    else
        EXPECT_EQ(coordinates(large), before) << "a stopped run leaves every point where it was";
}

TEST(MeasurementPreservingSmoother, NoVertexMovesFartherThanTheLimitAlongItsNormal)
{
    auto sphere = icosphere(kRadius, 4);
    addRadialNoise(sphere, 0.5);
    const std::vector<double> before = coordinates(sphere);
    // The limit is measured along the normals of the surface as given, so they must be taken
    // before smoothing changes the mesh.
    const std::vector<double> normals = unitNormals(sphere);
    const double spreadBefore = radialSpread(sphere);

    SmoothingParams params = withoutSafeguards();
    params.maxNormalOffset = 0.1f;
    const std::vector<double> after = smoothedCoordinates(sphere, params);

    double largest = 0.0;
    for (std::size_t i = 0; i < before.size(); i += 3) {
        double along = 0.0;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            // The dot product with the unit normal keeps the part of the move that the limit
            // governs; sliding within the surface is not counted. With normal (0, 0, 1), a move of
            // (0.3, 0, 0.1) counts as 0.1 and passes.
            along += normals[i + axis] * (after[i + axis] - before[i + axis]);
        }
        largest = std::max(largest, std::abs(along));
    }
    // The small tolerance covers rounding, including the limit being a float: 0.1f is slightly
    // more than 0.1 as a double. The lower check that follows proves the limit was really at work,
    // since a filter that moved less would pass this line for free.
    EXPECT_LE(largest, 0.1 + 1e-5);
    EXPECT_GT(largest, 0.1 - 1e-5) << "the limit should have been reached somewhere";
    EXPECT_LT(radialSpread(sphere), 0.8 * spreadBefore) << "the noise is still reduced";
}

TEST(MeasurementPreservingSmoother, BumpLowersByExactlyTheLimitAlongItsNormal)
{
    constexpr int kCells = 40;
    // Index of the grid's middle point: 41 points per row give 20 * 41 + 20 = 840, so its z is
    // element 3 * 840 + 2 = 2522 of the flat array. Row and column are both 20, so the index holds
    // whichever axis runs fastest.
    constexpr vtkIdType kCentre = (kCells / 2) * (kCells + 1) + kCells / 2;
    auto makeBump = [] {
        auto grid = triangleGrid(kCells, 1.0);
        for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i) {
            double p[3];
            grid->GetPoint(i, p);
            const double r2 = (p[0] - 20.0) * (p[0] - 20.0) + (p[1] - 20.0) * (p[1] - 20.0);
            // A Gaussian bump 4 high at (20, 20). It falls to 4 / e, about 1.47, at distance 2 and
            // is practically zero at the border of the grid.
            grid->GetPoints()->SetPoint(i, p[0], p[1], 4.0 * std::exp(-r2 / 4.0));
        }
        return grid;
    };
    SmoothingParams params = withoutSafeguards();
    // More iterations and a lower pass band than the defaults make the unlimited filter flatten
    // the bump far beyond 0.6. Otherwise the limited run below might never reach its limit and
    // would prove nothing.
    params.iterations = 80;
    params.passBand = 0.05f;

    auto unlimited = makeBump();
    const double unlimitedDrop = 4.0 - smoothedCoordinates(unlimited, params)[3 * kCentre + 2];
    ASSERT_GT(unlimitedDrop, 2.0) << "the fixture must be a bump the filter lowers by 2 mm or more";

    auto limited = makeBump();
    params.maxNormalOffset = 0.6f;
    const std::vector<double> after = smoothedCoordinates(limited, params);
    // The bump is symmetric about its top, so the normal there points straight up and the whole
    // limit shows in z: 4.0 - 0.6 = 3.4.
    EXPECT_NEAR(after[3 * kCentre + 2], 4.0 - 0.6, 1e-5);
}

TEST(MeasurementPreservingSmoother, RestoresTheBoundingBoxExactly)
{
    auto sphere = icosphere(kRadius, 4);
    addRadialNoise(sphere, 0.5);
    // An off-centre, elongated shape so that a wrong centre or scale shows.
    for (vtkIdType i = 0; i < sphere->GetNumberOfPoints(); ++i) {
        double p[3];
        sphere->GetPoint(i, p);
        // Apart from the noise, the radius of 50 becomes a box of -65 to 85 in x, -54 to 46 in y
        // and -32 to 38 in z, so each axis has its own centre and size.
        sphere->GetPoints()->SetPoint(i, 1.5 * p[0] + 10.0, p[1] - 4.0, 0.7 * p[2] + 3.0);
    }
    const auto before = boundsOf(sphere);

    // Spike removal would move the extremes before the box is taken.
    SmoothingParams params;
    params.spikeRemoval = false;
    // With the offset limit off as well, the filters may move points freely and the box
    // restoration, left on by default, has real work to do.
    params.maxNormalOffset = 0.0f;
    params.iterations = 80;
    MeasurementPreservingSmoother smoother;
    smoother.setParameters(params);
    smoother.smooth(sphere);

    const auto after = boundsOf(sphere);
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_NEAR(after[k], before[k], 1e-5) << "bound " << k;
    }
}

// A scan with scanner noise and a few spikes standing 4 mm out of the surface.
vtkSmartPointer<vtkPolyData> spikyScan(vtkSmartPointer<vtkPolyData> mesh, std::uint32_t seed)
{
    corpus::addScanNoise(mesh, 0.3, 0.25, seed);
    // Taken after the noise but before the first spike, so every spike follows the normal of the
    // noisy surface, undisturbed by its neighbours.
    const std::vector<double> normals = unitNormals(mesh);
    std::mt19937 random(seed);
    // The standard fixes the numbers mt19937 yields for a seed, but not how this distribution maps
    // them to a range. Another standard library may pick other points, and the recorded hashes
    // further down depend on these picks.
    std::uniform_int_distribution<vtkIdType> pick(0, mesh->GetNumberOfPoints() - 1);
    for (int spike = 0; spike < 12; ++spike) {
        // The same point may be picked twice; it then stands 8 mm out and there are fewer than 12
        // separate spikes.
        const vtkIdType id = pick(random);
        double p[3];
        mesh->GetPoint(id, p);
        for (std::size_t axis = 0; axis < 3; ++axis) {
            p[axis] += 4.0 * normals[3 * static_cast<std::size_t>(id) + axis];
        }
        mesh->GetPoints()->SetPoint(id, p);
    }
    return mesh;
}

// Both promises, checked against the surface as it was given: the bounding box is back, and
// no point has moved along its own normal by more than the limit, whatever the passes did
// (spikes flattened, hundreds of iterations, a full-strength Laplacian pre-pass).
TEST(MeasurementPreservingSmoother, KeepsBothGuaranteesOnNoisyScansWithDefaultAndExtremeSettings)
{
    // Starting from the defaults keeps spike removal and the box restoration on, so the extreme
    // case strains the guarantees instead of switching them off. The counts of 200 and the
    // relaxation of 1.0 are the upper ends of the accepted ranges, as the clamping test shows.
    SmoothingParams extreme = MeasurementPreservingSmoother().parameters();
    extreme.iterations = 200;
    extreme.passBand = 0.001f;
    extreme.laplacianIterations = 200;
    extreme.relaxationFactor = 1.0;
    extreme.maxNormalOffset = 0.05f;
    extreme.featureEdgeSmoothing = false;
    const struct {
        const char* name;
        SmoothingParams params;
    } settings[] = {{"default", MeasurementPreservingSmoother().parameters()}, {"extreme", extreme}};
    // The scans are held as functions because smoothing alters the mesh: every pairing of scan and
    // setting builds a fresh one. Lambdas without captures convert to these plain function
    // pointers.
    const struct {
        const char* name;
        vtkSmartPointer<vtkPolyData> (*make)();
    } scans[] = {
        {"cylinder", [] { return spikyScan(corpus::openCylinder(40.0, 120.0, 61, 120), 3u); }},
        {"sphere", [] { return spikyScan(corpus::sphere(60.0, 60, 120), 5u); }},
    };
    for (const auto& scan : scans) {
        for (const auto& setting : settings) {
            SCOPED_TRACE(std::string(scan.name) + " " + setting.name);
            auto mesh = scan.make();
            const std::vector<double> before = coordinates(mesh);
            const std::vector<double> normals = unitNormals(mesh);
            const auto boxBefore = boundsOf(mesh);

            const std::vector<double> after = smoothedCoordinates(mesh, setting.params);

            double largestAlongNormal = 0.0;
            double largestMove = 0.0;
            for (std::size_t i = 0; i < before.size(); i += 3) {
                double along = 0.0;
                double moved = 0.0;
                for (std::size_t axis = 0; axis < 3; ++axis) {
                    along += normals[i + axis] * (after[i + axis] - before[i + axis]);
                    moved += (after[i + axis] - before[i + axis]) * (after[i + axis] - before[i + axis]);
                }
                largestAlongNormal = std::max(largestAlongNormal, std::abs(along));
                largestMove = std::max(largestMove, std::sqrt(moved));
            }
            EXPECT_LE(largestAlongNormal, setting.params.maxNormalOffset + 1e-6);
            // A smoother that did nothing would keep both guarantees, so some point must have
            // moved by more than half the limit in any direction: over 0.3 with the default
            // settings and over 0.025 with the extreme ones.
            EXPECT_GT(largestMove, 0.5 * setting.params.maxNormalOffset) << "the surface was smoothed";
            const auto boxAfter = boundsOf(mesh);
            for (std::size_t k = 0; k < 6; ++k) {
                EXPECT_NEAR(boxAfter[k], boxBefore[k], 1e-3) << "bound " << k;
            }
        }
    }
}

// FNV-1a over the raw bytes of the points: one bit anywhere changes it.
std::uint64_t pointBytesHash(vtkPolyData* mesh)
{
    vtkDataArray* data = mesh->GetPoints()->GetData();
    const auto* bytes = static_cast<const unsigned char*>(data->GetVoidPointer(0));
    // GetNumberOfValues counts components, not points, so a point adds 24 bytes in double
    // precision and 12 in float. Spare capacity in the array is left out, as its content is not
    // defined.
    const std::size_t count =
        static_cast<std::size_t>(data->GetNumberOfValues()) * static_cast<std::size_t>(data->GetDataTypeSize());
    std::uint64_t hash = 1469598103934665603ull;
    for (std::size_t i = 0; i < count; ++i) {
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
    return hash;
}

// The smoother's output on fixed scan-like meshes, in both point precisions, recorded from
// this build of the smoother: a change that only moves where its buffers live must leave
// every coordinate bit as it was.
TEST(MeasurementPreservingSmoother, ResultsOnFixedScansStayBitForBitTheRecordedOnes)
{
    // Used by the last case alone, which thereby covers the Laplacian pre-pass that the defaults
    // leave out.
    SmoothingParams prePass = MeasurementPreservingSmoother().parameters();
    prePass.laplacianIterations = 20;
    prePass.relaxationFactor = 0.3;
    // In the float cases noise and spikes are added first and the precision is changed last, so
    // they start from the same shape as their double counterparts, rounded to float.
    const struct {
        const char* name;
        vtkSmartPointer<vtkPolyData> (*make)();
        SmoothingParams params;
        std::uint64_t hash;
    } cases[] = {
        {"spiky cylinder, double", [] { return spikyScan(corpus::openCylinder(40.0, 120.0, 61, 120), 3u); },
         MeasurementPreservingSmoother().parameters(), 0xf05a166ac00e690bull},
        {"spiky cylinder, float",
         [] { return corpus::withPointType(spikyScan(corpus::openCylinder(40.0, 120.0, 61, 120), 3u), VTK_FLOAT); },
         MeasurementPreservingSmoother().parameters(), 0x732e21b9599f9c77ull},
        {"spiky leg with holes, double", [] { return spikyScan(corpus::legWithAwkwardHoles(7u).mesh, 11u); },
         MeasurementPreservingSmoother().parameters(), 0x531c271f7675048dull},
        {"spiky leg with holes, float, pre-pass",
         [] { return corpus::withPointType(spikyScan(corpus::legWithAwkwardHoles(7u).mesh, 11u), VTK_FLOAT); }, prePass,
         0x13f6807370446139ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = c.make();
        auto despiked = vtkSmartPointer<vtkPolyData>::New();
        despiked->DeepCopy(mesh);
        // Checked on a copy so that the mesh to be hashed stays as built. If no spike were
        // removed, the recorded hash would no longer cover that stage.
        ASSERT_GT(removeSpikes(despiked, 5), 0) << "the spike pass moves points here";
        const int type = mesh->GetPoints()->GetDataType();
        MeasurementPreservingSmoother smoother;
        smoother.setParameters(c.params);
        smoother.smooth(mesh);
        // A change of precision would alter the hash as well; this check tells that cause apart
        // from changed coordinates.
        EXPECT_EQ(mesh->GetPoints()->GetDataType(), type);
        EXPECT_EQ(pointBytesHash(mesh), c.hash);
    }
}

TEST(MeasurementPreservingSmoother, FlatMeshKeepsItsFlatAxisExactly)
{
    auto grid = triangleGrid(20, 1.0, 3.7);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i) {
        double p[3];
        grid->GetPoint(i, p);
        // Only x and y are disturbed. Grid neighbours are 1 apart, so two points shifted by up to
        // 0.3 towards each other still keep their order, and z stays equal across the whole mesh.
        grid->GetPoints()->SetPoint(i, p[0] + jitter(random), p[1] + jitter(random), p[2]);
    }
    const std::vector<double> before = coordinates(grid);
    const auto boundsBefore = boundsOf(grid);

    const std::vector<double> after = smoothedCoordinates(grid, SmoothingParams{});

    ASSERT_NE(after, before) << "the jittered grid should have been smoothed";
    // Starts at the first z and steps from point to point. The box has no thickness here, so
    // restoring it by a ratio of extents would have nothing to divide by; z has to come through
    // bit for bit, not just nearly.
    for (std::size_t i = 2; i < after.size(); i += 3) {
        ASSERT_EQ(after[i], before[i]) << "point " << i / 3;
    }
    const auto boundsAfter = boundsOf(grid);
    // The first four bounds are those of x and y; z has already been compared exactly.
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(boundsAfter[k], boundsBefore[k], 1e-5) << "bound " << k;
    }
}

TEST(MeasurementPreservingSmoother, OutOfRangeSettingsAreClampedToTheirLimits)
{
    // Pairs a setting outside its range with the value it should act as. Both runs start from
    // equal copies and must agree exactly, which shows the clamping without looking inside the
    // smoother.
    struct Case {
        std::string name;
        void (*given)(SmoothingParams&);
        void (*limit)(SmoothingParams&);
    };
    const Case cases[] = {
        {"500 iterations run 200", [](SmoothingParams& p) { p.iterations = 500; },
         [](SmoothingParams& p) { p.iterations = 200; }},
        {"0 iterations run 1", [](SmoothingParams& p) { p.iterations = 0; },
         [](SmoothingParams& p) { p.iterations = 1; }},
        {"pass band 0.9 runs 0.5", [](SmoothingParams& p) { p.passBand = 0.9f; },
         [](SmoothingParams& p) { p.passBand = 0.5f; }},
        {"500 Laplacian iterations run 200", [](SmoothingParams& p) { p.laplacianIterations = 500; },
         [](SmoothingParams& p) { p.laplacianIterations = 200; }},
        {"relaxation 1.5 runs 1",
         [](SmoothingParams& p) {
             // The relaxation factor matters only when the pre-pass runs, and by default it has 0
             // iterations. Both sides therefore ask for 5; otherwise the two results would agree
             // whatever the factor was.
             p.laplacianIterations = 5;
             p.relaxationFactor = 1.5;
         },
         [](SmoothingParams& p) {
             p.laplacianIterations = 5;
             p.relaxationFactor = 1.0;
         }},
        {"negative Laplacian iterations skip the pre-pass", [](SmoothingParams& p) { p.laplacianIterations = -4; },
         [](SmoothingParams& p) { p.laplacianIterations = 0; }},
    };
    auto noisy = icosphere(kRadius, 3);
    addRadialNoise(noisy, 0.8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmoothingParams given = withoutSafeguards();
        SmoothingParams limit = withoutSafeguards();
        c.given(given);
        c.limit(limit);
        auto first = deepCopy(noisy);
        auto second = deepCopy(noisy);
        EXPECT_EQ(smoothedCoordinates(first, given), smoothedCoordinates(second, limit));
    }
}

TEST(MeasurementPreservingSmoother, LaplacianPrePassSmoothsFurther)
{
    auto plain = icosphere(kRadius, 3);
    addRadialNoise(plain, 0.8);
    // Copied before the first smoothing, so that both runs begin with the same noise and differ in
    // the pre-pass alone.
    auto withLaplacian = deepCopy(plain);
    SmoothingParams params = withoutSafeguards();
    params.iterations = 10;
    smoothedCoordinates(plain, params);
    params.laplacianIterations = 20;
    params.relaxationFactor = 0.3;
    smoothedCoordinates(withLaplacian, params);
    // Laplacian smoothing also shrinks the sphere, so compare roughness, not distance to it.
    EXPECT_LT(geometry::surface::analyzeSmoothingNeed(withLaplacian).roughness,
              geometry::surface::analyzeSmoothingNeed(plain).roughness);
}

// Cells the smoothing cannot use are left out of it, yet stay in the mesh unchanged, and the
// points they share with usable polygons are smoothed as if they were not there.
TEST(MeasurementPreservingSmoother, UnusableCellsNeitherChangeTheResultNorGetLost)
{
    struct Case {
        std::string name;
        std::vector<vtkIdType> ids;
        bool asLine;
    };
    auto base = icosphere(kRadius, 3);
    addRadialNoise(base, 0.8);
    const vtkIdType n = base->GetNumberOfPoints();
    const Case cases[] = {
        {"repeated point id", {0, 1, 1, 2}, false},
        {"point id out of range", {0, 1, n + 5}, false},
        {"negative point id", {0, -1, 2}, false},
        {"two-point polygon", {3, 4}, false},
        {"line cell", {5, 6, 7}, true},
    };
    auto reference = deepCopy(base);
    // The reference comes from the sphere without any extra cell. Matching it exactly shows that
    // the added cell did not influence even the points it names.
    const std::vector<double> expected = smoothedCoordinates(reference, withoutSafeguards());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = deepCopy(base);
        if (c.asLine) {
            auto lines = vtkSmartPointer<vtkCellArray>::New();
            lines->InsertNextCell(static_cast<vtkIdType>(c.ids.size()), c.ids.data());
            mesh->SetLines(lines);
        } else {
            // The cell array stores ids without checking them against the points, which is how the
            // repeated, negative and too large ids get into the mesh.
            mesh->GetPolys()->InsertNextCell(static_cast<vtkIdType>(c.ids.size()), c.ids.data());
        }
        // Counted after the extra cell went in, so the later comparison fails if the smoother
        // drops it.
        const vtkIdType cellsBefore = mesh->GetNumberOfCells();
        EXPECT_EQ(smoothedCoordinates(mesh, withoutSafeguards()), expected);
        EXPECT_EQ(mesh->GetNumberOfCells(), cellsBefore);
    }
}

// VTK's Laplacian pass visits every polygon of an edge from every other: a scan with 10,000
// copies of one face did not finish in 300 s. A copy takes part once, so each product's
// smoothing gives the scan without the copies, promptly, and the copies stay in the mesh.
TEST(MeasurementPreservingSmoother, CopiesOfOneFaceSmoothAsOneFacePromptlyAndStay)
{
    auto base = icosphere(kRadius, 4);
    addRadialNoise(base, 0.8);
    for (int product : {0, 1, 2}) {
        SCOPED_TRACE(product);
        const SmoothingParams params = makeSmoothingStrategy(product)->parameters(3);
        auto reference = deepCopy(base);
        const std::vector<double> expected = smoothedCoordinates(reference, params);
        // The deep copy keeps the base sphere unchanged for the next product, whatever data the
        // mesh with the copies shares with it.
        auto mesh = deepCopy(corpus::withCopiesOfFirstFace(base, 10000));
        const vtkIdType cellsBefore = mesh->GetNumberOfCells();
        const auto start = std::chrono::steady_clock::now();
        const std::vector<double> smoothed = smoothedCoordinates(mesh, params);
        // The clock starts once the mesh is built, so the 2 seconds cover the smoothing and not
        // the making of 10,000 copies. A steady clock is not affected by changes to the system
        // time.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
        EXPECT_EQ(smoothed, expected);
        EXPECT_EQ(mesh->GetNumberOfCells(), cellsBefore);
    }
}

TEST(MeasurementPreservingSmoother, OutOfRangeIdsAreSafeWithEverySafeguardOn)
{
    auto mesh = icosphere(kRadius, 3);
    addRadialNoise(mesh, 0.8);
    const vtkIdType n = mesh->GetNumberOfPoints();
    // Valid ids end at n - 1. The first two belong to real points, so the bad cell touches the
    // surface that is being smoothed.
    const vtkIdType bad[3] = {0, 1, n + 100};
    mesh->GetPolys()->InsertNextCell(3, bad);
    const double errorBefore = meanRadialError(mesh, kRadius);

    // Default settings bring in spike removal, the offset limit and the box restoration, which the
    // test of unusable cells above switches off. These steps meet the bad id here.
    MeasurementPreservingSmoother().smooth(mesh);

    EXPECT_EQ(mesh->GetNumberOfPoints(), n);
    EXPECT_LT(meanRadialError(mesh, kRadius), errorBefore);
}

TEST(MeasurementPreservingSmoother, MeshesWithoutPolygonsKeepTheirPoints)
{
    MeasurementPreservingSmoother smoother;
    // A null mesh is a permitted argument and is simply ignored.
    smoother.smooth(nullptr);

    auto empty = vtkSmartPointer<vtkPolyData>::New();
    smoother.smooth(empty);
    EXPECT_EQ(empty->GetNumberOfPoints(), 0);

    auto noPointsObject = vtkSmartPointer<vtkPolyData>::New();
    noPointsObject->SetPolys(vtkSmartPointer<vtkCellArray>::New());
    smoother.smooth(noPointsObject);
    // The smoother must cope with a mesh that has no points object and must not create one on the
    // way.
    EXPECT_EQ(noPointsObject->GetPoints(), nullptr);

    // A zigzag of lines: every point lies on an open chain, so neither spike removal nor the
    // polygon filters move anything.
    auto zigzag = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    for (int i = 0; i < 10; ++i) {
        // The points alternate between y = 0 and y = 5, a shape that would look like a row of
        // spikes if open chains were not left alone.
        points->InsertNextPoint(i, (i % 2) * 5.0, 0.0);
    }
    for (vtkIdType i = 0; i + 1 < 10; ++i) {
        const vtkIdType segment[2] = {i, i + 1};
        lines->InsertNextCell(2, segment);
    }
    zigzag->SetPoints(points);
    zigzag->SetLines(lines);
    const std::vector<double> before = coordinates(zigzag);
    smoother.smooth(zigzag);
    EXPECT_EQ(coordinates(zigzag), before);

    auto loosePoints = vtkSmartPointer<vtkPolyData>::New();
    // Shares the points object with the zigzag. The check just before showed those points
    // unchanged, so the recorded coordinates are still the right reference.
    loosePoints->SetPoints(points);
    smoother.smooth(loosePoints);
    EXPECT_EQ(coordinates(loosePoints), before);
}

TEST(MeasurementPreservingSmoother, LinesOnlyMeshKeepsWhatSpikeRemovalLeft)
{
    // Every triangle of a sphere as a closed polyline: each edge is used twice, as on the
    // surface, so spike removal sees closed neighbourhoods, but there is no polygon to smooth.
    auto sphere = icosphere(kRadius, 2);
    auto asLines = vtkSmartPointer<vtkPolyData>::New();
    asLines->SetPoints(sphere->GetPoints());
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    // NewIterator hands over a reference that the caller owns; TakeSmartPointer adopts it without
    // adding another, so the iterator is released at the end of the test.
    auto iter = vtk::TakeSmartPointer(sphere->GetPolys()->NewIterator());
    for (iter->GoToFirstCell(); !iter->IsDoneWithTraversal(); iter->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        iter->GetCurrentCell(size, ids);
        // Repeating the first id closes the loop: a triangle 4, 7, 9 becomes the polyline 4, 7, 9,
        // 4 with three edges.
        const vtkIdType loop[4] = {ids[0], ids[1], ids[2], ids[0]};
        lines->InsertNextCell(4, loop);
    }
    asLines->SetLines(lines);
    double p[3];
    asLines->GetPoint(0, p);
    // Pushes point 0 outwards from radius 50 to 65, making one clear spike. The points object is
    // shared with the sphere, which is no longer needed by now.
    asLines->GetPoints()->SetPoint(0, p[0] * 1.3, p[1] * 1.3, p[2] * 1.3);

    auto expected = deepCopy(asLines);
    // The expected result is spike removal on its own, and it must have changed something. Exact
    // equality below then shows that the smoother ran this stage and that no later step moved a
    // point.
    ASSERT_GT(geometry::surface::removeSpikes(expected, 5), 0);
    MeasurementPreservingSmoother().smooth(asLines);

    EXPECT_EQ(coordinates(asLines), coordinates(expected));
}

} // namespace
