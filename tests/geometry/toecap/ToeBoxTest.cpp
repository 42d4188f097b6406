/*
 * Tests the toe box from its distance field to the finished join with the foot. A synthetic foot
 * goes through the same steps as a scan: the part beyond the cut plane is sampled, a box is fitted
 * and contoured, and a band joins it to the foot's open edge. The later tests compare the
 * project's own plane clip and edge reading with VTK's, bit for bit, because either path may be
 * taken for a given mesh. The clean, holed, two-shell and ring-meshed feet are chosen to reach
 * both paths.
 */
#include "geometry/toecap/ToeBoxFit.h"
#include "geometry/toecap/ToeBoxJoin.h"
#include "geometry/toecap/ToeBoxSurface.h"
#include "geometry/toecap/ToePlaneClip.h"
#include "geometry/toecap/ToeRegionCrop.h"
#include "support/ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkClipPolyData.h>
#include <vtkDataArray.h>
#include <vtkFeatureEdges.h>
#include <vtkIdList.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::toecap;
using core::Vec3;

namespace {

vtkSmartPointer<vtkPolyData> movedBy(vtkPolyData* mesh, double dx, double dy, double dz)
{
    auto move = vtkSmartPointer<vtkTransform>::New();
    move->Translate(dx, dy, dz);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(mesh);
    filter->SetTransform(move);
    filter->Update();
    // The deep copy frees the result from the filter, which is released on return.
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(filter->GetOutput());
    return out;
}

// A foot-sized ellipsoid standing on z = 0: 90 mm wide, 250 mm long (heel at y = 0), 60 mm
// tall; the cut plane at y = 170 across it.
struct EggFoot {
    vtkSmartPointer<vtkPolyData> mesh;
    Vec3 origin{0.0, 170.0, 0.0};
    Vec3 normal{0.0, 1.0, 0.0};
    Vec3 lateral{1.0, 0.0, 0.0};
    // Added to the origin this gives (0, 125, 30), the centre of the ellipsoid, so the offset
    // points back from the cut towards the heel and up from the floor.
    Vec3 centroidOffset{0.0, -45.0, 30.0};
};

EggFoot eggFoot()
{
    EggFoot foot;
    // The half axes are 45, 125 and 30, centred on the origin, so the shift by 125 and 30 puts the
    // heel at y = 0 and the sole at z = 0.
    foot.mesh = movedBy(corpus::ellipsoid(45.0, 125.0, 30.0, 80, 120), 0.0, 125.0, 30.0);
    return foot;
}

// The egg foot meshed in rings across its length (ring k at y = 125 + 125 cos(pi k / 120)), so a
// plane at a ring's y runs through a row of its points.
vtkSmartPointer<vtkPolyData> ringMeshedFoot()
{
    // The long half axis is given along z here, because the rings of the mesh lie across that
    // axis. The turn below then lays it along y.
    vtkSmartPointer<vtkPolyData> egg = corpus::ellipsoid(45.0, 30.0, 125.0, 120, 120);
    auto turn = vtkSmartPointer<vtkTransform>::New();
    // vtkTransform applies the last operation first by default, so the points are turned about the
    // origin and then shifted. In the other order the shift itself would be turned, from (0, 125,
    // 30) to (0, 30, -125).
    turn->Translate(0.0, 125.0, 30.0);
    turn->RotateX(-90.0);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(egg);
    filter->SetTransform(turn);
    filter->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(filter->GetOutput());
    return out;
}

// Noise, holes (some in the toes), pinch vertices, slivers and needles, and a second shell
// beyond the cut plane.
vtkSmartPointer<vtkPolyData> scanLike(vtkPolyData* clean, std::uint32_t seed)
{
    auto noisy = vtkSmartPointer<vtkPolyData>::New();
    // The noise is added in place, so it goes on a copy; callers still use the clean mesh
    // afterwards.
    noisy->DeepCopy(clean);
    corpus::addScanNoise(noisy, 0.2, 0.3, seed);
    corpus::HoleLayout layout;
    layout.holeCount = 30;
    layout.ringSteps = 1;
    layout.pinchCount = 2;
    // Each random step gets its own seed derived from the caller's, so the same seed gives the
    // same scan again while the steps do not repeat one another's choices.
    vtkSmartPointer<vtkPolyData> holed = corpus::punchHoles(noisy, layout, seed + 1).mesh;
    vtkSmartPointer<vtkPolyData> slivered = corpus::withSliversAndNeedles(holed, 30, seed + 2);
    // The sphere spans x from 70 to 90 while the foot ends at 45, so the two shells cannot touch.
    // Its y range of 220 to 240 puts it beyond the cut planes used with this mesh.
    vtkSmartPointer<vtkPolyData> stone = movedBy(corpus::sphere(10.0, 12, 24), 80.0, 230.0, 20.0);
    return corpus::twoShells(slivered, stone);
}

// Rises from 0 at t = 0 through 0.5 at t = 0.5 to 1 at t = 1, flat at both ends. It does not
// clamp, so the caller must keep t between 0 and 1.
double smoothstepOf(double t)
{
    return t * t * (3.0 - 2.0 * t);
}

} // namespace

