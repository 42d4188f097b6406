#include "geometry/helmet/DonningCheck.h"

#include "HelmetShellSolids.h"
#include "ScanCorpus.h"
#include "geometry/helmet/ShellMeasurement.h"
#include "geometry/helmet/ShellTopology.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <functional>

using namespace fendral;
using namespace fendral::tools::helmet;
using namespace fendral::tools::helmet::validation;

namespace {

constexpr double kDonningPi = 3.14159265358979323846;

SliceContour donningSquare(bool counterClockwise)
{
    SliceContour square;
    square.points = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}};
    if (!counterClockwise) {
        std::reverse(square.points.begin(), square.points.end());
    }
    square.closed = true;
    return square;
}

// An open tube of the given radius around z from 0 to height, closed at the top by a fan,
// split by a vertical slit of chord slitWidth (centred on +x) from the bottom rim up to
// slitTop; rows every 1.3 mm so no cutting level meets a row. Its boundary is the bottom rim
// and the two slit edges, so the rim's median height is 0.
vtkSmartPointer<vtkPolyData> donningSlitTube(double radius, double height, double slitTop, double slitWidth,
                                             int columns)
{
    const double rowStep = 1.3;
    const int rows = static_cast<int>(height / rowStep);
    const double slitHalfAngle = std::asin(slitWidth / 2.0 / radius);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    std::vector<std::vector<vtkIdType>> rowIds(static_cast<std::size_t>(rows) + 1);
    for (int i = 0; i <= rows; ++i) {
        const double z = i * rowStep;
        const bool split = z <= slitTop;
        auto& ids = rowIds[static_cast<std::size_t>(i)];
        for (int j = 0; j <= columns; ++j) {
            if (!split && j == columns) {
                ids.push_back(ids.front());
                continue;
            }
            double x = 0.0;
            double y = 0.0;
            if (split && j == 0) {
                x = std::sqrt(radius * radius - slitWidth * slitWidth / 4.0);
                y = slitWidth / 2.0;
            } else if (split && j == columns) {
                x = std::sqrt(radius * radius - slitWidth * slitWidth / 4.0);
                y = -slitWidth / 2.0;
            } else {
                const double start = split ? slitHalfAngle : 0.0;
                const double angle = start + (2.0 * kDonningPi - 2.0 * start) * j / columns;
                x = radius * std::cos(angle);
                y = radius * std::sin(angle);
            }
            ids.push_back(points->InsertNextPoint(x, y, z));
        }
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int i = 0; i < rows; ++i) {
        const auto& low = rowIds[static_cast<std::size_t>(i)];
        const auto& high = rowIds[static_cast<std::size_t>(i) + 1];
        for (int j = 0; j < columns; ++j) {
            const vtkIdType a[3] = {low[j], low[j + 1], high[j + 1]};
            const vtkIdType b[3] = {low[j], high[j + 1], high[j]};
            polys->InsertNextCell(3, a);
            polys->InsertNextCell(3, b);
        }
    }
    const vtkIdType apex = points->InsertNextPoint(0.0, 0.0, rows * rowStep);
    const auto& top = rowIds.back();
    for (int j = 0; j < columns; ++j) {
        const vtkIdType fan[3] = {top[j], top[j + 1], apex};
        polys->InsertNextCell(3, fan);
    }
    auto tube = vtkSmartPointer<vtkPolyData>::New();
    tube->SetPoints(points);
    tube->SetPolys(polys);
    return tube;
}

vtkSmartPointer<vtkPolyData> donningHead(double radius, double centreZ)
{
    return test::translatedInPlace(corpus::sphere(radius, 90, 180), 0.0, 0.0, centreZ);
}

} // namespace

TEST(DonningContours, WindingTestCountsBothOrientationsAndRejectsOutsidePoints)
{
    struct Case {
        bool counterClockwise;
        double x;
        double y;
        bool inside;
    };
    const Case cases[] = {{true, 5, 5, true},    {false, 5, 5, true},  {true, 15, 5, false},
                          {false, -1, 5, false}, {true, 5, 12, false}, {true, 9.99, 0.01, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.counterClockwise << " (" << c.x << ", " << c.y << ")");
        EXPECT_EQ(contourContainsPoint(donningSquare(c.counterClockwise), c.x, c.y), c.inside);
    }
}

