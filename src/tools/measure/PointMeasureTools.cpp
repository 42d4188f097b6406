/*
 * Turns picked surface points into drawn markers and published measurements: one tool sums paths
 * along the surface, the other gives the angle at the middle of three points. A distance pick
 * passes through an undoable command to addPoint, which draws the path at once if the path index
 * is ready and otherwise leaves a pending segment. The index is built from a copy on a pool
 * thread, and its completion is posted through the dispatcher to onIndexBuilt, which adopts it and
 * fills the pending segments. An angle pick changes its tool directly, without a command.
 */
#include "tools/measure/PointMeasureTools.h"

#include "core/commands/CommandManager.h"
#include "core/commands/ICommand.h"
#include "core/events/EventBus.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "geometry/measure/MeasureAngles.h"
#include "mesh/Mesh.h"
#include "mesh/NeighbourEvents.h"
#include "ui/measure/MeasurementEvents.h"
#include "viewport/InputEvents.h"

#include <QThreadPool>

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkLineSource.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyLine.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>
#include <vtkTubeFilter.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <future>

namespace fendral::tools {

namespace measure = geometry::measure;

namespace {

// Holds a plain pointer to the tool and does not own it. Undo removes whichever point is last
// instead of searching for its own, so it relies on undo running in the reverse order of
// execution. Redo adds the point afresh, so its path is computed on the mesh as it is then.
class AddDistancePointCommand : public core::ICommand {
public:
    AddDistancePointCommand(SideToolDistanceMeasureTool* tool, const std::array<double, 3>& point)
        : tool_(tool)
        , point_(point)
    { }
    void execute() override { tool_->addPoint(point_); }
    void undo() override { tool_->removeLastPoint(); }
    void redo() override { tool_->addPoint(point_); }
    std::string name() const override { return "SIDE_TOOL_DISTANCE_POINT_ADD"; }

private:
    SideToolDistanceMeasureTool* tool_;
    std::array<double, 3> point_;
};

vtkSmartPointer<vtkActor> makeMeasureSphere(const std::array<double, 3>& centre, double radius, int resolution,
                                            double r, double g, double b)
{
    vtkNew<vtkSphereSource> sphere;
    sphere->SetCenter(centre.data());
    sphere->SetRadius(radius);
    sphere->SetThetaResolution(resolution);
    sphere->SetPhiResolution(resolution);
    sphere->Update();
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputConnection(sphere->GetOutputPort());
    // This switch is static in vtkMapper and so holds for every mapper, while the offsets below
    // belong to this mapper alone. Their negative sign pulls the sphere towards the camera in
    // depth, in front of the surface it sits on.
    vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
    mapper->SetRelativeCoincidentTopologyPolygonOffsetParameters(-66000, -66000);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(r, g, b);
    return actor;
}

vtkSmartPointer<vtkActor> makePathTube(const std::vector<measure::PathPoint>& points)
{
    vtkNew<vtkPoints> pts;
    // Has to come before the first insertion: vtkPoints stores floats by default, which would
    // round the path coordinates.
    pts->SetDataTypeToDouble();
    vtkNew<vtkPolyLine> line;
    line->GetPointIds()->SetNumberOfIds(static_cast<vtkIdType>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) {
        pts->InsertNextPoint(points[i].data());
        line->GetPointIds()->SetId(static_cast<vtkIdType>(i), static_cast<vtkIdType>(i));
    }
    vtkNew<vtkCellArray> lines;
    lines->InsertNextCell(line);
    vtkNew<vtkPolyData> polyline;
    polyline->SetPoints(pts);
    polyline->SetLines(lines);
    vtkNew<vtkTubeFilter> tube;
    tube->SetInputData(polyline);
    tube->SetRadius(0.4);
    tube->SetNumberOfSides(16);
    tube->CappingOn();
    tube->Update();
    vtkNew<vtkPolyDataMapper> mapper;
    // The mapper gets a shallow copy of the tube instead of a pipeline connection, so the filter
    // and the polyline are not kept alive by the actor.
    auto output = vtkSmartPointer<vtkPolyData>::New();
    output->ShallowCopy(tube->GetOutput());
    mapper->SetInputData(output);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(1.0, 0.7, 0.1);
    actor->GetProperty()->SetLineWidth(4.4f);
    return actor;
}

vtkSmartPointer<vtkActor> makeAngleLine(const std::array<double, 3>& from, const std::array<double, 3>& to)
{
    vtkNew<vtkLineSource> source;
    source->SetPoint1(from.data());
    source->SetPoint2(to.data());
    source->Update();
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputConnection(source->GetOutputPort());
    vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
    mapper->SetRelativeCoincidentTopologyLineOffsetParameters(-66000, -66000);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    // Without lighting the line keeps the same yellow from every viewing direction.
    actor->GetProperty()->SetLighting(false);
    actor->GetProperty()->SetColor(1.0, 1.0, 0.0);
    actor->GetProperty()->SetLineWidth(2.0f);
    return actor;
}

} // namespace

// ---- distance --------------------------------------------------------------------------

SideToolDistanceMeasureTool::SideToolDistanceMeasureTool(MeasureToolDeps deps)
    : deps_(std::move(deps))
{ }

// The alive flag is cleared first, so a build completion that is still queued returns before it
// uses the tool. A build that is running is not waited for; it works on its own copy of the
// surface.
SideToolDistanceMeasureTool::~SideToolDistanceMeasureTool()
{
    *alive_ = false;
    subscriptions_.clear();
    if (vtkRenderer* renderer = deps_.mainRenderer()) {
        for (const auto& actor : markerActors_) {
            renderer->RemoveActor(actor);
        }
        for (const Segment& segment : segments_) {
            if (segment.actor) {
                renderer->RemoveActor(segment.actor);
            }
        }
    }
}

void SideToolDistanceMeasureTool::registerEvents()
{
    core::EventBus* bus = deps_.eventBus;
    // A call without a bus leaves the flag unset, so registration can still succeed later; after
    // one success further calls add no second subscription.
    if (eventsRegistered_ || !bus) {
        return;
    }
    eventsRegistered_ = true;
    subscriptions_.add(bus, bus->subscribe<viewport::DistanceMeasurePointPickedEvent>(
                                [this](viewport::DistanceMeasurePointPickedEvent& e) {
                                    if (active_ && !e.perimeter) {
                                        onPointPicked(e.position);
                                    }
                                }));
}

// Starts from an empty measurement and begins indexing right away, so that the index may be ready
// by the time the second point needs a path.
void SideToolDistanceMeasureTool::activate()
{
    active_ = true;
    reset();
    prepareIndex();
}

// One index build under way: its future result, the surface and modification time it was started
// for, and a generation number that tells its completion from those of other builds.
struct SideToolDistanceMeasureTool::IndexBuild {
    std::shared_future<std::shared_ptr<measure::SurfacePathIndex>> result;
    vtkPolyData* source = nullptr;
    unsigned long time = 0;
    std::uint64_t generation = 0;

