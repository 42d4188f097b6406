/*
 * Lets the user draw a closed outline on the view and removes the surface cells inside it as one
 * undoable command. Start, update and finish events drive a stroke: points gather in display
 * coordinates, refreshLine redraws the overlay from them, and finishing runs applyCleanup before
 * the points are dropped. Updates and finishes count only while the tool is active and a stroke
 * has been started.
 */
#include "tools/measure/SideToolCleanupTool.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "mesh/Mesh.h"
#include "mesh/ViewCoordinates.h"
#include "mesh/commands/CleanupCommand.h"
#include "tools/MeshEditEvents.h"
#include "viewport/InputEvents.h"

#include <vtkActor2D.h>
#include <vtkCellArray.h>
#include <vtkCoordinate.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkProperty2D.h>
#include <vtkRenderer.h>

namespace fendral::tools {

namespace measure = geometry::measure;

SideToolCleanupTool::SideToolCleanupTool(MeasureToolDeps deps)
    : deps_(std::move(deps))
{ }

SideToolCleanupTool::~SideToolCleanupTool()
{
    subscriptions_.clear();
    if (vtkRenderer* renderer = deps_.mainRenderer(); renderer && lassoActor_) {
        renderer->RemoveActor2D(lassoActor_);
    }
}

void SideToolCleanupTool::registerEvents()
{
    core::EventBus* bus = deps_.eventBus;
    // The subscription list itself serves as the mark of an earlier registration, so a repeated
    // call does not handle each event twice.
    if (!bus || !subscriptions_.empty()) {
        return;
    }
    subscriptions_.add(bus, bus->subscribe<viewport::LassoCleanupStartedEvent>(
                                [this](viewport::LassoCleanupStartedEvent& e) { onLassoStarted(e.x, e.y); }));
    subscriptions_.add(bus, bus->subscribe<viewport::LassoCleanupUpdatedEvent>(
                                [this](viewport::LassoCleanupUpdatedEvent& e) { onLassoUpdated(e.x, e.y); }));
    subscriptions_.add(bus, bus->subscribe<viewport::LassoCleanupFinishedEvent>(
                                [this](viewport::LassoCleanupFinishedEvent&) { onLassoFinished(); }));
}

void SideToolCleanupTool::activate()
{
    active_ = true;
    drawing_ = false;
    lassoPoints_.clear();
}

void SideToolCleanupTool::deactivate()
{
    active_ = false;
    drawing_ = false;
    lassoPoints_.clear();
    // All three handles are dropped together, since onLassoStarted tests only the actor to decide
    // whether to build the whole overlay again.
    if (vtkRenderer* renderer = deps_.mainRenderer()) {
        if (lassoActor_) {
            renderer->RemoveActor2D(lassoActor_);
        }
        lassoActor_ = nullptr;
        lassoMapper_ = nullptr;
        lassoPolyData_ = nullptr;
    }
}

void SideToolCleanupTool::onLassoStarted(double x, double y)
{
    if (!active_) {
        return;
    }
    vtkRenderer* renderer = deps_.mainRenderer();
    // The overlay is built on the first stroke after activation and reused by later strokes.
    if (!lassoActor_ && renderer) {
        lassoPolyData_ = vtkSmartPointer<vtkPolyData>::New();
        lassoPolyData_->SetPoints(vtkSmartPointer<vtkPoints>::New());
        lassoPolyData_->SetLines(vtkSmartPointer<vtkCellArray>::New());
        lassoMapper_ = vtkSmartPointer<vtkPolyDataMapper2D>::New();
        lassoMapper_->SetInputData(lassoPolyData_);
        vtkNew<vtkCoordinate> coordinate;
        // The points are already display positions, so the mapper must not treat them as world or
        // viewport coordinates.
        coordinate->SetCoordinateSystemToDisplay();
        lassoMapper_->SetTransformCoordinate(coordinate);
        lassoActor_ = vtkSmartPointer<vtkActor2D>::New();
        lassoActor_->SetMapper(lassoMapper_);
        lassoActor_->GetProperty()->SetColor(1.0, 0.1, 0.1);
        lassoActor_->GetProperty()->SetOpacity(1.0);
        lassoActor_->GetProperty()->SetLineWidth(2.0f);
        renderer->AddActor2D(lassoActor_);
    }
    drawing_ = true;
    lassoPoints_ = {{x, y}};
    refreshLine(false);
    deps_.render();
}

void SideToolCleanupTool::onLassoUpdated(double x, double y)
{
    if (!active_ || !drawing_ || lassoPoints_.empty()) {
        return;
    }
    const measure::DisplayPoint2& last = lassoPoints_.back();
    // Compares squared lengths, so the limit is 2 display units. From (100, 100), a move to (101,
    // 101) gives 2 and is skipped, while (102, 100) gives 4 and is kept. Skipped moves are
    // measured from the last kept point, so slow motion still adds up.
    if ((x - last[0]) * (x - last[0]) + (y - last[1]) * (y - last[1]) < 4.0) {
        return;
    }
    lassoPoints_.push_back({x, y});
    refreshLine(false);
    deps_.render();
}

void SideToolCleanupTool::onLassoFinished()
{
    if (!active_ || !drawing_) {
        return;
    }
    drawing_ = false;
    refreshLine(true);
    // Has to run before the points are cleared, as it reads the outline from them. The refresh
    // after the clearing then empties the overlay.
    applyCleanup();
    lassoPoints_.clear();
    refreshLine(false);
    deps_.render();
}

// Replaces the points and lines of the overlay as a whole. Fewer than two points leave both empty,
// which erases the line.
void SideToolCleanupTool::refreshLine(bool closed)
{
    if (!lassoPolyData_) {
        return;
    }
    vtkNew<vtkPoints> points;
    vtkNew<vtkCellArray> lines;
    if (lassoPoints_.size() >= 2) {
        std::vector<vtkIdType> ids;
        for (const measure::DisplayPoint2& p : lassoPoints_) {
            ids.push_back(points->InsertNextPoint(p[0], p[1], 0.0));
        }
        // Closing repeats the first id instead of adding a point: four points give the ids 0, 1,
        // 2, 3, 0.
        if (closed && lassoPoints_.size() >= 3) {
            ids.push_back(0);
        }
        lines->InsertNextCell(static_cast<vtkIdType>(ids.size()), ids.data());
    }
    lassoPolyData_->SetPoints(points);
    lassoPolyData_->SetLines(lines);
    lassoPolyData_->Modified();
}

void SideToolCleanupTool::applyCleanup()
{
    vtkRenderer* renderer = deps_.mainRenderer();
    mesh::Mesh* mesh = deps_.workingMesh();
    // An outline needs at least three points to enclose an area; a click or a very short stroke
    // leaves the mesh unchanged.
    if (!renderer || !mesh || !mesh->polyData || lassoPoints_.size() < 3 || !deps_.commandManager) {
        return;
    }
    // Brings each world position into the display coordinates of the outline, so the inside test
    // follows the camera as it is when the stroke ends.
    const auto project = [renderer](const double world[3]) {
        const core::Vec3 display = mesh::worldToDisplay(renderer, world);
        return measure::DisplayPoint2{display[0], display[1]};
    };
    vtkSmartPointer<vtkPolyData> kept = measure::removeCellsInsideLasso(mesh->polyData, lassoPoints_, project);
    // A null result means there is nothing to replace, so no command is added.
    if (!kept) {
        return;
    }
    // Every change of the surface (also by undo and redo) refreshes the statistics line.
    core::EventBus* bus = deps_.eventBus;
    // Captures the bus pointer and a copy of the callback instead of the tool, because the command
    // keeps this function and may call it after the tool is gone. A callback assigned later does
    // not reach commands made before.
    auto onChange = [bus, applied = onCleanupApplied]() {
        if (bus) {
            bus->publish(DefaultMeshSurfaceReplacedEvent{});
        }
        if (applied) {
            applied();
        }
    };
    deps_.commandManager->executeCommand(
        std::make_unique<mesh::CleanupCommand>(deps_.meshModule, deps_.scene(), kept, std::move(onChange)));
}

} // namespace fendral::tools
