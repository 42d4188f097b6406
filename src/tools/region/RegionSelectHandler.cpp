#include "tools/region/RegionSelectHandler.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "mesh/IMeshModule.h"
#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshPickResult.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/region/RegionCellSelection.h"
#include "tools/region/RegionHighlight.h"
#include "tools/region/RegionLoopCommands.h"
#include "tools/region/RegionMarkerActors.h"
#include "tools/region/RegionMarkerLoop.h"
#include "tools/region/RegionSelectEvents.h"
#include "viewport/InputEvents.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/WorkspaceEvents.h"

#include <vtkActor.h>
#include <vtkCellPicker.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <optional>
#include <utility>

namespace fendral::tools {

RegionSelectHandler::RegionSelectHandler(RegionSelectHandlerDeps deps)
    : deps_(std::move(deps))
    , markers_(deps_.eventBus)
    , strategy_(makeRegionDeformationStrategy(0))
{
    markers_.markerShape = mesh::Marker::kCube;
    visual_.setClosed(false);
}

RegionSelectHandler::~RegionSelectHandler() = default;

void RegionSelectHandler::setStrategy(std::unique_ptr<IRegionDeformationStrategy> strategy)
{
    if (strategy) {
        strategy_ = std::move(strategy);
    }
}

void RegionSelectHandler::activate()
{
    active_ = true;
    if (mesh::Mesh* working = findWorkingMesh(deps_.meshModule)) {
        visual_.setSurface(working->polyData);
    }
    if (vtkRenderer* target = renderer()) {
        target->AddActor(visual_.curveActor());
        target->AddActor(visual_.hintActor());
    }
}

void RegionSelectHandler::subscribeToEvents()
{
    subscriptions_.clear();
    core::EventBus* bus = deps_.eventBus;
    if (!bus) {
        return;
    }
    subscriptions_.add(bus, bus->subscribe<viewport::RegionSelectPressEvent>(
                                [this](viewport::RegionSelectPressEvent& e) { onPress(e.x, e.y, e.renderer); }));
    subscriptions_.add(bus, bus->subscribe<viewport::RegionSelectDragEvent>(
                                [this](viewport::RegionSelectDragEvent& e) { onDrag(e.x, e.y, e.renderer); }));
    subscriptions_.add(bus, bus->subscribe<viewport::RegionSelectReleaseEvent>(
                                [this](viewport::RegionSelectReleaseEvent&) { onRelease(); }));
    subscriptions_.add(bus, bus->subscribe<viewport::RegionSelectHoverEvent>(
                                [this](viewport::RegionSelectHoverEvent& e) { onHover(e.x, e.y, e.renderer); }));
    subscriptions_.add(bus, bus->subscribe<RegionSelectConfirmRequestedEvent>(
                                [this](RegionSelectConfirmRequestedEvent&) { confirmRegion(); }));
    subscriptions_.add(bus, bus->subscribe<RegionSelectClearRequestedEvent>(
                                [this](RegionSelectClearRequestedEvent&) { clearLoop(); }));
    subscriptions_.add(bus, bus->subscribe<workspace::WorkspaceTeardownEvent>(
                                [this](workspace::WorkspaceTeardownEvent&) { clearLoop(); }));
}

std::int32_t RegionSelectHandler::pickMarker(double x, double y, vtkRenderer* target)
{
    return pickRegionMarker(markerPicker_, markers_, x, y, target);
}

std::vector<core::Vec3> RegionSelectHandler::markerCentres() const
{
    return loopMarkerCentres(markers_);
}

void RegionSelectHandler::onPress(double x, double y, vtkRenderer* target)
{
    const std::int32_t hit = pickMarker(x, y, target);
    if (hit >= 1) {
        beginPaintedMarkerDrag(markers_, hit, drag_);
        render();
        return;
    }
    core::Vec3 point;
    if (!pickWorkingSurface(deps_, x, y, target, point) || !deps_.commandManager) {
        return;
    }
    const std::vector<core::Vec3> centres = markerCentres();
    if (!closed_) {
        visual_.setClosed(false);
    }
    const LoopPressAction action = loopPressAction(centres, closed_, point);
    if (action.kind == LoopPressAction::Close) {
        deps_.commandManager->executeCommand(
            std::make_unique<RegionSelectCloseLoopCommand>(&closed_, &markers_, scene(), &visual_, kCategory));
        visual_.hideClosingHint();
        return;
    }
    deps_.commandManager->executeCommand(std::make_unique<RegionSelectInsertMarkerCommand>(
        &markers_, scene(), &visual_, action.index, point, kMarkerRadius, kCategory));
}

void RegionSelectHandler::onHover(double x, double y, vtkRenderer* target)
{
    if (closed_) {
        visual_.hideClosingHint();
        return;
    }
    const std::vector<core::Vec3> centres = markerCentres();
    core::Vec3 point;
    const bool hit = centres.size() >= 3 && pickWorkingSurface(deps_, x, y, target, point);
    updateClosingHint(visual_, centres, hit ? std::optional<core::Vec3>(point) : std::nullopt);
    render();
}

void RegionSelectHandler::onDrag(double x, double y, vtkRenderer* target)
{
    if (drag_.id < 1) {
        return;
    }
    core::Vec3 point;
    if (!pickWorkingSurface(deps_, x, y, target, point) || !placeRegionMarkerAt(markers_, drag_.id, point)) {
        return;
    }
    if (mesh::Mesh* working = findWorkingMesh(deps_.meshModule)) {
        visual_.setSurface(working->polyData);
    }
    const std::vector<core::Vec3> centres = markerCentres();
    if (centres.size() >= 2) {
        auto points = vtkSmartPointer<vtkPoints>::New();
        fillPoints(points, centres);
        visual_.rebuild(points);
    }
    render();
}

void RegionSelectHandler::onRelease()
{
    if (drag_.id < 1) {
        return;
    }
    const std::int32_t id = drag_.id;
    const core::Vec3 from = drag_.pressPosition;
    if (const std::optional<core::Vec3> to = endPaintedMarkerDrag(markers_, drag_); to && deps_.commandManager) {
        deps_.commandManager->executeCommand(
            std::make_unique<RegionSelectMoveMarkerCommand>(&markers_, scene(), &visual_, id, from, *to, kCategory));
    }
    render();
}

void RegionSelectHandler::confirmRegion()
{
    const std::vector<core::Vec3> centres = markerCentres();
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    if (!closed_ || centres.size() < 3 || !working || !working->polyData) {
        return;
    }
    auto loop = vtkSmartPointer<vtkPoints>::New();
    loop->SetDataTypeToDouble();
    fillPoints(loop, centres);
    const std::vector<vtkIdType> cells = selectCellsInsideLoop(working->polyData, loop);
    replaceHighlight(cells);
    strategy_->apply(working->polyData, cells);
    render();
}

void RegionSelectHandler::replaceHighlight(const std::vector<vtkIdType>& cells)
{
    selectedCells_ = cells;
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    replaceRegionHighlight(highlights_, renderer(), working ? working->polyData : nullptr, cells, kHighlightOpacity);
}

void RegionSelectHandler::removeHighlight()
{
    removeRegionHighlight(highlights_, renderer());
    selectedCells_.clear();
}

void RegionSelectHandler::clearLoop()
{
    // The loop's commands would otherwise act on markers that are gone.
    if (deps_.commandManager) {
        deps_.commandManager->removeCommandsOfCategory(kCategory);
    }
    vtkRenderer* target = renderer();
    removeRegionMarkers(markers_, target);
    if (target) {
        target->RemoveActor(visual_.curveActor());
        target->RemoveActor(visual_.hintActor());
    }
    visual_.reset();
    visual_.setClosed(false);
    removeHighlight();
    closed_ = false;
    render();
}

} // namespace fendral::tools