TEST(ToeBoxSurface, GridOfA197MillimetreBoxAtHalfAMillimetre)
{
    const double lo[3] = {0.0, 0.0, 0.0};
    const double hi[3] = {197.0, 197.0, 197.0};
    const ToeBoxGrid grid = toeBoxGrid(lo, hi, 0.5);
    // A margin of 1.5 mm on each side makes the box 200 mm wide, or 8000000 cubic mm. The
    // requested 0.5 mm would need 64 million cells, so the spacing is widened until about 1.2
    // million fill that volume.
    EXPECT_NEAR(grid.preferredSpacing, std::cbrt(8000000.0 / 1200000.0), 1e-9);
    EXPECT_NEAR(grid.preferredSpacing, 1.88, 0.005);
    for (int a = 0; a < 3; ++a) {
        // 200 / 1.882 is 106.3, rounded up to 107 whole cells. The actual spacing is then 200 /
        // 107 = 1.869 mm, slightly finer than preferred, so that the cells fill the box exactly.
        EXPECT_EQ(grid.cells[a], 107);
        EXPECT_NEAR(grid.origin[a], -1.5, 1e-12);
        EXPECT_NEAR(grid.spacing[a] * grid.cells[a], 200.0, 1e-9);
    }
}

TEST(ToeBoxSurface, FieldValuesAndARectangularBoxVolume)
{
    ToeBoxShape shape;
    // An 80 by 60 outline from floor 0 to roof 40 with no edge rounding gives a plain block, so
    // distances and volume can be worked out by hand.
    shape.outline = {{0.0, 0.0}, {80.0, 0.0}, {80.0, 60.0}, {0.0, 60.0}};
    shape.rearY = 0.0;
    shape.mouthY = 0.0;
    shape.floorZ = 0.0;
    shape.roofBase = 40.0;
    shape.edgeRadius = 0.0;
    EXPECT_NEAR(evaluateToeBoxField(shape, 80.0, 30.0, 20.0), 0.0, 1e-6) << "on a wall";
    EXPECT_NEAR(evaluateToeBoxField(shape, 81.0, 30.0, 20.0), 1.0, 1e-6) << "1 mm outside it";
    // The point is 3 mm beyond the wall and 4 mm above the roof, and the distance to the edge
    // between them is 5. Taking the larger of the two distances would give 4.
    EXPECT_NEAR(evaluateToeBoxField(shape, 83.0, 30.0, 44.0), 5.0, 1e-5) << "outside wall and roof: Euclidean";
    // Inside, the value is negative and set by the nearest face: the floor and the roof are both
    // 20 mm away, nearer than the walls at 30 and 40.
    EXPECT_NEAR(evaluateToeBoxField(shape, 40.0, 30.0, 20.0), -20.0, 1e-6) << "deep inside";

    const double lo[3] = {0.0, 0.0, 0.0};
    const double hi[3] = {80.0, 60.0, 40.0};
    const double origin[3] = {0.0, 0.0, 0.0};
    const double x[3] = {1, 0, 0};
    const double y[3] = {0, 1, 0};
    const double z[3] = {0, 0, 1};
    vtkSmartPointer<vtkPolyData> box = contourToeBox(shape, lo, hi, 0.5, origin, x, y, z);
    ASSERT_TRUE(box);
    // The volume is 80 * 60 * 40 = 192000. The sign depends on the winding of the triangles, so
    // only the size is compared, within 2 % for the sampling on a grid.
    EXPECT_NEAR(std::abs(corpus::enclosedVolume(box)), 192000.0, 0.02 * 192000.0);
    EXPECT_EQ(corpus::countEdges(box).boundary, 0);
    EXPECT_EQ(corpus::countShells(box), 1);

    // A roof below the floor everywhere leaves nothing.
    shape.roofBase = -5.0;
    EXPECT_FALSE(contourToeBox(shape, lo, hi, 0.5, origin, x, y, z));
}

TEST(ToeBoxFit, MinimumWidthAndAutomaticEdgeRadius)
{
    struct Case {
        double smallest;
        double radius;
    };
    // The values fit 15 % of the smallest dimension, held between 2 and 7: 30 gives 4.5, while 10
    // would give 1.5 and is raised to 2, and 60 would give 9 and is lowered to 7.
    for (const Case& c : {Case{30.0, 4.5}, Case{10.0, 2.0}, Case{60.0, 7.0}}) {
        EXPECT_DOUBLE_EQ(automaticEdgeRadius(c.smallest), c.radius) << c.smallest;
    }
    const EggFoot foot = eggFoot();
    geometry::toecap::ToeCapShapeParams params;
    // Below the smallest width allowed, so the box is built 10 mm wide and the metrics must report
    // that width, not the requested one.
    params.widthMm = 6.0;
    geometry::toecap::ToeCapBoxMetricsEvent metrics;
    vtkSmartPointer<vtkPolyData> box =
        buildToeBox(foot.mesh, foot.origin, foot.lateral, foot.normal, params, &foot.centroidOffset, &metrics);
    ASSERT_TRUE(box);
    EXPECT_TRUE(metrics.valid);
    EXPECT_DOUBLE_EQ(metrics.widthMm, 10.0);
    double b[6];
    box->GetBounds(b);
    EXPECT_NEAR(b[1] - b[0], 10.0, 1.0) << "the surface is as wide as reported (within a voxel)";

    // Lateral along the normal cannot make a frame.
    EXPECT_FALSE(buildToeBox(foot.mesh, foot.origin, foot.normal, foot.normal, params, nullptr, &metrics));
    // The metrics still hold the valid result of the first call, so this shows that a failed build
    // overwrites them.
    EXPECT_FALSE(metrics.valid);
}

