/*
 * Runs the shell measurement on synthetic domes and spherical heads whose gap, wall and volume are
 * known by arithmetic. The tests build a dome, pass it to measureRailShell with a head and a list
 * of seat boxes, and read flags, wall figures and fit from the one returned record. The expected
 * results come in stages: no surface or no head gives only an error key, an open shell stops after
 * the edge checks, and a closed one goes on to wall, volume and fit. Two tests also call the wall
 * or fit routine directly to compare it with the combined result.
 */
#include "geometry/helmet/ShellMeasurement.h"

#include "HelmetShellSolids.h"
#include "ScanCorpus.h"
#include "geometry/helmet/ShellFit.h"
#include "geometry/helmet/ShellTopology.h"
#include "geometry/helmet/ShellWallThickness.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>
#include <vtkUnstructuredGrid.h>

#include <cmath>

using namespace fendral;
using namespace fendral::tools::helmet;
using namespace fendral::tools::helmet::validation;

namespace {

constexpr double kMeasurePi = 3.14159265358979323846;

// The sphere shares its centre with the dome, so the expected gap is the same in all directions:
// the dome's inner radius less this radius.
vtkSmartPointer<vtkPolyData> measureHead(double radius)
{
    return corpus::sphere(radius, 90, 180);
}

// Uses EXPECT because an ASSERT can only stand in a function returning void. After a failed
// orientation the caller therefore still gets a mesh and carries on with it.
OrientedShellMesh measureOriented(vtkPolyData* shell)
{
    OrientedShellMesh oriented;
    EXPECT_TRUE(orientShellComponents(cleanShellSurface(shell), oriented));
    return oriented;
}

// Only the origin and the extents are set; the box keeps the default directions of its type. Along
// w it is lopsided, 20 mm to one side of the origin and 35 mm to the other.
LidSeatBox measureSeatAt(double x, double y, double z)
{
    LidSeatBox box;
    box.origin = {x, y, z};
    box.halfU = 28.0;
    box.halfV = 11.0;
    box.wMin = -20.0;
    box.wMax = 35.0;
    return box;
}

} // namespace

