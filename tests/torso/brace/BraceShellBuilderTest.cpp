/*
 * Turns open surfaces made in code into walled solids and measures the result instead of comparing
 * stored meshes. Plain cylinder arcs have closed-form volumes, radii and areas, so their checks
 * are numeric. The scan-like arcs have gaps and no such formula, so there the builder's reports
 * are compared with separate counts of boundary loops and edges. Stage reports and the cancel flag
 * are exercised through the same build call.
 */
#include "torso/brace/BraceShellBuilder.h"

#include "torso/brace/BraceFeatureCutter.h"
#include "torso/design/BraceMetrics.h"
#include "support/BraceShellSurfaces.h"
#include "support/BraceTestRecords.h"

#include <gtest/gtest.h>

#include <vtkMassProperties.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using fendral::testing::cylinderArc;
using fendral::testing::radiusRange;
using fendral::testing::scanLikeArc;
using namespace fendral::geometry::scoliosis;
namespace design = fendral::scoliosis;

namespace {

constexpr double kShellPi = 3.14159265358979323846;

// The result means a volume only for a closed surface, so callers either check closure separately
// or ask for no exact figure.
double enclosedVolume(vtkPolyData* solid)
{
    // vtkMassProperties measures triangles only, so any larger polygon in the shell is split
    // first.
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(solid);
    auto mass = vtkSmartPointer<vtkMassProperties>::New();
    mass->SetInputConnection(triangles->GetOutputPort());
    mass->Update();
    return mass->GetVolume();
}

// With the edge wall equal to the body wall and no falloff, the thickness is the same everywhere,
// which is what makes the closed-form volume below applicable.
ShellBuildParams uniformWall(double wall)
{
    ShellBuildParams params;
    params.wall = wall;
    params.edgeWall = wall;
    params.edgeFalloff = 0.0;
    return params;
}

} // namespace

TEST(BraceShellBuilder, HalfCylinderBecomesClosedWallOfTheExactVolumeGrowingOutwards)
{
    auto surface = cylinderArc(120.0, 300.0, 180.0, 120, 100);
    // The keys are copied into strings, so the later comparison is of text and not of pointers.
    std::vector<std::pair<int, std::string>> stages;
    const auto result = buildSolidShell(
        surface, uniformWall(4.0), [&stages](int percent, const char* key) { stages.emplace_back(percent, key); },
        nullptr);
    ASSERT_TRUE(result.error.empty()) << result.error;
    ASSERT_NE(result.shell, nullptr);
    EXPECT_TRUE(result.closed);
    EXPECT_EQ(design::countBoundaryEdges(result.shell), 0);
    // The two curved ends and the two straight sides of the half cylinder join into a single loop.
    EXPECT_EQ(result.inputBoundaryLoops, 1);
    // 120 x 100 quads of two triangles each.
    EXPECT_EQ(result.inputTriangles, 24000);
    EXPECT_GT(result.densifiedTriangles, result.inputTriangles); // 3 mm edges refined towards 1.8 mm
    EXPECT_EQ(result.shellTriangles, result.shell->GetNumberOfCells());

    // Half a ring between radii 120 and 124 over 300 mm: the wall is added outside the input
    // surface, which stays as the inner face.
    const double expected = kShellPi / 2.0 * (124.0 * 124.0 - 120.0 * 120.0) * 300.0; // 459,929 mm^3
    EXPECT_NEAR(enclosedVolume(result.shell), expected, 0.01 * expected);
    const auto [inner, outer] = radiusRange(result.shell);
    EXPECT_NEAR(inner, 120.0, 0.05);
    EXPECT_NEAR(outer, 124.0, 0.05);
    // The wall it reports is the one built: the radii's difference everywhere.
    EXPECT_NEAR(result.wall.thinnestMm, 4.0, 0.05);
    EXPECT_NEAR(result.wall.thickestMm, 4.0, 0.05);

    // A closed solid weighs its enclosed volume and reports one side of its area.
    const auto metrics = design::computeBraceMetrics(result.shell, 4.0, design::shellMaterialDensity(1));
    EXPECT_TRUE(metrics.closed);
    // 459,929 mm^3 is 459.9 cm^3, about 436.9 g at 0.95 g/cm^3.
    EXPECT_NEAR(metrics.massG, expected * 0.001 * 0.95, 0.01 * expected * 0.001 * 0.95);
    // Half the circumference at the wall's middle radius, 122 mm, times the height: about 1,150
    // cm^2.
    const double meanSideCm2 = kShellPi * 122.0 * 300.0 * 0.01;
    EXPECT_GT(metrics.areaCm2, meanSideCm2); // plus half the rim
    EXPECT_LT(metrics.areaCm2, 1.04 * meanSideCm2);
    // The rim's cubic profile bulges a quarter of 0.55 x the wall at its middle.
    EXPECT_NEAR(metrics.heightMm, 300.0 + 2.0 * 0.25 * 0.55 * 4.0, 0.05);

    // The whole list is compared, so a repeated, skipped or reordered stage fails as well as a
    // wrong key.
    const std::vector<std::pair<int, std::string>> expectedStages = {{10, "scs_shell_stage_cleanup"},
                                                                     {35, "scs_shell_stage_densify"},
                                                                     {65, "scs_shell_stage_offset"},
                                                                     {90, "scs_shell_stage_rim"},
                                                                     {100, "scs_shell_stage_validate"}};
    EXPECT_EQ(stages, expectedStages);
}

