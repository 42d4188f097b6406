/*
 * Builds a noisy cylinder with holes, splits it into point and triangle lists, and computes its
 * neighbourhood normals on one thread and on eight. Both runs are compared with each other and
 * with a lattice filled serially in triangle order, which serves as the reference.
 */
#include "geometry/surface/NeighbourhoodNormals.h"

#include "ScanCorpus.h"
#include "mesh/geom/OneThreadScope.h"
#include "mesh/holes/CellPointIteration.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>

#include <array>
#include <cmath>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::surface;

// The neighbourhood normals of a noisy scan with small holes are the same to the bit on one
// thread and on eight, and they are the normals read from a lattice filled one triangle after
// another; on a cylinder they lie across its axis.
TEST(NeighbourhoodNormals, TheSameOnAnyThreadCountAsFilledOneTriangleAfterAnother)
{
    auto tube = corpus::openCylinder(50.0, 160.0, 120, 240);
    corpus::addScanNoise(tube, 0.3, 0.3, 11u);
    const vtkSmartPointer<vtkPolyData> scan = corpus::punchHoles(tube, {30, 2, 0}, 12u).mesh;
    std::vector<core::Vec3> points(static_cast<std::size_t>(scan->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < scan->GetNumberOfPoints(); ++i) {
        scan->GetPoint(i, points[static_cast<std::size_t>(i)].data());
    }
    std::vector<std::array<vtkIdType, 3>> triangles;
    mesh::forEachCell(scan->GetPolys(), [&](vtkIdType, const vtkIdType* ids) {
        triangles.push_back({ids[0], ids[1], ids[2]});
    });
    const double radius = 3.0;
    const std::vector<core::Vec3> ring = smoothedVertexNormals(points, triangles, nullptr);

    // The cell size is half the radius, 1.5 here, and the origin is the lowest corner of the
    // points.
    LatticeAverage oneByOne(lowestCorner(points), radius / 2.0);
    for (const auto& t : triangles) {
        const core::Vec3& a = points[static_cast<std::size_t>(t[0])];
        const core::Vec3& b = points[static_cast<std::size_t>(t[1])];
        const core::Vec3& c = points[static_cast<std::size_t>(t[2])];
        // Each triangle enters at its centroid. The unnormalised cross product is twice the
        // triangle's area long, so larger triangles weigh more.
        oneByOne.add(0, (a + b + c) * (1.0 / 3.0), core::cross(b - a, c - a));
    }

    std::vector<core::Vec3> alone;
    mesh::geom::runInOneThreadScope(
        [&] { alone = normalsOverNeighbourhood(points, triangles, ring, radius, nullptr); });
    std::vector<core::Vec3> pooled;
    vtkSMPTools::LocalScope(vtkSMPTools::Config{8},
                            [&] { pooled = normalsOverNeighbourhood(points, triangles, ring, radius, nullptr); });
    ASSERT_EQ(alone.size(), points.size());
    ASSERT_EQ(pooled.size(), points.size());
    std::size_t differing = 0;
    std::size_t unlikeTheLattice = 0;
    double worstAlongAxis = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Compared without tolerance: floating-point sums depend on the order of addition, so even
        // a changed order would show.
        differing += pooled[i] == alone[i] ? 0 : 1;
        const core::Vec3 sum = oneByOne.at(0, points[i]);
        // The reference counts only where its direction is meaningful: the sum must be at least
        // 0.001 x 1.5 x 1.5 = 0.00225 long and turned less than 120 degrees from the ring normal.
        if (core::length(sum) >= 1e-3 * (radius / 2.0) * (radius / 2.0) &&
            core::dot(core::normalized(sum), ring[i]) > -0.5) {
            unlikeTheLattice += pooled[i] == core::normalized(sum) ? 0 : 1;
        }
        worstAlongAxis = std::max(worstAlongAxis, std::abs(pooled[i][2]));
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(unlikeTheLattice, 0u);
    EXPECT_LT(worstAlongAxis, 0.9) << "the normals of a tube lie across its axis, away from its open ends";
}