TEST(ToeBoxFit, AutomaticRoofClearsEveryToePointOnCleanAndScanLikeFeet)
{
    const EggFoot foot = eggFoot();
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> mesh;
    };
    const Case cases[] = {{"clean", foot.mesh}, {"scan-like", scanLike(foot.mesh, 7)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const geometry::toecap::ToeCapShapeParams params;
        const std::optional<ToeBoxFit> fit =
            fitToeBox(c.mesh, foot.origin, foot.lateral, foot.normal, params, &foot.centroidOffset);
        ASSERT_TRUE(fit);
        ASSERT_GT(fit->toes.size(), 100u);
        double worst = 1e9;
        for (const ToePoint& p : fit->toes) {
            // The clearance asked for grows with p.y: just the allowance at 0, halfway at 7.5 mm
            // and the full clearance from 15 mm on. The clamp keeps it constant outside that
            // range.
            const double need = fit->allowanceMm +
                                smoothstepOf(std::clamp(p.y / 15.0, 0.0, 1.0)) * (fit->clearanceMm - fit->allowanceMm);
            // Keeps the smallest surplus over the points. Negative means a point is too close to
            // the roof, and a large positive value means the roof is higher than it needs to be,
            // so the checks below bound it from both sides.
            worst = std::min(worst, fit->shape.roofHeight(p.x, p.y) - p.z - need);
        }
        EXPECT_GE(worst, -fit->voxel) << "a toe point pokes through the roof's clearance";
        EXPECT_LT(worst, 1.0) << "the roof is fitted, not just lifted high";
        EXPECT_TRUE(fit->metrics.valid);
        // The cut lies 45 mm from the centre of a half length of 125, where the foot is 90 * 0.933
        // = 84 mm wide. With 3 mm of clearance on each side the box is about 90 mm wide.
        EXPECT_NEAR(fit->metrics.widthMm, 2 * 45.0 * std::sqrt(1.0 - (45.0 / 125.0) * (45.0 / 125.0)) + 6.0, 2.0)
            << "the toes' width at the cut plus the clearance on both sides";
    }
}

TEST(ToeBoxJoin, BandSampleCounts)
{
    EXPECT_EQ(bandRings(0.0), 3);
    EXPECT_EQ(bandRings(15.0), 13);
    EXPECT_EQ(bandSamplesAround(150.0, 160.0), 129);
    // The perimeter is 40, so 8 samples lie 5 apart, starting at the first corner: sample 1 is (5,
    // 0), sample 2 the corner (10, 0) and sample 3 is (10, 5).
    const Loop square = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    const Loop samples = resampleLoop(square, 8);
    ASSERT_EQ(samples.size(), 8u);
    EXPECT_NEAR(samples[1][0], 5.0, 1e-12);
    EXPECT_NEAR(samples[3][1], 5.0, 1e-12);
    // Each triangle between two closed loops uses up one edge of either loop, so 4 and 8 points
    // need 12 triangles. Fewer would leave a gap in the band.
    EXPECT_EQ(stitchLoops(square, samples).size(), square.size() + samples.size());
}

TEST(ToeBoxJoin, FootAndBoxBecomeOneSurfaceOnCleanAndScanLikeFeet)
{
    const EggFoot foot = eggFoot();
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> mesh;
        int shells;
    };
    const Case cases[] = {{"clean", foot.mesh, 1}, {"scan-like", scanLike(foot.mesh, 21), 2}};
    const double band = 15.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const geometry::toecap::ToeCapShapeParams params;
        vtkSmartPointer<vtkPolyData> box =
            buildToeBox(c.mesh, foot.origin, foot.lateral, foot.normal, params, &foot.centroidOffset, nullptr);
        ASSERT_TRUE(box);
        vtkSmartPointer<vtkPolyData> joined =
            joinToeBoxToFoot(c.mesh, box, foot.origin, foot.normal, foot.lateral, band, true);
        ASSERT_TRUE(joined);
        EXPECT_EQ(corpus::countShells(joined), c.shells) << "one foot (and the second shell, kept)";
        // Every open edge left is one of the scan's own holes, behind the band.
        auto edges = vtkSmartPointer<vtkFeatureEdges>::New();
        edges->SetInputData(joined);
        edges->BoundaryEdgesOn();
        // The filter also collects sharp and non-manifold edges by default. Sharp edges of the box
        // in front of the band would push the farthest point past the limit checked below.
        edges->FeatureEdgesOff();
        edges->ManifoldEdgesOff();
        edges->NonManifoldEdgesOff();
        edges->Update();
        double farthest = -1e9;
        for (vtkIdType i = 0; i < edges->GetOutput()->GetNumberOfPoints(); ++i) {
            farthest = std::max(farthest, edges->GetOutput()->GetPoint(i)[1]);
        }
        // The band starts at 170 - 15 = 155, so open edges must end before 155.5. A foot without
        // open edges keeps the start value of -1e9 and passes.
        EXPECT_LT(farthest, foot.origin[1] - band + 0.5);
        // Only the clean foot can be required to be closed, because the join keeps the holes that
        // a scan has behind the band.
        if (c.shells == 1) {
            EXPECT_EQ(corpus::countEdges(joined).boundary, 0);
            EXPECT_EQ(corpus::countEdges(joined).nonManifold, 0);
        }
        double b[6];
        joined->GetBounds(b);
        // The second shell of the scan-like mesh reaches only to y = 240, so it cannot meet this
        // check in place of the box.
        EXPECT_GT(b[3], 240.0) << "the box covers the toes";

        vtkSmartPointer<vtkPolyData> preview =
            joinToeBoxToFoot(c.mesh, box, foot.origin, foot.normal, foot.lateral, band, false);
        ASSERT_TRUE(preview);
        preview->GetBounds(b);
        // With the last argument false, the foot behind the band is left out, so the mesh must
        // start at y = 155. With true, the same call keeps it down to the heel.
        EXPECT_GE(b[2], foot.origin[1] - band - 1e-6) << "the preview holds no foot behind the band";
    }
}

