/*
 * Checks the measuring functions for ring cuts, angles, box volumes, lasso removal and field-data
 * regions against shapes whose answers can be worked out by hand. Tests build a tube, a sphere or
 * a bare field-data mesh, run one measurement on it and compare the result with a closed formula
 * or exact values. Tolerances on meshes are mostly relative, leaving room for facets and added
 * noise, while pure arithmetic is held to 1e-9 or tighter. Bad input is expected to come back as a
 * failed flag, an empty optional or a null mesh. The tests share no state, and the two helpers
 * below leave the mesh they are given unmodified.
 */
#include "geometry/measure/BoxVolume.h"
#include "geometry/measure/LassoSelection.h"
#include "geometry/measure/MeasureAngles.h"
#include "geometry/measure/RingSection.h"
#include "geometry/measure/VectorMeasurementData.h"
#include "support/ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkFieldData.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkIntArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <cmath>

using namespace fendral;
using namespace fendral::geometry::measure;

namespace {

constexpr double kGeometryPi = 3.14159265358979323846;

// The deep copy detaches the result from the filter's pipeline, so it stands as an independent
// mesh.
vtkSmartPointer<vtkPolyData> translated(vtkPolyData* mesh, double dx, double dy, double dz)
{
    vtkNew<vtkTransform> transform;
    transform->Translate(dx, dy, dz);
    vtkNew<vtkTransformPolyDataFilter> filter;
    filter->SetInputData(mesh);
    filter->SetTransform(transform);
    filter->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(filter->GetOutput());
    return out;
}

// Removes the triangles whose centroid lies in the angular window [a0, a1] (radians around
// z) and the height window [z0, z1]: a hole in the side of a tube.
vtkSmartPointer<vtkPolyData> withWindowHole(vtkPolyData* mesh, double a0, double a1, double z0, double z1)
{
    auto out = vtkSmartPointer<vtkPolyData>::New();
    // The points are shared with the source mesh, not copied: moving them in one mesh moves them
    // in the other. Points inside the hole stay in the list with no triangle using them.
    out->SetPoints(mesh->GetPoints());
    vtkNew<vtkCellArray> kept;
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        mesh->GetCellPoints(c, ids);
        double centre[3] = {0, 0, 0};
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            double p[3];
            mesh->GetPoint(ids->GetId(k), p);
            for (int i = 0; i < 3; ++i) {
                centre[i] += p[i] / ids->GetNumberOfIds();
            }
        }
        // atan2 gives angles from -pi to pi, so a window must not straddle the negative x axis; a0
        // has to be at most a1 within that range.
        const double angle = std::atan2(centre[1], centre[0]);
        // A triangle is dropped whole or kept whole by its centroid, so the hole's rim follows the
        // triangle edges rather than the exact window.
        if (angle >= a0 && angle <= a1 && centre[2] >= z0 && centre[2] <= z1) {
            continue;
        }
        kept->InsertNextCell(ids);
    }
    out->SetPolys(kept);
    return out;
}

} // namespace

