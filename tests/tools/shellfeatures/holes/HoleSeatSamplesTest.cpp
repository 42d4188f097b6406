// VTK's SMP header (TBB) goes before anything that brings Qt's keyword macros.
// clang-format off
#include <vtkSMPTools.h>
// clang-format on

#include "tools/shellfeatures/holes/HoleSeatSamples.h"

#include "HoleTestShells.h"
#include "tools/shellfeatures/holes/HoleLayout.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <array>
#include <cmath>
#include <utility>
#include <vector>

using namespace fendral;
using namespace fendral::tools::shellfeatures;

namespace {

// Two locks on the sides of the scan-like helmet, their frames laid on the noisy skin.
std::vector<LidLockPlacement> sideLocks()
{
    std::vector<LidLockPlacement> locks;
    for (const double side : {1.0, -1.0}) {
        LidLockPlacement lock;
        lock.valid = true;
        lock.point = {side * 93.0, 0.0, 20.0};
        lock.frame.origin = lock.point;
        lock.frame.normal = {side, 0.0, 0.0};
        lock.frame.across = {0.0, 0.0, 1.0};
        lock.frame.along = {0.0, side, 0.0};
        locks.push_back(lock);
    }
    return locks;
}

} // namespace

// The samples that keep vents off the lock seats, and the holes laid out around them, are the
// same to the last bit on every run and on any thread count: a vent cut that follows them
// gives the same wall for the locks to sit on.
TEST(HoleSeatSamples, TheSeatsAndTheHolesAroundThemAreTheSameOnAnyThreadCount)
{
    auto scan = test::holeTestScanHelmet();
    HsdHoleParams params;
    params.patternMode = 1;
    params.minRadiusMm = 0.7;
    params.maxRadiusMm = 1.7;
    const auto firstSeats = lockSeatSamplePoints(scan, sideLocks());
    ASSERT_GT(firstSeats.size(), 100u);
    for (const auto& sample : firstSeats) {
        EXPECT_NEAR(std::hypot(sample[0], sample[1], sample[2]), 95.0, 2.0) << "on the skin";
    }
    params.seatSamplePoints = firstSeats;
    const auto firstHoles = computeHoleLayout(scan, params, nullptr, {});
    ASSERT_FALSE(firstHoles.empty());

    const std::pair<int, const char*> configs[] = {{1, "Sequential"}, {3, "STDThread"}, {8, "TBB"}, {8, "TBB"}};
    for (const auto& [threads, backend] : configs) {
        std::vector<std::array<double, 3>> seats;
        std::vector<tools::PatternPoint> holes;
        vtkSMPTools::LocalScope(vtkSMPTools::Config{threads, backend, false}, [&] {
            seats = lockSeatSamplePoints(scan, sideLocks());
            HsdHoleParams again = params;
            again.seatSamplePoints = seats;
            holes = computeHoleLayout(scan, again, nullptr, {});
        });
        EXPECT_EQ(seats, firstSeats) << threads << " threads on " << backend;
        EXPECT_TRUE(test::sameHoles(firstHoles, holes)) << threads << " threads on " << backend;
    }
}
