#include "tools/shellfeatures/lid/LidVolumeSeats.h"

#include "tools/shellfeatures/lid/LidLockCache.h"
#include "tools/shellfeatures/lid/LidLockParts.h"
#include "tools/shellfeatures/lid/LidTestMeshes.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

using namespace fendral;
using namespace fendral::tools::shellfeatures;

namespace {

LidLockFrame volumeSeatsTiltedFrame()
{
    LidLockFrame frame;
    frame.origin = {1.0, 2.0, 3.0};
    frame.normal = {0.0, 0.6, 0.8};
    frame.across = {0.0, 0.8, -0.6};
    frame.along = {-1.0, 0.0, 0.0};
    return frame;
}

} // namespace

TEST(LidVolumeSeats, SeatsKeepTheirOrderSideAndFrame)
{
    LidSeatPlan seats;
    seats.defined = true;
    for (double x : {60.0, -60.0}) {
        LidLockPlacement lock;
        lock.valid = true;
        lock.point = {x, 1.0, 50.0};
        lock.seamNormal = {0.0, 0.8, 0.6};
        lock.cutWidthMm = 1.5;
        lock.frame = volumeSeatsTiltedFrame();
        lock.parts = vtkSmartPointer<vtkPolyData>::New();
        seats.locks.push_back(lock);
    }
    seats.seamLines = {{{60.0, 1.0, 40.0}, {60.0, 1.0, 60.0}}};

    const tools::volume::HsdLidSeatDefinedEvent converted = volumeSeatEvent(seats);
    EXPECT_TRUE(converted.defined);
    ASSERT_EQ(converted.seats.size(), 2u);
    EXPECT_TRUE(converted.seats[0].sideFlag) << "the first lock is the right-side one";
    EXPECT_FALSE(converted.seats[1].sideFlag);
    EXPECT_EQ(converted.seats[1].point, (std::array<double, 3>{-60.0, 1.0, 50.0}));
    EXPECT_EQ(converted.seats[0].normal, (std::array<double, 3>{0.0, 0.8, 0.6}));
    EXPECT_EQ(converted.seats[0].width, 1.5);
    EXPECT_EQ(converted.seats[0].placement,
              (std::array<double, 12>{1.0, 2.0, 3.0, 0.0, 0.6, 0.8, 0.0, 0.8, -0.6, -1.0, 0.0, 0.0}));
    EXPECT_EQ(converted.seats[0].preview.Get(), seats.locks[0].parts.Get());
    EXPECT_EQ(converted.seamPolylines, seats.seamLines);

    const LidLockFrame back = lidFrameFromPlacement(converted.seats[0].placement);
    EXPECT_EQ(back.origin, seats.locks[0].frame.origin);
    EXPECT_EQ(back.normal, seats.locks[0].frame.normal);
    EXPECT_EQ(back.across, seats.locks[0].frame.across);
    EXPECT_EQ(back.along, seats.locks[0].frame.along);

    EXPECT_FALSE(volumeSeatEvent(LidSeatPlan{}).defined);
    EXPECT_TRUE(volumeSeatEvent(LidSeatPlan{}).seats.empty());

    // Turned back, the seats are the locks they came from.
    const LidSeatPlan plan = lidSeatPlanOf(converted);
    EXPECT_TRUE(plan.defined);
    ASSERT_EQ(plan.locks.size(), 2u);
    EXPECT_EQ(plan.locks[1].point, seats.locks[1].point);
    EXPECT_EQ(plan.locks[0].seamNormal, seats.locks[0].seamNormal);
    EXPECT_EQ(plan.locks[0].cutWidthMm, 1.5);
    EXPECT_EQ(plan.locks[0].frame.across, seats.locks[0].frame.across);
    EXPECT_EQ(plan.locks[0].parts.Get(), seats.locks[0].parts.Get());
    EXPECT_EQ(plan.seamLines, seats.seamLines);
}

TEST(LidVolumeSeats, TheVolumeStepBuildsEachLockOnTheShellItselfAndCachesItBySide)
{
    const auto sheet = test::flatLidSheet(-20, 20, -40, 40, 0.5);
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(sheet);
    locator->BuildLocator();
    LidLockFrame upright;
    upright.origin = {0.0, 0.0, 0.0};
    upright.normal = {0.0, 0.0, 1.0};
    upright.across = {0.0, 1.0, 0.0};
    upright.along = {1.0, 0.0, 0.0};

    const tools::volume::LidLockServices services = lidLockVolumeServices();
    ASSERT_TRUE(services.build && services.clear && services.store);
    const tools::volume::LidLockPlan plan = services.build(lidFramePlacement(upright), sheet, locator);
    ASSERT_TRUE(plan.ok) << plan.statusKey;
    for (const vtkSmartPointer<vtkPolyData>& part : plan.parts) {
        ASSERT_NE(part, nullptr);
        EXPECT_GT(part->GetNumberOfCells(), 0);
    }
    // No preview offset: the frame sits 1 mm (the key's clearance) above the surface itself.
    const LidLockResult preview = buildLidLocks(upright, sheet, locator, 3.0);
    double onShell[6];
    double lifted[6];
    plan.parts[0]->GetBounds(onShell);
    preview.frameMesh->GetBounds(lifted);
    EXPECT_NEAR(onShell[4], 0.0, 1e-4);
    EXPECT_NEAR(lifted[4] - onShell[4], 3.0, 1e-4);

    services.clear();
    auto left = vtkSmartPointer<vtkPolyData>::New();
    services.store(1, false, left);
    EXPECT_EQ(lidLockGeometry(false).Get(), left.Get());
    EXPECT_EQ(lidLockGeometry(true), nullptr);
    services.clear();
    EXPECT_EQ(lidLockGeometry(false), nullptr);
}
