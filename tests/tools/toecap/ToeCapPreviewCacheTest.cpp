/*
 * Checks that the preview cache gives exactly what a full computation gives, while redoing only
 * the parts a change touches. The reference is uncachedPreview, which runs the whole chain from
 * cut plane through toe box to joined mesh each time. The tests feed one cache a sequence of
 * previews, compare every result with the reference and read the cache's work counters. The
 * sequence matters, because what a step costs depends on what the step before left in the cache.
 */
#include "tools/toecap/ToeCapPreviewCache.h"

#include "support/ScanCorpus.h"
#include "tools/insoles/FootToolOverlay.h"
#include "tools/toecap/ToeCapHandler.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkIdTypeArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <vector>

using namespace fendral;
using namespace fendral::tools::toecap;
using namespace fendral::geometry::toecap;
using core::Vec3;

namespace {

// VTK puts each later call in front of the earlier ones, so points are scaled about the origin
// first and moved afterwards; the shift itself is not scaled.
vtkSmartPointer<vtkPolyData> movedAndScaled(vtkPolyData* mesh, double dy, double dz, double scale)
{
    auto move = vtkSmartPointer<vtkTransform>::New();
    move->Translate(0.0, dy, dz);
    move->Scale(scale, scale, scale);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(mesh);
    filter->SetTransform(move);
    filter->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(filter->GetOutput());
    return out;
}

// A foot-sized egg standing on z = 0, heel at y = 0, toes towards y = 250.
vtkSmartPointer<vtkPolyData> footEgg(double scale = 1.0)
{
    // At scale 1.1 the half length is 137.5 mm around the same centre, so the egg then runs from y
    // = -12.5 to 262.5 and from z = -3 to 63.
    return movedAndScaled(corpus::ellipsoid(45.0, 125.0, 30.0, 60, 90), 125.0, 30.0, scale);
}

// Noise, holes and slivers as a scanner leaves them, and a second shell beyond the cut plane.
vtkSmartPointer<vtkPolyData> scanLikeFootEgg()
{
    // The noise goes into the egg in place, before holes and slivers are made from it. The extra
    // sphere is added last and keeps its regular shape; its centre at y = 230 lies well on the toe
    // side of metatarsals at 165 to 175.
    vtkSmartPointer<vtkPolyData> egg = footEgg();
    corpus::addScanNoise(egg, 0.2, 0.3, 11);
    corpus::HoleLayout layout;
    layout.holeCount = 20;
    layout.ringSteps = 1;
    vtkSmartPointer<vtkPolyData> holed = corpus::punchHoles(egg, layout, 12).mesh;
    vtkSmartPointer<vtkPolyData> slivered = corpus::withSliversAndNeedles(holed, 20, 13);
    return corpus::twoShells(slivered, movedAndScaled(corpus::sphere(10.0, 12, 24), 230.0, 20.0, 1.0));
}

// What the handler computed on every preview before anything was kept.
ToeCapPreview uncachedPreview(vtkPolyData* mesh, const std::array<Vec3, 3>& p, double offsetMm,
                              const ToeCapShapeParams& shape, double bandMm)
{
    ToeCapPreview out;
    const std::optional<CutPlane> plane = computeCutPlane(p[0], p[1], p[2], offsetMm);
    if (!plane) {
        return out;
    }
    const Vec3 d = p[1] - p[0];
    // The length cannot be zero here, because computeCutPlane has already refused coinciding
    // heads. For the first set of points d is (70, -5, 0), which gives about (0.998, -0.071, 0).
    const Vec3 lateral = d * (1.0 / core::length(d));
    // Large meshes are thinned for the centroid: up to 39999 points the stride is 1, at 50000 it
    // is 2. The cache has to sample alike, or the results would differ in the last digits.
    const vtkIdType stride = std::max<vtkIdType>(1, mesh->GetNumberOfPoints() / 20000);
    // Without a centroid the plane's origin stands in for it and the offset becomes zero.
    const Vec3 offset = tools::insoles::footMeshCentroid(mesh, stride).value_or(plane->origin) - plane->origin;
    out.box = buildToeBox(mesh, plane->origin, lateral, plane->normal, shape, &offset, &out.metrics);
    // Three points or fewer do not count as a box. Returning a new preview also drops the metrics
    // that buildToeBox may have filled in.
    if (!out.box || out.box->GetNumberOfPoints() <= 3) {
        return ToeCapPreview{};
    }
    out.joined = joinToeBoxToFoot(mesh, out.box, plane->origin, plane->normal, lateral, bandMm, false);
    return out;
}

std::vector<double> previewCoordinates(vtkPolyData* mesh)
{
    // A null mesh gives an empty list, so two missing meshes compare equal; that is why
    // expectSamePreview compares their presence first.
    std::vector<double> out;
    for (vtkIdType i = 0; mesh && i < mesh->GetNumberOfPoints(); ++i) {
        const double* p = mesh->GetPoint(i);
        out.insert(out.end(), p, p + 3);
    }
    return out;
}

// The point ids of the polygons come as one flat list, in cell order and without cell boundaries.
// No mesh or no polygons gives an empty list.
std::vector<vtkIdType> previewConnectivity(vtkPolyData* mesh)
{
    std::vector<vtkIdType> out;
    if (!mesh || !mesh->GetPolys()) {
        return out;
    }
    vtkIdTypeArray* ids = vtkIdTypeArray::SafeDownCast(mesh->GetPolys()->GetConnectivityArray());
    for (vtkIdType i = 0; ids && i < ids->GetNumberOfValues(); ++i) {
        out.push_back(ids->GetValue(i));
    }
    return out;
}

// Numbers are compared with no tolerance, so the cache must do the same arithmetic in the same
// order. A failed ASSERT leaves only this helper; the calling test goes on.
void expectSamePreview(const ToeCapPreview& cached, const ToeCapPreview& reference)
{
    ASSERT_EQ(cached.box != nullptr, reference.box != nullptr);
    ASSERT_EQ(cached.joined != nullptr, reference.joined != nullptr);
    EXPECT_EQ(previewCoordinates(cached.box), previewCoordinates(reference.box));
    EXPECT_EQ(previewConnectivity(cached.box), previewConnectivity(reference.box));
    EXPECT_EQ(previewCoordinates(cached.joined), previewCoordinates(reference.joined));
    EXPECT_EQ(previewConnectivity(cached.joined), previewConnectivity(reference.joined));
    EXPECT_EQ(cached.metrics.valid, reference.metrics.valid);
    EXPECT_EQ(cached.metrics.widthMm, reference.metrics.widthMm);
    EXPECT_EQ(cached.metrics.mouthHeightMm, reference.metrics.mouthHeightMm);
    EXPECT_EQ(cached.metrics.tipHeightMm, reference.metrics.tipHeightMm);
    EXPECT_EQ(cached.metrics.frontSlopeDeg, reference.metrics.frontSlopeDeg);
}

const std::array<Vec3, 3> kFootPoints{Vec3{-35.0, 170.0, 5.0}, Vec3{35.0, 165.0, 5.0}, Vec3{0.0, 10.0, 5.0}};

} // namespace

