// The helmet road from the cut head to the vented shell gives the same bytes on any number of
// threads: on a scan-like head (noise, ragged small holes, slivers) the shell the shell step
// builds, the lid's lock frames and seam planned on it, the vents laid out clear of those seats,
// the shell they cut and the locks planned between them are compared exactly with VTK's pool
// at 1, 2 and 8 threads.
#include "geometry/helmet/ShellBuildJob.h"

// Before the headers that bring in Qt, whose emit keyword breaks the TBB headers it includes.
// clang-format off
#include <vtkSMPTools.h>
// clang-format on

#include "FlatSurface.h"
#include "ScanLikeBodies.h"
#include "tools/shellfeatures/holes/HoleLayout.h"
#include "tools/shellfeatures/holes/HoleSeatSamples.h"
#include "tools/shellfeatures/holes/SolidVentCut.h"
#include "tools/shellfeatures/lid/LidPlan.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include <array>
#include <cstdio>
#include <vector>

using namespace fendral;
using namespace fendral::tools;
using namespace fendral::tools::shellfeatures;

namespace {

std::vector<double> numbersOf(const std::vector<PatternPoint>& vents)
{
    std::vector<double> numbers;
    for (const PatternPoint& vent : vents) {
        numbers.insert(numbers.end(), vent.position, vent.position + 3);
        numbers.insert(numbers.end(), vent.normal, vent.normal + 3);
        numbers.push_back(vent.radius);
        numbers.push_back(vent.halfDepth);
    }
    return numbers;
}

std::vector<double> numbersOf(const LidLockFrame& frame)
{
    std::vector<double> numbers;
    for (const LidPoint& p : {frame.origin, frame.along, frame.across, frame.normal})
        numbers.insert(numbers.end(), p.begin(), p.end());
    return numbers;
}

struct Road {
    test::FlatSurface shell;
    bool shellValid = false;
    std::vector<double> lockFrames;
    std::vector<double> seam;
    bool lidPlanned = false;
    std::vector<std::array<double, 3>> seatSamples;
    std::vector<double> vents;
    std::size_t ventCount = 0;
    test::FlatSurface vented;
    int ventsCut = 0;
    bool lidPlannedAfterVents = false;
    std::vector<double> lockFramesAfterVents;
};

// The shell step's build over the head, the lid planned on the head with the shell as its
// wall, the vents laid out off the lock seats and cut through the shell, and the lid planned
// again on the vented wall, as the pages run them, with VTK's pool set to the given size.
Road roadOn(vtkPolyData* head, int threads)
{
    const int before = vtkSMPTools::GetEstimatedNumberOfThreads();
    vtkSMPTools::Initialize(threads);
    Road road;
    tools::helmet::ShellBuildJobInput input;
    input.innerSurface = head;
    input.contactSurface = head;
    input.headScan = head;
    const tools::helmet::ShellBuildJobResult built = tools::helmet::runShellBuildJob(input, nullptr);
    road.shell = test::flatSurfaceOf(built.assembly.shell);
    road.shellValid = built.assembly.valid;
    vtkPolyData* shell = built.assembly.shell;
    if (shell) {
        LidPreviewPlan plan;
        plan.mesh = head;
        auto wall = vtkSmartPointer<vtkPolyData>::New();
        wall->DeepCopy(shell);
        plan.wall = wall;
        computeLidPlan(plan);
        road.lidPlanned = plan.ok;
        std::vector<LidLockPlacement> locks;
        for (const LidLockFrame* frame : {&plan.frame1, &plan.frame2}) {
            const std::vector<double> numbers = numbersOf(*frame);
            road.lockFrames.insert(road.lockFrames.end(), numbers.begin(), numbers.end());
            LidLockPlacement lock;
            lock.valid = true;
            lock.frame = *frame;
            locks.push_back(lock);
        }
        for (const LidPolyline& line : plan.seamPieces)
            for (const LidPoint& p : line)
                road.seam.insert(road.seam.end(), p.begin(), p.end());

        const vtkSmartPointer<vtkPolyData> prepared = triangulateWithNormals(shell);
        const vtkSmartPointer<vtkPolyData> skin = outwardSkinOf(prepared);
        HsdHoleParams params;
        params.bridgeGapMm = 6.0;
        if (plan.ok)
            params.seatSamplePoints = lockSeatSamplePoints(prepared, locks);
        road.seatSamples = params.seatSamplePoints;
        std::vector<PatternPoint> vents =
            ventsClearOfTheirSkin(skin, computeHoleLayout(skin, params, nullptr, {}), 12.0);
        road.vents = numbersOf(vents);
        road.ventCount = vents.size();
        const SolidVentCut cut = cutVentsThroughSolid(prepared, vents, 0.5 * (params.minRadiusMm + params.maxRadiusMm),
                                                      params.minRadiusMm / 12.0, params.shapeSides, 12.0, {}, nullptr);
        road.vented = test::flatSurfaceOf(cut.solid);
        road.ventsCut = cut.ventsCut;
        // Create Locks after the vents: the locks slide off the vents of the wall.
        if (cut.solid) {
            LidPreviewPlan after;
            after.mesh = head;
            after.wall = cut.solid;
            computeLidPlan(after);
            road.lidPlannedAfterVents = after.ok;
            for (const LidLockFrame* frame : {&after.frame1, &after.frame2}) {
                const std::vector<double> numbers = numbersOf(*frame);
                road.lockFramesAfterVents.insert(road.lockFramesAfterVents.end(), numbers.begin(), numbers.end());
            }
        }
    }
    vtkSMPTools::Initialize(before);
    return road;
}

} // namespace

TEST(VentedShellOnAnyThreadCount, TheShellTheLidsSeatsAndTheVentsOnAScanLikeHeadAreTheSameBytes)
{
    const vtkSmartPointer<vtkPolyData> head =
        test::bodies::asScanned(test::bodies::infantHead(2.0), 0.3, 20, 10, 38u, 2);
    const Road alone = roadOn(head, 1);
    ASSERT_FALSE(alone.shell.corners.empty()) << "no shell was built";
    EXPECT_TRUE(alone.shellValid);
    EXPECT_TRUE(alone.lidPlanned) << "the lid found no seats on the head";
    EXPECT_FALSE(alone.seatSamples.empty());
    ASSERT_GT(alone.ventCount, 20u);
    EXPECT_EQ(alone.ventsCut, static_cast<int>(alone.ventCount)) << "the cut left vents of the layout out";
    ASSERT_FALSE(alone.vented.corners.empty());
    EXPECT_TRUE(alone.lidPlannedAfterVents) << "the lid found no seats between the vents";
    std::printf("1 thread: shell of %zu cells, %zu seat samples, %zu vents, vented shell of %zu cells\n",
                alone.shell.corners.size() / 4, alone.seatSamples.size(), alone.ventCount,
                alone.vented.corners.size() / 4);
    for (const int threads : {2, 8}) {
        SCOPED_TRACE(threads);
        const Road pooled = roadOn(head, threads);
        EXPECT_TRUE(pooled.shell == alone.shell) << "the shell differs";
        EXPECT_EQ(pooled.lockFrames, alone.lockFrames);
        EXPECT_EQ(pooled.seam, alone.seam);
        EXPECT_EQ(pooled.seatSamples, alone.seatSamples);
        EXPECT_EQ(pooled.vents, alone.vents);
        EXPECT_EQ(pooled.ventsCut, alone.ventsCut);
        EXPECT_TRUE(pooled.vented == alone.vented) << "the vented shell differs";
        EXPECT_EQ(pooled.lockFramesAfterVents, alone.lockFramesAfterVents);
    }
}
