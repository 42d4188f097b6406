#include "geometry/shellfeatures/AutoHingeLine.h"

#include "tools/shellfeatures/hinge/HingeTestMeshes.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>

#include <cmath>

using namespace fendral;
using namespace fendral::geometry::shellfeatures;

namespace {

vtkSmartPointer<vtkPolyData> autoLineSphere(double radius, double cx)
{
    auto source = vtkSmartPointer<vtkSphereSource>::New();
    source->SetRadius(radius);
    source->SetCenter(cx, 0.0, 0.0);
    source->SetThetaResolution(32);
    source->SetPhiResolution(24);
    source->Update();
    return source->GetOutput();
}

double autoLineSpanXY(const AutoHingeLine& line)
{
    return std::hypot(line.end[0] - line.start[0], line.end[1] - line.start[1]);
}

} // namespace

TEST(AutoHingeLine, CentresTheLineOnTheEarArchHalfWayToTheTopEdge)
{
    const auto band = test::hingeBand();
    for (bool right : {true, false}) {
        SCOPED_TRACE(right ? "right" : "left");
        const AutoHingeLine line = computeAutoHingeLine(band, right, 0.0, true, 32.0, 0.0, 0.0);
        ASSERT_TRUE(line.ok);
        EXPECT_EQ(line.statusKey, "hsd_hinge_status_line_ready");
        EXPECT_NEAR(line.archTopZ, 35.0, 0.6);
        // Horizontal section half way between the arch (35) and the top edge (70).
        EXPECT_NEAR(line.start[2], 52.5, 0.6);
        EXPECT_NEAR(line.end[2], 52.5, 0.6);
        EXPECT_LT(line.start[1], line.end[1]);
        EXPECT_NEAR(line.start[1], -16.0, 1.5);
        EXPECT_NEAR(line.end[1], 16.0, 1.5);
        EXPECT_GT((right ? 1.0 : -1.0) * line.start[0], 50.0);
        EXPECT_GT((right ? 1.0 : -1.0) * line.end[0], 50.0);
    }
}

TEST(AutoHingeLine, ShiftMovesAndTiltTurnsTheLine)
{
    const auto band = test::hingeBand();
    const AutoHingeLine shifted = computeAutoHingeLine(band, true, 0.0, true, 32.0, 10.0, 0.0);
    ASSERT_TRUE(shifted.ok);
    EXPECT_NEAR(0.5 * (shifted.start[1] + shifted.end[1]), 10.0, 1.5);

    const double angle = 20.0 * 3.14159265358979323846 / 180.0;
    const AutoHingeLine tilted = computeAutoHingeLine(band, true, 0.0, true, 32.0, 0.0, 20.0);
    ASSERT_TRUE(tilted.ok);
    for (const auto& p : {tilted.start, tilted.end}) {
        // On the plane through (., 0, 52.5) with normal (0, -sin a, cos a).
        EXPECT_NEAR(-p[1] * std::sin(angle) + (p[2] - 52.5) * std::cos(angle), 0.0, 0.6);
    }
    // The length is measured along the tilted section direction (0, cos a, sin a).
    const double along =
        (tilted.end[1] - tilted.start[1]) * std::cos(angle) + (tilted.end[2] - tilted.start[2]) * std::sin(angle);
    EXPECT_NEAR(along, 32.0, 2.0);
    EXPECT_GT(tilted.end[2], tilted.start[2] + 5.0);
}

TEST(AutoHingeLine, EarLandmarkSetsTheSearchWindowAndItsAbsenceUsesTheMeshCentre)
{
    const auto band = test::hingeBand();
    // A landmark far off the band leaves no rim point in the window.
    EXPECT_EQ(computeAutoHingeLine(band, true, 500.0, true, 32.0, 0.0, 0.0).statusKey, "hsd_hinge_status_auto_failed");
    // Without a landmark its y is ignored and the middle of the y extent (0 here) is used.
    const AutoHingeLine line = computeAutoHingeLine(band, true, 500.0, false, 32.0, 0.0, 0.0);
    ASSERT_TRUE(line.ok);
    EXPECT_NEAR(0.5 * (line.start[1] + line.end[1]), 0.0, 1.5);
}

TEST(AutoHingeLine, RefusesWhatIsNotABandWithRoom)
{
    test::HingeBandShape lowTop;
    lowTop.topZ = 40.0; // 5 mm above the arch
    test::HingeBandShape tinyBottom;
    tinyBottom.around = 7; // a seven-point bottom edge is no loop
    tinyBottom.rows = 30;
    auto fewPoints = vtkSmartPointer<vtkPolyData>::New();
    fewPoints->DeepCopy(autoLineSphere(50.0, 0.0));
    const struct {
        const char* name;
        vtkSmartPointer<vtkPolyData> mesh;
        double lengthMm;
        const char* key;
    } cases[] = {
        {"null mesh", nullptr, 32.0, "hsd_hinge_status_auto_failed"},
        {"closed sphere", autoLineSphere(80.0, 0.0), 32.0, "hsd_hinge_status_auto_need_band"},
        {"seven-point edges", test::hingeBand(tinyBottom), 32.0, "hsd_hinge_status_auto_need_band"},
        {"no room above the arch", test::hingeBand(lowTop), 32.0, "hsd_hinge_status_auto_no_room"},
        {"points closer than 15 mm", test::hingeBand(), 10.0, "hsd_hinge_status_auto_failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AutoHingeLine line = computeAutoHingeLine(c.mesh, true, 0.0, true, c.lengthMm, 0.0, 0.0);
        EXPECT_FALSE(line.ok);
        EXPECT_EQ(line.statusKey, c.key);
        EXPECT_EQ(line.start, (std::array<double, 3>{0.0, 0.0, 0.0}));
        EXPECT_EQ(line.archTopZ, 0.0);
    }
}

TEST(AutoHingeLine, SectionShorterThanTheLengthEndsAtItsNearestPoints)
{
    // Asking for more than the side section offers clamps both ends to the section's extremes
    // on that side, still far enough apart to be a line.
    const AutoHingeLine line = computeAutoHingeLine(test::hingeBand(), true, 0.0, true, 400.0, 0.0, 0.0);
    ASSERT_TRUE(line.ok);
    EXPECT_GT(autoLineSpanXY(line), 100.0);
}

TEST(AutoHingeLine, ScanLikeBandWithNoiseSmallHolesAndAStrayShellStillFindsTheLine)
{
    test::HingeBandShape scan;
    scan.noiseMm = 0.3;
    scan.holeEvery = 97;
    vtkNew<vtkAppendPolyData> append;
    append->AddInputData(test::hingeBand(scan));
    append->AddInputData(autoLineSphere(5.0, 0.0)); // a closed fragment inside the band
    append->Update();
    const auto clean = computeAutoHingeLine(test::hingeBand(), true, 0.0, true, 32.0, 0.0, 0.0);
    const auto scanned = computeAutoHingeLine(append->GetOutput(), true, 0.0, true, 32.0, 0.0, 0.0);
    ASSERT_TRUE(clean.ok);
    ASSERT_TRUE(scanned.ok);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(scanned.start[k], clean.start[k], 2.0);
        EXPECT_NEAR(scanned.end[k], clean.end[k], 2.0);
    }
    EXPECT_EQ(rimLoops(append->GetOutput()).size(), 2u); // the small holes stay below 8 points
}
