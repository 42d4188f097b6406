/*
 * Builds region curves on generated meshes and checks their ids, control points and sampled
 * polylines. buildRegionCurves puts one curve on each rim of an open mesh, while a closed shell
 * gets four rings around it instead. Control points are compared with the expected geometry, and
 * cell locators measure how far the samples stray from the surface. moveRegionCurvePoint then
 * edits one curve in place, with the mesh passed again so that the samples can be pulled back onto
 * it.
 */
#include "geometry/splint/RegionCurves.h"

#include "ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkCellLocator.h>
#include <vtkFeatureEdges.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

using namespace fendral;
using namespace fendral::geometry::splint;

namespace {

// Takes the root because FindClosestPoint reports the squared distance; the other outputs are
// there only to make the call.
double distanceToSurface(vtkCellLocator* locator, const double p[3])
{
    double closest[3];
    vtkIdType cell = -1;
    int sub = 0;
    double d2 = 0.0;
    locator->FindClosestPoint(p, closest, cell, sub, d2);
    return std::sqrt(d2);
}

// The locator holds its own reference to the surface. Its search structure reflects the points at
// this moment, so build a new one after changing the mesh.
vtkSmartPointer<vtkCellLocator> locatorOver(vtkPolyData* surface)
{
    auto locator = vtkSmartPointer<vtkCellLocator>::New();
    locator->SetDataSet(surface);
    locator->BuildLocator();
    return locator;
}

} // namespace

TEST(RegionCurves, ControlPointsFollowTheRimLengthAndSamplesTheirCount)
{
    // Square sheets whose rim is exactly `rim` mm long (coordinates exact in binary).
    struct Case {
        int cells;
        double spacing;
        double rim;
        std::size_t controls;
        int resolution;
    };
    // Rim = 4 x cells x spacing, so 5 x 1.25 x 4 = 25. The count is rim / 10 rounded, halves going
    // up: 34 gives 3 and 45 gives 5. The resolution is ten per control point but at least 50, so 5
    // points give 50 and 12 give 120.
    const Case cases[] = {{5, 1.25, 25.0, 3, 50}, {17, 0.5, 34.0, 3, 50},     {9, 1.25, 45.0, 5, 50},
                          {8, 1.25, 40.0, 4, 50}, {24, 1.25, 120.0, 12, 120}, {60, 1.25, 300.0, 30, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rim);
        auto sheet = corpus::flatGrid(c.cells, c.spacing);
        const std::vector<RegionCurve> curves = buildRegionCurves(sheet, 10.0);
        // Fatal on a wrong count, because curves[0] is read right after.
        ASSERT_EQ(curves.size(), 1u);
        EXPECT_EQ(curves[0].id, 0);
        ASSERT_EQ(curves[0].controlPoints.size(), c.controls);
        EXPECT_EQ(curves[0].samples->GetNumberOfPoints(), c.resolution + 1);
        // Control points J x L / k along the rim: on it, evenly spaced along it.
        const double half = c.cells * c.spacing / 2.0;
        for (const RegionControlPoint& point : curves[0].controlPoints) {
            // With the sheet centred on the origin, the smaller gap to a side is zero on the rim,
            // positive inside and negative outside.
            const double fromRim = std::min(half - std::abs(point.position[0]), half - std::abs(point.position[1]));
            EXPECT_NEAR(fromRim, 0.0, 1e-9);
            EXPECT_EQ(point.markerId, -1);
        }
        // Every sample pulled onto the sheet.
        for (vtkIdType i = 0; i < curves[0].samples->GetNumberOfPoints(); ++i) {
            EXPECT_NEAR(curves[0].samples->GetPoint(i)[2], 0.0, 1e-9);
        }
    }
    EXPECT_TRUE(buildRegionCurves(nullptr, 10.0).empty());
    // 24 x 1.25 x 4 = 120 mm of rim, so 12 points match a spacing of 10.
    EXPECT_EQ(buildRegionCurves(corpus::flatGrid(24, 1.25), 0.0)[0].controlPoints.size(), 12u)
        << "a spacing below 0.001 counts as 10";
}