TEST(RingSection, PlaneNormalAndTiltDragFollowTheSlopes)
{
    const auto flat = ringPlaneNormal(0.0, 0.0);
    EXPECT_NEAR(flat[2], 1.0, 1e-12);
    // A 45 degree slope in the first argument gives the plane z = y, whose upward normal is (0,
    // -0.707, 0.707).
    const auto sagittal = ringPlaneNormal(45.0, 0.0);
    EXPECT_NEAR(sagittal[0], 0.0, 1e-12);
    EXPECT_NEAR(sagittal[1], -std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(sagittal[2], std::sqrt(0.5), 1e-12);
    // Tilt stops at 60 degrees, so asking for 75 must give the same normal as 60.
    const auto clamped = ringPlaneNormal(0.0, 75.0);
    const auto limit = ringPlaneNormal(0.0, 60.0);
    EXPECT_NEAR(clamped[0], limit[0], 1e-12);

    EXPECT_DOUBLE_EQ(dragTiltAngle(12.0, 0.5, 30.0), 12.0); // handle too close to the centre
    // The angle comes from the handle's offset: equal legs of 10 give 45 degrees, and the sign of
    // the second argument carries over to the tilt.
    EXPECT_NEAR(dragTiltAngle(0.0, 10.0, 10.0), 45.0, 1e-9);
    EXPECT_NEAR(dragTiltAngle(0.0, -10.0, 10.0), -45.0, 1e-9);
    // An offset of 10 by 1000 would be about 89.4 degrees, which the same 60 degree limit holds
    // back.
    EXPECT_DOUBLE_EQ(dragTiltAngle(0.0, 10.0, 1000.0), 60.0);
}

TEST(RingSection, ChainsSegmentsInEveryOrientation)
{
    struct Case {
        const char* name;
        std::vector<std::vector<long long>> lines;
        std::vector<std::vector<long long>> chains;
    };
    // Each case lists the segments in input order and the exact chains expected. In "appended
    // reversed", {2, 1} meets the chain's end at 1 and adds 2, then {0, 2} meets it at 2 and adds
    // 0, giving 0, 1, 2, 0. A closed chain repeats its first id at the end; an open one does not.
    const std::vector<Case> cases = {
        {"already closed", {{0, 1, 2, 0}}, {{0, 1, 2, 0}}},
        {"appended forward", {{0, 1}, {1, 2}, {2, 0}}, {{0, 1, 2, 0}}},
        {"appended reversed", {{0, 1}, {2, 1}, {0, 2}}, {{0, 1, 2, 0}}},
        {"prepended", {{1, 2}, {0, 1}}, {{0, 1, 2}}},
        {"prepended reversed", {{1, 2}, {1, 0}}, {{0, 1, 2}}},
        {"two loops", {{0, 1}, {5, 6}, {1, 0}, {6, 5}}, {{0, 1, 0}, {5, 6, 5}}},
        {"single ids skipped", {{3}, {0, 1}}, {{0, 1}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chainLineSegments(c.lines), c.chains) << c.name;
    }
}

TEST(RingSection, CylinderOfRadius40ReadsItsCircumferenceOnANoisyScan)
{
    auto tube = corpus::openCylinder(40.0, 100.0, 80, 256);
    corpus::addScanNoise(tube, 0.3, 0.02, 3u);
    const RingCut cut = computeRingCut(tube, {40.0, 0.0, 50.0}, ringPlaneNormal(0, 0), {40.0, 0.0, 50.0});
    ASSERT_TRUE(cut.ok);
    // The allowed error is 0.2 per cent of 251.3 mm, about 0.5 mm, so a girth lengthened by the
    // noise's zig-zag would soon fall outside it.
    EXPECT_NEAR(cut.perimeter, 2.0 * kGeometryPi * 40.0, 2.0 * kGeometryPi * 40.0 * 0.002);
    EXPECT_NEAR(cut.centroid[0], 0.0, 0.2);
    EXPECT_NEAR(cut.centroid[1], 0.0, 0.2);
    // Cut points lie in the level plane z = 50, so the height is held far tighter than x and y,
    // which carry the scan noise.
    EXPECT_NEAR(cut.centroid[2], 50.0, 1e-6);
    EXPECT_NEAR(cut.maxYPoint[1], 40.0, 0.2);
    EXPECT_NEAR(cut.maxXPoint[0], 40.0, 0.2);
    ASSERT_TRUE(cut.tube);
    EXPECT_GT(cut.tube->GetNumberOfPoints(), 0);

    // Tilted by 30 degrees the section is an ellipse with semi-axes 40 and 40 / cos 30.
    const RingCut tilted = computeRingCut(tube, {0.0, 0.0, 50.0}, ringPlaneNormal(30.0, 0.0), {0.0, 40.0, 50.0});
    ASSERT_TRUE(tilted.ok);
    // With a = 46.19 and b = 40, Ramanujan's approximation gives a perimeter of about 271.1 mm,
    // clearly apart from the level cut's 251.3 mm.
    const double a = 40.0 / std::cos(kGeometryPi / 6.0);
    const double b = 40.0;
    const double h = (a - b) * (a - b) / ((a + b) * (a + b));
    const double ellipse = kGeometryPi * (a + b) * (1.0 + 3.0 * h / (10.0 + std::sqrt(4.0 - 3.0 * h)));
    EXPECT_NEAR(tilted.perimeter, ellipse, ellipse * 0.003);
}

// A plane through a row of scan points (a grid scan with normal noise keeps its rows level)
// reads the same circumference as one between rows.
TEST(RingSection, APlaneThroughARowOfPointsReadsTheWholeLoop)
{
    auto tube = corpus::openCylinder(45.0, 320.0, 201, 120);
    corpus::addScanNoise(tube, 0.0, 0.15, 5);
    // The reference is the perimeter of a regular 120-gon inscribed in the circle, 282.71 mm
    // against 282.74 mm for the circle itself.
    const double polygon = 2.0 * 120.0 * 45.0 * std::sin(M_PI / 120.0);
    // With 201 rows over 320 mm the spacing is 1.6 mm: 160.0 and 161.6 fall on rows, and 160.8
    // lies midway between them.
    for (const double height : {160.0, 161.6, 160.8}) {
        const RingCut cut = computeRingCut(tube, {45.0, 0.0, height}, ringPlaneNormal(0, 0), {45.0, 0.0, height});
        ASSERT_TRUE(cut.ok) << height;
        EXPECT_NEAR(cut.perimeter, polygon, 0.01 * polygon) << "at " << height;
    }
}

TEST(RingSection, KeepsTheLoopNearestTheClickAmongSeveralShells)
{
    auto left = corpus::openCylinder(40.0, 100.0, 40, 128);
    // Moved by 150, the smaller tube spans x from 125 to 175 and stays clear of the larger one, so
    // the plane at z = 30 meets two separate loops and the seed point alone decides which is
    // measured.
    auto right = translated(corpus::openCylinder(25.0, 100.0, 40, 128), 150.0, 0.0, 0.0);
    auto both = corpus::twoShells(left, right);
    const RingCut nearRight = computeRingCut(both, {175.0, 0.0, 30.0}, ringPlaneNormal(0, 0), {175.0, 0.0, 30.0});
    ASSERT_TRUE(nearRight.ok);
    EXPECT_NEAR(nearRight.perimeter, 2.0 * kGeometryPi * 25.0, 2.0 * kGeometryPi * 25.0 * 0.002);
    EXPECT_NEAR(nearRight.centroid[0], 150.0, 0.1);
    const RingCut nearLeft = computeRingCut(both, {-40.0, 0.0, 30.0}, ringPlaneNormal(0, 0), {-40.0, 0.0, 30.0});
    ASSERT_TRUE(nearLeft.ok);
    EXPECT_NEAR(nearLeft.perimeter, 2.0 * kGeometryPi * 40.0, 2.0 * kGeometryPi * 40.0 * 0.002);
}

TEST(RingSection, ACutThroughAHoleIsClosedByItsChordAndAMissFails)
{
    auto tube = corpus::openCylinder(40.0, 100.0, 80, 256);
    // The window spans heights 40 to 60, so the plane at z = 50 passes through the hole; the seed
    // at (0, 40) sits on intact wall a quarter turn round.
    auto holed = withWindowHole(tube, 0.0, 0.5, 40.0, 60.0);
    const RingSection section = extractRingSection(holed, {0, 0, 50}, ringPlaneNormal(0, 0), {0, 40, 50});
    ASSERT_TRUE(section.ok);
    // Exact equality is meant: the closing point repeats the first one rather than merely lying
    // near it.
    EXPECT_EQ(section.loop.front(), section.loop.back());
    // The missing arc of about half a radian is replaced by its chord.
    const double full = 2.0 * kGeometryPi * 40.0;
    // An arc of 0.5 rad at radius 40 is 20 mm and its chord 80 sin(0.25) = 19.79 mm, a loss of
    // about 0.21 mm. The 0.01 mm margin exceeds the roughly 0.006 mm that a 256-sided polygon
    // already loses against the circle, so the facets alone cannot satisfy this check.
    EXPECT_LT(section.girth, full - 0.01);
    EXPECT_NEAR(section.girth, full, full * 0.002);

    // Three ways to have no section: a plane beyond the tube's end, a normal of zero length, and
    // no mesh.
    EXPECT_FALSE(extractRingSection(tube, {0, 0, 500}, ringPlaneNormal(0, 0), {0, 0, 500}).ok);
    EXPECT_FALSE(extractRingSection(tube, {0, 0, 50}, {0, 0, 0}, {0, 0, 50}).ok);
    EXPECT_FALSE(extractRingSection(nullptr, {0, 0, 50}, {0, 0, 1}, {0, 0, 50}).ok);
}

TEST(MeasureAngles, RightAnglesAndDegenerateSides)
{
    // The vertex is the middle argument. Each angle is optional and stays empty when one side has
    // no length in that plane.
    const MeasuredAngles corner = computeAngles({1, 0, 0}, {0, 0, 0}, {0, 1, 0});
    ASSERT_TRUE(corner.angle3d && corner.angleXY);
    EXPECT_NEAR(*corner.angle3d, 90.0, 1e-9);
    EXPECT_NEAR(*corner.angleXY, 90.0, 1e-9);
    EXPECT_FALSE(corner.angleYZ); // (1, 0, 0) projects onto the vertex in YZ
    EXPECT_FALSE(corner.angleXZ);

    // A point on the top face of a box, the vertex on its edge, a point on its side face.
    const MeasuredAngles box = computeAngles({20, 10, 30}, {20, 0, 30}, {20, 0, 5});
    ASSERT_TRUE(box.angle3d);
    // The sides are (0, 10, 0) and (0, 0, -25), whose dot product is zero; both lie in a plane of
    // constant x, so the YZ projection keeps the same right angle.
    EXPECT_NEAR(*box.angle3d, 90.0, 1e-9);
    EXPECT_NEAR(*box.angleYZ, 90.0, 1e-9);

    // Opposite sides give a cosine of -15 / (3 x 5) = -1, the very end of the range an arc cosine
    // accepts.
    const MeasuredAngles straight = computeAngles({-3, 0, 0}, {0, 0, 0}, {5, 0, 0});
    EXPECT_NEAR(*straight.angle3d, 180.0, 1e-9);
    // The first point coincides with the vertex, so there is no direction to measure from.
    EXPECT_FALSE(computeAngles({0, 0, 0}, {0, 0, 0}, {1, 0, 0}).angle3d);

    const PlaneDistances d = planeDistances({0, 0, 0}, {3, 4, 12});
    EXPECT_NEAR(d.xy, 5.0, 1e-12);
    EXPECT_NEAR(d.yz, std::sqrt(16.0 + 144.0), 1e-12);
    EXPECT_NEAR(d.xz, std::sqrt(9.0 + 144.0), 1e-12);
}

TEST(BoxVolume, SphereOfRadius80AndItsUpperHalf)
{
    auto sphere = corpus::sphere(80.0, 180, 360);
    const double expected = 4.0 / 3.0 * kGeometryPi * 80.0 * 80.0 * 80.0; // 2,144,661 mm³
    // Box bounds run as min and max for x, y, then z. This box clears the sphere by 20 mm on each
    // side, so nothing is cut away.
    const BoxVolumeResult whole = measureBoxVolume(sphere, {-100, 100, -100, 100, -100, 100});
    ASSERT_TRUE(whole.valid);
    EXPECT_NEAR(whole.volume, expected, expected * 0.005);
    EXPECT_NEAR(whole.surfaceArea, 4.0 * kGeometryPi * 6400.0, 4.0 * kGeometryPi * 6400.0 * 0.005);
    EXPECT_NEAR(enclosedVolume(sphere), expected, expected * 0.005);

    const BoxVolumeResult upper = measureBoxVolume(sphere, {-100, 100, -100, 100, 0, 100});
    ASSERT_TRUE(upper.valid);
    // The tolerance is taken from the whole sphere, which makes it 1 per cent of the half.
    EXPECT_NEAR(upper.volume, expected / 2.0, expected * 0.005);
    // Half the sphere's skin and the flat disc of the cut.
    EXPECT_NEAR(upper.surfaceArea, 2.0 * kGeometryPi * 6400.0 + kGeometryPi * 6400.0,
                3.0 * kGeometryPi * 6400.0 * 0.005);
    // The clipped mesh is returned along with the numbers, and it must hold cells when the box
    // meets the surface.
    ASSERT_TRUE(upper.clippedMesh);
    EXPECT_GT(upper.clippedMesh->GetNumberOfCells(), 0);
}

TEST(BoxVolume, ScanLikeSurfaceAndBadBoxes)
{
    auto scan = corpus::withSliversAndNeedles(corpus::sphere(80.0, 120, 240), 40, 2u);
    corpus::addScanNoise(scan, 0.3, 0.05, 8u);
    const double expected = 4.0 / 3.0 * kGeometryPi * 80.0 * 80.0 * 80.0;
    const BoxVolumeResult whole = measureBoxVolume(scan, {-90, 90, -90, 90, -90, 90});
    ASSERT_TRUE(whole.valid);
    EXPECT_NEAR(whole.volume, expected, expected * 0.005);

    // A box with no thickness in x, like the reversed one after it, is refused as invalid instead
    // of reading as zero volume.
    const BoxVolumeResult flat = measureBoxVolume(scan, {0, 0, -90, 90, -90, 90});
    EXPECT_FALSE(flat.valid);
    EXPECT_FALSE(measureBoxVolume(scan, {10, -10, -90, 90, -90, 90}).valid);
    EXPECT_FALSE(measureBoxVolume(nullptr, {-1, 1, -1, 1, -1, 1}).valid);
    // A proper box that misses the surface is still a valid measurement: zero volume and an empty
    // but non-null mesh. Callers can thus tell "nothing in the box" from "bad box".
    const BoxVolumeResult beside = measureBoxVolume(scan, {200, 300, -10, 10, -10, 10});
    EXPECT_TRUE(beside.valid);
    EXPECT_DOUBLE_EQ(beside.volume, 0.0);
    ASSERT_TRUE(beside.clippedMesh);
    EXPECT_EQ(beside.clippedMesh->GetNumberOfCells(), 0);

    // Fractions run along each axis of the bounds: y gives -40 + 0.25 x 80 = -20 and -40 + 0.75 x
    // 80 = 20. Equal fractions in z give 100 twice, a flat box that is returned as it is.
    const VolumeBox box = boxFromFractions({-80, 80, -40, 40, 0, 200}, {0.0, 1.0, 0.25, 0.75, 0.5, 0.5});
    EXPECT_EQ(box, (VolumeBox{-80, 80, -20, 20, 100, 100}));
}

TEST(LassoSelection, RemovesEveryCellTouchingTheLassoAndDropsOrphanPoints)
{
    // The corners are listed without repeating the first; the last edge back to it is implied.
    const std::vector<DisplayPoint2> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_TRUE(insideLasso(square, 5, 5));
    EXPECT_FALSE(insideLasso(square, 15, 5));
    EXPECT_FALSE(insideLasso(square, 5, -1));

    auto sphere = corpus::sphere(80.0, 40, 80);
    // The projection is supplied by the caller. Dropping z puts front and back of the sphere at
    // the same display position, so the lasso reaches through both.
    const auto viewAlongZ = [](const double p[3]) { return DisplayPoint2{p[0], p[1]}; };
    // A lasso over the right part of the sphere seen from the top: front and back go.
    const std::vector<DisplayPoint2> right = {{50, -100}, {100, -100}, {100, 100}, {50, 100}};
    auto cleaned = removeCellsInsideLasso(sphere, right, viewAlongZ);
    ASSERT_TRUE(cleaned);
    EXPECT_LT(cleaned->GetNumberOfCells(), sphere->GetNumberOfCells());
    double bounds[6];
    cleaned->GetBounds(bounds);
    // A cell straddling x = 50 goes as well, since one corner inside is enough, which is why the
    // remainder ends strictly below 50.
    EXPECT_LT(bounds[1], 50.0);
    EXPECT_EQ(corpus::countShells(cleaned), 1);
    // Every point left is used by a cell.
    cleaned->BuildLinks();
    for (vtkIdType i = 0; i < cleaned->GetNumberOfPoints(); ++i) {
        vtkNew<vtkIdList> cells;
        // GetPointCells reads the point-to-cell links, so BuildLinks has to run before this loop.
        cleaned->GetPointCells(i, cells);
        ASSERT_GT(cells->GetNumberOfIds(), 0) << i;
    }

    // Two corners enclose no area, and the next lasso touches no cell; both return null rather
    // than an unchanged copy.
    EXPECT_FALSE(removeCellsInsideLasso(sphere, {{0, 0}, {100, 100}}, viewAlongZ));
    EXPECT_FALSE(removeCellsInsideLasso(sphere, {{500, 500}, {600, 500}, {600, 600}}, viewAlongZ));
}

TEST(VectorMeasurementData, ReadsRegionsAndPairsAndSkipsMalformedArrays)
{
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    // The field data keeps its own reference to the array, so it survives the local vtkNew going
    // out of scope.
    const auto add = [&mesh](const char* name, std::vector<int> values) {
        vtkNew<vtkIntArray> array;
        array->SetName(name);
        for (int v : values) {
            array->InsertNextValue(v);
        }
        mesh->GetFieldData()->AddArray(array);
    };
    add("RegionCount", {2});
    // The first meta value is the region's id and three more follow. The vertex list is found by
    // that id, 7, not by the letter ending the meta array's name.
    add("RegionMeta_A", {7, 1, 2, 3});
    add("RegionVertexIds_7", {4, 5, 6});
    // Negative ids are legal, and the minus sign becomes part of the vertex array's name.
    add("RegionMeta_B", {-2, 0, 0, 0});
    add("RegionVertexIds_-2", {9});
    add("RegionMeta_C", {1, 2, 3}); // too short
    add("PairCount", {1});
    add("Pair_1", {7, -2, 11});
    add("Pair_2", {1, 2}); // too short
    vtkNew<vtkFloatArray> floatPair;
    // This array has the right length for a pair but holds floats, and it must not turn into a
    // second pair.
    floatPair->SetName("Pair_3");
    for (int i = 0; i < 3; ++i) {
        floatPair->InsertNextValue(1.0f);
    }
    mesh->GetFieldData()->AddArray(floatPair);

    VectorMeasurementData data;
    data.loadFromFieldData(mesh);
    // Region C adds nothing, and the two others keep the order of their meta arrays rather than
    // being sorted by id.
    ASSERT_EQ(data.regions().size(), 2u);
    EXPECT_EQ(data.regions()[0].id, 7);
    EXPECT_EQ(data.regions()[0].meta3, 3);
    // The ids are stored as 32-bit ints in the field data and read back as 64-bit values.
    EXPECT_EQ(data.regions()[0].vertexIds, (std::vector<std::int64_t>{4, 5, 6}));
    EXPECT_EQ(data.regions()[1].id, -2);
    EXPECT_EQ(data.regions()[1].vertexIds, (std::vector<std::int64_t>{9}));
    ASSERT_EQ(data.pairs().size(), 1u);
    EXPECT_EQ(data.pairs()[0].values[2], 11);

    // Without the count arrays nothing is read, and a load replaces what was there.
    mesh->GetFieldData()->RemoveArray("RegionCount");
    mesh->GetFieldData()->RemoveArray("PairCount");
    // The region and pair arrays are still on the mesh here; only their counts are gone, and the
    // same data object is reused to show that its earlier content is cleared.
    data.loadFromFieldData(mesh);
    EXPECT_TRUE(data.regions().empty());
    EXPECT_TRUE(data.pairs().empty());
    data.loadFromFieldData(nullptr);
    EXPECT_TRUE(data.regions().empty());
}
