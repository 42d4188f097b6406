/*
 * Compares the grid's first hit with an exhaustive search over the same triangles, for 400 random
 * segments through a noisy mesh of two shells. The mesh is flattened once into point and triangle
 * lists that both searches read, so a triangle index means the same in both. Agreement is judged
 * by where along the segment the crossing lies, not by index. The last check asks a grid that
 * holds no triangles.
 */
#include "mesh/geom/TriangleHitGrid.h"

#include "support/ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include <limits>
#include <random>

using namespace fendral;
using namespace fendral::mesh;

namespace {

struct HitGridTestSoup {
    std::vector<TriangleHitGrid::Point> points;
    std::vector<TriangleHitGrid::Triangle> triangles;
};

HitGridTestSoup hitGridTestSoupOf(vtkPolyData* mesh)
{
    HitGridTestSoup soup;
    soup.points.resize(static_cast<std::size_t>(mesh->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
        mesh->GetPoint(i, soup.points[i].data());
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        mesh->GetCellPoints(c, ids);
        // Expects a mesh of triangles: three corners are read per cell, and triangle i of the soup
        // is cell i of the mesh.
        soup.triangles.push_back({ids->GetId(0), ids->GetId(1), ids->GetId(2)});
    }
    return soup;
}

// Every triangle tested: the nearest crossing (parameter along the segment), or -1.
std::int64_t hitGridTestBruteForce(const HitGridTestSoup& soup, const TriangleHitGrid::Point& from,
                                   const TriangleHitGrid::Point& to, double& bestT)
{
    std::int64_t best = -1;
    bestT = std::numeric_limits<double>::infinity();
    // Left at full length, so t is 0 at `from` and 1 at `to`.
    const std::array<double, 3> d{to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    for (std::size_t i = 0; i < soup.triangles.size(); ++i) {
        const auto& a = soup.points[soup.triangles[i][0]];
        const auto& b = soup.points[soup.triangles[i][1]];
        const auto& c = soup.points[soup.triangles[i][2]];
        // Plane crossing, then inside test by signed areas.
        const std::array<double, 3> e1{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const std::array<double, 3> e2{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // Not normalised: the length cancels out in t, and the inside test needs only the sign.
        const std::array<double, 3> n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                      e1[0] * e2[1] - e1[1] * e2[0]};
        const double denominator = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
        // Zero when the segment runs parallel to the plane, or when a sliver has no area and so no
        // normal; either would divide by zero below.
        if (denominator == 0.0)
            continue;
        // For a triangle in the plane z = 5 with n = (0, 0, 1) and a segment from z = -10 to z =
        // 10, this is 15 / 20 = 0.75.
        const double t = (n[0] * (a[0] - from[0]) + n[1] * (a[1] - from[1]) + n[2] * (a[2] - from[2])) / denominator;
        if (t < 0.0 || t > 1.0)
            continue;
        const std::array<double, 3> x{from[0] + t * d[0], from[1] + t * d[1], from[2] + t * d[2]};
        bool inside = true;
        for (int k = 0; k < 3 && inside; ++k) {
            const auto& p = soup.points[soup.triangles[i][k]];
            const auto& q = soup.points[soup.triangles[i][(k + 1) % 3]];
            const std::array<double, 3> edge{q[0] - p[0], q[1] - p[1], q[2] - p[2]};
            const std::array<double, 3> toX{x[0] - p[0], x[1] - p[1], x[2] - p[2]};
            const std::array<double, 3> side{edge[1] * toX[2] - edge[2] * toX[1], edge[2] * toX[0] - edge[0] * toX[2],
                                             edge[0] * toX[1] - edge[1] * toX[0]};
            // The normal comes from the same corner order as the edges, so either winding works.
            // Zero counts as inside, so a crossing exactly on an edge is kept.
            inside = side[0] * n[0] + side[1] * n[1] + side[2] * n[2] >= 0.0;
        }
        // Strictly smaller, so of two triangles crossed at the same t the one with the lower index
        // stays.
        if (inside && t < bestT) {
            bestT = t;
            best = static_cast<std::int64_t>(i);
        }
    }
    return best;
}

} // namespace

TEST(TriangleHitGrid, FindsTheSameFirstCrossingAsTestingEveryTriangle)
{
    // A noisy shell with slivers next to a second shell: thin walls, very unequal triangles.
    auto shell = corpus::helmetShell(100.0, 94.0, 8, 40);
    corpus::addScanNoise(shell, 0.3, 0.5, 41u);
    auto mesh = corpus::twoShells(corpus::withSliversAndNeedles(shell, 30, 42u), corpus::sphere(20.0, 10, 20));
    const HitGridTestSoup soup = hitGridTestSoupOf(mesh);
    const TriangleHitGrid grid(soup.points, soup.triangles);

    std::mt19937 random(43u);
    std::uniform_real_distribution<double> coordinate(-130.0, 130.0);
    int hits = 0;
    for (int i = 0; i < 400; ++i) {
        // Halving and shifting puts z between -25 and 105, while x and y span -130 to 130.
        const TriangleHitGrid::Point from{coordinate(random), coordinate(random), coordinate(random) * 0.5 + 40.0};
        const TriangleHitGrid::Point to{coordinate(random), coordinate(random), coordinate(random) * 0.5 + 40.0};
        double expectedT = 0.0;
        const std::int64_t expected = hitGridTestBruteForce(soup, from, to, expectedT);
        const std::int64_t found = grid.firstHit(from, to, 1e-9);
        if (expected < 0) {
            EXPECT_EQ(found, -1) << "segment " << i;
            continue;
        }
        ++hits;
        ASSERT_GE(found, 0) << "segment " << i;
        // Same triangle, or one crossed at the same place (a shared edge or corner).
        double foundT = 0.0;
        // A soup of the found triangle alone, with all points kept so that its corner indices stay
        // valid. Index 0 from the search then means that the segment does cross it.
        HitGridTestSoup one{soup.points, {soup.triangles[found]}};
        ASSERT_EQ(hitGridTestBruteForce(one, from, to, foundT), 0) << "segment " << i;
        EXPECT_NEAR(foundT, expectedT, 1e-9) << "segment " << i;
    }
    // Without enough real crossings the loop would mostly compare misses with misses and prove
    // little.
    EXPECT_GT(hits, 100);

    const std::vector<TriangleHitGrid::Triangle> none;
    const TriangleHitGrid empty(soup.points, none);
    EXPECT_EQ(empty.firstHit({0, 0, -200}, {0, 0, 200}, 1e-9), -1);
}