// The band plane through a row of the foot's own points (a scan meshed in slices across the
// foot, cut at a slice): the clip makes no zero-area slivers along the plane that would break
// the foot's open edge there, and the join is still one closed surface.
TEST(ToeBoxJoin, ABandPlaneThroughARowOfFootPointsStillJoinsIntoOneClosedSurface)
{
    vtkSmartPointer<vtkPolyData> foot = ringMeshedFoot();
    const double band = 15.0;
    // Rings 51 and 52 lie at y = 154.18 and 150.99. The cut is placed 15 mm farther on, so that
    // the band plane, not the cut plane, runs through the ring.
    for (const int ring : {51, 52}) {
        const double bandPlane = 125.0 + 125.0 * std::cos(M_PI * ring / 120.0);
        SCOPED_TRACE(bandPlane);
        int onPlane = 0;
        for (vtkIdType i = 0; i < foot->GetNumberOfPoints(); ++i) {
            onPlane += std::abs(foot->GetPoint(i)[1] - bandPlane) < 1e-9 ? 1 : 0;
        }
        // A guard for the test itself: if the foot were meshed differently, the plane would pass
        // between points and the case in question would go untested.
        ASSERT_EQ(onPlane, 120) << "a whole ring of points lies on the band plane";
        const Vec3 origin{0.0, bandPlane + band, 0.0};
        const Vec3 normal{0.0, 1.0, 0.0};
        const Vec3 lateral{1.0, 0.0, 0.0};
        const Vec3 centroidOffset{0.0, -45.0, 30.0};
        const geometry::toecap::ToeCapShapeParams params;
        vtkSmartPointer<vtkPolyData> box = buildToeBox(foot, origin, lateral, normal, params, &centroidOffset, nullptr);
        ASSERT_TRUE(box);
        vtkSmartPointer<vtkPolyData> joined = joinToeBoxToFoot(foot, box, origin, normal, lateral, band, true);
        ASSERT_TRUE(joined);
        EXPECT_EQ(corpus::countShells(joined), 1);
        const corpus::EdgeCounts edges = corpus::countEdges(joined);
        EXPECT_EQ(edges.boundary, 0);
        EXPECT_EQ(edges.nonManifold, 0);
        double b[6];
        joined->GetBounds(b);
        EXPECT_LT(b[2], 1.0) << "the heel is kept";
        EXPECT_GT(b[3], 240.0) << "the box covers the toes";
    }
}

namespace {

struct CutCase {
    const char* name;
    vtkSmartPointer<vtkPolyData> mesh;
};

// The reference for the comparisons below. vtkClipPolyData keeps the side where the plane function
// is positive, which is the side the normal points to, and cuts the triangles that cross the
// plane.
vtkSmartPointer<vtkPolyData> vtkClipBeyond(vtkPolyData* mesh, const Vec3& origin, const Vec3& normal)
{
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(origin.data());
    plane->SetNormal(normal.data());
    auto clip = vtkSmartPointer<vtkClipPolyData>::New();
    clip->SetInputData(mesh);
    clip->SetClipFunction(plane);
    clip->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(clip->GetOutput());
    return out;
}

// Lists the cells in mesh order with their corners in stored order, so two lists are equal only if
// order and winding agree. Only the first three ids of a cell are kept, and a shorter cell is
// filled up with -1. It uses the cell array's own traversal position, so it must not run inside
// another traversal of the same array.
std::vector<std::array<vtkIdType, 3>> trianglesOf(vtkPolyData* mesh)
{
    std::vector<std::array<vtkIdType, 3>> out;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    vtkCellArray* polys = mesh->GetPolys();
    polys->InitTraversal();
    while (polys->GetNextCell(ids)) {
        std::array<vtkIdType, 3> t{-1, -1, -1};
        for (vtkIdType k = 0; k < std::min<vtkIdType>(3, ids->GetNumberOfIds()); ++k) {
            t[static_cast<std::size_t>(k)] = ids->GetId(k);
        }
        out.push_back(t);
    }
    return out;
}

// The mesh without the triangles whose centroid lies within radius of at: a small hole there.
vtkSmartPointer<vtkPolyData> withoutTrianglesNear(vtkPolyData* mesh, const Vec3& at, double radius)
{
    auto out = vtkSmartPointer<vtkPolyData>::New();
    // The points are shared with the input, not copied, so the ids in the triangles stay valid.
    // Points inside the hole remain without a cell, and moving a point in one mesh moves it in the
    // other.
    out->SetPoints(mesh->GetPoints());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& t : trianglesOf(mesh)) {
        Vec3 centre{0.0, 0.0, 0.0};
        for (const vtkIdType id : t) {
            // This GetPoint returns a buffer inside the mesh that the next call may overwrite, so
            // its values are added up at once.
            const double* p = mesh->GetPoint(id);
            centre = centre + Vec3{p[0], p[1], p[2]} * (1.0 / 3.0);
        }
        if (core::distance(centre, at) > radius) {
            polys->InsertNextCell(3, t.data());
        }
    }
    out->SetPolys(polys);
    return out;
}

