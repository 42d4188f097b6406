/*
 * The work is a chain in fixed order: adopt checks the surface, planeFor the cut plane and toe
 * region, fitBox the box, and preview adds the band. Each stage compares its inputs with the
 * stored ones and returns early when they match. The have flags mean that a stage was tried, not
 * that it succeeded, so a failure is remembered too and not repeated on each update.
 */
#include "tools/toecap/ToeCapPreviewCache.h"

#include "tools/insoles/FootToolOverlay.h"
#include "tools/toecap/ToeCapHandler.h"

#include <vtkPolyData.h>

#include <algorithm>

namespace fendral::tools::toecap {

namespace toecap = geometry::toecap;
using core::Vec3;

namespace {

// The comparison is exact and lists the fields by hand. A field added to the shape parameters must
// be added here, or changing it would still return the old box.
bool sameShape(const toecap::ToeCapShapeParams& a, const toecap::ToeCapShapeParams& b)
{
    return a.clearanceMm == b.clearanceMm && a.mtpAllowanceMm == b.mtpAllowanceMm &&
           a.mouthHeightMm == b.mouthHeightMm && a.tipHeightMm == b.tipHeightMm && a.lengthMm == b.lengthMm &&
           a.widthMm == b.widthMm && a.edgeRadiusMm == b.edgeRadiusMm && a.toeShape == b.toeShape;
}

} // namespace

// The work counters are left alone, since they count from construction.
void ToeCapPreviewCache::clear()
{
    surface_ = nullptr;
    revision_ = 0;
    centroid_.reset();
    havePlane_ = false;
    dropWhatTheCutPlaneGives();
}

void ToeCapPreviewCache::dropWhatTheCutPlaneGives()
{
    plane_.reset();
    toes_.reset();
    haveBox_ = false;
    box_ = nullptr;
    boxMetrics_ = {};
    haveBand_ = false;
    footSide_.reset();
}

void ToeCapPreviewCache::adopt(vtkPolyData* mesh)
{
    if (mesh == surface_ && mesh && mesh->GetMTime() == revision_) {
        return;
    }
    clear();
    surface_ = mesh;
    revision_ = mesh ? mesh->GetMTime() : 0;
    if (mesh) {
        // With 70000 points the stride is 3, which bounds the cost of the centroid on large scans.
        const vtkIdType stride = std::max<vtkIdType>(1, mesh->GetNumberOfPoints() / 20000);
        centroid_ = insoles::footMeshCentroid(mesh, stride);
    }
}

// The pointer refers to plane_ inside the cache and holds only until the next drop. Null means
// that these points give no plane.
const ToeCapPreviewCache::Plane* ToeCapPreviewCache::planeFor(const std::array<Vec3, 3>& points, double cutOffsetMm)
{
    if (havePlane_ && planePoints_ == points && planeOffsetMm_ == cutOffsetMm) {
        return plane_ ? &*plane_ : nullptr;
    }
    havePlane_ = true;
    planePoints_ = points;
    planeOffsetMm_ = cutOffsetMm;
    // The box and the foot side depend on the plane, so they go before the new plane is computed,
    // even if that fails.
    dropWhatTheCutPlaneGives();
    const std::optional<CutPlane> cut = computeCutPlane(points[0], points[1], points[2], cutOffsetMm);
    if (!cut) {
        return nullptr;
    }
    const Vec3 d = points[1] - points[0];
    const double l = core::length(d);
    plane_ = Plane{cut->origin, cut->normal, l > 1e-12 ? d * (1.0 / l) : d};
    // Without a centroid the offset is zero.
    const Vec3 offset = centroid_.value_or(cut->origin) - cut->origin;
    toes_ = toecap::sampleToeRegion(surface_, cut->origin, plane_->lateral, cut->normal, &offset);
    ++work_.toeRegions;
    return &*plane_;
}

void ToeCapPreviewCache::fitBox(const Plane& plane, const toecap::ToeCapShapeParams& shape)
{
    if (haveBox_ && sameShape(boxShape_, shape)) {
        return;
    }
    // The flag and shape are stored before fitting, so a shape that cannot be fitted is not tried
    // again until the shape or plane changes. Metrics are filled only once the contour exists.
    haveBox_ = true;
    boxShape_ = shape;
    box_ = nullptr;
    boxMetrics_ = {};
    if (!toes_) {
        return;
    }
    ++work_.boxes;
    const std::optional<toecap::ToeBoxFit> fit = toecap::fitToeBoxToToes(*toes_, shape);
    if (!fit) {
        return;
    }
    box_ = toecap::contourFittedToeBox(*fit, plane.origin);
    if (box_) {
        boxMetrics_ = fit->metrics;
    }
}

vtkSmartPointer<vtkPolyData> ToeCapPreviewCache::box(vtkPolyData* mesh, const std::array<Vec3, 3>& points,
                                                     double cutOffsetMm, const toecap::ToeCapShapeParams& shape)
{
    adopt(mesh);
    const Plane* plane = mesh ? planeFor(points, cutOffsetMm) : nullptr;
    if (!plane) {
        return nullptr;
    }
    fitBox(*plane, shape);
    return box_;
}

ToeCapPreview ToeCapPreviewCache::preview(vtkPolyData* mesh, const std::array<Vec3, 3>& points, double cutOffsetMm,
                                          const toecap::ToeCapShapeParams& shape, double bandMm)
{
    ToeCapPreview shown;
    shown.box = box(mesh, points, cutOffsetMm, shape);
    if (!shown.box || shown.box->GetNumberOfPoints() <= 3) {
        shown.box = nullptr;
        return shown;
    }
    shown.metrics = boxMetrics_;
    // A box at this point implies that planeFor succeeded, so plane_ can be read. A shape change
    // keeps this foot side.
    if (!haveBand_ || bandMm_ != bandMm) {
        haveBand_ = true;
        bandMm_ = bandMm;
        footSide_ = toecap::prepareToeJoinFootSide(mesh, plane_->origin, plane_->normal, plane_->lateral, bandMm, false);
        ++work_.bandEdges;
    }
    if (footSide_) {
        shown.joined = toecap::joinToeBoxToFootSide(*footSide_, shown.box);
    }
    return shown;
}

} // namespace fendral::tools::toecap
