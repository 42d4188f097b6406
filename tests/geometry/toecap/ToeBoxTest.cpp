#include "geometry/toecap/ToeBoxFit.h"
#include "geometry/toecap/ToeBoxJoin.h"
#include "geometry/toecap/ToeBoxSurface.h"
#include "support/ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkFeatureEdges.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <cmath>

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
    Vec3 centroidOffset{0.0, -45.0, 30.0};
};

EggFoot eggFoot()
{
    EggFoot foot;
    foot.mesh = movedBy(corpus::ellipsoid(45.0, 125.0, 30.0, 80, 120), 0.0, 125.0, 30.0);
    return foot;
}

// Noise, holes (some in the toes), pinch vertices, slivers and needles, and a second shell
// beyond the cut plane.
vtkSmartPointer<vtkPolyData> scanLike(vtkPolyData* clean, std::uint32_t seed)
{
    auto noisy = vtkSmartPointer<vtkPolyData>::New();
    noisy->DeepCopy(clean);
    corpus::addScanNoise(noisy, 0.2, 0.3, seed);
    corpus::HoleLayout layout;
    layout.holeCount = 30;
    layout.ringSteps = 1;
    layout.pinchCount = 2;
    vtkSmartPointer<vtkPolyData> holed = corpus::punchHoles(noisy, layout, seed + 1).mesh;
    vtkSmartPointer<vtkPolyData> slivered = corpus::withSliversAndNeedles(holed, 30, seed + 2);
    vtkSmartPointer<vtkPolyData> stone = movedBy(corpus::sphere(10.0, 12, 24), 80.0, 230.0, 20.0);
    return corpus::twoShells(slivered, stone);
}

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
    EXPECT_NEAR(grid.preferredSpacing, std::cbrt(8000000.0 / 1200000.0), 1e-9);
    EXPECT_NEAR(grid.preferredSpacing, 1.88, 0.005);
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(grid.cells[a], 107);
        EXPECT_NEAR(grid.origin[a], -1.5, 1e-12);
        EXPECT_NEAR(grid.spacing[a] * grid.cells[a], 200.0, 1e-9);
    }
}

TEST(ToeBoxSurface, FieldValuesAndARectangularBoxVolume)
{
    ToeBoxShape shape;
    shape.outline = {{0.0, 0.0}, {80.0, 0.0}, {80.0, 60.0}, {0.0, 60.0}};
    shape.rearY = 0.0;
    shape.mouthY = 0.0;
    shape.floorZ = 0.0;
    shape.roofBase = 40.0;
    shape.edgeRadius = 0.0;
    EXPECT_NEAR(evaluateToeBoxField(shape, 80.0, 30.0, 20.0), 0.0, 1e-6) << "on a wall";
    EXPECT_NEAR(evaluateToeBoxField(shape, 81.0, 30.0, 20.0), 1.0, 1e-6) << "1 mm outside it";
    EXPECT_NEAR(evaluateToeBoxField(shape, 83.0, 30.0, 44.0), 5.0, 1e-5) << "outside wall and roof: Euclidean";
    EXPECT_NEAR(evaluateToeBoxField(shape, 40.0, 30.0, 20.0), -20.0, 1e-6) << "deep inside";

    const double lo[3] = {0.0, 0.0, 0.0};
    const double hi[3] = {80.0, 60.0, 40.0};
    const double origin[3] = {0.0, 0.0, 0.0};
    const double x[3] = {1, 0, 0};
    const double y[3] = {0, 1, 0};
    const double z[3] = {0, 0, 1};
    vtkSmartPointer<vtkPolyData> box = contourToeBox(shape, lo, hi, 0.5, origin, x, y, z);
    ASSERT_TRUE(box);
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
    for (const Case& c : {Case{30.0, 4.5}, Case{10.0, 2.0}, Case{60.0, 7.0}}) {
        EXPECT_DOUBLE_EQ(automaticEdgeRadius(c.smallest), c.radius) << c.smallest;
    }
    const EggFoot foot = eggFoot();
    geometry::toecap::ToeCapShapeParams params;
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
            const double need = fit->allowanceMm +
                                smoothstepOf(std::clamp(p.y / 15.0, 0.0, 1.0)) * (fit->clearanceMm - fit->allowanceMm);
            worst = std::min(worst, fit->shape.roofHeight(p.x, p.y) - p.z - need);
        }
        EXPECT_GE(worst, -fit->voxel) << "a toe point pokes through the roof's clearance";
        EXPECT_LT(worst, 1.0) << "the roof is fitted, not just lifted high";
        EXPECT_TRUE(fit->metrics.valid);
        EXPECT_NEAR(fit->metrics.widthMm, 2 * 45.0 * std::sqrt(1.0 - (45.0 / 125.0) * (45.0 / 125.0)) + 6.0, 2.0)
            << "the toes' width at the cut plus the clearance on both sides";
    }
}