TEST(RailShellMeasurement, MissingShellOrHeadGivesTheErrorKeyAndNoFigures)
{
    auto dome = test::thickDomeShell(100.0, 4.0, 90.0, 20, 80);
    auto head = measureHead(95.0);
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    // Points and a line but no surface: nothing is left after cleaning.
    auto linesOnly = vtkSmartPointer<vtkPolyData>::New();
    // The dome's point set is shared, not copied, so the surface has real coordinates and only the
    // missing polygons can cause the error.
    linesOnly->SetPoints(dome->GetPoints());
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType line[2] = {0, 1};
    lines->InsertNextCell(2, line);
    linesOnly->SetLines(lines);
    auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();

    struct Case {
        const char* name;
        vtkDataObject* shell;
        vtkPolyData* head;
        const char* key;
    };
    // Each row spoils one input and leaves the other good, so the key shows which of the two was
    // found wanting. The same empty surface gives the mesh key as a shell and the scan key as a
    // head.
    const Case cases[] = {
        {"no shell", nullptr, head, "hel_err_rail_no_mesh"}, {"empty shell", empty, head, "hel_err_rail_no_mesh"},
        {"empty grid", grid, head, "hel_err_rail_no_mesh"},  {"lines only", linesOnly, head, "hel_err_rail_no_mesh"},
        {"no head", dome, nullptr, "hel_err_rail_no_scan"},  {"empty head", dome, empty, "hel_err_rail_no_scan"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RailShellMeasurement m = measureRailShell(c.shell, c.head, {});
        EXPECT_FALSE(m.measured);
        EXPECT_EQ(m.errorKey, c.key);
        EXPECT_FALSE(m.checks.shellBuilt);
        EXPECT_EQ(m.checks.triangleCount, 0);
        EXPECT_TRUE(m.clearanceByPoint.empty());
    }
}

TEST(RailShellMeasurement, ShellWithAHoleIsMeasuredButNotCheckedFurther)
{
    auto dome = test::thickDomeShell(100.0, 4.0, 90.0, 40, 160);
    corpus::HoleLayout layout;
    layout.holeCount = 2;
    const corpus::PunchedHoles punched = corpus::punchHoles(dome, layout, 7);
    const RailShellMeasurement m = measureRailShell(punched.mesh, measureHead(95.0), {});
    EXPECT_TRUE(m.measured);
    EXPECT_TRUE(m.errorKey.empty());
    EXPECT_TRUE(m.checks.shellBuilt);
    EXPECT_FALSE(m.checks.watertight);
    // Compared with the number of holes the helper reports having cut, not with the two that were
    // asked for.
    EXPECT_EQ(m.checks.openEdgeLoops, punched.holes);
    EXPECT_EQ(m.checks.componentCount, 1);
    EXPECT_GT(m.checks.triangleCount, 0);
    EXPECT_EQ(m.partCount, 0);
    // With an open shell these zeros mean "not computed", not a wall of no thickness. A reader of
    // the record has to look at watertight or the sample count before using them, since measured
    // is true here as well.
    EXPECT_EQ(m.wallSampleCount, 0);
    EXPECT_DOUBLE_EQ(m.checks.minWallMm, 0.0);
    EXPECT_DOUBLE_EQ(m.checks.materialVolumeCc, 0.0);
    EXPECT_FALSE(m.fit.valid);
    EXPECT_TRUE(m.clearanceByPoint.empty());
    EXPECT_FALSE(m.checks.donningChecked);
}

TEST(RailShellMeasurement, WallThicknessAndVolumeOfAClosedShell)
{
    struct Case {
        double wall;
        bool ok;
    };
    // The three walls bracket the limit for an acceptable wall: 2.95 mm still passes and 2.5 mm
    // does not. Raising the limit above 2.95 or lowering it below 2.5 breaks one of these rows.
    for (const Case& c : {Case{4.0, true}, Case{2.95, true}, Case{2.5, false}}) {
        SCOPED_TRACE(testing::Message() << "wall " << c.wall);
        auto dome = test::thickDomeShell(100.0, c.wall, 90.0, 60, 240);
        const RailShellMeasurement m = measureRailShell(dome, measureHead(95.0), {});
        ASSERT_TRUE(m.measured);
        EXPECT_TRUE(m.checks.watertight);
        EXPECT_EQ(m.partCount, 1);
        EXPECT_GE(m.wallSampleCount, 100);
        EXPECT_NEAR(m.checks.minWallMm, c.wall, 0.03);
        EXPECT_EQ(m.checks.wallOk, c.ok);
        const double outer = 100.0 + c.wall;
        // Half of a ball shell, in cubic centimetres. For a 4 mm wall: 104 cubed less 100 cubed is
        // 124864, times two thirds of pi is about 261515 cubic mm, or 261.5 cc. The one percent
        // tolerance leaves room for the flat facets.
        const double exact = 2.0 / 3.0 * kMeasurePi * (outer * outer * outer - 1e6) / 1000.0;
        EXPECT_NEAR(m.checks.materialVolumeCc, exact, 0.01 * exact);
        // The volume is measured here but not judged. A false volumeOk therefore says nothing
        // unless volumeChecked is true.
        EXPECT_FALSE(m.checks.volumeChecked);
        EXPECT_FALSE(m.checks.volumeOk);
    }
}

TEST(RailShellMeasurement, LidSeatsCountBoxesNotSamples)
{
    auto dome = test::thickDomeShell(100.0, 4.0, 90.0, 60, 240);
    const OrientedShellMesh oriented = measureOriented(dome);
    // The run without seats is the baseline: its accepted samples are the whole stock that the
    // seat boxes can take from.
    const WallThicknessResult free = measureWallThickness(oriented, {});
    ASSERT_TRUE(free.valid);
    EXPECT_EQ(free.excludedSamples, 0);

    // Two seats on the crown side wall; a third far away from the shell.
    const std::vector<LidSeatBox> seats = {measureSeatAt(0.0, 95.0, 30.0), measureSeatAt(0.0, -95.0, 30.0),
                                           measureSeatAt(500.0, 0.0, 0.0)};
    const WallThicknessResult seated = measureWallThickness(oriented, seats);
    EXPECT_GT(seated.excludedSamples, 2);
    // A seat only moves samples from accepted to excluded. If the sum changed, the boxes would
    // have altered the sampling itself.
    EXPECT_EQ(seated.acceptedSamples + seated.excludedSamples, free.acceptedSamples);

    const RailShellMeasurement m = measureRailShell(dome, measureHead(95.0), seats);
    // The third box touches nothing and still counts among the three, while on its own it gives 0
    // below. The figure is thus neither the number of samples left out nor the number of boxes
    // that hit the wall.
    EXPECT_EQ(m.checks.excludedLockSeats, 3);
    EXPECT_EQ(m.wallSampleCount, seated.acceptedSamples);
    const RailShellMeasurement farOnly = measureRailShell(dome, measureHead(95.0), {measureSeatAt(500.0, 0.0, 0.0)});
    EXPECT_EQ(farOnly.checks.excludedLockSeats, 0);
}

TEST(RailShellMeasurement, FitOfTheHeadInsideTheShell)
{
    // Inner radius 100: a gap, a point 0.1 mm into the wall (inside the noise band), a
    // penetration of 1 mm.
    struct Case {
        double headRadius;
        double minClearance;
        bool penetrates;
    };
    // The expected clearance is 100 less the head radius, and negative inside the wall: 100 - 101
    // = -1. At 100.1 the clearance is reported as -0.1, yet it must not count as a penetration.
    for (const Case& c : {Case{95.0, 5.0, false}, Case{100.1, -0.1, false}, Case{101.0, -1.0, true}}) {
        SCOPED_TRACE(testing::Message() << "head radius " << c.headRadius);
        auto dome = test::thickDomeShell(100.0, 4.0, 90.0, 90, 360);
        auto head = measureHead(c.headRadius);
        const RailShellMeasurement m = measureRailShell(dome, head, {});
        ASSERT_TRUE(m.fit.valid);
        EXPECT_NEAR(m.fit.minClearanceMm, c.minClearance, 0.02);
        // Sphere and dome are concentric, so the median has to agree with the minimum.
        EXPECT_NEAR(m.fit.medianClearanceMm, c.minClearance, 0.02);
        EXPECT_NEAR(m.checks.minClearanceMm, c.minClearance, 0.02);
        EXPECT_EQ(m.checks.noCompression, !c.penetrates);
        // There is one entry for each head point, in the order of the head's points, measured or
        // not. That lets a caller look values up by point id.
        ASSERT_EQ(m.clearanceByPoint.size(), static_cast<std::size_t>(head->GetNumberOfPoints()));
        std::size_t measured = 0;
        for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
            const double z = head->GetPoint(i)[2];
            const double value = m.clearanceByPoint[static_cast<std::size_t>(i)];
            // The dome ends at z = 0 and the box around it is taken 5 mm larger. Points below that
            // must be NaN rather than 0, which would read as contact. Between -5 and 0 either
            // outcome is accepted.
            if (z < -5.0 - 1e-9) {
                EXPECT_TRUE(std::isnan(value)) << "point " << i << " below the shell's box";
            } else if (!std::isnan(value)) {
                ++measured;
            }
        }
        // Guards the loop above, which would also pass if nearly all values were NaN.
        EXPECT_GT(measured, static_cast<std::size_t>(head->GetNumberOfPoints()) / 3);
        if (c.penetrates) {
            EXPECT_GT(m.fit.penetrationCount, 100);
            EXPECT_NEAR(m.fit.maxPenetrationMm, 1.0, 0.02);
            // The bound is a quarter of the half sphere of radius 101, about 16024 of 64095 square
            // mm. It is loose on purpose of scale: it shows that the area covers a broad patch,
            // not a few triangles.
            EXPECT_GT(m.fit.penetrationAreaMm2, 0.25 * 2.0 * kMeasurePi * 101.0 * 101.0);
            ASSERT_EQ(m.fit.issues.size(), 1u);
            EXPECT_EQ(m.fit.issues[0].code, "COLLISION");
            EXPECT_EQ(m.fit.issues[0].severity, 2);
            EXPECT_NEAR(m.fit.issues[0].value, m.fit.maxPenetrationMm, 1e-12);
        } else {
            EXPECT_EQ(m.fit.penetrationCount, 0);
            EXPECT_DOUBLE_EQ(m.fit.maxPenetrationMm, 0.0);
            EXPECT_TRUE(m.fit.issues.empty());
        }
    }
}

