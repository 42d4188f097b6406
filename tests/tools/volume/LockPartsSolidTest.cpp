#include "geometry/volume/LockPartsSolid.h"

#include "ClosedBox.h"
#include "ScanCorpus.h"
#include "WrittenStl.h"
#include "mesh/repair/SelfIntersectionTest.h"
#include "tools/shellfeatures/lid/LidLockParts.h"
#include "tools/shellfeatures/lid/LidTestMeshes.h"
#include "tools/shellfeatures/lid/LidVolumeSeats.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vtkPolyData.h>
#include <vtkReverseSense.h>
#include <vtkStaticCellLocator.h>

#include <cmath>
#include <string>

using namespace fendral;
using namespace fendral::tools::volume;

namespace {

vtkSmartPointer<vtkPolyData> lockBlock(double x0, double y0, double z0, double x1, double y1, double z1,
                                       bool inward = false)
{
    vtkNew<vtkReverseSense> reverse;
    reverse->SetInputData(corpus::closedBox(x0, y0, z0, x1, y1, z1));
    reverse->SetReverseCells(inward);
    reverse->Update();
    return reverse->GetOutput();
}

} // namespace

// Plates overlapping their fills (one fill wound inwards) and a loose key: three outward
// solids, the overlaps counted once, nothing crossing.
TEST(LockPartsSolid, OverlappingPlatesAndFillsBecomeThreeOutwardSolids)
{
    const std::array<vtkSmartPointer<vtkPolyData>, 5> parts{
        lockBlock(0, 0, 0, 10, 20, 3), // frame
        lockBlock(30, 0, 0, 34, 4, 4), // key
        lockBlock(0, -20, 0, 10, -10, 3), // keeper
        lockBlock(1, 1, -2, 9, 19, 1, true), // frame fill, wound inwards
        lockBlock(1, -19, -2, 9, -11, 1), // keeper fill
    };
    const vtkSmartPointer<vtkPolyData> lock = lockPartsSolid(parts);
    ASSERT_NE(lock, nullptr);
    const test::StlSolidCounts file = test::writtenAsStlAndReadBack(lock);
    EXPECT_TRUE(file.read);
    EXPECT_EQ(file.openEdges, 0) << file.text();
    EXPECT_EQ(file.nonManifoldEdges, 0) << file.text();
    EXPECT_EQ(file.wronglyWoundEdges, 0) << file.text();
    EXPECT_EQ(file.pieces, kLockPrintedParts) << file.text();
    const double frame = 10 * 20 * 3 + 8 * 18 * 2;
    const double keeper = 10 * 10 * 3 + 8 * 8 * 2;
    EXPECT_NEAR(file.volumeMm3, frame + keeper + 64.0, 1e-3) << file.text();
    EXPECT_EQ(mesh::detectSelfIntersections(lock, {}).intersectingPairs, 0);

    EXPECT_EQ(lockPartsSolid({}), nullptr);
}

// The program's own lock, fitted to a gently curved scan-like sheet as the volume step fits
// it: its file reads back as the three printed parts, closed, outward and uncrossed.
TEST(LockPartsSolid, TheFittedLockIsWrittenAsThreeClosedOutwardParts)
{
    const auto sheet = test::lidSheet(-30, 30, -50, 50, 0.5, [](double x, double y) {
        return -0.004 * (x * x + y * y) + 0.05 * std::sin(1.3 * x) * std::cos(0.9 * y);
    });
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(sheet);
    locator->BuildLocator();
    tools::shellfeatures::LidLockFrame upright;
    upright.origin = {0.0, 0.0, 0.0};
    upright.normal = {0.0, 0.0, 1.0};
    upright.across = {0.0, 1.0, 0.0};
    upright.along = {1.0, 0.0, 0.0};
    const LidLockServices services = tools::shellfeatures::lidLockVolumeServices();
    const LidLockPlan plan = services.build(tools::shellfeatures::lidFramePlacement(upright), sheet, locator);
    ASSERT_TRUE(plan.ok) << plan.statusKey;

    const vtkSmartPointer<vtkPolyData> lock = lockPartsSolid(plan.parts);
    ASSERT_NE(lock, nullptr);
    const test::StlSolidCounts file = test::writtenAsStlAndReadBack(lock);
    EXPECT_EQ(file.openEdges, 0) << file.text();
    EXPECT_EQ(file.nonManifoldEdges, 0) << file.text();
    EXPECT_EQ(file.wronglyWoundEdges, 0) << file.text();
    EXPECT_EQ(file.pieces, kLockPrintedParts) << file.text();
    EXPECT_GT(file.volumeMm3, 0.0) << file.text();
    EXPECT_EQ(mesh::detectSelfIntersections(lock, {}).intersectingPairs, 0);
}

// Locks fitted round a noisy head-sized ball at two dozen places, as the volume step fits them:
// each lock's file, read back at the floats it stores, is the three printed parts and holds no
// crossing pair. Before, rounding the exact union left a pair the patch repair could not mend
// at one of these places (it mended it at double precision, and rounding brought it back).
TEST(LockPartsSolid, LocksFittedRoundANoisyHeadAreUncrossedInTheirFiles)
{
    auto head = corpus::sphere(88.0, 200, 400);
    corpus::addScanNoise(head, 0.1, 0.05, 5u);
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(head);
    locator->BuildLocator();
    const LidLockServices services = tools::shellfeatures::lidLockVolumeServices();
    const double degree = std::acos(-1.0) / 180.0;
    int fitted = 0;
    for (int i = 0; i < 24; ++i) {
        const double elevation = (-30.0 + 5.0 * (i % 12)) * degree;
        const double azimuth = (17.0 + 23.0 * i) * degree;
        const tools::shellfeatures::LidPoint seam{88.0 * std::cos(elevation) * std::cos(azimuth),
                                                  88.0 * std::cos(elevation) * std::sin(azimuth),
                                                  88.0 * std::sin(elevation)};
        const tools::shellfeatures::LidPoint acrossSeam{-std::sin(azimuth), std::cos(azimuth), 0.0};
        const LidLockPlan plan = services.build(
            tools::shellfeatures::lidFramePlacement(tools::shellfeatures::lockFrameAt(head, locator, seam, acrossSeam)),
            head, locator);
        if (!plan.ok) {
            continue;
        }
        ++fitted;
        const vtkSmartPointer<vtkPolyData> lock = lockPartsSolid(plan.parts);
        ASSERT_NE(lock, nullptr) << "place " << i;
        vtkSmartPointer<vtkPolyData> stored;
        const test::StlSolidCounts file = test::writtenAsStlAndReadBack(lock, stored);
        EXPECT_EQ(file.openEdges + file.nonManifoldEdges + file.wronglyWoundEdges, 0)
            << "place " << i << ": " << file.text();
        EXPECT_EQ(file.pieces, kLockPrintedParts) << "place " << i << ": " << file.text();
        EXPECT_EQ(mesh::detectSelfIntersections(stored, {}).intersectingPairs, 0) << "place " << i;
    }
    EXPECT_GE(fitted, 20);
}