    // The address alone is not enough, because a mesh edited in place keeps its polydata. If the
    // build started at modification time 50 and the surface is now at 57, this is false and
    // prepareIndex starts another build.
    bool describes(vtkPolyData* surface) const { return surface == source && surface->GetMTime() == time; }
};

void SideToolDistanceMeasureTool::prepareIndex()
{
    mesh::Mesh* mesh = deps_.workingMesh();
    vtkPolyData* surface = mesh ? mesh->polyData.Get() : nullptr;
    if (!surface || (index_ && index_->matches(surface)) || (build_ && build_->describes(surface))) {
        return;
    }
    // Copied on the calling thread before the worker starts, so later edits of the working mesh
    // cannot change the data while it is being indexed.
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(surface);
    auto promise = std::make_shared<std::promise<std::shared_ptr<measure::SurfacePathIndex>>>();
    build_ = std::make_shared<IndexBuild>();
    build_->result = promise->get_future().share();
    build_->source = surface;
    build_->time = surface->GetMTime();
    // Replacing build_ does not stop an older worker; the new number makes onIndexBuilt ignore
    // that worker's completion.
    build_->generation = ++buildGeneration_;
    core::IMainThreadDispatcher* dispatcher = deps_.dispatcher;
    // The copy is the task's alone and it lets go of it before the index is handed over (the
    // index keeps its own reference): VTK frees a polydata twice when its last two references
    // are released on two threads at once.
    QThreadPool::globalInstance()->start(
        [promise, copy = std::move(copy), dispatcher, alive = alive_, generation = build_->generation, this]() mutable {
            // Either branch fills the promise. A failure is stored there instead of escaping on
            // the pool thread, and get() rethrows it in adoptBuiltIndex.
            try {
                auto index = std::make_shared<measure::SurfacePathIndex>(copy);
                copy = nullptr;
                promise->set_value(std::move(index));
            } catch (...) {
                copy = nullptr;
                promise->set_exception(std::current_exception());
            }
            // Posted after the promise is filled, so adopting the result from onIndexBuilt does
            // not block. The flag is tested again inside the posted call because the tool may be
            // destroyed between posting and running.
            if (dispatcher && *alive) {
                dispatcher->post([alive, generation, this]() {
                    if (*alive) {
                        onIndexBuilt(generation);
                    }
                });
            }
        });
}

// Dropping build_ makes a late completion return early in onIndexBuilt, and dropping index_
// releases its memory, so the next activation builds the index again.
void SideToolDistanceMeasureTool::deactivate()
{
    active_ = false;
    reset();
    build_.reset();
    index_.reset();
}

void SideToolDistanceMeasureTool::onPointPicked(const std::array<double, 3>& point)
{
    // Without a command manager the pick is ignored, since points enter from here only as undoable
    // commands.
    if (deps_.commandManager) {
        deps_.commandManager->executeCommand(std::make_unique<AddDistancePointCommand>(this, point));
    }
}

// Returns an index only if it matches the current surface. With a dispatcher a missing or outdated
// index gives null at once; without one the call blocks in adoptBuiltIndex until the build ends.
// The last check also covers a failed build, which leaves index_ empty.
const measure::SurfacePathIndex* SideToolDistanceMeasureTool::readyPathIndex()
{
    mesh::Mesh* mesh = deps_.workingMesh();
    vtkPolyData* surface = mesh ? mesh->polyData.Get() : nullptr;
    if (!surface) {
        return nullptr;
    }
    if (!(index_ && index_->matches(surface))) {
        prepareIndex();
        if (deps_.dispatcher) {
            return nullptr; // onIndexBuilt completes the path
        }
        adoptBuiltIndex();
    }
    return index_ && index_->matches(surface) ? index_.get() : nullptr;
}

void SideToolDistanceMeasureTool::adoptBuiltIndex()
{
    if (!build_) {
        return;
    }
    try {
        index_ = build_->result.get();
        // The index was made from a copy, so it is told which live surface and modification time
        // it stands for; readyPathIndex compares it with the live surface.
        index_->describe(build_->source, build_->time);
    } catch (...) {
        index_.reset(); // the index could not be built: the path stays pending
    }
    build_.reset();
}

void SideToolDistanceMeasureTool::onIndexBuilt(std::uint64_t generation)
{
    // If build 1 is running when the mesh changes and build 2 starts, completion 1 is dropped by
    // its number and completion 2 is adopted.
    if (!build_ || build_->generation != generation || !active_) {
        return; // dropped, or a newer mesh is being indexed
    }
    adoptBuiltIndex();
    // The surface may have changed during the build without a new build being started.
    // readyPathIndex then returns null and starts one, and the segments stay pending until it
    // completes.
    if (const measure::SurfacePathIndex* index = readyPathIndex(); index && pathsPending()) {
        completePendingPaths(index);
    }
}

void SideToolDistanceMeasureTool::completePendingPaths(const measure::SurfacePathIndex* index)
{
    vtkRenderer* renderer = deps_.mainRenderer();
    bool completed = false;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        Segment& segment = segments_[i];
        if (!segment.pending) {
            continue;
        }
        // Segment i joins points i and i + 1: with three points and segment 1 pending, the path
        // runs from points_[1] to points_[2].
        const measure::SurfacePath path = measure::surfacePath(index, points_[i], points_[i + 1]);
        segment = Segment{makePathTube(path.points), path.length, false};
        if (renderer) {
            renderer->AddActor(segment.actor);
        }
        completed = true;
    }
    // One event and one render serve all the segments completed in this pass.
    if (completed) {
        publishDistance();
        deps_.render();
    }
}

