/*
 * Checks a thickness field that rises from a rim value at the open boundary of a surface to a base
 * value at the blend distance. The tests build meshes whose boundary is known and sample the field
 * at known distances from it. Two outcomes without grading are kept apart: a missing or empty
 * surface gives no field at all, while a surface without a usable rim gives a field that returns
 * the base value. The last test compares samples taken on several threads with serial ones.
 */
#include "ScanCorpus.h"
#include "tools/helmet/VolumePipeline.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <cmath>
#include <thread>
#include <vector>

using namespace fendral;
using namespace fendral::tools::volume::pipeline;

namespace {

// The rim is thinner than the base, so a sample shows which of the two applies; halfway between
// them is 3.5.
constexpr double kGradientTestRim = 2.0;
constexpr double kGradientTestBase = 5.0;

// A rim point for which exclude returns true does not count as rim; the empty default keeps them
// all.
ThicknessField gradientTestField(vtkPolyData* surface, double blend,
                                 const std::function<bool(const double*)>& exclude = {})
{
    return VolumeBuilder::makeBoundaryGradientField(surface, kGradientTestRim, kGradientTestBase, blend, exclude);
}

double gradientTestAt(const ThicknessField& field, double x, double y, double z)
{
    const double p[3] = {x, y, z};
    return field(p);
}

} // namespace

TEST(BoundaryGradientField, NullOrEmptySurfaceGivesNoField)
{
    // This tests the field object itself, not a thickness: a caller must check it before
    // evaluating it.
    EXPECT_FALSE(gradientTestField(nullptr, 10.0));
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    EXPECT_FALSE(gradientTestField(empty, 10.0));
}

TEST(BoundaryGradientField, FallsBackToTheBaseThicknessWithoutAUsableRim)
{
    auto closed = corpus::sphere(50.0, 40, 80);
    // One hole of a few triangles: far below max(0.06 x diagonal, 15).
    corpus::HoleLayout layout;
    layout.holeCount = 1;
    layout.ringSteps = 1;
    auto smallHole = corpus::punchHoles(closed, layout, 3).mesh;
    auto grid = corpus::flatGrid(100);
    const auto everything = [](const double*) { return true; };
    struct Case {
        const char* name;
        ThicknessField field;
    };
    // The grid cases would grade with a usable rim and blend distance, so each one isolates a
    // single reason to fall back. A blend distance of exactly 1e-6 still counts as none.
    const std::vector<Case> cases = {
        {"closed surface", gradientTestField(closed, 10.0)},
        {"only a small hole", gradientTestField(smallHole, 10.0)},
        {"every rim point excluded", gradientTestField(grid, 10.0, everything)},
        {"no blend distance", gradientTestField(grid, 0.0)},
        {"blend distance at the limit", gradientTestField(grid, 1e-6)},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.field) << c.name;
        // On the grid this point lies on the edge, where a working gradient would give 2; reading
        // 5 proves the fallback.
        EXPECT_EQ(gradientTestAt(c.field, 50.0, 0.0, 0.0), kGradientTestBase) << c.name;
        EXPECT_EQ(gradientTestAt(c.field, 0.0, 0.0, 50.0), kGradientTestBase) << c.name;
        EXPECT_EQ(gradientTestAt(c.field, 0.0, 0.0, 0.0), kGradientTestBase) << c.name;
    }
    // Just above the limit the field grades.
    EXPECT_EQ(gradientTestAt(gradientTestField(grid, 2e-6), 50.0, 0.0, 0.0), kGradientTestRim);
}