TEST(RailShellMeasurement, HeadOutsideTheShellBoxLeavesTheFitInvalid)
{
    auto dome = test::thickDomeShell(100.0, 4.0, 90.0, 40, 160);
    // The head now spans x from 305 to 495, while the dome ends at 104, so no head point lies near
    // the shell.
    auto head = test::translatedInPlace(measureHead(95.0), 400.0, 0.0, 0.0);
    const RailShellMeasurement m = measureRailShell(dome, head, {});
    ASSERT_TRUE(m.measured);
    EXPECT_FALSE(m.fit.valid);
    EXPECT_TRUE(m.clearanceByPoint.empty());
    // With an invalid fit the clearance stays 0 and noCompression stays false, so a head that was
    // never compared does not pass as a good fit.
    EXPECT_DOUBLE_EQ(m.checks.minClearanceMm, 0.0);
    EXPECT_FALSE(m.checks.noCompression);

    // The direct call leaves the caller's vector as it was.
    std::vector<double> kept = {1.0, 2.0};
    EXPECT_FALSE(analyzeShellFit(measureOriented(dome), head, kept).valid);
    EXPECT_EQ(kept, (std::vector<double>{1.0, 2.0}));
}

TEST(RailShellMeasurement, ScanLikeShellAndHeadAwayFromTheOrigin)
{
    // A noisy shell with slivers and needles, a noisy head with small holes, both moved off
    // the origin.
    auto dome = test::thickDomeShell(100.0, 4.0, 118.0, 90, 360);
    corpus::addScanNoise(dome, 0.2, 0.05, 21);
    dome = corpus::withSliversAndNeedles(dome, 40, 22);
    auto head = measureHead(94.0);
    corpus::addScanNoise(head, 0.2, 0.1, 23);
    corpus::HoleLayout layout;
    layout.holeCount = 12;
    layout.pinchCount = 2;
    head = corpus::punchHoles(head, layout, 24).mesh;
    // Both meshes get the same shift, which keeps the nominal gap of 100 - 94 = 6 mm while the
    // coordinates no longer centre on zero.
    test::translatedInPlace(dome, 30.0, -20.0, 40.0);
    test::translatedInPlace(head, 30.0, -20.0, 40.0);

    const RailShellMeasurement m = measureRailShell(dome, head, {});
    ASSERT_TRUE(m.measured);
    EXPECT_TRUE(m.checks.watertight);
    EXPECT_EQ(m.partCount, 1);
    EXPECT_EQ(m.checks.mainPartCount, 1);
    EXPECT_TRUE(m.checks.wallOk);
    EXPECT_NEAR(m.checks.minWallMm, 4.0, 0.25);
    ASSERT_TRUE(m.fit.valid);
    // Noise moves single points, so the minimum gets four times the tolerance of the median.
    EXPECT_NEAR(m.fit.minClearanceMm, 6.0, 0.4);
    EXPECT_NEAR(m.fit.medianClearanceMm, 6.0, 0.1);
    EXPECT_TRUE(m.checks.noCompression);
    EXPECT_TRUE(m.checks.donningChecked);
    // At 118 the dome reaches past its widest level, which 90 does not, and narrows again below
    // the head. Hence there is an undercut and donningOk is false although the gap itself is fine.
    EXPECT_GT(m.checks.donningUndercutMm, 0.0);
    EXPECT_GT(m.checks.closedRingLevels, 0);
    EXPECT_FALSE(m.checks.donningOk);
}