// A clean foot, a scan-like one (noise, 30 small holes, pinch vertices, slivers and a second
// shell beyond the cut plane), one like it of one shell, a clean one with two small holes across
// band planes, a clean foot of two shells, and one meshed in rings.
std::vector<CutCase> cutCases()
{
    const EggFoot foot = eggFoot();
    // The sphere begins at x = 50, clear of the foot's half width of 45, and at y = 210, beyond
    // the highest cut plane of the tests that use these cases.
    vtkSmartPointer<vtkPolyData> stone = movedBy(corpus::sphere(10.0, 12, 24), 60.0, 220.0, 20.0);
    auto noisy = vtkSmartPointer<vtkPolyData>::New();
    noisy->DeepCopy(foot.mesh);
    corpus::addScanNoise(noisy, 0.2, 0.3, 41);
    corpus::HoleLayout layout;
    layout.holeCount = 40;
    layout.ringSteps = 1;
    layout.pinchCount = 2;
    vtkSmartPointer<vtkPolyData> oneShell =
        corpus::withSliversAndNeedles(corpus::punchHoles(noisy, layout, 42).mesh, 30, 43);
    // Holes across the band planes of a 170 mm cut with 6 and 15 mm bands.
    vtkSmartPointer<vtkPolyData> holedAtBand = withoutTrianglesNear(
        withoutTrianglesNear(foot.mesh, Vec3{0.0, 155.0, 56.0}, 4.0), Vec3{30.0, 164.0, 50.0}, 3.0);
    return {{"clean", foot.mesh},
            {"scan-like", scanLike(foot.mesh, 31)},
            {"scan-like, one shell", oneShell},
            {"holes at the band plane", holedAtBand},
            {"two shells", corpus::twoShells(foot.mesh, stone)},
            {"ring-meshed", ringMeshedFoot()}};
}

// Point for point and triangle for triangle: the same counts, points within 1e-6 mm, the same
// corners in the same order (so the same winding), the same point and cell arrays.
void expectSamePolyData(vtkPolyData* own, vtkPolyData* reference)
{
    // These two checks are fatal because the loops below index both meshes by the counts of the
    // first. A fatal failure ends only this helper, not the test that called it.
    ASSERT_EQ(own->GetNumberOfPoints(), reference->GetNumberOfPoints());
    ASSERT_EQ(own->GetNumberOfPolys(), reference->GetNumberOfPolys());
    EXPECT_EQ(own->GetNumberOfCells(), reference->GetNumberOfCells());
    // An empty mesh may have no vtkPoints object, and the checks below read through it.
    if (own->GetNumberOfPoints() == 0) {
        return;
    }
    EXPECT_EQ(own->GetPoints()->GetDataType(), reference->GetPoints()->GetDataType());
    ASSERT_EQ(own->GetPointData()->GetNumberOfArrays(), reference->GetPointData()->GetNumberOfArrays());
    EXPECT_EQ(own->GetCellData()->GetNumberOfArrays(), reference->GetCellData()->GetNumberOfArrays());
    for (int a = 0; a < own->GetPointData()->GetNumberOfArrays(); ++a) {
        vtkDataArray* x = own->GetPointData()->GetArray(a);
        vtkDataArray* y = reference->GetPointData()->GetArray(a);
        ASSERT_TRUE(x && y);
        EXPECT_STREQ(x->GetName(), y->GetName());
        EXPECT_EQ(x->GetDataType(), y->GetDataType());
        ASSERT_EQ(x->GetNumberOfComponents(), y->GetNumberOfComponents());
        ASSERT_EQ(x->GetNumberOfTuples(), y->GetNumberOfTuples());
        int differing = 0;
        for (vtkIdType i = 0; i < x->GetNumberOfTuples(); ++i) {
            for (int k = 0; k < x->GetNumberOfComponents(); ++k) {
                // Counts differing components instead of checking each one, so a mismatch gives
                // one message for the array and not thousands.
                differing += x->GetComponent(i, k) != y->GetComponent(i, k) ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0) << "values of " << (x->GetName() ? x->GetName() : "an array") << " differ";
    }
    EXPECT_EQ(own->GetPointData()->GetNormals() != nullptr, reference->GetPointData()->GetNormals() != nullptr);
    double worst = 0.0;
    int exactDiff = 0;
    for (vtkIdType i = 0; i < own->GetNumberOfPoints(); ++i) {
        double a[3];
        double b[3];
        own->GetPoint(i, a);
        reference->GetPoint(i, b);
        // Two measures are kept side by side: the largest distance and the number of points that
        // are not identical. Together they tell whether a failure is mere rounding or points in
        // other places.
        exactDiff += (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) ? 1 : 0;
        worst = std::max(worst, core::distance(Vec3{a[0], a[1], a[2]}, Vec3{b[0], b[1], b[2]}));
    }
    EXPECT_LE(worst, 1e-6);
    EXPECT_EQ(exactDiff, 0) << "points not bit for bit the same";
    EXPECT_TRUE(trianglesOf(own) == trianglesOf(reference)) << "the triangles differ";
}

// Compares the loops point by point from their first one. Two loops of the same shape that start
// elsewhere or run the other way therefore fail, which matters because stitching begins from the
// order given.
void expectSameLoop(const Loop& own, const Loop& reference)
{
    ASSERT_EQ(own.size(), reference.size());
    double worst = 0.0;
    int exactDiff = 0;
    for (std::size_t i = 0; i < own.size(); ++i) {
        worst = std::max(worst, core::distance(own[i], reference[i]));
        exactDiff += own[i] != reference[i] ? 1 : 0;
    }
    EXPECT_EQ(exactDiff, 0) << "points not bit for bit the same";
    EXPECT_LE(worst, 1e-6) << "the loops differ, or start at another point";
}

} // namespace