TEST(BoundaryGradientField, SmoothstepFromTheRimToTheBlendDistance)
{
    // A 100 mm square: its rim runs along x = -50 with vertices 1 mm apart.
    auto grid = corpus::flatGrid(100);
    const ThicknessField field = gradientTestField(grid, 10.0);
    struct Case {
        double distance;
        double expected;
    };
    const double mid = (kGradientTestRim + kGradientTestBase) / 2.0;
    // s = 0.25: s^2 (3 - 2 s) = 0.15625.
    const double quarter = kGradientTestRim + (kGradientTestBase - kGradientTestRim) * 0.15625;
    // The distances cover the rim, a quarter, the middle and the end of the blend, and a point
    // beyond it, where the value must stay at the base instead of following the cubic further.
    for (const Case c : {Case{0.0, kGradientTestRim}, Case{2.5, quarter}, Case{5.0, mid}, Case{10.0, kGradientTestBase},
                         Case{30.0, kGradientTestBase}}) {
        // The point (-50, 0, 0) is itself a rim vertex and the nearest one to these samples, so
        // the distance is exact and 1e-12 is enough.
        EXPECT_NEAR(gradientTestAt(field, -50.0 + c.distance, 0.0, 0.0), c.expected, 1e-12) << c.distance;
    }
    // Above the surface, the distance is measured in space.
    EXPECT_NEAR(gradientTestAt(field, -50.0, 0.0, 5.0), mid, 1e-12);
}

TEST(BoundaryGradientField, ExcludedRimPointsDoNotGrade)
{
    auto grid = corpus::flatGrid(100);
    // The predicate removes the whole left edge, corners included; the other three edges remain.
    const ThicknessField field = gradientTestField(grid, 10.0, [](const double* p) { return p[0] < -49.5; });
    // Only 2 mm from the excluded edge, but about 50 mm from the nearest remaining rim point, so
    // well past the blend distance of 10.
    EXPECT_EQ(gradientTestAt(field, -48.0, 0.0, 0.0), kGradientTestBase);
    EXPECT_EQ(gradientTestAt(field, 50.0, 0.0, 0.0), kGradientTestRim);
}

TEST(BoundaryGradientField, BothOpeningsOfATubeGradeTheWall)
{
    auto tube = corpus::openCylinder(30.0, 100.0, 50, 96);
    const ThicknessField field = gradientTestField(tube, 10.0);
    EXPECT_NEAR(gradientTestAt(field, 30.0, 0.0, 0.0), kGradientTestRim, 1e-9);
    EXPECT_NEAR(gradientTestAt(field, 30.0, 0.0, 100.0), kGradientTestRim, 1e-9);
    // 5 mm from an opening is half the blend distance, where the smoothstep is exactly 0.5 and the
    // thickness 3.5.
    EXPECT_NEAR(gradientTestAt(field, 30.0, 0.0, 5.0), (kGradientTestRim + kGradientTestBase) / 2.0, 1e-9);
    EXPECT_NEAR(gradientTestAt(field, 30.0, 0.0, 95.0), (kGradientTestRim + kGradientTestBase) / 2.0, 1e-9);
    EXPECT_EQ(gradientTestAt(field, 30.0, 0.0, 50.0), kGradientTestBase);
}

TEST(BoundaryGradientField, ConcurrentEvaluationsAgreeWithSerialOnes)
{
    auto grid = corpus::flatGrid(100);
    const ThicknessField field = gradientTestField(grid, 20.0);
    std::vector<double> serial(4000);
    // Steps of 0.025 mm run from x = -50 to 49.975, through the graded zone at both edges and the
    // constant middle.
    for (std::size_t i = 0; i < serial.size(); ++i) {
        serial[i] = gradientTestAt(field, -50.0 + 0.025 * static_cast<double>(i), 0.3, 0.0);
    }
    std::vector<double> parallel(serial.size());
    std::vector<std::thread> workers;
    for (std::size_t w = 0; w < 4; ++w) {
        // The worker index is captured by value because the loop changes it; the vectors and the
        // field are captured by reference and must outlive the threads.
        workers.emplace_back([&, w] {
            const ThicknessField copy = field; // copies share the locator
            // Each worker takes every fourth index from its own start, so no two threads write the
            // same element and no lock is needed.
            for (std::size_t i = w; i < parallel.size(); i += 4) {
                parallel[i] = gradientTestAt(copy, -50.0 + 0.025 * static_cast<double>(i), 0.3, 0.0);
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    // Exact equality is intended: the same point must give the same bits on whichever thread it is
    // evaluated.
    EXPECT_EQ(parallel, serial);
}
