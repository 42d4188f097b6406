#include "torso/brace/BraceEmboss.h"

#include "mesh/ExportGate.h"
#include "support/BraceShellSurfaces.h"
#include "support/BraceTestRecords.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

using namespace fendral::geometry::scoliosis;
using fendral::testing::radiusRange;
using fendral::testing::uprightAxis;

namespace {

TextPolygon square(double half, bool counterClockwise)
{
    TextPolygon polygon = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    if (!counterClockwise)
        std::reverse(polygon.begin(), polygon.end());
    return polygon;
}

// A square "O" 10 mm wide with a 4 mm hole, both contours wound the wrong way round.
TextOutlines squareO()
{
    return {square(5.0, false), square(2.0, true)};
}

} // namespace

TEST(BraceEmboss, PolygonAreaContainmentAndHalfWidth)
{
    const TextPolygon unit = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    EXPECT_DOUBLE_EQ(polygonSignedArea(unit), 4.0);
    EXPECT_DOUBLE_EQ(polygonSignedArea({{0, 0}, {0, 2}, {2, 2}, {2, 0}}), -4.0);
    EXPECT_DOUBLE_EQ(polygonSignedArea({}), 0.0);
    EXPECT_TRUE(pointInPolygon({1, 1}, unit));
    EXPECT_FALSE(pointInPolygon({3, 1}, unit));
    EXPECT_FALSE(pointInPolygon({1, 1}, {}));
    EXPECT_DOUBLE_EQ(outlineHalfWidth(squareO()), 5.0);
    EXPECT_DOUBLE_EQ(outlineHalfWidth({}), 0.0);
}

TEST(BraceEmboss, OuterContoursTurnCounterClockwiseAndHolesClockwise)
{
    const TextOutlines oriented = orientTextContours(squareO());
    ASSERT_EQ(oriented.size(), 2u);
    EXPECT_DOUBLE_EQ(polygonSignedArea(oriented[0]), 100.0);
    EXPECT_DOUBLE_EQ(polygonSignedArea(oriented[1]), -16.0);
    // Already right: kept as it is.
    const TextOutlines again = orientTextContours(oriented);
    EXPECT_EQ(again, oriented);
}

// Outlines drawn in code, no font: the letter's points lie between the sunk base and the
// relief along the rays from the axis, and the letter is one closed solid facing outwards.
TEST(BraceEmboss, ADrawnLetterStandsOnACylinderAsAClosedOutwardSolid)
{
    auto shell = fendral::testing::cylinderArc(120.0, 300.0, 180.0, 180, 100);
    std::string error;
    auto letter = embossText(squareO(), shell, uprightAxis(120.0), 90.0, 150.0, 1.5, &error);
    ASSERT_NE(letter, nullptr) << error;
    const auto [low, high] = radiusRange(letter);
    // The faceted arc lies inside the circle by at most 120 (1 - cos 0.5 degrees) = 0.005 mm.
    EXPECT_NEAR(low, 120.0 - kLetterSink, 0.02);
    EXPECT_NEAR(high, 120.0 + 1.5, 0.02);
    double bounds[6];
    letter->GetBounds(bounds);
    EXPECT_NEAR(bounds[4], 145.0, 1e-9);
    EXPECT_NEAR(bounds[5], 155.0, 1e-9);
    const fendral::mesh::SolidMeasure measure = fendral::mesh::measureSolid(letter);
    EXPECT_EQ(measure.openEdges, 0);
    EXPECT_EQ(measure.nonManifoldEdges, 0);
    EXPECT_EQ(measure.wronglyWoundEdges, 0);
    EXPECT_EQ(measure.inwardPieces, 0);
    EXPECT_EQ(measure.crossingPairs, 0);

    // A relief below the smallest is raised to it.
    auto flat = embossText(squareO(), shell, uprightAxis(120.0), 90.0, 150.0, 0.0, &error);
    ASSERT_NE(flat, nullptr) << error;
    EXPECT_NEAR(radiusRange(flat).second, 120.0 + kMinLetterRelief, 0.02);
}

TEST(BraceEmboss, MissingInputOrShellGivesNoLetterAndItsReason)
{
    auto shell = fendral::testing::cylinderArc(120.0, 300.0, 180.0, 180, 100);
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    std::string error;
    const struct {
        const char* what;
        TextOutlines outlines;
        vtkPolyData* shell;
        fendral::scoliosis::TorsoAxis axis;
        double angle;
        const char* reason;
    } table[] = {
        {"no outlines", {}, shell, uprightAxis(120.0), 90.0, "input"},
        {"no shell", squareO(), nullptr, uprightAxis(120.0), 90.0, "input"},
        {"empty shell", squareO(), empty, uprightAxis(120.0), 90.0, "input"},
        {"no axis", squareO(), shell, {}, 90.0, "input"},
        {"behind the half cylinder", squareO(), shell, uprightAxis(120.0), 270.0, "miss"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        error.clear();
        EXPECT_EQ(embossText(row.outlines, row.shell, row.axis, row.angle, 150.0, 1.2, &error), nullptr);
        EXPECT_EQ(error, row.reason);
    }
    EXPECT_EQ(embossText({}, shell, uprightAxis(120.0), 90.0, 150.0, 1.2, nullptr), nullptr);
}