TEST(ToePlaneClip, EqualsVtksClipPointForPointAndTriangleForTriangle)
{
    const Vec3 tilted = core::normalized(Vec3{0.1, 1.0, 0.3});
    // The second normal is tilted out of the y axis, so the distances to the plane depend on all
    // three coordinates and the crossings do not follow the rows of the mesh.
    const Vec3 normals[] = {{0.0, 1.0, 0.0}, tilted};
    for (const CutCase& c : cutCases()) {
        SCOPED_TRACE(c.name);
        for (const Vec3& normal : normals) {
            // The third height is ring 51 of the ring-meshed foot, about 154.18, where a whole row
            // of points is on the plane itself and neither side of the sign test is obvious.
            for (const double y : {150.0, 170.3, 125.0 + 125.0 * std::cos(M_PI * 51 / 120.0), 200.0}) {
                SCOPED_TRACE(y);
                const Vec3 origin{0.0, y, 30.0};
                // Both clips get this reduced mesh, so a difference can only come from the
                // clipping and not from the choice of polygons.
                vtkSmartPointer<vtkPolyData> toes = polygonsReaching(c.mesh, origin, normal, 0.0);
                const std::optional<TrianglePlaneClip> own = clipTrianglesBeyondPlane(toes, origin, normal, 2.0);
                ASSERT_TRUE(own);
                expectSamePolyData(own->part, vtkClipBeyond(toes, origin, normal));
            }
        }
        // The whole mesh, most of it beyond the plane.
        const Vec3 origin{0.0, 60.0, 30.0};
        const std::optional<TrianglePlaneClip> own = clipTrianglesBeyondPlane(c.mesh, origin, normals[0], 2.0);
        ASSERT_TRUE(own);
        expectSamePolyData(own->part, vtkClipBeyond(c.mesh, origin, normals[0]));
    }
}

TEST(ToePlaneClip, PassesPointArraysAndLeavesCellArraysOrOtherCellsToVtk)
{
    const EggFoot foot = eggFoot();
    const Vec3 origin{0.0, 170.0, 0.0};
    const Vec3 normal{0.0, 1.0, 0.0};
    // The unchanged foot is accepted here, so each refusal below is due to the one thing added to
    // it.
    ASSERT_TRUE(clipTrianglesBeyondPlane(foot.mesh, origin, normal, 2.0));

    // Point arrays are passed as VTK's clip passes them; cell arrays are left to VTK.
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(foot.mesh);
    // Cell normals would be a cell array, which makes the own clip decline, so this mesh carries
    // point normals only.
    normals->ComputeCellNormalsOff();
    // Splitting would duplicate points along sharp edges; with it off, the mesh keeps the foot's
    // points and shared edges.
    normals->SplittingOff();
    normals->Update();
    const std::optional<TrianglePlaneClip> withNormals =
        clipTrianglesBeyondPlane(normals->GetOutput(), origin, normal, 2.0);
    ASSERT_TRUE(withNormals) << "point normals";
    ASSERT_TRUE(withNormals->part->GetPointData()->GetNormals());
    expectSamePolyData(withNormals->part, vtkClipBeyond(normals->GetOutput(), origin, normal));
    auto cellNormals = vtkSmartPointer<vtkPolyDataNormals>::New();
    cellNormals->SetInputData(foot.mesh);
    cellNormals->ComputePointNormalsOff();
    cellNormals->ComputeCellNormalsOn();
    cellNormals->Update();
    // An empty result is not an error: it is how the clip hands a mesh it does not handle to VTK.
    EXPECT_FALSE(clipTrianglesBeyondPlane(cellNormals->GetOutput(), origin, normal, 2.0)) << "cell normals";

    auto withLine = vtkSmartPointer<vtkPolyData>::New();
    // A deep copy, because the line or quad added to it must not reach the foot used by the other
    // checks.
    withLine->DeepCopy(foot.mesh);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType line[2] = {0, 1};
    lines->InsertNextCell(2, line);
    withLine->SetLines(lines);
    EXPECT_FALSE(clipTrianglesBeyondPlane(withLine, origin, normal, 2.0)) << "a line";

    auto withQuad = vtkSmartPointer<vtkPolyData>::New();
    withQuad->DeepCopy(foot.mesh);
    const vtkIdType quad[4] = {0, 1, 2, 3};
    withQuad->GetPolys()->InsertNextCell(4, quad);
    EXPECT_FALSE(clipTrianglesBeyondPlane(withQuad, origin, normal, 2.0)) << "a quad";
}

