/*
 * Turns the rims of the working mesh into editable curves and answers which mesh points lie in the
 * parts they fence off. Building the curves comes first: the lines, the markers and the point
 * query all read regionCurves_. Marker ids are the link between a picked sphere, its actor and its
 * control point, so they hold from one marker rebuild to the next. A drag changes the curve and
 * redraws the lines but leaves the markers in place. The point query works from the curves and the
 * mesh as they are at the call and keeps nothing between calls.
 */
#include "tools/splint/PatternRegionOverlay.h"

#include "core/events/EventBus.h"
#include "geometry/crop/LoopCutField.h"
#include "mesh/Mesh.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/splint/OpeningLayout.h"
#include "tools/splint/SplintEvents.h"

#include <vtkActor.h>
#include <vtkIdList.h>
#include <vtkKdTreePointLocator.h>
#include <vtkMapper.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>

namespace fendral::tools::splint {

namespace splint = geometry::splint;

namespace {

// The mesh is looked up at each use instead of being stored, because it can be replaced or removed
// between two calls. Callers must check for null each time.
vtkPolyData* regionWorkingPolyData(const RegionToolDeps& deps)
{
    mesh::Mesh* working = findWorkingMesh(deps.meshModule);
    return working ? working->polyData.GetPointer() : nullptr;
}

// The curve samples on the surface, filled in at steps of at most `step` along each closed curve.
vtkSmartPointer<vtkPoints> densePointsAlong(const std::vector<splint::RegionCurve>& curves, vtkPolyData* surface,
                                            double step)
{
    // step must be above zero, as the segment lengths are divided by it. The samples are first
    // projected onto the surface, because the caller measures distances from mesh points to these
    // positions.
    auto dense = vtkSmartPointer<vtkPoints>::New();
    for (const splint::RegionCurve& curve : curves) {
        // Two points or fewer cannot close a loop, so such a curve adds nothing to the result.
        if (!curve.samples || curve.samples->GetNumberOfPoints() <= 2) {
            continue;
        }
        const geometry::crop::SurfaceMap mapped = geometry::crop::surface::closestSurfaceMap(surface, curve.samples);
        const vtkIdType n = mapped.points ? mapped.points->GetNumberOfPoints() : 0;
        if (n < 2) {
            continue;
        }
        for (vtkIdType i = 0; i < n; ++i) {
            core::Vec3 a{};
            core::Vec3 b{};
            mapped.points->GetPoint(i, a.data());
            // The index wraps at n, so the last sample is joined to the first and the closing
            // segment is filled like the others.
            mapped.points->GetPoint((i + 1) % n, b.data());
            dense->InsertNextPoint(a.data());
            const int m = static_cast<int>(core::distance(a, b) / step);
            // Both ends are left out: a is already in, and b goes in as the start of the next
            // segment. A segment of length 1.0 with step 0.25 gives m = 4 and three extra points,
            // at 1/4, 2/4 and 3/4.
            for (int k = 1; k < m; ++k) {
                const core::Vec3 p = a + (static_cast<double>(k) / m) * (b - a);
                dense->InsertNextPoint(p.data());
            }
        }
    }
    return dense;
}

} // namespace

PatternRegionOverlay::PatternRegionOverlay(RegionToolDeps deps)
    : deps_(std::move(deps))
{ }

// The renderer holds its own references to the actors, so they would stay in the scene if they
// were not taken out here.
PatternRegionOverlay::~PatternRegionOverlay()
{
    clearMarkers();
    clearCurveActors();
}

void PatternRegionOverlay::rebuildRegionCurves()
{
    vtkPolyData* surface = regionWorkingPolyData(deps_);
    if (!surface) {
        return;
    }
    // The curves must exist before the two rebuild calls below, which draw from them and write the
    // marker ids into their control points.
    regionCurves_ = splint::buildRegionCurves(surface, 10.0);
    rebuildCurveActors();
    rebuildMarkers();
    if (deps_.eventBus) {
        // Published after the redraw, so listeners find curves and markers already up to date. A
        // count of 0 is published too.
        deps_.eventBus->publish(RegionSplinesGeneratedEvent{static_cast<int>(regionCurves_.size())});
    }
}

// The three containers describe the same actors and must be emptied together; the map from actor
// to id has raw pointers as keys, which would dangle once the actors are released. Without a
// renderer the containers are still emptied.
void PatternRegionOverlay::clearMarkers()
{
    if (vtkRenderer* renderer = regionToolRenderer(deps_)) {
        for (const auto& actor : markerActors_) {
            renderer->RemoveActor(actor);
        }
    }
    markerActors_.clear();
    markerIndexByActor_.clear();
    markerActorByIndex_.clear();
}

void PatternRegionOverlay::clearCurveActors()
{
    if (vtkRenderer* renderer = regionToolRenderer(deps_)) {
        for (const auto& actor : curveActors_) {
            renderer->RemoveActor(actor);
        }
    }
    curveActors_.clear();
}

// The old lines go first, so with no renderer the overlay ends up without line actors. This runs
// on every drag step that hits the surface.
void PatternRegionOverlay::rebuildCurveActors()
{
    clearCurveActors();
    vtkRenderer* renderer = regionToolRenderer(deps_);
    if (!renderer) {
        return;
    }
    for (const splint::RegionCurve& curve : regionCurves_) {
        if (!curve.samples) {
            continue;
        }
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        mapper->SetInputData(curve.samples);
        // This switch is static and applies to all mappers, while the offset on the next line
        // belongs to this mapper alone. The negative values pull the line towards the viewer, so
        // the surface it lies on does not hide it.
        vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
        mapper->SetRelativeCoincidentTopologyLineOffsetParameters(-66000.0, -66000.0);
        auto actor = vtkSmartPointer<vtkActor>::New();
        actor->SetMapper(mapper);
        actor->GetProperty()->SetColor(0.0, 1.0, 0.0);
        actor->GetProperty()->SetLineWidth(3.0f);
        curveActors_.push_back(actor);
        renderer->AddActor(actor);
    }
    renderRegionTool(deps_);
}

// Ids run on across the curves, starting at 0: two curves with 4 and 3 control points get 0 to 3
// and 4 to 6. Each rebuild numbers them afresh, so an id kept from before may then mean another
// point.
void PatternRegionOverlay::rebuildMarkers()
{
    clearMarkers();
    vtkRenderer* renderer = regionToolRenderer(deps_);
    if (!renderer) {
        return;
    }
    int id = 0;
    for (splint::RegionCurve& curve : regionCurves_) {
        for (splint::RegionControlPoint& point : curve.controlPoints) {
            vtkNew<vtkSphereSource> sphere;
            // The sphere is centred on the origin and placed through the actor's position, so a
            // drag can move the marker with SetPosition and leave the geometry alone.
            sphere->SetCenter(0.0, 0.0, 0.0);
            sphere->SetRadius(2.0);
            sphere->SetThetaResolution(16);
            sphere->SetPhiResolution(16);
            vtkNew<vtkPolyDataMapper> mapper;
            mapper->SetInputConnection(sphere->GetOutputPort());
            auto actor = vtkSmartPointer<vtkActor>::New();
            actor->SetMapper(mapper);
            actor->SetPosition(point.position.data());
            actor->GetProperty()->SetColor(1.0, 0.0, 0.0);
            actor->GetProperty()->SetOpacity(0.8);
            // The control point remembers its id, which is how selection and drag find it again
            // from the marker.
            point.markerId = id;
            markerActors_.push_back(actor);
            markerIndexByActor_[actor.GetPointer()] = id;
            markerActorByIndex_[id] = actor;
            renderer->AddActor(actor);
            ++id;
        }
    }
    renderRegionTool(deps_);
}

// Gives -1 for a prop that is not one of the current markers, null included.
int PatternRegionOverlay::markerIndexForActor(vtkProp* prop) const
{
    const auto found = markerIndexByActor_.find(prop);
    return found == markerIndexByActor_.end() ? -1 : found->second;
}

vtkActor* PatternRegionOverlay::markerActor(int id) const
{
    const auto found = markerActorByIndex_.find(id);
    return found == markerActorByIndex_.end() ? nullptr : found->second.GetPointer();
}

// The flag in the control points and the colour of the actors are set separately: after
// clearMarkers the flags still change, though no sphere is left to recolour.
void PatternRegionOverlay::selectMarker(int id)
{
    for (splint::RegionCurve& curve : regionCurves_) {
        for (splint::RegionControlPoint& point : curve.controlPoints) {
            point.selected = point.markerId == id;
        }
    }
    for (const auto& [index, actor] : markerActorByIndex_) {
        if (index == id) {
            actor->GetProperty()->SetColor(1.0, 1.0, 0.0);
        } else {
            actor->GetProperty()->SetColor(1.0, 0.0, 0.0);
        }
    }
    renderRegionTool(deps_);
}

// Nothing is changed until the pick has succeeded, so marker and curve move together or not at
// all. The markers are not rebuilt here, which keeps the dragged id valid for the next move.
void PatternRegionOverlay::onMarkerDrag(int id, double x, double y)
{
    vtkActor* marker = markerActor(id);
    vtkRenderer* renderer = regionToolRenderer(deps_);
    vtkPolyData* surface = regionWorkingPolyData(deps_);
    if (!marker || !renderer || !surface) {
        return;
    }
    core::Vec3 picked{};
    if (!pickWorkingSurface(deps_, x, y, renderer, picked)) {
        return;
    }
    marker->SetPosition(picked.data());
    for (splint::RegionCurve& curve : regionCurves_) {
        const auto point = std::find_if(curve.controlPoints.begin(), curve.controlPoints.end(),
                                        [id](const splint::RegionControlPoint& p) { return p.markerId == id; });
        if (point != curve.controlPoints.end()) {
            // The curve is edited by the position of the control point in its own list, not by
            // marker id; the iterator difference converts one into the other.
            splint::moveRegionCurvePoint(curve, static_cast<int>(point - curve.controlPoints.begin()), picked, surface);
        }
    }
    rebuildCurveActors();
}

// Cells near a curve form a barrier, the remaining cells are grouped by flood fill, and groups
// that reach a rim are dropped if the surface has one. What is left is turned back into point ids.
std::vector<vtkIdType> PatternRegionOverlay::regionPointIds(double borderOffset) const
{
    std::vector<vtkIdType> result;
    vtkPolyData* surface = regionWorkingPolyData(deps_);
    if (regionCurves_.empty() || !surface) {
        return result;
    }
    // The filter keeps the points and their order, so ids found on the triangles are also ids of
    // the working mesh. Its output is a separate object, so the links built below are not added to
    // the working mesh.
    vtkNew<vtkTriangleFilter> triangulate;
    triangulate->SetInputData(surface);
    triangulate->PassLinesOff();
    triangulate->PassVertsOff();
    triangulate->Update();
    vtkPolyData* triangles = triangulate->GetOutput();
    const vtkIdType cellCount = triangles->GetNumberOfCells();
    if (cellCount == 0) {
        return result;
    }
    // GetCellEdgeNeighbors in the flood fill needs these links.
    triangles->BuildLinks();
    const double edge = geometry::crop::surface::typicalEdgeLength(triangles);
    const vtkSmartPointer<vtkPoints> dense = densePointsAlong(regionCurves_, triangles, std::max(1e-4, 0.5 * edge));
    if (dense->GetNumberOfPoints() == 0) {
        return result;
    }

    // Points within the band around the curves, then the cells that touch one.
    const double band = std::max(borderOffset, 2.5 * edge);
    // Distances are taken to the sample points, not to the segments between them, so the samples
    // must lie closer together than the band is wide. With a typical edge of 0.8 the sampling step
    // is 0.4 and the band at least 2.0; a borderOffset of 1.5 gives 2.0, one of 3.0 gives 3.0.
    vtkNew<vtkPolyData> curvePoints;
    curvePoints->SetPoints(dense);
    vtkNew<vtkKdTreePointLocator> nearestCurve;
    nearestCurve->SetDataSet(curvePoints);
    nearestCurve->BuildLocator();
    const vtkIdType pointCount = triangles->GetNumberOfPoints();
    std::vector<char> nearBand(static_cast<std::size_t>(pointCount), 0);
    for (vtkIdType id = 0; id < pointCount; ++id) {
        double p[3];
        triangles->GetPoint(id, p);
        double distance2 = 0.0;
        // The locator returns -1 if no sample lies within the band.
        nearBand[static_cast<std::size_t>(id)] = nearestCurve->FindClosestPointWithinRadius(band, p, distance2) >= 0;
    }
    // One corner inside the band is enough to make a cell part of the barrier. A cell outside the
    // barrier therefore has no corner in the band, and neither does the final result.
    std::vector<char> barrier(static_cast<std::size_t>(cellCount), 0);
    for (vtkIdType cell = 0; cell < cellCount; ++cell) {
        const vtkIdType* ids = nullptr;
        vtkIdType n = 0;
        triangles->GetCellPoints(cell, n, ids);
        for (vtkIdType k = 0; k < n; ++k) {
            if (nearBand[static_cast<std::size_t>(ids[k])]) {
                barrier[static_cast<std::size_t>(cell)] = 1;
                break;
            }
        }
    }

    std::vector<char> onRim(static_cast<std::size_t>(pointCount), 0);
    const std::vector<vtkIdType> rimIds = boundaryPointIds(triangles);
    for (vtkIdType id : rimIds) {
        onRim[static_cast<std::size_t>(id)] = 1;
    }
    const bool hasRim = !rimIds.empty();

    // Parts of the surface between the bands, grown over shared edges.
    std::vector<int> regionOf(static_cast<std::size_t>(cellCount), -1);
    std::vector<char> regionTouchesRim;
    vtkNew<vtkIdList> neighbours;
    std::deque<vtkIdType> queue;
    for (vtkIdType seed = 0; seed < cellCount; ++seed) {
        if (barrier[static_cast<std::size_t>(seed)] || regionOf[static_cast<std::size_t>(seed)] != -1) {
            continue;
        }
        // The region number is the index of its entry in regionTouchesRim, so the entry must be
        // added at the same time.
        const int region = static_cast<int>(regionTouchesRim.size());
        regionTouchesRim.push_back(0);
        // Cells are marked when they enter the queue, not when they leave it, so none is queued
        // twice.
        regionOf[static_cast<std::size_t>(seed)] = region;
        queue.push_back(seed);
        while (!queue.empty()) {
            const vtkIdType cell = queue.front();
            queue.pop_front();
            const vtkIdType* ids = nullptr;
            vtkIdType n = 0;
            triangles->GetCellPoints(cell, n, ids);
            // The pointer from GetCellPoints may refer to storage the mesh reuses, so the corners
            // are copied before the neighbour queries.
            std::vector<vtkIdType> corners(ids, ids + n);
            for (vtkIdType k = 0; k < n; ++k) {
                // One rim corner in one cell marks the whole region, however far the rest reaches
                // from the rim.
                if (onRim[static_cast<std::size_t>(corners[k])]) {
                    regionTouchesRim[static_cast<std::size_t>(region)] = 1;
                }
                // For a triangle the edges are 0-1, 1-2 and 2-0. Cells that share just a corner
                // are not neighbours here, so a region cannot spread through a single point.
                triangles->GetCellEdgeNeighbors(cell, corners[k], corners[(k + 1) % n], neighbours);
                for (vtkIdType j = 0; j < neighbours->GetNumberOfIds(); ++j) {
                    const vtkIdType next = neighbours->GetId(j);
                    if (!barrier[static_cast<std::size_t>(next)] && regionOf[static_cast<std::size_t>(next)] == -1) {
                        regionOf[static_cast<std::size_t>(next)] = region;
                        queue.push_back(next);
                    }
                }
            }
        }
    }

    // A point shared by several cells is flagged once, so the result has no duplicates.
    std::vector<char> inRegion(static_cast<std::size_t>(pointCount), 0);
    for (vtkIdType cell = 0; cell < cellCount; ++cell) {
        const int region = regionOf[static_cast<std::size_t>(cell)];
        // Barrier cells still have region -1 and drop out here. On a surface without rim the
        // second test is off and all regions stay, since none could be told apart by touching a
        // rim.
        if (region == -1 || (hasRim && regionTouchesRim[static_cast<std::size_t>(region)])) {
            continue;
        }
        const vtkIdType* ids = nullptr;
        vtkIdType n = 0;
        triangles->GetCellPoints(cell, n, ids);
        for (vtkIdType k = 0; k < n; ++k) {
            inRegion[static_cast<std::size_t>(ids[k])] = 1;
        }
    }
    for (vtkIdType id = 0; id < pointCount; ++id) {
        if (inRegion[static_cast<std::size_t>(id)]) {
            result.push_back(id);
        }
    }
    return result;
}

} // namespace fendral::tools::splint
