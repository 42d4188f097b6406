/*
 * Checks how an imported scan is analysed, which repair is suggested, and how its holes are
 * counted and closed. A splint name selects the self-intersection analysis and other names the
 * shell analysis; both return a result whose suggested mode can be handed to the strategy's
 * repair. The geometry tests find boundary loops, sort them into holes and open ends by a
 * perimeter limit, and close chosen ones. Generated spheres and a folded sheet serve as scans, so
 * the expected counts are known beforehand.
 */
#include "mesh/import/ImportGeometry.h"

#include "mesh/holes/HoleFilling.h"
#include "mesh/import/ImportTestMeshes.h"
#include "mesh/import/MeshAnalysisStrategy.h"
#include "mesh/repair/RepairTestMeshes.h"
#include "mesh/repair/SelfIntersectionTest.h"

#include <gtest/gtest.h>

#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <atomic>
#include <mutex>
#include <vector>

using namespace fendral;
using namespace fendral::mesh;
using namespace fendral::mesh::import_analysis;

// The whole name is compared without regard to case. Nothing is trimmed, so a trailing space
// already leads to the shell analysis, as does an empty name.
TEST(ImportAnalysisStrategy, FactoryChoosesBySplintNameOnly)
{
    for (const char* name : {"Splint", "SPLINT", "splint"}) {
        EXPECT_EQ(createMeshAnalysisStrategy(name)->name(), "SelfIntersection") << name;
    }
    for (const char* name : {"Splint ", "Insoles", "", "Lower Extremity"}) {
        EXPECT_EQ(createMeshAnalysisStrategy(name)->name(), "Shell") << '"' << name << '"';
    }
    EXPECT_TRUE(createMeshAnalysisStrategy("AFO")->offersShellRepairDialog());
    EXPECT_FALSE(createMeshAnalysisStrategy("Splint")->offersShellRepairDialog());
}

namespace {

// One input with the result expected from the shell analysis. The shells field is compared with
// issueCount, which counts the shells found and not the problems: the tiny stray shell gives a
// count of 2 with hasIssues false.
struct ShellCase {
    const char* label;
    vtkSmartPointer<vtkPolyData> mesh;
    bool hasIssues;
    bool nested;
    std::uint32_t shells;
    std::int32_t mode;
};

} // namespace

TEST(ImportAnalysisStrategy, ShellCasesGiveTheRecommendedAction)
{
    auto main = repairtest::sphere(20.0, 0, 0, 0, 48);
    // The touching spheres have radii 20 and 10 with centres 30 apart, so they meet at x = 20
    // without overlapping. They still count as two shells, and neither encloses the other, hence
    // keep-largest and not drop-enclosed.
    const std::vector<ShellCase> cases = {
        {"one closed shell", repairtest::sphere(20.0, 0, 0, 0, 48), false, false, 1, kRepairNone},
        {"duplicate shell beside the scan", repairtest::combined({main, repairtest::sphere(20.0, 60, 0, 0, 48)}), true,
         false, 2, kRepairKeepLargest},
        {"tiny stray shell under 1 %",
         repairtest::combined({main, repairtest::soup({repairtest::Triangle{{{60, 0, 0}, {61, 0, 0}, {60, 1, 0}}}})}),
         false, false, 2, kRepairNone},
        {"nested shell inside the scan", repairtest::combined({main, repairtest::sphere(3.0, 0, 0, 0, 8)}), true, true,
         2, kRepairDropEnclosed},
        {"two touching spheres", repairtest::combined({main, repairtest::sphere(10.0, 30.0, 0, 0, 32)}), true, false, 2,
         kRepairKeepLargest},
        {"null mesh", nullptr, false, false, 0, kRepairNone},
    };
    ShellAnalysisStrategy strategy;
    for (const ShellCase& c : cases) {
        // -1 stands for "no progress reported"; the null mesh must leave it unchanged.
        int lastPercent = -1;
        const MeshAnalysisResult result = strategy.analyze(c.mesh, [&](int p) { lastPercent = p; });
        EXPECT_EQ(result.hasIssues, c.hasIssues) << c.label;
        EXPECT_EQ(result.nestedShell, c.nested) << c.label;
        EXPECT_EQ(result.issueCount, c.shells) << c.label;
        EXPECT_EQ(result.suggestedRepairMode, c.mode) << c.label;
        // The shell part is filled in even for a null mesh, so its presence does not show that
        // there was a surface to analyse.
        EXPECT_TRUE(result.shell.has_value()) << c.label;
        // The crossings are counted too: none of these crosses itself.
        ASSERT_TRUE(result.selfIntersection.has_value()) << c.label;
        EXPECT_EQ(result.selfIntersection->intersectingPairs, 0) << c.label;
        EXPECT_EQ(lastPercent, c.mesh ? 100 : -1) << "progress up to 100 for a mesh: " << c.label;
        EXPECT_FALSE(result.cancelled) << c.label;
    }
}