bool SideToolDistanceMeasureTool::pathsPending() const
{
    return std::any_of(segments_.begin(), segments_.end(), [](const Segment& s) { return s.pending; });
}

// Keeps the rule that n points have n markers and, from the first point on, n - 1 segments. A
// segment is therefore stored even when its path is unknown, and removeLastPoint and
// completePendingPaths depend on that.
void SideToolDistanceMeasureTool::addPoint(const std::array<double, 3>& point)
{
    vtkRenderer* renderer = deps_.mainRenderer();
    if (!renderer) {
        return;
    }
    // Read before the point is added; the start of the measurement gets a reddish marker and the
    // later points an orange one.
    const bool first = points_.empty();
    points_.push_back(point);
    auto marker = makeMeasureSphere(point, 0.8, 16, first ? 0.95 : 1.0, first ? 0.3 : 0.7, first ? 0.3 : 0.1);
    markerActors_.push_back(marker);
    renderer->AddActor(marker);
    if (points_.size() > 1) {
        const measure::SurfacePathIndex* index = readyPathIndex();
        if (index) {
            const measure::SurfacePath path = measure::surfacePath(index, points_[points_.size() - 2], point);
            Segment segment{makePathTube(path.points), path.length, false};
            renderer->AddActor(segment.actor);
            segments_.push_back(segment);
        } else {
            // The empty actor and zero length are placeholders, and the pending flag keeps them
            // out of the published total.
            segments_.push_back(Segment{nullptr, 0.0, true});
        }
    }
    publishDistance();
    deps_.render();
}