// The measurement on one thread and on many gives the same figures to the last bit: a noisy
// shell with slivers and needles in two bodies (a second small dome beside it) over a noisy,
// holed head that is off-centre, so that it presses into the wall on one side.
TEST(RailShellMeasurement, SameFiguresOnOneThreadAndOnMany)
{
    auto dome = test::thickDomeShell(100.0, 4.0, 118.0, 90, 360);
    corpus::addScanNoise(dome, 0.2, 0.05, 31);
    dome = corpus::withSliversAndNeedles(dome, 40, 32);
    auto beside = test::thickDomeShell(20.0, 3.0, 100.0, 20, 80);
    test::translatedInPlace(beside, 200.0, 0.0, 0.0);
    auto shell = corpus::twoShells(dome, beside);
    auto head = measureHead(97.0);
    corpus::addScanNoise(head, 0.2, 0.1, 33);
    corpus::HoleLayout layout;
    layout.holeCount = 12;
    layout.pinchCount = 2;
    head = corpus::punchHoles(head, layout, 34).mesh;
    // Shifted by 4 mm, the head reaches 97 + 4 = 101 on one side, about 1 mm into the wall, and
    // leaves about 7 mm on the other. Penetrating and free points are thus both compared.
    test::translatedInPlace(head, 4.0, 0.0, 0.0);

    const int before = vtkSMPTools::GetEstimatedNumberOfThreads();
    vtkSMPTools::Initialize(1);
    const RailShellMeasurement one = measureRailShell(shell, head, {});
    vtkSMPTools::Initialize(8);
    const RailShellMeasurement many = measureRailShell(shell, head, {});
    // The thread count is put back before the first ASSERT, since a failing ASSERT leaves the test
    // at once and later tests would run with 8 threads.
    vtkSMPTools::Initialize(before);

    ASSERT_TRUE(one.measured);
    ASSERT_TRUE(one.fit.valid);
    EXPECT_EQ(one.partCount, 2);
    EXPECT_GT(one.fit.penetrationCount, 0) << "the head presses into the wall on one side";
    EXPECT_EQ(many.partCount, one.partCount);
    EXPECT_EQ(many.wallSampleCount, one.wallSampleCount);
    // Exact equality is intended. Floating-point sums depend on the order of addition, so a total
    // gathered in whatever order threads finish would differ in the last bits.
    EXPECT_EQ(many.checks.minWallMm, one.checks.minWallMm);
    EXPECT_EQ(many.checks.materialVolumeCc, one.checks.materialVolumeCc);
    EXPECT_EQ(many.fit.minClearanceMm, one.fit.minClearanceMm);
    EXPECT_EQ(many.fit.medianClearanceMm, one.fit.medianClearanceMm);
    EXPECT_EQ(many.fit.penetrationCount, one.fit.penetrationCount);
    EXPECT_EQ(many.fit.penetrationAreaMm2, one.fit.penetrationAreaMm2);
    ASSERT_EQ(many.fit.issues.size(), one.fit.issues.size());
    for (std::size_t i = 0; i < one.fit.issues.size(); ++i) {
        EXPECT_EQ(many.fit.issues[i].position, one.fit.issues[i].position);
    }
    ASSERT_EQ(many.clearanceByPoint.size(), one.clearanceByPoint.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < one.clearanceByPoint.size(); ++i) {
        const double a = one.clearanceByPoint[i];
        const double b = many.clearanceByPoint[i];
        // NaN is unequal even to itself, so a plain comparison would count each unmeasured point
        // as a difference. A point differs if only one run has NaN, or if both have numbers that
        // are not equal.
        differing += (std::isnan(a) != std::isnan(b) || (!std::isnan(a) && a != b)) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u);
}
