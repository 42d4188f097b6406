/*
 * Runs computeMould on a cylinder and compares the deformed, trimmed result with values that
 * follow from its radius. Two surfaces come back: the full one keeps the scan's points in their
 * order, so the pad case can compare them index by index, while the trimmed one is cut at the trim
 * lines and the opening. Trim heights are also checked on their own, without a surface. Failures
 * are told apart by their error key, and the scan must stay unmodified because callers keep using
 * it.
 */
#include "torso/design/MouldJob.h"

#include "BracePhantoms.h"
#include "torso/design/UnrolledTorso.h"

#include <gtest/gtest.h>

#include <vtkDataArray.h>
#include <vtkPointData.h>

#include <cmath>

using namespace fendral::scoliosis;
using namespace fendral::scoliosis::phantom;

namespace {

// Landmarks are passed by value with a default, so one case can invalidate its own copy. The scan
// may be null, which the failure case relies on.
MouldResult mouldOf(vtkPolyData* scan, const BraceDesign& design, TorsoLandmarks landmarks = cylinderLandmarks())
{
    return computeMould(scan, landmarks, rightThoracicAnalysis(), design, straightAxis(), nullptr);
}

// Distance from the z axis, equal to the radius because the cylinder is centred on x = y = 0.
double radialDistance(vtkPolyData* s, vtkIdType i)
{
    double p[3];
    s->GetPoint(i, p);
    return std::hypot(p[0], p[1]);
}

TEST(MouldJob, WithoutPadsTheTrimmedCylinderStaysOnTheCylinder)
{
    const auto scan = cylinder();
    const MouldResult m = mouldOf(scan, neutralDesign());
    ASSERT_TRUE(m.ok()) << m.error;
    vtkPolyData* s = m.surface;
    double bounds[6];
    s->GetBounds(bounds);
    // Bounds 4 and 5 are the lowest and highest z. They meet the trim heights to 1e-9, so the
    // surface is cut at the line rather than at the nearest row of points.
    EXPECT_NEAR(bounds[4], -30, 1e-9);
    EXPECT_NEAR(bounds[5], 400, 1e-9);
    for (vtkIdType i = 0; i < s->GetNumberOfPoints(); ++i)
        ASSERT_NEAR(radialDistance(s, i), kRadius, 1e-6) << "point " << i;
    EXPECT_EQ(m.deepestPressure, 0.0);
    EXPECT_EQ(m.widestRelief, 0.0);
    // The full surface has as many points as the scan: trimming must not reach it.
    EXPECT_EQ(m.fullSurface->GetNumberOfPoints(), scan->GetNumberOfPoints());
    // The keep array serves the trimming and must be gone from both results, with the deviation
    // left as the active scalars.
    EXPECT_FALSE(m.surface->GetPointData()->GetArray(kKeepArray));
    EXPECT_FALSE(m.fullSurface->GetPointData()->GetArray(kKeepArray));
    EXPECT_STREQ(m.surface->GetPointData()->GetScalars()->GetName(), kDeviationArray);
    EXPECT_STREQ(m.fullSurface->GetPointData()->GetScalars()->GetName(), kDeviationArray);
}

TEST(MouldJob, APressurePadMovesItsPlateauExactlyTenMillimetresIn)
{
    const auto scan = cylinder();
    BraceDesign design = neutralDesign();
    BracePad p;
    p.anchor = 8;
    p.level = 8;
    p.angle = 0;
    p.width = 100;
    p.height = 100;
    p.depth = -10;
    p.plateau = 0.9;
    p.tilt = 0;
    design.pads = {p};
    const MouldResult m = mouldOf(scan, design);
    ASSERT_TRUE(m.ok()) << m.error;
    // The pad has no offset set here, so its centre lies at the landmark height of level 8.
    const double centre = TorsoLandmarks::levelPoint(m.landmarks, 8)[2];
    vtkDataArray* clearance = m.fullSurface->GetPointData()->GetArray(kClearanceArray);
    vtkDataArray* deviation = m.fullSurface->GetPointData()->GetArray(kDeviationArray);
    vtkDataArray* index = m.fullSurface->GetPointData()->GetArray(kPadIndexArray);
    int plateau = 0;
    // Index i means the same point in the scan and in the full surface; this comparison breaks if
    // the job ever reorders or merges points.
    for (vtkIdType i = 0; i < scan->GetNumberOfPoints(); ++i) {
        double s[3], b[3];
        scan->GetPoint(i, s);
        m.fullSurface->GetPoint(i, b);
        const double angle = std::atan2(s[1], s[0]) * 180 / kPi;
        // Outside the plateau the depth fades out, so the clearance may be anything from -10
        // upwards, but not deeper.
        if (BracePad::ellipseDistance(p, centre, angle, s[2], kRadius) > 0.9) {
            ASSERT_GE(clearance->GetComponent(i, 0), -10.0);
            continue;
        }
        ++plateau;
        ASSERT_EQ(clearance->GetComponent(i, 0), -10.0);
        ASSERT_EQ(index->GetComponent(i, 0), 0.0);
        // The total shift is 10 and the radius shrinks by 10 as well; together they show that the
        // point moved straight inwards, with no sideways part.
        ASSERT_NEAR(
            std::sqrt((b[0] - s[0]) * (b[0] - s[0]) + (b[1] - s[1]) * (b[1] - s[1]) + (b[2] - s[2]) * (b[2] - s[2])),
            10.0, 1e-9);
        ASSERT_NEAR(std::hypot(b[0], b[1]), kRadius - 10.0, 1e-6);
        ASSERT_NEAR(deviation->GetComponent(i, 0), -10.0, 1e-5);
    }
    // Guards against a pad that misses the points, in which case the checks in the loop would not
    // have run.
    EXPECT_GT(plateau, 100);
    // The summary is a positive depth, although the displacement itself is negative.
    EXPECT_NEAR(m.deepestPressure, 10.0, 1e-5);
    EXPECT_EQ(m.widestRelief, 0.0);
}

TEST(MouldJob, FlareIsClampedTo45DegreesAndNeedsABand)
{
    const auto scan = cylinder();
    struct Case {
        // At 45 degrees a band of 20 widens the radius by 10, half the band, and 60 degrees must
        // give the same 10. An angle of 0 or a band of 0 leaves the radius as it was.
        double flare, band, widest;
    } cases[] = {{60, 20, kRadius + 10}, {45, 20, kRadius + 10}, {0, 20, kRadius}, {30, 0, kRadius}};
    for (const Case& c : cases) {
        BraceDesign design = neutralDesign();
        design.trim.flare = c.flare;
        design.trim.flareBand = c.band;
        const MouldResult m = mouldOf(scan, design);
        ASSERT_TRUE(m.ok());
        double widest = 0;
        for (vtkIdType i = 0; i < m.surface->GetNumberOfPoints(); ++i)
            widest = std::max(widest, radialDistance(m.surface, i));
        EXPECT_NEAR(widest, c.widest, 1e-6) << "flare " << c.flare << " band " << c.band;
    }
}

TEST(MouldJob, TrimHeightsFallBackAndKeepABandOfSixtyMillimetres)
{
    TorsoLandmarks l = cylinderLandmarks();
    const BraceTrim trim;
    const TrimHeights base = baseTrimHeights(l, trim);
    EXPECT_EQ(base.upper, (std::array<double, 8>{400, 400, 400, 400, 400, 400, 400, 400}));
    EXPECT_EQ(base.lower, (std::array<double, 8>{-30, -30, -30, -30, -30, -30, -30, -30}));

    // A landmark at the origin counts as missing, so the front and back heights fall back to u,
    // the mean of the two sides.
    l.xiphoid = {0, 0, 0};
    l.scapulaLeft = l.scapulaRight = {0, 0, 0};
    l.axillaRight[2] = 445; // upper right 420, left 400, u = 410
    const TrimHeights missing = baseTrimHeights(l, trim);
    EXPECT_EQ(missing.upper[2], 410 - 20.0);
    EXPECT_EQ(missing.upper[6], 410 - 10.0);
    // A diagonal entry is the mean of its neighbours: right 420 and front 390 give 405.
    EXPECT_EQ(missing.upper[1], (420 + 390) / 2.0);
    // One scapula is enough to replace the fallback: 405 - 15 = 390 instead of 400.
    l.scapulaRight = {60, -104, 405};
    EXPECT_EQ(baseTrimHeights(l, trim).upper[6], 405 - 15.0);

    BraceTrim squeezed;
    squeezed.upperOffsets[3] = -400; // left-front upper 0, lower (-30 + -70) / 2
    squeezed.trochanterExtLeft = true;
    const TrimHeights narrow = trimHeights(cylinderLandmarks(), squeezed);
    // Upper 0 and lower -50 leave 50, less than the 60 required. The band is opened evenly about
    // its middle at -25, giving 5 and -55.
    EXPECT_EQ(narrow.upper[3], -25 + 30.0);
    EXPECT_EQ(narrow.lower[3], -25 - 30.0);
    // The left lower line follows the trochanter when extended: -80 + 10.
    EXPECT_EQ(narrow.lower[4], -70.0);
}

TEST(MouldJob, FailuresCarryTheirKeys)
{
    const auto scan = cylinder();
    EXPECT_EQ(mouldOf(nullptr, neutralDesign()).error, "scs_mesh_not_found");
    // A mesh without points is reported under the same key as a null one.
    EXPECT_EQ(mouldOf(vtkSmartPointer<vtkPolyData>::New(), neutralDesign()).error, "scs_mesh_not_found");
    TorsoLandmarks invalid = cylinderLandmarks();
    invalid.valid = false;
    EXPECT_EQ(mouldOf(scan, neutralDesign(), invalid).error, "scs_design_needs_analysis");

    // Margins that put the whole surface outside the band.
    BraceDesign outside = neutralDesign();
    // Both lines move up by the same 1000, so the band keeps its height and simply lies above the
    // cylinder.
    outside.trim.lowerOffsets.fill(1000);
    outside.trim.upperOffsets.fill(1000);
    const MouldResult empty = mouldOf(scan, outside);
    EXPECT_EQ(empty.error, "scs_trim_empty");
    // The trimmed surface is dropped but the full one is kept, so a caller must test ok() and not
    // just look for any surface.
    EXPECT_FALSE(empty.surface);
    EXPECT_TRUE(empty.fullSurface);
    EXPECT_FALSE(empty.ok());
}

TEST(MouldJob, AnOpeningCutsTheGapAndTheScanIsNeverWritten)
{
    const auto scan = cylinder();
    // VTK raises this time whenever the data is marked as modified, so an equal value afterwards
    // shows that the job worked on a copy.
    const vtkMTimeType before = scan->GetMTime();
    BraceDesign design = neutralDesign();
    design.opening.type = 1;
    design.opening.gap = 40;
    const MouldResult m = mouldOf(scan, design);
    ASSERT_TRUE(m.ok());
    for (vtkIdType i = 0; i < m.surface->GetNumberOfPoints(); ++i) {
        double p[3];
        m.surface->GetPoint(i, p);
        // The distance is negative inside the gap. A hundredth of a millimetre is allowed for
        // points lying on the cut edge itself.
        ASSERT_GE(BraceOpening::edgeDistance(design.opening, std::atan2(p[1], p[0]) * 180 / kPi, kRadius), -1e-2);
    }
    EXPECT_EQ(scan->GetMTime(), before);
    EXPECT_EQ(BraceOpening::centerAngleDeg(design.opening), 90.0);
    design.opening.type = 2;
    design.opening.angleOffset = 100;
    EXPECT_EQ(BraceOpening::centerAngleDeg(design.opening), 170.0);
}

} // namespace
