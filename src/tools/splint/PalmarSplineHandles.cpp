/*
 * Keeps a closed loop of draggable points on a mesh surface, drawn as spheres, together with a
 * curve drawn as lines. controlPoints_ and handleActors_ share their indices, so code that adds or
 * replaces points rebuilds the actors. A mouse edit runs through onClick, which stores the picked
 * index, onDrag, which moves that handle, and onDragEnd, which snaps the points and reports
 * through onChanged_. The curve is not computed from the points here: it keeps its shape until a
 * new one is passed in. Call setSurface before setControlPoints, or snapping and handle size
 * cannot follow the mesh.
 */
#include "tools/splint/PalmarSplineHandles.h"

#include "core/geometry/Vec3.h"
#include "geometry/crop/CropSplineShape.h"
#include "mesh/ViewCoordinates.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/VtkWidget.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkMath.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace fendral::tools::splint {

namespace {

constexpr double kHandleColour[3] = {0.2, 0.55, 1.0};
constexpr double kDraggedColour[3] = {1.0, 0.55, 0.15};
constexpr double kCurveColour[3] = {0.15, 0.85, 0.35};

} // namespace

PalmarSplineHandles::PalmarSplineHandles(const RegionToolDeps& deps)
    : deps_(deps)
{ }

PalmarSplineHandles::~PalmarSplineHandles() = default;

vtkActor* PalmarSplineHandles::curveActor() const
{
    return curveActor_;
}

vtkPolyData* PalmarSplineHandles::curve() const
{
    return curvePolyData_;
}

void PalmarSplineHandles::render()
{
    renderRegionTool(deps_);
}

void PalmarSplineHandles::setGrabbed(int index)
{
    if (deps_.view) {
        if (viewport::CustomInteractorStyle* style = deps_.view->interactorStyle()) {
            style->setGrabbedPalmarHandle(index);
        }
    }
}

// Actors leave the renderer before the lists that hold them are emptied, since afterwards nothing
// here could find them to remove. The surface and locator go too, so setSurface is needed again
// before the next loop. onChanged_ is not called.
void PalmarSplineHandles::clear()
{
    vtkRenderer* renderer = regionToolRenderer(deps_);
    if (renderer) {
        for (const auto& actor : handleActors_) {
            renderer->RemoveActor(actor);
        }
        if (curveActor_) {
            renderer->RemoveActor(curveActor_);
        }
    }
    handleActors_.clear();
    controlPoints_.clear();
    activeIndex_ = -1;
    curveActor_ = nullptr;
    curvePolyData_ = nullptr;
    surface_ = nullptr;
    locator_ = nullptr;
    setGrabbed(-1);
}

// The two must describe the same mesh: snapToSurface takes a point id found by the locator and
// reads its coordinates from the surface.
void PalmarSplineHandles::setSurface(vtkPolyData* polyData, vtkStaticPointLocator* locator)
{
    surface_ = polyData;
    locator_ = locator;
}

void PalmarSplineHandles::setControlPoints(const std::vector<Point>& points)
{
    // A closed loop needs at least three points. Fewer leave the present loop untouched and report
    // no change.
    if (points.size() <= 2) {
        return;
    }
    controlPoints_ = points;
    snapToSurface();
    if (surface_) {
        double b[6];
        surface_->GetBounds(b);
        const double diagonal =
            std::sqrt((b[1] - b[0]) * (b[1] - b[0]) + (b[3] - b[2]) * (b[3] - b[2]) + (b[5] - b[4]) * (b[5] - b[4]));
        // The radius is 1% of the bounding-box diagonal, so a diagonal of 200 gives handles of
        // radius 2. The floor keeps it above zero for a degenerate surface. It must be set before
        // the actors are rebuilt, because each sphere is built with it.
        handleRadius_ = std::max(0.02 * diagonal, 1e-6) * 0.5;
    }
    rebuildHandleActors();
    if (onChanged_) {
        onChanged_();
    }
}

// Moves points to the nearest mesh vertex, not to the nearest spot inside a triangle, so two close
// handles can land on the same vertex. A negative id means nothing was found, and the point stays
// where it is.
void PalmarSplineHandles::snapToSurface()
{
    if (!surface_ || !locator_) {
        return;
    }
    for (Point& p : controlPoints_) {
        const vtkIdType nearest = locator_->FindClosestPoint(p.data());
        if (nearest >= 0) {
            surface_->GetPoint(nearest, p.data());
        }
    }
}

void PalmarSplineHandles::rebuildHandleActors()
{
    vtkRenderer* renderer = regionToolRenderer(deps_);
    if (renderer) {
        for (const auto& actor : handleActors_) {
            renderer->RemoveActor(actor);
        }
    }
    handleActors_.clear();
    for (const Point& p : controlPoints_) {
        addHandleActor(p);
    }
}

