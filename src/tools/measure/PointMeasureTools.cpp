#include "tools/measure/PointMeasureTools.h"

#include "core/commands/CommandManager.h"
#include "core/commands/ICommand.h"
#include "core/events/EventBus.h"
#include "mesh/Mesh.h"
#include "mesh/NeighbourEvents.h"
#include "tools/measure/MeasureAngles.h"
#include "ui/measure/MeasurementEvents.h"
#include "viewport/InputEvents.h"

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

namespace fendral::tools {

namespace {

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
    vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
    mapper->SetRelativeCoincidentTopologyPolygonOffsetParameters(-66000, -66000);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(r, g, b);
    return actor;
}

vtkSmartPointer<vtkActor> makePathTube(const std::vector<PathPoint>& points)
{
    vtkNew<vtkPoints> pts;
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

SideToolDistanceMeasureTool::~SideToolDistanceMeasureTool()
{
    subscriptions_.clear();
    if (vtkRenderer* renderer = deps_.mainRenderer()) {
        for (const auto& actor : markerActors_) {
            renderer->RemoveActor(actor);
        }
        for (const Segment& segment : segments_) {
            renderer->RemoveActor(segment.actor);
        }
    }
}

void SideToolDistanceMeasureTool::registerEvents()
{
    core::EventBus* bus = deps_.eventBus;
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

void SideToolDistanceMeasureTool::activate()
{
    active_ = true;
    reset();
    prepareIndex();
}

void SideToolDistanceMeasureTool::prepareIndex()
{
    mesh::Mesh* mesh = deps_.workingMesh();
    vtkPolyData* surface = mesh ? mesh->polyData.Get() : nullptr;
    if (!surface || (index_ && index_->matches(surface)) ||
        (pendingIndex_.valid() && pendingSource_ == surface && pendingTime_ == surface->GetMTime())) {
        return;
    }
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(surface);
    pendingSource_ = surface;
    pendingTime_ = surface->GetMTime();
    pendingIndex_ = std::async(std::launch::async, [copy]() { return std::make_shared<SurfacePathIndex>(copy); });
}

void SideToolDistanceMeasureTool::deactivate()
{
    active_ = false;
    reset();
    if (pendingIndex_.valid()) {
        pendingIndex_.wait();
        pendingIndex_ = {};
    }
    index_.reset();
}

void SideToolDistanceMeasureTool::onPointPicked(const std::array<double, 3>& point)
{
    if (deps_.commandManager) {
        deps_.commandManager->executeCommand(std::make_unique<AddDistancePointCommand>(this, point));
    }
}

const SurfacePathIndex* SideToolDistanceMeasureTool::pathIndex()
{
    mesh::Mesh* mesh = deps_.workingMesh();
    vtkPolyData* surface = mesh ? mesh->polyData.Get() : nullptr;
    if (!surface) {
        return nullptr;
    }
    if (pendingIndex_.valid() && pendingSource_ == surface && pendingTime_ == surface->GetMTime()) {
        index_ = pendingIndex_.get();
        index_->describe(pendingSource_, pendingTime_);
    }
    if (!index_ || !index_->matches(surface)) {
        index_ = std::make_shared<SurfacePathIndex>(surface);
    }
    return index_.get();
}

void SideToolDistanceMeasureTool::addPoint(const std::array<double, 3>& point)
{
    vtkRenderer* renderer = deps_.mainRenderer();
    if (!renderer) {
        return;
    }
    const bool first = points_.empty();
    points_.push_back(point);
    auto marker = makeMeasureSphere(point, 0.8, 16, first ? 0.95 : 1.0, first ? 0.3 : 0.7, first ? 0.3 : 0.1);
    markerActors_.push_back(marker);
    renderer->AddActor(marker);
    if (points_.size() > 1) {
        const SurfacePath path = surfacePath(pathIndex(), points_[points_.size() - 2], point);
        Segment segment{makePathTube(path.points), path.length};
        renderer->AddActor(segment.actor);
        segments_.push_back(segment);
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
    if (!segments_.empty()) {
        renderer->RemoveActor(segments_.back().actor);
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

void SideToolDistanceMeasureTool::reset()
{
    if (vtkRenderer* renderer = deps_.mainRenderer()) {
        for (const auto& actor : markerActors_) {
            renderer->RemoveActor(actor);
        }
        for (const Segment& segment : segments_) {
            renderer->RemoveActor(segment.actor);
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
    if (!segments_.empty()) {
        event.totalLength = totalLength();
    }
    if (points_.size() >= 2) {
        const PlaneDistances d = planeDistances(points_.front(), points_.back());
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
        const MeasuredAngles angles = computeAngles(points_[0], points_[1], points_[2]);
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