// A scan of one shell whose triangles cross is not clean for the shell analysis either: it
// counts the pairs and suggests the rebuild, and a shell problem still comes first.
TEST(ImportAnalysisStrategy, TheShellAnalysisCountsCrossingsAndNeverCallsACrossingScanClean)
{
    ShellAnalysisStrategy strategy;
    const vtkSmartPointer<vtkPolyData> fold = importtest::selfIntersectingFold();
    // The detector's own count is the reference, so the test does not depend on how many triangle
    // pairs of the fold happen to cross.
    const std::int64_t own = detectSelfIntersections(fold, {}).intersectingPairs;
    ASSERT_GT(own, 0);
    int lastPercent = -1;
    const MeshAnalysisResult crossing = strategy.analyze(fold, [&](int p) { lastPercent = p; });
    EXPECT_TRUE(crossing.hasIssues);
    EXPECT_FALSE(crossing.nestedShell);
    EXPECT_EQ(crossing.suggestedRepairMode, kRepairVoxelRebuild);
    ASSERT_TRUE(crossing.selfIntersection.has_value());
    EXPECT_TRUE(crossing.selfIntersection->hasIntersections);
    EXPECT_EQ(crossing.selfIntersection->intersectingPairs, own);
    EXPECT_EQ(lastPercent, 100);

    // The flat half of the fold starts at the origin and so runs through the 3 mm sphere. That can
    // add crossing pairs to the fold's own, which is why the count is checked with "at least"
    // below.
    const MeshAnalysisResult both = strategy.analyze(
        repairtest::combined({repairtest::sphere(20.0, 0, 0, 0, 48), repairtest::sphere(3.0, 0, 0, 0, 8), fold}), {});
    EXPECT_TRUE(both.hasIssues);
    EXPECT_EQ(both.suggestedRepairMode, kRepairDropEnclosed) << "the shells first";
    ASSERT_TRUE(both.selfIntersection.has_value());
    EXPECT_GE(both.selfIntersection->intersectingPairs, own);

    // The flag is set before the call, so the analysis has to notice it by itself; the empty
    // progress callback must be accepted too.
    std::atomic<bool> stop{true};
    EXPECT_TRUE(strategy.analyze(fold, {}, &stop).cancelled);
}

TEST(ImportAnalysisStrategy, RepairRecipesFollowTheMode)
{
    auto main = repairtest::sphere(20.0, 0, 0, 0, 48);
    auto outer = repairtest::sphere(8.0, 60, 0, 0, 24);
    auto inner = repairtest::sphere(3.0, 0, 0, 0, 8);
    // Radius 20 at the origin, radius 8 beside it at x = 60, radius 3 inside the first. Dropping
    // enclosed shells leaves 3 - 1 = 2 regions, keeping the largest leaves 1.
    auto scan = repairtest::combined({main, outer, inner});
    ShellAnalysisStrategy strategy;
    std::string error = "untouched";

    auto dropped = strategy.repair(scan, kRepairDropEnclosed, error);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(countConnectedRegions(dropped), 2) << "the outer stray shell stays, the enclosed one goes";
    auto largest = strategy.repair(scan, kRepairKeepLargest, error);
    ASSERT_TRUE(largest);
    EXPECT_EQ(countConnectedRegions(largest), 1);
    // The same cell count as the main sphere shows that the right shell was kept and that it lost
    // no triangles.
    EXPECT_EQ(largest->GetNumberOfCells(), main->GetNumberOfCells());
    EXPECT_EQ(error, "untouched") << "error text only written on failure";

    // A mesh without cells makes the repair return null and replace the marker text, so callers
    // can tell failure by the pointer and read the reason from error.
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    EXPECT_FALSE(strategy.repair(empty, kRepairKeepLargest, error));
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error, "untouched");
}

