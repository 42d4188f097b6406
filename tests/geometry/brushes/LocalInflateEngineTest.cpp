/*
 * Repeats one inflate dab at the same spot and checks how the height of the middle vertex
 * approaches the requested amount. The dab returns new positions and the test never writes them to
 * the mesh, so progress between calls lives in the memory object while the mesh keeps the rest
 * positions. The links and the memory belong to the one mesh they were used with.
 */
#include "geometry/brushes/LocalInflateEngine.h"

#include "geometry/brushes/BrushTestGrids.h"
#include "geometry/sculpt/Brush.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>

using namespace fendral;
using namespace fendral::geometry::brushes;
using namespace fendral::geometry::sculpt;
using brushtest::grid;
using brushtest::within;

TEST(LocalInflateEngine, RisesTowardTheAmountWithoutOvershootAndDeflatesBack)
{
    auto mesh = grid(80, 0.5);
    PointCells links;
    links.build(mesh);
    LocalInflateMemory memory;
    const double hit[3] = {0.0, 0.0, 0.0};
    const std::vector<std::int64_t> ids = within(mesh, hit, 10.0);
    // The grid has 81 points in a row, so row 40, column 40 is the point at the origin.
    const vtkIdType centre = 40 * 81 + 40;
    const auto heightOf = [&](const std::vector<MovedPoint>& moved) {
        for (const MovedPoint& m : moved) {
            if (m.id == centre) {
                return m.position[2];
            }
        }
        // A value no inflating dab gives, so a missing centre vertex fails the height checks.
        return -1.0;
    };
    const auto first = localInflateDab(mesh, links, ids, hit, 10.0, 1.5, kLocalInflateApproach, memory);
    // A dab covers a fifth of the way still to go: 0.2 x 1.5 = 0.3, then 0.2 x 1.2 = 0.24 more.
    EXPECT_NEAR(heightOf(first), 0.3, 0.005);
    const auto second = localInflateDab(mesh, links, ids, hit, 10.0, 1.5, kLocalInflateApproach, memory);
    EXPECT_NEAR(heightOf(second), 0.3 + 0.24, 0.01);
    for (int i = 0; i < 200; ++i) {
        localInflateDab(mesh, links, ids, hit, 10.0, 1.5, kLocalInflateApproach, memory);
    }
    const auto settled = localInflateDab(mesh, links, ids, hit, 10.0, 1.5, kLocalInflateApproach, memory);
    EXPECT_LE(heightOf(settled), 1.5 + 1e-9);
    EXPECT_GT(heightOf(settled), 1.4);
    // Vertices at the rim of the dab stay where their rest position is.
    for (const MovedPoint& m : settled) {
        double rest[3];
        mesh->GetPoint(m.id, rest);
        if (std::hypot(rest[0], rest[1]) > 9.99) {
            EXPECT_NEAR(m.position[2], 0.0, 0.02) << m.id;
        }
    }

    const auto lowered = localInflateDab(mesh, links, ids, hit, 10.0, -1.5, kLocalInflateApproach, memory);
    EXPECT_LT(heightOf(lowered), heightOf(settled));
    EXPECT_TRUE(localInflateDab(mesh, links, ids, hit, 10.0, 0.0, kLocalInflateApproach, memory).empty());
    vtkNew<vtkPolyData> other;
    other->DeepCopy(mesh);
    // The copy has equal geometry but is another object, and the dab refuses it.
    EXPECT_TRUE(localInflateDab(other, links, ids, hit, 10.0, 1.5, kLocalInflateApproach, memory).empty());
}