void SideToolDistanceMeasureTool::removeLastPoint()
{
    vtkRenderer* renderer = deps_.mainRenderer();
    if (!renderer || points_.empty()) {
        return;
    }
    renderer->RemoveActor(markerActors_.back());
    markerActors_.pop_back();
    points_.pop_back();
    // The last segment ends at the removed point: going from three points to two drops segment 1,
    // while removing the only point finds no segment to drop.
    if (!segments_.empty()) {
        if (segments_.back().actor) {
            renderer->RemoveActor(segments_.back().actor);
        }
        segments_.pop_back();
    }
    if (points_.empty()) {
        if (deps_.eventBus) {
            deps_.eventBus->publish(ui::DistanceMeasureClearedEvent{});
        }
    } else {
        publishDistance();
    }
    deps_.render();
}

// The actors leave the renderer before the vectors are cleared, because the vectors hold the
// handles needed to remove them. The cleared event is published even if there was nothing to
// clear.
void SideToolDistanceMeasureTool::reset()
{
    if (vtkRenderer* renderer = deps_.mainRenderer()) {
        for (const auto& actor : markerActors_) {
            renderer->RemoveActor(actor);
        }
        for (const Segment& segment : segments_) {
            if (segment.actor) {
                renderer->RemoveActor(segment.actor);
            }
        }
    }
    points_.clear();
    markerActors_.clear();
    segments_.clear();
    if (deps_.eventBus) {
        deps_.eventBus->publish(ui::DistanceMeasureClearedEvent{});
    }
    deps_.render();
}

double SideToolDistanceMeasureTool::totalLength() const
{
    double total = 0.0;
    for (const Segment& segment : segments_) {
        total += segment.length;
    }
    return total;
}