// The cut edges stand for the whole open boundary near the plane only where no hole, fold or
// merged point is there; a hole far from it does not matter.
TEST(ToePlaneClip, CutEdgesAreTheWholeBoundaryOnlyWhereNothingElseIsOpenNearThePlane)
{
    const EggFoot foot = eggFoot();
    const Vec3 normal{0.0, 1.0, 0.0};
    const Vec3 origin{0.0, 170.0, 0.0};
    const auto holed = [&](const Vec3& at, double radius) { return withoutTrianglesNear(foot.mesh, at, radius); };
    // The height of the foot's upper surface at the cut: 30 + 30 * 0.933 = 58 mm. A hole centred
    // lower down inside the foot would find no triangles within its radius.
    const double top = 60.0 * std::sqrt(1.0 - (45.0 / 125.0) * (45.0 / 125.0)) / 2.0 + 30.0;
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> mesh;
        bool whole;
    };
    auto folded = vtkSmartPointer<vtkPolyData>::New();
    folded->DeepCopy(foot.mesh);
    {
        // Turn round one triangle the plane crosses.
        std::vector<std::array<vtkIdType, 3>> triangles = trianglesOf(foot.mesh);
        for (auto& t : triangles) {
            const double y0 = foot.mesh->GetPoint(t[0])[1];
            const double y1 = foot.mesh->GetPoint(t[1])[1];
            // The product is negative only when the two corners lie strictly on opposite sides, so
            // the triangle is certain to be cut by the plane at 170.
            if ((y0 - 170.0) * (y1 - 170.0) < 0.0) {
                // Swapping two corners reverses the winding of this triangle. It then runs along
                // its shared edges in the same direction as its neighbours, though no gap opens in
                // the surface.
                std::swap(t[0], t[1]);
                // One triangle is enough; turning them all would make the winding consistent again
                // near the plane.
                break;
            }
        }
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        for (const auto& t : triangles) {
            polys->InsertNextCell(3, t.data());
        }
        folded->SetPolys(polys);
    }
    const Case cases[] = {
        {"clean", foot.mesh, true},
        {"hole far beyond", holed(Vec3{0.0, 230.0, 50.0}, 4.0), true},
        {"hole at the plane", holed(Vec3{0.0, 170.0, top}, 4.0), false},
        {"hole just beyond", holed(Vec3{0.0, 172.5, top}, 1.5), false},
        {"folded triangle", folded, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clip itself succeeds for all five meshes. Only the flag changes, telling callers
        // whether the cut edges can stand in for a search of the open boundary.
        const std::optional<TrianglePlaneClip> own = clipTrianglesBeyondPlane(c.mesh, origin, normal, 4.0);
        ASSERT_TRUE(own);
        EXPECT_EQ(own->cutIsWholeBoundary, c.whole);
        if (std::string(c.name) == "clean") {
            // Measured from the part: its open edges are the cut edges, one per crossed triangle.
            EXPECT_EQ(corpus::countEdges(own->part).boundary, static_cast<std::int64_t>(own->cutEdges.size()));
            EXPECT_GT(own->cutEdges.size(), 50u);
        }
    }
}

// The toe region sample is the same on the own pass as with VTK's clip and connectivity; the
// connectivity filter is skipped only where the toes are one piece.
TEST(ToeCutPath, ToeRegionIsTheSameOnEitherPath)
{
    const EggFoot foot = eggFoot();
    const Vec3 tilted = core::normalized(Vec3{0.1, 1.0, 0.2});
    for (const CutCase& c : cutCases()) {
        SCOPED_TRACE(c.name);
        for (const Vec3& normal : {foot.normal, tilted}) {
            for (const double y : {160.0, 170.0, 125.0 + 125.0 * std::cos(M_PI * 52 / 120.0), 185.0}) {
                SCOPED_TRACE(y);
                const Vec3 origin{0.0, y, 0.0};
                // These record which steps took the own path. Without them the test could pass
                // with both runs using VTK, and the comparison would prove nothing.
                ToeCutUse own;
                ToeCutUse vtk;
                const std::optional<ToeRegionSample> a = sampleToeRegion(
                    c.mesh, origin, foot.lateral, normal, &foot.centroidOffset, ToeCutPath::OwnWhereExact, &own);
                const std::optional<ToeRegionSample> b = sampleToeRegion(
                    c.mesh, origin, foot.lateral, normal, &foot.centroidOffset, ToeCutPath::VtkOnly, &vtk);
                ASSERT_TRUE(a);
                ASSERT_TRUE(b);
                EXPECT_TRUE(own.ownClip);
                EXPECT_FALSE(vtk.ownClip || vtk.ownRegion || vtk.ownLoop);
                // Both meshes have a separate sphere beyond the cut, so the part must go through
                // the connectivity filter to pick out the toes. The other feet leave one piece and
                // must skip it.
                const bool severalPieces = std::string(c.name) == "scan-like" || std::string(c.name) == "two shells";
                EXPECT_EQ(own.ownRegion, !severalPieces);
                // The sizes must match before the loop, which indexes both lists by the length of
                // the first.
                ASSERT_EQ(a->toes.size(), b->toes.size());
                double worst = 0.0;
                for (std::size_t i = 0; i < a->toes.size(); ++i) {
                    worst = std::max({worst, std::abs(a->toes[i].x - b->toes[i].x),
                                      std::abs(a->toes[i].y - b->toes[i].y), std::abs(a->toes[i].z - b->toes[i].z)});
                }
                EXPECT_LE(worst, 1e-6) << "toe points differ or come in another order";
                EXPECT_EQ(a->side, b->side);
            }
        }
    }
}

