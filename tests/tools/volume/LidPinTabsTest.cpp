#include "tools/volume/LidPinTabs.h"

#include "ScanCorpus.h"
#include "mesh/boolean/MeshBooleans.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

#include <cmath>
#include <limits>

using namespace fendral;
using namespace fendral::tools::volume;

namespace {

SeamPolyline straightLine(double length, double step)
{
    SeamPolyline line;
    for (double x = 0; x <= length + 1e-9; x += step) {
        line.push_back({x, 0.0, 0.0});
    }
    return line;
}

PinTabParams flatSite()
{
    PinTabParams params;
    params.halfGap = 1.0 + 0.1;
    params.outerHalf = params.halfGap + 2.2;
    params.floor = 0.0;
    params.top = 4.0;
    params.axisHeight = 2.0;
    params.origin = {10.0, 20.0, 30.0};
    params.tangent = {1.0, 0.0, 0.0};
    params.seatNormal = {0.0, 1.0, 0.0};
    params.surfaceNormal = {0.0, 0.0, 1.0};
    params.heights.assign(static_cast<std::size_t>(kHeightRows * kHeightColumns), 0.0);
    return params;
}

} // namespace

TEST(LidPinTabs, BridgeSitesKeepClearOfSeatsEndsAndEachOther)
{
    // Positions 5, 5.5, ... 95 along a 100 mm line; the seat at x = 0 keeps them 13 mm away;
    // nearest first, then every 25 mm.
    const std::vector<BridgeSite> sites = selectBridgeSites({straightLine(100.0, 2.0)}, {{0.0, 0.0, 0.0}});
    const std::vector<double> wanted = {13.0, 38.0, 63.0, 88.0};
    ASSERT_EQ(sites.size(), wanted.size());
    for (std::size_t i = 0; i < sites.size(); ++i) {
        EXPECT_NEAR(sites[i].position[0], wanted[i], 1e-9);
        EXPECT_NEAR(sites[i].arcLength, wanted[i], 1e-9);
        EXPECT_NEAR(sites[i].distanceToSeat, wanted[i], 1e-9);
        EXPECT_EQ(sites[i].polylineIndex, 0);
    }
    // Without seats every position qualifies at an infinite distance, in arc order.
    const std::vector<BridgeSite> free = selectBridgeSites({straightLine(100.0, 2.0)}, {});
    ASSERT_EQ(free.size(), 4u);
    EXPECT_NEAR(free.front().position[0], 5.0, 1e-9);
    EXPECT_NEAR(free.back().position[0], 80.0, 1e-9);
    EXPECT_TRUE(std::isinf(free.front().distanceToSeat));
    // Too short for both end clearances, or a single point: nothing.
    EXPECT_TRUE(selectBridgeSites({straightLine(9.5, 0.5), {{1.0, 2.0, 3.0}}}, {}).empty());
    // A second line beside the first: its positions closer than 25 mm in space are skipped.
    SeamPolyline beside = straightLine(100.0, 2.0);
    for (auto& p : beside) {
        p[1] = 10.0;
    }
    EXPECT_EQ(selectBridgeSites({straightLine(100.0, 2.0), beside}, {}).size(), 4u);
}

TEST(LidPinTabs, ProbeMeasuresTheSignedHeightAlongTheDirection)
{
    auto ball = corpus::sphere(50.0, 60, 120);
    vtkNew<vtkStaticCellLocator> locator;
    locator->SetDataSet(ball);
    locator->BuildLocator();
    const double direction[3] = {0.0, 0.0, 1.0};
    const double below[3] = {0.0, 0.0, 45.0};
    const SurfaceProbe up = probeSurfaceHeight(locator, below, direction);
    ASSERT_TRUE(up.hit);
    EXPECT_NEAR(up.height, 5.0, 0.05);
    EXPECT_GE(up.cellId, 0);
    const double above[3] = {0.0, 0.0, 55.0};
    EXPECT_NEAR(probeSurfaceHeight(locator, above, direction).height, -5.0, 0.05);
    const double far[3] = {0.0, 0.0, 100.0};
    EXPECT_FALSE(probeSurfaceHeight(locator, far, direction).hit);
}

