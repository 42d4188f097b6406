/*
 * Works out how far pads push a torso point in or out, from the profile of one pad up to the field
 * over a whole surface. Negative values are pressure, positive ones relief. A pad's reach is
 * measured as an ellipse distance that is 0 at its centre and 1 on its boundary, and
 * padCentreHeights supplies the height of that centre from landmarks and curves. Picking a point
 * on the body runs the other way, turning a position back into a pad's angle and offset.
 */
#include "torso/design/PadDeformation.h"

#include "BracePhantoms.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fendral::scoliosis;
using namespace fendral::scoliosis::phantom;

namespace {

// A pad centred at angle 0, height 0 (centre height given directly), 100 x 100 mm.
BracePad pad(double depth, double plateau = 0.0)
{
    BracePad p;
    p.angle = 0;
    p.width = 100;
    p.height = 100;
    p.depth = depth;
    p.plateau = plateau;
    p.tilt = 0;
    return p;
}

// Along z at angle 0 the ellipse distance is |z| / 50.
PadDisplacement at(const std::vector<BracePad>& pads, double z)
{
    // Each pad gets a centre height of 0; the heights must run parallel to the pads.
    return padDisplacementAt(pads, std::vector<double>(pads.size(), 0.0), 0.0, z, 120.0);
}

TEST(PadDeformation, FallOffPlateauAndClamps)
{
    // t = 0.92 lies (0.92 - 0.9) / 0.1 = 0.2 of the way down the fall-off, leaving 0.905 of the
    // depth. A plateau of 0.95 taken as given would leave the full depth at this point.
    const double cosine092 = (std::cos(0.02 / 0.1 * kPi) + 1) / 2; // t = 0.92 with plateau 0.9
    struct Case {
        const char* what;
        BracePad pad;
        double z;
        double expected;
        int dominant;
    } cases[] = {
        {"inside the plateau: full depth", pad(-10, 0.9), 44.9, -10.0, 0},
        {"plateau 0.95 acts as 0.9", pad(-10, 0.95), 46.0, -10.0 * cosine092, 0},
        {"negative plateau acts as 0", pad(-10, -0.5), 25.0, -5.0, 0},
        {"on the ellipse boundary nothing", pad(-10, 0.5), 50.0, 0.0, -1},
        {"pressure clamped to -20", pad(-25, 0.9), 0.0, -20.0, 0},
        {"relief clamped to 35", pad(40, 0.9), 0.0, 35.0, 0},
        {"depth 0 changes nothing", pad(0, 0.9), 0.0, 0.0, -1},
    };
    for (const Case& c : cases) {
        const PadDisplacement d = at({c.pad}, c.z);
        EXPECT_NEAR(d.displacement, c.expected, 1e-12) << c.what;
        EXPECT_EQ(d.padIndex, c.dominant) << c.what;
    }
    // A disabled pad is skipped altogether, so it cannot be named as the dominant one either.
    BracePad disabled = pad(-10, 0.9);
    disabled.enabled = false;
    EXPECT_EQ(at({disabled}, 0).padIndex, -1);
}

TEST(PadDeformation, OverlapsTakeTheDeepestAndTheWidestAndTheEarlierPadOnTies)
{
    // Pads of the same sign do not add up: -6 and -9 give -9, not -15.
    const PadDisplacement two = at({pad(-6, 0.9), pad(-9, 0.9)}, 0);
    EXPECT_EQ(two.displacement, -9.0);
    EXPECT_EQ(two.padIndex, 1);
    // Deepest pressure and widest relief are summed, so 8 and -8 give 0. The index still names a
    // pad, and with equal sizes the earlier one wins.
    const PadDisplacement tie = at({pad(8, 0.9), pad(-8, 0.9)}, 0);
    EXPECT_EQ(tie.displacement, 0.0); // pressure and relief cancel
    EXPECT_EQ(tie.padIndex, 0);
}

TEST(PadDeformation, EllipseCountsTinyPadsAsTwoMillimetres)
{
    BracePad tiny = pad(-5);
    tiny.width = 0.5;
    tiny.height = 0.5;
    // A size of 0.5 is raised to 2, a half axis of 1, so 0.5 mm from the centre is distance 0.5.
    // Unraised it would be 2, well outside the pad.
    EXPECT_DOUBLE_EQ(BracePad::ellipseDistance(tiny, 0, 0, 0.5, 120), 0.5);
    // Around the torso the arc length counts: 10 degrees at radius 120 is 20.94 mm.
    BracePad wide = pad(-5);
    EXPECT_NEAR(BracePad::ellipseDistance(wide, 0, 10, 0, 120), 10 * kPi / 180 * 120 / 50, 1e-12);
    // Wrapped: -175 from 175 is 10 degrees.
    wide.angle = 175;
    EXPECT_NEAR(BracePad::ellipseDistance(wide, 0, -175, 0, 120), 10 * kPi / 180 * 120 / 50, 1e-9);
}

TEST(PadDeformation, AnchorHeights)
{
    const TorsoLandmarks l = cylinderLandmarks();
    CurveAnalysis a = rightThoracicAnalysis();
    BracePad p;
    p.offsetZ = 5;
    // The lambda changes the shared pad p, whose offset of 5 is part of each result.
    auto height = [&](int anchor) {
        p.anchor = std::uint8_t(anchor);
        return padCentreHeights({p}, l, a)[0];
    };
    EXPECT_EQ(height(0), TorsoLandmarks::levelPoint(l, 8)[2] + 5);
    EXPECT_EQ(height(4), -20 + 5);
    EXPECT_EQ(height(6), 0 + 5);
    // Anchor 9 contributes no height of its own, leaving the bare offset.
    EXPECT_EQ(height(9), 5);
    // Concave trochanter: tl (convex left) decides from 10 degrees, below that mt (convex right).
    TorsoLandmarks shifted = l;
    // The two sides get different heights so that the result reveals which one was chosen.
    shifted.trochanterLeft[2] = -90;
    shifted.trochanterRight[2] = -70;
    p.anchor = 5;
    // The limit is inclusive: 10.0 selects the right side at -70, opposite the left convexity,
    // while 9.9 hands the choice to mt and gives -90.
    a.tl.cobb = 10.0;
    EXPECT_EQ(padCentreHeights({p}, shifted, a)[0], -70 + 5);
    a.tl.cobb = 9.9;
    EXPECT_EQ(padCentreHeights({p}, shifted, a)[0], -90 + 5);
}

TEST(PadDeformation, APickMovesThePadAndStoresPlus180ForMinus180)
{
    BraceDesign design = neutralDesign();
    design.pads = {pad(-5), pad(-5)};
    design.pads[1].offsetZ = 12;
    const TorsoAxis axis = straightAxis();
    const std::vector<double> heights{100, 150};
    // atan2 returns 180 for y = 0.0 but -180 for y = -0.0; both must be stored as 180.
    for (const double y : {0.0, -0.0}) {
        const BraceDesign moved = designWithPadAt(design, 1, {-kRadius, y, 170}, axis, heights);
        EXPECT_EQ(moved.pads[1].angle, 180.0);
        // The offset grows by the distance from the present centre to the pick, 170 - 150 = 20,
        // and is not replaced by it.
        EXPECT_EQ(moved.pads[1].offsetZ, 12 + 20.0);
        EXPECT_TRUE(moved.pads[0].angle == design.pads[0].angle);
    }
    EXPECT_EQ(designWithPadAt(design, 0, {0, -kRadius, 100}, axis, heights).pads[0].angle, -90.0);
    // An index past the pads, or a height list too short for the pad, returns the design
    // unchanged.
    EXPECT_TRUE(designWithPadAt(design, 2, {0, -kRadius, 100}, axis, heights) == design);
    EXPECT_TRUE(designWithPadAt(design, 1, {0, -kRadius, 100}, axis, {100}) == design);
}

TEST(PadDeformation, FieldHasOneEntryPerPoint)
{
    const auto surface = cylinder();
    const PadDisplacementField none =
        padDisplacementField(surface, straightAxis(), {}, cylinderLandmarks(), rightThoracicAnalysis());
    // Even without pads the field has an entry for each point, with index -1, so callers can index
    // it by point; a null surface gives an empty one.
    EXPECT_EQ(none.displacement.size(), std::size_t(surface->GetNumberOfPoints()));
    EXPECT_EQ(none.padIndex.front(), -1);
    EXPECT_TRUE(padDisplacementField(nullptr, straightAxis(), {}, {}, {}).displacement.empty());
}

} // namespace
