// The crop handler's circle loop: placing, orienting, sliding and reshaping the planar
// section of the working mesh that Apply cuts first.
#include "core/events/EventBus.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/ViewCoordinates.h"
#include "tools/crop/CropCutStrategy.h"
#include "tools/crop/CropEvents.h"
#include "tools/crop/CropHandler.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkGenericCell.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkStaticCellLocator.h>
#include <vtkTubeFilter.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace fendral::tools {

namespace crop {

namespace crop = geometry::crop;

namespace {

// Less than half of the box's extent along the normal, so a clamped plane still crosses the
// bounding box instead of sitting on or beyond its end.
constexpr double kCircleOffsetShare = 0.45;
constexpr double kSlideShareOfDiagonal = 0.015;
constexpr double kDragFalloff = 0.28;
// The two radius shares are relative to the loop's mean radius: with a mean of 20, a dragged point
// stays between 7 and 40 from the centre.
constexpr double kMinDragRadiusShare = 0.35;
constexpr double kMaxDragRadiusShare = 2.0;
constexpr double kTubeRadius = 1.5;
constexpr int kTubeSides = 12;
constexpr double kTubeColour[3] = {0.1, 0.9, 0.25};

core::Vec3 boundsCentre(const double b[6])
{
    return {(b[0] + b[1]) * 0.5, (b[2] + b[3]) * 0.5, (b[4] + b[5]) * 0.5};
}

// A normal shorter than 1e-9 has no usable direction and dividing by its length would blow up, so
// +Z stands in for it.
core::Vec3 unitOrUp(const core::Vec3& n)
{
    const double length = core::length(n);
    return length < 1e-9 ? core::Vec3{0.0, 0.0, 1.0} : n * (1.0 / length);
}

} // namespace

// Projects the box's three edges onto the normal and takes a share of the sum. The normal must
// have unit length. For a box of 100 x 60 x 200 and a normal of (0, 0, 1) the limit is 0.45 * 200
// = 90 either side of the centre, while the box itself ends at 100.
double CropHandler::circleOffsetLimit(const double b[6], const core::Vec3& u) const
{
    return kCircleOffsetShare *
           (std::abs((b[1] - b[0]) * u[0]) + std::abs((b[3] - b[2]) * u[1]) + std::abs((b[5] - b[4]) * u[2]));
}

void CropHandler::placeCircle(const core::Vec3& centre, const core::Vec3& normal)
{
    if (!strategy_ || !strategy_->supportsCircleCut()) {
        return;
    }
    // Stored before the checks below, so a placement that arrives while automatic circles are off,
    // or before there is a mesh, can be replayed by setCircleAutoEnabled.
    pendingPlaceCentre_ = centre;
    pendingPlaceNormal_ = normal;
    circlePlacePending_ = true;
    vtkPolyData* mesh = workingPolyData();
    if (!circleAutoEnabled_ || !mesh) {
        return;
    }
    cancelBandCut();
    circleNormal_ = normal;
    const core::Vec3 middle = boundsCentre(mesh->GetBounds());
    // The offset is measured along the unit normal, whatever the length of the normal given.
    circleOffset_ = circleBaseOffset_ = core::dot(centre - middle, unitOrUp(normal));
    circleEdited_ = false;
    circleActive_ = true;
    rebuildCircleFromPlane();
    announceLoopClosed(true);
}

void CropHandler::setCircleAutoEnabled(bool enabled)
{
    // Must be set before the replay below, because placeCircle returns early while the flag is
    // off.
    circleAutoEnabled_ = enabled;
    if (!enabled) {
        clearCircle();
        if (loopClosed_) {
            announceLoopClosed(true);
        }
    } else if (circlePlacePending_) {
        placeCircle(pendingPlaceCentre_, pendingPlaceNormal_);
    }
}

// Keeps the current offset, so the tilted plane lies at the same signed distance from the box
// centre unless the new normal's limit is smaller. Points shaped by hand are replaced by a fresh
// section.
void CropHandler::orientCircle(const core::Vec3& normal)
{
    circleNormal_ = normal;
    circleEdited_ = false;
    circleActive_ = true;
    rebuildCircleFromPlane();
    announceLoopClosed(true);
}

void CropHandler::setCircleHeightOffset(double offset)
{
    if (!circleActive_) {
        return;
    }
    // Measured from the offset that placeCircle recorded, not added to the last call: with a base
    // of 10, calls with 5 and then 8 give 15 and then 18.
    circleOffset_ = circleBaseOffset_ + offset;
    circleEdited_ = false;
    rebuildCircleFromPlane();
}

void CropHandler::rebuildCircleFromPlane()
{
    vtkPolyData* mesh = workingPolyData();
    if (!mesh) {
        return;
    }
    const double* b = mesh->GetBounds();
    const core::Vec3 u = unitOrUp(circleNormal_);
    const double limit = circleOffsetLimit(b, u);
    // The clamped value is written back, so an excess is not remembered: with a limit of 90, an
    // offset of 120 becomes 90 and the next slide starts from there.
    circleOffset_ = std::clamp(circleOffset_, -limit, limit);
    circlePlanePoint_ = boundsCentre(b) + u * circleOffset_;
    circlePlaneNormal_ = u;
    circlePoints_ = crop::contourLoopByPlane(mesh, circlePlanePoint_, circlePlaneNormal_);
    updateCircleActor();
    refreshLineConsumed();
}

// One unit of amount moves the plane by 1.5% of the box diagonal, for example 3 for a diagonal of
// 200.
void CropHandler::slideCircle(double amount)
{
    vtkPolyData* mesh = workingPolyData();
    if (!circleActive_ || !mesh) {
        return;
    }
    const double* b = mesh->GetBounds();
    const double diagonal =
        std::sqrt((b[1] - b[0]) * (b[1] - b[0]) + (b[3] - b[2]) * (b[3] - b[2]) + (b[5] - b[4]) * (b[5] - b[4]));
    const core::Vec3 u = unitOrUp(circleNormal_);
    const double limit = circleOffsetLimit(b, u);
    const double next = std::clamp(circleOffset_ + amount * kSlideShareOfDiagonal * diagonal, -limit, limit);
    // Taken after clamping, so an edited loop travels exactly as far as the plane: at offset 89
    // with a limit of 90, a step of 3 moves both by 1.
    const double delta = next - circleOffset_;
    circleOffset_ = next;
    if (!circleEdited_ || circlePoints_.size() <= 2) {
        rebuildCircleFromPlane();
        return;
    }
    // A loop shaped by hand keeps its shape: it moves along the normal and back onto the surface.
    for (core::Vec3& p : circlePoints_) {
        p = p + u * delta;
    }
    updateCellLocator();
    snapCircleToSurface();
    // Keeps the plane level with the shifted loop, since dragCircle intersects the pointer's ray
    // with it.
    circlePlanePoint_ = boundsCentre(b) + u * next;
    circlePlaneNormal_ = u;
    updateCircleActor();
}

// Rebuilds the locator only when the mesh, its point array or its cell array is a different object
// from last time. With no mesh or an empty one it returns the previous locator, which may be null.
vtkStaticCellLocator* CropHandler::updateCellLocator()
{
    vtkPolyData* mesh = workingPolyData();
    if (!mesh || mesh->GetNumberOfPoints() == 0) {
        return cellLocator_;
    }
    const void* points = mesh->GetPoints() ? mesh->GetPoints()->GetData() : nullptr;
    const void* polys = mesh->GetPolys();
    if (!cellLocator_ || locatorPolyData_ != mesh || locatorPoints_ != points || locatorPolys_ != polys) {
        cellLocator_ = vtkSmartPointer<vtkStaticCellLocator>::New();
        cellLocator_->SetDataSet(mesh);
        cellLocator_->BuildLocator();
        locatorPolyData_ = mesh;
        locatorPoints_ = points;
        locatorPolys_ = polys;
    }
    return cellLocator_;
}

void CropHandler::snapCircleToSurface()
{
    if (!cellLocator_) {
        return;
    }
    auto cell = vtkSmartPointer<vtkGenericCell>::New();
    for (core::Vec3& p : circlePoints_) {
        core::Vec3 closest{};
        vtkIdType cellId = -1;
        int subId = 0;
        double distance2 = 0.0;
        cellLocator_->FindClosestPoint(p.data(), closest.data(), cell, cellId, subId, distance2);
        // Without a cell found, closest holds no result, so the point stays where it is.
        if (cellId >= 0) {
            p = closest;
        }
    }
}

void CropHandler::beginCircleDrag(double x, double y)
{
    if (!circleActive_ || circlePoints_.size() <= 2 || !deps_.renderer) {
        return;
    }
    // Picks the loop point nearest to the press on screen. Squared distances are enough for
    // comparing, and there is no cut-off distance.
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < circlePoints_.size(); ++i) {
        const core::Vec3& p = circlePoints_[i];
        const core::Vec3 display = mesh::worldToDisplay(deps_.renderer, p.data());
        const double d = (display[0] - x) * (display[0] - x) + (display[1] - y) * (display[1] - y);
        if (d < best) {
            best = d;
            circleDragIndex_ = static_cast<int>(i);
        }
    }
    // Each move deforms this copy rather than the last result, so the falloff does not build up
    // during a drag.
    circleDragSnapshot_ = circlePoints_;
    updateCellLocator();
}