TEST(RegionCurves, AClosedShellGetsFourRingsAndATubeOneCurvePerRim)
{
    auto shell = corpus::curvedPalmPlate(160.0, 40.0, 100.0, 3.0, 20, 40);
    double b[6];
    shell->GetBounds(b);
    const std::vector<RegionCurve> rings = buildRegionCurves(shell, 10.0);
    ASSERT_EQ(rings.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const RegionCurve& ring = rings[static_cast<std::size_t>(i)];
        EXPECT_EQ(ring.id, i);
        ASSERT_EQ(ring.controlPoints.size(), 8u);
        // Ten samples for each of the 8 points make 80, plus one for the second end.
        EXPECT_EQ(ring.samples->GetNumberOfPoints(), 81);
        // Heights at 1/5, 2/5, 3/5 and 4/5 of the bounding box, so no ring sits at its top or
        // bottom.
        const double z = b[4] + (b[5] - b[4]) * (i + 1) / 5.0;
        for (int j = 0; j < 8; ++j) {
            const core::Vec3& p = ring.controlPoints[static_cast<std::size_t>(j)].position;
            const double angle = j * 2.0 * 3.14159265358979323846 / 8.0;
            // The factor applies to the full width, so the ellipse reaches 10% beyond the half
            // width: a box 100 wide gives a radius of 55.
            EXPECT_NEAR(p[0], (b[0] + b[1]) / 2.0 + 0.55 * (b[1] - b[0]) * std::cos(angle), 1e-9);
            EXPECT_NEAR(p[1], (b[2] + b[3]) / 2.0 + 0.55 * (b[3] - b[2]) * std::sin(angle), 1e-9);
            EXPECT_NEAR(p[2], z, 1e-9);
        }
        for (vtkIdType k = 0; k < ring.samples->GetNumberOfPoints(); ++k) {
            EXPECT_NEAR(ring.samples->GetPoint(k)[2], z, 1e-4) << "rings stay off the surface";
        }
    }

    // An open tube of radius 20 and height 40 (rims of 2 pi 20 = 125.6 mm, 13 control points).
    auto tube = corpus::openCylinder(20.0, 40.0, 20, 64);
    std::vector<RegionCurve> rims = buildRegionCurves(tube, 10.0);
    ASSERT_EQ(rims.size(), 2u);
    EXPECT_EQ(rims[0].id, 0);
    EXPECT_EQ(rims[1].id, 1);
    auto onTube = locatorOver(tube);
    for (const RegionCurve& rim : rims) {
        EXPECT_EQ(rim.controlPoints.size(), 13u);
        for (vtkIdType k = 0; k < rim.samples->GetNumberOfPoints(); ++k) {
            EXPECT_LT(distanceToSurface(onTube, rim.samples->GetPoint(k)), 0.05) << "half pulled back each round";
        }
    }

    // Moving a control point rebuilds that curve only; an index out of range changes nothing.
    const vtkSmartPointer<vtkPolyData> otherSamples = rims[1].samples;
    // Holding the old polylines keeps them alive, so a rebuilt one cannot reuse the same address
    // and the pointer comparisons below stay meaningful.
    const vtkSmartPointer<vtkPolyData> ownSamples = rims[0].samples;
    core::Vec3 moved = rims[0].controlPoints[0].position;
    moved[2] += 5.0;
    // The control point keeps the given position exactly; it is the rebuilt samples that must
    // return to the tube.
    moveRegionCurvePoint(rims[0], 0, moved, tube);
    EXPECT_EQ(rims[0].controlPoints[0].position, moved);
    EXPECT_NE(rims[0].samples, ownSamples);
    EXPECT_EQ(rims[1].samples, otherSamples);
    for (vtkIdType k = 0; k < rims[0].samples->GetNumberOfPoints(); ++k) {
        EXPECT_LT(distanceToSurface(onTube, rims[0].samples->GetPoint(k)), 0.05);
    }
    const vtkSmartPointer<vtkPolyData> kept = rims[0].samples;
    // With 13 control points, 13 is the first index past the end.
    moveRegionCurvePoint(rims[0], 13, {0.0, 0.0, 0.0}, tube);
    moveRegionCurvePoint(rims[0], -1, {0.0, 0.0, 0.0}, tube);
    EXPECT_EQ(rims[0].samples, kept);
}

TEST(RegionCurves, AScanLikeSplintShellGetsOneCurvePerRimLyingOnTheSurface)
{
    auto shell = corpus::scanLikePalmPlate(60, 60, 11);
    vtkNew<vtkFeatureEdges> edges;
    edges->SetInputData(shell);
    // Boundary edges alone, so that distances to this output are distances to a rim and not to a
    // crease.
    edges->BoundaryEdgesOn();
    edges->FeatureEdgesOff();
    edges->NonManifoldEdgesOff();
    edges->ManifoldEdgesOff();
    edges->Update();
    const std::vector<RegionCurve> curves = buildRegionCurves(shell, 10.0);
    ASSERT_GT(curves.size(), 20u) << "the punched holes are rims of their own";
    auto onShell = locatorOver(shell);
    auto onRim = locatorOver(edges->GetOutput());
    double farthest = 0.0;
    for (std::size_t i = 0; i < curves.size(); ++i) {
        EXPECT_EQ(curves[i].id, static_cast<int>(i));
        // Short rims need the minimum: at spacing 10, a 12 mm rim would round to a single point.
        EXPECT_GE(curves[i].controlPoints.size(), 3u);
        for (const RegionControlPoint& point : curves[i].controlPoints) {
            EXPECT_LT(distanceToSurface(onRim, point.position.data()), 1e-6) << "control points lie on a rim";
        }
        for (vtkIdType k = 0; k < curves[i].samples->GetNumberOfPoints(); ++k) {
            farthest = std::max(farthest, distanceToSurface(onShell, curves[i].samples->GetPoint(k)));
        }
    }
    // Each smoothing round is half pulled back; over the small holes the spline bulges most.
    EXPECT_LT(farthest, 0.3);
}