void SideToolDistanceMeasureTool::publishDistance()
{
    ui::DistanceMeasurementUpdatedEvent event;
    event.pointCount = static_cast<std::int32_t>(points_.size());
    event.pathPending = pathsPending();
    // The total is set only when every path is known. Segments of 12 and 5 give 17; if the second
    // is still pending, the event keeps its default total and sets pathPending, so no partial sum
    // is shown as the result.
    if (!segments_.empty() && !event.pathPending) {
        event.totalLength = totalLength();
    }
    if (points_.size() >= 2) {
        // These distances use only the first and last points, not the ones between, and need no
        // path index, so they are sent even while a path is pending.
        const measure::PlaneDistances d = measure::planeDistances(points_.front(), points_.back());
        event.distanceYZ = d.yz;
        event.distanceXZ = d.xz;
        event.distanceXY = d.xy;
    }
    if (deps_.eventBus) {
        deps_.eventBus->publish(event);
    }
}

// ---- angle -----------------------------------------------------------------------------

SideToolAngleMeasureTool::SideToolAngleMeasureTool(MeasureToolDeps deps)
    : deps_(std::move(deps))
{ }

SideToolAngleMeasureTool::~SideToolAngleMeasureTool()
{
    subscriptions_.clear();
    if (vtkRenderer* renderer = deps_.mainRenderer()) {
        for (const auto& actor : actors_) {
            renderer->RemoveActor(actor);
        }
    }
}

void SideToolAngleMeasureTool::registerEvents()
{
    core::EventBus* bus = deps_.eventBus;
    if (eventsRegistered_ || !bus) {
        return;
    }
    eventsRegistered_ = true;
    subscriptions_.add(
        bus, bus->subscribe<viewport::AngleMeasurePointPickedEvent>([this](viewport::AngleMeasurePointPickedEvent& e) {
            if (active_) {
                onPointPicked(e.position);
            }
        }));
}

void SideToolAngleMeasureTool::activate()
{
    active_ = true;
    reset();
}

void SideToolAngleMeasureTool::deactivate()
{
    active_ = false;
    reset();
}

// The guard stops recursion if a handler of the cleared event calls reset again during the
// publish.
void SideToolAngleMeasureTool::reset()
{
    if (resetting_) {
        return;
    }
    resetting_ = true;
    if (vtkRenderer* renderer = deps_.mainRenderer()) {
        for (const auto& actor : actors_) {
            renderer->RemoveActor(actor);
        }
    }
    actors_.clear();
    points_.clear();
    if (deps_.eventBus) {
        deps_.eventBus->publish(mesh::AngleMeasureClearedEvent{});
    }
    resetting_ = false;
}

void SideToolAngleMeasureTool::addActor(const vtkSmartPointer<vtkActor>& actor)
{
    actors_.push_back(actor);
    if (vtkRenderer* renderer = deps_.mainRenderer()) {
        renderer->AddActor(actor);
    }
}

void SideToolAngleMeasureTool::onPointPicked(const std::array<double, 3>& point)
{
    // Makes room before the new point is added. The fourth pick becomes point 1 of a new
    // measurement, and points_.size() - 1 stays within the three colours below.
    if (points_.size() == 3) {
        reset();
    }
    points_.push_back(point);
    static const double colours[3][3] = {{1.0, 0.0, 1.0}, {1.0, 0.5, 0.0}, {0.0, 1.0, 1.0}};
    const double* colour = colours[points_.size() - 1];
    addActor(makeMeasureSphere(point, 3.0, 16, colour[0], colour[1], colour[2]));
    if (points_.size() == 2) {
        addActor(makeAngleLine(points_[0], points_[1]));
    }
    if (points_.size() == 3) {
        addActor(makeAngleLine(points_[1], points_[2]));
        // The second pick is the vertex, so the order of the clicks matters: for picks A, B, C the
        // angle is the one at B between A and C.
        const measure::MeasuredAngles angles = measure::computeAngles(points_[0], points_[1], points_[2]);
        mesh::AngleMeasureCalculatedEvent event;
        event.angle3d = angles.angle3d;
        event.angleXY = angles.angleXY;
        event.angleYZ = angles.angleYZ;
        event.angleXZ = angles.angleXZ;
        for (int k = 0; k < 3; ++k) {
            event.pointA[k] = points_[0][k];
            event.vertex[k] = points_[1][k];
            event.pointC[k] = points_[2][k];
        }
        if (deps_.eventBus) {
            deps_.eventBus->publish(event);
        }
    }
}

} // namespace fendral::tools