TEST(ImportAnalysisStrategy, SplintFoldIsFoundWithProgressAndRebuiltByVoxels)
{
    auto strategy = createMeshAnalysisStrategy("Splint");
    std::mutex mutex;
    std::vector<int> percents;
    const MeshAnalysisResult result = strategy->analyze(importtest::selfIntersectingFold(), [&](int p) {
        // The lock keeps the vector intact should progress be reported from more than one thread.
        std::lock_guard<std::mutex> lock(mutex);
        percents.push_back(p);
    });
    EXPECT_TRUE(result.hasIssues);
    EXPECT_FALSE(result.nestedShell);
    EXPECT_EQ(result.issueCount, 1u);
    EXPECT_EQ(result.suggestedRepairMode, kRepairVoxelRebuild);
    ASSERT_TRUE(result.selfIntersection.has_value());
    EXPECT_GT(result.selfIntersection->intersectingPairs, 0);
    // This analysis leaves the shell part empty, so code that handles both strategies must test
    // the optional before reading it.
    EXPECT_FALSE(result.shell.has_value());
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);

    const MeshAnalysisResult clean = strategy->analyze(repairtest::sphere(10.0, 0, 0, 0, 24), {});
    EXPECT_FALSE(clean.hasIssues);
    // The count is 1 for a clean sphere just as for the fold above; hasIssues is what tells them
    // apart.
    EXPECT_EQ(clean.issueCount, 1u);
    EXPECT_EQ(clean.suggestedRepairMode, kRepairNone);

    std::string error;
    auto rebuilt = strategy->repair(repairtest::sphere(10.0, 0, 0, 0, 24), kRepairKeepLargest, error);
    ASSERT_TRUE(rebuilt) << error;
    EXPECT_EQ(countBoundaryLoops(rebuilt, 0.0).holes, 0) << "a voxel rebuild is closed whatever the mode";
}

TEST(ImportGeometry, CountsHolesOpenEndsAndRegionsOfAScan)
{
    auto scan = importtest::scanWithThreeHoles();
    EXPECT_EQ(countBoundaryLoops(scan, 0.0).holes, 3);
    EXPECT_EQ(countConnectedRegions(scan), 1);

    // A limb-like scan whose only boundary is the wide proximal opening.
    auto limbOpen = importtest::noisySphereWithHoles(40.0, 64, {{0, 0, -1, 1.2}});
    const auto openEnd = collectBoundaryLoops(limbOpen);
    ASSERT_EQ(openEnd.size(), 1u);
    EXPECT_GT(openEnd[0].perimeter, 150.0);
    // Loops longer than the limit are counted as open ends instead of holes; a limit of 0 switches
    // this off.
    const HoleCounts counts = countBoundaryLoops(limbOpen, 150.0);
    EXPECT_EQ(counts.holes, 0);
    EXPECT_EQ(counts.openEnds, 1);
    EXPECT_EQ(countBoundaryLoops(limbOpen, 0.0).holes, 1) << "without a limit every loop is a hole";

    auto two = repairtest::combined({repairtest::sphere(5, 0, 0, 0, 12), repairtest::sphere(5, 30, 0, 0, 12)});
    EXPECT_EQ(countConnectedRegions(two), 2);
    EXPECT_EQ(countBoundaryLoops(two, 0.0).holes, 0);
    EXPECT_EQ(countConnectedRegions(nullptr), 0);
    EXPECT_EQ(countBoundaryLoops(nullptr, 0.0).holes, 0);
}