TEST(BraceShellBuilder, WallThinnerThanTheMinimumIsBuiltAtTheMinimum)
{
    auto surface = cylinderArc(120.0, 300.0, 180.0, 120, 100);
    // The 0.1 mm asked for becomes 0.2 mm, hence the outer radius of 120.2 below.
    const auto result = buildSolidShell(surface, uniformWall(0.1), {}, nullptr);
    ASSERT_NE(result.shell, nullptr) << result.error;
    // The densified points sit on the chords, up to 0.01 mm inside the cylinder; the rim's
    // smoothing along its loop draws the curved edges in by a few hundredths more.
    const auto [inner, outer] = radiusRange(result.shell);
    EXPECT_NEAR(inner, 120.0, 0.03);
    EXPECT_NEAR(outer, 120.2, 0.002);
    // Starts far above any radius, so the check below fails if no point passes the filter.
    double innerAwayFromTheEdges = 1e30;
    for (vtkIdType i = 0; i < result.shell->GetNumberOfPoints(); ++i) {
        double p[3];
        result.shell->GetPoint(i, p);
        // Keeps 5 mm clear of both ends in z and of the straight sides, which lie near y = 0.
        if (p[2] > 5.0 && p[2] < 295.0 && p[1] > 5.0) {
            innerAwayFromTheEdges = std::min(innerAwayFromTheEdges, std::hypot(p[0], p[1]));
        }
    }
    // Each segment spans 1.5 degrees, so a chord's middle lies 120 (1 - cos 0.75 degrees) = 0.0103
    // mm inside the circle, within this tighter tolerance.
    EXPECT_NEAR(innerAwayFromTheEdges, 120.0, 0.015);
}

TEST(BraceShellBuilder, ThinnerEdgeWallLeavesTheBodyWallInTheMiddle)
{
    auto surface = cylinderArc(120.0, 300.0, 180.0, 120, 100);
    ShellBuildParams params;
    params.wall = 4.0;
    params.edgeWall = 2.0;
    params.edgeFalloff = 25.0;
    const auto result = buildSolidShell(surface, params, {}, nullptr);
    ASSERT_NE(result.shell, nullptr) << result.error;
    const double uniform = kShellPi / 2.0 * (124.0 * 124.0 - 120.0 * 120.0) * 300.0;
    const double volume = enclosedVolume(result.shell);
    EXPECT_LT(volume, 0.97 * uniform); // thinner along every edge
    // A 2 mm wall throughout would enclose only about 0.50 of the uniform volume, so this bound
    // fails if the thinning spreads over the body.
    EXPECT_GT(volume, 0.75 * uniform);
    EXPECT_NEAR(radiusRange(result.shell).second, 124.0, 0.05); // full wall away from the edges
    EXPECT_NEAR(result.wall.thinnestMm, 2.0, 0.05) << "at the edges";
    EXPECT_NEAR(result.wall.thickestMm, 4.0, 0.05);
}