// A row of page changes on a clean and a scan-like foot: each preview is the uncached one, bit
// for bit, and only the parts the change touches are computed again.
TEST(ToeCapPreviewCache, EachChangeRedoesOnlyWhatItTouchesAndGivesTheUncachedPreview)
{
    struct Step {
        const char* change;
        std::array<Vec3, 3> points;
        double offsetMm;
        double clearanceMm;
        int toeShape;
        double bandMm;
        ToeCapPreviewCache::Work added; // toe regions, boxes, band edges
    };
    std::array<Vec3, 3> moved = kFootPoints;
    moved[1] = {35.0, 175.0, 5.0};
    // The expected work follows from the previous row. Shape changes rebuild the box on the kept
    // toe region, a new band width redoes only the band edges, and a change of offset or points
    // moves the plane and so redoes all three. The last row repeats the first one's values yet
    // costs {1, 1, 1}: the cache keeps the latest state, not a history.
    const Step steps[] = {
        {"first preview", kFootPoints, 0.0, 3.0, ToeShapeSquare, 15.0, {1, 1, 1}},
        {"same values", kFootPoints, 0.0, 3.0, ToeShapeSquare, 15.0, {0, 0, 0}},
        {"clearance", kFootPoints, 0.0, 5.0, ToeShapeSquare, 15.0, {0, 1, 0}},
        {"toe shape", kFootPoints, 0.0, 5.0, ToeShapeRound, 15.0, {0, 1, 0}},
        {"band", kFootPoints, 0.0, 5.0, ToeShapeRound, 8.0, {0, 0, 1}},
        {"cut offset", kFootPoints, 4.0, 5.0, ToeShapeRound, 8.0, {1, 1, 1}},
        {"fifth metatarsal moved", moved, 4.0, 5.0, ToeShapeRound, 8.0, {1, 1, 1}},
        {"back to the first points", kFootPoints, 0.0, 3.0, ToeShapeSquare, 15.0, {1, 1, 1}},
    };
    struct Foot {
        const char* name;
        vtkSmartPointer<vtkPolyData> mesh;
    };
    for (const Foot& foot : {Foot{"clean", footEgg()}, Foot{"scan-like", scanLikeFootEgg()}}) {
        // Each foot gets its own cache, so its first row starts from nothing.
        ToeCapPreviewCache cache;
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(foot.name) + ": " + step.change);
            ToeCapShapeParams shape;
            shape.clearanceMm = step.clearanceMm;
            shape.toeShape = step.toeShape;
            // The counters run on over the cache's life, so each step is judged by the difference
            // from this copy.
            const ToeCapPreviewCache::Work before = cache.work();
            const ToeCapPreview cached = cache.preview(foot.mesh, step.points, step.offsetMm, shape, step.bandMm);
            // Without this check a cache and a reference that both failed to join would pass as
            // equal.
            ASSERT_TRUE(cached.joined) << "the band joins the box on this foot";
            expectSamePreview(cached, uncachedPreview(foot.mesh, step.points, step.offsetMm, shape, step.bandMm));
            EXPECT_EQ(cache.work().toeRegions - before.toeRegions, step.added.toeRegions);
            EXPECT_EQ(cache.work().boxes - before.boxes, step.added.boxes);
            EXPECT_EQ(cache.work().bandEdges - before.bandEdges, step.added.bandEdges);
        }
    }
}