TEST(ToeBoxJoin, BandSampleCounts)
{
    EXPECT_EQ(bandRings(0.0), 3);
    EXPECT_EQ(bandRings(15.0), 13);
    EXPECT_EQ(bandSamplesAround(150.0, 160.0), 129);
    const Loop square = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    const Loop samples = resampleLoop(square, 8);
    ASSERT_EQ(samples.size(), 8u);
    EXPECT_NEAR(samples[1][0], 5.0, 1e-12);
    EXPECT_NEAR(samples[3][1], 5.0, 1e-12);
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
        edges->FeatureEdgesOff();
        edges->ManifoldEdgesOff();
        edges->NonManifoldEdgesOff();
        edges->Update();
        double farthest = -1e9;
        for (vtkIdType i = 0; i < edges->GetOutput()->GetNumberOfPoints(); ++i) {
            farthest = std::max(farthest, edges->GetOutput()->GetPoint(i)[1]);
        }
        EXPECT_LT(farthest, foot.origin[1] - band + 0.5);
        if (c.shells == 1) {
            EXPECT_EQ(corpus::countEdges(joined).boundary, 0);
            EXPECT_EQ(corpus::countEdges(joined).nonManifold, 0);
        }
        double b[6];
        joined->GetBounds(b);
        EXPECT_GT(b[3], 240.0) << "the box covers the toes";

        vtkSmartPointer<vtkPolyData> preview =
            joinToeBoxToFoot(c.mesh, box, foot.origin, foot.normal, foot.lateral, band, false);
        ASSERT_TRUE(preview);
        preview->GetBounds(b);
        EXPECT_GE(b[2], foot.origin[1] - band - 1e-6) << "the preview holds no foot behind the band";
    }
}

// The band plane through a row of the foot's own points (a scan meshed in slices across the
// foot, cut at a slice): the clip makes no zero-area slivers along the plane that would break
// the foot's open edge there, and the join is still one closed surface.
TEST(ToeBoxJoin, ABandPlaneThroughARowOfFootPointsStillJoinsIntoOneClosedSurface)
{
    // The egg foot meshed in rings across its length: ring k at y = 125 + 125 cos(pi k / 120).
    vtkSmartPointer<vtkPolyData> egg = corpus::ellipsoid(45.0, 30.0, 125.0, 120, 120);
    auto turn = vtkSmartPointer<vtkTransform>::New();
    turn->Translate(0.0, 125.0, 30.0);
    turn->RotateX(-90.0);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(egg);
    filter->SetTransform(turn);
    filter->Update();
    vtkSmartPointer<vtkPolyData> foot = filter->GetOutput();
    const double band = 15.0;
    for (const int ring : {51, 52}) {
        const double bandPlane = 125.0 + 125.0 * std::cos(M_PI * ring / 120.0);
        SCOPED_TRACE(bandPlane);
        int onPlane = 0;
        for (vtkIdType i = 0; i < foot->GetNumberOfPoints(); ++i) {
            onPlane += std::abs(foot->GetPoint(i)[1] - bandPlane) < 1e-9 ? 1 : 0;
        }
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