TEST(DonningContours, SliceOfAThickDomeGivesTwoClosedRings)
{
    auto dome = test::thickDomeShell(100.0, 4.0, 90.0, 60, 240);
    const auto contours = sliceContoursAtHeight(dome, 50.3);
    ASSERT_EQ(contours.size(), 2u);
    std::vector<double> radii;
    for (const SliceContour& contour : contours) {
        EXPECT_TRUE(contour.closed);
        ASSERT_GT(contour.points.size(), 100u);
        EXPECT_EQ(contour.points.front(), contour.points.back());
        EXPECT_TRUE(contourContainsPoint(contour, 0.0, 0.0));
        double mean = 0.0;
        for (const auto& p : contour.points) {
            EXPECT_NEAR(p[2], 50.3, 1e-9);
            mean += std::hypot(p[0], p[1]) / contour.points.size();
        }
        radii.push_back(mean);
    }
    std::sort(radii.begin(), radii.end());
    EXPECT_NEAR(radii[0], std::sqrt(100.0 * 100.0 - 50.3 * 50.3), 0.3);
    EXPECT_NEAR(radii[1], std::sqrt(104.0 * 104.0 - 50.3 * 50.3), 0.3);
    EXPECT_TRUE(sliceContoursAtHeight(dome, 200.0).empty());
}

TEST(OpeningDonning, OpeningWideEnoughNeedsNoLevelScan)
{
    // The rim at the equator: the opening 3 mm up is the inner ring, wider than the head.
    auto dome = test::thickDomeShell(100.0, 4.0, 90.0, 60, 240);
    const RailShellMeasurement m = measureRailShell(dome, donningHead(95.0, 0.0), {});
    ASSERT_TRUE(m.measured);
    EXPECT_TRUE(m.checks.donningChecked);
    EXPECT_DOUBLE_EQ(m.checks.donningUndercutMm, 0.0);
    EXPECT_EQ(m.checks.closedRingLevels, 0);
    EXPECT_FALSE(m.checks.donningOk);
}

TEST(OpeningDonning, OpeningUpToThreeMillimetresNarrowerThanTheHeadIsNoUndercut)
{
    // A head of 360 points on a circle at z = 10 against the opening 3 mm above the rim of a
    // dome whose rim is at z = 0: levels 3, 6 and 9 are scanned when there is an undercut.
    auto dome = test::thickDomeShell(100.0, 4.0, 90.0, 60, 240);
    double openingWidth = 1e9;
    for (const SliceContour& contour : sliceContoursAtHeight(dome, 3.0)) {
        double low = 1e9;
        double high = -1e9;
        for (const auto& p : contour.points) {
            low = std::min(low, p[0]);
            high = std::max(high, p[0]);
        }
        openingWidth = std::min(openingWidth, high - low);
    }
    ASSERT_NEAR(openingWidth, 2.0 * std::sqrt(100.0 * 100.0 - 9.0), 0.05);

    struct Case {
        double widthOverOpening;
        double undercut;
        int ringLevels;
    };
    for (const Case& c : {Case{2.8, 0.0, 0}, Case{4.0, 1.0, 3}}) {
        SCOPED_TRACE(testing::Message() << "head wider by " << c.widthOverOpening);
        const double radius = (openingWidth + c.widthOverOpening) / 2.0;
        auto points = vtkSmartPointer<vtkPoints>::New();
        points->SetDataTypeToDouble();
        for (int k = 0; k < 360; ++k) {
            const double angle = 2.0 * kDonningPi * k / 360;
            points->InsertNextPoint(radius * std::cos(angle), radius * std::sin(angle), 10.0);
        }
        auto head = vtkSmartPointer<vtkPolyData>::New();
        head->SetPoints(points);
        const RailShellMeasurement m = measureRailShell(dome, head, {});
        ASSERT_TRUE(m.checks.donningChecked);
        EXPECT_NEAR(m.checks.donningUndercutMm, c.undercut, 1e-4);
        EXPECT_EQ(m.checks.closedRingLevels, c.ringLevels);
        EXPECT_FALSE(m.checks.donningOk);
    }
}

TEST(OpeningDonning, UnsplitShellWithUndercutEncirclesTheHeadAtEveryLevel)
{
    // Rim 28 degrees below the equator: the opening (inner radius 100 at z0) is narrower
    // than the head's equator.
    auto dome = test::thickDomeShell(100.0, 4.0, 118.0, 60, 240);
    const double z0 = dome->GetBounds()[4] + 3.0;
    const double headTop = 95.0;
    const RailShellMeasurement m = measureRailShell(dome, donningHead(95.0, 0.0), {});
    ASSERT_TRUE(m.measured);
    EXPECT_TRUE(m.checks.donningChecked);
    const double openingWidth = 2.0 * std::sqrt(100.0 * 100.0 - z0 * z0);
    EXPECT_NEAR(m.checks.donningUndercutMm, 190.0 - openingWidth - 3.0, 0.3);
    const int levels = static_cast<int>(std::floor((headTop - z0) / 3.0)) + 1;
    EXPECT_EQ(m.checks.closedRingLevels, levels);
    EXPECT_FALSE(m.checks.donningOk);
}