TEST(LidPinTabs, PinAndSocketTabsAreClosedAndSitOnTheirSidesOfTheCut)
{
    const PinTabParams params = flatSite();
    auto pin = buildPinTabSolid(params, true);
    auto socket = buildPinTabSolid(params, false);
    ASSERT_NE(pin, nullptr);
    ASSERT_NE(socket, nullptr);
    EXPECT_TRUE(mesh::isWatertight(pin));
    EXPECT_TRUE(mesh::isWatertight(socket));
    double b[6];
    pin->GetBounds(b);
    // Block from v = -6; the pin crosses the cut to v = outerHalf (y is origin + v).
    EXPECT_NEAR(b[2], 20.0 - 6.0, 0.1);
    EXPECT_NEAR(b[3], 20.0 + params.outerHalf, 0.1);
    // Sunk 0.6 mm into the shell (w = -0.6), up to the top.
    EXPECT_NEAR(b[4], 30.0 - 0.6, 0.1);
    EXPECT_NEAR(b[5], 30.0 + params.top, 0.1);
    EXPECT_NEAR(b[0], 10.0 - 3.0, 0.1);
    EXPECT_NEAR(b[1], 10.0 + 3.0, 0.1);
    socket->GetBounds(b);
    EXPECT_NEAR(b[2], 20.0 + params.halfGap, 0.1);
    EXPECT_NEAR(b[3], 20.0 + 6.0, 0.1);
    // The pin fits the socket: the united pair is one body with the pin inside the hole.
    const mesh::BooleanResult both = mesh::booleanMeshesCgal(socket, nullptr, {pin});
    ASSERT_TRUE(both.ok()) << both.errorKey;
    EXPECT_EQ(corpus::countShells(both.value), 2) << "the pin does not touch the socket's wall";
    // Nothing above the shell: no tab.
    PinTabParams buried = params;
    buried.heights.assign(buried.heights.size(), 100.0);
    EXPECT_EQ(buildPinTabSolid(buried, false), nullptr);
}

TEST(LidPinTabs, TabsAreBuiltAlongASeamOnAShell)
{
    auto ball = corpus::sphere(100.0, 120, 240);
    corpus::addScanNoise(ball, 0.1, 0.05, 9u);
    vtkNew<vtkStaticCellLocator> locator;
    locator->SetDataSet(ball);
    locator->BuildLocator();
    // A seam along the equator (cut plane z = 0) over 90 degrees.
    SeamPolyline seam;
    const double pi = std::acos(-1.0);
    for (int i = 0; i <= 90; ++i) {
        const double a = pi / 2 * i / 90.0;
        seam.push_back({100.0 * std::cos(a), 100.0 * std::sin(a), 0.0});
    }
    const VoxelTabSet set = composeVoxelVolume(ball, locator, {seam}, {0.0, 0.0, 1.0}, 2.0, {{100.0, 0.0, 0.0}});
    const std::size_t sites = selectBridgeSites({seam}, {{100.0, 0.0, 0.0}}).size();
    ASSERT_GT(sites, 0u);
    EXPECT_EQ(set.siteCount, static_cast<int>(sites));
    ASSERT_EQ(set.tabs.size(), 2 * sites);
    for (const auto& tab : set.tabs) {
        EXPECT_TRUE(mesh::isWatertight(tab));
        double b[6];
        tab->GetBounds(b);
        const double centre[3] = {0.5 * (b[0] + b[1]), 0.5 * (b[2] + b[3]), 0.5 * (b[4] + b[5])};
        EXPECT_NEAR(std::hypot(centre[0], centre[1]), 102.0, 1.5) << "sits on the outer surface";
    }
    EXPECT_TRUE(composeVoxelVolume(nullptr, locator, {seam}, {0, 0, 1}, 2.0, {}).tabs.empty());
    EXPECT_TRUE(composeVoxelVolume(ball, locator, {}, {0, 0, 1}, 2.0, {}).tabs.empty());
}
