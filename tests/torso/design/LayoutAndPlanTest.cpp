/*
 * Checks where strap slots and ventilation holes land on a brace, how holes give way to pads and
 * embossed text, and how a mould is sized for its block. The layout cases compute a mould from a
 * fixed cylinder and then vary the design handed to layoutBraceFeatures. The cylinder keeps the
 * expected numbers short to derive: arc length is angle times kRadius, and the trim lines stand at
 * -30 and 400. The plan cases also use a plain box with round bounds, so block fit and height
 * range can be read straight from its sides.
 */
#include "BracePhantoms.h"
#include "torso/design/BraceFeatureLayout.h"
#include "torso/design/MouldPlan.h"
#include "torso/design/UnrolledTorso.h"

#include <gtest/gtest.h>

#include <vtkCleanPolyData.h>
#include <vtkCubeSource.h>
#include <vtkMassProperties.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include <cmath>

using namespace fendral::scoliosis;
using namespace fendral::scoliosis::phantom;

namespace {

// Landmarks, analysis and axis are fixed, so the design is the one input that varies between
// calls. The callers assert ok() before they read the surface.
MouldResult cylinderMould(const BraceDesign& design)
{
    return computeMould(cylinder(), cylinderLandmarks(), rightThoracicAnalysis(), design, straightAxis(), nullptr);
}

TEST(StrapLevels, CountIsClampedAndLevelsStandApart)
{
    TorsoLandmarks l = cylinderLandmarks();
    const CurveAnalysis a = rightThoracicAnalysis();
    BraceStraps straps;
    straps.count = 9;
    // A count above five is cut to five rather than rejected.
    EXPECT_EQ(strapLevels(l, a, straps).size(), 5u);
    straps.count = 1;
    EXPECT_EQ(strapLevels(l, a, straps), (std::vector<double>{0 + 10.0}));
    // The pelvic strap at 10 and the thoracic apex at 20: 10 apart, they end 45 apart.
    l.thoracic[7][2] = 20;
    straps.count = 2;
    // Offsets are added after the levels have been spread: the apex level 20 is raised to 10 + 45
    // = 55 and then gets its 2, giving 57. Were they added before spreading, the second level
    // would follow from 11 and come out at 56.
    straps.offsets = {1, 2, 0, 0, 0};
    EXPECT_EQ(strapLevels(l, a, straps), (std::vector<double>{11, 10 + 45 + 2}));
}

// Every strap the count asks for is slotted on both sides of the opening: a level the candidate
// rule puts too near a trim line (the fifth, 15 below the upper line; with 70 mm slots the pelvic
// one too) moves to the nearest height whose slots fit the band, the straps still 45 apart, and
// the heights the design reports are those the slots are cut at.
TEST(FeatureLayout, EveryStrapTheCountAsksForIsSlottedInsideTheBand)
{
    BraceDesign design = neutralDesign();
    design.straps.count = 7;
    const MouldResult closed = cylinderMould(design);
    ASSERT_TRUE(closed.ok());
    // Slots flank an opening, so a closed brace gets none even though seven straps are asked for.
    EXPECT_EQ(layoutBraceFeatures(closed.surface, closed, rightThoracicAnalysis(), design).slotCount, 0);

    design.opening.type = 1;
    design.opening.gap = 20;
    // The mould is computed again because the opening is cut into the surface itself; changing the
    // design alone would leave the old, closed surface.
    const MouldResult open = cylinderMould(design);
    ASSERT_TRUE(open.ok());
    for (const double slotLength : {30.0, 70.0}) {
        design.straps.slotLength = slotLength;
        // A count of 0 is included: the heights are then empty and the loops below have nothing to
        // check.
        for (int count = 0; count <= 5; ++count) {
            SCOPED_TRACE(::testing::Message() << count << " straps of " << slotLength << " mm");
            design.straps.count = count;
            const BraceFeatureLayout layout = layoutBraceFeatures(open.surface, open, rightThoracicAnalysis(), design);
            EXPECT_EQ(layout.slotCount, 2 * count);
            // Reported heights and slots come from two separate calls, so each height is matched
            // against the slot centres to show that both give the same answer.
            const std::vector<double> heights = strapLevelsOnBrace(open, rightThoracicAnalysis(), design);
            ASSERT_EQ(heights.size(), std::size_t(count));
            for (std::size_t j = 0; j < heights.size(); ++j) {
                if (j > 0)
                    EXPECT_GE(heights[j] - heights[j - 1], 45.0 - 1e-9);
                // A window of 0.5 mm cannot mix up two straps, as their heights stand 45 apart.
                // Two hits are the pair beside the opening.
                int slotsHere = 0;
                for (const BraceFeature& f : layout.features)
                    slotsHere += int(std::abs(f.centre[2] - heights[j]) < 0.5);
                EXPECT_EQ(slotsHere, 2) << "the slots are cut at the reported height " << heights[j];
            }
            for (const BraceFeature& f : layout.features) {
                EXPECT_TRUE(f.strap);
                EXPECT_EQ(f.kind, 2);
                EXPECT_NEAR(std::hypot(f.centre[0], f.centre[1]), kRadius, 0.005); // on a chord of 1 degree
                // The dot product of the normal with the radial direction is 1 when the normal
                // points straight outwards; an inward normal would give -1.
                EXPECT_NEAR(f.normal[0] * f.centre[0] / kRadius + f.normal[1] * f.centre[1] / kRadius, 1.0, 1e-3);
                EXPECT_NEAR(f.up[2], 1.0, 1e-3);
                // Half the slot plus 6 must remain between its centre and the trim line, less 0.5
                // of tolerance: 20.5 for a slot of 30, 40.5 for one of 70. The angle is worked out
                // in degrees from the centre.
                EXPECT_GE(trimDistance(std::atan2(f.centre[1], f.centre[0]) * 180.0 / kTorsoPi, f.centre[2], open.trim),
                          slotLength / 2.0 + 6.0 - 0.5)
                    << "the slot stays inside the band";
            }
        }
    }
    // Where a strap fits, the candidate rule's height stands.
    design.straps.slotLength = 30;
    design.straps.count = 3;
    // Exact equality is intended: when no strap has to move, the candidate heights must come
    // through without rounding.
    EXPECT_EQ(strapLevelsOnBrace(open, rightThoracicAnalysis(), design),
              strapLevels(open.landmarks, rightThoracicAnalysis(), design.straps));
}

TEST(FeatureLayout, VentilationStopsAtExactly1500Holes)
{
    BraceDesign design = neutralDesign();
    // Pitch 5 puts rows 5 * sqrt(3) / 2 = 4.33 apart, about 99 of them in the 430 mm band, so the
    // pattern would run far past 1500 without the cap.
    design.perforation.pattern = 1;
    design.perforation.diameter = 2;
    design.perforation.spacing = 5;
    design.perforation.edgeMargin = 1;
    const MouldResult m = cylinderMould(design);
    ASSERT_TRUE(m.ok());
    const BraceFeatureLayout layout = layoutBraceFeatures(m.surface, m, rightThoracicAnalysis(), design);
    EXPECT_EQ(layout.holeCount, 1500);
    EXPECT_EQ(layout.features.size(), 1500u);
    // Each hole counts as a hexagon whose corners lie at half the diameter: with radius 1 its area
    // is 1.5 * sqrt(3) = 2.6, not the pi of a circle.
    EXPECT_NEAR(layout.openArea, 1500 * 1.5 * std::sqrt(3.0), 1e-6);

    // Slots of 6 x 24 every 9 mm around: a row pitch of 2 * 12 + 4.
    design.perforation.pattern = 2;
    design.perforation.diameter = 6;
    design.perforation.spacing = 9;
    design.perforation.slotLength = 24;
    design.perforation.edgeMargin = 18;
    const BraceFeatureLayout slotted = layoutBraceFeatures(m.surface, m, rightThoracicAnalysis(), design);
    ASSERT_GT(slotted.holeCount, 0);
    // 430 / 28 = 15.4, so 15 whole rows fit; the remainder is dropped, as it is for the columns.
    const double rows = std::floor(430 / 28.0);
    const double columns = std::floor(2 * kPi * kRadius / 9);
    // Rows whose centre lies within 12 + 18 of a trim line are skipped.
    int usableRows = 0;
    for (int n = 0; n < int(rows); ++n) {
        // Row centres start half a pitch above the lower line: n = 0 stands 14 above it and is
        // skipped, n = 1 stands 42 above it and counts. At the top n = 13 is 52 below the upper
        // line and n = 14 only 24, so 13 rows remain.
        const double z = -30 + (n + 0.5) * 28;
        usableRows += (z + 30 >= 30 && 400 - z >= 30) ? 1 : 0;
    }
    EXPECT_EQ(slotted.holeCount, int(usableRows * columns));
    // A slot is a rectangle with two round ends: 18 x 6 = 4 * 9 * 3 for the straight part, plus a
    // full circle of radius 3.
    EXPECT_NEAR(slotted.openArea, slotted.holeCount * (4 * 9 * 3 + kPi * 9), 1e-6);
}

// Degrees from -180 to 180 about the z axis, which is valid here because the cylinder stands on
// that axis.
double angleOf(const BraceFeature& f)
{
    return std::atan2(f.centre[1], f.centre[0]) * 180 / kPi;
}

TEST(FeatureLayout, HolesKeepOffPressureAlwaysAndOffExpansionsWhenAsked)
{
    BraceDesign design = neutralDesign();
    design.perforation.pattern = 1;
    design.perforation.diameter = 6;
    // Staying below the cap matters: at 1500 the layout stops, and an empty patch could then come
    // from the cap instead of from a pad.
    design.perforation.spacing = 16; // 47 columns by 31 rows: below the cap of 1500
    design.perforation.edgeMargin = 5;
    design.perforation.padKeepOut = 4;
    BracePad pressure;
    pressure.anchor = 8;
    pressure.level = 8;
    pressure.angle = 0;
    pressure.width = pressure.height = 100;
    pressure.depth = -5;
    BracePad expansion = pressure;
    expansion.kind = 2;
    expansion.angle = 180;
    expansion.depth = 5;
    design.pads = {pressure, expansion};
    const MouldResult m = cylinderMould(design);
    ASSERT_TRUE(m.ok());
    const double centre = TorsoLandmarks::levelPoint(m.landmarks, 8)[2];
    // The pad is taken by value, so growing it leaves the design alone. Keep-out 4 and hole radius
    // 3 are added on both sides, 100 becoming 114, and the 0.98 leaves out holes that just touch
    // the grown ellipse.
    auto inside = [&](const BraceFeatureLayout& layout, BracePad pad) {
        pad.width += 2 * (4 + 3);
        pad.height += 2 * (4 + 3);
        int count = 0;
        for (const BraceFeature& f : layout.features)
            count += BracePad::ellipseDistance(pad, centre, angleOf(f), f.centre[2], kRadius) < 0.98 ? 1 : 0;
        return count;
    };
    // The flag changes the result for the expansion alone; the pressure pad stays free of holes
    // either way. The count above 100 makes sure that an empty layout cannot pass.
    for (const bool allow : {true, false}) {
        design.perforation.allowInExpansions = allow;
        const BraceFeatureLayout layout = layoutBraceFeatures(m.surface, m, rightThoracicAnalysis(), design);
        ASSERT_GT(layout.holeCount, 100);
        EXPECT_EQ(inside(layout, pressure), 0) << "allow " << allow;
        if (allow)
            EXPECT_GT(inside(layout, expansion), 10);
        else
            EXPECT_EQ(inside(layout, expansion), 0);
    }

    // A girth too small for two holes of the pitch still gets one column (one row of 346 mm).
    design.pads.clear();
    // Rows are 400 * sqrt(3) / 2 = 346 apart, so one fits into 430. Its centre lies half a pitch
    // up, 173 above the lower line, at about 143.
    design.perforation.spacing = 400;
    const BraceFeatureLayout sparse = layoutBraceFeatures(m.surface, m, rightThoracicAnalysis(), design);
    ASSERT_EQ(sparse.holeCount, 1);
    EXPECT_NEAR(angleOf(sparse.features[0]), 0.0, 1e-6);
    EXPECT_NEAR(sparse.features[0].centre[2], -30 + std::sqrt(3.0) * 400 / 4, 1e-6);
}

TEST(FeatureLayout, TheTextAreaCountsBytes)
{
    BraceDesign design = neutralDesign();
    design.perforation.pattern = 1;
    design.perforation.diameter = 4;
    design.perforation.spacing = 16; // 47 columns by 31 rows: below the cap of 1500
    design.perforation.edgeMargin = 2;
    design.emboss.enabled = true;
    design.emboss.letterHeight = 10;
    design.emboss.angle = -90;
    design.emboss.offsetZ = 150;
    const MouldResult m = cylinderMould(design);
    ASSERT_TRUE(m.ok());
    // Holes standing in the band between the half widths of 20 one-byte and 20 two-byte letters.
    auto between = [&](const BraceFeatureLayout& layout) {
        // Half widths along the arc for 20 and 40 bytes: 72 + 14 = 86 and 144 + 14 = 158. If
        // letters were counted instead of bytes, both texts would keep the same 86 clear.
        const double narrow = 10 * 0.72 * 20 / 2 + 12 + 2, wide = 10 * 0.72 * 40 / 2 + 12 + 2;
        int count = 0;
        for (const BraceFeature& f : layout.features) {
            const double arc = std::fabs(wrapTorsoAngle(angleOf(f) + 90)) * kPi / 180 * kRadius;
            // One millimetre is taken off both ends, so holes right on a limit do not decide the
            // result. The height test keeps to rows within 17 of the text's centre line.
            count += arc > narrow + 1 && arc < wide - 1 && std::fabs(f.centre[2] - 150) < 10 / 2.0 + 12 ? 1 : 0;
        }
        return count;
    };
    design.emboss.text = std::string(20, 'A');
    // The short text must leave holes in this band; otherwise the zero expected for the longer one
    // would prove nothing.
    EXPECT_GT(between(layoutBraceFeatures(m.surface, m, rightThoracicAnalysis(), design)), 0);
    design.emboss.text.clear();
    for (int i = 0; i < 20; ++i)
        design.emboss.text += "\xc4\x9f"; // a two-byte letter
    EXPECT_EQ(between(layoutBraceFeatures(m.surface, m, rightThoracicAnalysis(), design)), 0);
}

TEST(FeatureLayout, OpeningAngleOfTheText)
{
    BraceOpening opening;
    opening.type = 1;
    opening.gap = 60;
    // The text centre sits 10 degrees past the opening at 90, too close for a half width of 40. It
    // is moved on the same side until 100 mm of arc separate the two, 38.2 degrees at radius 150,
    // ending near 128.2.
    const double moved = angleClearOfOpening(90 + 10, 40, 150, opening);
    EXPECT_NEAR(moved - 90, 100.0 / 150 * 180 / kPi, 1e-9);
    // Text on the opposite side is far enough away and keeps its angle exactly, as does text on a
    // brace with no opening.
    EXPECT_EQ(angleClearOfOpening(-90, 40, 150, opening), -90);
    opening.type = 0;
    EXPECT_EQ(angleClearOfOpening(95, 40, 150, opening), 95);
}

// A closed box x by y from z -100 to 500.
MouldResult boxMould(double x, double y, double lowerTrim, double upperTrim)
{
    // The result is filled in by hand, without computeMould, so the tests choose the trim heights
    // freely. Both surfaces refer to the same box.
    MouldResult m;
    auto box = vtkSmartPointer<vtkCubeSource>::New();
    box->SetBounds(0.0, x, 0.0, y, -100.0, 500.0);
    // Without merging the corners, the six faces would share no edges and the box would not count
    // as closed.
    auto joined = vtkSmartPointer<vtkCleanPolyData>::New(); // the source gives each face its own corners
    joined->SetInputConnection(box->GetOutputPort());
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(joined->GetOutputPort());
    triangles->Update();
    m.fullSurface = triangles->GetOutput();
    m.surface = m.fullSurface;
    m.trim.lower.fill(lowerTrim);
    m.trim.upper.fill(upperTrim);
    m.axis = straightAxis();
    return m;
}

TEST(MouldPlan, RangeFitSheetAndOvenTable)
{
    BraceDesign design = neutralDesign();
    design.mouldBlock.allowance = 0;
    design.mouldBlock.width = 400;
    design.mouldBlock.depth = 300;
    design.mouldBlock.height = 0;
    design.shell.wall = 3;
    // Trim 0 to 300 grows by 40 at both ends. The 300 x 400 box goes into the 400 x 300 block only
    // when turned, and with no allowance an exact match still fits.
    const ManufacturingPlan rotated = computeMouldPlan(boxMould(300, 400, 0, 300), design, false);
    ASSERT_TRUE(rotated.ok);
    EXPECT_EQ(rotated.zMin, -40.0);
    EXPECT_EQ(rotated.zMax, 340.0);
    EXPECT_TRUE(rotated.fits);
    EXPECT_TRUE(rotated.fitsRotated);
    EXPECT_EQ(rotated.layers, 380); // a block height of 0 counts as 1
    EXPECT_EQ(rotated.sheetThickness, 4.0);
    EXPECT_EQ(rotated.ovenMin, 180);
    EXPECT_EQ(rotated.ovenMax, 200);
    EXPECT_EQ(rotated.heatMinutes, 6);
    // The girth is that of the cylinder's axis data, not the 1400 mm outline of the box.
    EXPECT_NEAR(rotated.girth, 2 * kPi * kRadius, 1e-9);
    // The last argument is false, so the plan carries numbers but no solid.
    EXPECT_FALSE(rotated.solid);

    design.mouldBlock.width = 300;
    design.mouldBlock.depth = 400;
    const ManufacturingPlan direct = computeMouldPlan(boxMould(300, 400, 0, 300), design, false);
    EXPECT_TRUE(direct.fits);
    EXPECT_FALSE(direct.fitsRotated);

    design.shell.wall = 6.1;
    EXPECT_EQ(computeMouldPlan(boxMould(300, 400, 0, 300), design, false).sheetThickness, 10.0);
    // The wall is still 6.1 here, so the zero sheet thickness comes from the material and not from
    // a missing wall.
    for (std::uint8_t polyamide : {std::uint8_t(2), std::uint8_t(3)}) {
        design.shell.material = polyamide;
        const ManufacturingPlan printed = computeMouldPlan(boxMould(300, 400, 0, 300), design, false);
        EXPECT_FALSE(printed.thermoformable);
        EXPECT_EQ(printed.ovenMin, 0);
        EXPECT_EQ(printed.ovenMax, 0);
        EXPECT_EQ(printed.sheetThickness, 0.0);
    }

    // The range stays 2 mm inside the surface; under 50 mm it fails but keeps the range.
    design.mouldBlock.margin = 1000;
    // A margin of 1000 would ask for -1000 to 1300, which is cut to 2 mm inside the box ends at
    // -100 and 500.
    const ManufacturingPlan whole = computeMouldPlan(boxMould(300, 400, 0, 300), design, false);
    EXPECT_EQ(whole.zMin, -98.0);
    EXPECT_EQ(whole.zMax, 498.0);
    design.mouldBlock.margin = 0;
    // With no margin the range is just 49 high, one below the limit.
    const ManufacturingPlan tooShort = computeMouldPlan(boxMould(300, 400, 100, 149), design, false);
    EXPECT_FALSE(tooShort.ok);
    EXPECT_EQ(tooShort.error, "scs_mfg_err_too_short");
    EXPECT_EQ(tooShort.zMin, 100.0);
    EXPECT_EQ(tooShort.zMax, 149.0);
    EXPECT_EQ(computeMouldPlan(MouldResult{}, design, false).error, "scs_mfg_err_no_mould");
}

TEST(MouldPlan, PositiveMouldOfTheCylinderIsClosedWithTheCylinderVolume)
{
    BraceDesign design = neutralDesign();
    design.mouldBlock.margin = 42; // range -72 .. 442, between the rings
    const MouldResult m = cylinderMould(design);
    ASSERT_TRUE(m.ok());
    // Passing true builds the solid, whose closedness and volume are checked below by independent
    // means as well as by the plan's own figures.
    const ManufacturingPlan plan = computeMouldPlan(m, design, true);
    ASSERT_TRUE(plan.ok) << plan.error;
    ASSERT_TRUE(plan.solid);
    EXPECT_TRUE(plan.watertight);
    EXPECT_EQ(boundaryEdgeCount(plan.solid), 0);
    const double expected = kPi * kRadius * kRadius * (plan.zMax - plan.zMin);
    EXPECT_NEAR(plan.zMax - plan.zMin, 514.0, 1e-9);
    // The plan's volume is a thousandth of the cubic millimetres. One percent of tolerance covers
    // the facets, which enclose slightly less than a true circle.
    EXPECT_NEAR(plan.mouldVolume * 1000, expected, 0.01 * expected);
    auto mass = vtkSmartPointer<vtkMassProperties>::New();
    mass->SetInputData(plan.solid);
    mass->Update();
    EXPECT_NEAR(mass->GetVolume(), expected, 0.01 * expected);
    // Block coordinates: the stock corner at the origin.
    double b[6];
    plan.solid->GetBounds(b);
    EXPECT_NEAR(b[0], design.mouldBlock.allowance, 1e-6);
    EXPECT_NEAR(b[4], design.mouldBlock.allowance, 1e-6);
    // Both trim lines go all round: 120 angles, at the trim heights in block coordinates.
    EXPECT_EQ(plan.lowerLine.size(), 120u);
    EXPECT_EQ(plan.upperLine.size(), 120u);
    // offsetZ turns a body height into a block height, so the same shift must hold for both lines;
    // one angle of each is sampled.
    EXPECT_NEAR(plan.upperLine[0][2], 400 + plan.offsetZ, 1e-9);
    EXPECT_NEAR(plan.lowerLine[30][2], -30 + plan.offsetZ, 1e-9);
    EXPECT_GT(plan.wastePercent, 0.0);
    EXPECT_GT(plan.foamMass, 0.0);
}

} // namespace