TEST(OpeningDonning, SplitShellWithUndercutHasNoRingAroundTheHead)
{
    auto dome = test::thickDomeShell(100.0, 4.0, 118.0, 60, 240);
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(test::closedPartBeyondPlaneY(dome, 1.5, 1.0));
    append->AddInputData(test::closedPartBeyondPlaneY(dome, -1.5, -1.0));
    append->Update();
    const RailShellMeasurement m = measureRailShell(append->GetOutput(), donningHead(95.0, 0.0), {});
    ASSERT_TRUE(m.measured);
    ASSERT_TRUE(m.checks.watertight);
    EXPECT_EQ(m.checks.mainPartCount, 2);
    EXPECT_TRUE(m.checks.donningChecked);
    // No ring goes round the head at any level: nothing to pass the head through, so no
    // undercut (never the head's whole width).
    EXPECT_DOUBLE_EQ(m.checks.donningUndercutMm, 0.0);
    EXPECT_EQ(m.checks.closedRingLevels, 0);
    EXPECT_TRUE(m.checks.donningOk);
}

TEST(DonningUndercut, SlitNarrowerThanThreeMillimetresCountsAsClosed)
{
    // Head of radius 70 centred 20 mm above the rim of a radius-60 tube: undercut 17 mm, the
    // widest 2 mm band of the head at 20-22 mm, so levels 2, 5, ..., 20 are cut.
    struct Case {
        double slit;
        bool verified;
    };
    for (const Case& c : {Case{2.9, false}, Case{3.0, true}, Case{8.0, true}}) {
        SCOPED_TRACE(testing::Message() << "slit " << c.slit);
        auto tube = donningSlitTube(60.0, 60.0, 40.0, c.slit, 120);
        const DonningAssessment a = assessDonningUndercut(donningHead(70.0, 20.0), tube, 3.0);
        ASSERT_TRUE(a.assessed);
        EXPECT_NEAR(a.openingWidthXMm, 120.0, 0.3);
        EXPECT_NEAR(a.headWidthXMm, 140.0, 0.1);
        EXPECT_NEAR(a.undercutMm, 17.0, 0.3);
        EXPECT_NEAR(a.narrowestSlitMm, c.slit, 1e-6);
        EXPECT_EQ(a.openingVerified, c.verified);
        EXPECT_EQ(a.needsCut, !c.verified);
        EXPECT_EQ(a.closedRingLevels, c.verified ? 0 : 7);
    }
}

TEST(DonningUndercut, UnsplitRimCountsEveryLevelUpToTheWidestHeadBand)
{
    // The slit ends at 10 mm: levels 2, 5 and 8 are open, 11 to 20 closed rings.
    auto tube = donningSlitTube(60.0, 60.0, 10.0, 8.0, 120);
    const DonningAssessment a = assessDonningUndercut(donningHead(70.0, 20.0), tube, 3.0);
    ASSERT_TRUE(a.assessed);
    EXPECT_EQ(a.closedRingLevels, 4);
    EXPECT_DOUBLE_EQ(a.narrowestSlitMm, 0.0);
    EXPECT_TRUE(a.needsCut);
    EXPECT_FALSE(a.openingVerified);
}

TEST(DonningUndercut, StopsEarlyWithoutAnUndercutRimOrHeadAboveTheRim)
{
    auto tube = donningSlitTube(60.0, 60.0, 40.0, 8.0, 120);

    const DonningAssessment noUndercut = assessDonningUndercut(donningHead(55.0, 20.0), tube, 3.0);
    EXPECT_TRUE(noUndercut.assessed);
    EXPECT_DOUBLE_EQ(noUndercut.undercutMm, 0.0);
    EXPECT_DOUBLE_EQ(noUndercut.narrowestSlitMm, 0.0);
    EXPECT_FALSE(noUndercut.needsCut);
    EXPECT_FALSE(noUndercut.openingVerified);

    const DonningAssessment closedRim = assessDonningUndercut(donningHead(70.0, 20.0), corpus::sphere(60, 20, 40), 3.0);
    EXPECT_FALSE(closedRim.assessed);
    EXPECT_DOUBLE_EQ(closedRim.openingWidthXMm, 0.0);

    const DonningAssessment headBelow = assessDonningUndercut(donningHead(50.0, -80.0), tube, 3.0);
    EXPECT_FALSE(headBelow.assessed);
    EXPECT_NEAR(headBelow.openingWidthXMm, 120.0, 0.3);
    EXPECT_DOUBLE_EQ(headBelow.headWidthXMm, 0.0);

    EXPECT_FALSE(assessDonningUndercut(nullptr, tube, 3.0).assessed);
    EXPECT_FALSE(assessDonningUndercut(donningHead(70.0, 20.0), nullptr, 3.0).assessed);
}

