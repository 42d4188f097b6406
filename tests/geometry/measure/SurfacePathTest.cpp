/*
 * Checks shortest paths over a mesh against lengths known in closed form, then the resampling of
 * polylines. The path tests build a mesh, wrap it in an index and query that index by pointer; a
 * result is either a route over the surface or, with no index or no connection, a straight segment
 * flagged by overSurface. Spheres serve as meshes because great-circle arcs give the expected
 * lengths.
 */
#include "geometry/measure/SurfacePath.h"

#include "support/ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>

using namespace fendral;
using namespace fendral::geometry::measure;

namespace {

constexpr double kPathPi = 3.14159265358979323846;

// Moves the points in place and returns the same mesh, so the caller's own handle sees the shift
// too.
vtkSmartPointer<vtkPolyData> shiftedAlongX(vtkSmartPointer<vtkPolyData> mesh, double dx)
{
    vtkPoints* points = mesh->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, p[0] + dx, p[1], p[2]);
    }
    return mesh;
}

} // namespace

TEST(SurfacePath, PoleToPoleOnASphereOfRadius80IsHalfItsGreatCircle)
{
    auto sphere = corpus::sphere(80.0, 90, 180);
    corpus::addScanNoise(sphere, 0.2, 0.02, 5u);
    SurfacePathIndex index(sphere);
    const SurfacePath path = surfacePath(&index, {0, 0, 80}, {0, 0, -80});
    ASSERT_TRUE(path.overSurface);
    // Exact equality: the path must begin and end at the requested points, even though noise has
    // been added to the mesh.
    EXPECT_EQ(path.points.front(), (PathPoint{0, 0, 80}));
    EXPECT_EQ(path.points.back(), (PathPoint{0, 0, -80}));
    EXPECT_NEAR(path.length, kPathPi * 80.0, kPathPi * 80.0 * 0.01);

    // A quarter of a great circle between two equator points, off the mesh's meridians.
    const SurfacePath quarter = surfacePath(&index, {80, 0, 0}, {0, 80, 0});
    EXPECT_NEAR(quarter.length, kPathPi * 40.0, kPathPi * 40.0 * 0.01);
}

TEST(SurfacePath, GoesAroundHolesAndFallsBackToTheStraightLineBetweenShells)
{
    auto sphere = corpus::sphere(80.0, 60, 120);
    const auto holed = corpus::punchHoles(sphere, {30, 2, 4}, 9u);
    SurfacePathIndex holedIndex(holed.mesh);
    const SurfacePath around = surfacePath(&holedIndex, {0, 0, 80}, {0, 0, -80});
    ASSERT_TRUE(around.overSurface);
    // The half circle is about 251.3, so the detour may measure from 248.8 to 289.0; the lower
    // slack allows for facets cutting inside the arc.
    EXPECT_GE(around.length, kPathPi * 80.0 * 0.99);
    EXPECT_LT(around.length, kPathPi * 80.0 * 1.15);

    // Centred at x = 300 with radius 20, this shell starts at x = 280, leaving a 200 gap from the
    // first one's surface at x = 80.
    auto other = shiftedAlongX(corpus::sphere(20.0, 20, 40), 300.0);
    auto both = corpus::twoShells(sphere, other);
    SurfacePathIndex index(both);
    const SurfacePath across = surfacePath(&index, {80, 0, 0}, {280, 0, 0});
    EXPECT_FALSE(across.overSurface);
    EXPECT_NEAR(across.length, 200.0, 1e-9);

    const SurfacePath same = surfacePath(&index, {80, 0, 0}, {80, 0, 0});
    EXPECT_EQ(same.points.size(), 2u);
    EXPECT_DOUBLE_EQ(same.length, 0.0);
    EXPECT_FALSE(surfacePath(nullptr, {0, 0, 0}, {3, 4, 0}).overSurface);
    EXPECT_DOUBLE_EQ(surfacePath(nullptr, {0, 0, 0}, {3, 4, 0}).length, 5.0);

    EXPECT_TRUE(index.matches(both));
    // Modified() only advances the VTK modification time; the geometry is unchanged, yet the index
    // must stop matching.
    both->Modified();
    EXPECT_FALSE(index.matches(both));
}

TEST(SurfacePath, ResamplesAtEqualArcLength)
{
    // The legs of 1 and 3 total 4, so four steps are 1 long each and sample 1 lands on the corner.
    const std::vector<PathPoint> line = {{0, 0, 0}, {1, 0, 0}, {1, 3, 0}};
    const auto samples = resamplePolyline(line, 4);
    ASSERT_EQ(samples.size(), 5u);
    EXPECT_NEAR(samples[1][0], 1.0, 1e-12);
    EXPECT_NEAR(samples[1][1], 0.0, 1e-12);
    EXPECT_NEAR(samples[2][1], 1.0, 1e-12);
    EXPECT_NEAR(samples[3][1], 2.0, 1e-12);
    EXPECT_EQ(samples[4], line.back());
    // Zero steps leave no spacing to compute; the input must come back unchanged.
    EXPECT_EQ(resamplePolyline(line, 0), line);
    EXPECT_NEAR(polylineLength(line), 4.0, 1e-12);
}