// The band edge, and the band welded to it and to the box's edge, are the same on the own pass as
// with VTK's clips and edge walks, at several band widths and cut planes; the edge is read off
// the cut edges where the toes are one piece with no other open edge near the band plane.
TEST(ToeCutPath, BandEdgeIsTheSameOnEitherPathAtSeveralBandsAndCutPlanes)
{
    const EggFoot foot = eggFoot();
    const geometry::toecap::ToeCapShapeParams params;
    // The two counters make sure that the comparison really covers both ways of finding the edge;
    // they are checked after the loops.
    int ownLoops = 0;
    int fellBack = 0;
    for (const CutCase& c : cutCases()) {
        SCOPED_TRACE(c.name);
        for (const double y : {165.0, 170.0, 178.0}) {
            const Vec3 origin{0.0, y, 0.0};
            vtkSmartPointer<vtkPolyData> box =
                buildToeBox(c.mesh, origin, foot.lateral, foot.normal, params, &foot.centroidOffset, nullptr);
            ASSERT_TRUE(box);
            const std::optional<TrianglePlaneClip> boxCut = clipTrianglesBeyondPlane(box, origin, foot.normal, 2.0);
            ASSERT_TRUE(boxCut) << "the box (with its point normals) is cut by the own pass too";
            EXPECT_TRUE(boxCut->cutIsWholeBoundary);
            // With the cut at 170, bands of 6 and 15 put the band plane at 164 and 155, right
            // through the two holes of the holed foot.
            for (const double band : {2.0, 6.0, 15.0, 24.0}) {
                for (const bool includeFoot : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "cut " << y << " band " << band << " foot " << includeFoot);
                    ToeCutUse own;
                    const std::optional<ToeJoinFootSide> a = prepareToeJoinFootSide(
                        c.mesh, origin, foot.normal, foot.lateral, band, includeFoot, ToeCutPath::OwnWhereExact, &own);
                    const std::optional<ToeJoinFootSide> b = prepareToeJoinFootSide(
                        c.mesh, origin, foot.normal, foot.lateral, band, includeFoot, ToeCutPath::VtkOnly);
                    ASSERT_TRUE(a);
                    ASSERT_TRUE(b);
                    EXPECT_TRUE(own.ownClip);
                    ownLoops += own.ownLoop ? 1 : 0;
                    fellBack += own.ownLoop ? 0 : 1;
                    // The name decides what is required: the clean foot must read the edge off the
                    // cut, the one with two shells must not. For the other feet only the results
                    // have to agree.
                    if (std::string(c.name) == "clean") {
                        EXPECT_TRUE(own.ownLoop);
                    }
                    if (std::string(c.name) == "two shells") {
                        EXPECT_FALSE(own.ownLoop) << "the toes are one of two pieces beyond the band plane";
                    }
                    expectSameLoop(a->loop, b->loop);
                    // The two foot parts are compared only when the foot was asked for; the loop
                    // is compared in both modes.
                    if (includeFoot) {
                        expectSamePolyData(a->proximal, b->proximal);
                        expectSamePolyData(a->rest, b->rest);
                    }
                    if (band == 2.0 || band == 15.0) {
                        // Both joins use the same box, so a difference in the result can only come
                        // from the two foot sides.
                        vtkSmartPointer<vtkPolyData> joinedA = joinToeBoxToFootSide(*a, box);
                        vtkSmartPointer<vtkPolyData> joinedB = joinToeBoxToFootSide(*b, box);
                        ASSERT_TRUE(joinedA && joinedB);
                        expectSamePolyData(joinedA, joinedB);
                    }
                }
            }
        }
    }
    // The clean foot alone gives 3 cuts * 4 bands * 2 modes = 24, so more than 24 means that at
    // least one other foot took this way too.
    EXPECT_GT(ownLoops, 24) << "the edge is read off the cut edges on the clean and ring-meshed feet";
    // The foot with two shells likewise falls back 24 times, so a further foot must have been left
    // to VTK as well.
    EXPECT_GT(fellBack, 24) << "and left to VTK's walk where another piece or open edge is near";
}
