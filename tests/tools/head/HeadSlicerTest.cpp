/*
 * Cuts synthetic ellipsoids and balls with a HeadSlicer and holds slices, measuring lines, band
 * volumes and metrics rows against closed-form values. Assertions within a test build on the
 * slices and edits made before them, so their order matters. Comparisons with a smooth shape allow
 * for the facets of the mesh, while two volumes taken from the same points must agree to 1e-6.
 */
#include "tools/head/HeadSlicer.h"

#include "HeadTestMeshes.h"
#include "geometry/head/HeadSliceGeometry.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkLineSource.h>
#include <vtkPolyData.h>

#include <cmath>
#include <vector>

using namespace fendral;
using namespace fendral::tools::headanalysis;
using namespace fendral::geometry::head;

namespace {

TEST(HeadSlicer, SlicesAreCutMeasuredAndEdited)
{
    HeadSlicer slicer;
    // Without a mesh there is nothing to cut: the call returns -1, and the first slice after
    // loading still gets id 0.
    EXPECT_EQ(slicer.addSlice(0.0), -1);
    EXPECT_EQ(slicer.zRange(), std::make_pair(0.0, 0.0));
    setHeadSlicerMesh(slicer, test::makeEllipsoid({}), false);
    const auto [zMin, zMax] = slicer.zRange();
    // The poles of the ellipsoid are mesh vertices at z = -65 and 65, so the range is exact up to
    // rounding.
    EXPECT_NEAR(zMin, -65.0, 1e-9);
    EXPECT_NEAR(zMax, 65.0, 1e-9);

    const int id = slicer.addSlice(0.0);
    EXPECT_EQ(id, 0);
    const HeadSlice* slice = slicer.findSlice(id);
    ASSERT_NE(slice, nullptr);
    EXPECT_TRUE(slice->valid);
    // At z = 0 the section is the full ellipse with semi-axes 60 (x) and 70 (y): AP is 2 x 70, ML
    // is 2 x 60, and the smallest and largest radius are the semi-axes themselves.
    EXPECT_NEAR(slice->ap, 140.0, 0.02);
    EXPECT_NEAR(slice->ml, 120.0, 0.02);
    EXPECT_NEAR(slice->rmin, 60.0, 0.02);
    EXPECT_NEAR(slice->rmax, 70.0, 0.02);
    // The longest radius fits either end of the y axis equally well; the remainder by 180 folds
    // 270 degrees onto 90.
    EXPECT_NEAR(std::fmod(slice->rmaxAngleDeg, 180.0), 90.0, 0.6);
    EXPECT_EQ(slicer.measurementActors(id).size(), 6u);
    // The hover read-out names the line under the pointer: each label's prop is its line.
    const auto labels = slicer.buildLabels(id);
    ASSERT_EQ(labels.size(), 6u);
    const auto lines = slicer.measurementActors(id);
    for (size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ(labels[i].first.Get(), static_cast<vtkProp*>(lines[i].Get()));
    EXPECT_TRUE(labels[0].second.startsWith(QStringLiteral("AP 140"))) << labels[0].second.toStdString();

    // Editing a line stores its length and moves the drawn line.
    const double p1[3] = {0.0, -50.0, 0.0};
    const double p2[3] = {0.0, 50.0, 0.0};
    EXPECT_TRUE(slicer.setApLine(id, p1, p2));
    // The stored length is the distance between the two points, from y = -50 to y = 50, and
    // replaces the measured 140.
    EXPECT_DOUBLE_EQ(slicer.findSlice(id)->ap, 100.0);
    EXPECT_DOUBLE_EQ(slicer.findSlice(id)->apLine.source->GetPoint2()[1], 50.0);
    const double q2[3] = {-30.0, 0.0, 0.0};
    const double origin[3] = {0.0, 0.0, 0.0};
    EXPECT_TRUE(slicer.setRmaxLine(id, origin, q2));
    EXPECT_DOUBLE_EQ(slicer.findSlice(id)->rmax, 30.0);
    // The line now points from the origin along -x, and angles count from +x, so the edit updates
    // the angle along with the length.
    EXPECT_DOUBLE_EQ(slicer.findSlice(id)->rmaxAngleDeg, 180.0);
    EXPECT_FALSE(slicer.setMlLine(99, p1, p2));

    // Re-cutting restores the measured values; a slice above the head misses it.
    EXPECT_TRUE(slicer.setSliceHeight(id, 32.5));
    // 32.5 is half the vertical semi-axis, so the section shrinks by sqrt(0.75) and AP becomes
    // about 121.2; the edited 100 is gone.
    EXPECT_NEAR(slicer.findSlice(id)->ap, 140.0 * std::sqrt(1.0 - 0.25), 0.05);
    EXPECT_FALSE(slicer.setSliceHeight(42, 0.0));
    const int miss = slicer.addSlice(90.0);
    // A height above the top at 65 still yields a slice with an id, so callers must check valid
    // before using its measures.
    EXPECT_FALSE(slicer.findSlice(miss)->valid);
    EXPECT_EQ(slicer.findSlice(miss)->perimeter, 0.0);

    EXPECT_TRUE(slicer.removeSlice(miss));
    EXPECT_FALSE(slicer.removeSlice(miss));
    slicer.clearSlices();
    EXPECT_EQ(slicer.findSlice(id), nullptr);
    // Clearing restarts the numbering, so an id kept from before may name a different slice
    // afterwards.
    EXPECT_EQ(slicer.addSlice(10.0), 0);
}

TEST(HeadSlicer, BandVolumesMatchSphericalSegments)
{
    const double r = 50.0;
    HeadSlicer slicer;
    setHeadSlicerMesh(slicer, test::makeBall(r), false);
    // The mesh is a polyhedron inscribed in the sphere; 0.5 % covers its smaller volume.
    const double whole = slicer.volumeBetween(-r, r);
    EXPECT_NEAR(whole, 4.0 / 3.0 * kPi * r * r * r, 0.005 * whole);
    // The expected volume is pi x (2500 x 55 - 50875 / 3), about 378,693 cubic mm.
    EXPECT_NEAR(slicer.volumeBetween(-20.0, 35.0), test::ballBandVolume(r, -20.0, 35.0),
                0.005 * test::ballBandVolume(r, -20.0, 35.0));
    // A band of no height and a band wholly above the ball give exactly zero, with no rounding
    // residue.
    EXPECT_EQ(slicer.volumeBetween(10.0, 10.0), 0.0);
    EXPECT_EQ(slicer.volumeBetween(60.0, 80.0), 0.0);

    const double centre[3] = {0.0, 0.0, 0.0};
    const BandVolumes quadrants = slicer.quadrantVolumesBetween(-10.0, 30.0, centre);
    const double band = test::ballBandVolume(r, -10.0, 30.0);
    EXPECT_NEAR(quadrants.total, band, 0.005 * band);
    for (double q : quadrants.quadrants) {
        EXPECT_NEAR(q, band / 4.0, 0.005 * band / 4.0);
    }
    // Off-centre split: the quadrants still add up to the band.
    const double shifted[3] = {20.0, -10.0, 0.0};
    const BandVolumes off = slicer.quadrantVolumesBetween(-10.0, 30.0, shifted);
    // Both sums come from the same mesh, so the facet error cancels and the bound can be far
    // tighter than 0.5 %.
    EXPECT_NEAR(off.quadrants[0] + off.quadrants[1] + off.quadrants[2] + off.quadrants[3], quadrants.total,
                1e-6 * band);
    // About the ball's axis these two quadrants were equal; moving the split point makes the first
    // the smaller one.
    EXPECT_LT(off.quadrants[0], off.quadrants[2]);
}

TEST(HeadSlicer, BandVolumesOnAScanWithNoiseHolesAndAnOpenBottom)
{
    const double r = 50.0;
    // Radial noise of up to 0.2 mm and about 0.5 % of the triangles dropped: the surface is no
    // longer closed, and the tolerance below doubles to 1 %.
    auto mesh = test::makeBall(r, 0.2, 0.005);
    HeadSlicer slicer;
    setHeadSlicerMesh(slicer, mesh, false);
    const double band = test::ballBandVolume(r, -10.0, 30.0);
    EXPECT_NEAR(slicer.volumeBetween(-10.0, 30.0), band, 0.01 * band);
    // Orientation of the surface does not matter.
    auto flippedPolys = vtkSmartPointer<vtkCellArray>::New();
    auto cells = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        cells->GetCurrentCell(size, ids);
        // Swapping two corners reverses the winding and so the facing of the triangle. Fixed
        // indices suffice because makeEllipsoid inserts triangles only.
        const vtkIdType reversed[3] = {ids[0], ids[2], ids[1]};
        flippedPolys->InsertNextCell(3, reversed);
    }
    auto flipped = vtkSmartPointer<vtkPolyData>::New();
    // Sharing the points keeps noise and holes identical, so the winding is the only difference
    // between the two meshes.
    flipped->SetPoints(mesh->GetPoints());
    flipped->SetPolys(flippedPolys);
    HeadSlicer flippedSlicer;
    setHeadSlicerMesh(flippedSlicer, flipped, false);
    EXPECT_NEAR(flippedSlicer.volumeBetween(-10.0, 30.0), slicer.volumeBetween(-10.0, 30.0), 1e-6 * band);
}

TEST(HeadSlicer, SliceMetricsRowsHoldBandsBelowEachSlice)
{
    const double r = 50.0;
    HeadSlicer slicer;
    setHeadSlicerMesh(slicer, test::makeBall(r), false);
    // Added from high to low on purpose of the check below: the rows come back in ascending order
    // of height.
    slicer.addSlice(30.0);
    slicer.addSlice(10.0);
    slicer.addSlice(80.0); // misses: no row
    const std::vector<HeadSliceMetrics> rows = slicer.collectSliceMetrics();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].row.nominalMm, 10);
    EXPECT_EQ(rows[1].row.nominalMm, 30);
    // At height 10 the section has radius sqrt(2400), about 48.99, hence a circumference of about
    // 307.8 mm.
    EXPECT_NEAR(rows[0].row.circumference, 2.0 * kPi * std::sqrt(r * r - 100.0), 0.2);
    // The lowest band starts at height 0 (above the mesh bottom).
    EXPECT_NEAR(rows[0].row.vol, test::ballBandVolume(r, 0.0, 10.0), 0.005 * test::ballBandVolume(r, 0.0, 10.0));
    // This band starts at the slice below, at 10, so the volumes of the rows do not overlap.
    EXPECT_NEAR(rows[1].row.vol, test::ballBandVolume(r, 10.0, 30.0), 0.005 * test::ballBandVolume(r, 10.0, 30.0));
    EXPECT_NEAR(rows[1].quadrantSum, rows[1].row.vol, 1e-6 * rows[1].row.vol);
    EXPECT_EQ(slicer.sliceRows().size(), 2u);
}

} // namespace