TEST(OpeningDonning, ShellClosedAboveAnOpeningLevelWithoutRingBlocksDonning)
{
    // A half dome reaching low (its opening level holds no ring around the head) under a
    // whole dome that closes above the equator: the head meets closed rings on its way in.
    auto lowDome = test::thickDomeShell(100.0, 4.0, 118.0, 60, 240);
    auto capDome = test::thickDomeShell(100.0, 4.0, 60.0, 40, 240);
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(test::closedPartBeyondPlaneY(lowDome, 1.5, 1.0));
    append->AddInputData(capDome);
    append->Update();
    vtkPolyData* shell = append->GetOutput();
    const double z0 = shell->GetBounds()[4] + 3.0;
    bool ringAtOpening = false;
    for (const SliceContour& contour : sliceContoursAtHeight(shell, z0))
        ringAtOpening = ringAtOpening || (contour.closed && contourContainsPoint(contour, 0.0, 0.0));
    ASSERT_FALSE(ringAtOpening);

    const RailShellMeasurement m = measureRailShell(shell, donningHead(95.0, 0.0), {});
    ASSERT_TRUE(m.measured);
    EXPECT_TRUE(m.checks.donningChecked);
    EXPECT_GT(m.checks.closedRingLevels, 0);
    EXPECT_FALSE(m.checks.donningOk);
    EXPECT_GT(m.checks.donningUndercutMm, 0.0);
}

namespace {

// A tube of radius 100 around z from -60 to 130 in rows of 1.3 mm (no cutting level meets a
// row) and 240 columns, without the quads `removed` names: a wall with openings cut through it.
vtkSmartPointer<vtkPolyData> donningTubeWithout(const std::function<bool(int row, int column)>& removed)
{
    const double radius = 100.0;
    const double low = -60.0;
    const int rows = 146;
    const int columns = 240;
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (int i = 0; i <= rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            const double angle = 2.0 * kDonningPi * j / columns;
            points->InsertNextPoint(radius * std::cos(angle), radius * std::sin(angle), low + 1.3 * i);
        }
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            if (removed(i, j)) {
                continue;
            }
            const vtkIdType a = i * columns + j;
            const vtkIdType b = i * columns + (j + 1) % columns;
            const vtkIdType c = a + columns;
            const vtkIdType d = b + columns;
            const vtkIdType first[3] = {a, b, d};
            const vtkIdType second[3] = {a, d, c};
            polys->InsertNextCell(3, first);
            polys->InsertNextCell(3, second);
        }
    }
    auto tube = vtkSmartPointer<vtkPolyData>::New();
    tube->SetPoints(points);
    tube->SetPolys(polys);
    return tube;
}

} // namespace

// A head wider than the opening passes only if the wall can spread. Vents staggered so that
// every horizontal cut meets one break each cut's ring, yet the wall between them still goes
// round the head; a slit from the rim to the top lets it spread; a whole wall does not.
TEST(OpeningDonning, VentsThatBreakEveryCutStillLeaveTheWallRoundTheHead)
{
    struct Case {
        const char* what;
        std::function<bool(int, int)> removed;
        bool slicesRing;
        bool spreads;
    };
    const Case cases[] = {
        {"staggered vents", [](int row, int column) { return column == (row * 37) % 240; }, false, false},
        {"slit from the rim up", [](int, int column) { return column == 0; }, false, true},
        {"whole wall", [](int, int) { return false; }, true, false},
    };
    const auto head = donningHead(110.0, 0.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OrientedShellMesh oriented;
        oriented.mesh = donningTubeWithout(c.removed);
        bool anyRing = false;
        for (double z = -57.0; z <= 110.0; z += 3.0) {
            for (const SliceContour& contour : sliceContoursAtHeight(oriented.mesh, z)) {
                anyRing = anyRing || (contour.closed && contourContainsPoint(contour, 0.0, 0.0));
            }
        }
        ASSERT_EQ(anyRing, c.slicesRing) << "the fixture's cuts";
        ShellCheckFigures checks;
        checkOpeningDonning(oriented, head, checks);
        ASSERT_TRUE(checks.donningChecked);
        // A wall that spreads at every level holds no ring to pass: no undercut.
        EXPECT_EQ(checks.donningUndercutMm > 0.0, !c.spreads) << checks.donningUndercutMm;
        EXPECT_EQ(checks.donningOk, c.spreads);
        EXPECT_EQ(checks.closedRingLevels > 0, !c.spreads);
    }
}