TEST(ImportGeometry, ClosesChosenHolesWeldedAndKeepsTheOpenEnd)
{
    auto scan = importtest::scanWithThreeHoles();
    const std::vector<HoleSite> sites = findHoleSites(scan, 0.0);
    ASSERT_EQ(sites.size(), 3u);

    // One hole at a time, in a stable order: the first, then (with it skipped) the second.
    HoleClosure first = closeHoles(scan, {0.0, {}, true});
    ASSERT_TRUE(first.surface) << first.errorKey;
    ASSERT_EQ(first.tried.size(), 1u);
    EXPECT_TRUE(sameHoleSite(first.tried.front(), sites[0]));
    EXPECT_EQ(first.holesClosed, 1);
    EXPECT_EQ(countBoundaryLoops(first.surface, 0.0).holes, 2);
    EXPECT_EQ(countConnectedRegions(first.surface), 1) << "the patch shares the rim's points";
    ASSERT_TRUE(first.patch);
    EXPECT_GT(first.patch->GetNumberOfCells(), 0);
    // The result is the scan's triangles plus the patch, so closing a hole neither removes nor
    // splits existing triangles.
    EXPECT_EQ(first.surface->GetNumberOfCells(), scan->GetNumberOfCells() + first.patch->GetNumberOfCells());
    // Points are compared by id and without tolerance: the scan's points must keep their ids, with
    // new ones placed after them. This includes the points left without triangles where a cap was
    // cut.
    for (vtkIdType p = 0; p < scan->GetNumberOfPoints(); ++p) {
        double a[3], b[3];
        scan->GetPoint(p, a);
        first.surface->GetPoint(p, b);
        ASSERT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) << "the surface's own points never move";
    }
    // The marker array of the filling step must not stay behind on the surface that is handed on.
    EXPECT_FALSE(first.surface->GetPointData()->HasArray("hole_fill_interior"));
    const std::vector<HoleSite> after = findHoleSites(first.surface, 0.0);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_TRUE(sameHoleSite(after[0], sites[1])) << "closing one hole keeps the others' order";
    EXPECT_TRUE(sameHoleSite(after[1], sites[2]));
    // The original scan is used again with the first site skipped. A caller can thus step to the
    // next hole without having accepted the previous patch.
    HoleClosure second = closeHoles(scan, {0.0, {sites[0]}, true});
    ASSERT_EQ(second.tried.size(), 1u);
    EXPECT_TRUE(sameHoleSite(second.tried.front(), sites[1]));

    // A stop already set (the import dropped the task) closes nothing.
    const std::atomic<bool> stop{true};
    HoleClosure stopped = closeHoles(scan, {0.0, {}, false, &stop});
    EXPECT_EQ(stopped.errorKey, mesh::kHoleFillCancelledKey);
    EXPECT_FALSE(stopped.surface);
    EXPECT_EQ(stopped.holesClosed, 0);

    // All but a skipped one.
    HoleClosure rest = closeHoles(scan, {0.0, {sites[1]}, false});
    EXPECT_EQ(rest.holesClosed, 2);
    const std::vector<HoleSite> left = findHoleSites(rest.surface, 0.0);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(sameHoleSite(left.front(), sites[1]));

    // A big open end plus two small holes: only the small holes are closed.
    auto limb = importtest::noisySphereWithHoles(40.0, 64, {{0, 0, -1, 1.2}, {1, 0, 0.3, 0.12}, {0, 1, 0.3, 0.12}});
    ASSERT_EQ(countBoundaryLoops(limb, 150.0).holes, 2);
    ASSERT_EQ(countBoundaryLoops(limb, 150.0).openEnds, 1);
    HoleClosure limbClosed = closeHoles(limb, {150.0, {}, false});
    ASSERT_TRUE(limbClosed.surface) << limbClosed.errorKey;
    const HoleCounts limbAfter = countBoundaryLoops(limbClosed.surface, 150.0);
    EXPECT_EQ(limbAfter.holes, 0);
    EXPECT_EQ(limbAfter.openEnds, 1) << "the open end stays open";

    // A null surface alone does not mean failure. With nothing under the limit, the surface, the
    // tried list and the error key are all empty; a real failure sets the key, as the null input
    // below does.
    HoleClosure openOnly =
        closeHoles(importtest::noisySphereWithHoles(40.0, 64, {{0, 0, -1, 1.2}}), {150.0, {}, false});
    EXPECT_FALSE(openOnly.surface);
    EXPECT_TRUE(openOnly.tried.empty());
    EXPECT_TRUE(openOnly.errorKey.empty()) << "all holes too large is not an error";

    EXPECT_EQ(closeHoles(nullptr, {}).errorKey, "sys_hole_fill_no_surface");
    EXPECT_TRUE(findHoleSites(nullptr, 0.0).empty());
}

// The same kind of nested spheres gives an issue in the shell cases above, so the empty result
// here comes from the cancellation. Callers must check cancelled before reading hasIssues as "no
// problem".
TEST(ImportAnalysisStrategy, ACancelledShellAnalysisFindsNothing)
{
    const std::atomic<bool> cancel{true};
    const MeshAnalysisResult result = ShellAnalysisStrategy{}.analyze(
        repairtest::combined({repairtest::sphere(20.0, 0, 0, 0, 24), repairtest::sphere(3.0, 0, 0, 0, 8)}), {},
        &cancel);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.hasIssues);
    EXPECT_EQ(result.issueCount, 0u);
    EXPECT_FALSE(result.shell.has_value());
}