void CropHandler::dragCircle(double x, double y)
{
    if (circleDragIndex_ < 0 || circleDragSnapshot_.size() < 3 || !deps_.renderer) {
        return;
    }
    const core::Vec3 nearPoint = mesh::displayToWorld(deps_.renderer, x, y, 0.0);
    const core::Vec3 direction = mesh::displayToWorld(deps_.renderer, x, y, 1.0) - nearPoint;
    // The ray meets the plane at near + direction * t. With near at z = 100, a direction of z =
    // -200 and a plane at z = 40, t is -60 / -200 = 0.3. A ray almost parallel to the plane has no
    // usable crossing, so that move is ignored.
    const double along = core::dot(direction, circlePlaneNormal_);
    if (std::abs(along) < 1e-9) {
        return;
    }
    core::Vec3 hit = nearPoint + direction * (core::dot(circlePlanePoint_ - nearPoint, circlePlaneNormal_) / along);
    core::Vec3 centre{0.0, 0.0, 0.0};
    for (const core::Vec3& p : circleDragSnapshot_) {
        centre = centre + p;
    }
    centre = centre * (1.0 / double(circleDragSnapshot_.size()));
    double meanRadius = 0.0;
    for (const core::Vec3& p : circleDragSnapshot_) {
        meanRadius += core::distance(p, centre);
    }
    meanRadius /= double(circleDragSnapshot_.size());
    const double reach = core::distance(hit, centre);
    const double limited =
        std::max(kMinDragRadiusShare * meanRadius, std::min(reach, kMaxDragRadiusShare * meanRadius));
    // A hit on the centre itself gives no direction to scale along.
    if (reach > 1e-6) {
        hit = centre + (hit - centre) * (limited / reach);
    }
    circlePoints_ = crop::dragLoopPoint(circleDragSnapshot_, circleDragIndex_, hit, kDragFalloff);
    snapCircleToSurface();
    // From here on slideCircle carries the shape along instead of cutting a new section.
    circleEdited_ = true;
    updateCircleActor();
}