void PalmarSplineHandles::addHandleActor(const Point& point)
{
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetRadius(handleRadius_);
    sphere->SetThetaResolution(20);
    sphere->SetPhiResolution(20);
    sphere->Update();
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(sphere->GetOutput());
    // This setting is static in VTK and applies to all mappers, not just this one.
    vtkMapper::SetResolveCoincidentTopology(VTK_RESOLVE_POLYGON_OFFSET);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    // The sphere is built around the origin and placed by the actor's position, so a drag can move
    // it without building new geometry.
    actor->SetPosition(point[0], point[1], point[2]);
    actor->GetProperty()->SetColor(kHandleColour[0], kHandleColour[1], kHandleColour[2]);
    if (vtkRenderer* renderer = regionToolRenderer(deps_)) {
        renderer->AddActor(actor);
    }
    // Stored even when there is no renderer, so that indices keep matching controlPoints_.
    handleActors_.push_back(actor);
}

void PalmarSplineHandles::setLoopCurve(const std::vector<Point>& points)
{
    if (points.size() < 2) {
        return;
    }
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    auto cloud = vtkSmartPointer<vtkPoints>::New();
    cloud->SetDataTypeToDouble();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    const auto count = static_cast<vtkIdType>(points.size());
    for (vtkIdType i = 0; i < count; ++i) {
        cloud->InsertNextPoint(points[static_cast<std::size_t>(i)].data());
        // The modulo closes the loop: with 4 points the segments are 0-1, 1-2, 2-3 and 3-0.
        const vtkIdType segment[2] = {i, (i + 1) % count};
        lines->InsertNextCell(2, segment);
    }
    polyData->SetPoints(cloud);
    polyData->SetLines(lines);
    setCurvePolyData(polyData);
}

void PalmarSplineHandles::setCurvePolyData(vtkPolyData* polyData)
{
    if (!polyData || polyData->GetNumberOfPoints() < 2) {
        return;
    }
    if (!curvePolyData_) {
        curvePolyData_ = vtkSmartPointer<vtkPolyData>::New();
    }
    // A deep copy into the object the mapper already uses lets the caller keep or change its own
    // data, and lets later updates reuse the actor with its colour and visibility.
    curvePolyData_->DeepCopy(polyData);
    if (curveActor_) {
        if (auto* mapper = vtkPolyDataMapper::SafeDownCast(curveActor_->GetMapper())) {
            mapper->SetInputData(curvePolyData_);
            mapper->Modified();
        }
        return;
    }
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(curvePolyData_);
    mapper->ScalarVisibilityOff();
    vtkMapper::SetResolveCoincidentTopology(VTK_RESOLVE_POLYGON_OFFSET);
    curveActor_ = vtkSmartPointer<vtkActor>::New();
    curveActor_->SetMapper(mapper);
    curveActor_->GetProperty()->SetColor(kCurveColour[0], kCurveColour[1], kCurveColour[2]);
    curveActor_->GetProperty()->SetLineWidth(3.0F);
    if (vtkRenderer* renderer = regionToolRenderer(deps_)) {
        renderer->AddActor(curveActor_);
    }
}

void PalmarSplineHandles::setVisible(bool visible)
{
    if (curveActor_) {
        curveActor_->SetVisibility(visible);
    }
    for (const auto& actor : handleActors_) {
        actor->SetVisibility(visible);
    }
}

PalmarSplineHandles::LoopSnapshot PalmarSplineHandles::snapshot() const
{
    LoopSnapshot snap;
    snap.points = controlPoints_;
    if (curvePolyData_) {
        snap.curve = vtkSmartPointer<vtkPolyData>::New();
        // setCurvePolyData overwrites the curve in place, so a snapshot that shared the pointer
        // would change along with it.
        snap.curve->DeepCopy(curvePolyData_);
    }
    return snap;
}

// Puts a loop back without snapping it or calling onChanged_, so a restore does not itself count
// as an edit. A snapshot without a curve leaves the present curve in place.
void PalmarSplineHandles::restore(const LoopSnapshot& snapshot)
{
    if (snapshot.points.size() < 3) {
        return;
    }
    controlPoints_ = snapshot.points;
    rebuildHandleActors();
    if (snapshot.curve) {
        setCurvePolyData(snapshot.curve);
    }
}