// The cache belongs to the surface it was built from: another scan, or the same polydata
// changed in place, is measured afresh and never shown the earlier toes.
TEST(ToeCapPreviewCache, ANewOrChangedScanNeverReusesTheEarlierOne)
{
    const ToeCapShapeParams shape;
    vtkSmartPointer<vtkPolyData> first = footEgg();
    ToeCapPreviewCache cache;
    // This result is kept to the end and compared after the edit, so the cache must not write into
    // a box it has already handed out.
    const ToeCapPreview onFirst = cache.preview(first, kFootPoints, 0.0, shape, 15.0);
    ASSERT_TRUE(onFirst.joined);

    vtkSmartPointer<vtkPolyData> second = footEgg(1.1);
    const ToeCapPreview onSecond = cache.preview(second, kFootPoints, 0.0, shape, 15.0);
    expectSamePreview(onSecond, uncachedPreview(second, kFootPoints, 0.0, shape, 15.0));
    EXPECT_NE(onSecond.metrics.widthMm, onFirst.metrics.widthMm) << "the wider scan gives a wider box";

    // The first scan edited in place (its toes raised 4 mm): same address, new revision.
    vtkPoints* points = first->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        // The cut plane passes through the midpoint at y = 167.5, so the raised points lie in the
        // toe region that the box is fitted to.
        if (p[1] > 170.0) {
            p[2] += 4.0;
            points->SetPoint(i, p);
        }
    }
    // SetPoint does not touch the modification time. Modified raises it on the points, and the
    // polydata reports it as its own, which is how the edit can be noticed at an unchanged
    // address.
    points->Modified();
    const ToeCapPreview onEdited = cache.preview(first, kFootPoints, 0.0, shape, 15.0);
    expectSamePreview(onEdited, uncachedPreview(first, kFootPoints, 0.0, shape, 15.0));
    EXPECT_NE(previewCoordinates(onEdited.box), previewCoordinates(onFirst.box));
    // One toe region for each of the three previews: first scan, second scan, edited first scan.
    EXPECT_EQ(cache.work().toeRegions, 3);
}