TEST(BraceShellBuilder, FailuresAndCancellationGiveTheirKeysAndNoShell)
{
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    // A null surface and one without cells give the same key.
    EXPECT_EQ(buildSolidShell(nullptr, {}, {}, nullptr).error, "scs_shell_err_empty");
    EXPECT_EQ(buildSolidShell(empty, {}, {}, nullptr).error, "scs_shell_err_empty");

    // Set before the call, so the build has to notice the flag without any progress callback.
    std::atomic<bool> cancel{true};
    auto surface = cylinderArc(120.0, 300.0, 180.0, 60, 50);
    const auto cancelled = buildSolidShell(surface, {}, {}, &cancel);
    EXPECT_EQ(cancelled.error, kShellCancelled);
    EXPECT_EQ(cancelled.shell, nullptr);

    // Cancelled from the progress callback after the offset: no later stage reports.
    cancel = false;
    std::vector<int> seen;
    const auto late = buildSolidShell(
        surface, {},
        [&](int percent, const char*) {
            seen.push_back(percent);
            if (percent == 65)
                cancel = true;
        },
        &cancel);
    EXPECT_EQ(late.error, kShellCancelled);
    EXPECT_EQ(late.shell, nullptr);
    // 65 is still heard because the flag is set inside that very report; 90 and 100 must not
    // follow.
    EXPECT_EQ(seen, (std::vector<int>{10, 35, 65}));
}

TEST(BraceShellBuilder, ScanLikeSurfaceIsCalledClosedOnlyWhenItHasNoBoundaryEdge)
{
    auto surface = scanLikeArc(120.0, 300.0, 200.0, 140, 100, 0.4);
    // Guards the fixture: without gaps this would only repeat the plain cylinder case.
    ASSERT_GT(design::countBoundaryLoops(surface), 1); // the outer edge and the missing quads
    const auto result = buildSolidShell(surface, uniformWall(3.0), {}, nullptr);
    ASSERT_NE(result.shell, nullptr) << result.error;
    EXPECT_EQ(result.inputBoundaryLoops, design::countBoundaryLoops(surface));
    // Either outcome is accepted here; what must hold is that the flag agrees with the counted
    // edges.
    EXPECT_EQ(result.closed, design::countBoundaryEdges(result.shell) == 0);
    EXPECT_GT(enclosedVolume(result.shell), 0.0);
}

TEST(BraceShellBuilder, ShellOfAScanLikeBraceCutWithThreeHundredHolesIsClosedOnlyWithoutBoundaryEdges)
{
    auto surface = scanLikeArc(150.0, 400.0, 300.0, 300, 160, 0.3);
    // The holes are cut into the open surface first, so each one that stays separate adds a
    // boundary loop for the builder to wall.
    auto cut = fendral::geometry::scoliosis::BraceFeatureCutter::cut(surface, fendral::testing::scanLikeBraceLayout(),
                                                                     nullptr);
    ASSERT_NE(cut, nullptr);
    const auto shell = buildSolidShell(cut, {}, {}, nullptr);
    ASSERT_NE(shell.shell, nullptr) << shell.error;
    EXPECT_EQ(shell.closed, design::countBoundaryEdges(shell.shell) == 0);
    EXPECT_EQ(shell.inputBoundaryLoops, design::countBoundaryLoops(cut));
}
