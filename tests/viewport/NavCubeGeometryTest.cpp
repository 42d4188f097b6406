/*
 * Checks the pure geometry behind the navigation cube and the label fitting for its face textures.
 * The region table is the common source: its directions are compared with the face frames and
 * label keys, then fed to regionViewFor to get camera positions and view-up vectors. Expected
 * values are worked out by hand and compared to within rounding. The texture test is the one that
 * needs a running Qt application, because it measures fonts.
 */
#include "viewport/NavCubeGeometry.h"

#include "viewport/NavCubeFaceTexture.h"
#include "viewport/ViewportTestSupport.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>

#include <cmath>

using namespace fendral;
using namespace fendral::viewport;

namespace {

void expectVec(const core::Vec3& actual, const core::Vec3& expected)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)], 1e-12)
            << "component " << i;
    }
}

} // namespace

TEST(NavCubeGeometry, RegionTableCoversFacesEdgesAndCorners)
{
    int faces = 0;
    int edges = 0;
    int corners = 0;
    for (std::size_t i = 0; i < viewCubeDirections().size(); ++i) {
        const ViewCubeDirection& d = viewCubeDirections()[i];
        // Callers index the table by region number, as the tests below do with 0, 2 and 19, so
        // each entry has to sit at its own number.
        EXPECT_EQ(d.region, int(i));
        const int nonZero = (d.x != 0) + (d.y != 0) + (d.z != 0);
        switch (d.kind) {
        case CubeRegionKind::Face:
            ++faces;
            EXPECT_EQ(nonZero, 1);
            EXPECT_LT(d.label, kCubeFaceCount);
            // A face direction is also the centre of its frame, which fixes the cube at half a
            // side of 1 around the origin.
            expectVec(cubeFaceFrames()[d.label].centre, {double(d.x), double(d.y), double(d.z)});
            break;
        case CubeRegionKind::Edge:
            ++edges;
            EXPECT_EQ(nonZero, 2);
            break;
        case CubeRegionKind::Corner:
            ++corners;
            EXPECT_EQ(nonZero, 3);
            break;
        }
    }
    EXPECT_EQ(faces, 6);
    EXPECT_EQ(edges, 12);
    EXPECT_EQ(corners, 8);
    EXPECT_STREQ(cubeFaceLabelKeys()[viewCubeDirections()[0].label], "cube_front");
    EXPECT_STREQ(cubeFaceLabelKeys()[viewCubeDirections()[2].label], "cube_top");
}

TEST(NavCubeGeometry, ViewUpForFacesAndCorners)
{
    const NavCubeRegionView top = regionViewFor(viewCubeDirections()[2]);
    expectVec(top.viewUp, {0, 1, 0});
    expectVec(top.position, {0, 0, 5});

    const NavCubeRegionView front = regionViewFor(viewCubeDirections()[0]);
    expectVec(front.viewUp, {0, 0, 1});

    const NavCubeRegionView corner = regionViewFor(viewCubeDirections()[19]); // (1, 1, 1)
    // The up vector is Z with its part along the view direction removed: (0, 0, 1) - 1/3 * (1, 1,
    // 1) = (-1/3, -1/3, 2/3). Its length n is about 0.816, and dividing by it gives a unit vector.
    const double n = std::sqrt(1.0 / 9 + 1.0 / 9 + 4.0 / 9);
    expectVec(corner.viewUp, {-1.0 / 3 / n, -1.0 / 3 / n, 2.0 / 3 / n});
    EXPECT_NEAR(core::length(corner.position), 5.0, 1e-12);

    // A direction of zero length stays zero instead of being divided by its length.
    expectVec(ViewCubeDirection{0, CubeRegionKind::Face, 0, 0, 0, 0}.normalized(), {0, 0, 0});
}

TEST(NavCubeGeometry, SmoothstepAndHighlight)
{
    EXPECT_DOUBLE_EQ(smoothstep(0.0), 0.0);
    EXPECT_DOUBLE_EQ(smoothstep(0.5), 0.5);
    EXPECT_DOUBLE_EQ(smoothstep(1.0), 1.0);

    core::Vec3 colour{};
    double ambient = 0.0;
    // With the flag set the colour moves 70 % of the way to the highlight: 1.0 becomes 0.3, 0.0
    // becomes 0.7 and 0.5 becomes 0.85. Without it the share is 45 %.
    highlightMaterial({1.0, 0.0, 0.5}, 0.8, {0.0, 1.0, 1.0}, true, colour, ambient);
    expectVec(colour, {0.3, 0.7, 0.85});
    EXPECT_DOUBLE_EQ(ambient, 1.0) << "ambient is capped at 1";
    highlightMaterial({1.0, 0.0, 0.5}, 0.3, {0.0, 1.0, 1.0}, false, colour, ambient);
    expectVec(colour, {0.55, 0.45, 0.725});
    EXPECT_DOUBLE_EQ(ambient, 0.55);
}

TEST(NavCubeGeometry, DefaultViewportIsTheTopLeftCorner)
{
    // The order is x min, y min, x max, y max as fractions of the view, with y counted from the
    // bottom, so 0.94 is the upper edge.
    const std::array<double, 4> v = defaultNavCubeViewport();
    EXPECT_DOUBLE_EQ(v[0], 0.0);
    EXPECT_NEAR(v[1], 0.68, 1e-12);
    EXPECT_NEAR(v[2], 0.19, 1e-12);
    EXPECT_NEAR(v[3], 0.94, 1e-12);
}

TEST(NavCubeFaceTexture, LongLabelsShrinkInTwoPixelStepsButNotBelowTwelve)
{
    REQUIRE_VIEWPORT_APP();
    // The margin of 4 % on both sides leaves 235.52 of 256 pixels, so a label may be about 183.7
    // wide and its capitals 117.76 high.
    const double inset = 256 - 2 * 0.04 * 256;
    const auto fits = [inset](const QString& label, int size) {
        QFont font;
        font.setStyleHint(QFont::SansSerif);
        font.setWeight(QFont::Black);
        font.setPixelSize(size);
        const QFontMetricsF metrics(font);
        return metrics.horizontalAdvance(label) <= 0.78 * inset && metrics.capHeight() <= 0.5 * inset;
    };
    const int start = int(0.55 * 256);
    for (const QString& label : {QStringLiteral("ÖN"), QStringLiteral("SINISTRA"), QStringLiteral("ANTERIORE")}) {
        const int size = fitFaceLabelPixelSize(label, 256);
        EXPECT_EQ((start - size) % 2, 0) << label.toStdString();
        EXPECT_TRUE(fits(label, size)) << label.toStdString();
        // If the next larger step also fitted, the search would have gone one step too far. At the
        // start size of 140 there is no larger step to try.
        if (size < start) {
            EXPECT_FALSE(fits(label, size + 2)) << label.toStdString() << " shrank further than needed";
        }
    }
    EXPECT_LT(fitFaceLabelPixelSize(QStringLiteral("SINISTRA"), 256), fitFaceLabelPixelSize(QStringLiteral("ÖN"), 256));
    // The floor wins over the fit: 200 wide letters get 12 even though they overflow the face.
    EXPECT_EQ(fitFaceLabelPixelSize(QString(200, QLatin1Char('W')), 256), 12);
}