void CropHandler::endCircleDrag()
{
    circleDragIndex_ = -1;
    circleDragSnapshot_.clear();
}

void CropHandler::updateCircleActor()
{
    if (circleActor_ && deps_.view) {
        deps_.view->removeProp(circleActor_);
    }
    circleActor_ = nullptr;
    if (circlePoints_.size() > 2) {
        auto tube = vtkSmartPointer<vtkTubeFilter>::New();
        tube->SetInputData(crop::closedPolylineFromPoints(circlePoints_));
        tube->SetRadius(kTubeRadius);
        tube->SetNumberOfSides(kTubeSides);
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        mapper->SetInputConnection(tube->GetOutputPort());
        circleActor_ = vtkSmartPointer<vtkActor>::New();
        circleActor_->SetMapper(mapper);
        circleActor_->GetProperty()->SetColor(kTubeColour[0], kTubeColour[1], kTubeColour[2]);
        if (deps_.view) {
            deps_.view->addProp(circleActor_);
        }
    }
    // Called outside the branch above so that a loop with too few points passes null, and the
    // input does not keep the tube just removed.
    if (deps_.setCircleHandle) {
        deps_.setCircleHandle(circleActor_);
    }
    render();
}

void CropHandler::clearCircle()
{
    if (circleActor_ && deps_.view) {
        deps_.view->removeProp(circleActor_);
    }
    circleActor_ = nullptr;
    if (deps_.setCircleHandle) {
        deps_.setCircleHandle(nullptr);
    }
    circlePoints_.clear();
    circleDragSnapshot_.clear();
    // A null locator forces updateCellLocator to build a new one, whatever mesh addresses it still
    // remembers.
    cellLocator_ = nullptr;
    circleDragIndex_ = -1;
    circleEdited_ = false;
    circleOffset_ = 0.0;
    // Clearing when no circle is active announces nothing.
    if (circleActive_) {
        circleActive_ = false;
        announceLoopClosed(false);
        refreshLineConsumed();
    }
    render();
}

} // namespace crop

} // namespace fendral::tools