int PalmarSplineHandles::pickHandle(double x, double y, vtkRenderer* renderer) const
{
    if (!renderer || controlPoints_.empty()) {
        return -1;
    }
    // perp points sideways on the screen. A point one radius along it projects to about the
    // sphere's outline, which gives the handle's size in pixels at the current zoom.
    double perp[3] = {1.0, 0.0, 0.0};
    if (vtkCamera* camera = renderer->GetActiveCamera()) {
        double projection[3];
        double up[3];
        camera->GetDirectionOfProjection(projection);
        camera->GetViewUp(up);
        vtkMath::Cross(projection, up, perp);
    }
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < controlPoints_.size(); ++i) {
        const Point& p = controlPoints_[i];
        const double onRim[3] = {p[0] + handleRadius_ * perp[0], p[1] + handleRadius_ * perp[1],
                                 p[2] + handleRadius_ * perp[2]};
        const core::Vec3 centre = mesh::worldToDisplay(renderer, p.data());
        const core::Vec3 rim = mesh::worldToDisplay(renderer, onRim);
        const double radius = std::hypot(rim[0] - centre[0], rim[1] - centre[1]);
        // The reach is the drawn radius plus 6 pixels, but at least 16, so small or distant
        // handles stay easy to grab. A radius of 5 gives 16, and a radius of 20 gives 26.
        const double tolerance = std::max(radius + 6.0, 16.0);
        const double d2 = (centre[0] - x) * (centre[0] - x) + (centre[1] - y) * (centre[1] - y);
        // Distances are compared squared. Where reaches overlap the nearest centre wins, and on a
        // tie the lower index does.
        if (d2 <= tolerance * tolerance && d2 < bestDistance) {
            bestDistance = d2;
            best = static_cast<int>(i);
        }
    }
    return best;
}

void PalmarSplineHandles::onClick(double x, double y)
{
    vtkRenderer* renderer = regionToolRenderer(deps_);
    if (controlPoints_.empty() || !renderer) {
        return;
    }
    const int index = pickHandle(x, y, renderer);
    if (index < 0) {
        return;
    }
    activeIndex_ = index;
    handleActors_[static_cast<std::size_t>(index)]->GetProperty()->SetColor(kDraggedColour[0], kDraggedColour[1],
                                                                            kDraggedColour[2]);
    setGrabbed(index);
    render();
}

void PalmarSplineHandles::onDrag(double x, double y)
{
    if (activeIndex_ < 0) {
        return;
    }
    core::Vec3 hit;
    // When the cursor leaves the surface the handle waits at its last hit, and the drag goes on
    // once the cursor is back over it.
    if (!pickWorkingSurface(deps_, x, y, regionToolRenderer(deps_), hit)) {
        return;
    }
    // The raw hit is stored without snapping or calling onChanged_, so the handle moves smoothly
    // and whatever onChanged_ triggers waits for the release.
    controlPoints_[static_cast<std::size_t>(activeIndex_)] = {hit[0], hit[1], hit[2]};
    if (static_cast<std::size_t>(activeIndex_) < handleActors_.size()) {
        handleActors_[static_cast<std::size_t>(activeIndex_)]->SetPosition(hit[0], hit[1], hit[2]);
    }
    render();
}

void PalmarSplineHandles::onDragEnd()
{
    if (activeIndex_ >= 0 && static_cast<std::size_t>(activeIndex_) < handleActors_.size()) {
        handleActors_[static_cast<std::size_t>(activeIndex_)]->GetProperty()->SetColor(
            kHandleColour[0], kHandleColour[1], kHandleColour[2]);
    }
    activeIndex_ = -1;
    setGrabbed(-1);
    if (controlPoints_.size() >= 3) {
        snapToSurface();
        rebuildHandleActors();
        if (onChanged_) {
            onChanged_();
        }
    }
}

void PalmarSplineHandles::onInsert(double x, double y)
{
    if (controlPoints_.size() < 2) {
        return;
    }
    core::Vec3 hit;
    if (!pickWorkingSurface(deps_, x, y, regionToolRenderer(deps_), hit)) {
        return;
    }
    Point q{hit[0], hit[1], hit[2]};
    // Takes the curve point nearest to the hit, so a click beside the line still adds a handle on
    // it. This searches the curve's stored points, not the segments between them. Without a curve
    // the hit itself is used.
    if (curvePolyData_ && curvePolyData_->GetNumberOfPoints() > 0) {
        double best = std::numeric_limits<double>::infinity();
        Point nearest = q;
        for (vtkIdType i = 0; i < curvePolyData_->GetNumberOfPoints(); ++i) {
            Point c;
            curvePolyData_->GetPoint(i, c.data());
            const double d = vtkMath::Distance2BetweenPoints(c.data(), hit.data());
            if (d < best) {
                best = d;
                nearest = c;
            }
        }
        q = nearest;
    }
    std::vector<core::Vec3> loop;
    for (const Point& p : controlPoints_) {
        loop.push_back({p[0], p[1], p[2]});
    }
    const int count = static_cast<int>(controlPoints_.size());
    // The clamp keeps the iterator below valid. An index equal to count appends the point, which
    // in a closed loop places it between the last handle and the first.
    const int index = std::clamp(geometry::crop::findLoopInsertIndex(loop, {q[0], q[1], q[2]}), 0, count);
    controlPoints_.insert(controlPoints_.begin() + index, q);
    snapToSurface();
    rebuildHandleActors();
    if (onChanged_) {
        onChanged_();
    }
}

} // namespace fendral::tools::splint
